/*
 * Tests the periodic-series rules that the runner and the job window share. ReadSeries turns a
 * periodic request into a TSeries, or throws ESeries with a message naming the bad part. NextRun
 * gives the run that follows a finished one from its number, due instant, run date and end time.
 * RunValues moves a run's dynamic date fields to its run date. Each test builds requests with the
 * jobrunner_test helpers, sets the local zone through the fixture, and compares instants as local
 * wall-clock text. The preview test also checks that PeriodSeries::Upcoming lists the same runs
 * that chaining NextRun produces.
 */
#include "suite/server/JobRunner/Series.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/core/test/CoreTestSupport.h"
#include "runtime/PeriodDates.h"
#include "suite/server/JobRunner/LocalTime.h"
#include "test/Requests.h"

namespace jobrunner {
namespace {

using namespace jobrunner_test;

// A text of this file (GB) in UTF-8, as the runner's messages are.
std::string Utf8(const char* gb) { return platform::WideToUtf8(platform::BytesToWide(gb, 936)); }

// Every test starts in UTC through zone_, and At and Text convert between "YYYY-MM-DD hh:mm:ss"
// local text and instants in whichever zone is set, so expected values are written as wall-clock
// times.
class SeriesTest : public ::testing::Test {
 protected:
  // Changes the zone through the same zone_ object that set UTC, for the rest of the test.
  void InZone(const char* zone) { zone_.Set(zone); }
  // Both results are dereferenced without a check, so every text a test passes must parse and must
  // map to an instant in the current zone.
  static int64_t At(const char* local) { return *LocalToInstant(*ParseLocalText(local)); }
  static std::string Text(int64_t instant) { return LocalText(InstantToLocal(instant)); }

  ScopedZone zone_{"UTC"};
};

// Each unreadable schedule must throw ESeries whose message contains the case's fragment; a
// request that is not periodic reads as an empty optional instead of throwing.
TEST_F(SeriesTest, ARequestThatCannotRunSaysWhy) {
  const Variant values = Values({Variant("ok"), Variant("20261201")});
  EXPECT_FALSE(ReadSeries(Request(0, values)));  // not periodic
  struct Case {
    const char* what;
    Variant request;
    const char* says;
  } cases[] = {
      {"unknown style",
       Periodic(values, Schedule("09:30", VarArrayOf({Variant(int32_t{7}), Variant("1")}),
                                 NoEnd("20261201"))),
       "循环模式"},
      {"no days", Periodic(values, Schedule("09:30", Daily("0"), NoEnd("20261201"))), "天数"},
      {"a weekday past Saturday",
       Periodic(values, Schedule("09:30", Weekly("1", 9), NoEnd("20261201"))), "星期"},
      {"no hours", Periodic(values, Schedule("09:30", Hourly(0), NoEnd("20261201"))), "小时"},
      {"a run time of 25 hours", Periodic(values, Schedule("25:00", Daily("1"), NoEnd("20261201"))),
       "运行时间"},
      {"no start", Periodic(values, Schedule("09:30", Daily("1"), NoEnd("2026"))), "开始日期"},
      {"no runs", Periodic(values, Schedule("09:30", Daily("1"), Times("20261201", "0"))),
       "反复次数"},
      {"an end before the start",
       Periodic(values, Schedule("09:30", Daily("1"), Until("20261201", "20261130"))), "早于"},
      {"a dynamic field outside the values",
       Periodic(values, Schedule("09:30", Daily("1"), NoEnd("20261201")), {SingleDate(5, 0)}),
       "变动字段"},
      {"a schedule cut short", Periodic(values, VarArrayOf({Variant("Y"), Variant("09:30")})),
       "不完整"},
  };
  // Weekly on Friday from Monday 12-14 until Wednesday 12-16: the first run
  // (Friday 12-18, as the window asks for it) is past the end.
  Variant pastTheEnd =
      Periodic(values, Schedule("09:30", Weekly("1", 5), Until("20261214", "20261216")));
  // Element 11 of the first block holds the first run date the window asked for: 12-18 lies past
  // the 12-16 end and must throw, while onTheEnd's 12-16 still reads, so the end date itself is
  // allowed.
  pastTheEnd[0][11] = Variant(platform::EncodeDate(2026, 12, 18));
  Variant onTheEnd = pastTheEnd;
  onTheEnd[0][11] = Variant(platform::EncodeDate(2026, 12, 16));
  EXPECT_TRUE(ReadSeries(onTheEnd));
  try {
    ReadSeries(pastTheEnd);
    ADD_FAILURE() << "a first run past the end date: read";
  } catch (const ESeries& e) {
    // The fragment is converted with Utf8 before searching, because e.what() is UTF-8 while this
    // file's literals are GB text.
    EXPECT_NE(std::string(e.what()).find(Utf8("已过退出日期")), std::string::npos) << e.what();
  }
  // ADD_FAILURE does not abort, so a case that reads is reported under its own name and the
  // remaining cases still run.
  for (const Case& c : cases) {
    try {
      ReadSeries(c.request);
      ADD_FAILURE() << c.what << ": read";
    } catch (const ESeries& e) {
      EXPECT_NE(std::string(e.what()).find(Utf8(c.says)), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

// NextRun must give the due time of the next run, or nothing once the series ends by count or end
// date; the end date's own run still counts as part of the series.
TEST_F(SeriesTest, EachRunFollowsTheOneBefore) {
  struct Case {
    const char* what;
    Variant schedule;
    int runNo;
    const char* due;   // the run made
    const char* now;   // when it ended
    const char* next;  // "" when the series ends
  } cases[] = {
      // 2026-12-18 is a Friday.
      {"every 2 weeks", Schedule("09:30", Weekly("2", 5), NoEnd("20261218")), 1,
       "2026-12-18 09:30:00", "2026-12-18 09:31:00", "2027-01-01 09:30:00"},
      {"after 2 runs", Schedule("09:30", Daily("1"), Times("20261218", "2")), 2,
       "2026-12-19 09:30:00", "2026-12-19 09:31:00", ""},
      {"the end date's run was the last",
       Schedule("09:30", Daily("1"), Until("20261218", "20261220")), 3, "2026-12-20 09:30:00",
       "2026-12-20 09:31:00", ""},
      {"the end date itself still runs",
       Schedule("09:30", Daily("1"), Until("20261218", "20261220")), 2, "2026-12-19 09:30:00",
       "2026-12-19 09:31:00", "2026-12-20 09:30:00"},
      // Down from 12-01 to 12-10 noon: one run now (the last one missed).
      {"missed runs: one at once", Schedule("08:00", Daily("1"), NoEnd("20261201")), 1,
       "2026-12-01 08:00:00", "2026-12-10 12:00:00", "2026-12-10 08:00:00"},
      {"missed runs, before the day's", Schedule("08:00", Daily("1"), NoEnd("20261201")), 1,
       "2026-12-01 08:00:00", "2026-12-10 07:00:00", "2026-12-09 08:00:00"},
      {"missed runs up to the end date",
       Schedule("08:00", Daily("1"), Until("20261201", "20261205")), 1, "2026-12-01 08:00:00",
       "2026-12-10 12:00:00", "2026-12-05 08:00:00"},
      {"every 1.5 hours", Schedule("08:00", Hourly(1.5), NoEnd("20261201")), 1,
       "2026-12-01 10:00:00", "2026-12-01 10:01:00", "2026-12-01 11:30:00"},
      {"every 1.5 hours, missed", Schedule("08:00", Hourly(1.5), NoEnd("20261201")), 1,
       "2026-12-01 10:00:00", "2026-12-01 20:00:00", "2026-12-01 19:00:00"},
      {"every 1.5 hours until a date",
       Schedule("08:00", Hourly(1.5), Until("20261201", "20261201")), 1, "2026-12-01 23:00:00",
       "2026-12-01 23:01:00", ""},
  };
  // With the default, runs missed while down collapse into the last one due before the end. Daily
  // at 08:00, ended 12-10 12:00 gives 12-10 08:00; ended at 07:00 gives 12-09 08:00. Hourly steps
  // count from the due time: from 10:00 by 1.5 h, the last step at or before 20:00 is 19:00. From
  // 23:00 the next step falls on 12-02, past the 12-01 end, so nothing follows.
  for (const Case& c : cases) {
    const std::optional<TSeries> series = ReadSeries(Periodic(Values({Variant("ok")}), c.schedule));
    ASSERT_TRUE(series) << c.what;
    const int64_t due = At(c.due);
    const std::optional<TNextRun> next =
        NextRun(*series, c.runNo, due, DateText(InstantToLocal(due)), At(c.now));
    EXPECT_EQ(next ? Text(next->DueAt) : "", c.next) << c.what;
    if (next) {
      EXPECT_EQ(next->RunDate, DateText(InstantToLocal(next->DueAt))) << c.what;
    }
  }
}

TEST_F(SeriesTest, DaylightSavingChangesNeitherLoseNorRepeatARun) {
  InZone("Europe/Berlin");
  const std::optional<TSeries> daily = ReadSeries(
      Periodic(Values({Variant("ok")}), Schedule("02:30", Daily("1"), NoEnd("20260301"))));
  ASSERT_TRUE(daily);
  std::vector<std::string> runs;
  int64_t due = At("2026-03-28 02:30:00");
  std::string date = "20260328";
  for (int i = 0; i < 3; ++i) {
    // Each run ends one minute after it was due, so no run ever counts as missed and each step is
    // a plain day.
    const std::optional<TNextRun> next = NextRun(*daily, i + 1, due, date, due + 60);
    ASSERT_TRUE(next);
    due = next->DueAt;
    date = next->RunDate;
    runs.push_back(date + " " + Text(due));
  }
  // The skipped 02:30 of 03-29 runs at the jump (03:00).
  EXPECT_EQ(runs, (std::vector<std::string>{"20260329 2026-03-29 03:00:00",
                                            "20260330 2026-03-30 02:30:00",
                                            "20260331 2026-03-31 02:30:00"}));
  // The repeated hour of 10-25: one run, at the first 02:30.
  const std::optional<TNextRun> autumn =
      NextRun(*daily, 1, At("2026-10-24 02:30:00"), "20261024", At("2026-10-24 02:31:00"));
  ASSERT_TRUE(autumn);
  // The run following 10-24 falls on 10-25, the day whose 02:00–03:00 hour repeats, and exactly
  // one run is made that day.
  EXPECT_EQ(autumn->RunDate, "20261025");
  const std::optional<TNextRun> after =
      NextRun(*daily, 2, autumn->DueAt, autumn->RunDate, autumn->DueAt + 60);
  ASSERT_TRUE(after);
  // The next run is already on 10-26, so the repeated hour does not produce a second run on 10-25.
  EXPECT_EQ(after->RunDate, "20261026");
  EXPECT_EQ(after->DueAt - autumn->DueAt, 25 * 3600);  // the day of the change has 25 hours
}

// SingleDate(2, -1) makes value 2 follow the run date one day earlier: the run of 12-15 gets
// 12-14, while value 1 stays "ok". Without it, value 2 keeps the request's 12-01.
TEST_F(SeriesTest, ALaterRunGetsItsMovedDates) {
  const Variant values = Values({Variant("ok"), Variant("20261201")});
  const std::optional<TSeries> series = ReadSeries(
      Periodic(values, Schedule("09:30", Daily("1"), NoEnd("20261201")), {SingleDate(2, -1)}));
  ASSERT_TRUE(series);
  const Variant moved = RunValues(*series, values, "20261215");
  EXPECT_EQ(platform::VarToStr(moved[2]), "20261214");
  EXPECT_EQ(platform::VarToStr(moved[1]), "ok");
  const std::optional<TSeries> plain =
      ReadSeries(Periodic(values, Schedule("09:30", Daily("1"), NoEnd("20261201"))));
  EXPECT_EQ(platform::VarToStr(RunValues(*plain, values, "20261215")[2]), "20261201");
}

// The job window shows the runs to come with PeriodSeries::Upcoming; the
// runner makes each run when the one before ends, with its own clock. Both
// must give the same runs and the same moved dates.
TEST_F(SeriesTest, TheWindowsPreviewIsWhatTheRunnerMakesRunByRun) {
  InZone("Europe/Berlin");
  struct Case {
    const char* what;
    Variant schedule;
    int shown;  // runs the preview lists
  } cases[] = {
      // Sundays at 02:30 from 2026-03-01: the run of 03-29 falls into the
      // spring gap; eight runs.
      {"weekly, 8 runs, over the spring change",
       Schedule("02:30", Weekly("1", 0), Times("20260301", "8")), 5},
      {"weekly until a date, over the autumn change",
       Schedule("02:30", Weekly("1", 0), Until("20261011", "20261101")), 20},
      {"every 2 weeks on Friday without end", Schedule("08:00", Weekly("2", 5), NoEnd("20261214")),
       20},
  };
  // Value 2 is a range, and RangeDates(2, -7, -1) moves it to the seven days before each run date.
  // Value 3 is not a date and must come through every run unchanged.
  const Variant values =
      Values({Variant("ok"), Range("20260101", "20260107"), Variant("not a date")});
  for (const Case& c : cases) {
    const std::optional<TSeries> series =
        ReadSeries(Periodic(values, c.schedule, {RangeDates(2, -7, -1)}));
    ASSERT_TRUE(series) << c.what;
    // The first run is taken from the first period date on or after the series start, which is how
    // the window starts its preview.
    const std::string firstDate = PeriodDates::NextPeriodDate(series->StartDate, series->Schedule);
    const std::optional<TNextRun> first = PeriodSeries::FirstRun(*series, firstDate, 0);
    ASSERT_TRUE(first) << c.what;
    const PeriodSeries::TUpcoming preview =
        PeriodSeries::Upcoming(*series, *first, values, c.shown);
    // An empty Stopped means the preview did not end early on a series error.
    EXPECT_EQ(preview.Stopped, "") << c.what;

    // The runner: each run ends a minute after it was due, and its next run
    // is made then.
    std::vector<std::string> made;
    int64_t due = first->DueAt;
    std::string date = first->RunDate;
    // At most 1000 runs are chained. The case without an end stops only there, so made can be far
    // longer than the 20 the preview shows.
    for (int runNo = 1; runNo <= 1000; ++runNo) {
      const Variant moved = RunValues(*series, values, date);
      made.push_back(Text(due) + " " + platform::VarToStr(moved[2][1]) + ".." +
                     platform::VarToStr(moved[2][2]) + " " + platform::VarToStr(moved[3]));
      const std::optional<TNextRun> next = NextRun(*series, runNo, due, date, due + 60);
      if (!next) break;
      due = next->DueAt;
      date = next->RunDate;
    }
    std::vector<std::string> shown;
    for (const PeriodSeries::TPlannedRun& run : preview.Runs)
      shown.push_back(Text(run.DueAt) + " " + platform::VarToStr(run.Values[2][1]) + ".." +
                      platform::VarToStr(run.Values[2][2]) + " " +
                      platform::VarToStr(run.Values[3]));
    // Only the runs both sides list are compared: with 8 runs made and 5 shown, the first 5 of
    // made must equal the preview.
    const size_t count = std::min<size_t>(made.size(), c.shown);
    EXPECT_EQ(shown, std::vector<std::string>(made.begin(), made.begin() + count)) << c.what;
    // When RangeKind is 0 the preview must give no Total. Otherwise Total must equal the number of
    // runs chained, and Last must match the final run made, moved dates included.
    if (series->RangeKind == 0) {
      EXPECT_FALSE(preview.Total) << c.what;
    } else {
      ASSERT_TRUE(preview.Total && preview.Last) << c.what;
      EXPECT_EQ(*preview.Total, static_cast<int>(made.size())) << c.what;
      EXPECT_EQ(Text(preview.Last->DueAt) + " " + platform::VarToStr(preview.Last->Values[2][1]) +
                    ".." + platform::VarToStr(preview.Last->Values[2][2]) + " " +
                    platform::VarToStr(preview.Last->Values[3]),
                made.back())
          << c.what;
    }
  }
  // What they agree on, written out: the run of 03-29 is at the jump, over
  // the week before it.
  const std::optional<TSeries> series = ReadSeries(Periodic(
      values, Schedule("02:30", Weekly("1", 0), Times("20260301", "8")), {RangeDates(2, -7, -1)}));
  const PeriodSeries::TUpcoming preview =
      PeriodSeries::Upcoming(*series, *PeriodSeries::FirstRun(*series, "20260301", 0), values, 5);
  ASSERT_EQ(preview.Runs.size(), 5u);
  // Sundays from 03-01 give 03-01, 08, 15, 22 and 29 as runs 1 to 5. The fifth falls into the
  // spring gap and is made at 03:00, marked kSkipped, with its range 03-22..03-28. Eight runs end
  // on 04-19, seven weeks after 03-01.
  EXPECT_EQ(Text(preview.Runs[4].DueAt), "2026-03-29 03:00:00");
  EXPECT_EQ(preview.Runs[4].Kind, WallClock::TWallKind::kSkipped);
  EXPECT_EQ(platform::VarToStr(preview.Runs[4].Values[2][1]), "20260322");
  EXPECT_EQ(platform::VarToStr(preview.Runs[4].Values[2][2]), "20260328");
  EXPECT_EQ(platform::VarToStr(preview.Runs[4].Values[3]), "not a date");
  EXPECT_EQ(*preview.Total, 8);
  EXPECT_EQ(preview.Last->RunDate, "20260419");
}

// The schedule block's element 4 says what becomes of runs missed while no
// runner ran; without it, the last one missed runs at once.
TEST_F(SeriesTest, MissedRunsAreMadeUpAsTheScheduleSays) {
  // A negative choice leaves the schedule without element 4; otherwise the array is grown with
  // Redim(4) so that index 4 can hold the choice.
  const auto withChoice = [](Variant schedule, int choice) {
    if (choice < 0) return schedule;
    schedule.Redim(4);
    schedule[4] = Variant(int32_t{choice});
    return schedule;
  };
  struct Case {
    const char* what;
    Variant schedule;
    int choice;        // -1: no element 4
    const char* due;   // the run made
    const char* now;   // when it ended
    const char* next;  // "" when the series ends
  } cases[] = {
      // Down from 12-01 08:00 to 12-10 12:00.
      {"no choice: the last one missed", Schedule("08:00", Daily("1"), NoEnd("20261201")), -1,
       "2026-12-01 08:00:00", "2026-12-10 12:00:00", "2026-12-10 08:00:00"},
      {"the last one missed", Schedule("08:00", Daily("1"), NoEnd("20261201")), 0,
       "2026-12-01 08:00:00", "2026-12-10 12:00:00", "2026-12-10 08:00:00"},
      {"every one missed", Schedule("08:00", Daily("1"), NoEnd("20261201")), 1,
       "2026-12-01 08:00:00", "2026-12-10 12:00:00", "2026-12-02 08:00:00"},
      {"none missed", Schedule("08:00", Daily("1"), NoEnd("20261201")), 2, "2026-12-01 08:00:00",
       "2026-12-10 12:00:00", "2026-12-11 08:00:00"},
      {"none missed, and the end date passed",
       Schedule("08:00", Daily("1"), Until("20261201", "20261205")), 2, "2026-12-01 08:00:00",
       "2026-12-10 12:00:00", ""},
      {"none missed, on time", Schedule("08:00", Daily("1"), NoEnd("20261201")), 2,
       "2026-12-01 08:00:00", "2026-12-01 08:01:00", "2026-12-02 08:00:00"},
      {"every 1.5 hours, every one missed", Schedule("08:00", Hourly(1.5), NoEnd("20261201")), 1,
       "2026-12-01 10:00:00", "2026-12-01 20:00:00", "2026-12-01 11:30:00"},
      {"every 1.5 hours, none missed", Schedule("08:00", Hourly(1.5), NoEnd("20261201")), 2,
       "2026-12-01 10:00:00", "2026-12-01 20:00:00", "2026-12-01 20:30:00"},
  };
  // Choice 1 makes the first missed run next: 12-02 after 12-01. Choice 2 skips to the first due
  // time after the end: 12-11 daily, and for hourly steps from 10:00, 20:30 after 20:00. With an
  // end date of 12-05, that first due time lies past the end, so nothing follows. On time, every
  // choice gives 12-02.
  for (const Case& c : cases) {
    const std::optional<TSeries> series =
        ReadSeries(Periodic(Values({Variant("ok")}), withChoice(c.schedule, c.choice)));
    ASSERT_TRUE(series) << c.what;
    const int64_t due = At(c.due);
    const std::optional<TNextRun> next =
        NextRun(*series, 1, due, DateText(InstantToLocal(due)), At(c.now));
    EXPECT_EQ(next ? Text(next->DueAt) : "", c.next) << c.what;
  }
  // A choice above 2 must be refused when the request is read, not later when NextRun is called.
  try {
    ReadSeries(Periodic(Values({Variant("ok")}),
                        withChoice(Schedule("08:00", Daily("1"), NoEnd("20261201")), 3)));
    ADD_FAILURE() << "a choice past 2: read";
  } catch (const ESeries& e) {
    EXPECT_NE(std::string(e.what()).find(Utf8("错过运行")), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace jobrunner
