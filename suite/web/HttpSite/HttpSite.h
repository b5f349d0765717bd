#pragma once

// What the suite's web services built on libmicrohttpd share: the daemon
// started with its limits, log texts of what clients send, the client's
// address, and an answer queued whole.

#include <microhttpd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "suite/web/HttpSite/ServiceOptions.h"

namespace httpsite {

/* A daemon serving Access on Listen's address and port with its limits:
   connections at once, from one client address at once (more are closed
   as they come), a connection's buffers, its idle timeout, and the time a
   request may take to arrive whole (RequestSeconds from the connection's
   start or its previous answer's end; the connection is then closed,
   however its client trickles). The library's complaints go to Logger,
   the end of each request to Completed when given (all with Closure); the
   connections closed for their time are logged through Listen's Log. */
class TDaemon {
 public:
  /* Starts serving. Raises platform::Exception for an address that is not
     an IP address, or when it cannot listen (with the system's reason). */
  TDaemon(const TServiceOptions& listen, MHD_AccessHandlerCallback access, void* closure,
          MHD_LogCallback logger, MHD_RequestCompletedCallback completed);
  /* Stops listening and closes every connection. */
  ~TDaemon();
  TDaemon(const TDaemon&) = delete;
  TDaemon& operator=(const TDaemon&) = delete;
  /* The port it listens on. */
  int Port() const;

  struct Impl;  // with the connections' deadlines, which RequestReceived stops

 private:
  std::unique_ptr<Impl> impl_;
};

/* The request on Connection has arrived as far as its answer needs: its
   time limit stops until the connection's next request. Send and every
   answer queued otherwise call it. */
void RequestReceived(MHD_Connection* connection);

/* Leaves SIGTERM and SIGINT to WaitForStop (blocked in this thread and in
   the threads started after, the daemon's among them) and ignores SIGPIPE.
   Called before the daemon starts. */
void BlockStopSignals();
/* Waits until SIGTERM or SIGINT arrives. */
void WaitForStop();

/* A client's text as a log line may hold it: printable ASCII as it is, any
   other byte (and the backslash) as \xNN, cut after a hundred characters
   (then "..." follows). */
std::string Loggable(std::string_view text);

/* The connection's client as "address:port" ("[address]:port" for IPv6),
   "?" when it cannot be told. */
std::string ClientOf(MHD_Connection* connection);

/* The first key of the query (loggable) whose key or value holds a NUL byte
   (as %00): the library hands values on as C strings, which would end
   there. nullopt when there is none. */
std::optional<std::string> NulInQuery(MHD_Connection* connection);

/* Queues Body (copied) as the answer with Status and Content-Type Type, and
   the headers Allow and Cache-Control when given; MHD_NO when it cannot. */
MHD_Result Send(MHD_Connection* connection, unsigned int status, const std::string& body,
                const char* type, const char* allow = nullptr, const char* cacheControl = nullptr);

}  // namespace httpsite
