#pragma once

// A periodic job's series read from its request: the schedule block (run
// time of day, cycle, range) and the dynamic-field block, the run that
// follows a run, and the runs to come. The job runner makes each next run
// with NextRun; the job window shows the runs to come with Upcoming, which
// steps through NextRun, so that what the user sees is what the runner
// does. Messages are UTF-8, as the runner keeps them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/Variant.h"
#include "runtime/WallClock.h"

namespace PeriodSeries {

/* A series that cannot be run; the message says why, for the user. */
class ESeries : public platform::Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ESeries"; }
};

/* What a series does with runs that were due while nobody ran them (the
   server was down): the schedule block's element 4, when it has one (the
   window writes it only for a choice other than the first). */
enum class TCatchUp {
  kLastMissed = 0,   // the last one missed runs at once (without element 4)
  kEveryMissed = 1,  // every one missed runs, one after the other
  kSkipMissed = 2,   // none: the series goes on with the next run to come
};

struct TSeries {
  std::string RunTime;         // "hh:nn"
  platform::Variant Schedule;  // [style, parameters]
  int Style = 0;               // 0 days, 1 weeks, 2 months, 3 hours
  int64_t StepSeconds = 0;     // style 3: the hours between runs
  int RangeKind = 0;           // 0 no end, 1 after MaxRuns runs, 2 until EndDate
  int MaxRuns = 0;
  std::string StartDate, EndDate;  // yyyymmdd
  TCatchUp CatchUp = TCatchUp::kLastMissed;
  /* The request's values, schedule and dynamic-field blocks, as the rule
     of moving dates takes them; unassigned without a dynamic block. */
  platform::Variant DynamicBlock;
};

/* The series of a job request (bounds 0..4, element 3 a schedule block
   starting "Y"); nullopt for a request that is not periodic. Raises ESeries
   for a series that cannot be run: an unknown cycle style, a count below 1,
   a weekday, day or week number out of range, hours that are not a
   positive number, an unreadable run time or date, an end before the
   start, a first run past the end, a catch-up choice other than 0..2, a
   dynamic-field block that does not fit the values. */
std::optional<TSeries> ReadSeries(const platform::Variant& request);

struct TNextRun {
  int64_t DueAt = 0;  // seconds since 1970 UTC
  std::string RunDate;
};

/* The run after run RunNo (due at DueAt, for RunDate) of a series, given
   that the time is now Now: nullopt when the series ends there. Runs that
   were due while nobody ran them (the server was down) are treated as the
   series' CatchUp says: by default passed over but the last one, which is
   due at once (a series catches up with one run, never with a burst);
   each of them due at once, in turn; or all passed over. */
std::optional<TNextRun> NextRun(const TSeries& series, int runNo, int64_t dueAt,
                                const std::string& runDate, int64_t now);

/* The values of a run of the series on RunDate: the request's values with
   the dynamic dates moved; the request's values when it has no dynamic
   block. Raises ESeries when they cannot be moved. */
platform::Variant RunValues(const TSeries& series, const platform::Variant& values,
                            const std::string& runDate);

/* The first run of a series as the window submits it: on FirstDate
   ('yyyymmdd', the first run date of the schedule) at the run time, or, for
   hours, at Now. nullopt when the series has no first run: no first date,
   or one past the end date. */
std::optional<TNextRun> FirstRun(const TSeries& series, const std::string& firstDate, int64_t now);

/* One run to come: its number (from 1), when it is due, the date its dates
   move to, the wall-clock time the series asks for and how that time fares
   across a change of the zone's offset, and its condition values. */
struct TPlannedRun {
  int No = 0;
  int64_t DueAt = 0;
  std::string RunDate;
  WallClock::TLocalTime Asked;
  WallClock::TWallKind Kind = WallClock::TWallKind::kPlain;
  platform::Variant Values;
};

struct TUpcoming {
  std::vector<TPlannedRun> Runs;  // at most the count asked for
  /* The number of runs of the whole series and its last run when it ends
     within kCountLimit runs; nullopt for a series without end (or a longer
     one). */
  std::optional<int> Total;
  std::optional<TPlannedRun> Last;
  /* Why the series stops early: a later run that cannot be computed (its
     dates or its values); empty otherwise. */
  std::string Stopped;
};

/* How far Upcoming counts a series to tell its end. */
inline constexpr int kCountLimit = 10000;

/* The first Count runs of a series from its first run First, each made from
   the one before with NextRun as the runner makes it when that run ends: on
   time, or at Now for a run due before Now (which runs at once, and after
   which the missed runs are passed over but the last); with the values
   RunValues gives the request's Values on its date; and the series' end. */
TUpcoming Upcoming(const TSeries& series, const TNextRun& first, const platform::Variant& values,
                   int count, int64_t now = 0);

}  // namespace PeriodSeries
