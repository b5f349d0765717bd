#pragma once

// The dates of periodic jobs: the first run of a schedule and the date
// conditions that move with each run. The window uses them for the first
// run; the server, for every later run.

#include <string>

#include "platform/core/Variant.h"

namespace PeriodDates {

/* The first run date ('yyyymmdd') of a schedule [style, parameters]
   starting on Start ('yyyymmdd'):
     style 0, N:             the start date itself;
     style 1, [N, w]:        weekday w (0 Sunday .. 6 Saturday) of the N-th
                             week counted from the start's week, one week
                             further when the weekday is past in that week;
     style 2, [0, N, D]:     day D, N-1 months on (N when D is before the
                             start's day), the month's last day when D is
                             not in it;
     style 2, [1, N, k, w]:  the k-th (0..3, 4 = last) weekday w of the
                             month N-1 months on, of N months on when that
                             one is before the start.
   "" for style 3 (hourly), any other style, an unreadable start or
   parameter. Counts below 1 give a date (perhaps before the start), never
   a loop. */
std::string NextPeriodDate(const std::string& start, const platform::Variant& schedule);

/* The run after the one of Previous ('yyyymmdd') in a schedule [style,
   parameters] whose runs so far followed it: N days on (style 0), N weeks
   on at the schedule's weekday (style 1), day D or the k-th weekday of the
   month N months after Previous's month (style 2); counts below 1 count as
   1, so the series always moves on. "" for style 3 (hourly: its runs are
   hours apart, not dates), any other style or an unreadable date or
   parameter. For a count of 1 it is NextPeriodDate from the day after
   Previous. */
std::string NextRunDate(const std::string& previous, const platform::Variant& schedule);

/* Base ('yyyymmdd') moved by a rule of a date-shift record (texts as the
   record holds them): unit "0" weeks, any other months; rule 0 moves by
   Count units and Days days, rule 1 goes to the first day (Sunday, or the
   first of the month) and rule 2 (or any other, for weeks) to the last
   day (Saturday, or the month's last) of the week or month Count units on;
   months keep their day, moved back to a shorter month's last. "" for a
   base that is not a valid date. Raises platform::EConvertError when
   Count, Days or Rule is not a whole number. */
std::string ShiftDate(const std::string& base, const std::string& count, const std::string& unit,
                      const std::string& days, const std::string& rule);

/* The condition values of a run on RunDate ('yyyymmdd'): Block is [values
   (1..n), schedule block, dynamic-field block [n, record 1, ..., record n]],
   each record carrying the index of the value it rewrites as its last
   field; a rule that is on writes the run date, or the run date moved by
   the rule. The values written are 'yyyymmdd' texts. Returns the empty
   string when a record cannot be applied (an unreadable number, a missing
   index, an index outside the values, a range value that is not an array)
   or Block is not of that shape. */
platform::Variant ApplyDynamicDates(const platform::Variant& block, const std::string& runDate);

}  // namespace PeriodDates
