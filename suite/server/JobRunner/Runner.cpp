#include "suite/server/JobRunner/Runner.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "outside/ServerModule.h"
#include "platform/core/SysUtils.h"
#include "runtime/JobRequest.h"
#include "suite/db/RunOutputs.h"
#include "suite/db/Seed.h"
#include "suite/db/Text.h"
#include "suite/server/JobRunner/ModuleHost.h"
#include "suite/server/JobRunner/Notices.h"
#include "suite/server/JobRunner/RunStore.h"

namespace jobrunner {

using suitedb::U8;

namespace {

// How often a runner records that it works (TRunStore::Beat).
constexpr int64_t kBeatIntervalMs = 10000;

// How many runs a worker claims at once at most, and how short a run must
// be for the worker to take more than one.
constexpr int kMostClaims = 16;
constexpr auto kQuickRun = std::chrono::milliseconds(100);

// A worker's heart: while the worker holds claimed runs it renews their
// lease, on a connection of its own, every third of the lease. A renewal
// that finds a run no longer the claim's changes nothing: the run's end is
// then not recorded either.
class THeartbeat {
 public:
  THeartbeat(const std::string& database, int64_t leaseMs, std::function<int64_t()> nowMs)
      : thread_([this, database, leaseMs, nowMs] {
          std::optional<suitedb::Database> db;
          std::optional<TRunStore> store;
          std::unique_lock lock(mutex_);
          while (!done_) {
            if (!token_) {
              wake_.wait(lock, [this] { return done_ || token_; });
              continue;
            }
            const std::string token = *token_;
            if (wake_.wait_for(lock, std::chrono::milliseconds(leaseMs / 3),
                               [this, &token] { return done_ || !token_ || *token_ != token; }))
              continue;
            lock.unlock();
            try {
              if (!db) {
                db.emplace(suitedb::Database::Open(database));
                store.emplace(*db);
              }
              store->RenewAll(token, nowMs(), leaseMs);
            } catch (const std::exception&) {
              // A busy database: the next beat tries again.
            }
            lock.lock();
          }
        }) {}
  ~THeartbeat() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  /* Beats for the runs claimed under Token, or (nullopt) for nothing. */
  void Hold(std::optional<std::string> token) {
    {
      std::lock_guard lock(mutex_);
      token_ = std::move(token);
    }
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::optional<std::string> token_;
  std::thread thread_;
};

// The run store on Db, its tables made sure of. The database may go away
// between opening and this first statement (its server restarting): that
// is waited out as at the start, statement by statement, until Stopped
// says the runner stops (nullopt then).
std::optional<TRunStore> OpenStore(suitedb::Database& db, const std::string& owner,
                                   const std::function<void(const std::string&)>& log,
                                   const std::function<bool()>& stopped, int pollMs) {
  for (;;) {
    try {
      return std::optional<TRunStore>(std::in_place, db);
    } catch (const std::exception& e) {
      log(owner + U8(u8": 无法准备作业表：") + e.what());
    }
    if (stopped()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(pollMs, 250)));
  }
}

}  // namespace

std::string FindWorkLibrary(const std::vector<std::string>& folders,
                            const std::string& programCode) {
  const std::string name = programCode + "S.DLL";
  for (const std::string& folder : folders)
    if (platform::FileExists(folder + name)) return folder + name;
  return "";
}

TRunner::TRunner(TRunnerOptions options) : options_(std::move(options)) {
  if (!options_.Log) options_.Log = [](const std::string&) {};
}

int64_t TRunner::NowMs() const {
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
      suitedb::Database db = suitedb::Database::OpenWhenReachable(
          options_.Database, [&](const std::string& line) { options_.Log(owner + ": " + line); },
          [this] { return stop_.load(); });
      std::optional<TRunStore> opened = OpenStore(
          db, owner, options_.Log, [this] { return stop_.load(); }, options_.PollMs);
      if (!opened) return;
      TRunStore& store = *opened;
      const std::string runner = options_.Name + ":" + std::to_string(::getpid());
      std::optional<int64_t> beatAt;
      for (;;) {
        const bool last = !working;
        try {
          const int64_t nowMs = NowMs();
          // Seen working, however long the workers' runs take.
          if (!beatAt || nowMs - *beatAt >= kBeatIntervalMs || nowMs < *beatAt) {
            store.Beat(runner, nowMs / 1000);
            beatAt = nowMs;
          }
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
  std::optional<suitedb::Database> opened;
  try {
    opened.emplace(suitedb::Database::OpenWhenReachable(
        options_.Database, [&](const std::string& line) { options_.Log(owner + ": " + line); },
        [this] { return stop_.load(); }));
  } catch (const std::exception& e) {
    options_.Log(owner + ": " + e.what());
    return;
  }
  suitedb::Database& db = *opened;
  try {
    db.Listen(suitedb::kNewJobChannel);
  } catch (const std::exception& e) {
    options_.Log(owner + ": " + e.what());  // polling alone finds the jobs
  }
  std::optional<TRunStore> madeStore = OpenStore(
      db, owner, options_.Log, [this] { return stop_.load(); }, options_.PollMs);
  if (!madeStore) return;
  TRunStore& store = *madeStore;
  TModuleHost host(options_.HostProgram, options_.HostMemoryMb);
  THeartbeat beat(options_.Database, options_.LeaseMs, [this] { return NowMs(); });
  // Runs that end quickly are claimed several at a time and their ends
  // recorded together: on a database that makes each commit durable, the
  // commits are what bound the runs a second. A run that takes longer is
  // recorded at once and gives the rest of its batch back to be taken by
  // whichever worker is free.
  std::deque<TClaim> held;
  std::vector<TRunEnd> ends;
  int batch = 1;
  const auto record = [&] {
    if (ends.empty()) return;
    try {
      const std::vector<bool> kept = store.FinishAll(ends, NowMs() / 1000);
      for (size_t i = 0; i < ends.size(); ++i) {
        if (kept[i])
          ++ended_;
        else
          options_.Log(owner + U8(u8": 作业 ") + ends[i].Claim.JobId + " #" +
                       std::to_string(ends[i].Claim.RunNo) +
                       U8(u8" 已由别的程序接手，本次结果不记录"));
      }
    } catch (const std::exception& e) {
      options_.Log(owner + U8(u8": 无法记录作业结果：") + e.what());
    }
    ends.clear();
  };
  const auto giveBack = [&] {
    if (held.empty()) return;
    try {
      store.Release({held.begin(), held.end()});
    } catch (const std::exception& e) {
      // Their lease runs out and they are taken again.
      options_.Log(owner + U8(u8": 无法交还作业：") + e.what());
    }
    held.clear();
  };
  const auto ending = [&] { return ended_ + static_cast<int>(ends.size()); };
  // New jobs are looked for when nothing is due, and at least every poll
  // interval while runs keep coming.
  int64_t plannedAt = 0;
  bool idle = true;
  while (!stop_ && (options_.MaxRuns == 0 || ending() < options_.MaxRuns)) {
    if (held.empty()) {
      record();
      beat.Hold(std::nullopt);
      const int most = options_.MaxRuns == 0 ? batch : std::min(batch, options_.MaxRuns - ending());
      std::vector<TClaim> claims;
      try {
        const int64_t nowMs = NowMs();
        if (idle || nowMs - plannedAt >= std::max(options_.PollMs, 250)) {
          store.Plan(nowMs / 1000);
          plannedAt = nowMs;
        }
        claims = store.ClaimSome(owner, nowMs / 1000, nowMs, options_.LeaseMs, most);
        if (claims.empty() && !idle) {
          // Planned a moment ago, perhaps not since the last job came in.
          store.Plan(nowMs / 1000);
          plannedAt = nowMs;
          claims = store.ClaimSome(owner, nowMs / 1000, nowMs, options_.LeaseMs, most);
        }
      } catch (const std::exception& e) {
        options_.Log(owner + U8(u8": 无法取得作业：") + e.what());
      }
      idle = claims.empty();
      if (idle) {
        if (options_.UntilIdle) break;
        // A new job on a shared database wakes the runners at once; the poll
        // interval bounds the wait for everything else (and on SQLite).
        try {
          db.WaitForNotice(options_.PollMs);
        } catch (const std::exception&) {
          std::this_thread::sleep_for(std::chrono::milliseconds(options_.PollMs));
        }
        continue;
      }
      held.assign(claims.begin(), claims.end());
      beat.Hold(held.front().Token);
    }
    const TClaim claim = held.front();
    held.pop_front();
    const auto began = std::chrono::steady_clock::now();
    TRunResult result;
    std::vector<std::string> outputs;
    try {
      const TRunOrder order = store.Order(claim);
      // The program code finds the library and, with the key and the user
      // (the job's, and the one the library is given), names the outputs: a
      // field that cannot name a file fails the run before anything runs.
      Outside::ReportOutputPath(options_.OutputFolder, order.ProgramCode, order.JobKey,
                                order.UserId, "");
      Outside::ReportOutputPath(options_.OutputFolder, order.ProgramCode, order.JobKey,
                                platform::VarToStr(order.Args[3]), "");
      const std::string library = FindWorkLibrary(options_.WorkFolders, order.ProgramCode);
      if (library.empty()) {
        result = {false, U8(u8"找不到报表程序 ") + order.ProgramCode + "S.DLL"};
      } else {
        result = host.Run(library, order.Args, options_.TimeLimitSeconds);
        // The set without prices, when the library wrote one, is recorded
        // and kept as the others are.
        const std::string bare = JobRequest::kNoPriceSuffix;
        for (const std::string& extension :
             {std::string(".pdf"), std::string(".html"), std::string(".xlsx"), bare + ".pdf",
              bare + ".html", bare + ".xlsx"}) {
          const std::string file = Outside::ReportOutputPath(
              options_.OutputFolder, order.ProgramCode, order.JobKey, order.UserId, extension);
          if (result.Done && platform::FileExists(file)) outputs.push_back(file);
        }
      }
    } catch (const std::exception& e) {
      result = {false, e.what()};
    }
    // The database keeps a copy of each output, so that the run's user opens
    // it on any machine that shares the database; a copy that cannot be
    // kept leaves the run as it ended, its outputs on this machine only.
    try {
      for (const std::string& file : outputs)
        suitedb::StoreRunOutput(db, claim.JobId, claim.RunNo, platform::ExtractFileName(file),
                                file);
    } catch (const std::exception& e) {
      result.Message +=
          U8(u8"（输出文件无法保存到服务器，只能在运行的机器上打开：") + e.what() + U8(u8"）");
      options_.Log(owner + U8(u8": 作业 ") + claim.JobId + " #" + std::to_string(claim.RunNo) +
                   U8(u8" 的输出文件无法保存到服务器：") + e.what());
    }
    ends.push_back({claim, result.Done, std::move(result.Message), std::move(outputs)});
    const bool quick = std::chrono::steady_clock::now() - began < kQuickRun;
    batch = quick ? std::min(batch * 2, kMostClaims) : 1;
    if (!quick) {
      record();
      giveBack();
    } else if (held.empty()) {
      record();
    }
  }
  record();
  giveBack();
  beat.Hold(std::nullopt);
}

}  // namespace jobrunner
