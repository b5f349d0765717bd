#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "suite/web/HttpSite/ServiceOptions.h"

namespace httpsite {
class TDaemon;
}

namespace portal {

/* The port the default installation gives the portal, and the one path it
   serves. */
inline constexpr int kDefaultPort = 8213;
inline constexpr char kServicePath[] = "/PortalWS";

struct ServerOptions : httpsite::TServiceOptions {
  ServerOptions() { Port = kDefaultPort; }
  size_t MaxBody = 64 * 1024;  // bytes of a request body
};

/* The portal's web service over HTTP: POST to /PortalWS with the method in
   the SOAPAction header and the request document as the body; the answer
   is portal::Call's, with the ticket of the Authorization header ("Bearer
   <ticket>"), HTTP 403 for kNotSignedIn and 200 for the rest. Other paths
   answer 404, other verbs 405, a body without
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
  std::unique_ptr<httpsite::TDaemon> daemon_;
  int port_ = 0;
};

}  // namespace portal
