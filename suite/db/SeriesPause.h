#pragma once

// Pausing a periodic job's series and letting it go on, for its owner in
// the desktop host (through the report server) and for the operator
// (vkadmin). A paused job (status P) keeps its waiting run held (status H),
// which no runner claims; a run under way ends as it would.

#include <cstdint>
#include <string>

#include "suite/db/Database.h"

namespace suitedb {

enum class SeriesChange {
  Done,
  NotARunningSeries,  // no job waiting for its series' next runs
  NotPaused,
};

/* Pauses the series of JobId at Now (seconds since 1970 UTC). */
SeriesChange PauseSeries(Database& db, const std::string& jobId, int64_t now);

/* Lets a paused series go on at Now: its held run waits again (and runs at
   once when its time has passed); a series whose last run ended while it
   was paused gets its next run after that one, by the series' own rule and
   its choice for missed runs, or ends when it has none. */
SeriesChange ResumeSeries(Database& db, const std::string& jobId, int64_t now);

}  // namespace suitedb
