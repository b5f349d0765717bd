// The job runner with the tests' work library doing nothing, over the
// embedded database (one SQLite file) and over a shared one (a PostgreSQL
// server of the measurement's own, committing durably), measured in the
// same run:
//   - runs a second with two workers, N queued jobs run to the end (goal:
//     at least 1,000 on either);
//   - how late a run starts after its due time, M timed jobs due over the
//     next few seconds, the runner polling as it does by default (goal: all
//     within 1 s, p99 within 1 s).
//
//   runner_bench [--runs N] [--timed M]   (N default 3000, M default 200)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/SysUtils.h"
#include "suite/db/Seed.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/server/JobRunner/LocalTime.h"
#include "suite/server/JobRunner/Runner.h"

namespace {

using platform::Variant;
using Clock = std::chrono::steady_clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A request of the tests' program TEST whose first value tells the work
// library what to do; generation Mode.
std::string Request(int mode, const std::string& what) {
  Variant env = platform::VarArrayCreate({{1, 14}});
  env[1] = Variant("TEST");
  env[4] = Variant("VRK");
  env[5] = Variant("DS");
  env[9] = Variant("R");
  env[10] = Variant(int32_t{mode});
  env[13] = Variant(int32_t{2});
  env[14] = Variant("A");
  Variant values = platform::VarArrayCreate({{1, 1}});
  values[1] = Variant(what);
  return suitedb::VariantToJsonText(
      platform::VarArrayOf({env, platform::VarArrayOf({Variant("c")}), values}));
}

void AddJobs(suitedb::Database& db, int count, int mode, const std::string& what,
             const std::function<std::string(int)>& runAt) {
  suitedb::Transaction t(db);
  const int64_t base =
      std::stoll(db.QueryText("SELECT coalesce(max(seq), 0) FROM job", {}).value_or("0"));
  for (int i = 1; i <= count; ++i) {
    char id[48];
    std::snprintf(id, sizeof id, "%08lld20261213000000", static_cast<long long>(base + i));
    db.Execute(
        "INSERT INTO job (seq, job_id, operation, user_id, program_code, gen_mode, status, "
        "created_at, run_at, updated_at, request_json) VALUES (?, ?, 'Request', 'DS', 'TEST', ?, "
        "'Q', '', ?, '', ?)",
        {base + i, std::string(id), int64_t{mode}, runAt(i), Request(mode, what)});
  }
  t.Commit();
}

jobrunner::TRunnerOptions Options(const suitedb::TestInstallation& install) {
  jobrunner::TRunnerOptions o;
  o.Database = install.DatabaseFile();
  o.HostProgram = platform::ProgramFolder() + "vkrunner";
  o.WorkFolders = {platform::ProgramFolder() + "jobrunner-testlib/"};
  o.OutputFolder = install.Folder();
  o.Workers = 2;
  return o;
}

int Measure(suitedb::Engine engine, const char* name, int runs, int timed, double& rate);

}  // namespace

int main(int argc, char** argv) {
  int runs = 3000, timed = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--runs") runs = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--timed") timed = std::atoi(argv[i + 1]);
  }
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // Commits on the database server reach the disk, as a company's would.
  ::setenv("VK_PG_DURABLE", "1", 1);
  int failed = 0;
  double rates[2] = {0, 0};
  for (const suitedb::Engine engine : {suitedb::Engine::SQLite, suitedb::Engine::PostgreSQL}) {
    const char* name = engine == suitedb::Engine::SQLite ? "SQLite" : "PostgreSQL";
    failed |= Measure(engine, name, runs, timed, rates[engine == suitedb::Engine::PostgreSQL]);
  }
  std::printf("throughput on PostgreSQL / on SQLite: %.2f\n", rates[1] / rates[0]);
  return failed;
}

namespace {

int Measure(suitedb::Engine engine, const char* name, int runs, int timed, double& rate) {
  {
    suitedb::TestInstallation install(platform::ProgramFolder(), 0.05, engine);
    suitedb::Database db = install.Open();
    suitedb::EnsureRunTables(db);
    AddJobs(db, runs, 0, "ok", [](int) { return std::string(); });
    jobrunner::TRunnerOptions o = Options(install);
    o.UntilIdle = true;
    o.PollMs = 5;
    const auto start = Clock::now();
    const int ended = jobrunner::TRunner(o).Run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rate = ended / seconds;
    std::printf(
        "%s throughput: %d runs in %.2f s with 2 workers: %.0f runs a second "
        "(goal at least 1000: %.2f of it)\n",
        name, ended, seconds, rate, rate / 1000);
  }
  {
    suitedb::TestInstallation install(platform::ProgramFolder(), 0.05, engine);
    suitedb::Database db = install.Open();
    suitedb::EnsureRunTables(db);
    const std::string stamps = install.Folder() + "stamps.txt";
    const int64_t first = NowMs() / 1000 + 2;
    std::map<std::string, int64_t> due;  // job key -> due instant (ms)
    AddJobs(db, timed, 2, "stamp:" + stamps,
            [&](int i) { return jobrunner::LocalText(jobrunner::InstantToLocal(first + i % 4)); });
    jobrunner::TRunnerOptions o = Options(install);
    jobrunner::TRunner runner(o);
    std::thread work([&runner] { runner.Run(); });
    while (std::stoll(
               db.QueryText("SELECT count(*) FROM job_run WHERE status = 'D'", {}).value_or("0")) <
           timed)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    runner.Stop();
    work.join();
    std::vector<double> late;
    suitedb::Statement q = db.Prepare("SELECT job_id, due_at FROM job_run");
    while (q.Step()) due[q.ColumnText(0).substr(0, 8) + "0001"] = q.ColumnInt(1) * 1000;
    std::ifstream in(stamps);
    std::string key;
    int64_t ms = 0;
    while (in >> key >> ms) late.push_back((ms - due[key]) / 1000.0);
    std::sort(late.begin(), late.end());
    if (late.empty()) {
      std::printf("%s latency: no run stamped\n", name);
      return 1;
    }
    const auto at = [&late](double q) {
      return late[std::min(late.size() - 1, static_cast<size_t>(q * late.size()))];
    };
    const long within = std::count_if(late.begin(), late.end(), [](double s) { return s <= 1.0; });
    std::printf(
        "%s start latency of %zu timed runs: median %.3f s, p99 %.3f s, max %.3f s; "
        "%ld of %zu within 1 s (goal all); p99 goal 1 s: %.2f of it\n",
        name, late.size(), at(0.5), at(0.99), late.back(), within, late.size(), at(0.99));
  }
  return 0;
}

}  // namespace
