/*
 * Wraps each operation of the application server as a call by member name through
 * platform::CallMethod on a server Variant, packing the arguments in the shape that member
 * expects. Some members take a single array Variant built with VarArrayOf (LoadTable, GetPower),
 * and the rest take separate arguments. Each function returns the answer Variant as it is, so the
 * caller decides how to read it. An exception raised by the call passes straight through to the
 * caller. CreateServerObject makes a server by class name; the tests show an unregistered class
 * raises platform::EOleError.
 */
#include "outside/AppServer.h"

#include "platform/core/Dispatch.h"

namespace Outside {

using platform::CallMethod;
using platform::VarArrayOf;
using platform::Variant;

Variant CreateServerObject(const std::string& className) {
  return Variant(platform::CreateOleObject(className));
}

Variant LoadTable(const Variant& server, const std::string& userID,
                  const std::string& programCode) {
  // Both values travel as one array argument, so the server sees one parameter: LoadTable(o,
  // "U001", "PVQR82") sends ['U001','PVQR82'].
  return CallMethod(server, "LoadTable", {VarArrayOf({Variant(userID), Variant(programCode)})});
}

Variant InsertConTable(const Variant& server, const Variant& record) {
  return CallMethod(server, "InsertConTable", {record});
}

Variant DeleteConTable(const Variant& server, const Variant& key) {
  return CallMethod(server, "DeleteConTable", {key});
}

Variant ChangeConName(const Variant& server, const Variant& oldKey, const Variant& newKey) {
  return CallMethod(server, "ChangeConName", {oldKey, newKey});
}

Variant GetPower(const Variant& server, const std::string& dbName, const std::string& userID,
                 const std::string& programCode) {
  return CallMethod(
      server, "GetPower",
      {VarArrayOf({Variant(dbName), Variant(userID), Variant(programCode), Variant("")})});
}

Variant SQLType(const Variant& server) { return CallMethod(server, "SQLType"); }

Variant Request(const Variant& server, Variant request) {
  std::vector<Variant> args;
  // The request is taken by value and moved into the argument vector, so a caller passing an
  // rvalue hands the tree over without another copy at this step.
  args.push_back(std::move(request));
  return CallMethod(server, "Request", args);
}

Variant CountRows(const Variant& server, const Variant& request, int timeLimitMs) {
  // The explicit int32_t fixes the integer kind of the Variant the server receives, whatever width
  // int has.
  return CallMethod(server, "CountRows", {request, Variant(int32_t{timeLimitMs})});
}

Variant Request1(const Variant& server, const Variant& request, const Variant& options) {
  return CallMethod(server, "Request1", {request, options});
}

Variant UpdateStatus1(const Variant& server, const Variant& id, const Variant& texts,
                      const Variant& time) {
  return CallMethod(server, "UpdateStatus1", {id, texts, time});
}

Variant ErrorDescript(const Variant& server) { return CallMethod(server, "ErrorDescript"); }

Variant AS_GetRecords(const Variant& server, const std::string& providerName) {
  return CallMethod(server, "AS_GetRecords", {Variant(providerName)});
}

Variant SignWebAddress(const Variant& server, const std::string& url) {
  return CallMethod(server, "SignWebAddress", {Variant(url)});
}

Variant PortalTicket(const Variant& server) { return CallMethod(server, "PortalTicket"); }

}  // namespace Outside
