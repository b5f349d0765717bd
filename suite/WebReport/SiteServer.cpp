/*
 * Runs the web-report HTTP server on libmicrohttpd. SiteServer starts and stops the daemon and
 * passes a pointer to its own options as the callbacks' closure. Each request reaches
 * Handlers::Access, which builds a Handlers over those options and lets OnRequest check path,
 * method and body before ReportView produces the page. Refusals and failed reports are logged
 * through the options' Log callback, and every answer is sent with no-store caching.
 */
#include "suite/WebReport/SiteServer.h"

#include <microhttpd.h>
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/core/Exception.h"
#include "suite/HttpSite/HttpSite.h"
#include "suite/WebReport/ReportPage.h"

namespace webreport {

namespace {

using httpsite::ClientOf;
using httpsite::Loggable;

// A report's data changes with every preparation of its table: no answer
// is kept by the browser.
MHD_Result Send(MHD_Connection* connection, unsigned int status, const std::string& body,
                const char* type, const char* allow = nullptr) {
  return httpsite::Send(connection, status, body, type, allow, "no-store");
}

constexpr char kHtml[] = "text/html; charset=utf-8";

// The library's callbacks; their closure is the server's options.
class Handlers {
 public:
  // Holds only a reference; a Handlers is built afresh for each callback and must not outlive the
  // options.
  explicit Handlers(const ServerOptions& options) : options_(options) {}

  static MHD_Result Access(void* self, MHD_Connection* connection, const char* url,
                           const char* method, const char*, const char*, size_t* uploadSize,
                           void**) {
    // self is the &options_ that Start handed to the daemon.
    const Handlers handlers(*static_cast<const ServerOptions*>(self));
    try {
      return handlers.OnRequest(connection, url, method, *uploadSize);
    } catch (const std::exception& e) {
      handlers.Log(ClientOf(connection) + " " + Loggable(method) + " " + Loggable(url) + ": 500 " +
                   e.what());
      // When a body is already under way no answer is sent; MHD_NO makes the library close the
      // connection.
      return *uploadSize ? MHD_NO
                         : Send(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal error\n",
                                "text/plain; charset=utf-8");
    }
  }

  static void Library(void* self, const char* format, va_list arguments) {
    char line[512];
    // vsnprintf truncates to 511 bytes and terminates the text; trailing CR and LF are then
    // stripped so the log gets one line.
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    Handlers(*static_cast<const ServerOptions*>(self)).Log("http: " + text);
  }

  void Log(const std::string& line) const {
    if (options_.Log) options_.Log(line);
  }

 private:
  // Logs client, method, URL, status and reason, then answers the reason as plain text; allow
  // fills the Allow header of a 405.
  MHD_Result Refuse(MHD_Connection* connection, const char* method, const char* url,
                    unsigned int status, const std::string& why,
                    const char* allow = nullptr) const {
    Log(ClientOf(connection) + " " + Loggable(method) + " " + Loggable(url) + ": " +
        std::to_string(status) + " " + why);
    return Send(connection, status, why + "\n", "text/plain; charset=utf-8", allow);
  }

  // Every request is answered on its headers: the page takes no body.
  MHD_Result OnRequest(MHD_Connection* connection, const char* url, const char* method,
                       size_t uploadSize) const {
    // A nonzero uploadSize means the library is passing body bytes on a later call for the same
    // request.
    if (uploadSize) return MHD_NO;  // a body sent after all: close the connection
    const std::string page = options_.BasePath + kReportViewPath;
    // The path is compared without regard to case: with BasePath "/vrk",
    // "/VRK/server/reportview.aspx" is served.
    if (strcasecmp(url, page.c_str()) != 0)
      return Refuse(connection, method, url, MHD_HTTP_NOT_FOUND,
                    "Not found; the report page is " + page);
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
      return Refuse(connection, method, url, MHD_HTTP_METHOD_NOT_ALLOWED,
                    "Only GET and HEAD are served", "GET, HEAD");
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const char* encoding =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    // Any Transfer-Encoding header, or a Content-Length other than "0", is refused with 413 before
    // a body is read.
    if (encoding || (length && std::strcmp(length, "0") != 0))
      return Refuse(connection, method, url, MHD_HTTP_CONTENT_TOO_LARGE,
                    "The report page takes no request body");
    const Page answer = ReportView(
        [connection](const char* key) {
          return MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, key);
        },
        options_.DatabaseFile);
    // For any answer other than 200, the log line adds the MainTable that was asked for to
    // ReportView's reason.
    if (answer.Status != MHD_HTTP_OK) {
      const char* table =
          MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "MainTable");
      Log(ClientOf(connection) + " " + method + " " + Loggable(url) + " MainTable '" +
          Loggable(table ? table : "") + "': " + std::to_string(answer.Status) + " " +
          Loggable(answer.Why));
    }
    return Send(connection, answer.Status, answer.Html, kHtml);
  }

  const ServerOptions& options_;
};

}  // namespace

// Accepts "" or a path that starts with '/', does not end with '/', has no "//" and uses only
// letters, digits, '.', '_' and '-'. "/vrk/web" passes; "/", "/vrk/", "vrk" and "/a//b" fail.
bool IsBasePath(const std::string& path) {
  if (path.empty()) return true;
  if (path.front() != '/' || path.back() == '/') return false;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '/') {
      if (i + 1 < path.size() && path[i + 1] == '/') return false;
      continue;
    }
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '_' || c == '-'))
      return false;
  }
  return true;
}

SiteServer::SiteServer(ServerOptions options) : options_(std::move(options)) {}

SiteServer::~SiteServer() { Stop(); }

int SiteServer::Start() {
  // A second Start returns the port it already has and starts no other daemon.
  if (daemon_) return port_;
  if (!IsBasePath(options_.BasePath))
    throw platform::Exception("'" + options_.BasePath + "' is not a base path such as " +
                              kDefaultBasePath);
  // The callbacks get the options: they live as long as the server.
  void* const handlers = &options_;
  // port_ is handed to StartDaemon, and whatever it holds afterwards is returned.
  daemon_ = httpsite::StartDaemon(options_, &Handlers::Access, handlers, &Handlers::Library,
                                  nullptr, port_);
  return port_;
}

void SiteServer::Stop() {
  // A second call, or a call before Start, does nothing; the destructor relies on this.
  if (!daemon_) return;
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

std::string SiteServer::SiteAddress() const {
  return httpsite::HttpAddress(options_.ListenAddress, port_) + options_.BasePath;
}

}  // namespace webreport
