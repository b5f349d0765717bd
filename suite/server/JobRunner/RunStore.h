#pragma once

// The runs of the jobs the report server stored: which run of which job is
// due when, who runs it, and how it ended. Every change is one write
// transaction of the shared database, so that several runners (threads or
// processes, each with a connection of its own) can share the work:
//  - a run is claimed by one runner with a lease that the runner renews
//    while it works; a run whose lease ran out (its runner died) is claimed
//    again, at most kMaxAttempts times;
//  - a run ends only while its lease is still the claimant's, so a run
//    claimed again is completed once;
//  - the next run of a series is made with the end of the one before, and a
//    job has at most one run per due instant (a unique key), so no run is
//    made twice.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Variant.h"
#include "suite/db/Database.h"

namespace jobrunner {

/* A run a runner holds. Token is this claim's own (the runs claimed
   together share it): a run claimed again has another. */
struct TClaim {
  std::string JobId;
  int RunNo = 0;
  int64_t DueAt = 0;    // seconds since 1970 UTC
  std::string RunDate;  // yyyymmdd the values are for ("" outside a series)
  std::string Token;
  int Attempt = 0;
};

/* What a run of a job is asked to do: the work library's program, and the
   argument array of its Run. */
struct TRunOrder {
  std::string ProgramCode, UserId, JobKey;
  platform::Variant Args;
};

/* How a held run ended, to be recorded. */
struct TRunEnd {
  TClaim Claim;
  bool Done = false;
  std::string Message;
  std::vector<std::string> Outputs;
};

/* One run as listed. */
struct TRunInfo {
  std::string JobId;
  int RunNo = 0;
  std::string DueLocal, RunDate, Status, StartedAt, EndedAt, Message;
  int Attempts = 0;
  std::vector<std::string> Outputs;
};

inline constexpr int kMaxAttempts = 5;

class TRunStore {
 public:
  /* Works on Db (the suite's database), whose run table it makes when it
     is missing. */
  explicit TRunStore(suitedb::Database& db);

  /* Makes the first run of each job that waits for the server and has
     none: due at once for the queue and "at once", at the job's time for a
     timed job. A job whose request cannot be run (its series is not of a
     known shape) gets a failed first run saying why. Runs whose runner
     stopped too often end as failed. Returns how many runs were made. */
  int Plan(int64_t now);

  /* Claims the run that has been due longest (a waiting run due by Now, or
     a running one whose lease ran out) for Owner, leased until NowMs +
     LeaseMs; nullopt when none is due. */
  std::optional<TClaim> Claim(const std::string& owner, int64_t now, int64_t nowMs,
                              int64_t leaseMs);
  /* Claims up to Most of the runs due longest at once, as Claim does one,
     under one token and lease (in the order they fell due; none when none
     is due): a runner whose runs are short takes several with one commit.
     Each counts as an attempt of its run; those not begun are given back
     with Release. */
  std::vector<TClaim> ClaimSome(const std::string& owner, int64_t now, int64_t nowMs,
                                int64_t leaseMs, int most);
  /* Renews the lease; false when the run is no longer the claim's. */
  bool Renew(const TClaim& claim, int64_t nowMs, int64_t leaseMs);
  /* Renews the lease of every run still held under Token; how many. */
  int RenewAll(const std::string& token, int64_t nowMs, int64_t leaseMs);
  /* Gives back runs claimed but not begun: they wait again, the attempt
     that claimed them not counted. A run the claim no longer holds is left
     as it is. */
  void Release(const std::vector<TClaim>& claims);
  /* Ends the run (done or failed, its message and output files) while the
     claim still holds it, and makes the next run of its series; false when
     the claim lost the run (nothing is changed). */
  bool Finish(const TClaim& claim, bool done, const std::string& message,
              const std::vector<std::string>& outputs, int64_t now);
  /* Ends several runs, each as Finish does, in one transaction; whether
     each was recorded. */
  std::vector<bool> FinishAll(const std::vector<TRunEnd>& ends, int64_t now);

  /* The work order of a claimed run: the job's program and the argument
     array of the work library's Run, the values moved to the run's date
     for a later run of a series. Raises platform::Exception with a text
     for the user when the job cannot be read. */
  TRunOrder Order(const TClaim& claim);

  /* The earliest instant a waiting run is due (nullopt when none waits). */
  std::optional<int64_t> NextDue();

  /* The runs of a job (all jobs when JobId is ""), in order. */
  std::vector<TRunInfo> Runs(const std::string& jobId);
  /* Cancels a job: its waiting runs and its series end. False for a job
     that is not there. */
  bool Cancel(const std::string& jobId, int64_t now);
  /* Stops a job's series after the runs already made: no further run is
     made. False for a job that is not there. */
  bool StopSeries(const std::string& jobId);

  /* Records that Runner (name:process) works at Now, for the report server
     to tell whether any runner runs; beats older than a day go. */
  void Beat(const std::string& runner, int64_t now);

 private:
  suitedb::Database& db_;
};

}  // namespace jobrunner
