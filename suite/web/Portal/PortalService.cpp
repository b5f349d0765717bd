/*
 * Answers the portal's one method from an XML request, a ticket and the database. Call checks the
 * method name and hands over to AllUsers. AllUsers parses the request with libxml2, refusing any
 * DOCTYPE, reads the organisation and user from Request/Access, opens the database for this call,
 * checks the ticket against them and lists the company's portal users. Every outcome, success or
 * failure, becomes a Response document through the same builder, whose attribute values pass
 * through XmlCharacters first. MethodOfAction and TicketOfAuthorization cut the raw HTTP header
 * values down to what Call takes.
 */
#include "suite/web/Portal/PortalService.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "suite/db/Database.h"
#include "suite/server/identity/PortalTicket.h"

namespace portal {

namespace {

// xmlNodeDump writes only the root element, so Response prepends this declaration itself.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD as UTF-8

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
using Document = std::unique_ptr<xmlDoc, DocFree>;

// libxml2 takes unsigned xmlChar strings; this only reinterprets a literal as one.
const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Stops the parse at a DOCTYPE, before its internal subset is read: no
// entity of the request is ever declared, so none can be expanded.
void RefuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* parser = static_cast<xmlParserCtxt*>(context);
  // Any non-null value serves as the flag, which ParseRequest reads after the parse returns.
  parser->_private = parser;  // marks the refusal
  xmlStopParser(parser);
}

// The request document, or null when it is not well-formed XML or has a
// DOCTYPE (Why says which).
Document ParseRequest(std::string_view body, std::string& why) {
  const std::unique_ptr<xmlParserCtxt, ContextFree> parser(xmlNewParserCtxt());
  // xmlCtxtReadMemory takes an int length, so a larger body could not be passed at all.
  if (!parser || body.size() > INT32_MAX) {
    why = "The request cannot be read";
    return nullptr;
  }
  // Only with this SAX handler replaced does a DOCTYPE reach RefuseDoctype; it must be set before
  // the read starts.
  parser->sax->internalSubset = RefuseDoctype;
  // Without XML_PARSE_NOENT, entity references are not substituted. NONET keeps the parser off the
  // network, and the two NO flags keep its messages off standard error.
  Document doc(xmlCtxtReadMemory(parser.get(), body.data(), static_cast<int>(body.size()), nullptr,
                                 nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  // Tested before well-formedness because a stopped parse fails that too, and this gives the more
  // specific reason.
  if (parser->_private) {
    why = "The request has a DOCTYPE, which the portal does not accept";
    return nullptr;
  }
  if (!doc || !parser->wellFormed) {
    why = "The request is not well-formed XML";
    return nullptr;
  }
  return doc;
}

// Returns the first direct child element of that exact name; deeper elements are not searched. A
// null parent gives null, so lookups can be chained without checks.
xmlNode* ChildElement(xmlNode* parent, const char* name) {
  for (xmlNode* child = parent ? parent->children : nullptr; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, X(name))) return child;
  return nullptr;
}

// An absent element, an absent attribute and an empty value all read as "".
std::string Attribute(xmlNode* element, const char* name) {
  if (!element) return {};
  xmlChar* value = xmlGetProp(element, X(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

void SetAttribute(xmlNode* element, const char* name, std::string_view value) {
  // Values are cleaned by XmlCharacters first; libxml2 escapes characters such as <, & and quotes
  // when the document is written.
  xmlNewProp(element, X(name), X(XmlCharacters(value).c_str()));
}

// The response: a Status and, when done, the records of (id, name).
std::string Response(int code, const std::string& description,
                     const std::vector<std::pair<std::string, std::string>>* records) {
  const Document doc(xmlNewDoc(X("1.0")));
  // xmlNewDoc gives null only when memory runs out, reported as std::bad_alloc, the one exception
  // Call lets out.
  if (!doc) throw std::bad_alloc();
  // With an encoding on the document, names are written as UTF-8, not as
  // character references.
  doc->encoding = xmlStrdup(X("UTF-8"));
  xmlNode* root = xmlNewDocNode(doc.get(), nullptr, X("Response"), nullptr);
  xmlDocSetRootElement(doc.get(), root);
  xmlNode* status = xmlNewChild(root, nullptr, X("Status"), nullptr);
  SetAttribute(status, "code", std::to_string(code));
  SetAttribute(status, "Description", description);
  // A null list means a failure, so no Records element is written. An empty list still writes an
  // empty Records element, which tells a company without users apart from a failure.
  if (records) {
    xmlNode* list = xmlNewChild(root, nullptr, X("Records"), nullptr);
    for (const auto& [id, name] : *records) {
      xmlNode* record = xmlNewChild(list, nullptr, X("Record"), nullptr);
      xmlNode* idField = xmlNewChild(record, nullptr, X("Field"), nullptr);
      SetAttribute(idField, "name", "Id");
      SetAttribute(idField, "value", id);
      xmlNode* nameField = xmlNewChild(record, nullptr, X("Field"), nullptr);
      SetAttribute(nameField, "name", "Name");
      SetAttribute(nameField, "value", name);
    }
  }
  const std::unique_ptr<xmlBuffer, void (*)(xmlBuffer*)> buffer(xmlBufferCreate(), xmlBufferFree);
  // Doubling growth keeps an answer of thousands of records from reallocating on every append.
  xmlBufferSetAllocationScheme(buffer.get(), XML_BUFFER_ALLOC_DOUBLEIT);
  // Level 0 and format 0 write the tree without added indentation or line breaks.
  xmlNodeDump(buffer.get(), doc.get(), root, 0, 0);
  return kDeclaration + std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                                    static_cast<size_t>(xmlBufferLength(buffer.get())));
}

Answer Failure(int code, std::string description) {
  Answer answer;
  answer.Code = code;
  answer.Description = std::move(description);
  // The Status is built from the same description the Answer carries.
  answer.Xml = Response(code, answer.Description, nullptr);
  return answer;
}

// ASCII letters in either case match, as the server compares user ids.
bool SameId(std::string_view a, std::string_view b) {
  // Folding is ASCII only, so bytes at or above 0x80 must match exactly. For example, "ds" and
  // "DS" both fold to "DS" and match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Why Ticket does not let User read the users of Organisation, "" when it
// does.
std::string TicketRefusal(suitedb::Database& db, const std::string& ticket, const std::string& user,
                          const std::string& organisation, int64_t now) {
  identity::PortalTicketHolder holder;
  // The holder is read only when the check is Ok. Each other result returns a fixed refusal text
  // that never quotes the ticket.
  const identity::PortalTicketCheck check = identity::CheckPortalTicket(db, ticket, now, &holder);
  switch (check) {
    case identity::PortalTicketCheck::Ok:
      break;
    case identity::PortalTicketCheck::Missing:
      return "no ticket";
    case identity::PortalTicketCheck::Expired:
      return "the ticket has expired";
    case identity::PortalTicketCheck::Forged:
      return "the ticket is not the server's";
  }
  // The user is compared ignoring ASCII case and the company exactly, so a ticket for "VRK" does
  // not fit a request for "vrk".
  if (!SameId(holder.UserId, user)) return "the ticket names another user";
  if (holder.CompanyId != organisation) return "the ticket names another company";
  return "";
}

Answer AllUsers(std::string_view body, const std::string& ticket, const std::string& databaseFile,
                int64_t now) {
  std::string why;
  const Document doc = ParseRequest(body, why);
  // Requests that cannot be read are answered before the database is opened or the ticket looked
  // at.
  if (!doc) return Failure(kBadRequest, why);
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || !xmlStrEqual(root->name, X("Request")))
    return Failure(kBadRequest, "The request's document element is not Request");
  xmlNode* access = ChildElement(root, "Access");
  if (!access) return Failure(kBadRequest, "The request has no Request/Access");
  const std::string organisation = Attribute(ChildElement(access, "Organization"), "name");
  if (organisation.empty())
    return Failure(kUnknownOrganisation, "The request names no organisation (Organization/@name)");

  // A missing Authentication element or user attribute reads as "", and the ticket check below
  // decides.
  const std::string user = Attribute(ChildElement(access, "Authentication"), "user");

  std::vector<std::pair<std::string, std::string>> users;
  try {
    // The database is opened per call, so the next call sees a file that was replaced or mended
    // while the server runs.
    suitedb::Database db = suitedb::Database::Open(databaseFile);
    // Only the server's signed-in user of that company learns whether it
    // exists and who its users are.
    if (const std::string refusal = TicketRefusal(db, ticket, user, organisation, now);
        !refusal.empty())
      return Failure(kNotSignedIn,
                     "Not signed in, or the ticket does not fit the request (" + refusal + ")");
    // This is checked only after the ticket, so whether a company exists is told only to its
    // signed-in user.
    if (!db.QueryText("SELECT 1 FROM company WHERE company_id = ?", {organisation}))
      return Failure(kUnknownOrganisation, "Unknown organisation '" + organisation + "'");
    // ORDER BY user_id sets the answer's order, whatever order the rows were stored in.
    suitedb::Statement rows =
        db.Prepare("SELECT user_id, name FROM portal_user WHERE company_id = ? ORDER BY user_id");
    rows.Bind(1, organisation);
    while (rows.Step()) users.emplace_back(rows.ColumnText(0), rows.ColumnText(1));
  } catch (const std::exception& e) {
    // The engine's message names the file: it goes to the log, not to the caller.
    Answer answer = Failure(kDatabaseUnreadable, "The portal's users cannot be read");
    // The server logs Detail but does not put it into the XML.
    answer.Detail = e.what();
    return answer;
  }
  // A default Answer is kDone with an empty description, matching the Status written.
  Answer answer;
  answer.Xml = Response(kDone, "", &users);
  return answer;
}

}  // namespace

std::string XmlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each step decodes one UTF-8 sequence and either copies it whole or writes one U+FFFD for its
  // first byte only.
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    uint32_t code = lead;
    uint32_t least = 0;  // the smallest code point the length may carry
    // Lead bytes C0 and C1 only start overlong forms, and F5 to FF only start values past
    // U+10FFFF, so they fall to the invalid branch.
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, least = 0x10000;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0x80) {
      length = 0;  // a continuation byte or a lead byte UTF-8 never uses
    }
    // A sequence cut off by the end of the text is not whole.
    bool whole = length > 0 && i + length <= text.size();
    for (size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // code >= least rejects overlong forms: E0 80 AF decodes to 0x2F, below 0x800. The ranges
    // exclude other controls, the surrogates, FFFE, FFFF and values above 10FFFF, such as F4 90 80
    // 80, which decodes to 0x110000.
    const bool allowed =
        whole && code >= least &&
        (code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF));
    if (allowed) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += kReplacement;
      // Example: E4 B8 followed by 'a' gives two replacements and then 'a'. E4 fails because 'a'
      // is no continuation byte, B8 alone has length 0, and 'a' is copied.
      ++i;  // the next byte may start a good sequence
    }
  }
  return out;
}

std::string MethodOfAction(std::string_view soapAction) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!soapAction.empty() && blank(soapAction.front())) soapAction.remove_prefix(1);
  while (!soapAction.empty() && blank(soapAction.back())) soapAction.remove_suffix(1);
  // One pair of quotes is removed, and only when both ends have one, so a lone quote is returned
  // as it is. Blanks inside the quotes are kept.
  if (soapAction.size() >= 2 && soapAction.front() == '"' && soapAction.back() == '"')
    soapAction = soapAction.substr(1, soapAction.size() - 2);
  return std::string(soapAction);
}

Answer Call(std::string_view method, std::string_view body, const std::string& ticket,
            const std::string& databaseFile, int64_t now) {
  // Compared exactly, letter case included.
  if (method != kGetAllUser)
    return Failure(kUnknownMethod, method.empty()
                                       ? "No method named (the SOAPAction header is missing)"
                                       : "Unknown method '" + std::string(method) + "'");
  return AllUsers(body, ticket, databaseFile, now);
}

std::string TicketOfAuthorization(std::string_view authorization) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!authorization.empty() && blank(authorization.front())) authorization.remove_prefix(1);
  while (!authorization.empty() && blank(authorization.back())) authorization.remove_suffix(1);
  constexpr std::string_view kScheme = "bearer";
  // The scheme must be followed by a blank, so "BearerX" gives "". "Bearer " is trimmed to
  // "Bearer" first, which is not longer than the scheme, and also gives "".
  if (authorization.size() <= kScheme.size() || !blank(authorization[kScheme.size()]) ||
      !SameId(authorization.substr(0, kScheme.size()), kScheme))
    return "";
  // Blanks between scheme and ticket are dropped; trailing ones were trimmed above.
  authorization.remove_prefix(kScheme.size());
  while (!authorization.empty() && blank(authorization.front())) authorization.remove_prefix(1);
  return std::string(authorization);
}

}  // namespace portal
