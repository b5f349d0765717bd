/*
 * Runs due jobs from the suite's database. Run starts a notice thread and the worker threads. Each
 * worker plans due runs and claims one with a lease, then finds the work library and runs it in
 * its own TModuleHost. While the run lasts, a THeartbeat renews the lease on a separate
 * connection; once the heartbeat has stopped, the worker records the run's end with Finish. ended_
 * and stop_ are shared by all workers.
 */
#include "suite/JobRunner/Runner.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "outside/ServerModule.h"
#include "platform/core/SysUtils.h"
#include "suite/JobRunner/ModuleHost.h"
#include "suite/JobRunner/Notices.h"
#include "suite/JobRunner/RunStore.h"
#include "suite/db/Text.h"

namespace jobrunner {

using suitedb::U8;

namespace {

// Renews a claim's lease on a connection of its own until it is told to
// stop. A renewal that finds the run no longer the claim's changes nothing:
// the run's end is then not recorded either.
class THeartbeat {
 public:
  // The thread captures copies of the name, the claim and the clock, so it does not depend on the
  // caller's references. It renews every third of the lease: a 60000 ms lease is renewed every
  // 20000 ms, which leaves room for a renewal that fails.
  THeartbeat(const std::string& database, const TClaim& claim, int64_t leaseMs,
             std::function<int64_t()> nowMs)
      : thread_([this, database, claim, leaseMs, nowMs] {
          suitedb::Database db = suitedb::Database::Open(database);
          TRunStore store(db);
          std::unique_lock lock(mutex_);
          while (!done_) {
            // The predicate makes wait_for return true as soon as done_ is set, so the destructor
            // does not wait out the interval.
            if (wake_.wait_for(lock, std::chrono::milliseconds(leaseMs / 3),
                               [this] { return done_; }))
              break;
            // The mutex is released during Renew, so the destructor can set done_ while a slow
            // database call is under way; it is taken again before done_ is tested.
            lock.unlock();
            try {
              store.Renew(claim, nowMs(), leaseMs);
            } catch (const std::exception&) {
              // A busy database: the next beat tries again.
            }
            lock.lock();
          }
        }) {}
  // done_ is set under the mutex so the thread cannot miss it between its predicate check and its
  // wait. The join means no renewal can follow the destructor.
  ~THeartbeat() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  // thread_ is declared last so that the mutex, the condition variable and done_ exist before the
  // thread starts.
  std::thread thread_;
};

}  // namespace

// The folders are tried in the order given and the first hit wins. A folder needs its trailing
// delimiter, because the name is simply appended: "/w/" and code "AB" give "/w/ABS.DLL". The
// result is "" when no folder holds the file.
std::string FindWorkLibrary(const std::vector<std::string>& folders,
                            const std::string& programCode) {
  const std::string name = programCode + "S.DLL";
  for (const std::string& folder : folders)
    if (platform::FileExists(folder + name)) return folder + name;
  return "";
}

TRunner::TRunner(TRunnerOptions options) : options_(std::move(options)) {
  // A no-op logger lets every call site log without a null check.
  if (!options_.Log) options_.Log = [](const std::string&) {};
}

int64_t TRunner::NowMs() const {
  // An injected clock, such as the fixed one from --now, takes precedence over the system clock.
  if (options_.NowMs) return options_.NowMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int TRunner::Run() {
  std::atomic<bool> working{true};
  // The notices of the runs that end go out beside the work; with
  // UntilIdle the last ones once the workers are done.
  std::thread notices([this, &working] {
    const std::string owner = options_.Name + ":" + std::to_string(::getpid()) + ":notices";
    try {
      suitedb::Database db = suitedb::Database::Open(options_.Database);
      for (;;) {
        // working is read before sending, so once the workers have finished there is one more full
        // pass, which sends the last notices.
        const bool last = !working;
        try {
          const int64_t nowMs = NowMs();
          SendDueNotices(db, owner, nowMs / 1000, nowMs, options_.NoticeLeaseMs);
        } catch (const std::exception& e) {
          options_.Log(owner + U8(u8": 无法送出通知：") + e.what());
        }
        if (last || stop_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.PollMs));
      }
    } catch (const std::exception& e) {
      options_.Log(owner + ": " + e.what());
    }
  });
  std::vector<std::thread> workers;
  // At least one worker runs even when Workers is zero or negative.
  for (int i = 0; i < std::max(1, options_.Workers); ++i)
    workers.emplace_back([this, i] { Work(i); });
  for (std::thread& w : workers) w.join();
  working = false;
  notices.join();
  return ended_;
}

void TRunner::Work(int index) {
  const std::string owner =
      options_.Name + ":" + std::to_string(::getpid()) + ":" + std::to_string(index);
  suitedb::Database db = suitedb::Database::Open(options_.Database);
  TRunStore store(db);
  TModuleHost host(options_.HostProgram);
  // MaxRuns 0 means no limit. ended_ is shared, so the limit counts the runs of all workers
  // together.
  while (!stop_ && (options_.MaxRuns == 0 || ended_ < options_.MaxRuns)) {
    std::optional<TClaim> claim;
    try {
      const int64_t nowMs = NowMs();
      // Planning comes before claiming, so runs that have just become due can be claimed in the
      // same pass. Schedules use seconds, leases use milliseconds.
      store.Plan(nowMs / 1000);
      claim = store.Claim(owner, nowMs / 1000, nowMs, options_.LeaseMs);
    } catch (const std::exception& e) {
      options_.Log(owner + U8(u8": 无法取得作业：") + e.what());
    }
    // A failed claim is treated like finding no work, so with UntilIdle the worker ends.
    if (!claim) {
      if (options_.UntilIdle) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(options_.PollMs));
      continue;
    }
    TRunResult result;
    std::vector<std::string> outputs;
    {
      // The heartbeat ends with this block, so the lease is no longer renewed by the time Finish
      // records the end.
      const THeartbeat beat(options_.Database, *claim, options_.LeaseMs,
                            [this] { return NowMs(); });
      try {
        const TRunOrder order = store.Order(*claim);
        const std::string library = FindWorkLibrary(options_.WorkFolders, order.ProgramCode);
        if (library.empty()) {
          result = {false, U8(u8"找不到报表程序 ") + order.ProgramCode + "S.DLL"};
        } else {
          result = host.Run(library, order.Args, options_.TimeLimitSeconds);
          for (const char* extension : {".pdf", ".html"}) {
            const std::string file =
                options_.OutputFolder +
                Outside::ReportOutputName(order.ProgramCode, order.JobKey, order.UserId, extension);
            // Output files are listed only for a successful run, and only those that exist.
            if (result.Done && platform::FileExists(file)) outputs.push_back(file);
          }
        }
      } catch (const std::exception& e) {
        // Any error while ordering or running becomes a failed result with its text, so the run is
        // still finished.
        result = {false, e.what()};
      }
    }
    try {
      // Finish returns false when the run is no longer this claim's; such a run is not counted and
      // the worker only logs it.
      if (store.Finish(*claim, result.Done, result.Message, outputs, NowMs() / 1000))
        ++ended_;
      else
        options_.Log(owner + U8(u8": 作业 ") + claim->JobId + " #" + std::to_string(claim->RunNo) +
                     U8(u8" 已由别的程序接手，本次结果不记录"));
    } catch (const std::exception& e) {
      options_.Log(owner + U8(u8": 无法记录作业结果：") + e.what());
    }
  }
}

}  // namespace jobrunner
