// The report server's signature on a web-report address and its ticket for
// the company portal, asked of the server the client configuration names
// (AppServer.h).

#include <strings.h>

#include <functional>
#include <memory>

#include "outside/AppServer.h"
#include "platform/core/Exception.h"
#include "platform/remote/SocketConnection.h"
#include "runtime/BrantorINI.h"
#include "runtime/LibStrs.h"

namespace Outside {

using platform::Variant;

bool IsWebReportPageAddress(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  const std::string protocol = url.substr(0, scheme);
  if (strcasecmp(protocol.c_str(), "http") != 0 && strcasecmp(protocol.c_str(), "https") != 0)
    return false;
  const size_t pathAt = url.find('/', scheme + 3);
  if (pathAt == std::string::npos) return false;
  const std::string path = url.substr(pathAt, url.find_first_of("?#", pathAt) - pathAt);
  static constexpr char kPage[] = "/Server/ReportView.aspx";
  const size_t length = sizeof kPage - 1;
  return path.size() >= length && strcasecmp(path.c_str() + path.size() - length, kPage) == 0;
}

namespace {

// Call on the report server the report windows reach: the first server of
// the client configuration, made in this process for the local address,
// else over a socket connection of its own.
Variant OnReportServer(const std::function<Variant(const Variant& server)>& call) {
  const BrantorINI::TBrantorIniC config;
  const Variant& servers = config.Servers;
  if (!servers.IsArray() || servers.DimCount() != 2 || servers.HighBound(2) < servers.LowBound(2))
    throw platform::EOleError(
        "No application server is configured (" +
        (config.LastError.empty() ? std::string("BrantorC.ini") : config.LastError) + ")");
  const std::string address = platform::VarToStr(servers.At(0, servers.LowBound(2)));
  // Exactly this text means "this machine, in this process", as for the
  // report windows.
  if (LibStrs::IsLocalHostAddress(address)) return call(CreateServerObject(kReportServerClass));
  platform::remote::TSocketConnection connection;
  connection.SetAddress(address);
  connection.SetPort(servers.At(1, servers.LowBound(2)).AsInteger());
  connection.SetServerName(kReportServerClass);
  connection.SetTls({config.ServerTls, config.ServerTlsTrust});
  connection.Open();
  return call(connection.AppServer());
}

}  // namespace

std::string SignThroughAppServer(const std::string& url) {
  if (!IsWebReportPageAddress(url)) return url;
  return platform::VarToStr(
      OnReportServer([&url](const Variant& server) { return SignWebAddress(server, url); }));
}

std::string PortalTicketFromAppServer() {
  return platform::VarToStr(
      OnReportServer([](const Variant& server) { return PortalTicket(server); }));
}

}  // namespace Outside
