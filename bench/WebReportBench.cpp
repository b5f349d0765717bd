// The web-report site (vkwebreport) as a child process over a seeded
// installation: a report page of 100 lines fetched by 16 connections at
// once, against a minimal libmicrohttpd server with the site's threads and
// limits that answers every request with the page's bytes saved from the
// site, in interleaved rounds (site, static, site, ...): p50 and p99 of the
// fetch times, their minimum and median over the rounds and the ratios
// site / static (goals: site p99 under 10 ms, at most twice the static
// server's); the report window's probe of the page (goal under 50 ms); and
// the site's resident memory before and after 200 clients that send one
// byte a second (goal under 10 MB added).

#include <arpa/inet.h>
#include <curl/curl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "outside/Automation.h"
#include "platform/core/SysUtils.h"
#include "suite/db/Text.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/db/test/TestProcesses.h"
#include "suite/server/PVQR82S/ReceiptJob.h"
#include "suite/server/PVQR82S/test/JobValues.h"
#include "suite/server/identity/SignedInUser.h"
#include "suite/server/identity/WebToken.h"
#include "suite/web/HttpSite/ServiceOptions.h"
#include "suite/web/WebReport/SiteServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Variant;

// A prepared table of the report's rows of all of 2024, cut to its first
// Lines rows.
std::string PrepareTable(suitedb::Database& db, const std::string& folder, int lines) {
  const Variant v = pvqr82s::test::AllReceiptsValues("20240101", "20241231");
  pvqr82s::TJobArgs args;
  args.JobId = "00000120261213120000";
  args.DataType = "A";
  args.CompanyId = "VRK";
  args.UserId = "DS";
  args.Values = v;
  args.JobKey = "000000010001";
  args.Generate = false;
  const std::string all = pvqr82s::RunJob(args, db, folder).PreparedTable;
  const std::string table = "PVQR82000001202612131200000000000100A";
  db.Execute("CREATE TABLE \"" + table + "\" AS SELECT * FROM \"" + all +
             "\" ORDER BY rowid LIMIT " + std::to_string(lines));
  return table;
}

size_t Discard(char*, size_t size, size_t count, void* bytes) {
  *static_cast<size_t*>(bytes) += size * count;
  return size * count;
}

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

double Min(const std::vector<double>& values) {
  return values.empty() ? NAN : *std::min_element(values.begin(), values.end());
}

double Median(const std::vector<double>& values) { return Percentile(values, 0.5); }

// One page fetched once: its body and content type.
struct Fetched {
  long Status = 0;
  std::string Body, Type;
};

size_t Keep(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

Fetched Fetch(const std::string& url) {
  Fetched page;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page.Body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  if (curl_easy_perform(curl) == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &page.Status);
    const char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    page.Type = type ? type : "";
  }
  curl_easy_cleanup(curl);
  return page;
}

// The peer: libmicrohttpd started as the site starts it (the same flags,
// thread pool and limits), answering every request with one page from
// memory, so that what is left between the two is the site's own work.
class StaticSite {
 public:
  StaticSite(std::string body, const std::string& type) : body_(std::move(body)) {
    response_ = MHD_create_response_from_buffer(body_.size(), body_.data(), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response_, MHD_HTTP_HEADER_CONTENT_TYPE, type.c_str());
    MHD_add_response_header(response_, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    const webreport::ServerOptions site;
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    daemon_ = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_ERROR_LOG, 0, nullptr, nullptr,
        &Answer, response_, MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&loopback),
        MHD_OPTION_CONNECTION_LIMIT, site.MaxConnections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        site.MaxPerAddress, MHD_OPTION_CONNECTION_MEMORY_LIMIT, site.ConnectionMemory,
        MHD_OPTION_CONNECTION_TIMEOUT, site.TimeoutSeconds, MHD_OPTION_THREAD_POOL_SIZE,
        site.Threads, MHD_OPTION_END);
    if (!daemon_) throw std::runtime_error("the static server cannot listen");
  }
  ~StaticSite() {
    MHD_stop_daemon(daemon_);
    MHD_destroy_response(response_);
  }
  StaticSite(const StaticSite&) = delete;
  StaticSite& operator=(const StaticSite&) = delete;
  std::string Url() const {
    return "http://127.0.0.1:" +
           std::to_string(MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port) + "/page";
  }

 private:
  // Answered once the request is whole (the second call): the library
  // closes a connection whose answer was queued on the headers alone.
  static MHD_Result Answer(void* response, MHD_Connection* connection, const char*, const char*,
                           const char*, const char*, size_t*, void** request) {
    static int begun;
    if (!*request) {
      *request = &begun;
      return MHD_YES;
    }
    return MHD_queue_response(connection, MHD_HTTP_OK, static_cast<MHD_Response*>(response));
  }
  std::string body_;
  MHD_Response* response_ = nullptr;
  MHD_Daemon* daemon_ = nullptr;
};

// One round of the load: Connections clients, each fetching Url Fetches
// times on its kept-alive connection; the times of the pages fetched whole
// in ms (a failed fetch is counted, not timed).
struct Round {
  std::vector<double> Times;
  double Seconds = 0;
  int Failures = 0;
  std::string Failure;  // the first failure's reason
};

constexpr int kConnections = 16;

Round Load(const std::string& url, int fetches) {
  std::vector<std::vector<double>> times(kConnections);
  Round round;
  std::mutex failed;
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int c = 0; c < kConnections; ++c)
    threads.emplace_back([&, c] {
      CURL* curl = curl_easy_init();
      size_t bytes = 0;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
      times[c].reserve(fetches);
      for (int i = 0; i < fetches; ++i) {
        bytes = 0;
        const auto begin = Clock::now();
        long status = 0;
        const CURLcode done = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        if (done == CURLE_OK && status == 200) {
          times[c].push_back(ms);
        } else {
          const std::lock_guard lock(failed);
          if (round.Failures++ == 0)
            round.Failure =
                done != CURLE_OK ? curl_easy_strerror(done) : "status " + std::to_string(status);
        }
      }
      curl_easy_cleanup(curl);
    });
  for (std::thread& t : threads) t.join();
  round.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (const auto& t : times) round.Times.insert(round.Times.end(), t.begin(), t.end());
  return round;
}

// The rounds of one server: p50, p99 and pages a second of each.
struct Rounds {
  std::vector<double> P50, P99, Rate;
  int Failures = 0;
  std::string Failure;
  void Add(const Round& round) {
    P50.push_back(Percentile(round.Times, 0.5));
    P99.push_back(Percentile(round.Times, 0.99));
    Rate.push_back(round.Times.size() / round.Seconds);
    if (Failures == 0) Failure = round.Failure;
    Failures += round.Failures;
  }
  void Print(const char* name) const {
    std::printf(
        "  %-6s p50 min %.2f ms, median %.2f ms; p99 min %.2f ms, median %.2f ms; %.0f pages a "
        "second (median); %d failed%s%s\n",
        name, Min(P50), Median(P50), Min(P99), Median(P99), Median(Rate), Failures,
        Failures ? ", first: " : "", Failure.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  int fetches = 100, rounds = 5, attackers = 200, attackSeconds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--fetches") fetches = std::atoi(argv[i + 1]);
    if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--attackers") attackers = std::atoi(argv[i + 1]);
    if (option == "--seconds") attackSeconds = std::atoi(argv[i + 1]);
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  suitedb::TestInstallation install(platform::ProgramFolder());
  suitedb::Database db = install.Open();
  const std::string table = PrepareTable(db, install.Folder() + "Reports/", 100);
  suitedb::TServerProcess site(
      {platform::ProgramFolder() + "vkwebreport", "--port", "0", "--db", install.DatabaseFile()},
      {}, "vkwebreport: serving ", install.Folder() + "site.log");
  const std::string address = site.Announced();
  const int port = std::stoi(address.substr(address.rfind(':') + 1));
  // Signed as the report server signs it for the window.
  const std::string url =
      identity::SignWebAddress(db,
                               address +
                                   "/Server/ReportView.aspx?UserID=DS&CompanyID=VRK&DbName=VRKDEMO&"
                                   "Culture=zh-CHS&ReportID=PVQR82&ExtName=A&MainTable=" +
                                   table + "&IsPageBreak='N'&SendKey=20261213120000",
                               identity::NowSeconds());

  // The page as the site sends it, served again by the peer.
  const Fetched page = Fetch(url);
  if (page.Status != 200) {
    std::fprintf(stderr, "the site answered %ld to the page\n", page.Status);
    return 1;
  }
  StaticSite peer(page.Body, page.Type);
  const std::string peerUrl = peer.Url();
  if (Fetch(peerUrl).Body != page.Body) {
    std::fprintf(stderr, "the static server does not answer the page's bytes\n");
    return 1;
  }

  // 16 connections, each fetching the page again and again (kept alive),
  // the site and the peer in turn. A round of each first, not counted: the
  // site opens its connections to the database then, and a connection
  // closed just before may still count against the address's 16 when a
  // round opens its own.
  Load(url, fetches);
  Load(peerUrl, fetches);
  Rounds sites, statics;
  for (int r = 0; r < rounds; ++r) {
    sites.Add(Load(url, fetches));
    statics.Add(Load(peerUrl, fetches));
  }
  const double p50 = Median(sites.P50) / Median(statics.P50);
  const double p99 = Median(sites.P99) / Median(statics.P99);
  std::printf(
      "page of 100 lines (%zu bytes), %d connections x %d fetches, %d rounds of the site and the "
      "static server in turn:\n",
      page.Body.size(), kConnections, fetches, rounds);
  sites.Print("site");
  statics.Print("static");
  std::printf(
      "  site / static (medians): p50 %.2f, p99 %.2f (goal p99 <= 2: %s); site p99 median %.2f "
      "ms (goal < 10 ms: %s)\n",
      p50, p99, p99 <= 2 ? "met" : "MISSED", Median(sites.P99),
      Median(sites.P99) < 10 ? "met" : "MISSED");

  // The report window's probe of the page (a new connection each time, as
  // the window makes it).
  std::vector<double> probes;
  for (int i = 0; i < 100; ++i) {
    const auto begin = Clock::now();
    Outside::ProbeUrl(url);
    probes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  const double probeP99 = Percentile(probes, 0.99);
  std::printf("the window's probe, 100 times: p50 %.2f ms, p99 %.2f ms (goal < 50 ms: %s)\n",
              Percentile(probes, 0.5), probeP99, probeP99 < 50 ? "met" : "MISSED");

  // Slow clients: each sends the start of a request, then a byte a second.
  const long before = ResidentKiB(site.Pid());
  std::vector<int> sockets;
  for (int i = 0; i < attackers; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      if (fd >= 0) ::close(fd);
      continue;
    }
    sockets.push_back(fd);
  }
  const std::string request = "GET /VrkWebReport/Server/ReportView.aspx?UserID=DS HTTP/1.1\r\n";
  int open = 0;
  long peak = before;
  for (int second = 0; second < attackSeconds; ++second) {
    open = 0;
    for (int fd : sockets)
      open += ::send(fd, request.data() + second % request.size(), 1, MSG_NOSIGNAL) == 1;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    peak = std::max(peak, ResidentKiB(site.Pid()));
  }
  // Served meanwhile?
  CURL* curl = curl_easy_init();
  size_t bytes = 0;
  long status = 0;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  const CURLcode served = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  const long after = ResidentKiB(site.Pid());
  for (int fd : sockets) ::close(fd);
  std::printf(
      "slow clients: %d connected, %d still open after %d s of a byte a second; resident "
      "memory %.1f MB before, %.1f MB peak, %.1f MB after: %.1f MB added (goal < 10 MB: %s); "
      "a page during the attack: %s\n",
      static_cast<int>(sockets.size()), open, attackSeconds, before / 1024.0, peak / 1024.0,
      after / 1024.0, (peak - before) / 1024.0, peak - before < 10 * 1024 ? "met" : "MISSED",
      served == CURLE_OK && status == 200 ? "200" : curl_easy_strerror(served));
  site.Stop();
  curl_global_cleanup();
  return 0;
}
