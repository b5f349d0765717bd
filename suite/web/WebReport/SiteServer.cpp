#include "suite/web/WebReport/SiteServer.h"

#include <microhttpd.h>
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "suite/db/Database.h"
#include "suite/db/RunOutputs.h"
#include "suite/db/Text.h"
#include "suite/server/identity/SignedInUser.h"
#include "suite/server/identity/WebToken.h"
#include "suite/web/HttpSite/HttpSite.h"
#include "suite/web/WebReport/ConnectionPool.h"
#include "suite/web/WebReport/PageCache.h"
#include "suite/web/WebReport/ReportPage.h"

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

std::string MediaType(const std::string& name) {
  const std::string ext = platform::LowerCase(platform::ExtractFileExt(name));
  if (ext == ".pdf") return "application/pdf";
  if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
  if (ext == ".xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  if (ext == ".csv") return "text/csv";
  return "application/octet-stream";
}

// A file name as an RFC 6266 filename* value.
std::string FileNameValue(const std::string& name) {
  return "UTF-8''" + suitedb::PercentEncoded(name, "-._");
}

// A file name as a header's quoted value takes it: letters, digits, ".",
// "_" and "-"; any other byte as "_".
std::string HeaderFileName(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '_' || c == '-'))
      c = '_';
  return out;
}
// Bytes of a page asked for at a time as it is sent.
constexpr size_t kSendBlock = 16 * 1024;

// Whether the request's headers announce a body.
bool AnnouncesBody(MHD_Connection* connection) {
  const char* length =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  const char* encoding =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
  return encoding || (length && std::strcmp(length, "0") != 0);
}

}  // namespace

// What the library's callbacks share: the options, the connections kept
// between requests, the pages kept whole and the server's secret.
struct SiteServer::Site {
  explicit Site(const ServerOptions& options)
      : Options(options), Connections(options.DatabaseFile) {}

  // The secret the addresses are signed with, read again in each
  // generation of the database (and for every request without one).
  std::string Secret(ConnectionPool::Lease& lease) {
    const std::optional<uint64_t> generation = lease.Generation();
    if (generation) {
      const std::lock_guard lock(SecretMutex);
      if (SecretGeneration == generation) return KeptSecret;
    }
    std::string secret = identity::ServerSecret(lease.Db(), identity::kWebReportSecret);
    if (generation) {
      const std::lock_guard lock(SecretMutex);
      if (!SecretGeneration || *SecretGeneration < *generation) {
        KeptSecret = secret;
        SecretGeneration = generation;
      }
    }
    return secret;
  }

  const ServerOptions& Options;
  ConnectionPool Connections;
  PageCache Pages;
  std::mutex SecretMutex;
  std::optional<uint64_t> SecretGeneration;
  std::string KeptSecret;
};

namespace {

// The library's callbacks; their closure is the site.
class Handlers {
 public:
  explicit Handlers(SiteServer::Site& site) : site_(site), options_(site.Options) {}

  static MHD_Result Access(void* self, MHD_Connection* connection, const char* url,
                           const char* method, const char*, const char*, size_t* uploadSize,
                           void** request) {
    const Handlers handlers(*static_cast<SiteServer::Site*>(self));
    // A request without a body is answered at the library's second call,
    // once it is whole: an answer queued on the headers alone makes the
    // library close the connection after it, and the client's next page
    // would wait for a new one. A body is refused on the headers.
    static int whole;
    if (!*request && !AnnouncesBody(connection)) {
      *request = &whole;
      return MHD_YES;
    }
    try {
      return handlers.OnRequest(connection, url, method, *uploadSize);
    } catch (const std::exception& e) {
      handlers.Log(ClientOf(connection) + " " + Loggable(method) + " " + Loggable(url) + ": 500 " +
                   e.what());
      return *uploadSize ? MHD_NO
                         : Send(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal error\n",
                                "text/plain; charset=utf-8");
    }
  }

  static void Library(void* self, const char* format, va_list arguments) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    Handlers(*static_cast<SiteServer::Site*>(self)).Log("http: " + text);
  }

  void Log(const std::string& line) const { LogTo(options_, line); }
  static void LogTo(const ServerOptions& options, const std::string& line) {
    if (options.Log) options.Log(line);
  }

 private:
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
    if (uploadSize) return MHD_NO;  // a body sent after all: close the connection
    const std::string page = options_.BasePath + kReportViewPath;
    const bool output =
        strcasecmp(url, (options_.BasePath + suitedb::kRunOutputWebPath).c_str()) == 0;
    if (!output && strcasecmp(url, page.c_str()) != 0)
      return Refuse(connection, method, url, MHD_HTTP_NOT_FOUND,
                    "Not found; the report page is " + page);
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
      return Refuse(connection, method, url, MHD_HTTP_METHOD_NOT_ALLOWED,
                    "Only GET and HEAD are served", "GET, HEAD");
    if (AnnouncesBody(connection))
      return Refuse(connection, method, url, MHD_HTTP_CONTENT_TOO_LARGE,
                    "The report page takes no request body");
    const QueryLookup query = [connection](const char* key) {
      return MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, key);
    };
    // The library ends a value at a NUL byte: such a value is not what was sent.
    const std::optional<std::string> nul = httpsite::NulInQuery(connection);
    if (output) return RunOutput(connection, method, url, query, nul);
    Page answer;
    if (nul) {
      answer = RefusedPage(query, "the key '" + *nul + "' holds a NUL byte");
    } else {
      ConnectionPool::Lease lease = site_.Connections.Take();
      if (const identity::WebAddressCheck check = CheckAddress(lease, query);
          check != identity::WebAddressCheck::Ok) {
        // Whoever can build an address does not read the report: only one
        // the server signed for its user, as it stands, before its expiry.
        const char* user = query("UserID");
        answer =
            ForbiddenPage(query, std::string("address ") + identity::WebAddressCheckText(check) +
                                     " (user '" + (user ? user : "") + "')");
      } else {
        answer = ReportView(query, lease, &site_.Pages);
      }
    }
    if (answer.Status != MHD_HTTP_OK) {
      const char* table = query("MainTable");
      Log(ClientOf(connection) + " " + method + " " + Loggable(url) + " MainTable '" +
          Loggable(table ? table : "") + "': " + std::to_string(answer.Status) + " " +
          Loggable(answer.Why));
      return Send(connection, answer.Status, answer.Html, kHtml);
    }
    if (answer.Kept) return SendKept(connection, std::move(answer.Kept));
    return SendReport(connection, method, url, std::move(answer.Report), answer.Download);
  }

  // A run's output, from the database's copy, to an address the server
  // signed (a run's mail links to it): only an output the run recorded, of
  // a job of the user and the program the address names.
  MHD_Result RunOutput(MHD_Connection* connection, const char* method, const char* url,
                       const QueryLookup& query, const std::optional<std::string>& nul) const {
    if (nul)
      return Refuse(connection, method, url, MHD_HTTP_BAD_REQUEST,
                    "the key '" + *nul + "' holds a NUL byte");
    ConnectionPool::Lease lease = site_.Connections.Take();
    if (const identity::WebAddressCheck check = CheckAddress(lease, query);
        check != identity::WebAddressCheck::Ok) {
      const char* user = query("UserID");
      return Refuse(connection, method, url, MHD_HTTP_FORBIDDEN,
                    std::string("address ") + identity::WebAddressCheckText(check) + " (user '" +
                        Loggable(user ? user : "") + "')");
    }
    const auto key = [&query](const char* name) {
      const char* value = query(name);
      return std::string(value ? value : "");
    };
    auto sending = std::make_unique<OutputSending>(
        OutputSending{std::move(lease),
                      key("MainTable"),
                      0,
                      key("ExtName"),
                      0,
                      0,
                      {},
                      0,
                      options_,
                      ClientOf(connection) + " " + method + " " + Loggable(url)});
    suitedb::Database& db = sending->Lease.Db();
    const std::string run = key("SendKey");
    if (!run.empty() && run.size() < 10 && run.find_first_not_of("0123456789") == std::string::npos)
      sending->RunNo = std::stoll(run);
    suitedb::Statement q = db.Prepare(
        "SELECT j.user_id, j.program_code, r.outputs FROM job j JOIN job_run r ON r.job_id = "
        "j.job_id WHERE j.job_id = ? AND r.run_no = ?");
    q.BindAll({sending->JobId, sending->RunNo});
    const bool found = q.Step() && platform::SameText(q.ColumnText(0), key("UserID")) &&
                       q.ColumnText(1) == key("ReportID") &&
                       suitedb::IsOutputOfRun(sending->Name, q.ColumnText(2));
    const suitedb::RunOutputSize size =
        found ? suitedb::RunOutputParts(db, sending->JobId, sending->RunNo, sending->Name)
              : suitedb::RunOutputSize{};
    if (size.Parts == 0)
      return Refuse(connection, method, url, MHD_HTTP_NOT_FOUND,
                    "No output '" + Loggable(sending->Name) + "' of run " +
                        Loggable(sending->JobId) + " #" + run + " kept by the server");
    sending->Parts = size.Parts;
    const std::string name = sending->Name;
    MHD_Response* response = MHD_create_response_from_callback(
        static_cast<uint64_t>(size.Bytes), kSendBlock, &ReadOutput, sending.get(), &FreeOutput);
    if (!response) return MHD_NO;
    sending.release();  // the response's now
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, MediaType(name).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_DISPOSITION,
                            ("inline; filename*=" + FileNameValue(name)).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    httpsite::RequestReceived(connection);
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
  }

  // An output being sent, part by part as the connection takes it.
  struct OutputSending {
    ConnectionPool::Lease Lease;
    std::string JobId;
    int64_t RunNo;
    std::string Name;
    int64_t Parts, Next;  // the parts, the next one to read
    std::string Held;     // the part being sent
    size_t At;            // how much of it is sent
    const ServerOptions& Options;
    std::string Request;  // the client, verb and path, for the log
  };

  static ssize_t ReadOutput(void* closure, uint64_t, char* buffer, size_t max) {
    auto* sending = static_cast<OutputSending*>(closure);
    try {
      if (sending->At == sending->Held.size() && sending->Next < sending->Parts) {
        sending->Held = suitedb::ReadRunOutputPart(sending->Lease.Db(), sending->JobId,
                                                   sending->RunNo, sending->Name, sending->Next++);
        sending->At = 0;
      }
      if (sending->At == sending->Held.size()) return MHD_CONTENT_READER_END_OF_STREAM;
      const size_t n = std::min(max, sending->Held.size() - sending->At);
      std::memcpy(buffer, sending->Held.data() + sending->At, n);
      sending->At += n;
      return static_cast<ssize_t>(n);
    } catch (const std::exception& e) {
      LogTo(sending->Options, sending->Request + ": 500 while sending: " + e.what());
      return MHD_CONTENT_READER_END_WITH_ERROR;
    }
  }

  static void FreeOutput(void* closure) { delete static_cast<OutputSending*>(closure); }

  // The address's signature against the server's secret in the database.
  identity::WebAddressCheck CheckAddress(ConnectionPool::Lease& lease,
                                         const QueryLookup& query) const {
    return identity::CheckWebAddress([&] { return site_.Secret(lease); }, query,
                                     identity::NowSeconds());
  }

  // A page being sent: read as the connection can take it.
  struct Sending {
    std::unique_ptr<PageStream> Report;
    const ServerOptions& Options;
    std::string Request;  // the client, verb and path, for the log
  };

  static ssize_t ReadReport(void* closure, uint64_t, char* buffer, size_t max) {
    auto* sending = static_cast<Sending*>(closure);
    try {
      const size_t n = sending->Report->Read(buffer, max);
      return n ? static_cast<ssize_t>(n) : MHD_CONTENT_READER_END_OF_STREAM;
    } catch (const std::exception& e) {
      LogTo(sending->Options, sending->Request + ": 500 while sending: " + e.what());
      return MHD_CONTENT_READER_END_WITH_ERROR;
    }
  }

  static void FreeReport(void* closure) { delete static_cast<Sending*>(closure); }

  // A page kept whole, sent from the kept bytes themselves (with its
  // length), which the answer holds until it is sent.
  static MHD_Result SendKept(MHD_Connection* connection, std::shared_ptr<const std::string> page) {
    auto held = std::make_unique<std::shared_ptr<const std::string>>(std::move(page));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        (*held)->size(), const_cast<char*>((*held)->data()), &FreeKept, held.get());
    if (!response) return MHD_NO;
    held.release();  // the response's now
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kHtml);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    httpsite::RequestReceived(connection);
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
  }

  static void FreeKept(void* held) {
    delete static_cast<std::shared_ptr<const std::string>*>(held);
  }

  // The report's page, sent as it is written (chunked: its length is not
  // known until its end); a workbook as an attachment named Download.
  MHD_Result SendReport(MHD_Connection* connection, const char* method, const char* url,
                        std::unique_ptr<PageStream> report, const std::string& download) const {
    auto sending = std::make_unique<Sending>(Sending{
        std::move(report), options_, ClientOf(connection) + " " + method + " " + Loggable(url)});
    MHD_Response* response = MHD_create_response_from_callback(
        MHD_SIZE_UNKNOWN, kSendBlock, &ReadReport, sending.get(), &FreeReport);
    if (!response) return MHD_NO;
    sending.release();  // the response's now
    if (download.empty()) {
      MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kHtml);
    } else {
      MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kWorkbookType);
      MHD_add_response_header(
          response, MHD_HTTP_HEADER_CONTENT_DISPOSITION,
          ("attachment; filename=\"" + HeaderFileName(download) + "\"").c_str());
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    httpsite::RequestReceived(connection);
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
  }

  SiteServer::Site& site_;
  const ServerOptions& options_;
};

}  // namespace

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
  if (daemon_) return port_;
  if (!IsBasePath(options_.BasePath))
    throw platform::Exception("'" + options_.BasePath + "' is not a base path such as " +
                              kDefaultBasePath);
  PrepareWords();
  // The callbacks get the site: it lives as long as the server.
  site_ = std::make_unique<Site>(options_);
  void* const handlers = site_.get();
  daemon_ = std::make_unique<httpsite::TDaemon>(options_, &Handlers::Access, handlers,
                                                &Handlers::Library, nullptr);
  port_ = daemon_->Port();
  return port_;
}

void SiteServer::Stop() {
  // Every answer (and the connections its pages hold) is gone with the daemon.
  daemon_.reset();
  site_.reset();
}

std::string SiteServer::SiteAddress() const {
  return httpsite::HttpAddress(options_.ListenAddress, port_, !options_.CertificateFile.empty()) +
         options_.BasePath;
}

}  // namespace webreport
