// Fuzz target for the portal's web service (libFuzzer): the input's first
// line is the SOAPAction header, the rest the request document, answered
// from a seeded database with a good ticket of the user DS of VRK. Besides the sanitizers' checks,
// every request gets a well-formed response document with a known status, never the status of an
// unreadable database (the database is sound); and any text made fit for an attribute reads back as
// XML.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "suite/db/fuzz/FuzzDatabase.h"
#include "suite/server/identity/PortalTicket.h"
#include "suite/web/Portal/PortalService.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool WellFormed(const std::string& xml, const char* root) {
  xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  const xmlNode* element = xmlDocGetRootElement(doc);
  const bool named =
      element && std::strcmp(reinterpret_cast<const char*>(element->name), root) == 0;
  xmlFreeDoc(doc);
  return named;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

void Quiet(void*, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    xmlSetGenericErrorFunc(nullptr, Quiet);
    return true;
  }();
  (void)quiet;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line = std::min(input.find('\n'), input.size());
  const std::string method = portal::MethodOfAction(input.substr(0, line));
  const std::string_view body = input.substr(std::min(line + 1, input.size()));

  // The seed corpus asks as DS of VRK, with that user's good ticket.
  constexpr int64_t kNow = 1800000000;
  static const std::string ticket = [] {
    suitedb::Database db = suitedb::Database::Open(fuzzdb::File());
    return identity::SignPortalTicket(db, "DS", "VRK", kNow);
  }();
  const portal::Answer answer = portal::Call(method, body, ticket, fuzzdb::File(), kNow);
  Require(answer.Code >= portal::kDone && answer.Code <= portal::kNotSignedIn);
  Require((answer.Code == portal::kDone) == answer.Description.empty());
  Require(WellFormed(answer.Xml, "Response"));

  Require(WellFormed("<a v=\"" + Escaped(portal::XmlCharacters(input)) + "\"/>", "a"));
  return 0;
}
