/*
 * Checks the four PeriodDates functions against tables of hand-traced cases and builds Variant
 * schedules, records and blocks in the shapes those functions read. The NextRunDate table also
 * checks that, for a count of 1, each expected run equals NextPeriodDate from the day after the
 * previous run. The ShiftDate and ApplyDynamicDates tables run into the ends of the calendar,
 * where the result is "" rather than an error. A count that is not a whole number raises.
 */
#include "runtime/PeriodDates.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/Exception.h"
#include "runtime/LibStrs.h"

namespace PeriodDates {
namespace {

using platform::VarArrayOf;
using platform::Variant;

// Builds a style 0 schedule [0, N]. The count is a text, as the parameters hold it, so "x" can
// stand for an unreadable count.
Variant Daily(const char* n) { return VarArrayOf({Variant(int32_t{0}), Variant(n)}); }
// Builds a style 1 schedule [1, [N, w]], where N is a text and w is a weekday number from the enum
// below.
Variant Weekly(const char* n, int w) {
  return VarArrayOf({Variant(int32_t{1}), VarArrayOf({Variant(n), Variant(int32_t{w})})});
}
// Builds the day-of-month form of style 2, [2, [0, N, D]]; N and D are both texts.
Variant MonthlyOnDay(const char* n, const char* d) {
  return VarArrayOf(
      {Variant(int32_t{2}), VarArrayOf({Variant(int32_t{0}), Variant(n), Variant(d)})});
}
// Builds the weekday form of style 2, [2, [1, N, k, w]]. Here k is 0..3 for the first to the
// fourth weekday, and 4 for the last.
Variant MonthlyOnWeekday(const char* n, int k, int w) {
  return VarArrayOf({Variant(int32_t{2}), VarArrayOf({Variant(int32_t{1}), Variant(n),
                                                      Variant(int32_t{k}), Variant(int32_t{w})})});
}
// Builds a style 3 schedule [3, hours], for which both date functions give "".
Variant Hourly(double x) { return VarArrayOf({Variant(int32_t{3}), Variant(x)}); }

// Weekdays are numbered 0 for Sunday through 6 for Saturday, the numbers the schedules use.
enum { kSunday, kMonday, kTuesday, kWednesday, kThursday, kFriday, kSaturday };

// Each case traces one step. Every 3 days from 20240530 passes May 31 and June 1 and lands on
// 20240602. A count of 0 moves one day, as a count of 1 would.
TEST(NextRunDateTest, EachStyleKeepsItsIntervalFromTheRunBefore) {
  struct Case {
    const char* what;
    const char* previous;
    Variant schedule;
    const char* next;
  } cases[] = {
      {"every day", "20240228", Daily("1"), "20240229"},
      {"every 3 days across a month", "20240530", Daily("3"), "20240602"},
      {"a count of 0 still moves on", "20240530", Daily("0"), "20240531"},
      // 2024-05-17 is a Friday.
      {"every week", "20240517", Weekly("1", kFriday), "20240524"},
      {"every 2 weeks", "20240517", Weekly("2", kFriday), "20240531"},
      {"every 2 weeks across the year", "20241227", Weekly("2", kFriday), "20250110"},
      {"monthly on 31 into February", "20240131", MonthlyOnDay("1", "31"), "20240229"},
      {"monthly on 31 back to a long month", "20240229", MonthlyOnDay("1", "31"), "20240331"},
      {"every 2 months on the 15th", "20240115", MonthlyOnDay("2", "15"), "20240315"},
      {"every 3 months across the year", "20241110", MonthlyOnDay("3", "10"), "20250210"},
      {"first Monday, every month", "20240506", MonthlyOnWeekday("1", 0, kMonday), "20240603"},
      {"first Monday, every 2 months", "20240506", MonthlyOnWeekday("2", 0, kMonday), "20240701"},
      {"last Friday", "20240531", MonthlyOnWeekday("1", 4, kFriday), "20240628"},
      {"hourly has no dates", "20240531", Hourly(2), ""},
      {"an unknown style", "20240531", VarArrayOf({Variant(int32_t{7}), Variant("1")}), ""},
      {"an unreadable count", "20240531", Daily("x"), ""},
      {"no date", "2024053", Daily("1"), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextRunDate(c.previous, c.schedule), c.next) << c.what;
    // With a count of 1 it is the first run from the day after.
    const Variant& p = c.schedule[1];
    // The count sits in a different place for each style: it is the whole parameter for style 0,
    // element 0 for style 1 and element 1 for style 2. Styles 3 and 7 never set once.
    const bool once = (c.schedule[0].AsInteger() == 0 && platform::VarToStr(p) == "1") ||
                      (c.schedule[0].AsInteger() == 1 && platform::VarToStr(p[0]) == "1") ||
                      (c.schedule[0].AsInteger() == 2 && platform::VarToStr(p[1]) == "1");
    // Cases expecting "" are skipped. For the first Monday from 20240506, the day after is
    // 20240507; May's first Monday is already past, so NextPeriodDate also gives 20240603.
    if (once && *c.next) {
      EXPECT_EQ(NextPeriodDate(LibStrs::DateAdd(Variant(c.previous), "D", 1), c.schedule), c.next)
          << c.what;
    }
  }
}

// The start is Wednesday 20240515 unless a case says otherwise. Weekly("2", Friday) takes that
// week's Friday, 20240517, one week on to 20240524. Monthly on the 10th from 20241120 counts 3
// months rather than 2, because the 10th is before the 20th, giving 20250210.
TEST(NextPeriodDateTest, EachStyleGivesItsFirstRun) {
  struct Case {
    const char* what;
    const char* start;
    Variant schedule;
    const char* first;
  } cases[] = {
      {"daily: the start itself", "20240515", Daily("3"), "20240515"},
      // 2024-05-15 is a Wednesday.
      {"weekly, a later weekday of the start's week", "20240515", Weekly("1", kFriday), "20240517"},
      {"weekly, a weekday already past", "20240515", Weekly("1", kMonday), "20240520"},
      {"weekly, the same weekday", "20240515", Weekly("1", kWednesday), "20240515"},
      {"weekly, the second week", "20240515", Weekly("2", kFriday), "20240524"},
      {"weekly, Sunday from a Saturday", "20240518", Weekly("1", kSunday), "20240519"},
      {"weekly across the year's end", "20241231", Weekly("1", kMonday), "20250106"},
      {"monthly on the start's day", "20240131", MonthlyOnDay("1", "31"), "20240131"},
      {"monthly on a day past February's end", "20240131", MonthlyOnDay("1", "30"), "20240229"},
      {"monthly on 31 in a short month", "20240415", MonthlyOnDay("1", "31"), "20240430"},
      {"monthly, not a leap year", "20230131", MonthlyOnDay("1", "29"), "20230228"},
      {"monthly on a later day", "20240510", MonthlyOnDay("1", "20"), "20240520"},
      {"monthly on an earlier day", "20240520", MonthlyOnDay("1", "10"), "20240610"},
      {"every 3 months on an earlier day", "20241120", MonthlyOnDay("3", "10"), "20250210"},
      {"first Monday, already past", "20240520", MonthlyOnWeekday("1", 0, kMonday), "20240603"},
      {"first Monday, to come", "20240501", MonthlyOnWeekday("1", 0, kMonday), "20240506"},
      {"third Thursday", "20240501", MonthlyOnWeekday("1", 2, kThursday), "20240516"},
      {"fourth Saturday two months on", "20240501", MonthlyOnWeekday("2", 3, kSaturday),
       "20240622"},
      {"last Friday", "20240515", MonthlyOnWeekday("1", 4, kFriday), "20240531"},
      {"last Friday, already past", "20240531", MonthlyOnWeekday("1", 4, kFriday), "20240531"},
      {"last Sunday, already past", "20240530", MonthlyOnWeekday("1", 4, kSunday), "20240630"},
      {"last Thursday of February in a leap year", "20240201", MonthlyOnWeekday("1", 4, kThursday),
       "20240229"},
      {"hourly: no date", "20240515", Hourly(1.5), ""},
      {"an unknown style", "20240515", VarArrayOf({Variant(int32_t{7}), Variant("1")}), ""},
      {"an unreadable start", "2024-05-15", Daily("1"), ""},
      {"no start", "", Weekly("1", kFriday), ""},
      {"a start that is no date", "20240230", Daily("1"), ""},
      {"no schedule", "20240515", Variant(), ""},
      {"an unreadable count", "20240515", Weekly("x", kFriday), ""},
      {"the last valid date", "99991231", Daily("1"), "99991231"},
      {"a month beyond the last valid date", "99991215", MonthlyOnDay("1", "10"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NextPeriodDate(c.start, c.schedule), c.first) << c.what;
}

TEST(NextPeriodDateTest, CountsBelowOneGiveADateAndNeverLoop) {
  // Before the start, perhaps, but at once.
  EXPECT_EQ(NextPeriodDate("20240515", Weekly("0", kMonday)), "20240513");
  EXPECT_EQ(NextPeriodDate("20240515", Weekly("-3", kFriday)), "20240419");
  // Day 10 is before day 20, so the run is N = 0 months on: 20240510, ten days before the start.
  EXPECT_EQ(NextPeriodDate("20240520", MonthlyOnDay("0", "10")), "20240510");
  // April's first Monday (N-1 = -1 months on) is before the start, so N = 0 months on gives May's
  // first Monday, 20240506.
  EXPECT_EQ(NextPeriodDate("20240520", MonthlyOnWeekday("0", 0, kMonday)), "20240506");
  // A hundred thousand months back leaves the calendar, and "" comes back at once.
  EXPECT_EQ(NextPeriodDate("20240520", MonthlyOnWeekday("-100000", 0, kMonday)), "");
}

// The fields are base, count, unit ("0" for weeks, anything else for months), days and rule. For
// -999 days: 2022-03-15 is 731 days back, and 268 more days back from day 74 of 2022 reach day 171
// of 2021, which is June 20. For 99 months: 8 years and 3 months on is June 2032, whose last day
// is the 30th.
TEST(ShiftDateTest, RulesMoveTheRunDate) {
  struct Case {
    const char* base;
    const char *count, *unit, *days, *rule;
    const char* shifted;
  } cases[] = {
      // 2024-03-15 is a Friday.
      {"20240315", "-1", "1", "0", "1", "20240201"},  // last month's first day
      {"20240315", "-1", "1", "0", "2", "20240229"},  // last month's last day, a leap year
      {"20240315", "0", "0", "0", "1", "20240310"},   // this week's Sunday
      {"20240315", "0", "0", "0", "2", "20240316"},   // this week's Saturday
      {"20240315", "0", "0", "-1", "0", "20240314"},  // the day before
      {"20240315", "2", "0", "1", "0", "20240330"},   // two weeks and a day on
      {"20240331", "-1", "1", "0", "0", "20240229"},  // to February's last day
      {"20240331", "1", "1", "-1", "0", "20240429"},  // a month on (30th), a day back
      {"20230331", "-1", "1", "0", "0", "20230228"},  // not a leap year
      {"20240315", "-1", "1", "0", "7", "20240215"},  // another rule keeps the month's day
      {"20240315", "1", "0", "0", "9", "20240323"},   // another rule: the week's Saturday
      {"20241231", "1", "1", "0", "2", "20250131"},   // across the year's end
      {"20240101", "-1", "0", "0", "1", "20231224"},  // the Sunday a week back
      {"20240315", "0", "1", "-999", "0", "20210620"},
      {"20240315", "99", "1", "0", "2", "20320630"},
      {"17530101", "0", "0", "0", "0", "17530101"},   // the first valid date
      {"17530131", "-1", "1", "0", "0", "17521231"},  // before it: still a date
      {"99991231", "0", "1", "0", "2", "99991231"},   // the last valid date
      {"", "-1", "1", "0", "1", ""},                  // no run date (an hourly job)
      {"20240230", "0", "0", "0", "0", ""},
      // Beyond the calendar there is no date to give: "" as DateAdd gives.
      {"99991231", "0", "0", "1", "0", ""},           // a day past the last
      {"99991230", "1", "0", "0", "2", ""},           // a week on, past it
      {"99991231", "0", "0", "0", "2", ""},           // this week's Saturday, past it
      {"99991215", "1", "1", "0", "0", ""},           // a month on, past it
      {"99991231", "0", "1", "1", "0", ""},           // this month, a day on, past it
      {"99991231", "-1", "1", "0", "2", "99991130"},  // a month back still shifts
      {"19000106", "-1", "0", "0", "1", ""},          // onto the day dates count from, then on
      {"19000130", "-1", "1", "0", "0", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShiftDate(c.base, c.count, c.unit, c.days, c.rule), c.shifted)
        << c.base << " " << c.count << "/" << c.unit << "/" << c.days << "/" << c.rule;
  }
  // A count that is empty, text or a fraction raises EConvertError instead of giving "".
  for (const char* bad : {"", "x", "1.5"})
    EXPECT_THROW(ShiftDate("20240315", bad, "1", "0", "0"), platform::EConvertError) << bad;
}

// A record of fields separated by ETX.
std::string Record(std::initializer_list<const char*> fields) {
  // No separator goes before the first field, so Record({}) is the empty text.
  std::string text;
  for (const char* field : fields) {
    if (!text.empty()) text += LibStrs::kFieldSeparator;
    text += field;
  }
  return text;
}

Variant Range(const char* from, const char* to) {
  // A range value holds a marker text as element 0, then the from date and the to date.
  return VarArrayOf({Variant("\x04"), Variant(from), Variant(to)});
}

Variant Block(const Variant& values, std::initializer_list<std::string> records) {
  // The dynamic-field block is 0-based: element 0 holds the record count and the records fill
  // 1..n. An empty list therefore yields a one-element array holding 0.
  Variant dynamic = platform::VarArrayCreate({{0, static_cast<int32_t>(records.size())}});
  dynamic[0] = Variant(static_cast<int32_t>(records.size()));
  int32_t i = 1;
  for (const std::string& record : records) dynamic[i++] = Variant(record);
  // The block ApplyDynamicDates takes is 1-based: values, schedule block, dynamic block. The
  // schedule block here holds only its "Y" flag.
  Variant block = platform::VarArrayCreate({{1, 3}});
  block[1] = values;
  block[2] = VarArrayOf({Variant("Y")});
  block[3] = dynamic;
  return block;
}

Variant Values(std::initializer_list<Variant> items) {
  // The values are 1-based, matching the index each record ends with.
  Variant values = platform::VarArrayCreate({{1, static_cast<int32_t>(items.size())}});
  int32_t i = 1;
  for (const Variant& item : items) values[i++] = item;
  return values;
}

TEST(ApplyDynamicDatesTest, RecordsRewriteTheValuesTheyName) {
  const Variant values =
      Values({Range("20240101", "20240131"), Variant("20240110"), Variant("P01")});
  // sp03's start: last month's first day; end: the day before the run.
  const std::string range =
      Record({"0", "sp03", "Y", "-1", "1", "1", "0", "Y", "0", "0", "0", "-1", "D", "1"});
  const std::string single = Record({"1", "edDay", "Y", "0", "0", "0", "0", "D", "2"});
  // Read against the expected values, each side of a range record is an on flag followed by count,
  // unit, rule and days. The start side (-1, months, rule 1, 0 days) gives last month's first day,
  // 20240201. The end side (0, weeks, rule 0, -1 day) gives 20240314. The last field is the index:
  // 1 for the range, 2 for the single value. Value 3 is left as it was.
  const Variant shifted = ApplyDynamicDates(Block(values, {range, single}), "20240315");
  ASSERT_TRUE(shifted.IsArray());
  EXPECT_EQ(shifted[1], Range("20240201", "20240314"));
  EXPECT_EQ(shifted[2], Variant("20240315"));  // no move: the run date itself
  EXPECT_EQ(shifted[3], Variant("P01"));

  // A side that is off keeps what the user entered; a record off entirely too.
  const std::string startOnly =
      Record({"0", "sp03", "Y", "0", "0", "1", "0", "N", "0", "0", "0", "-1", "D", "1"});
  const std::string off = Record({"1", "edDay", "N", "-1", "0", "0", "0", "D", "2"});
  const Variant partly = ApplyDynamicDates(Block(values, {startOnly, off}), "20240315");
  // The start side (weeks, rule 1) moves to Sunday 20240310, while the end side is flagged N and
  // keeps 20240131. The range may therefore come out with its from after its to.
  EXPECT_EQ(partly[1], Range("20240310", "20240131"));
  EXPECT_EQ(partly[2], Variant("20240110"));

  // Two submissions appended two indexes: the first is read.
  const std::string twice = Record({"1", "edDay", "Y", "0", "0", "0", "-1", "D", "2", "3"});
  // With index fields 2 and 3, value 2 is the one rewritten, with the run date a day back:
  // 20240314.
  EXPECT_EQ(ApplyDynamicDates(Block(values, {twice}), "20240315")[2], Variant("20240314"));
  // No run date (an hourly job): each rule on gives an empty value.
  const Variant empty = ApplyDynamicDates(Block(values, {range, single}), "");
  // Both sides of the range and the single value are on, so all three become "", and the result is
  // still an array.
  EXPECT_EQ(empty[1], Range("", ""));
  EXPECT_EQ(empty[2], Variant(""));
  // No records: the values as they are.
  EXPECT_EQ(ApplyDynamicDates(Block(values, {}), "20240315"), values);
}

TEST(ApplyDynamicDatesTest, AShiftPastTheCalendarEmptiesThatValueAlone) {
  const Variant values = Values(
      {Range("20240101", "20240131"), Variant("20240110"), Variant("P01"), Variant("20240120")});
  // sp03's start: a day back; its end: a week on. edDay: a month on;
  // edDue: a month back.
  const std::string range =
      Record({"0", "sp03", "Y", "0", "0", "0", "-1", "Y", "1", "0", "0", "0", "D", "1"});
  // There are four values and three records: the range at index 1, a month on at index 2, a month
  // back at index 4. Value 3 is never named.
  const std::string dayOn = Record({"1", "edDay", "Y", "1", "1", "0", "0", "D", "2"});
  const std::string dayBack = Record({"1", "edDue", "Y", "-1", "1", "0", "0", "D", "4"});
  struct Case {
    const char* runDate;
    Variant from, to, day, due;
  } cases[] = {
      {"20240315", Variant("20240314"), Variant("20240322"), Variant("20240415"),
       Variant("20240215")},
      {"99991228", Variant("99991227"), Variant(""), Variant(""), Variant("99991128")},
      {"99991231", Variant("99991230"), Variant(""), Variant(""), Variant("99991130")},
      {"19000130", Variant("19000129"), Variant("19000206"), Variant("19000228"), Variant("")},
  };
  for (const Case& c : cases) {
    const Variant shifted = ApplyDynamicDates(Block(values, {range, dayOn, dayBack}), c.runDate);
    ASSERT_TRUE(shifted.IsArray()) << c.runDate;
    // From 99991228, the end a week on and the month on pass the last date and empty only their
    // own values, while the day back and the month back still shift. From 19000130, only the month
    // back is empty.
    EXPECT_EQ(shifted[1], VarArrayOf({Variant("\x04"), c.from, c.to})) << c.runDate;
    EXPECT_EQ(shifted[2], c.day) << c.runDate;
    EXPECT_EQ(shifted[3], Variant("P01")) << c.runDate;
    EXPECT_EQ(shifted[4], c.due) << c.runDate;
  }
}

// Each case must make the whole result the empty text, not an array with one value emptied as the
// calendar cases do.
TEST(ApplyDynamicDatesTest, ARecordThatCannotBeAppliedGivesTheEmptyString) {
  const Variant values = Values({Range("20240101", "20240131"), Variant("20240110")});
  struct Case {
    const char* what;
    Variant block;
  } cases[] = {
      {"no index field", Block(values, {Record({"1", "edDay", "Y", "0", "0", "0", "-1", "D"})})},
      {"an index outside the values",
       Block(values, {Record({"1", "edDay", "Y", "0", "0", "0", "-1", "D", "7"})})},
      {"an index that is no number",
       Block(values, {Record({"1", "edDay", "Y", "0", "0", "0", "-1", "D", "x"})})},
      {"a range value that is not an array",
       Block(values,
             {Record({"0", "sp03", "Y", "-1", "1", "1", "0", "N", "0", "0", "0", "0", "D", "2"})})},
      {"an unreadable count",
       Block(values, {Record({"1", "edDay", "Y", "x", "0", "0", "-1", "D", "2"})})},
      {"a record count beyond the records", [&] {
         // Element 0 claims two records, while the dynamic array holds only element 0 itself.
         Variant b = Block(values, {});
         b[3][0] = Variant(int32_t{2});
         return b;
       }()},
      {"not a block", Variant("values")},
  };
  for (const Case& c : cases) {
    const Variant result = ApplyDynamicDates(c.block, "20240315");
    // The run date is valid, so every failure comes from the block.
    EXPECT_EQ(result, Variant("")) << c.what;
  }
}

}  // namespace
}  // namespace PeriodDates
