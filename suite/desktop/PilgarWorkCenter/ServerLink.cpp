/*
 * Finds the configured application server and links to its server object, either in process or
 * over a socket. ServerLink opens lazily: Server calls Open on first use, then hands back the
 * local object or the connection's AppServer. Call routes each method through it.
 */
#include "suite/desktop/PilgarWorkCenter/ServerLink.h"

#include <utility>

#include "platform/core/Dispatch.h"
#include "platform/core/Exception.h"
#include "platform/remote/SocketConnection.h"
#include "runtime/BrantorINI.h"

namespace pilgarwc {

using platform::Variant;

ServerAddress ConfiguredServer() {
  const BrantorINI::TBrantorIniC config;
  // Servers is two-dimensional: first index 0 holds addresses and 1 holds ports, and the second
  // index counts servers. A negative high bound means no server, and the error then names
  // LastError or the file.
  if (config.Servers.DimCount() != 2 || config.Servers.HighBound(2) < 0)
    throw platform::EOleError(
        "No application server is configured (" +
        (config.LastError.empty() ? std::string("BrantorC.ini") : config.LastError) + ")");
  return {platform::VarToStr(config.Servers.At(0, 0)), config.Servers.At(1, 0).AsInteger(),
          config.ServerTls, config.ServerTlsTrust};
}

ServerLink::ServerLink(std::string serverClass) : serverClass_(std::move(serverClass)) {}
ServerLink::~ServerLink() = default;

void ServerLink::Open() {
  const ServerAddress server = ConfiguredServer();
  // Exactly "127.0.0.1" means "this machine, in this process"; a host name
  // of the local machine still goes through the socket.
  if (server.InProcess()) {
    local_ = Variant(platform::CreateOleObject(serverClass_));
  } else {
    auto connection = std::make_unique<platform::remote::TSocketConnection>();
    connection->SetAddress(server.Address);
    connection->SetPort(server.Port);
    connection->SetServerName(serverClass_);
    connection->SetTls({server.Tls, server.TlsTrust});
    connection->Open();
    // The connection is kept only once Open succeeds, and opened_ is set after it, so a failure
    // leaves the link unopened for the next call to retry.
    connection_ = std::move(connection);
  }
  opened_ = true;
}

Variant ServerLink::Server() {
  if (!opened_) Open();
  if (!connection_) return local_;
  return connection_->AppServer();
}

Variant ServerLink::Call(const char* name, std::vector<Variant>& args) {
  return platform::CallMethod(Server(), name, args);
}

}  // namespace pilgarwc
