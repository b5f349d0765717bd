// Three machines sharing one PostgreSQL database: two socket servers take
// jobs from signed-in clients, three job runners run them, each machine
// with an installation folder of its own. Runners are killed (SIGKILL) at
// random moments and replaced, the database server restarts once and one
// runner's connections are cut: every job still runs once per due time,
// every series run follows on, every message is written once, and both
// servers keep serving.
//
// VK_MANY_MACHINES_KILLS sets how many runners are killed (20 by default).

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Variant.h"
#include "platform/core/test/CoreTestSupport.h"
#include "platform/remote/SocketConnection.h"
#include "suite/db/Database.h"
#include "suite/db/Seed.h"
#include "suite/db/test/PgCluster.h"
#include "suite/db/test/RunWitness.h"
#include "suite/db/test/TestProcesses.h"
#include "suite/server/identity/test/SignedIn.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::CallMethod;
using platform::VarArrayOf;
using platform::Variant;
using platform::remote::TSocketConnection;

constexpr int kQueuedPerServer = 15;  // before the restart, and again after it
constexpr int kTimedPerServer = 3;
constexpr int kSeriesPerServer = 2;

int Kills() {
  const char* kills = std::getenv("VK_MANY_MACHINES_KILLS");
  return kills && *kills ? std::max(1, std::atoi(kills)) : 20;
}

/* One machine of the suite: an installation folder of its own (registry
   file, BrantorS.ini naming the shared database, Reports/ and work
   folders), its database connections named "machine-NAME" on the server. */
class Machine {
 public:
  Machine(const std::string& name, const std::string& target) : name_(name) {
    std::random_device random;
    folder_ = (fs::temp_directory_path() / ("vk-machine-" + name + "-" + std::to_string(random())))
                  .string() +
              "/";
    fs::create_directories(folder_ + "S_PKG");
    fs::create_directories(folder_ + "Reports");
    std::ofstream(folder_ + "BrantorS.ini")
        << "[DBE Setting]\nMainDBType=POSTGRESQL\nMainDBName=" << target
        << " application_name=" << Application() << "\n[DBPasswordCtrl]\nServerPort=211\n";
    std::ofstream reg(RegistryFile());
    reg << "[HKEY_LOCAL_MACHINE\\Software\\VRK\\Brantor]\n"
        << "\"ServerPath\"=\"" << folder_ << "\"\n"
        << "\"ClientPath\"=\"" << folder_ << "\"\n"
        << "\"ProfileType\"=\"0\"\n\n"
        << "[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\n"
        << "\"Library\"=\"" VK_BIN_DIR "/ReportCounterS.dll\"\n"
        << "\"Factory\"=\"CreateReportCounterS\"\n\n"
        << "[HKEY_CLASSES_ROOT\\PilgarServerS.dmSystem]\n"
        << "\"Library\"=\"" VK_BIN_DIR "/PilgarServerS.dll\"\n"
        << "\"Factory\"=\"CreatePilgarServerS\"\n";
  }
  ~Machine() {
    runner_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  std::string RegistryFile() const { return folder_ + "registry.reg"; }
  std::string Application() const { return "machine-" + name_; }

  /* Starts this machine's runner, with short leases and polls. */
  void StartRunner() {
    runner_ = std::make_unique<suitedb::TServerProcess>(
        std::vector<std::string>{VK_BIN_DIR "/vkrunner", "--workers", "2", "--lease", "1",
                                 "--notice-lease", "2", "--poll", "50", "--work-folder",
                                 VK_TEST_MODULE_DIR},
        std::vector<std::string>{"VRK_REGISTRY=" + RegistryFile()}, "vkrunner: running ");
  }
  void KillRunner() {
    ::kill(runner_->Pid(), SIGKILL);
    runner_->Stop();
  }
  bool RunnerRunning() const { return runner_ && runner_->Running(); }

 private:
  std::string name_;
  std::string folder_;
  std::unique_ptr<suitedb::TServerProcess> runner_;
};

// Job requests of program TEST (the runner's test work library) for user
// DS, telling DS at each run's end by message and by mail.
Variant Environment(int mode, const char* kind, const Variant& runAt) {
  Variant env = platform::VarArrayCreate({{1, 14}});
  const Variant fields[] = {Variant("TEST"),
                            Variant(int32_t{14}),
                            Variant(int32_t{1}),
                            Variant("VRK"),
                            Variant("DS"),
                            Variant("VRKDEMO"),
                            Variant(""),
                            Variant("TESTS.Class1"),
                            Variant(kind),
                            Variant(int32_t{mode}),
                            runAt,
                            Variant("<Root><R1 ID=\"DS\" Name=\"\" Mail=\"ds@example.test\" "
                                    "Msg=\"YNY\"/></Root>"),
                            Variant(int32_t{2}),
                            Variant("A")};
  for (int i = 0; i < 14; ++i) env[i + 1] = fields[i];
  return env;
}
Variant OneOf(const Variant& item) {
  Variant array = platform::VarArrayCreate({{1, 1}});
  array[1] = item;
  return array;
}
// What the work library does with a run: takes Ms milliseconds.
Variant Values(int ms) { return OneOf(Variant("sleep:" + std::to_string(ms))); }
Variant Captions() { return OneOf(VarArrayOf({Variant("caption"), Variant("sp01")})); }

Variant Queued(int ms) {
  return VarArrayOf({Environment(0, "R", Variant("")), Captions(), Values(ms)});
}

Variant Timed(int64_t at, int ms) {
  // Local time (the zone is UTC) as the client's date.
  const platform::DateTime date{25569.0 + static_cast<double>(at) / 86400.0};
  return VarArrayOf({Environment(2, "R", Variant(date)), Captions(), Values(ms)});
}

// A series of Runs runs a second apart, the first when it is planned.
Variant Series(const std::string& today, int runs, int ms) {
  const Variant schedule = VarArrayOf(
      {Variant("Y"), Variant("00:00"), VarArrayOf({Variant(int32_t{3}), Variant(1.0 / 3600)}),
       VarArrayOf({Variant(today), Variant(int32_t{1}), Variant(std::to_string(runs))})});
  Variant dynamic = platform::VarArrayCreate({{0, 0}});
  dynamic[0] = Variant(int32_t{0});
  return VarArrayOf({Environment(2, "r", Variant("")), Captions(), Values(ms), schedule, dynamic});
}

class ManyMachinesTest : public ::testing::Test {
 protected:
  ManyMachinesTest() {
    suitedb::SeedOptions options;
    options.Factor = 0.05;
    target_ = suitedb::test::PgCluster::Get().NewDatabase("many_machines");
    suitedb::CreateDatabase(target_, options);
    db_ = std::make_unique<suitedb::Database>(suitedb::Database::Open(target_));
    suitedb::EnsureRunTables(*db_);
    suitedb::test::WitnessRunsAndNotices(*db_);

    identity::test::SignedIn::GivePassword(target_, "DS");
    messagesBefore_ = Count("SELECT count(*) FROM user_message WHERE user_id = 'DS'");
    for (const char* name : {"a", "b", "c"})
      machines_.push_back(std::make_unique<Machine>(name, target_));
  }

  ~ManyMachinesTest() override {
    std::error_code ignored;
    if (!sinkFolder_.empty()) fs::remove_all(sinkFolder_, ignored);
  }

  std::string One(const std::string& sql) { return db_->QueryText(sql, {}).value_or(""); }
  int Count(const std::string& sql) { return std::stoi(One(sql)); }

  /* Waits until Done holds, asking the database every 200 ms; the bound
     only turns a lost event into a failure. */
  bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
  }

  /* The backends of a machine's connections. */
  std::set<std::string> Backends(const Machine& machine) {
    std::set<std::string> pids;
    suitedb::Statement q =
        db_->Prepare("SELECT pid::text FROM pg_stat_activity WHERE application_name = ?");
    q.Bind(1, machine.Application());
    while (q.Step()) pids.insert(q.ColumnText(0));
    return pids;
  }

  /* Submits Requests through Connection; returns the job identifiers. */
  static std::vector<std::string> Submit(TSocketConnection& connection,
                                         const std::vector<Variant>& requests) {
    std::vector<std::string> ids;
    for (const Variant& request : requests) {
      ids.push_back(CallMethod(connection.AppServer(), "Request", {request}).AsString());
      if (ids.back() == "ERROR")
        ids.back() += ": " + CallMethod(connection.AppServer(), "ErrorDescript", {}).AsString();
    }
    return ids;
  }

  /* Submits through both servers at once, one thread each. Every request
     is taken, also the first ones after the database server restarted: a
     server's connection the restart cut is made again before its request's
     transaction begins. */
  void SubmitThroughBoth(const std::vector<Variant>& first, const std::vector<Variant>& second,
                         bool afterRestart) {
    std::vector<std::string> a, b;
    std::string failure;
    {
      std::jthread other([&] {
        try {
          b = Submit(*connections_[1], second);
        } catch (const std::exception& e) {
          failure = e.what();
        }
      });
      a = Submit(*connections_[0], first);
    }
    ASSERT_EQ(failure, "");
    for (const auto& ids : {a, b})
      for (const std::string& id : ids) {
        if (id.rfind("ERROR", 0) == 0) {
          ADD_FAILURE() << (afterRestart ? "refused after the restart: " : "refused: ") << id;
          ++refused_;
          continue;
        }
        EXPECT_TRUE(ids_.insert(id).second) << "answered twice: " << id;
      }
  }

  std::unique_ptr<TSocketConnection> Connect(int port) {
    auto connection = std::make_unique<TSocketConnection>();
    connection->SetAddress("127.0.0.1");
    connection->SetPort(port);
    connection->SetServerName("ReportCounterS.dmReportCounter");
    connection->SetCallTimeout(std::chrono::seconds(60));
    connection->Open();
    return connection;
  }

  platform::test::ScopedEnv zone_{"TZ", "UTC"};
  std::string target_;
  std::unique_ptr<suitedb::Database> db_;
  std::vector<std::unique_ptr<Machine>> machines_;
  std::vector<std::unique_ptr<suitedb::TSocketDaemon>> servers_;
  std::vector<std::unique_ptr<identity::test::SignedIn>> signedIn_;
  std::vector<std::unique_ptr<TSocketConnection>> connections_;
  std::set<std::string> ids_;
  std::string sinkFolder_ = [] {
    char pattern[] = "/tmp/vk-mail-XXXXXX";
    return std::string(::mkdtemp(pattern) ? pattern : "");
  }();
  int messagesBefore_ = 0;
  int refused_ = 0;
};

TEST_F(ManyMachinesTest, KilledRunnersARestartAndACutConnectionLoseNoRunAndDoubleNone) {
  ::tzset();
  const Clock::time_point start = Clock::now();
  const int kills = Kills();
  // Longer series for more kills: they run while the runners die.
  const int seriesRuns = std::max(5, kills / 4);
  // Socket servers on machines a and b, a client signed in at each.
  for (int i = 0; i < 2; ++i) {
    servers_.push_back(std::make_unique<suitedb::TSocketDaemon>(VK_BIN_DIR "/vksocketd",
                                                                machines_[i]->RegistryFile()));
    signedIn_.push_back(std::make_unique<identity::test::SignedIn>(servers_[i]->Port()));
    connections_.push_back(Connect(servers_[i]->Port()));
  }
  // Mail goes to a relay on loopback that keeps each message in a file.
  const std::string sink = sinkFolder_ + "/";
  const suitedb::TServerProcess relay({"/usr/bin/python3", VK_MAIL_SINK, sink}, {},
                                      "mail-sink: listening on ");
  db_->Execute(
      "INSERT INTO VRKINTMA (MA001, MA002, MA003) VALUES ('MailServer', '', ?) ON CONFLICT "
      "(MA001) DO UPDATE SET MA003 = excluded.MA003",
      {"smtp://127.0.0.1:" + relay.Announced()});
  for (auto& machine : machines_) machine->StartRunner();

  const int64_t now = std::time(nullptr);
  char today[16];
  const std::tm local = *std::gmtime(&now);
  std::strftime(today, sizeof today, "%Y%m%d", &local);
  std::vector<Variant> first[2];
  for (int s = 0; s < 2; ++s) {
    for (int i = 0; i < kQueuedPerServer; ++i) first[s].push_back(Queued(200 + 50 * (i % 4)));
    for (int i = 0; i < kTimedPerServer; ++i) first[s].push_back(Timed(now + 3 + 2 * i + s, 150));
    for (int i = 0; i < kSeriesPerServer; ++i) first[s].push_back(Series(today, seriesRuns, 100));
  }
  SubmitThroughBoth(first[0], first[1], false);

  std::mt19937 random(20261214);
  int killed = 0;
  for (int kill = 0; kill < kills; ++kill) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 300));
    Machine& machine = *machines_[random() % machines_.size()];
    machine.KillRunner();
    ++killed;
    machine.StartRunner();
    if (kill == kills / 3) {
      // One runner's connections cut by the server: it connects again
      // before its next statement and runs on.
      Machine& c = *machines_[2];
      ASSERT_TRUE(WaitFor([&] { return !Backends(c).empty(); }, std::chrono::seconds(60)));
      const std::set<std::string> cut = Backends(c);
      for (const std::string& pid : cut)
        db_->QueryText("SELECT pg_terminate_backend(" + pid + ")::text", {});
      ASSERT_TRUE(WaitFor(
          [&] {
            for (const std::string& pid : Backends(c))
              if (!cut.count(pid)) return true;
            return false;
          },
          std::chrono::seconds(60)))
          << "the runner did not connect again";
      EXPECT_TRUE(c.RunnerRunning()) << "the runner whose connection was cut ended";
    }
    if (kill == kills / 2) {
      // The database server restarts: every connection is cut.
      suitedb::test::PgCluster::Get().Restart();
      // The test's own connection is cut too: a new one.
      db_ = std::make_unique<suitedb::Database>(suitedb::Database::Open(target_));
      for (const auto& m : machines_)
        ASSERT_TRUE(WaitFor([&] { return !Backends(*m).empty(); }, std::chrono::seconds(60)))
            << m->Application() << " did not connect again";
      for (const auto& m : machines_)
        EXPECT_TRUE(m->RunnerRunning()) << m->Application() << "'s runner ended on the restart";
      // Both servers still take jobs.
      std::vector<Variant> second[2];
      for (int s = 0; s < 2; ++s)
        for (int i = 0; i < kQueuedPerServer; ++i) second[s].push_back(Queued(100));
      SubmitThroughBoth(second[0], second[1], true);
    }
  }
  // Every job a server took is stored once, and none it refused.
  const int jobs = static_cast<int>(ids_.size());
  ASSERT_EQ(jobs + refused_, 2 * (2 * kQueuedPerServer + kTimedPerServer + kSeriesPerServer));
  EXPECT_EQ(Count("SELECT count(*) FROM job WHERE program_code = 'TEST'"), jobs);

  // Then the runners run on until every job has ended and every notice
  // has gone.
  const std::string mine = "(SELECT job_id FROM job WHERE program_code = 'TEST')";
  ASSERT_TRUE(WaitFor(
      [&] {
        return Count("SELECT count(*) FROM job WHERE program_code = 'TEST' AND status = 'Q'") ==
                   0 &&
               Count("SELECT count(*) FROM job_run WHERE status IN ('W', 'R') AND job_id IN " +
                     mine) == 0 &&
               Count("SELECT count(*) FROM notice_outbox WHERE status = 'P' AND job_id IN " +
                     mine) == 0;
      },
      std::chrono::seconds(300)))
      << "left over: "
      << One("SELECT string_agg(job_id || ' ' || run_no || ' ' || status, ', ') FROM job_run "
             "WHERE status IN ('W', 'R') AND job_id IN " +
             mine);
  for (const auto& m : machines_) EXPECT_TRUE(m->RunnerRunning()) << m->Application();

  // Each one-off job ran once, at its due time for a timed one.
  EXPECT_EQ(Count("SELECT count(*) FROM job j WHERE program_code = 'TEST' AND program_kind = 'R' "
                  "AND (SELECT count(*) FROM job_run r "
                  "WHERE r.job_id = j.job_id) <> 1"),
            0);
  EXPECT_EQ(Count("SELECT count(*) FROM job j JOIN job_run r USING (job_id) WHERE "
                  "j.program_code = 'TEST' AND j.gen_mode = 2 AND j.run_at <> '' AND "
                  "r.due_local <> j.run_at"),
            0);
  // One run per (job, due time); no series run missing or doubled.
  EXPECT_EQ(Count("SELECT count(*) FROM (SELECT job_id, due_at FROM job_run WHERE job_id IN " +
                  mine + " GROUP BY job_id, due_at HAVING count(*) > 1) AS d"),
            0);
  EXPECT_EQ(Count("SELECT count(*) FROM (SELECT job_id FROM job_run WHERE job_id IN " + mine +
                  " GROUP BY job_id HAVING count(*) <> max(run_no) OR max(run_no) > " +
                  std::to_string(seriesRuns) + ") AS g"),
            0);
  // None left waiting or running; none failed but by running out of tries.
  EXPECT_EQ(
      Count("SELECT count(*) FROM job_run WHERE status NOT IN ('D', 'F') AND job_id IN " + mine),
      0);
  EXPECT_EQ(
      Count("SELECT count(*) FROM job_run WHERE status = 'F' AND message NOT LIKE '%"
            "\xE4\xB8\x8D\xE5\x86\x8D\xE9\x87\x8D\xE8\xAF\x95%' AND job_id IN " +  // no more tries
            mine),
      0);
  // Each ended once; each run's message sent once.
  const int runs = Count("SELECT count(*) FROM job_run WHERE job_id IN " + mine);
  EXPECT_EQ(Count("SELECT count(*) FROM ended WHERE job_id IN " + mine), runs);
  EXPECT_EQ(Count("SELECT count(*) FROM (SELECT DISTINCT job_id, run_no FROM ended WHERE job_id "
                  "IN " +
                  mine + ") AS e"),
            runs);
  // Each run's message and mail marked sent once.
  EXPECT_EQ(Count("SELECT count(*) FROM sent WHERE job_id IN " + mine), 2 * runs);
  EXPECT_EQ(Count("SELECT count(*) FROM (SELECT DISTINCT job_id, run_no, recipient, channel FROM "
                  "sent WHERE job_id IN " +
                  mine + ") AS s"),
            2 * runs);
  EXPECT_EQ(Count("SELECT count(*) FROM user_message WHERE user_id = 'DS'") - messagesBefore_,
            runs);
  // Each run's mail reached the relay at least once (again when its
  // runner died before hearing back), each time under the same Message-ID.
  std::set<std::string> mailIds;
  int mails = 0;
  for (const auto& entry : fs::directory_iterator(sink)) {
    if (entry.path().extension() != ".eml") continue;
    ++mails;
    std::ifstream mail(entry.path());
    std::string line, id;
    while (std::getline(mail, line) && id.empty())
      if (line.rfind("Message-ID: ", 0) == 0) id = line.substr(12);
    EXPECT_FALSE(id.empty()) << entry.path();
    mailIds.insert(id);
  }
  EXPECT_EQ(static_cast<int>(mailIds.size()), runs);
  EXPECT_GE(mails, runs);
  // A run's outputs stay in the Reports folder of the machine that ran it:
  // fetching them through the other machine's server is not asserted, as
  // the machines do not share their outputs yet.

  // Both servers still serve after all that.
  for (auto& connection : connections_)
    EXPECT_EQ(Submit(*connection, {Queued(0)})[0].rfind("ERROR", 0), std::string::npos);

  const int takeovers =
      Count("SELECT count(*) FROM job_run WHERE attempts > 1 AND job_id IN " + mine);
  std::cout << "many machines: jobs " << jobs << ", runs " << runs << ", kills " << killed
            << ", takeovers " << takeovers << ", mails " << mails << ", refused after the restart "
            << refused_ << ", given up "
            << Count("SELECT count(*) FROM job_run WHERE status = 'F' AND job_id IN " + mine)
            << ", wall time "
            << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()
            << " s" << std::endl;
}

}  // namespace
