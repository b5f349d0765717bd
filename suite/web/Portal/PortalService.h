#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace portal {

/* The one method the portal offers: the users of an organisation. */
inline constexpr std::string_view kGetAllUser = "PORTAL.getAllUser";

/* The status codes of an answer ("code" of its Status element). */
enum StatusCode : int {
  kDone = 0,
  kUnknownMethod = 1,
  kBadRequest = 2,           // not XML, a DOCTYPE, or no Request/Access
  kUnknownOrganisation = 3,  // no company of the name (or no name)
  kNotSignedIn = 4,          // no ticket, or one that is not good or does not fit the request
  kDatabaseUnreadable = 9,
};

/* The answer to one call: the response document and, for a failure, what
   went wrong. */
struct Answer {
  int Code = kDone;
  std::string Description;  // "" when done
  std::string Detail;       // for the operator only: the database engine's message
  std::string Xml;          // UTF-8, with its XML declaration
};

/* Answers a call of Method (the SOAPAction header without its quotes) whose
   request document is Body, with the application server's Ticket (from the
   Authorization header, "" when none was sent), at Now (seconds since 1970
   UTC), from the database file DatabaseFile (opened for this call).
   PORTAL.getAllUser answers

     <Response><Status code="0" Description=""/><Records>
       <Record><Field name="Id" value=".."/><Field name="Name" value=".."/></Record>
     ...</Records></Response>

   with one Record per portal user of the company that Request/Access/
   Organization/@name names, ordered by user id, only when Ticket is one the
   server signed (identity::CheckPortalTicket, with the secret of the same
   database), not expired, whose user is Request/Access/Authentication/@user
   (in any letter case, as the server compares user ids) and whose company
   is that organisation, exactly; else kNotSignedIn, whose description says
   which (never the ticket). A failure answers a Status with its code and
   description and no Records. The request is parsed
   without the network, without loading or substituting entities, and a
   document with a DOCTYPE is refused. Values that are not XML characters
   are sent as U+FFFD. Raises only std::bad_alloc. */
Answer Call(std::string_view method, std::string_view body, const std::string& ticket,
            const std::string& databaseFile, int64_t now);

/* The ticket of an Authorization header: its value after the scheme
   "Bearer" (in any letter case) and blanks, without blanks after it; ""
   for another scheme or none. */
std::string TicketOfAuthorization(std::string_view authorization);

/* The method a SOAPAction header names: its value without blanks around it
   and without the quotes around the name. */
std::string MethodOfAction(std::string_view soapAction);

/* Text as an XML 1.0 attribute value may hold it: every byte sequence that
   is not UTF-8, and every character XML does not allow (controls other than
   tab, line feed and carriage return, surrogates, U+FFFE, U+FFFF), as
   U+FFFD. */
std::string XmlCharacters(std::string_view text);

}  // namespace portal
