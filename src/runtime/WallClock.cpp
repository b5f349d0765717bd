#include "runtime/WallClock.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace WallClock {

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool Valid(const TLocalTime& t) {
  return t.Year >= 1 && t.Year <= 9999 && t.Month >= 1 && t.Month <= 12 && t.Day >= 1 &&
         t.Day <= DaysIn(t.Year, t.Month) && t.Hour >= 0 && t.Hour < 24 && t.Minute >= 0 &&
         t.Minute < 60 && t.Second >= 0 && t.Second < 60;
}

// The wall-clock time read as if it were UTC: the zone's offset is what
// separates it from the instant.
int64_t AsUtc(const TLocalTime& t) {
  std::tm tm{};
  tm.tm_year = t.Year - 1900;
  tm.tm_mon = t.Month - 1;
  tm.tm_mday = t.Day;
  tm.tm_hour = t.Hour;
  tm.tm_min = t.Minute;
  tm.tm_sec = t.Second;
  return static_cast<int64_t>(::timegm(&tm));
}

// The zone's offset from UTC at an instant, in seconds.
int64_t OffsetAt(int64_t instant) {
  const std::time_t at = static_cast<std::time_t>(instant);
  std::tm local{};
  ::localtime_r(&at, &local);
  return local.tm_gmtoff;
}

// The instants that show Local: none, one or two (ascending).
std::vector<int64_t> InstantsOf(const TLocalTime& local) {
  const int64_t wall = AsUtc(local);
  // A zone changes its offset at most once within a day on either side:
  // the offsets a day before and a day after give every candidate.
  const int64_t before = OffsetAt(wall - 86400), after = OffsetAt(wall + 86400);
  std::vector<int64_t> found;
  for (const int64_t offset : {before, after}) {
    const int64_t instant = wall - offset;
    if (OffsetAt(instant) == offset &&
        std::find(found.begin(), found.end(), instant) == found.end())
      found.push_back(instant);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::optional<int64_t> LocalToInstant(const TLocalTime& local) {
  if (!Valid(local)) return std::nullopt;
  const std::vector<int64_t> found = InstantsOf(local);
  if (!found.empty()) return found.front();
  const int64_t wall = AsUtc(local);
  const int64_t before = OffsetAt(wall - 86400), after = OffsetAt(wall + 86400);
  // In a gap: the instant of the jump, found between the two candidates
  // (the offset before holds at the lower end, the one after at the upper).
  int64_t low = wall - after, high = wall - before;
  if (low > high) std::swap(low, high);
  const int64_t lowOffset = OffsetAt(low);
  while (high - low > 1) {
    const int64_t middle = low + (high - low) / 2;
    (OffsetAt(middle) == lowOffset ? low : high) = middle;
  }
  return high;
}

TLocalTime InstantToLocal(int64_t instant) {
  const std::time_t at = static_cast<std::time_t>(instant);
  std::tm tm{};
  ::localtime_r(&at, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string LocalText(const TLocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second);
  return text;
}

std::optional<TLocalTime> ParseLocalText(const std::string& text) {
  TLocalTime t;
  char end = 0;
  if (text.size() != 19 || std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.Year, &t.Month,
                                       &t.Day, &t.Hour, &t.Minute, &t.Second, &end) != 6)
    return std::nullopt;
  if (!Valid(t)) return std::nullopt;
  return t;
}

std::string DateText(const TLocalTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", t.Year, t.Month, t.Day);
  return text;
}

std::optional<TLocalTime> AtTimeOfDay(const std::string& date, const std::string& hhnn) {
  TLocalTime t;
  char end = 0;
  if (date.size() != 8 ||
      std::sscanf(date.c_str(), "%4d%2d%2d%c", &t.Year, &t.Month, &t.Day, &end) != 3)
    return std::nullopt;
  if (hhnn.size() != 5 || std::sscanf(hhnn.c_str(), "%2d:%2d%c", &t.Hour, &t.Minute, &end) != 2)
    return std::nullopt;
  if (!Valid(t)) return std::nullopt;
  return t;
}

TWallKind KindOf(const TLocalTime& local) {
  if (!Valid(local)) return TWallKind::kPlain;
  const size_t count = InstantsOf(local).size();
  return count == 0 ? TWallKind::kSkipped : count > 1 ? TWallKind::kRepeated : TWallKind::kPlain;
}

}  // namespace WallClock
