/*
 * Turns a stored job request into a checked TSeries and steps it from run to run. ReadSeries
 * checks each count and date of the schedule block, raising ESeries with a message for the user,
 * and tries the dynamic dates once on the start date. Date styles take each next date from
 * PeriodDates::NextRunDate and its instant from DueOn; the hourly style adds StepSeconds. NextRun
 * passes over missed runs as CatchUp says. Upcoming chains NextRun from a given first run, with
 * RunValues moving each run's dates.
 */
#include "runtime/PeriodSeries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "runtime/JobRequest.h"
#include "runtime/PeriodDates.h"

namespace PeriodSeries {

using platform::Variant;
using WallClock::AtTimeOfDay;
using WallClock::DateText;
using WallClock::InstantToLocal;
using WallClock::LocalToInstant;
using WallClock::TLocalTime;

namespace {

// A UTF-8 literal as a byte string.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A count the request holds as a number or as a text.
std::optional<int> Whole(const Variant& value) {
  // A numeric Variant goes through AsInteger. Anything else is trimmed text parsed by TryStrToInt,
  // so " 12 " reads as 12, and "x" or "" reads as nullopt.
  if (value.IsNumeric()) return value.AsInteger();
  return platform::TryStrToInt(platform::Trim(platform::VarToStr(value)));
}

// The bounds are inclusive. With bounds 1..9999, "9999" passes, while "0", "10000" or "x" raise
// ESeries quoting the raw value. Most calls only validate and drop the result.
int Count(const Variant& value, const std::string& what, int low, int high) {
  const std::optional<int> n = Whole(value);
  if (!n || *n < low || *n > high)
    throw ESeries(U8(u8"周期作业的") + what + U8(u8"不正确：") + platform::VarToStr(value));
  return *n;
}

Variant Element(const Variant& array, int index) {
  // The index counts from the array's low bound, so one call serves 0-based parts and 1-based
  // blocks. A non-array or a short array raises ESeries instead of reading out of range.
  if (!array.IsArray() || index < 0 || array.LowBound() + index > array.HighBound())
    throw ESeries(U8(u8"周期作业的排程内容不完整"));
  return array[array.LowBound() + index];
}

// The instant of a run on Date at the series' time of day.
int64_t DueOn(const TSeries& series, const std::string& date) {
  const std::optional<TLocalTime> local = AtTimeOfDay(date, series.RunTime);
  const std::optional<int64_t> instant = local ? LocalToInstant(*local) : std::nullopt;
  if (!instant) throw ESeries(U8(u8"周期作业的日期无法计算：") + date);
  return *instant;
}

}  // namespace

std::optional<TSeries> ReadSeries(const Variant& request) {
  const JobRequest::TStoredRequest stored(request);
  const Variant block = stored.Part(JobRequest::kSchedule);
  // A request with no schedule array, or a flag other than "Y", is not periodic; this is the only
  // nullopt. A "Y" block that is wrong raises instead.
  if (!block.IsArray() || platform::VarToStr(Element(block, 0)) != "Y") return std::nullopt;
  TSeries s;
  s.RunTime = platform::VarToStr(Element(block, 1));
  if (!AtTimeOfDay("20000101", s.RunTime))
    throw ESeries(U8(u8"周期作业的运行时间不正确：") + s.RunTime);
  s.Schedule = Element(block, 2);
  s.Style = Count(Element(s.Schedule, 0), U8(u8"循环模式"), 0, 3);
  const Variant p = Element(s.Schedule, 1);
  // Styles 0 to 2 are only checked here. Their parameters stay in Schedule, which NextRunDate
  // reads again for every run.
  switch (s.Style) {
    case 0:
      Count(p, U8(u8"天数"), 1, 9999);
      break;
    case 1:
      Count(Element(p, 0), U8(u8"周数"), 1, 999);
      Count(Element(p, 1), U8(u8"星期"), 0, 6);
      break;
    case 2:
      if (Count(Element(p, 0), U8(u8"月份方式"), 0, 1) == 0) {
        Count(Element(p, 1), U8(u8"月数"), 1, 999);
        Count(Element(p, 2), U8(u8"日期"), 1, 31);
      } else {
        Count(Element(p, 1), U8(u8"月数"), 1, 999);
        Count(Element(p, 2), U8(u8"周次"), 0, 4);
        Count(Element(p, 3), U8(u8"星期"), 0, 6);
      }
      break;
    // Style 3 takes hours as a number or as a text. An empty text, or one with anything after the
    // number, reads as 0 and is then rejected.
    default: {
      double hours = 0;
      if (p.IsNumeric()) {
        hours = p.AsDouble();
      } else {
        const std::string text = platform::Trim(platform::VarToStr(p));
        char* end = nullptr;
        hours = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != 0) hours = 0;
      }
      if (!std::isfinite(hours) || hours <= 0 || hours > 24 * 366)
        throw ESeries(U8(u8"周期作业的间隔小时数不正确：") + platform::VarToStr(p));
      // Hours are rounded to whole seconds with a floor of 1: 1.5 hours gives 5400, and 0.0001
      // hours (0.36 s) gives 1.
      s.StepSeconds = std::max<int64_t>(1, std::llround(hours * 3600));
      break;
    }
  }
  const Variant range = Element(block, 3);
  s.StartDate = platform::VarToStr(Element(range, 0));
  if (!AtTimeOfDay(s.StartDate, "00:00"))
    throw ESeries(U8(u8"周期作业的开始日期不正确：") + s.StartDate);
  s.RangeKind = Count(Element(range, 1), U8(u8"循环范围"), 0, 2);
  if (block.HighBound() - block.LowBound() >= 4)
    s.CatchUp = static_cast<TCatchUp>(Count(Element(block, 4), U8(u8"错过运行的处理"), 0, 2));
  if (s.RangeKind == 1) s.MaxRuns = Count(Element(range, 2), U8(u8"反复次数"), 1, 999999);
  if (s.RangeKind == 2) {
    s.EndDate = platform::VarToStr(Element(range, 2));
    if (!AtTimeOfDay(s.EndDate, "00:00"))
      throw ESeries(U8(u8"周期作业的退出日期不正确：") + s.EndDate);
    if (s.EndDate < s.StartDate)
      throw ESeries(U8(u8"周期作业的退出日期 ") + s.EndDate + U8(u8" 早于开始日期 ") + s.StartDate);
    // The first run is on the date the window asked for: past the end date
    // the series has no run at all (as the window's preview says).
    if (const Variant runAt = stored.Field(JobRequest::kRunAt);
        platform::VarToStr(stored.Field(JobRequest::kGenerationMode)) == "2" &&
        runAt.Type() == platform::VarType::Date) {
      // The first date is checked here only when the generation mode is "2" and the run-at field
      // holds a date.
      const std::string firstDate =
          platform::FormatDateTime("yyyymmdd", runAt.AsDate(), platform::FormatSettings());
      if (firstDate > s.EndDate)
        throw ESeries(U8(u8"周期作业的第一次运行日 ") + firstDate + U8(u8" 已过退出日期 ") +
                      s.EndDate + U8(u8"，不会运行"));
    }
  }
  if (const Variant dynamic = stored.Part(JobRequest::kDynamicFields); dynamic.IsArray()) {
    const Variant values = stored.Part(JobRequest::kValues);
    s.DynamicBlock = platform::VarArrayCreate({{1, 3}});
    s.DynamicBlock[1] = values;
    s.DynamicBlock[2] = block;
    s.DynamicBlock[3] = dynamic;
    // The result is dropped. The call makes a dynamic block that does not fit the values raise
    // now, rather than at a later run.
    RunValues(s, values, s.StartDate);  // must fit the values
  }
  return s;
}

std::optional<TNextRun> NextRun(const TSeries& s, int runNo, int64_t dueAt,
                                const std::string& runDate, int64_t now) {
  if (s.RangeKind == 1 && runNo >= s.MaxRuns) return std::nullopt;
  TNextRun next;
  if (s.Style == 3) {
    next.DueAt = dueAt + s.StepSeconds;
    // Traced with dueAt 0, a 3600 s step and now 10000, next starts at 3600. kLastMissed adds one
    // step, to 7200, the last due time not after now. kSkipMissed adds two steps, to 10800.
    if (s.CatchUp == TCatchUp::kLastMissed && next.DueAt + s.StepSeconds <= now)
      next.DueAt += (now - next.DueAt) / s.StepSeconds * s.StepSeconds;
    if (s.CatchUp == TCatchUp::kSkipMissed && next.DueAt <= now)
      next.DueAt += ((now - next.DueAt) / s.StepSeconds + 1) * s.StepSeconds;
    next.RunDate = DateText(InstantToLocal(next.DueAt));
  } else {
    next.RunDate = PeriodDates::NextRunDate(runDate, s.Schedule);
    if (next.RunDate.empty()) throw ESeries(U8(u8"周期作业的下次日期无法计算：") + runDate);
    next.DueAt = DueOn(s, next.RunDate);
    // Passing over missed runs (a bounded number: a daily series missed for
    // centuries catches up in several steps): up to the last one missed, or
    // past every one; none for a series that makes up every run.
    for (int i = 0; s.CatchUp != TCatchUp::kEveryMissed && i < 100000; ++i) {
      // kSkipMissed stops at the first run due after now. kLastMissed looks one run ahead and
      // stops before a future run, keeping the last run due by now.
      if (s.CatchUp == TCatchUp::kSkipMissed && next.DueAt > now) break;
      const std::string after = PeriodDates::NextRunDate(next.RunDate, s.Schedule);
      if (after.empty()) break;
      if (s.RangeKind == 2 && after > s.EndDate) {
        // Skipping past the end date ends the series.
        if (s.CatchUp == TCatchUp::kSkipMissed) next.RunDate = after;
        break;
      }
      const int64_t afterDue = DueOn(s, after);
      if (s.CatchUp == TCatchUp::kLastMissed && afterDue > now) break;
      next = {afterDue, after};
    }
  }
  if (s.RangeKind == 2 && next.RunDate > s.EndDate) return std::nullopt;
  // A step that does not move past dueAt raises, so a caller can never repeat a run.
  if (next.DueAt <= dueAt) throw ESeries(U8(u8"周期作业的下次时间没有往后：") + next.RunDate);
  return next;
}

Variant RunValues(const TSeries& s, const Variant& values, const std::string& runDate) {
  if (s.DynamicBlock.IsEmpty()) return values;
  Variant block = s.DynamicBlock;
  block[1] = values;
  const Variant moved = PeriodDates::ApplyDynamicDates(block, runDate);
  if (!moved.IsArray()) throw ESeries(U8(u8"周期作业的变动字段无法套用到 ") + runDate);
  return moved;
}

std::optional<TNextRun> FirstRun(const TSeries& s, const std::string& firstDate, int64_t now) {
  TNextRun first;
  if (s.Style == 3) {
    first = {now, DateText(InstantToLocal(now))};
  } else {
    if (firstDate.empty()) return std::nullopt;
    first = {DueOn(s, firstDate), firstDate};
  }
  if (s.RangeKind == 2 && first.RunDate > s.EndDate) return std::nullopt;
  return first;
}

TUpcoming Upcoming(const TSeries& s, const TNextRun& first, const Variant& values, int count,
                   int64_t now) {
  TUpcoming upcoming;
  const auto planned = [&](int no, const TNextRun& run) {
    TPlannedRun p;
    p.No = no;
    p.DueAt = run.DueAt;
    p.RunDate = run.RunDate;
    // The time asked for: the run time on the run's date; for hours the
    // instant itself.
    const std::optional<TLocalTime> asked = s.Style == 3 ? std::optional(InstantToLocal(run.DueAt))
                                                         : AtTimeOfDay(run.RunDate, s.RunTime);
    p.Asked = asked.value_or(InstantToLocal(run.DueAt));
    p.Kind = WallClock::KindOf(p.Asked);
    return p;
  };
  TNextRun run = first;
  int no = 1;
  try {
    for (;;) {
      if (no <= count) {
        TPlannedRun p = planned(no, run);
        p.Values = RunValues(s, values, run.RunDate);
        upcoming.Runs.push_back(std::move(p));
      }
      // Past the runs shown only a series with an end is counted on.
      if (no >= count && (s.RangeKind == 0 || no >= kCountLimit)) break;
      const std::optional<TNextRun> next =
          NextRun(s, no, run.DueAt, run.RunDate, std::max(run.DueAt, now));
      if (!next) {
        // Total is the last run's number, and Last repeats that run even when it is also in Runs.
        upcoming.Total = no;
        upcoming.Last = planned(no, run);
        upcoming.Last->Values = RunValues(s, values, run.RunDate);
        break;
      }
      run = *next;
      ++no;
    }
  } catch (const std::exception& e) {
    // The runs gathered so far stay in Runs, and Total stays unset.
    upcoming.Stopped = e.what();
  }
  return upcoming;
}

}  // namespace PeriodSeries
