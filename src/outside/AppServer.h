#pragma once

#include <string>

#include "platform/core/Variant.h"

/* The application server's operations ("ReportCounterS.dmReportCounter"),
   called by name on the server object the socket connection hands out, or
   on one made in this process. Answers that are texts come back as
   Variants: the callers decide how to read them. */
namespace Outside {

/* The server class the report windows connect to. */
inline constexpr char kReportServerClass[] = "ReportCounterS.dmReportCounter";

/* A server object made in this process by class name (the local address). */
platform::Variant CreateServerObject(const std::string& className);

/* LoadTable([UserID, ProgramCode]): "" on success, else a message. */
platform::Variant LoadTable(const platform::Variant& server, const std::string& userID,
                            const std::string& programCode);
/* InsertConTable(Record 0..6) / DeleteConTable(Key) / ChangeConName(Old, New). */
platform::Variant InsertConTable(const platform::Variant& server, const platform::Variant& record);
platform::Variant DeleteConTable(const platform::Variant& server, const platform::Variant& key);
platform::Variant ChangeConName(const platform::Variant& server, const platform::Variant& oldKey,
                                const platform::Variant& newKey);
/* GetPower([DbName, UserID, ProgramCode, ""]): the rights answer. */
platform::Variant GetPower(const platform::Variant& server, const std::string& dbName,
                           const std::string& userID, const std::string& programCode);
/* SQLType(): the server's database kind. */
platform::Variant SQLType(const platform::Variant& server);
/* Request(Request) and Request1(Request, Options): the job identifier, or
   "ERROR". Request takes the request over: a job request is a tree of a
   hundred values, not copied for the call. */
platform::Variant Request(const platform::Variant& server, platform::Variant request);
platform::Variant Request1(const platform::Variant& server, const platform::Variant& request,
                           const platform::Variant& options);
/* CountRows(Request, TimeLimitMs): [status (0 counted, 1 not within the
   limit, 2 no count), receipts, lines, milliseconds taken, message]. */
platform::Variant CountRows(const platform::Variant& server, const platform::Variant& request,
                            int timeLimitMs);
/* UpdateStatus1(ID, Texts, Time). */
platform::Variant UpdateStatus1(const platform::Variant& server, const platform::Variant& id,
                                const platform::Variant& texts, const platform::Variant& time);
/* ErrorDescript(): the reason of the last failure. */
platform::Variant ErrorDescript(const platform::Variant& server);
/* AS_GetRecords(ProviderName): [field names, rows]. */
platform::Variant AS_GetRecords(const platform::Variant& server, const std::string& providerName);
/* SignWebAddress(Url): the web-report address signed for the caller. */
platform::Variant SignWebAddress(const platform::Variant& server, const std::string& url);
/* PortalTicket(): the company portal's ticket for the caller. */
platform::Variant PortalTicket(const platform::Variant& server);

/* A signer for SetWebAddressSigner (Automation.h): an address of the
   web-report site's page (http or https, its path ending in
   "/Server/ReportView.aspx", in any letter case) is signed by the report
   server, reached as the report windows reach it: the first server of the
   client configuration (BrantorC.ini), made in this process for the
   address "127.0.0.1", else over a socket connection of its own (which
   attaches to the process's sign-in); any other address comes back as it
   is, no server asked. Raises platform::Exception when no server is
   configured, it cannot be reached or it refuses (EOleError,
   EOleException or the server's EAccessDenied). */
std::string SignThroughAppServer(const std::string& url);
/* True for an address SignThroughAppServer has signed by the server. */
bool IsWebReportPageAddress(const std::string& url);

/* A source for SetPortalTicketSource (Automation.h): the report server's
   PortalTicket for the signed-in user, asked of the server reached as
   SignThroughAppServer reaches it. Raises as SignThroughAppServer does. */
std::string PortalTicketFromAppServer();

}  // namespace Outside
