#pragma once

#include <memory>
#include <string>

#include "platform/core/Variant.h"

namespace platform::remote {
class TSocketConnection;
}

namespace pilgarwc {

/* The application server the client configuration (BrantorC.ini) names:
   its first server. The address "127.0.0.1", exactly, means "this machine,
   in this process": the server objects are made here; any other address is
   reached through a socket connection, over TLS when the address is beyond
   this machine or the configuration asks for TLS (Tls), the server's
   certificate checked against the system's and TlsTrust's certificates. */
struct ServerAddress {
  std::string Address;
  int Port = 0;
  bool Tls = false;      // [Server Information] Tls: TLS on loopback too
  std::string TlsTrust;  // [Server Information] TlsTrust: a PEM file, full name
  bool InProcess() const { return Address == "127.0.0.1"; }
};

/* Reads the configuration now. Raises EOleError when it names no server. */
ServerAddress ConfiguredServer();

/* The host's way to a server object (the system server
   "PilgarServerS.dmSystem" unless another class is named), reached the way
   the report windows reach their application server: the client
   configuration (BrantorC.ini) names the first server's address and port;
   the address "127.0.0.1" creates the server object in this process
   (CreateOleObject), any other address connects a socket connection whose
   server name is the class. One link holds one server object. */
class ServerLink {
 public:
  static constexpr char kServerClass[] = "PilgarServerS.dmSystem";

  explicit ServerLink(std::string serverClass = kServerClass);
  ~ServerLink();
  ServerLink(const ServerLink&) = delete;
  ServerLink& operator=(const ServerLink&) = delete;

  /* The server object, made (or connected) at the first call and kept; a
     socket connection that was lost is connected again. Raises EOleError
     when the configuration names no server or the server cannot be reached. */
  platform::Variant Server();

  /* Calls a method of the server object; changed arguments come back in
     args. Errors of the call pass unchanged. */
  platform::Variant Call(const char* name, std::vector<platform::Variant>& args);

  /* True once Server() chose the socket connection (for tests and logs). */
  bool Remote() const { return connection_ != nullptr; }

 private:
  void Open();

  std::string serverClass_;
  bool opened_ = false;
  platform::Variant local_;
  std::unique_ptr<platform::remote::TSocketConnection> connection_;
};

}  // namespace pilgarwc
