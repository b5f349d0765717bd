/*
 * Switches a periodic job between queued (Q) and paused (P), each change in its own transaction.
 * Pausing moves the waiting run to held (H) and resuming moves it back. When resuming finds no
 * held run and the last run has ended, it asks PeriodSeries::NextRun for the next run; when there
 * is none, the job becomes finished (F).
 */
#include "suite/db/SeriesPause.h"

#include <exception>
#include <optional>

#include "runtime/PeriodSeries.h"
#include "runtime/WallClock.h"
#include "suite/db/TaggedJson.h"

namespace suitedb {

namespace {

// Local wall-clock text of now, written to updated_at.
std::string Moment(int64_t now) { return WallClock::LocalText(WallClock::InstantToLocal(now)); }

}  // namespace

SeriesChange PauseSeries(Database& db, const std::string& jobId, int64_t now) {
  // The read and both updates share one transaction; the early return runs no update.
  Transaction transaction(db);
  const std::optional<std::string> request =
      db.QueryText("SELECT request_json FROM job WHERE job_id = ? AND status = 'Q'", {jobId});
  bool periodic = false;
  // Only a request that ReadSeries takes as a series counts; a request it cannot parse counts as
  // no series.
  try {
    periodic = request && PeriodSeries::ReadSeries(JsonTextToVariant(*request));
  } catch (const std::exception&) {
    // A series that cannot run is no series to pause.
  }
  if (!periodic) return SeriesChange::NotARunningSeries;
  db.Execute("UPDATE job SET status = 'P', updated_at = ? WHERE job_id = ? AND status = 'Q'",
             {Moment(now), jobId});
  // Only waiting runs are held; a running run (R) goes on and ends normally.
  db.Execute("UPDATE job_run SET status = 'H' WHERE job_id = ? AND status = 'W'", {jobId});
  transaction.Commit();
  return SeriesChange::Done;
}

SeriesChange ResumeSeries(Database& db, const std::string& jobId, int64_t now) {
  Transaction transaction(db);
  const std::optional<std::string> request =
      db.QueryText("SELECT request_json FROM job WHERE job_id = ? AND status = 'P'", {jobId});
  if (!request) return SeriesChange::NotPaused;
  db.Execute("UPDATE job SET status = 'Q', updated_at = ? WHERE job_id = ? AND status = 'P'",
             {Moment(now), jobId});
  // held counts the runs released; when one exists, the series already has its next run, so none
  // is made.
  const int held =
      db.Execute("UPDATE job_run SET status = 'W' WHERE job_id = ? AND status = 'H'", {jobId});
  // A run that ended while the series was paused made no next run: it is
  // made now; a run still running makes it when it ends.
  Statement last = db.Prepare(
      "SELECT run_no, due_at, run_date, status FROM job_run WHERE job_id = ? ORDER BY run_no "
      "DESC LIMIT 1");
  last.BindAll({jobId});
  // Example: the last run is 5 and ended during the pause; run 6 is inserted at the due time
  // NextRun gives, or the job is finished when it gives none.
  if (held == 0 && last.Step() && last.ColumnText(3) != "R" && last.ColumnText(3) != "W") {
    const int runNo = static_cast<int>(last.ColumnInt(0));
    const int64_t dueAt = last.ColumnInt(1);
    const std::string runDate = last.ColumnText(2);
    // The columns are copied out before Reset, so later statements do not depend on this cursor.
    last.Reset();
    std::optional<PeriodSeries::TNextRun> next;
    try {
      if (const auto series = PeriodSeries::ReadSeries(JsonTextToVariant(*request)))
        next = PeriodSeries::NextRun(*series, runNo, dueAt, runDate, now);
    } catch (const std::exception&) {
      next.reset();
    }
    if (next) {
      // If run_no + 1 already exists, the insert is skipped instead of failing the transaction.
      db.Execute(
          "INSERT INTO job_run (job_id, run_no, due_at, due_local, run_date, status) VALUES (?, "
          "?, ?, ?, ?, 'W') ON CONFLICT DO NOTHING",
          {jobId, int64_t{runNo + 1}, next->DueAt,
           WallClock::LocalText(WallClock::InstantToLocal(next->DueAt)), next->RunDate});
    } else {
      db.Execute("UPDATE job SET status = 'F', updated_at = ? WHERE job_id = ?",
                 {Moment(now), jobId});
    }
  }
  transaction.Commit();
  return SeriesChange::Done;
}

}  // namespace suitedb
