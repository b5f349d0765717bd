#pragma once

// Wall-clock times of the process's zone and the instants they stand for.
// The runs of a series are set in wall-clock time (a run time of day on a
// date); the job runner waits for instants, and the job window shows the
// runs to come as the runner will make them. Across a change of the zone's
// offset a wall-clock time may not exist (clocks jump forward) or exist
// twice (clocks go back); the rule here makes each stand for exactly one
// instant, so that no run is lost and none is run twice.

#include <cstdint>
#include <optional>
#include <string>

namespace WallClock {

/* A wall-clock time; fields as written (month 1..12, day 1..31). */
struct TLocalTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

/* The instant (seconds since 1970 UTC) a wall-clock time of the process's
   zone (TZ) stands for: the one instant it names; of two (clocks went back
   and the time came twice) the first; of none (clocks jumped over it) the
   instant of the jump, when the clocks show the first time after the gap.
   nullopt for a time that is not valid in any calendar (month 13, day 30 of
   February, 24:00). */
std::optional<int64_t> LocalToInstant(const TLocalTime& local);

/* The wall-clock time of an instant in the process's zone. */
TLocalTime InstantToLocal(int64_t instant);

/* "yyyy-mm-dd hh:nn:ss" and back; nullopt for another text. */
std::string LocalText(const TLocalTime& local);
std::optional<TLocalTime> ParseLocalText(const std::string& text);

/* "yyyymmdd" of a wall-clock time's date, and the time of day "hh:nn" set
   on a "yyyymmdd" date; nullopt when either is not readable. */
std::string DateText(const TLocalTime& local);
std::optional<TLocalTime> AtTimeOfDay(const std::string& date, const std::string& hhnn);

/* How a valid wall-clock time fares across a change of the zone's offset:
   kPlain names one instant, kSkipped none (the clocks jumped over it;
   LocalToInstant gives the jump), kRepeated two (the clocks went back;
   LocalToInstant gives the first). */
enum class TWallKind { kPlain, kSkipped, kRepeated };
TWallKind KindOf(const TLocalTime& local);

}  // namespace WallClock
