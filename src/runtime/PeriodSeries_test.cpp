// The runs to come of a series, as the job window shows them: their dates
// in short months, the series' end, a start after the end, the changes of
// the zone's offset and moved values that are no dates.

#include "runtime/PeriodSeries.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/test/CoreTestSupport.h"
#include "runtime/LibStrs.h"
#include "runtime/PeriodDates.h"

namespace PeriodSeries {
namespace {

using platform::VarArrayOf;
using platform::Variant;

/* The process's time zone (TZ) for as long as the object lives. */
class ScopedZone {
 public:
  // Sets TZ through a ScopedEnv and then calls tzset, so the C library's local-time conversions
  // use the new zone at once; without tzset they could keep using the zone read earlier.
  explicit ScopedZone(const char* zone) {
    zone_.emplace("TZ", zone);
    ::tzset();
  }
  // Resetting the optional first destroys the ScopedEnv before tzset runs, so tzset reads whatever
  // TZ that destruction leaves; in the other order, the test's zone would stay in effect.
  ~ScopedZone() {
    zone_.reset();
    ::tzset();
  }

 private:
  // Held in an optional so the destructor can end the environment guard at a chosen point, before
  // tzset.
  std::optional<platform::test::ScopedEnv> zone_;
};

// Each cycle is a two-element array: a leading integer, then that cycle's own parameters. Monthly
// passes its day as text, while Weekly passes its weekday as an integer.
Variant Monthly(const char* day) {
  return VarArrayOf(
      {Variant(int32_t{2}), VarArrayOf({Variant(int32_t{0}), Variant("1"), Variant(day)})});
}
Variant Weekly(int weekday) {
  return VarArrayOf({Variant(int32_t{1}), VarArrayOf({Variant("1"), Variant(int32_t{weekday})})});
}
Variant Daily() { return VarArrayOf({Variant(int32_t{0}), Variant("1")}); }

// NoEnd, Times and Until build range arrays [start, 0], [start, 1, n] and [start, 2, end]. In the
// cases below, Times("…", "3") gives a Total of 3, and Until stops at that end date.
Variant NoEnd(const char* start) { return VarArrayOf({Variant(start), Variant(int32_t{0})}); }
Variant Times(const char* start, const char* n) {
  return VarArrayOf({Variant(start), Variant(int32_t{1}), Variant(n)});
}
Variant Until(const char* start, const char* end) {
  return VarArrayOf({Variant(start), Variant(int32_t{2}), Variant(end)});
}

// Puts kFieldSeparator only between fields, so {"a", "b"} gives "a", the separator, then "b"; an
// empty list gives "".
std::string Record(std::initializer_list<const char*> fields) {
  std::string record;
  for (const char* f : fields) {
    if (!record.empty()) record += LibStrs::kFieldSeparator;
    record += f;
  }
  return record;
}

// A request of three values: a text, a range and a single date; Records
// move them.
Variant Request(const Variant& cycle, const Variant& range, const Variant& values,
                std::initializer_list<std::string> records = {}) {
  // The bounds are 0..n: element 0 holds the record count and elements 1..n hold the records. With
  // no records it is a one-element array holding 0, which the test below reads as "nothing moved".
  Variant dynamic = platform::VarArrayCreate({{0, static_cast<int32_t>(records.size())}});
  dynamic[0] = Variant(static_cast<int32_t>(records.size()));
  int32_t i = 1;
  for (const std::string& r : records) dynamic[i++] = Variant(r);
  // "02:30" is the run time that every expected run below shows, except where the zone's spring
  // gap shifts it.
  const Variant schedule = VarArrayOf({Variant("Y"), Variant("02:30"), cycle, range});
  // The values sit at index 2, the schedule at 3 and the records at 4. The tests read c.request[2]
  // and c.request[4] by these positions.
  return VarArrayOf(
      {VarArrayOf({Variant("")}), VarArrayOf({Variant("")}), values, schedule, dynamic});
}

// The bounds are 1..3, so the range lands at index 2 and the single date at 3. These are the
// indices the test reads from run.Values.
Variant Values(const Variant& range, const Variant& single) {
  Variant values = platform::VarArrayCreate({{1, 3}});
  values[1] = Variant("ok");
  values[2] = range;
  values[3] = single;
  return values;
}

const Variant kPlainValues = Values(
    VarArrayOf({Variant("\x04"), Variant("20260101"), Variant("20260107")}), Variant("20260101"));

// Converts the instant through WallClock's local view, so under a ScopedZone it shows that zone's
// wall time.
std::string Local(int64_t instant) {
  return WallClock::LocalText(WallClock::InstantToLocal(instant));
}

// The suffix that the expected strings carry for a run falling in a gap or a repeat; any other
// kind adds nothing.
const char* KindText(WallClock::TWallKind kind) {
  switch (kind) {
    case WallClock::TWallKind::kSkipped:
      return " skipped";
    case WallClock::TWallKind::kRepeated:
      return " repeated";
    default:
      return "";
  }
}

// Each case sets its zone, reads the series, takes the first run from the next period date after
// the start, and asks Upcoming for at most count runs.
TEST(UpcomingTest, ListsTheRunsToComeAndTheSeriesEnd) {
  struct Case {
    const char* what;
    const char* zone;
    Variant request;
    int count;
    std::vector<std::string> runs;  // local time, how it fares, the moved values 2 and 3
    std::string end;                // "N last-date", "" for no end
  } cases[] = {
      {"the 31st in short months",
       "UTC",
       Request(Monthly("31"), NoEnd("20260131"), kPlainValues),
       5,
       {"2026-01-31 02:30:00", "2026-02-28 02:30:00", "2026-03-31 02:30:00", "2026-04-30 02:30:00",
        "2026-05-31 02:30:00"},
       ""},
      {"the 29th in a February of 28 days",
       "UTC",
       Request(Monthly("29"), Times("20270129", "3"), kPlainValues),
       5,
       {"2027-01-29 02:30:00", "2027-02-28 02:30:00", "2027-03-29 02:30:00"},
       "3 20270329"},
      {"the 30th until a date",
       "UTC",
       Request(Monthly("30"), Until("20280101", "20280331"), kPlainValues),
       2,
       {"2028-01-30 02:30:00", "2028-02-29 02:30:00"},
       "3 20280330"},
      {"the spring gap",
       "Europe/Berlin",
       Request(Daily(), NoEnd("20260328"), kPlainValues),
       3,
       {"2026-03-28 02:30:00", "2026-03-29 03:00:00 skipped", "2026-03-30 02:30:00"},
       ""},
      {"the autumn repeat",
       "Europe/Berlin",
       Request(Daily(), Times("20261024", "3"), kPlainValues),
       5,
       {"2026-10-24 02:30:00", "2026-10-25 02:30:00 repeated", "2026-10-26 02:30:00"},
       "3 20261026"},
      {"moved dates; a value that is no date stays",
       "UTC",
       Request(Weekly(0), Times("20261206", "2"),
               Values(VarArrayOf({Variant("\x04"), Variant("20260101"), Variant("not a date")}),
                      Variant("")),
               {Record({"0", "sp03", "Y", "0", "0", "0", "-7", "N", "0", "0", "0", "0", "D", "2"}),
                Record({"1", "ed05", "Y", "0", "1", "1", "0", "D", "3"})}),
       5,
       {"2026-12-06 02:30:00 20261129..not a date 20261201",
        "2026-12-13 02:30:00 20261206..not a date 20261201"},
       "2 20261213"},
  };
  // The ScopedZone lives inside the loop body, so each case's zone is undone before the next case
  // sets its own.
  for (const Case& c : cases) {
    const ScopedZone zone(c.zone);
    const std::optional<TSeries> series = ReadSeries(c.request);
    ASSERT_TRUE(series) << c.what;
    const std::optional<TNextRun> first =
        FirstRun(*series, PeriodDates::NextPeriodDate(series->StartDate, series->Schedule), 0);
    ASSERT_TRUE(first) << c.what;
    // Runs can be fewer than count when the series ends first. For example, "the 29th" asks for 5
    // runs, gets 3 and ends "3 20270329". Total can also exceed the runs shown: "the 30th until a
    // date" lists 2 runs but ends "3 20280330".
    const TUpcoming upcoming = Upcoming(*series, *first, c.request[2], c.count);
    EXPECT_EQ(upcoming.Stopped, "") << c.what;
    // The moved values are compared only when a record block is present and its count is not "0";
    // all other cases compare just the time and kind.
    const bool moved = series->DynamicBlock.IsArray() && platform::VarToStr(c.request[4][0]) != "0";
    std::vector<std::string> runs;
    for (const TPlannedRun& run : upcoming.Runs) {
      // For example, the Berlin run on 2026-03-29 becomes "2026-03-29 03:00:00 skipped", because
      // 02:30 does not exist that day.
      std::string text = Local(run.DueAt) + KindText(run.Kind);
      if (moved)
        text += " " + platform::VarToStr(run.Values[2][1]) + ".." +
                platform::VarToStr(run.Values[2][2]) + " " + platform::VarToStr(run.Values[3]);
      runs.push_back(text);
    }
    EXPECT_EQ(runs, c.runs) << c.what;
    // Last is dereferenced only when Total is set, so a case with an end expects both to be filled
    // together.
    EXPECT_EQ(upcoming.Total ? std::to_string(*upcoming.Total) + " " + upcoming.Last->RunDate : "",
              c.end)
        << c.what;
  }
}

TEST(UpcomingTest, ASeriesWithoutARunHasNoFirstRun) {
  const ScopedZone zone("UTC");
  // 2026-12-14 is a Monday: the first Friday is past the end date.
  const std::optional<TSeries> friday =
      ReadSeries(Request(Weekly(5), Until("20261214", "20261216"), kPlainValues));
  // The first Friday after the Monday start is 2026-12-18, two days past the end date of
  // 2026-12-16, so the series has no first run.
  ASSERT_TRUE(friday);
  const std::string firstDate = PeriodDates::NextPeriodDate(friday->StartDate, friday->Schedule);
  EXPECT_EQ(firstDate, "20261218");
  EXPECT_FALSE(FirstRun(*friday, firstDate, 0));
  // The end date's own day still runs.
  const std::optional<TSeries> wednesday =
      ReadSeries(Request(Weekly(3), Until("20261214", "20261216"), kPlainValues));
  // A Wednesday falls exactly on the end date, and that day still counts as a run.
  EXPECT_TRUE(FirstRun(*wednesday, "20261216", 0));
  // No first run date (an unreadable start).
  EXPECT_FALSE(FirstRun(*wednesday, "", 0));
}

// ReadSeries must throw an ESeries whose message contains the given fragment. The cases are an end
// date before the start, and a range value that is not an array while a record moves it.
TEST(UpcomingTest, ASeriesThatCannotRunSaysWhy) {
  struct Case {
    const char* what;
    Variant request;
    const char8_t* says;
  } cases[] = {
      {"an end before the start", Request(Daily(), Until("20261201", "20261130"), kPlainValues),
       u8"早于"},
      {"a range value that is no range",
       Request(
           Daily(), NoEnd("20261201"), Values(Variant("20260101"), Variant("")),
           {Record({"0", "sp03", "Y", "0", "0", "0", "-7", "N", "0", "0", "0", "0", "D", "2"})}),
       u8"变动字段"},
  };
  for (const Case& c : cases) {
    try {
      ReadSeries(c.request);
      // This is reached only if ReadSeries returned instead of throwing.
      ADD_FAILURE() << c.what << ": read";
    } catch (const ESeries& e) {
      // The char8_t fragment is reinterpreted as char so its UTF-8 bytes can be searched for in
      // the std::string message.
      EXPECT_NE(std::string(e.what()).find(reinterpret_cast<const char*>(c.says)),
                std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace PeriodSeries
