/*
 * Gives the suite's libmicrohttpd services a common start, stop, logging and reply path.
 * StartDaemon reads the listen address as IPv4, else IPv6, starts the daemon with the configured
 * limits and reports the port actually bound. BlockStopSignals must run before the daemon starts
 * so its threads inherit the blocked mask; WaitForStop then receives SIGTERM or SIGINT through
 * sigwait. Loggable and ClientOf turn client input and addresses into log text, and Send queues a
 * copied body in one response.
 */
#include "suite/HttpSite/HttpSite.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/Exception.h"

namespace httpsite {

MHD_Daemon* StartDaemon(const TServiceOptions& listen, MHD_AccessHandlerCallback access,
                        void* closure, MHD_LogCallback logger,
                        MHD_RequestCompletedCallback completed, int& port) {
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  sockaddr* address = nullptr;
  // The daemon runs its own polling thread, lets the library choose the poll method and reports
  // errors through the logger option below.
  unsigned int flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_ERROR_LOG;
  // IPv4 is tried first. "::1" fails as IPv4 and parses as IPv6, which adds MHD_USE_IPv6. A host
  // name such as "localhost" throws.
  if (inet_pton(AF_INET, listen.ListenAddress.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(listen.Port));
    address = reinterpret_cast<sockaddr*>(&v4);
  } else if (inet_pton(AF_INET6, listen.ListenAddress.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(listen.Port));
    address = reinterpret_cast<sockaddr*>(&v6);
    flags |= MHD_USE_IPv6;
  } else {
    throw platform::Exception("'" + listen.ListenAddress + "' is not an IP address");
  }
  // The logger comes first: the library logs the options after it.
  // clang-format off
  MHD_Daemon* daemon = MHD_start_daemon(flags, static_cast<uint16_t>(listen.Port), nullptr, nullptr,
      access, closure,
      MHD_OPTION_EXTERNAL_LOGGER, logger, closure,
      MHD_OPTION_SOCK_ADDR, address,
      MHD_OPTION_CONNECTION_LIMIT, listen.MaxConnections,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, listen.ConnectionMemory,
      MHD_OPTION_CONNECTION_TIMEOUT, listen.TimeoutSeconds,
      MHD_OPTION_THREAD_POOL_SIZE, listen.Threads,
      MHD_OPTION_NOTIFY_COMPLETED, completed, closure,
      MHD_OPTION_END);
  // clang-format on
  if (!daemon)
    throw platform::Exception("cannot listen on " + listen.ListenAddress + " port " +
                              std::to_string(listen.Port) + ": " + std::strerror(errno));
  // With Port 0 the system picks a free port, and the bind-port info reports it. If the info is
  // missing or zero, the configured port is returned instead.
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
  port = info && info->port ? info->port : listen.Port;
  return daemon;
}

namespace {
// Blocking and waiting build the same set, so sigwait waits on exactly the signals that are
// blocked.
sigset_t StopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  return stop;
}
}  // namespace

void BlockStopSignals() {
  const sigset_t stop = StopSignals();
  // The mask applies to the calling thread and to threads created later. With SIGPIPE ignored, a
  // write to a closed socket fails with an error instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void WaitForStop() {
  const sigset_t stop = StopSignals();
  int received = 0;
  // The number of the received signal is not used.
  sigwait(&stop, &received);
}

std::string Loggable(std::string_view text) {
  std::string out;
  // The length is checked before each byte and an escape adds four characters. So 99 printable
  // bytes followed by a control byte give 103 characters before the loop stops.
  for (size_t i = 0; i < text.size() && out.size() < 100; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The backslash is escaped as well, as "\x5C", so every backslash in the output starts an
    // escape.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  if (out.size() >= 100) out += "...";
  return out;
}

std::string ClientOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "?";
  // The buffer fits the longest IPv6 text. Its initial "?" remains if inet_ntop fails.
  char text[INET6_ADDRSTRLEN] = "?";
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
  }
  return "?";
}

MHD_Result Send(MHD_Connection* connection, unsigned int status, const std::string& body,
                const char* type, const char* allow, const char* cacheControl) {
  // MHD_RESPMEM_MUST_COPY lets the caller's body go away after return. Destroying the response
  // right after queueing only drops this function's reference.
  MHD_Response* response = MHD_create_response_from_buffer(
      body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  if (cacheControl) MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, cacheControl);
  if (allow) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return queued;
}

}  // namespace httpsite
