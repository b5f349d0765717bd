/*
 * Tests how wall-clock times in the process's zone turn into instants and back, and how local
 * texts are read. ZoneTest starts each test in UTC and InZone changes the zone. The Berlin cases
 * cover both clock changes and dates that do not exist.
 */
#include "suite/server/JobRunner/LocalTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "test/Requests.h"

namespace jobrunner {
namespace {

class ZoneTest : public ::testing::Test {
 protected:
  void InZone(const char* zone) { zone_.Set(zone); }
  jobrunner_test::ScopedZone zone_{"UTC"};
};

// Uses timegm, which ignores the process's zone, so expected instants stay fixed whatever InZone
// sets; seconds are always zero.
int64_t Utc(int y, int mo, int d, int h, int mi) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  return ::timegm(&tm);
}

TEST_F(ZoneTest, EveryWallClockTimeStandsForOneInstant) {
  InZone("Europe/Berlin");
  struct Case {
    const char* what;
    TLocalTime local;
    std::optional<int64_t> instant;
  } cases[] = {
      {"winter", {2026, 1, 15, 8, 0, 0}, Utc(2026, 1, 15, 7, 0)},
      {"summer", {2026, 7, 1, 12, 0, 0}, Utc(2026, 7, 1, 10, 0)},
      // 2026-03-29 02:00 jumps to 03:00: 02:30 does not exist.
      {"in the gap: the jump", {2026, 3, 29, 2, 30, 0}, Utc(2026, 3, 29, 1, 0)},
      {"the gap's start: the jump", {2026, 3, 29, 2, 0, 0}, Utc(2026, 3, 29, 1, 0)},
      {"after the gap", {2026, 3, 29, 3, 0, 0}, Utc(2026, 3, 29, 1, 0)},
      {"before the gap", {2026, 3, 29, 1, 59, 0}, Utc(2026, 3, 29, 0, 59)},
      // 2026-10-25 03:00 goes back to 02:00: 02:30 comes twice.
      {"twice: the first", {2026, 10, 25, 2, 30, 0}, Utc(2026, 10, 25, 0, 30)},
      {"after the repeat", {2026, 10, 25, 3, 0, 0}, Utc(2026, 10, 25, 2, 0)},
      {"no such day", {2026, 2, 29, 8, 0, 0}, std::nullopt},
      {"no such hour", {2026, 2, 28, 24, 0, 0}, std::nullopt},
  };
  // Nullopt cases require LocalToInstant to refuse an invalid date or hour rather than roll it
  // over into the next day.
  for (const Case& c : cases) EXPECT_EQ(LocalToInstant(c.local), c.instant) << c.what;
  // Back: the jump shows the first time after the gap.
  EXPECT_EQ(LocalText(InstantToLocal(Utc(2026, 3, 29, 1, 0))), "2026-03-29 03:00:00");

  InZone("Asia/Shanghai");  // no changes: the time itself
  // Shanghai is a fixed UTC+8, so 02:30 on the 29th is 18:30 UTC on the 28th.
  EXPECT_EQ(LocalToInstant({2026, 3, 29, 2, 30, 0}), Utc(2026, 3, 28, 18, 30));
}

TEST(LocalTextTest, TextsAreReadOnlyWhole) {
  EXPECT_EQ(LocalText(*ParseLocalText("2024-02-29 23:59:58")), "2024-02-29 23:59:58");
  // Each is refused: a leap day in a non-leap year, missing seconds, trailing text, and empty
  // input.
  for (const char* bad : {"2023-02-29 10:00:00", "2024-02-29 10:00", "2024-02-29 10:00:00x", ""})
    EXPECT_FALSE(ParseLocalText(bad)) << bad;
  // Takes a compact date and an HH:MM time, and sets the seconds to zero.
  EXPECT_EQ(LocalText(*AtTimeOfDay("20240229", "08:05")), "2024-02-29 08:05:00");
  EXPECT_FALSE(AtTimeOfDay("20240229", "25:00"));
  EXPECT_FALSE(AtTimeOfDay("2024022", "08:05"));
  EXPECT_EQ(DateText({2024, 2, 9, 1, 2, 3}), "20240209");
}

}  // namespace
}  // namespace jobrunner
