// The web-report site (vkwebreport) as a child process over a seeded
// installation: a report page of 100 lines fetched by 16 connections at
// once (p50 and p99 of the fetch times; goal p99 under 20 ms), the report
// window's probe of the page (goal under 50 ms), and the
// site's resident memory before and after 200 clients that send one byte
// a second (goal under 10 MB added).

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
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
#include "suite/server/identity/Session.h"
#include "suite/server/identity/WebToken.h"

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
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  int fetches = 200, attackers = 200, attackSeconds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--fetches") fetches = std::atoi(argv[i + 1]);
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

  // 16 connections, each fetching the page again and again (kept alive).
  constexpr int kConnections = 16;
  std::vector<std::vector<double>> times(kConnections);
  size_t pageBytes = 0;
  int failures = 0;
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
      for (int i = 0; i < fetches; ++i) {
        bytes = 0;
        const auto begin = Clock::now();
        long status = 0;
        const CURLcode done = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        times[c].push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        if (done != CURLE_OK || status != 200) __atomic_add_fetch(&failures, 1, __ATOMIC_RELAXED);
        if (c == 0) pageBytes = bytes;
      }
      curl_easy_cleanup(curl);
    });
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (const auto& t : times) all.insert(all.end(), t.begin(), t.end());
  const double p99 = Percentile(all, 0.99);
  std::printf(
      "page of 100 lines (%zu bytes), %d connections x %d fetches: p50 %.2f ms, p99 %.2f ms "
      "(goal p99 < 20 ms: %s), %.0f pages a second, %d failed\n",
      pageBytes, kConnections, fetches, Percentile(all, 0.5), p99, p99 < 20 ? "met" : "MISSED",
      all.size() / seconds, failures);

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
