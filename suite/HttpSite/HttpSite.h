#pragma once

// What the suite's web services built on libmicrohttpd share: log texts of
// what clients send, the client's address, and an answer queued whole.

#include <microhttpd.h>

#include <string>
#include <string_view>

namespace httpsite {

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
