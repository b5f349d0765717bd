/*
 * Keeps the runs of report jobs in job_run beside their job rows and moves each run from waiting
 * to running to ended. Plan gives queued jobs without runs a first run and fails runs whose
 * runners broke off too often. ClaimSome takes due or lapsed runs under a token and lease; Renew
 * and RenewAll extend the lease, and Release gives the run back. FinishAll ends a run only for the
 * token that holds it, then Continue writes notices and, while the job is still 'Q', makes the
 * series' next run or ends the job. Times are seconds, except leases, which are milliseconds.
 */
#include "suite/server/JobRunner/RunStore.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>
#include <tuple>
#include <unordered_map>

#include "platform/core/SysUtils.h"
#include "runtime/JobRequest.h"
#include "suite/db/Seed.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/Text.h"
#include "suite/server/JobRunner/LocalTime.h"
#include "suite/server/JobRunner/Notices.h"
#include "suite/server/JobRunner/Series.h"

namespace jobrunner {

using platform::Variant;
using suitedb::U8;

namespace {

// Turns an instant in seconds into the local-time text stored in the date columns.
std::string Local(int64_t instant) { return LocalText(InstantToLocal(instant)); }

// Each thread has its own generator, seeded once from std::random_device; two 64-bit draws joined
// by a dash make tokens of one owner unlikely to repeat.
std::string NewToken() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return std::to_string(random()) + "-" + std::to_string(random());
}

struct TJobRow {
  std::string JobId, ProgramCode, UserId, RunAt, CreatedAt, Request;
  std::optional<int64_t> GenMode;
};

// Throws when no job has this id; GenMode stays empty when gen_mode is NULL.
TJobRow ReadJob(suitedb::Database& db, const std::string& jobId) {
  suitedb::Statement& q = db.Reuse(
      "SELECT job_id, program_code, user_id, run_at, created_at, request_json, gen_mode "
      "FROM job WHERE job_id = ?");
  q.Bind(1, jobId);
  if (!q.Step()) throw platform::Exception(U8(u8"找不到作业：") + jobId);
  TJobRow row{q.ColumnText(0), q.ColumnText(1), q.ColumnText(2), q.ColumnText(3),
              q.ColumnText(4), q.ColumnText(5), std::nullopt};
  if (!q.IsNull(6)) row.GenMode = q.ColumnInt(6);
  q.Reset();  // ends its read: a read left open would stop this connection's next write
  return row;
}

// Only a failed ('F') run gets an end time when it is made. INSERT OR IGNORE writes nothing, and
// raises nothing, when the row clashes with a constraint of job_run.
void InsertRun(suitedb::Database& db, const std::string& jobId, int runNo, int64_t dueAt,
               const std::string& runDate, const char* status, const std::string& message,
               int64_t now) {
  const bool ended = std::string_view(status) == "F";
  db.Execute(
      "INSERT OR IGNORE INTO job_run (job_id, run_no, due_at, due_local, run_date, status, "
      "message, ended_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {jobId, int64_t{runNo}, dueAt, Local(dueAt), runDate, std::string(status), message,
       ended ? Local(now) : std::string()});
}

// Only a job still 'Q' becomes 'F'; a paused, stopped or cancelled job keeps its status.
void EndJob(suitedb::Database& db, const std::string& jobId, const std::string& message,
            int64_t now) {
  db.Execute(
      "UPDATE job SET status = 'F', status_text = ?, updated_at = ? WHERE job_id = ? AND "
      "status = 'Q'",
      {message, Local(now), jobId});
}

// A job as the runner reads it, kept for the job's later runs (a job's
// request never changes): its row, its request and its series.
struct TParsedJob {
  TJobRow Row;
  Variant Request;
  // Empty for a request that is not a series or whose series could not be read; only the latter
  // sets SeriesError.
  std::optional<TSeries> Series;
  std::string SeriesError;  // why the series cannot run
};

// The cache is shared by every thread and connection, keyed by database path and job id so equal
// ids in two databases don't mix. Parsing runs outside the lock, so two threads may parse one job
// at once and the later result replaces the earlier. Errors reading the row or its JSON propagate
// and nothing is cached; an error reading the series is kept in SeriesError and cached.
std::shared_ptr<const TParsedJob> ParsedJob(suitedb::Database& db, const std::string& jobId) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const TParsedJob>> cache;
  const std::string key = db.Path() + '\n' + jobId;
  {
    const std::lock_guard lock(mutex);
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
  }
  auto job = std::make_shared<TParsedJob>();
  job->Row = ReadJob(db, jobId);
  job->Request = suitedb::JsonTextToVariant(job->Row.Request);
  try {
    job->Series = ReadSeries(job->Request);
  } catch (const std::exception& e) {
    job->SeriesError = e.what();
  }
  const std::lock_guard lock(mutex);
  // Cleared whole at 4096 jobs; later calls read and parse their jobs again.
  if (cache.size() >= 4096) cache.clear();
  cache[key] = job;
  return job;
}

// Writes the notices of a run's end and makes the next run of its series,
// or ends the job. Inside the caller's transaction.
void Continue(suitedb::Database& db, const std::string& jobId, int runNo, int64_t dueAt,
              const std::string& runDate, const std::string& message, int64_t now) {
  std::shared_ptr<const TParsedJob> job;
  // The run's own message is the job's end text unless a series error or a NextRun failure
  // replaces it.
  std::string why = message;
  try {
    job = ParsedJob(db, jobId);
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (job) {
    // Notices are written before the status check, so they go out even for a paused, stopped or
    // cancelled job; any text returned is appended to the run's message.
    const std::string refused = WriteNotices(
        db, jobId, runNo, now, JobRequest::TStoredRequest(job->Request).Field(JobRequest::kNotify),
        job->Row.UserId);
    if (!refused.empty())
      db.Execute("UPDATE job_run SET message = message || ? WHERE job_id = ? AND run_no = ?",
                 {U8(u8"；") + refused, jobId, int64_t{runNo}});
  }
  const std::string status =
      db.QueryText("SELECT status FROM job WHERE job_id = ?", {jobId}).value_or("");
  // A paused job ('P') returns here too, so a run ending while paused makes no next run and the
  // job stays paused.
  if (status != "Q") return;  // cancelled or stopped: no further run
  std::optional<TNextRun> next;
  try {
    if (job && !job->SeriesError.empty()) why = job->SeriesError;
    if (job && job->Series) next = NextRun(*job->Series, runNo, dueAt, runDate, now);
  } catch (const std::exception& e) {
    why = e.what();
  }
  // When NextRun gives a due time, run runNo + 1 waits for it; when it gives none, the job ends as
  // 'F' with why.
  if (next)
    InsertRun(db, jobId, runNo + 1, next->DueAt, next->RunDate, "W", "", now);
  else
    EndJob(db, jobId, why, now);
}

}  // namespace

// Makes sure the run tables exist before any other call uses them.
TRunStore::TRunStore(suitedb::Database& db) : db_(db) { suitedb::EnsureRunTables(db_); }

// Returns how many first runs it made; runs failed for too many attempts are not counted.
// Everything commits together.
int TRunStore::Plan(int64_t now) {
  suitedb::Transaction transaction(db_);
  int made = 0;
  // Runs whose runners stopped too often end as failed.
  {
    suitedb::Statement stale = db_.Prepare(
        "SELECT job_id, run_no, due_at, run_date FROM job_run WHERE status = 'R' AND "
        "lease_until < ? AND attempts >= ?");
    // lease_until is in milliseconds, hence now * 1000. Only lapsed runs that used up kMaxAttempts
    // are failed here; lapsed runs with attempts left are taken again by ClaimSome.
    stale.BindAll({now * 1000, int64_t{kMaxAttempts}});
    std::vector<TClaim> runs;
    while (stale.Step())
      runs.push_back({stale.ColumnText(0), static_cast<int>(stale.ColumnInt(1)), stale.ColumnInt(2),
                      stale.ColumnText(3), "", 0});
    for (const TClaim& r : runs) {
      const std::string message =
          U8(u8"执行此作业的程序已中断 ") + std::to_string(kMaxAttempts) + U8(u8" 次，不再重试");
      db_.Execute(
          "UPDATE job_run SET status = 'F', message = ?, ended_at = ?, token = '' WHERE job_id = "
          "? AND run_no = ?",
          {message, Local(now), r.JobId, int64_t{r.RunNo}});
      Continue(db_, r.JobId, r.RunNo, r.DueAt, r.RunDate, message, now);
    }
  }
  // Queued request jobs with no run at all get run 1, in seq order.
  suitedb::Statement fresh = db_.Prepare(
      "SELECT job_id FROM job WHERE status = 'Q' AND operation = 'Request' AND NOT EXISTS "
      "(SELECT 1 FROM job_run WHERE job_run.job_id = job.job_id) ORDER BY seq");
  std::vector<std::string> jobs;
  while (fresh.Step()) jobs.push_back(fresh.ColumnText(0));
  for (const std::string& jobId : jobs) {
    const TJobRow job = ReadJob(db_, jobId);
    // Due now, unless gen_mode is 2 and run_at parses as local time: in the pause test, run_at
    // '2026-12-14 08:00:00' under UTC makes run 1 due at that instant.
    int64_t due = now;
    if (job.GenMode == 2) {
      const std::optional<TLocalTime> at = ParseLocalText(job.RunAt);
      const std::optional<int64_t> instant = at ? LocalToInstant(*at) : std::nullopt;
      if (instant) due = *instant;
    }
    std::string runDate;
    std::shared_ptr<const TParsedJob> parsed;
    std::string why;
    try {
      parsed = ParsedJob(db_, jobId);
      why = parsed->SeriesError;
    } catch (const std::exception& e) {
      why = e.what();
    }
    // Only a series run carries a run date: the local date of its due time.
    if (parsed && parsed->Series) runDate = DateText(InstantToLocal(due));
    // why is set when the job could not be parsed or its series could not be read; then run 1 is
    // made already failed and Continue ends the job or plans run 2.
    if (why.empty()) {
      InsertRun(db_, jobId, 1, due, runDate, "W", "", now);
    } else {
      // It cannot run: its first run fails, saying why, and tells so.
      InsertRun(db_, jobId, 1, due, runDate, "F", why, now);
      Continue(db_, jobId, 1, due, runDate, why, now);
    }
    ++made;
  }
  transaction.Commit();
  return made;
}

std::optional<TClaim> TRunStore::Claim(const std::string& owner, int64_t now, int64_t nowMs,
                                       int64_t leaseMs) {
  std::vector<TClaim> claims = ClaimSome(owner, now, nowMs, leaseMs, 1);
  if (claims.empty()) return std::nullopt;
  return std::move(claims.front());
}

// now (seconds) picks waiting runs due by then; nowMs picks running runs whose lease lapsed with
// attempts left. Each claim raises attempts by one. Held ('H') runs are never taken, so a paused
// series waits.
std::vector<TClaim> TRunStore::ClaimSome(const std::string& owner, int64_t now, int64_t nowMs,
                                         int64_t leaseMs, int most) {
  // Every run claimed in one call shares this token, which RenewAll and Release use.
  const std::string token = owner + "/" + NewToken();
  suitedb::WriterTurn turn(db_);
  // On a shared database the runners of other machines claim at the same
  // moment: each passes over the runs another one is taking.
#define VK_CLAIM(lock)                                                                        \
  "UPDATE job_run SET status = 'R', token = ?1, lease_until = ?2, attempts = attempts + 1, "  \
  "started_at = ?3 WHERE (job_id, run_no) IN (SELECT job_id, run_no FROM job_run WHERE "      \
  "(status = 'W' AND due_at <= ?4) OR (status = 'R' AND lease_until < ?5 AND attempts < ?6) " \
  "ORDER BY due_at, job_id, run_no LIMIT ?7" lock                                             \
  ") RETURNING job_id, run_no, due_at, run_date, "                                            \
  "attempts"
  suitedb::Statement& take =
      db_.Reuse(db_.Kind() == suitedb::Engine::PostgreSQL ? VK_CLAIM(" FOR UPDATE SKIP LOCKED")
                                                          : VK_CLAIM(""));
#undef VK_CLAIM
  // most below 1 still claims one run. Example: nowMs 1,000,000 and leaseMs 30,000 set lease_until
  // to 1,030,000.
  take.BindAll({token, nowMs + leaseMs, Local(now), now, nowMs, int64_t{kMaxAttempts},
                int64_t{std::max(1, most)}});
  std::vector<TClaim> claims;
  while (take.Step())
    claims.push_back({take.ColumnText(0), static_cast<int>(take.ColumnInt(1)), take.ColumnInt(2),
                      take.ColumnText(3), token, static_cast<int>(take.ColumnInt(4))});
  // RETURNING promises no row order, so the claims are sorted again by due time, job and run.
  std::sort(claims.begin(), claims.end(), [](const TClaim& a, const TClaim& b) {
    return std::tie(a.DueAt, a.JobId, a.RunNo) < std::tie(b.DueAt, b.JobId, b.RunNo);
  });
  return claims;
}

// False when this token no longer holds a running run: another runner took it over or it ended.
bool TRunStore::Renew(const TClaim& claim, int64_t nowMs, int64_t leaseMs) {
  suitedb::WriterTurn turn(db_);
  return db_.Execute(
             "UPDATE job_run SET lease_until = ? WHERE job_id = ? AND run_no = ? AND token = ? "
             "AND status = 'R'",
             {nowMs + leaseMs, claim.JobId, int64_t{claim.RunNo}, claim.Token}) == 1;
}

// Returns how many running runs under this token had their lease extended.
int TRunStore::RenewAll(const std::string& token, int64_t nowMs, int64_t leaseMs) {
  suitedb::WriterTurn turn(db_);
  return db_.Execute("UPDATE job_run SET lease_until = ? WHERE token = ? AND status = 'R'",
                     {nowMs + leaseMs, token});
}

// Puts the runs back to waiting and takes back the attempt their claim counted, so a release does
// not bring a run nearer kMaxAttempts. Runs the token no longer holds stay as they are.
void TRunStore::Release(const std::vector<TClaim>& claims) {
  if (claims.empty()) return;
  suitedb::Transaction transaction(db_);
  for (const TClaim& c : claims)
    db_.Execute(
        "UPDATE job_run SET status = 'W', token = '', lease_until = 0, attempts = attempts - 1 "
        "WHERE job_id = ? AND run_no = ? AND token = ? AND status = 'R'",
        {c.JobId, int64_t{c.RunNo}, c.Token});
  transaction.Commit();
}

bool TRunStore::Finish(const TClaim& claim, bool done, const std::string& message,
                       const std::vector<std::string>& outputs, int64_t now) {
  return FinishAll({{claim, done, message, outputs}}, now).front();
}

// One transaction for all ends. A run whose token no longer holds it gets false, and neither it
// nor its job is touched. Outputs are stored joined by newlines.
std::vector<bool> TRunStore::FinishAll(const std::vector<TRunEnd>& ends, int64_t now) {
  suitedb::Transaction transaction(db_);
  std::vector<bool> kept;
  for (const TRunEnd& end : ends) {
    const TClaim& claim = end.Claim;
    std::string files;
    for (const std::string& f : end.Outputs) files += (files.empty() ? "" : "\n") + f;
    const bool mine =
        db_.Execute(
            "UPDATE job_run SET status = ?, message = ?, outputs = ?, ended_at = ?, token = '' "
            "WHERE job_id = ? AND run_no = ? AND token = ? AND status = 'R'",
            {std::string(end.Done ? "D" : "F"), end.Message, files, Local(now), claim.JobId,
             int64_t{claim.RunNo}, claim.Token}) == 1;
    kept.push_back(mine);
    if (!mine) continue;
    // The job's status text follows the latest run's message; its status is left to Continue.
    db_.Execute("UPDATE job SET status_text = ?, updated_at = ? WHERE job_id = ?",
                {end.Message, Local(now), claim.JobId});
    Continue(db_, claim.JobId, claim.RunNo, claim.DueAt, claim.RunDate, end.Message, now);
  }
  transaction.Commit();
  return kept;
}

// Later series runs get values from RunValues for their run date; run 1 uses the stored values as
// they are. Throws when the request lacks its parts.
TRunOrder TRunStore::Order(const TClaim& claim) {
  const std::shared_ptr<const TParsedJob> parsed = ParsedJob(db_, claim.JobId);
  const TJobRow& job = parsed->Row;
  const Variant& request = parsed->Request;
  const JobRequest::TStoredRequest stored(request);
  if (!stored.HasParts()) throw platform::Exception(U8(u8"作业请求的内容不完整"));
  Variant values = stored.Part(JobRequest::kValues);
  if (claim.RunNo > 1 && parsed->Series) values = RunValues(*parsed->Series, values, claim.RunDate);
  TRunOrder order;
  order.ProgramCode = job.ProgramCode;
  order.UserId = job.UserId;
  char key[16];
  std::snprintf(key, sizeof key, "%04d", claim.RunNo % 10000);
  // Example: job '0000009120261213120000', run 3 gives '000000910003'; run 10003 wraps to the same
  // key.
  order.JobKey = claim.JobId.substr(0, 8) + key;
  const Variant outputs = stored.Field(JobRequest::kOutputs);
  // The run is made in the language of the user who submitted the job: the
  // interface code page the user's desktop runs with, GB when none is known.
  std::string codePage =
      db_.QueryText("SELECT code_page FROM user_code_page WHERE user_id = ?", {job.UserId})
          .value_or("");
  // Anything but 950 or 437, no row included, becomes 936.
  if (codePage != "950" && codePage != "437") codePage = "936";
  JobRequest::TWorkCall call;
  call.JobId = Variant(claim.JobId);
  call.DataType = stored.Field(JobRequest::kDataType);
  call.CompanyId = stored.Field(JobRequest::kCompanyId);
  call.UserId = stored.Field(JobRequest::kUserId);
  call.DbName = stored.Field(JobRequest::kDbName);
  call.Values = values;
  call.Count = 1;
  call.Kind =
      Variant(platform::UpperCase(platform::VarToStr(stored.Field(JobRequest::kProgramKind))));
  call.JobKey = Variant(order.JobKey);
  // The stored no-price bit is cleared, so only the check below sets it; a non-numeric field falls
  // back to kReportFile.
  call.Outputs = outputs.IsNumeric() ? outputs.AsInteger() & ~JobRequest::kNoPriceCopy
                                     : JobRequest::kReportFile;
  // Whoever is mailed gets the outputs their rights allow: the library
  // writes a set without prices as well when its outputs show them.
  if (MailsSomebodyWithoutPrices(db_, stored.Field(JobRequest::kNotify), job.UserId,
                                 job.ProgramCode))
    call.Outputs |= JobRequest::kNoPriceCopy;
  call.Generate = true;
  call.UICodePage = Variant(codePage);
  order.Args = call.ToVariant();
  return order;
}

// Earliest due time of a waiting run, or nothing when none waits; held runs don't count.
std::optional<int64_t> TRunStore::NextDue() {
  const std::optional<std::string> due =
      db_.QueryText("SELECT min(due_at) FROM job_run WHERE status = 'W'", {});
  if (!due || due->empty()) return std::nullopt;
  return std::stoll(*due);
}

// An empty jobId lists the runs of every job.
std::vector<TRunInfo> TRunStore::Runs(const std::string& jobId) {
  suitedb::Statement q = db_.Prepare(
      "SELECT job_id, run_no, due_local, run_date, status, started_at, ended_at, message, "
      "attempts, outputs FROM job_run WHERE ?1 = '' OR job_id = ?1 ORDER BY job_id, run_no");
  q.Bind(1, jobId);
  std::vector<TRunInfo> runs;
  while (q.Step()) {
    TRunInfo r{q.ColumnText(0),
               static_cast<int>(q.ColumnInt(1)),
               q.ColumnText(2),
               q.ColumnText(3),
               q.ColumnText(4),
               q.ColumnText(5),
               q.ColumnText(6),
               q.ColumnText(7),
               static_cast<int>(q.ColumnInt(8)),
               {}};
    const std::string files = q.ColumnText(9);
    // 'a\nb' gives two entries; an empty column gives none.
    for (size_t at = 0; at < files.size();) {
      const size_t end = std::min(files.find('\n', at), files.size());
      r.Outputs.push_back(files.substr(at, end - at));
      at = end + 1;
    }
    runs.push_back(std::move(r));
  }
  return runs;
}

// False, without committing, when no job has this id. Any status becomes 'C'; waiting runs are
// cancelled, while a running run carries on and its end makes no next run since the job is no
// longer 'Q'.
bool TRunStore::Cancel(const std::string& jobId, int64_t now) {
  suitedb::Transaction transaction(db_);
  if (db_.Execute("UPDATE job SET status = 'C', updated_at = ? WHERE job_id = ?",
                  {Local(now), jobId}) != 1)
    return false;
  db_.Execute("UPDATE job_run SET status = 'C', ended_at = ? WHERE job_id = ? AND status = 'W'",
              {Local(now), jobId});
  transaction.Commit();
  return true;
}

// True whenever the job exists, even when its status was not 'Q' and stays as it was.
bool TRunStore::StopSeries(const std::string& jobId) {
  suitedb::Transaction transaction(db_);
  const std::optional<std::string> status =
      db_.QueryText("SELECT status FROM job WHERE job_id = ?", {jobId});
  if (!status) return false;
  // The runs made stay; the job ends when they have run.
  db_.Execute("UPDATE job SET status = 'S' WHERE job_id = ? AND status = 'Q'", {jobId});
  transaction.Commit();
  return true;
}

// Records the runner's beat and drops beats older than a day (86400 seconds), in one transaction.
void TRunStore::Beat(const std::string& runner, int64_t now) {
  suitedb::Transaction transaction(db_);
  db_.Execute(
      "INSERT INTO runner_beat (runner, beat_at) VALUES (?1, ?2) ON CONFLICT (runner) DO UPDATE "
      "SET beat_at = ?2",
      {runner, now});
  db_.Execute("DELETE FROM runner_beat WHERE beat_at < ?", {now - 86400});
  transaction.Commit();
}

}  // namespace jobrunner
