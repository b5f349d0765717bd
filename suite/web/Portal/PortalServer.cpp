/*
 * Serves the portal's one web method over libmicrohttpd. The daemon calls Handlers::Access for
 * each step of a request, Handlers::Completed when the request ends and Handlers::Library for the
 * library's own messages, each with a pointer to the server's options as closure. A request is
 * screened on its headers alone (path, verb, query, stated length). Only then does it get an
 * Exchange, which collects the body over later Access calls and hands the finished body to
 * portal::Call. The Exchange lives in the library's per-request state slot from the headers until
 * Completed frees it, so the options the callbacks read must outlive the daemon.
 */
#include "suite/web/Portal/PortalServer.h"

#include <microhttpd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "platform/core/Exception.h"
#include "suite/server/identity/SignedInUser.h"
#include "suite/web/HttpSite/HttpSite.h"
#include "suite/web/Portal/PortalService.h"

namespace portal {

namespace {

// A request whose headers were accepted: its body so far.
struct Exchange {
  // Bytes received so far. It is reserved to Expected when the headers are accepted and is never
  // allowed to grow past it.
  std::string Body;
  // The Content-Length the headers stated, already checked against MaxBody. Completed reports it
  // beside Body's size for a request that ends early.
  size_t Expected = 0;
};

using httpsite::ClientOf;
using httpsite::Loggable;
using httpsite::Send;

// The library's callbacks; their closure is the server's options.
class Handlers {
 public:
  // Holds a reference only. Each callback builds a throwaway Handlers around the options its
  // closure points to, so no state is carried between calls.
  explicit Handlers(const ServerOptions& options) : options_(options) {}

  // The daemon calls this on the headers, on each piece of the body, and once more at the body's
  // end. Any exception is caught here so that it does not unwind through the C library.
  static MHD_Result Access(void* self, MHD_Connection* connection, const char* url,
                           const char* method, const char*, const char* upload, size_t* uploadSize,
                           void** state) {
    try {
      return Handlers(*static_cast<const ServerOptions*>(self))
          .OnAccess(connection, url, method, upload, uploadSize, state);
    } catch (const std::exception& e) {
      // The exception's text goes to the log only; the client gets a constant text.
      Handlers(*static_cast<const ServerOptions*>(self))
          .Log(ClientOf(connection) + " " + Loggable(method) + " " + Loggable(url) + ": 500 " +
               e.what());
      // An answer may be queued on the headers and on the body's end, not
      // while the body comes in: then the connection is closed.
      return *uploadSize ? MHD_NO
                         : Send(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal error\n",
                                "text/plain; charset=utf-8");
    }
  }

  // Takes back the Exchange that the headers created, if any, so it is freed however the request
  // ended. It also clears the slot so no later call sees the pointer.
  static void Completed(void* self, MHD_Connection* connection, void** state,
                        MHD_RequestTerminationCode why) {
    std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(*state));
    *state = nullptr;
    // No Exchange means the request was refused on its headers and already logged. Only a request
    // past its headers has one, which is why the line below can always say POST and the service
    // path.
    if (!exchange || why == MHD_REQUEST_TERMINATED_COMPLETED_OK ||
        why == MHD_REQUEST_TERMINATED_DAEMON_SHUTDOWN)
      return;
    // Any other termination code is reported as failed.
    const char* reason = why == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED ? "timed out"
                         : why == MHD_REQUEST_TERMINATED_CLIENT_ABORT  ? "closed by the client"
                                                                       : "failed";
    Handlers(*static_cast<const ServerOptions*>(self))
        .Log(ClientOf(connection) + " POST " + kServicePath + ": request " + reason + " after " +
             std::to_string(exchange->Body.size()) + " of " + std::to_string(exchange->Expected) +
             " bytes of its body, unanswered");
  }

  // The 512-byte buffer cuts longer messages, since vsnprintf truncates and terminates the text.
  // Trailing line endings are stripped because Log writes whole lines.
  static void Library(void* self, const char* format, va_list arguments) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    Handlers(*static_cast<const ServerOptions*>(self)).Log("http: " + text);
  }

 private:
  // A server built without a Log function writes nothing.
  void Log(const std::string& line) const {
    if (options_.Log) options_.Log(line);
  }

  // The same words go to the log and, with a newline, to the client as plain text. Allow is passed
  // only with 405, as POST.
  MHD_Result Refuse(MHD_Connection* connection, const char* method, const char* url,
                    unsigned int status, const std::string& why, const char* allow = nullptr) {
    Log(ClientOf(connection) + " " + Loggable(method) + " " + Loggable(url) + ": " +
        std::to_string(status) + " " + why);
    return Send(connection, status, why + "\n", "text/plain; charset=utf-8", allow);
  }

  // Dispatches on the state slot. Null means this is the headers' call. Otherwise the Exchange
  // exists: a non-zero upload size is body data, and a zero size marks the end of the body.
  MHD_Result OnAccess(MHD_Connection* connection, const char* url, const char* method,
                      const char* upload, size_t* uploadSize, void** state) {
    if (!*state) return OnHeaders(connection, url, method, state);
    auto* exchange = static_cast<Exchange*>(*state);
    if (*uploadSize) {
      // The stated length bounds the body; the library holds the client to it.
      if (exchange->Body.size() + *uploadSize > exchange->Expected) return MHD_NO;
      exchange->Body.append(upload, *uploadSize);
      *uploadSize = 0;
      return MHD_YES;
    }
    // Missing headers become "". Call and TicketOfAuthorization turn that into an unknown-method
    // answer or a no-ticket answer.
    const char* action = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "SOAPAction");
    const std::string called = MethodOfAction(action ? action : "");
    const char* authorization =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
    const Answer answer =
        Call(called, exchange->Body, TicketOfAuthorization(authorization ? authorization : ""),
             options_.DatabaseFile, identity::NowSeconds());
    // Each answer that is not kDone gets one log line with its code, description and engine
    // detail. The ticket itself is not part of it, and successful calls log nothing.
    if (answer.Code != kDone) {
      std::string line = ClientOf(connection) + " POST " + kServicePath + " '" + Loggable(called) +
                         "': code " + std::to_string(answer.Code) + " " +
                         Loggable(answer.Description);
      if (!answer.Detail.empty()) line += " (" + answer.Detail + ")";
      Log(line);
    }
    // A caller the portal does not know is told so by the status as well.
    return Send(connection, answer.Code == kNotSignedIn ? MHD_HTTP_FORBIDDEN : MHD_HTTP_OK,
                answer.Xml, "text/xml; charset=utf-8");
  }

  // The headers are in: refuse what will not be served before reading a body.
  MHD_Result OnHeaders(MHD_Connection* connection, const char* url, const char* method,
                       void** state) {
    // Because the checks run in this order, a wrong path is 404 whatever its verb, and a wrong
    // verb is 405 before the query is looked at. Every refusal here returns before an Exchange
    // exists.
    if (std::strcmp(url, kServicePath) != 0)
      return Refuse(connection, method, url, MHD_HTTP_NOT_FOUND,
                    std::string("Not found; the service is ") + kServicePath);
    if (std::strcmp(method, MHD_HTTP_METHOD_POST) != 0)
      return Refuse(connection, method, url, MHD_HTTP_METHOD_NOT_ALLOWED, "Only POST is served",
                    MHD_HTTP_METHOD_POST);
    if (const std::optional<std::string> key = httpsite::NulInQuery(connection))
      return Refuse(connection, method, url, MHD_HTTP_BAD_REQUEST,
                    "The query's key '" + *key + "' holds a NUL byte");
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const char* encoding =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    // A Transfer-Encoding is refused even beside a Content-Length, so the size limit below holds
    // before any byte of the body is read.
    if (!length || encoding)
      return Refuse(connection, method, url, MHD_HTTP_LENGTH_REQUIRED,
                    "A request body must state its length (Content-Length)");
    char* end = nullptr;
    // errno must be cleared first because strtoull sets it only on overflow. The checks reject an
    // empty value, trailing characters ("12a" stops at 'a') and a leading minus, which strtoull
    // would otherwise wrap to a huge number.
    errno = 0;
    const unsigned long long stated = std::strtoull(length, &end, 10);
    if (errno || end == length || *end || *length == '-')
      return Refuse(connection, method, url, MHD_HTTP_BAD_REQUEST,
                    "Bad Content-Length '" + Loggable(length) + "'");
    // With the default MaxBody of 65536, a stated 1048576 is answered 413 here without reading the
    // body.
    if (stated > options_.MaxBody)
      return Refuse(connection, method, url, MHD_HTTP_CONTENT_TOO_LARGE,
                    "A request body of " + std::to_string(stated) + " bytes is over the limit of " +
                        std::to_string(options_.MaxBody));
    auto exchange = std::make_unique<Exchange>();
    exchange->Expected = stated;
    exchange->Body.reserve(stated);
    *state = exchange.release();
    return MHD_YES;
  }

  const ServerOptions& options_;
};

}  // namespace

PortalServer::PortalServer(ServerOptions options) : options_(std::move(options)) {}

PortalServer::~PortalServer() { Stop(); }

int PortalServer::Start() {
  // Calling Start again keeps the running daemon and returns its port.
  if (daemon_) return port_;
  // The callbacks get the options: they live as long as the server.
  void* const handlers = &options_;
  daemon_ = std::make_unique<httpsite::TDaemon>(options_, &Handlers::Access, handlers,
                                                &Handlers::Library, &Handlers::Completed);
  // The port is read from the daemon because a configured port of 0 lets the system pick one.
  port_ = daemon_->Port();
  return port_;
}

// Resetting an empty pointer does nothing, so Stop may be repeated, and the destructor relies on
// that.
void PortalServer::Stop() { daemon_.reset(); }

std::string PortalServer::Endpoint() const {
  // port_ is still 0 before Start. The third argument says whether a certificate file is
  // configured.
  return httpsite::HttpAddress(options_.ListenAddress, port_, !options_.CertificateFile.empty()) +
         kServicePath;
}

}  // namespace portal
