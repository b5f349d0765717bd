#pragma once

// A periodic job's series read from its request and the run that follows a
// run: the rules the runner shares with the job window, which shows the
// runs to come with them (runtime/PeriodSeries.h).

#include "runtime/PeriodSeries.h"

namespace jobrunner {

using PeriodSeries::ESeries;
using PeriodSeries::NextRun;
using PeriodSeries::ReadSeries;
using PeriodSeries::RunValues;
using PeriodSeries::TNextRun;
using PeriodSeries::TSeries;

}  // namespace jobrunner
