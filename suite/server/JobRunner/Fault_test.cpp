// The runner killed (SIGKILL) at random moments while queued and periodic
// jobs run: no run is lost, none ends twice, and every notice is sent once.
// The runner killed while a mail is with the relay: the mail goes again
// only after a delay that grows each time, and a few times at most.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "suite/db/Seed.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/test/RunWitness.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/db/test/TestProcesses.h"
#include "suite/server/JobRunner/LocalTime.h"
#include "suite/server/JobRunner/Notices.h"
#include "suite/server/JobRunner/RunStore.h"
#include "test/Requests.h"

namespace jobrunner {
namespace {

using namespace jobrunner_test;

constexpr int kQueued = 40;
constexpr int kKills = 100;

class FaultTest : public ::testing::Test {
 protected:
  FaultTest() : db_(install_.Open()) {
    suitedb::EnsureRunTables(db_);
    suitedb::test::WitnessRunsAndNotices(db_);
  }
  void AddJob(const Variant& request, int mode, const std::string& runAt) {
    const int64_t seq = ++jobs_;
    const std::string id = std::to_string(10000000 + seq) + "20261213120000";
    db_.Execute(
        "INSERT INTO job (seq, job_id, operation, user_id, program_code, gen_mode, status, "
        "created_at, run_at, updated_at, request_json) VALUES (?, ?, 'Request', 'DS', 'TEST', ?, "
        "'Q', '', ?, '', ?)",
        {seq, id, int64_t{mode}, runAt, suitedb::VariantToJsonText(request)});
  }
  std::string One(const char* sql) { return db_.QueryText(sql, {}).value_or(""); }
  std::vector<std::string> RunnerArguments(bool once) {
    std::vector<std::string> args = {"--db",           install_.DatabaseFile(),
                                     "--workers",      "2",
                                     "--lease",        "1",
                                     "--notice-lease", "2",
                                     "--poll",         "5",
                                     "--work-folder",  VK_TEST_MODULE_DIR};
    if (once) args.push_back("--once");
    return args;
  }
  std::unique_ptr<suitedb::TServerProcess> Runner(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = RunnerArguments(false);
    args.insert(args.begin(), VK_BIN_DIR "/vkrunner");
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<suitedb::TServerProcess>(
        args, std::vector<std::string>{"VRK_REGISTRY=" + install_.RegistryFile()},
        "vkrunner: running ");
  }

  ScopedZone zone_{"UTC"};
  suitedb::TestInstallation install_{VK_BIN_DIR};
  suitedb::Database db_;
  int64_t jobs_ = 0;
};

// The mails a relay kept in Folder (NNNN.eml, each written whole).
int Mails(const std::string& folder) {
  int mails = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    mails += entry.path().extension() == ".eml";
  return mails;
}

// Waits until the relay has put Count mails into Folder: the relay moves
// each into place whole, which the folder's watch reports. The bound only
// turns a lost mail into a failure.
int WaitForMails(const std::string& folder, int count) {
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    ADD_FAILURE() << "cannot watch " << folder;
    if (watch >= 0) ::close(watch);
    return Mails(folder);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int mails = Mails(folder);
  while (mails < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd events{watch, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&events, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    if (::read(watch, buffer, sizeof buffer) < 0 && errno != EINTR) break;
    mails = Mails(folder);
  }
  ::close(watch);
  return mails;
}

// A mail the relay has taken when its runner is killed, before the runner
// hears back and can mark it sent: each runner after it leaves it alone
// for its lease and a delay that grows with its attempts, then sends it
// again; the runner after the last attempt gives it up, saying why. However
// often its runners die, the mail goes kMaxNoticeAttempts times at most.
TEST_F(FaultTest, AMailWhoseRunnerDiedWhileSendingWaitsLongerEachTimeThenIsGivenUp) {
  const std::string sink = install_.Folder() + "mail/";
  std::filesystem::create_directories(sink);
  const suitedb::TServerProcess relay({"/usr/bin/python3", VK_MAIL_SINK, sink, "--hold"}, {},
                                      "mail-sink: listening on ");
  db_.Execute(
      "INSERT INTO VRKINTMA (MA001, MA002, MA003) VALUES ('MailServer', '', ?) ON CONFLICT "
      "(MA001) DO UPDATE SET MA003 = excluded.MA003",
      {"smtp://127.0.0.1:" + relay.Announced()});
  // A job that has ended, whose run tells U001 by mail.
  const Variant list(
      std::string("<Root><R1 ID=\"U001\" Name=\"\" Mail=\"u1@example.test\" Msg=\"NNY\"/></Root>"));
  Variant request = Request(0, Values({Variant("ok")}));
  Variant env = request[0];
  env[12] = list;
  request[0] = env;
  AddJob(request, 0, "");
  const std::string job = One("SELECT job_id FROM job");
  int64_t at = 1797000000;
  db_.Execute("UPDATE job SET status = 'F' WHERE job_id = ?", {job});
  db_.Execute(
      "INSERT INTO job_run (job_id, run_no, due_at, due_local, status, ended_at) VALUES (?, 1, ?, "
      "'', 'D', '')",
      {job, at});
  {
    suitedb::Transaction t(db_);
    WriteNotices(db_, job, 1, at, list, "DS");
    t.Commit();
  }
  const auto now = [](int64_t instant) {
    return std::vector<std::string>{"--now", LocalText(InstantToLocal(instant))};
  };
  // A runner at At that takes the mail to the relay and is killed there.
  const auto killedWhileSending = [&](int64_t at, int mails) {
    const auto runner = Runner(now(at));
    WaitForMails(sink, mails);
    ::kill(runner->Pid(), SIGKILL);
    runner->Stop();
    return Mails(sink);
  };
  // A runner at At that ends when nothing is due.
  const auto drain = [&](int64_t at) {
    std::vector<std::string> args = RunnerArguments(true);
    const std::vector<std::string> clock = now(at);
    args.insert(args.end(), clock.begin(), clock.end());
    return suitedb::Run(VK_BIN_DIR "/vkrunner", args, {"VRK_REGISTRY=" + install_.RegistryFile()})
        .ExitCode;
  };
  const int64_t lease = 2;  // --notice-lease
  const struct {
    int attempt;
    int64_t delay;  // after the lease, before it is tried again
  } cases[] = {{1, 30}, {2, 120}, {3, 600}, {4, 3600}};
  for (const auto& c : cases) {
    SCOPED_TRACE("attempt " + std::to_string(c.attempt));
    ASSERT_EQ(killedWhileSending(at, c.attempt), c.attempt);
    // Marked as being sent, with its attempt, by the runner that died.
    EXPECT_EQ(One("SELECT status || ' ' || attempts || ' ' || sending_at FROM notice_outbox"),
              "P " + std::to_string(c.attempt) + " " + LocalText(InstantToLocal(at)));
    EXPECT_EQ(drain(at + lease + c.delay - 1), 0);
    ASSERT_EQ(Mails(sink), c.attempt) << "sent again before its delay";
    at += lease + c.delay;
  }
  ASSERT_EQ(killedWhileSending(at, kMaxNoticeAttempts), kMaxNoticeAttempts);
  ASSERT_EQ(drain(at + lease), 0);
  ASSERT_EQ(drain(at + 86400), 0);
  EXPECT_EQ(Mails(sink), kMaxNoticeAttempts);
  EXPECT_EQ(One("SELECT status || ' ' || attempts || ' [' || sending_at || ']' FROM notice_outbox"),
            "F " + std::to_string(kMaxNoticeAttempts) + " []");
  const std::string why = One("SELECT last_error FROM notice_outbox");
  for (const char8_t* part : {u8"第 5 次发送时中断", u8"不再重试"})
    EXPECT_NE(why.find(reinterpret_cast<const char*>(part)), std::string::npos) << why;
}

// The database out of reach at the runner's first statements after it
// opened it (as when its server restarts just then; here another writer
// holds it past the runner's wait): the runner waits it out and runs on,
// its workers and its notices alike.
TEST_F(FaultTest, ARunnerWhoseDatabaseIsOutOfReachAtItsFirstStatementWaitsAndRunsOn) {
  Variant request = Request(0, Values({Variant("ok")}));
  Variant env = request[0];
  env[12] = Variant(int32_t{2});
  request[0] = env;
  AddJob(request, 0, "");
  // A table missing: the runner makes it, which needs the database's writer.
  db_.ExecScript("DROP TABLE user_code_page");
  const std::string log = install_.Folder() + "runner.log";
  const auto logged = [&log] {
    std::ostringstream text;
    text << std::ifstream(log).rdbuf();
    return text.str();
  };
  std::vector<std::string> args = RunnerArguments(false);
  args.insert(args.begin(), VK_BIN_DIR "/vkrunner");
  std::unique_ptr<suitedb::TServerProcess> runner;
  {
    suitedb::Database holder = install_.Open();
    suitedb::Transaction hold(holder);
    holder.ExecScript(holder.Kind() == suitedb::Engine::SQLite
                          ? "UPDATE job SET updated_at = updated_at"
                          : "LOCK TABLE job_run, notice_outbox, user_message IN ACCESS EXCLUSIVE "
                            "MODE");
    runner = std::make_unique<suitedb::TServerProcess>(
        args, std::vector<std::string>{"VRK_REGISTRY=" + install_.RegistryFile()},
        "vkrunner: running ", log);
    // Until the runner says it cannot get at its tables, or ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (runner->Running() &&
           logged().find("\xE6\x97\xA0\xE6\xB3\x95\xE5\x87\x86\xE5\xA4\x87") ==  // "cannot prepare"
               std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(runner->Running()) << logged();
  }
  // Let go: the job runs, and its message is sent.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (One("SELECT count(*) FROM user_message WHERE user_id = 'DS'") == "0" &&
         runner->Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(runner->Running()) << logged();
  EXPECT_EQ(One("SELECT status FROM job_run"), "D") << logged();
  EXPECT_EQ(One("SELECT count(*) FROM user_message WHERE user_id = 'DS'"), "1") << logged();
}

TEST_F(FaultTest, KillingTheRunnerLosesNoRunAndEndsNoneTwice) {
  // Queued jobs telling their user by message (method 2), and two series of
  // five runs a second apart.
  for (int i = 0; i < kQueued; ++i) {
    Variant request = Request(0, Values({Variant("ok")}));
    Variant env = request[0];
    env[12] = Variant(int32_t{2});
    request[0] = env;
    AddJob(request, 0, "");
  }
  const std::string today = DateText(InstantToLocal(std::time(nullptr)));
  const std::string start = LocalText(InstantToLocal(std::time(nullptr)));
  for (int i = 0; i < 2; ++i)
    AddJob(Periodic(Values({Variant("ok")}),
                    Schedule("00:00", Hourly(1.0 / 3600), Times(today.c_str(), "5"))),
           2, start);

  std::mt19937 random(20261213);
  for (int kill = 0; kill < kKills; ++kill) {
    auto runner = Runner();
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    ::kill(runner->Pid(), SIGKILL);
    runner->Stop();
  }
  // Then runners that end when nothing is due, until every job has ended
  // (the killed ones' leases run out after a second).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (One("SELECT count(*) FROM job WHERE status = 'Q'") != "0" ||
         One("SELECT count(*) FROM notice_outbox WHERE status = 'P'") != "0") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "left over: " << One("SELECT group_concat(job_id, ', ') FROM job WHERE status = 'Q'")
        << " / "
        << One("SELECT group_concat(job_id || ' ' || run_no || ' ' || channel, ', ') FROM "
               "notice_outbox WHERE status = 'P'");
    const suitedb::TRun drain = suitedb::Run(VK_BIN_DIR "/vkrunner", RunnerArguments(true),
                                             {"VRK_REGISTRY=" + install_.RegistryFile()});
    ASSERT_EQ(drain.ExitCode, 0) << drain.Errors;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // No run lost: each queued job ran once, each series' runs follow on.
  EXPECT_EQ(One("SELECT count(*) FROM job_run r JOIN job j USING (job_id) WHERE j.gen_mode = 0"),
            std::to_string(kQueued));
  EXPECT_EQ(One("SELECT count(*) FROM job_run WHERE status NOT IN ('D', 'F')"), "0");
  EXPECT_EQ(One("SELECT count(*) FROM job_run WHERE status = 'F' AND message NOT LIKE '%"
                "\xE4\xB8\x8D\xE5\x86\x8D\xE9\x87\x8D\xE8\xAF\x95%'"),  // not "no more tries"
            "0");
  for (const char* series : {"10000041", "10000042"}) {
    const std::string id = std::string(series) + "20261213120000";
    const std::string last =
        db_.QueryText("SELECT max(run_no) FROM job_run WHERE job_id = ?", {id}).value_or("0");
    EXPECT_EQ(db_.QueryText("SELECT count(*) FROM job_run WHERE job_id = ?", {id}), last) << id;
    EXPECT_LE(std::stoi(last), 5) << id;
  }
  // None ended twice; every notice sent once, one message per run.
  EXPECT_EQ(One("SELECT count(*) FROM ended"), One("SELECT count(*) FROM job_run"));
  EXPECT_EQ(One("SELECT count(*) FROM (SELECT DISTINCT job_id, run_no FROM ended) AS e"),
            One("SELECT count(*) FROM ended"));
  EXPECT_EQ(One("SELECT count(*) FROM sent"), std::to_string(kQueued));
  EXPECT_EQ(One("SELECT count(*) FROM (SELECT DISTINCT job_id, run_no, recipient, channel FROM "
                "sent) AS s"),
            std::to_string(kQueued));
  EXPECT_EQ(One("SELECT count(*) FROM user_message WHERE user_id = 'DS'"), std::to_string(kQueued));
  std::cout << "runs: " << One("SELECT count(*) FROM job_run")
            << ", taken over: " << One("SELECT count(*) FROM job_run WHERE attempts > 1")
            << ", given up: " << One("SELECT count(*) FROM job_run WHERE status = 'F'") << "\n";
}

// A database of another schema version stops the runner at its start,
// before it runs anything.
TEST_F(FaultTest, ADatabaseOfAnotherSchemaVersionEndsTheRunnerAtStart) {
  AddJob(Request(0, Values({Variant("ok")})), 0, "");
  if (db_.Kind() == suitedb::Engine::PostgreSQL)
    db_.Execute("UPDATE schema_info SET version = 3");
  else
    db_.ExecScript("PRAGMA user_version = 3");
  const suitedb::TRun run = suitedb::Run(VK_BIN_DIR "/vkrunner", RunnerArguments(true),
                                         {"VRK_REGISTRY=" + install_.RegistryFile()});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Errors.find("the database's schema is version 3; this program reads version 1"),
            std::string::npos)
      << run.Errors;
  EXPECT_EQ(One("SELECT count(*) FROM job_run"), "0");
}

}  // namespace
}  // namespace jobrunner
