#pragma once

// What the suite's web services built on libmicrohttpd share: the daemon
// started with its limits, log texts of what clients send, the client's
// address, and an answer queued whole.

#include <microhttpd.h>

#include <string>
#include <string_view>

#include "suite/HttpSite/ServiceOptions.h"

namespace httpsite {

/* Starts a daemon serving Access on Listen's address and port with its
   limits, the library's complaints going to Logger and, when given, the end
   of each request to Completed (all with Closure). Port gets the port it
   listens on. Raises platform::Exception for an address that is not an IP
   address, or when it cannot listen (with the system's reason). */
MHD_Daemon* StartDaemon(const TServiceOptions& listen, MHD_AccessHandlerCallback access,
                        void* closure, MHD_LogCallback logger,
                        MHD_RequestCompletedCallback completed, int& port);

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

/* Queues Body (copied) as the answer with Status and Content-Type Type, and
   the headers Allow and Cache-Control when given; MHD_NO when it cannot. */
MHD_Result Send(MHD_Connection* connection, unsigned int status, const std::string& body,
                const char* type, const char* allow = nullptr, const char* cacheControl = nullptr);

}  // namespace httpsite
