// The runner killed (SIGKILL) at random moments while queued and periodic
// jobs run: no run is lost, none ends twice, and every notice is sent once.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

#include "suite/JobRunner/LocalTime.h"
#include "suite/JobRunner/RunStore.h"
#include "suite/db/Seed.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/TestInstallation.h"
#include "suite/db/TestProcesses.h"
#include "test/Requests.h"

namespace jobrunner {
namespace {

using namespace jobrunner_test;

// With 40 queued jobs, the two periodic series get seq 41 and 42. AddJob turns these into the ids
// "10000041" and "10000042" checked at the end.
constexpr int kQueued = 40;
// Number of runners started and each killed with SIGKILL.
constexpr int kKills = 100;

class FaultTest : public ::testing::Test {
 protected:
  // install_ is declared before db_, so the installation exists when its database is opened.
  FaultTest() : db_(install_.Open()) {
    // Rows go into ended only when a run's status first becomes D or F. A run ended a second time
    // therefore appears as a duplicate row.
    suitedb::EnsureRunTables(db_);
    // Every end of a run and every notice sent, as they happen.
    db_.ExecScript(R"(
      CREATE TABLE ended (job_id TEXT, run_no INTEGER);
      CREATE TRIGGER run_ended AFTER UPDATE OF status ON job_run
        WHEN new.status IN ('D', 'F') AND old.status NOT IN ('D', 'F')
        BEGIN INSERT INTO ended VALUES (new.job_id, new.run_no); END;
      CREATE TABLE sent (job_id TEXT, run_no INTEGER, recipient TEXT, channel TEXT);
      CREATE TRIGGER notice_sent AFTER UPDATE OF status ON notice_outbox
        WHEN new.status = 'S' AND old.status <> 'S'
        BEGIN INSERT INTO sent VALUES (new.job_id, new.run_no, new.recipient, new.channel); END;
    )");
  }
  // The id is the 8-digit number 10000000 + seq followed by a fixed time text. For example, seq 1
  // gives "1000000120261213120000". Every job starts with status 'Q'.
  void AddJob(const Variant& request, int mode, const std::string& runAt) {
    const int64_t seq = ++jobs_;
    const std::string id = std::to_string(10000000 + seq) + "20261213120000";
    db_.Execute(
        "INSERT INTO job (seq, job_id, operation, user_id, program_code, gen_mode, status, "
        "created_at, run_at, updated_at, request_json) VALUES (?, ?, 'Request', 'DS', 'TEST', ?, "
        "'Q', '', ?, '', ?)",
        {seq, id, int64_t{mode}, runAt, suitedb::VariantToJsonText(request)});
  }
  // An empty result gives "", so count checks compare text.
  std::string One(const char* sql) { return db_.QueryText(sql, {}).value_or(""); }
  std::vector<std::string> RunnerArguments(bool once) {
    // The lease of one second is what lets the drain runners take over runs from killed runners.
    // The --once flag is added only for those drain runs.
    std::vector<std::string> args = {"--db",           install_.DatabaseFile(),
                                     "--workers",      "2",
                                     "--lease",        "1",
                                     "--notice-lease", "2",
                                     "--poll",         "5",
                                     "--work-folder",  VK_TEST_MODULE_DIR};
    if (once) args.push_back("--once");
    return args;
  }
  // The program path is put in front of the shared arguments, and the registry file is passed
  // through VRK_REGISTRY.
  std::unique_ptr<suitedb::TServerProcess> Runner() {
    std::vector<std::string> args = RunnerArguments(false);
    args.insert(args.begin(), VK_BIN_DIR "/vkrunner");
    return std::make_unique<suitedb::TServerProcess>(
        args, std::vector<std::string>{"VRK_REGISTRY=" + install_.RegistryFile()},
        "vkrunner: running ");
  }

  // With the zone set to UTC, the local times computed below equal UTC.
  ScopedZone zone_{"UTC"};
  suitedb::TestInstallation install_{VK_BIN_DIR};
  suitedb::Database db_;
  int64_t jobs_ = 0;
};

TEST_F(FaultTest, KillingTheRunnerLosesNoRunAndEndsNoneTwice) {
  // Queued jobs telling their user by message (method 2), and two series of
  // five runs a second apart.
  for (int i = 0; i < kQueued; ++i) {
    // The request's first element is copied out, its field 12 changed, and the copy stored back.
    Variant request = Request(0, Values({Variant("ok")}));
    Variant env = request[0];
    env[12] = Variant(int32_t{2});
    request[0] = env;
    AddJob(request, 0, "");
  }
  const std::string today = DateText(InstantToLocal(std::time(nullptr)));
  const std::string start = LocalText(InstantToLocal(std::time(nullptr)));
  // These jobs use gen_mode 2 and run_at now, so their first run is due at once.
  for (int i = 0; i < 2; ++i)
    AddJob(Periodic(Values({Variant("ok")}),
                    Schedule("00:00", Hourly(1.0 / 3600), Times(today.c_str(), "5"))),
           2, start);

  // A fixed seed repeats the same kill timings on every run of the test. Each runner lives 0 to 39
  // ms before the kill.
  std::mt19937 random(20261213);
  for (int kill = 0; kill < kKills; ++kill) {
    auto runner = Runner();
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    ::kill(runner->Pid(), SIGKILL);
    // Stop runs after SIGKILL, so it only waits for a process that is already ending.
    runner->Stop();
  }
  // Then runners that end when nothing is due, until every job has ended
  // (the killed ones' leases run out after a second).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The loop ends only when no job is queued and no notice is pending. Each turn runs one runner
  // with --once, then pauses 300 ms.
  while (One("SELECT count(*) FROM job WHERE status = 'Q'") != "0" ||
         One("SELECT count(*) FROM notice_outbox WHERE status = 'P'") != "0") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "left over: " << One("SELECT group_concat(job_id, ', ') FROM job WHERE status = 'Q'")
        << " / "
        << One("SELECT group_concat(job_id || ' ' || run_no || ' ' || channel, ', ') FROM "
               "notice_outbox WHERE status = 'P'");
    const suitedb::TRun drain = suitedb::Run(VK_BIN_DIR "/vkrunner", RunnerArguments(true),
                                             {"VRK_REGISTRY=" + install_.RegistryFile()});
    // A nonzero exit fails the test at once and prints the runner's error output.
    ASSERT_EQ(drain.ExitCode, 0) << drain.Errors;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // No run lost: each queued job ran once, each series' runs follow on.
  EXPECT_EQ(One("SELECT count(*) FROM job_run r JOIN job j USING (job_id) WHERE j.gen_mode = 0"),
            std::to_string(kQueued));
  EXPECT_EQ(One("SELECT count(*) FROM job_run WHERE status NOT IN ('D', 'F')"), "0");
  // A failed run is accepted only if its message holds that text.
  EXPECT_EQ(One("SELECT count(*) FROM job_run WHERE status = 'F' AND message NOT LIKE '%"
                "\xE4\xB8\x8D\xE5\x86\x8D\xE9\x87\x8D\xE8\xAF\x95%'"),  // not "no more tries"
            "0");
  for (const char* series : {"10000041", "10000042"}) {
    const std::string id = std::string(series) + "20261213120000";
    const std::string last =
        db_.QueryText("SELECT max(run_no) FROM job_run WHERE job_id = ?", {id}).value_or("0");
    // The count of runs must equal the highest run_no, so five runs must be numbered up to 5 with
    // no number missing or doubled.
    EXPECT_EQ(db_.QueryText("SELECT count(*) FROM job_run WHERE job_id = ?", {id}), last) << id;
    EXPECT_LE(std::stoi(last), 5) << id;
  }
  // None ended twice; every notice sent once, one message per run.
  EXPECT_EQ(One("SELECT count(*) FROM ended"), One("SELECT count(*) FROM job_run"));
  EXPECT_EQ(One("SELECT count(*) FROM (SELECT DISTINCT job_id, run_no FROM ended)"),
            One("SELECT count(*) FROM ended"));
  // Only the 40 queued jobs send notices; the periodic series send none.
  EXPECT_EQ(One("SELECT count(*) FROM sent"), std::to_string(kQueued));
  EXPECT_EQ(One("SELECT count(*) FROM (SELECT DISTINCT job_id, run_no, recipient, channel FROM "
                "sent)"),
            std::to_string(kQueued));
  EXPECT_EQ(One("SELECT count(*) FROM user_message WHERE user_id = 'DS'"), std::to_string(kQueued));
  // Prints how many runs there were, how many took more than one attempt and how many failed.
  std::cout << "runs: " << One("SELECT count(*) FROM job_run")
            << ", taken over: " << One("SELECT count(*) FROM job_run WHERE attempts > 1")
            << ", given up: " << One("SELECT count(*) FROM job_run WHERE status = 'F'") << "\n";
}

}  // namespace
}  // namespace jobrunner
