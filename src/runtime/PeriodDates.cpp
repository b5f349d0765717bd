/*
 * Computes run dates of periodic schedules on 'yyyymmdd' texts and moves the dynamic dates of a
 * request block to a run date. A schedule is a Variant array whose first element picks a daily
 * (0), weekly (1) or monthly (2) style and whose next element holds that style's parameters.
 * NextPeriodDate finds the first run from a start date, NextRunDate the run after a previous one,
 * and ApplyDynamicDates applies ShiftDate rules stored in field-separated records. The local
 * helpers move dates with LibStrs::DateAdd and raise when a move leaves the calendar, and
 * VkMsg::Fallback wraps each public computation so a failure ends it with what was computed, "" or
 * Variant("").
 */
#include "runtime/PeriodDates.h"

#include <cstdio>

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "runtime/LibStrs.h"
#include "runtime/VkMsg.h"

namespace PeriodDates {

using platform::Variant;

namespace {

// The text is trimmed before parsing, so " 12 " reads as 12; anything else raises EConvertError,
// which ends the surrounding computation.
int Integer(const std::string& text) {
  const auto value = platform::TryStrToInt(platform::Trim(text));
  if (!value) throw platform::EConvertError("'" + text + "' is not a valid integer value");
  return *value;
}

int Integer(const Variant& value) {
  // Numbers are taken directly; any other value is read from its text form.
  return value.IsNumeric() ? value.AsInteger() : Integer(platform::VarToStr(value));
}

// A 'yyyymmdd' text moved by days or months; raises when there is no such
// date, so that a computation stops with what it has.
std::string Add(const std::string& date, const char* unit, int n) {
  const std::string moved = LibStrs::DateAdd(Variant(date), unit, n);
  if (moved.empty()) throw platform::EConvertError("no date " + date + " moved by " + unit);
  return moved;
}

// 1 = Sunday .. 7 = Saturday.
int Weekday(const std::string& date) { return platform::DayOfWeek(LibStrs::YmdToDate(date)); }

// Characters 7 and 8 of a 'yyyymmdd' text hold the day.
int DayOf(const std::string& date) { return Integer(date.substr(6, 2)); }

std::string FirstOfMonth(const std::string& date) { return date.substr(0, 6) + "01"; }

std::string LastOfMonth(const std::string& date) {
  // The day count is padded to two digits, so February 2024 gives "20240229".
  const int days = LibStrs::DaysInMonth(Integer(date.substr(0, 4)), Integer(date.substr(4, 2)));
  char day[8];
  std::snprintf(day, sizeof day, "%.2d", days);
  return date.substr(0, 6) + day;
}

bool IsDate(const std::string& text) {
  // YmdToDate rejects texts that are not real dates, and IsValidYmd also applies the allowed year
  // range.
  return text.size() == 8 && LibStrs::YmdToDate(text).Value != 0 && LibStrs::IsValidYmd(text);
}

// The k-th (0..3; 4 the last) weekday w (0 Sunday .. 6 Saturday) of the
// month of Date.
std::string WeekdayOfMonth(const std::string& date, int k, int w) {
  if (k == 4) {
    const std::string last = LastOfMonth(date);
    // With the last day a Monday (2) and Wednesday wanted (w = 3): d = 2 - 4 = -2, so the move is
    // 2 - 7 = -5 days, to the Wednesday before.
    const int d = Weekday(last) - (w + 1);
    return Add(last, "D", d >= 0 ? -d : -d - 7);
  }
  const std::string first = FirstOfMonth(date);
  // With the 1st a Thursday (5) and Tuesday wanted (w = 2): c = 3 - 5 = -2, so k = 0 moves -2 + 7
  // = 5 days, to the 6th.
  const int c = (w + 1) - Weekday(first);
  return Add(first, "D", c >= 0 ? c + 7 * k : c + 7 * (k + 1));
}

std::string Field(const std::string& record, int index) {
  return LibStrs::GetField(record, LibStrs::kFieldSeparator, index);
}

// The value of one side of a rule: the run date itself when the rule moves
// it by nothing, else the run date moved.
std::string SideValue(const std::string& record, int first, const std::string& runDate) {
  // The four fields reach ShiftDate in the order count, unit, days, rule.
  const std::string count = Field(record, first), unit = Field(record, first + 1),
                    rule = Field(record, first + 2), days = Field(record, first + 3);
  if (count == "0" && rule == "0" && days == "0") return runDate;
  return ShiftDate(runDate, count, unit, days, rule);
}

}  // namespace

std::string NextPeriodDate(const std::string& start, const Variant& schedule) {
  std::string result;
  // A failure keeps what was computed so far.
  VkMsg::Fallback("computing the first run date from " + start, [&] {
    // A start that is not a date or a schedule that is not an array leaves result "".
    if (!IsDate(start) || !schedule.IsArray()) return;
    const int style = Integer(schedule[schedule.LowBound()]);
    const Variant& p = schedule[schedule.LowBound() + 1];
    switch (style) {
      case 0:
        result = start;
        break;
      case 1: {
        const int n = Integer(p[0]), c = Integer(p[1]) + 1;
        // Start Wednesday 2024-01-03 (weekday 4), n = 1, Monday (c = 2): c < 4 gives one week to
        // 01-10, then 2 - 4 = -2 days gives 01-08; Friday (c = 6) stays in the same week, 01-05.
        const int weeks = c < Weekday(start) ? n : n - 1;
        const std::string t = Add(start, "D", 7 * weeks);
        result = Add(t, "D", c - Weekday(t));
        break;
      }
      case 2:
        if (Integer(p[0]) == 0) {
          const int n = Integer(p[1]), d = Integer(p[2]);
          // Start 20240131, n = 1, d = 30: 30 < 31 moves one month to 20240229; 20240230 is no
          // date, so the month's last day is used.
          const std::string t = Add(start, "M", d >= DayOf(start) ? n - 1 : n);
          char day[16];
          std::snprintf(day, sizeof day, "%.2d", d);
          const std::string candidate = t.substr(0, 6) + day;
          result = IsDate(candidate) ? candidate : LastOfMonth(t);
        } else {
          const int n = Integer(p[1]), k = Integer(p[2]), w = Integer(p[3]);
          // At most twice: the month N-1 on, then the month N on.
          result = WeekdayOfMonth(Add(start, "M", n - 1), k, w);
          // Both texts are eight digits, so comparing them as strings compares the dates.
          if (result < start) result = WeekdayOfMonth(Add(start, "M", n), k, w);
        }
        break;
      default:
        break;
    }
  });
  return result;
}

std::string NextRunDate(const std::string& previous, const Variant& schedule) {
  std::string result;
  // Unlike NextPeriodDate, a failure reported by Fallback clears any partial result.
  if (!VkMsg::Fallback("computing the run date after " + previous, [&] {
        if (!IsDate(previous) || !schedule.IsArray()) return;
        const int style = Integer(schedule[schedule.LowBound()]);
        const Variant& p = schedule[schedule.LowBound() + 1];
        // Counts below 1 read as 1, so the next run always lies after the previous one.
        const auto count = [](int n) { return n < 1 ? 1 : n; };
        switch (style) {
          case 0:
            result = Add(previous, "D", count(Integer(p)));
            break;
          case 1: {
            const std::string t = Add(previous, "D", 7 * count(Integer(p[0])));
            // Lands on weekday p[1] + 1 (1 Sunday .. 7 Saturday) of the week reached.
            result = Add(t, "D", Integer(p[1]) + 1 - Weekday(t));
            break;
          }
          case 2: {
            // Moving from the 1st means the month move never reduces a day past the new month's
            // end.
            const std::string month = Add(FirstOfMonth(previous), "M", count(Integer(p[1])));
            if (Integer(p[0]) == 0) {
              char day[16];
              std::snprintf(day, sizeof day, "%.2d", Integer(p[2]));
              const std::string candidate = month.substr(0, 6) + day;
              result = IsDate(candidate) ? candidate : LastOfMonth(month);
            } else {
              result = WeekdayOfMonth(month, Integer(p[2]), Integer(p[3]));
            }
            break;
          }
          default:
            break;
        }
      }))
    result.clear();
  return result;
}

std::string ShiftDate(const std::string& base, const std::string& count, const std::string& unit,
                      const std::string& days, const std::string& rule) {
  // The numbers are read before the date check, so a bad count, days or rule raises even when base
  // is no date.
  const int n = Integer(count), d = Integer(days), r = Integer(rule);
  if (!IsDate(base)) return "";
  // A move out of the calendar gives "" as DateAdd does; the value alone is
  // lost, not the other values of a request.
  const auto add = [](const std::string& date, const char* by, int k) {
    return LibStrs::DateAdd(Variant(date), by, k);
  };
  // Any unit other than "0" moves by months; rule 0 then adds days, 1 takes the first of the
  // month, 2 the last, and any other rule keeps the moved date.
  if (unit != "0") {
    const std::string t = add(base, "M", n);
    if (t.empty()) return "";
    if (r == 0) return add(t, "D", d);
    if (r == 1) return FirstOfMonth(t);
    if (r == 2) return LastOfMonth(t);
    return t;
  }
  if (r != 0) {
    const std::string t = add(base, "D", 7 * n);
    if (t.empty()) return "";
    // Rule 1 goes to the Sunday and any other nonzero rule to the Saturday of the week reached:
    // from Wednesday 20240110 (4), 1 - 4 = -3 gives 20240107 and 7 - 4 = 3 gives 20240113.
    return add(t, "D", r == 1 ? 1 - Weekday(t) : 7 - Weekday(t));
  }
  return add(base, "D", 7 * n + d);
}

Variant ApplyDynamicDates(const Variant& block, const std::string& runDate) {
  return VkMsg::Fallback(
      "moving the dynamic dates to " + runDate,
      [&] {
        // block[1] holds the values and block[3] the rule records, records[0] being their count
        // and records 1..count the records.
        Variant values = block[1];
        const Variant& records = block[3];
        const int count = Integer(records[0]);
        for (int i = 1; i <= count; ++i) {
          const std::string record = platform::VarToStr(records[i]);
          // Field 1 "1" marks a single value whose index is field 9 and whose rule is fields 4-7;
          // otherwise the index is field 14 and fields 4-7 and 9-12 give the two ends of a range.
          if (Field(record, 1) == "1") {
            const int k = Integer(Field(record, 9));
            Variant& value = values[k];
            if (Field(record, 3) == "Y") value = Variant(SideValue(record, 4, runDate));
          } else {
            const int k = Integer(Field(record, 14));
            Variant range = values[k];
            if (!range.IsArray()) throw platform::EVariantError("a range value is not an array");
            if (Field(record, 3) == "Y") range[1] = Variant(SideValue(record, 4, runDate));
            if (Field(record, 8) == "Y") range[2] = Variant(SideValue(record, 9, runDate));
            // The changed range is stored back into values at its index.
            values[k] = range;
          }
        }
        return values;
      },
      Variant(""));
}

}  // namespace PeriodDates
