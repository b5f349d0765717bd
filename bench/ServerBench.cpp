// The application server's cost of a job request, measured in one run against
// what it is made of:
//   - Request on a server object made in this process, and through vksocketd
//     over a loopback socket;
//   - a raw MessagePack round trip of the same request frame with an echo
//     server that does nothing else (the wire module only);
//   - a raw single-row insert of a job row into a copy of the job table, with
//     the module's connection settings (WAL, synchronous NORMAL);
//   - 8 socket clients calling Request at once: latency percentiles;
//   - Request through a socket server in this process that checks each
//     call's sign-in, against the same server that does not (its calls
//     act for the process's user): what the sign-in check costs; and the
//     check alone (the sign-in found and made the call's caller);
//   - Request through a second vksocketd whose database is on a PostgreSQL
//     server of the measurement's own (durable commits), against the one
//     on SQLite; and through a third one on the same database whose
//     commits do not wait for the disk, as SQLite's in WAL mode with
//     synchronous NORMAL do not (what the durable commit costs).
// The repetitions of all of them run interleaved in random order; the
// ratios of the medians (and of the least times) are printed against their
// goals at the end:
//   in process <= 2 x raw insert; socket <= 1.5 x (round trip + insert);
//   p99 < 5 ms with 8 clients; with the sign-in check <= 1.05 x without;
//   on PostgreSQL <= 2 x on SQLite.
//
// Usage: server_bench [--clients-only | --no-clients] [Google Benchmark
// options]; needs vksocketd, ReportCounterS.dll and PilgarServerS.dll beside
// it. --clients-only runs the concurrent clients alone, --no-clients leaves
// them out (for profiling the single calls).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Dispatch.h"
#include "platform/core/SysUtils.h"
#include "platform/remote/RemoteSession.h"
#include "platform/remote/SocketConnection.h"
#include "platform/remote/Wire.h"
#include "suite/db/Database.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/db/test/TestProcesses.h"
#include "suite/server/ReportCounterS/test/SampleRequest.h"
#include "suite/server/SocketServer/SocketServer.h"
#include "suite/server/identity/SignedInUser.h"
#include "suite/server/identity/test/ActAs.h"
#include "suite/server/identity/test/SignedIn.h"

namespace {

using platform::VarArrayOf;
using platform::Variant;
using Clock = std::chrono::steady_clock;
namespace wire = platform::remote;

constexpr char kServerClass[] = "ReportCounterS.dmReportCounter";
constexpr int kClients = 8;
constexpr int kCallsPerClient = 250;

// A goods-receipt job as the report window sends it: 15 conditions, wide
// texts, bounds from 1.
Variant JobRequest() {
  reportcounter::test::TSampleRequest shape;
  shape.Conditions = 15;
  Variant request = reportcounter::test::SampleJobRequest(shape);
  request[2][4] = VarArrayOf({Variant(u"\x05"), VarArrayOf({Variant(u"S0001"), Variant(u"华东")}),
                              VarArrayOf({Variant(u"S0002"), Variant(u"华南")})});
  request[2][7] = VarArrayOf({Variant(int32_t{1}), Variant(u"已审核")});
  return request;
}

void NoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads until a whole frame is there; false when the peer closed.
bool ReadFrame(int fd, wire::FrameReader& reader, std::string& body) {
  char buffer[64 * 1024];
  while (!reader.TakeFrame(body)) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
  return true;
}

// The wire and nothing else: decodes each request and answers a job
// identifier, on one connection at a time.
class EchoServer {
 public:
  EchoServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 4) != 0)
      throw std::runtime_error("echo server: cannot listen");
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~EchoServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  int Port() const { return port_; }

 private:
  void Serve() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      NoDelay(fd);
      wire::FrameReader reader(wire::WireLimits{}.MaxFrameBytes);
      std::string body;
      while (ReadFrame(fd, reader, body)) {
        const wire::Request request = wire::DecodeRequest(body);
        wire::Reply reply;
        reply.CallId = request.CallId;
        reply.Result = Variant("0000000120240305120000");
        if (!SendAll(fd, wire::EncodeReplyFrame(reply))) break;
      }
      ::close(fd);
    }
  }
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Connects to the report module at the port, attached to the sign-in of
// that ticket (the process's when it connects).
std::unique_ptr<wire::TSocketConnection> Connect(int port, const std::string& ticket) {
  wire::SetProcessSession(ticket);
  auto connection = std::make_unique<wire::TSocketConnection>();
  connection->SetAddress("localhost");
  connection->SetPort(port);
  connection->SetServerName(kServerClass);
  connection->Open();
  return connection;
}

// A socket server of this process serving the report module, with or
// without the sign-in check.
class InProcessServer {
 public:
  InProcessServer(identity::SessionTable* signIns, const std::string& databaseFile) {
    socketserver::ServerOptions options;
    options.Port = 0;
    options.SignIns = signIns;
    options.OpenDatabase = [databaseFile] { return suitedb::Database::Open(databaseFile); };
    options.HashCost = {1, 8192};
    server_ = std::make_unique<socketserver::SocketServer>(options);
    port_ = server_->Listen();
    thread_ = std::thread([this] { server_->Run(); });
  }
  ~InProcessServer() {
    server_->Stop();
    thread_.join();
  }
  int Port() const { return port_; }

 private:
  std::unique_ptr<socketserver::SocketServer> server_;
  std::thread thread_;
  int port_ = 0;
};

// What the benchmarks share, made once in main.
struct World {
  std::unique_ptr<suitedb::TestInstallation> PgInstall;
  std::unique_ptr<suitedb::TSocketDaemon> PgDaemon;
  std::string PgSession;  // U001's at PgDaemon
  // The same server whose commits do not wait for the disk (as SQLite's do
  // not, in WAL mode with synchronous NORMAL), and U001's sign-in there.
  std::unique_ptr<suitedb::TSocketDaemon> PgUnsyncedDaemon;
  std::string PgUnsyncedSession;
  std::unique_ptr<suitedb::TestInstallation> Install;
  std::unique_ptr<suitedb::TSocketDaemon> Daemon;
  std::unique_ptr<EchoServer> Echo;
  identity::SessionTable SignIns;
  std::unique_ptr<InProcessServer> Checked;    // with SignIns
  std::unique_ptr<InProcessServer> Unchecked;  // without
  std::string DaemonSession, CheckedSession;   // U001's at vksocketd and at Checked
  Variant Request;
};
World* world = nullptr;

// The server takes at most 100 waiting jobs of a user: before the next
// request would pass them, the jobs stored so far are marked finished, out of
// the measured time.
void KeepBelowTheWaitingCap(benchmark::State& state, const suitedb::TestInstallation& install) {
  static std::map<const suitedb::TestInstallation*, int> stored;
  if (++stored[&install] % 90 != 0) return;
  state.PauseTiming();
  suitedb::Database db = install.Open();
  db.Execute("UPDATE job SET status = 'F' WHERE status = 'Q'");
  state.ResumeTiming();
}

void CheckId(benchmark::State& state, const Variant& server, const Variant& answer,
             const suitedb::TestInstallation* install = nullptr) {
  KeepBelowTheWaitingCap(state, install ? *install : *world->Install);
  if (answer.AsString() != "ERROR") return;
  static std::string why;  // kept: the library holds on to the text
  why =
      "the server refused the request: " + platform::CallMethod(server, "ErrorDescript").AsString();
  state.SkipWithError(why.c_str());
}

void BM_RequestInProcess(benchmark::State& state) {
  const Variant server(platform::CreateOleObject(kServerClass));
  for (auto _ : state)
    CheckId(state, server, platform::CallMethod(server, "Request", {world->Request}));
}

void BM_RequestSocket(benchmark::State& state) {
  const auto connection = Connect(world->Daemon->Port(), world->DaemonSession);
  const Variant server = connection->AppServer();
  for (auto _ : state)
    CheckId(state, server, platform::CallMethod(server, "Request", {world->Request}));
}

void BM_RequestSocketPostgres(benchmark::State& state) {
  const auto connection = Connect(world->PgDaemon->Port(), world->PgSession);
  const Variant server = connection->AppServer();
  for (auto _ : state)
    CheckId(state, server, platform::CallMethod(server, "Request", {world->Request}),
            world->PgInstall.get());
}

void BM_RequestSocketPostgresUnsynced(benchmark::State& state) {
  const auto connection = Connect(world->PgUnsyncedDaemon->Port(), world->PgUnsyncedSession);
  const Variant server = connection->AppServer();
  for (auto _ : state)
    CheckId(state, server, platform::CallMethod(server, "Request", {world->Request}),
            world->PgInstall.get());
}

void RequestThrough(benchmark::State& state, int port) {
  const auto connection = Connect(port, world->CheckedSession);
  const Variant server = connection->AppServer();
  for (auto _ : state)
    CheckId(state, server, platform::CallMethod(server, "Request", {world->Request}));
}
void BM_RequestSessionChecked(benchmark::State& state) {
  RequestThrough(state, world->Checked->Port());
}
// Attached to a sign-in the server does not keep: it checks none.
void BM_RequestSessionUnchecked(benchmark::State& state) {
  RequestThrough(state, world->Unchecked->Port());
}

// What the socket server adds to each call of a signed-in connection, on its
// own: the connection's sign-in looked up (and its idle time renewed) and
// made the call's caller. Far steadier than the difference of two whole
// calls, which the machine's load blurs.
void BM_SessionCheck(benchmark::State& state) {
  for (auto _ : state) {
    std::shared_ptr<const identity::SignedInUser> caller =
        world->SignIns.Find(world->CheckedSession, identity::NowSeconds());
    if (!caller) state.SkipWithError("the sign-in has ended");
    const identity::CallerScope scope(std::move(caller));
    benchmark::DoNotOptimize(identity::CurrentCaller());
  }
}

void BM_WireRoundTrip(benchmark::State& state) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(world->Echo->Port()));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    state.SkipWithError("cannot reach the echo server");
    return;
  }
  NoDelay(fd);
  wire::FrameReader reader(wire::WireLimits{}.MaxFrameBytes);
  wire::Request request;
  request.ServerClass = kServerClass;
  request.Operation = "Request";
  std::string body;
  for (auto _ : state) {
    ++request.CallId;
    request.Args = {world->Request};
    if (!SendAll(fd, wire::EncodeRequestFrame(request)) || !ReadFrame(fd, reader, body)) {
      state.SkipWithError("echo server gone");
      break;
    }
    benchmark::DoNotOptimize(wire::DecodeReply(body));
  }
  ::close(fd);
}

void BM_RawInsert(benchmark::State& state) {
  const std::string file = world->Install->Folder() + "raw.db";
  suitedb::Database db = suitedb::Database::Open(file, true);
  // The job table exactly as the server's database has it (made at the
  // first of the runs the library makes of this function).
  if (!db.QueryText("SELECT 1 FROM sqlite_master WHERE name = 'job'", {})) {
    suitedb::Database source = world->Install->Open();
    suitedb::Statement schema =
        source.Prepare("SELECT sql FROM sqlite_master WHERE tbl_name = 'job' AND sql IS NOT NULL");
    while (schema.Step()) db.ExecScript(schema.ColumnText(0));
  }
  const std::string json = suitedb::VariantToJsonText(world->Request);
  suitedb::Statement insert = db.Prepare(
      "INSERT INTO job (seq, job_id, operation, user_id, program_code, company_id, db_name, "
      "program_kind, gen_mode, status, created_at, run_at, updated_at, computer_name, "
      "request_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  int64_t seq = std::stoll(db.QueryText("SELECT coalesce(max(seq), 0) FROM job", {}).value());
  for (auto _ : state) {
    ++seq;
    insert.Reset();
    insert
        .BindAll({seq, std::to_string(seq) + "20240305120000", std::string("Request"),
                  std::string("U001"), std::string("PVQR82"), std::string("VRK"),
                  std::string("VRKDEMO"), std::string("R"), int64_t{0}, std::string("Q"),
                  std::string("2024-03-05 12:00:00"), std::string(""),
                  std::string("2024-03-05 12:00:00"), std::string(""), json})
        .Run();
  }
}

// Part of the in-process call: the request in the form it is stored in.
void BM_RequestAsJson(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(suitedb::VariantToJsonText(world->Request));
}

// Each five times: the disk's pace on a shared machine changes from second
// to second, and the ratios are taken of the medians.
void Measured(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
}
BENCHMARK(BM_RequestInProcess)->Apply(Measured);
BENCHMARK(BM_RequestSocket)->Apply(Measured);
BENCHMARK(BM_RequestSocketPostgres)->Apply(Measured);
BENCHMARK(BM_RequestSocketPostgresUnsynced)->Apply(Measured);
BENCHMARK(BM_RequestSessionChecked)->Apply(Measured);
BENCHMARK(BM_RequestSessionUnchecked)->Apply(Measured);
BENCHMARK(BM_SessionCheck)->Apply(Measured);
BENCHMARK(BM_WireRoundTrip)->Apply(Measured);
BENCHMARK(BM_RawInsert)->Apply(Measured);
BENCHMARK(BM_RequestAsJson)->Apply(Measured);

// The console report, keeping each benchmark's median real time per
// iteration (us), or its one run's when run once.
// Keeps the time of every repetition of each benchmark (the repetitions of
// all of them run interleaved in random order, so that a change of the
// machine's load falls on all alike).
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        micros_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }
  // The median and the least of the repetitions' times; 0 when none ran.
  double Micros(const std::string& name) const { return Median(Times(name)); }
  double MinMicros(const std::string& name) const {
    const std::vector<double> times = Times(name);
    return times.empty() ? 0 : *std::min_element(times.begin(), times.end());
  }

 private:
  std::vector<double> Times(const std::string& name) const {
    const auto found = micros_.find(name);
    return found == micros_.end() ? std::vector<double>() : found->second;
  }
  static double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }
  std::map<std::string, std::vector<double>> micros_;
};

// Latencies (us) of kClients socket clients calling Request at the same time.
std::vector<double> ConcurrentLatencies() {
  std::vector<std::vector<double>> perClient(kClients);
  std::atomic<int> ready{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> clients;
  world->Install->Open().Execute("UPDATE job SET status = 'F' WHERE status = 'Q'");
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([c, &perClient, &ready, &failed] {
      try {
        const auto connection = Connect(world->Daemon->Port(), world->DaemonSession);
        const Variant server = connection->AppServer();
        for (int i = 0; i < 10; ++i) platform::CallMethod(server, "Request", {world->Request});
        ++ready;
        while (ready.load() < kClients) std::this_thread::yield();
        std::vector<double>& mine = perClient[static_cast<size_t>(c)];
        suitedb::Database db = world->Install->Open();
        for (int i = 0; i < kCallsPerClient; ++i) {
          // Below the 100 waiting jobs of the user: each client finishes
          // what is waiting after ten of its calls, so at most 8 x 10 wait.
          if (i % 10 == 0) db.Execute("UPDATE job SET status = 'F' WHERE status = 'Q'");
          const Clock::time_point start = Clock::now();
          const Variant id = platform::CallMethod(server, "Request", {world->Request});
          mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
          if (id.AsString() == "ERROR") failed = true;
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "client %d: %s\n", c, e.what());
        failed = true;
        ++ready;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  if (failed) throw std::runtime_error("a concurrent client failed");
  std::vector<double> all;
  for (const auto& mine : perClient) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  return all;
}

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const size_t index = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  bool clientsOnly = false, noClients = false;
  for (int i = 1; i < argc;) {
    const std::string_view arg = argv[i];
    if (arg != "--clients-only" && arg != "--no-clients") {
      ++i;
      continue;
    }
    (arg == "--no-clients" ? noClients : clientsOnly) = true;
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
  }
  // The repetitions of the benchmarks interleaved unless asked otherwise.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (std::none_of(args.begin(), args.end(), [](const char* a) {
        return std::string_view(a).starts_with("--benchmark_enable_random_interleaving");
      }))
    args.insert(args.begin() + 1, interleave);
  args.push_back(nullptr);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    World shared;
    // The installation on PostgreSQL first: the one made last is the
    // process's (its registry file), and that is the SQLite one.
    ::setenv("VK_PG_DURABLE", "1", 1);
    shared.PgInstall = std::make_unique<suitedb::TestInstallation>(
        platform::ExcludeTrailingPathDelimiter(platform::ProgramFolder()), 0.05,
        suitedb::Engine::PostgreSQL);
    shared.PgDaemon = std::make_unique<suitedb::TSocketDaemon>(
        platform::ProgramFolder() + "vksocketd", shared.PgInstall->RegistryFile());
    identity::test::SignedIn::GivePassword(shared.PgInstall->DatabaseFile(), "U001");
    const identity::test::SignedIn pgSignedIn(shared.PgDaemon->Port(), "U001");
    shared.PgSession = pgSignedIn.SignedInUser().Id;
    ::setenv("PGOPTIONS", "-c synchronous_commit=off", 1);
    shared.PgUnsyncedDaemon = std::make_unique<suitedb::TSocketDaemon>(
        platform::ProgramFolder() + "vksocketd", shared.PgInstall->RegistryFile());
    ::unsetenv("PGOPTIONS");
    const identity::test::SignedIn pgUnsyncedSignedIn(shared.PgUnsyncedDaemon->Port(), "U001");
    shared.PgUnsyncedSession = pgUnsyncedSignedIn.SignedInUser().Id;
    shared.Install = std::make_unique<suitedb::TestInstallation>(
        platform::ExcludeTrailingPathDelimiter(platform::ProgramFolder()));
    shared.Daemon = std::make_unique<suitedb::TSocketDaemon>(
        platform::ProgramFolder() + "vksocketd", shared.Install->RegistryFile());
    shared.Echo = std::make_unique<EchoServer>();
    shared.Request = JobRequest();
    world = &shared;
    // The user the request names signed in, for the server objects made in
    // process (those behind vksocketd act for their connection's sign-in).
    const identity::test::ActAs caller(shared.Install->DatabaseFile(), "U001");
    // ...and every socket connection of this process attached to U001's
    // sign-in: at vksocketd, and at the checking server of this process.
    identity::test::SignedIn::GivePassword(shared.Install->DatabaseFile(), "U001");
    const identity::test::SignedIn signedIn(shared.Daemon->Port(), "U001");
    shared.Checked =
        std::make_unique<InProcessServer>(&shared.SignIns, shared.Install->DatabaseFile());
    shared.Unchecked = std::make_unique<InProcessServer>(nullptr, shared.Install->DatabaseFile());
    const identity::test::SignedIn checkedSession(shared.Checked->Port(), "U001");
    shared.DaemonSession = signedIn.SignedInUser().Id;
    shared.CheckedSession = checkedSession.SignedInUser().Id;

    Recorder recorder;
    if (!clientsOnly) benchmark::RunSpecifiedBenchmarks(&recorder);

    const std::vector<double> latencies = noClients ? std::vector<double>() : ConcurrentLatencies();
    const double checked = recorder.Micros("BM_RequestSessionChecked");
    const double unchecked = recorder.Micros("BM_RequestSessionUnchecked");
    const double check = recorder.Micros("BM_SessionCheck");
    const double p50 = Percentile(latencies, 0.50) / 1000;
    const double p99 = Percentile(latencies, 0.99) / 1000;
    std::printf("\nRequest frame: %zu bytes; request as stored: %zu bytes\n",
                wire::EncodeVariant(shared.Request).size(),
                suitedb::VariantToJsonText(shared.Request).size());
    // A ratio of the medians against its goal, with the ratio of the least
    // times beside it.
    const auto ratio = [&](const char* what, const char* a, std::vector<const char*> b,
                           double goal) {
      double medianA = recorder.Micros(a), minA = recorder.MinMicros(a), medianB = 0, minB = 0;
      for (const char* name : b) {
        medianB += recorder.Micros(name);
        minB += recorder.MinMicros(name);
      }
      if (medianA <= 0 || medianB <= 0) return;
      std::printf("%-34s = %6.2f median, %6.2f min", what, medianA / medianB, minA / minB);
      if (goal > 0) std::printf("  (goal <= %.1f: %s)", goal, Verdict(medianA <= goal * medianB));
      std::printf("\n");
    };
    ratio("in process / raw insert", "BM_RequestInProcess", {"BM_RawInsert"}, 2.0);
    ratio("socket / (round trip + raw insert)", "BM_RequestSocket",
          {"BM_WireRoundTrip", "BM_RawInsert"}, 1.5);
    ratio("socket on PostgreSQL / on SQLite", "BM_RequestSocketPostgres", {"BM_RequestSocket"},
          2.0);
    ratio("  the same, its commits not waiting for the disk, as SQLite's do not",
          "BM_RequestSocketPostgresUnsynced", {"BM_RequestSocket"}, 0);
    if (checked > 0 && unchecked > 0)
      std::printf("sign-in checked / unchecked        = %6.3f  (goal <= 1.05: %s)\n",
                  checked / unchecked, Verdict(checked <= 1.05 * unchecked));
    if (check > 0 && unchecked > 0)
      std::printf(
          "(unchecked + the check) / unchecked = %6.4f  (the check alone: %.2f us; goal "
          "<= 1.05: %s)\n",
          (unchecked + check) / unchecked, check, Verdict(check <= 0.05 * unchecked));
    if (!latencies.empty())
      std::printf(
          "%d socket clients, %zu calls: p50 %.3f ms, p99 %.3f ms, max %.3f ms  (goal p99 < 5 "
          "ms: %s)\n",
          kClients, latencies.size(), p50, p99, latencies.back() / 1000, Verdict(p99 < 5));
    shared.Checked.reset();
    shared.Unchecked.reset();
    world = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "server_bench: %s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}
