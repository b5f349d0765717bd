#pragma once

// Wall-clock times of the server's zone and the instants they stand for:
// the rules the job window shares with the runner (runtime/WallClock.h).

#include "runtime/WallClock.h"

namespace jobrunner {

using WallClock::AtTimeOfDay;
using WallClock::DateText;
using WallClock::InstantToLocal;
using WallClock::LocalText;
using WallClock::LocalToInstant;
using WallClock::ParseLocalText;
using WallClock::TLocalTime;

}  // namespace jobrunner
