#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct MHD_Daemon;

namespace portal {

/* The port the default installation gives the portal, and the one path it
   serves. */
inline constexpr int kDefaultPort = 8213;
inline constexpr char kServicePath[] = "/PortalWS";

struct ServerOptions {
  std::string ListenAddress = "127.0.0.1";  // an IPv4 or IPv6 address
  int Port = kDefaultPort;                  // 0: a free port of the system's choosing
  std::string DatabaseFile;                 // opened for every call
  unsigned TimeoutSeconds = 10;             // a connection without traffic is closed
  unsigned MaxConnections = 64;
  size_t MaxBody = 64 * 1024;           // bytes of a request body
  size_t ConnectionMemory = 32 * 1024;  // bytes of a connection's buffers (headers)
  unsigned Threads = 4;
  /* Receives one line (without a line end) per refused or failed request
     and per complaint of the HTTP library; called from the serving threads. */
  std::function<void(const std::string&)> Log;
};

/* The portal's web service over HTTP: POST to /PortalWS with the method in
   the SOAPAction header and the request document as the body; the answer
   is portal::Call's. Other paths answer 404, other verbs 405, a body without
   a stated length 411 and one longer than MaxBody 413 (refused on its
   headers, before any of it is read). Every such refusal, and a request
   that ends unanswered (timed out, closed by the client), is logged. */
class PortalServer {
 public:
  explicit PortalServer(ServerOptions options);
  ~PortalServer();
  PortalServer(const PortalServer&) = delete;
  PortalServer& operator=(const PortalServer&) = delete;

  /* Listens and serves on threads of its own until Stop. Returns the port.
     Raises platform::Exception when the address is not an IP address or
     cannot be listened on. */
  int Start();
  /* Stops listening and closes every connection. Safe to call again. */
  void Stop();
  /* "http://ADDRESS:PORT/PortalWS" (an IPv6 address in brackets), once
     started. */
  std::string Endpoint() const;
  const ServerOptions& Options() const { return options_; }

 private:
  ServerOptions options_;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
};

}  // namespace portal
