// The runs in the database (claims, leases, series, cancelling) and the
// runner's workers with a work library in host processes.

#include "suite/server/JobRunner/RunStore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"
#include "platform/core/test/CoreTestSupport.h"
#include "suite/db/RunOutputs.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/server/JobRunner/LocalTime.h"
#include "suite/server/JobRunner/ModuleHost.h"
#include "suite/server/JobRunner/Runner.h"
#include "test/Requests.h"

namespace jobrunner {
namespace {

using namespace jobrunner_test;

std::string Utf8(const char* gb) { return platform::WideToUtf8(platform::BytesToWide(gb, 936)); }

class RunStoreTest : public ::testing::Test {
 protected:
  RunStoreTest() : db_(install_.Open()), store_(db_) {}

  /* Stores a job as the report server does; its identifier. */
  std::string AddJob(const Variant& request, int mode, const std::string& runAt = "",
                     const std::string& user = "DS") {
    const int64_t seq = ++jobs_;
    char id[48];
    std::snprintf(id, sizeof id, "%08lld20261213120000", static_cast<long long>(seq));
    db_.Execute(
        "INSERT INTO job (seq, job_id, operation, user_id, program_code, company_id, db_name, "
        "program_kind, gen_mode, status, created_at, run_at, updated_at, request_json) VALUES "
        "(?, ?, 'Request', ?, 'TEST', 'VRK', 'VRKDEMO', 'R', ?, 'Q', '2026-12-13 12:00:00', "
        "?, '2026-12-13 12:00:00', ?)",
        {seq, std::string(id), user, int64_t{mode}, runAt, suitedb::VariantToJsonText(request)});
    return id;
  }
  std::string JobStatus(const std::string& id) {
    return db_.QueryText("SELECT status FROM job WHERE job_id = ?", {id}).value_or("?");
  }
  // "run_no status due" of each run of a job.
  std::vector<std::string> RunsOf(const std::string& id) {
    std::vector<std::string> lines;
    for (const TRunInfo& r : store_.Runs(id))
      lines.push_back(std::to_string(r.RunNo) + " " + r.Status + " " + r.DueLocal);
    return lines;
  }
  static int64_t At(const char* local) { return *LocalToInstant(*ParseLocalText(local)); }

  ScopedZone zone_{"UTC"};
  suitedb::TestInstallation install_{VK_BIN_DIR};
  suitedb::Database db_;
  TRunStore store_;
  int64_t jobs_ = 0;
};

TEST_F(RunStoreTest, EachJobGetsItsFirstRunOnceAndWhenItIsDue) {
  const std::string queued = AddJob(Request(0, Values({Variant("ok")})), 0);
  const std::string timed = AddJob(Request(2, Values({Variant("ok")})), 2, "2026-12-24 18:00:00");
  const int64_t now = At("2026-12-13 12:00:05");
  EXPECT_EQ(store_.Plan(now), 2);
  EXPECT_EQ(store_.Plan(now), 0);  // made once
  EXPECT_EQ(RunsOf(queued), std::vector<std::string>{"1 W 2026-12-13 12:00:05"});
  EXPECT_EQ(RunsOf(timed), std::vector<std::string>{"1 W 2026-12-24 18:00:00"});
  EXPECT_EQ(store_.NextDue(), now);

  // Only the queued one is due; the timed one when its time comes.
  const std::optional<TClaim> first = store_.Claim("a", now, now * 1000, 30000);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->JobId, queued);
  EXPECT_FALSE(store_.Claim("a", now, now * 1000, 30000));
  EXPECT_TRUE(store_.Finish(*first, true, "done", {}, now));
  EXPECT_EQ(JobStatus(queued), "F");
  const int64_t evening = At("2026-12-24 18:00:00");
  const std::optional<TClaim> second = store_.Claim("a", evening, evening * 1000, 30000);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->JobId, timed);
}

// A recipient list refused at a run's end says so in the run's message and
// writes no notice; the run keeps its own message.
TEST_F(RunStoreTest, ARefusedRecipientListIsToldInTheRunsMessage) {
  Variant request = Request(0, Values({Variant("ok")}));
  Variant env = request[0];
  env[12] = Variant("<Root><R1 ID=\"U001\" Msg=\"NNY\" Mail=\"" + std::string(300, 'a') +
                    "@example.test\"/></Root>");
  request[0] = env;
  const std::string job = AddJob(request, 0);
  const int64_t now = At("2026-12-13 12:00:05");
  store_.Plan(now);
  const std::optional<TClaim> claim = store_.Claim("a", now, now * 1000, 30000);
  ASSERT_TRUE(claim);
  ASSERT_TRUE(store_.Finish(*claim, true, "done", {}, now));
  const std::string message = store_.Runs(job)[0].Message;
  EXPECT_EQ(message.rfind("done", 0), 0u) << message;
  EXPECT_NE(message.find(reinterpret_cast<const char*>(u8"邮箱地址超过 254 字节")),
            std::string::npos)
      << message;
  EXPECT_EQ(db_.QueryText("SELECT count(*) FROM notice_outbox", {}), "0");
}

// Short runs are claimed several at a time under one lease: the batch is
// renewed as one, what is not begun is given back uncounted, and the ends
// are recorded together, each only while its claim still holds it.
TEST_F(RunStoreTest, RunsClaimedTogetherAreHeldGivenBackAndEndedAsOne) {
  std::vector<std::string> jobs;
  for (int i = 0; i < 5; ++i) jobs.push_back(AddJob(Request(0, Values({Variant("ok")})), 0));
  const int64_t now = At("2026-12-13 12:00:00");
  store_.Plan(now);

  // The longest due first, up to the number asked for, all under one token.
  const std::vector<TClaim> a = store_.ClaimSome("a", now, now * 1000, 30000, 4);
  ASSERT_EQ(a.size(), 4u);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].JobId, jobs[i]);
    EXPECT_EQ(a[i].Token, a[0].Token);
    EXPECT_EQ(a[i].Attempt, 1);
  }
  const std::vector<TClaim> rest = store_.ClaimSome("b", now, now * 1000, 30000, 4);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].JobId, jobs[4]);
  EXPECT_TRUE(store_.ClaimSome("b", now, now * 1000, 30000, 4).empty());

  // One renewal holds the whole batch past its first lease, when the run
  // not renewed is taken over.
  EXPECT_EQ(store_.RenewAll(a[0].Token, (now + 20) * 1000, 30000), 4);
  const std::vector<TClaim> over = store_.ClaimSome("c", now + 40, (now + 40) * 1000, 30000, 4);
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0].JobId, jobs[4]);
  EXPECT_EQ(over[0].Attempt, 2);

  // The last two are given back unbegun: they wait again, and the claim
  // that takes them counts its attempt as their first.
  store_.Release({a[2], a[3]});
  const std::vector<TClaim> again = store_.ClaimSome("b", now + 41, (now + 41) * 1000, 30000, 4);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].JobId, jobs[2]);
  EXPECT_EQ(again[0].Attempt, 1);
  store_.Release({a[2]});  // no longer the claim's: left with b
  EXPECT_EQ(RunsOf(jobs[2]).front().substr(0, 3), "1 R");

  // Ends recorded together: those a's claim still holds, not those b took.
  const std::vector<bool> kept = store_.FinishAll(
      {{a[0], true, "a0", {}}, {a[2], true, "lost", {}}, {a[1], false, "a1", {}}}, now + 42);
  EXPECT_EQ(kept, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(store_.Runs(jobs[0])[0].Status, "D");
  EXPECT_EQ(store_.Runs(jobs[1])[0].Status, "F");
  EXPECT_EQ(store_.Runs(jobs[1])[0].Message, "a1");
  EXPECT_EQ(store_.Runs(jobs[2])[0].Status, "R");
  EXPECT_EQ(JobStatus(jobs[0]), "F");  // a job that runs once ends with its run
  EXPECT_TRUE(store_.FinishAll({{again[0], true, "b", {}}}, now + 43).front());
  EXPECT_EQ(store_.Runs(jobs[2])[0].Message, "b");
}

TEST_F(RunStoreTest, ARunWhoseRunnerDiedIsTakenOverAndEndsOnce) {
  const std::string job = AddJob(Request(0, Values({Variant("ok")})), 0);
  const int64_t now = At("2026-12-13 12:00:00");
  store_.Plan(now);
  const std::optional<TClaim> a = store_.Claim("a", now, now * 1000, 30000);
  ASSERT_TRUE(a);
  // Within its lease, a renewing runner keeps it.
  EXPECT_FALSE(store_.Claim("b", now + 20, (now + 20) * 1000, 30000));
  EXPECT_TRUE(store_.Renew(*a, (now + 20) * 1000, 30000));
  EXPECT_FALSE(store_.Claim("b", now + 40, (now + 40) * 1000, 30000));
  // Its runner stops renewing: after the lease another takes it over.
  const std::optional<TClaim> b = store_.Claim("b", now + 60, (now + 60) * 1000, 30000);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Attempt, 2);
  EXPECT_NE(b->Token, a->Token);
  EXPECT_FALSE(store_.Renew(*a, (now + 61) * 1000, 30000));
  EXPECT_FALSE(store_.Finish(*a, true, "from a", {}, now + 61));  // too late: not recorded
  EXPECT_TRUE(store_.Finish(*b, true, "from b", {}, now + 62));
  EXPECT_FALSE(store_.Finish(*b, true, "again", {}, now + 63));
  const std::vector<TRunInfo> runs = store_.Runs(job);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Message, "from b");
  EXPECT_EQ(runs[0].Attempts, 2);

  // A run whose runners keep dying fails after the last attempt.
  const std::string doomed = AddJob(Request(0, Values({Variant("ok")})), 0);
  store_.Plan(now);
  int64_t t = now;
  for (int i = 0; i < kMaxAttempts; ++i) {
    t += 60;
    ASSERT_TRUE(store_.Claim("x", t, t * 1000, 30000)) << i;
  }
  t += 60;
  EXPECT_FALSE(store_.Claim("x", t, t * 1000, 30000));
  store_.Plan(t);
  EXPECT_EQ(store_.Runs(doomed)[0].Status, "F");
  EXPECT_NE(store_.Runs(doomed)[0].Message.find(Utf8("不再重试")), std::string::npos);
  EXPECT_EQ(JobStatus(doomed), "F");
}

TEST_F(RunStoreTest, ASeriesMakesEachNextRunWithItsDates) {
  const Variant values = Values({Variant("ok"), Variant("20261201")});
  const std::string job =
      AddJob(Periodic(values, Schedule("09:30", Weekly("1", 5), Times("20261218", "3")),
                      {SingleDate(2, -1)}),
             2, "2026-12-18 09:30:00");
  int64_t now = At("2026-12-18 09:30:00");
  store_.Plan(now);
  std::vector<std::string> dates;
  for (int run = 1; run <= 3; ++run) {
    const std::optional<TClaim> claim = store_.Claim("a", now, now * 1000, 30000);
    ASSERT_TRUE(claim) << run;
    const TRunOrder order = store_.Order(*claim);
    EXPECT_EQ(order.JobKey, job.substr(0, 8) + "000" + std::to_string(run));
    // The first run's values as sent; later runs' moved to their dates.
    dates.push_back(claim->RunDate + ":" + platform::VarToStr(order.Args[5][2]));
    ASSERT_TRUE(store_.Finish(*claim, true, "ok", {}, now + 5));
    if (run < 3) {
      ASSERT_EQ(store_.Claim("a", now + 5, (now + 5) * 1000, 30000), std::nullopt);
      now = *store_.NextDue();
    }
  }
  EXPECT_EQ(dates, (std::vector<std::string>{"20261218:20261201", "20261225:20261224",
                                             "20270101:20261231"}));
  EXPECT_EQ(RunsOf(job),
            (std::vector<std::string>{"1 D 2026-12-18 09:30:00", "2 D 2026-12-25 09:30:00",
                                      "3 D 2027-01-01 09:30:00"}));
  EXPECT_EQ(JobStatus(job), "F");  // three runs: the series ended
}

TEST_F(RunStoreTest, ARunIsMadeInTheLanguageOfTheUserWhoSubmittedIt) {
  // The interface code pages the users' desktops recorded at their logins.
  for (const auto& [user, codePage] : {std::pair{"BIG5USER", "950"}, std::pair{"ENUSER", "437"},
                                       std::pair{"GBUSER", "936"}, std::pair{"ODDUSER", "1252"}})
    db_.Execute("INSERT INTO user_code_page (user_id, code_page) VALUES (?, ?)",
                {std::string(user), std::string(codePage)});
  const struct {
    const char* User;
    int Mode;
    const char* CodePage;  // the work library's last argument
  } cases[] = {
      {"big5user", 0, "950"},  // queued; users compare without regard to case
      {"BIG5USER", 2, "950"},  // timed
      {"ENUSER", 0, "437"},   {"GBUSER", 0, "936"},
      {"NOBODY", 0, "936"},   // no language recorded: GB
      {"ODDUSER", 0, "936"},  // none the suite has: GB
  };
  int64_t now = At("2026-12-13 12:00:00");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.User);
    AddJob(Request(c.Mode, Values({Variant("ok")})), c.Mode,
           c.Mode == 2 ? "2026-12-13 12:00:00" : "", c.User);
    store_.Plan(now);
    const std::optional<TClaim> claim = store_.Claim("a", now, now * 1000, 30000);
    ASSERT_TRUE(claim);
    const Variant args = store_.Order(*claim).Args;
    EXPECT_EQ(platform::VarToStr(args[args.HighBound()]), c.CodePage);
    ASSERT_TRUE(store_.Finish(*claim, true, "ok", {}, now));
  }

  // A later run of a series too.
  const std::string series =
      AddJob(Periodic(Values({Variant("ok")}), Schedule("09:30", Daily("1"), NoEnd("20261218"))), 2,
             "2026-12-18 09:30:00", "BIG5USER");
  now = At("2026-12-18 09:30:00");
  store_.Plan(now);
  for (int run = 1; run <= 2; ++run) {
    const std::optional<TClaim> claim = store_.Claim("a", now, now * 1000, 30000);
    ASSERT_TRUE(claim) << run;
    EXPECT_EQ(claim->JobId, series);
    const Variant args = store_.Order(*claim).Args;
    EXPECT_EQ(platform::VarToStr(args[args.HighBound()]), "950") << run;
    ASSERT_TRUE(store_.Finish(*claim, true, "ok", {}, now));
    now = *store_.NextDue();
  }
}

TEST_F(RunStoreTest, CancellingAndStoppingEndASeries) {
  const Variant values = Values({Variant("ok")});
  const Variant daily = Periodic(values, Schedule("09:30", Daily("1"), NoEnd("20261218")));
  const std::string cancelled = AddJob(daily, 2, "2026-12-18 09:30:00");
  const std::string stopped = AddJob(daily, 2, "2026-12-18 09:30:00");
  const std::string broken = AddJob(
      Periodic(values, Schedule("09:30", Daily("0"), NoEnd("20261218"))), 2, "2026-12-18 09:30:00");
  const int64_t now = At("2026-12-18 09:30:00");
  store_.Plan(now);
  // A series that cannot run fails at once, saying why.
  EXPECT_EQ(RunsOf(broken), std::vector<std::string>{"1 F 2026-12-18 09:30:00"});
  EXPECT_NE(store_.Runs(broken)[0].Message.find(Utf8("天数")), std::string::npos);
  EXPECT_EQ(JobStatus(broken), "F");

  EXPECT_TRUE(store_.Cancel(cancelled, now));
  EXPECT_EQ(RunsOf(cancelled), std::vector<std::string>{"1 C 2026-12-18 09:30:00"});
  EXPECT_TRUE(store_.StopSeries(stopped));
  const std::optional<TClaim> claim = store_.Claim("a", now, now * 1000, 30000);
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->JobId, stopped);  // the run made still runs
  ASSERT_TRUE(store_.Finish(*claim, true, "ok", {}, now + 5));
  EXPECT_EQ(RunsOf(stopped), std::vector<std::string>{"1 D 2026-12-18 09:30:00"});  // no next
  EXPECT_FALSE(store_.Cancel("nosuchjob", now));
  EXPECT_FALSE(store_.StopSeries("nosuchjob"));
}

// The runner's workers, with the test work library in host processes.
class RunnerTest : public RunStoreTest {
 protected:
  RunnerTest() { std::filesystem::create_directories(install_.Folder() + "Reports"); }
  int RunAll(int timeLimit = 30, int64_t leaseMs = 30000, std::function<int64_t()> nowMs = nullptr,
             int workers = 2, int64_t hostMemoryMb = kDefaultHostMemoryMb) {
    TRunnerOptions options;
    options.HostMemoryMb = hostMemoryMb;
    options.NowMs = std::move(nowMs);
    options.LeaseMs = leaseMs;
    options.Database = install_.DatabaseFile();
    options.HostProgram = VK_BIN_DIR "/vkrunner";
    options.WorkFolders = {install_.Folder() + "S_PKG/", VK_TEST_MODULE_DIR};
    options.OutputFolder = install_.Folder() + "Reports/";
    options.Workers = workers;
    options.TimeLimitSeconds = timeLimit;
    options.UntilIdle = true;
    options.PollMs = 10;
    return TRunner(options).Run();
  }
  // A job whose first value tells the test work library what to do, and how
  // its one run is to end.
  struct RunCase {
    const char* what;
    std::string first;
    const char* status;
    const char* says;  // part of the run's message
  };
  std::vector<std::string> AddJobs(const std::vector<RunCase>& cases) {
    std::vector<std::string> jobs;
    for (const RunCase& c : cases)
      jobs.push_back(AddJob(Request(0, Values({Variant(c.first)})), 0));
    return jobs;
  }
  void ExpectRuns(const std::vector<std::string>& jobs, const std::vector<RunCase>& cases) {
    for (size_t i = 0; i < jobs.size(); ++i) {
      const std::vector<TRunInfo> runs = store_.Runs(jobs[i]);
      ASSERT_EQ(runs.size(), 1u) << cases[i].what;
      EXPECT_EQ(runs[0].Status, cases[i].status) << cases[i].what << ": " << runs[0].Message;
      EXPECT_NE(runs[0].Message.find(Utf8(cases[i].says)), std::string::npos)
          << cases[i].what << ": " << runs[0].Message;
    }
  }
  platform::test::ScopedEnv registry_{"VRK_REGISTRY", install_.RegistryFile().c_str()};
};

TEST_F(RunnerTest, AWorkLibraryThatFailsCrashesOrHangsFailsOnlyItsRun) {
  const std::string reports = install_.Folder() + "Reports/";
  const std::vector<RunCase> cases = {
      {"a run", "ok", "D", "ran "},
      {"a refusal", "fail", "F", "refused the run"},
      {"a crash", "crash", "F", "进程结束"},
      {"a hang", "hang", "F", "超过时间限制 1 秒"},
      {"outputs", "write:" + reports, "D", "ran "},
  };
  const std::vector<std::string> jobs = AddJobs(cases);
  EXPECT_EQ(RunAll(1), 5);
  ExpectRuns(jobs, cases);
  for (size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(JobStatus(jobs[i]), "F") << cases[i].what;
  EXPECT_EQ(store_.Runs(jobs[4])[0].Outputs,
            std::vector<std::string>{reports + "TEST-" + jobs[4].substr(0, 8) + "0001-DS.html"});
  EXPECT_TRUE(store_.Runs(jobs[0])[0].Outputs.empty());

  // A program without a work library.
  db_.Execute("UPDATE job SET program_code = 'NONE' WHERE job_id = ?", {jobs[0]});
  const std::string orphan = AddJob(Request(0, Values({Variant("ok")})), 0);
  db_.Execute("UPDATE job SET program_code = 'NONE' WHERE job_id = ?", {orphan});
  EXPECT_EQ(RunAll(), 1);
  EXPECT_NE(store_.Runs(orphan)[0].Message.find("NONES.DLL"), std::string::npos);
}

// Each output a run records is kept in the database with the file's exact
// bytes, for the machines that share it; a copy the database cannot take
// leaves the run done with its outputs recorded, its message saying so.
TEST_F(RunnerTest, ARunsOutputsAreKeptInTheDatabase) {
  const std::string reports = install_.Folder() + "Reports/";
  const auto file = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const char* const unkept = "输出文件无法保存到服务器";
  const std::string kept = AddJob(Request(0, Values({Variant("write:" + reports)})), 0);
  EXPECT_EQ(RunAll(), 1);
  std::vector<TRunInfo> runs = store_.Runs(kept);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].Outputs.size(), 1u);
  const std::string name = platform::ExtractFileName(runs[0].Outputs[0]);
  EXPECT_EQ(suitedb::RunOutputParts(db_, kept, 1, name).Parts, 1);
  EXPECT_EQ(suitedb::ReadRunOutputPart(db_, kept, 1, name, 0), file(runs[0].Outputs[0]));
  EXPECT_EQ(file(runs[0].Outputs[0]), "<html></html>");
  EXPECT_EQ(runs[0].Message.find(Utf8(unkept)), std::string::npos) << runs[0].Message;

  // A table in its place that takes nothing.
  db_.ExecScript(
      "DROP TABLE run_output; CREATE VIEW run_output AS SELECT job_id, run_no, '' AS name, "
      "0 AS part, '' AS bytes FROM job_run WHERE 0 = 1");
  const std::string refused = AddJob(Request(0, Values({Variant("write:" + reports)})), 0);
  EXPECT_EQ(RunAll(), 1);
  runs = store_.Runs(refused);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Status, "D");
  EXPECT_EQ(runs[0].Outputs.size(), 1u);
  EXPECT_NE(runs[0].Message.find("ran "), std::string::npos) << runs[0].Message;
  EXPECT_NE(runs[0].Message.find(Utf8(unkept)), std::string::npos) << runs[0].Message;
}

// The report file, the HTML and the workbook are each recorded and kept.
TEST_F(RunnerTest, EveryKindOfOutputIsRecordedAndKept) {
  const std::string reports = install_.Folder() + "Reports/";
  const std::string job = AddJob(Request(0, Values({Variant("write-each:" + reports)})), 0);
  EXPECT_EQ(RunAll(), 1);
  const std::vector<TRunInfo> runs = store_.Runs(job);
  ASSERT_EQ(runs.size(), 1u);
  std::vector<std::string> extensions;
  for (const std::string& output : runs[0].Outputs) {
    const std::string name = platform::ExtractFileName(output);
    const std::string extension = name.substr(name.rfind('.'));
    extensions.push_back(extension);
    EXPECT_EQ(suitedb::ReadRunOutputPart(db_, job, 1, name, 0), extension);
  }
  EXPECT_EQ(extensions, (std::vector<std::string>{".pdf", ".html", ".xlsx"}));
}

// Running out of memory ends only the run: a library that gets
// std::bad_alloc, one that takes memory until its host's limit stops it,
// and a host the kernel kills fail with their reason, and the worker goes on
// with a new host (one worker: the runs after them share it).
TEST_F(RunnerTest, RunningOutOfMemoryFailsOnlyItsRun) {
  if (!HostMemoryLimitApplies()) GTEST_SKIP() << "no memory limit under a sanitizer";
  const std::vector<RunCase> cases = {
      {"a run before", "ok", "D", "ran "},
      {"bad_alloc", "alloc", "F", "内存不足：std::bad_alloc"},
      {"after bad_alloc", "ok", "D", "ran "},
      {"a hog", "hog", "F", "内存不足"},
      {"after the hog", "ok", "D", "ran "},
      {"killed", "killed", "F", "被系统强行终止（信号 9"},
      {"after the kill", "ok", "D", "ran "},
  };
  const std::vector<std::string> jobs = AddJobs(cases);
  EXPECT_EQ(RunAll(60, 30000, nullptr, 1, 512), static_cast<int>(cases.size()));
  ExpectRuns(jobs, cases);
  // The hog was stopped by the limit, which its message names.
  EXPECT_NE(store_.Runs(jobs[3])[0].Message.find("512 MiB"), std::string::npos)
      << store_.Runs(jobs[3])[0].Message;
}

// A job's user names the run's output files: a user that is no plain name
// fails the run before the work library runs, and nothing is written.
TEST_F(RunnerTest, AUserThatCannotNameAFileFailsTheRunAndWritesNothing) {
  namespace fs = std::filesystem;
  const std::string reports = install_.Folder() + "Reports/";
  const auto outputs = [this] {
    std::set<std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(install_.Folder()))
      if (f.path().extension() == ".html") files.insert(f.path().string());
    return files;
  };
  const std::vector<std::string> hostile = install_.HostileNames();
  // The job's user, as the report server stores it, and the request's.
  const auto add = [this, &reports](const std::string& user) {
    Variant request = Request(0, Values({Variant("write:" + reports)}));
    Variant env = request[0];
    env[5] = Variant(user);
    request[0] = env;
    return AddJob(request, 0, "", user);
  };
  std::vector<std::string> jobs;
  for (const std::string& user : hostile) {
    jobs.push_back(add(user));
    // The folders the unchecked name would have gone through.
    std::error_code ignored;
    fs::create_directories(
        fs::path(reports + "TEST-" + jobs.back().substr(0, 8) + "0001-" + user).parent_path(),
        ignored);
  }
  const std::string plain = add("u-1_A");
  EXPECT_EQ(RunAll(), 7);
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE("\"" + hostile[i] + "\"");
    const std::vector<TRunInfo> runs = store_.Runs(jobs[i]);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Status, "F");
    EXPECT_NE(runs[0].Message.find("user"), std::string::npos) << runs[0].Message;
    EXPECT_TRUE(runs[0].Outputs.empty());
  }
  const std::string written = reports + "TEST-" + plain.substr(0, 8) + "0001-u-1_A.html";
  EXPECT_EQ(store_.Runs(plain)[0].Outputs, std::vector<std::string>{written});
  EXPECT_EQ(outputs(), std::set<std::string>{written});
}

// A runner leaves its beat, by its clock, for the server to see it work;
// a beat of the day before goes.
TEST_F(RunnerTest, ARunnerRecordsThatItWorks) {
  const int64_t now = 1789000000;
  db_.Execute(
      "INSERT INTO runner_beat (runner, beat_at) VALUES ('vkrunner:1', ?), "
      "('vkrunner:2', ?)",
      {now - 90000, now - 600});
  RunAll(30, 30000, [now] { return now * 1000; });
  EXPECT_EQ(db_.QueryText("SELECT count(*) FROM runner_beat", {}), "2");
  EXPECT_EQ(db_.QueryText("SELECT max(beat_at) FROM runner_beat", {}), std::to_string(now));
  EXPECT_EQ(db_.QueryText("SELECT count(*) FROM runner_beat WHERE runner = 'vkrunner:2'", {}), "1");
}

TEST_F(RunnerTest, ALongRunKeepsItsLeaseWhileItWorks) {
  const std::string job = AddJob(Request(0, Values({Variant("sleep:2000")})), 0);
  int taken = 0;
  std::thread other([&] {
    // Another runner keeps trying while the run works.
    suitedb::Database db = install_.Open();
    TRunStore store(db);
    for (int i = 0; i < 25; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
      if (store.Claim("other", ms / 1000, ms, 30000)) ++taken;
    }
  });
  EXPECT_EQ(RunAll(30, 600), 1);  // a lease of 0.6 s, the run 2 s
  other.join();
  EXPECT_EQ(taken, 0);
  const std::vector<TRunInfo> runs = store_.Runs(job);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Status, "D");
  EXPECT_EQ(runs[0].Attempts, 1);
}

}  // namespace
}  // namespace jobrunner
