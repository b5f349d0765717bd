#pragma once

// What the measurements of the goods-receipt list's outputs share: a
// generated database of many lines, the conditions and header of the whole
// selection, and a piece of work timed in a child process of its own.

#include <functional>
#include <string>

#include "suite/server/PVQR82S/ReceiptJob.h"

namespace reportbench {

/* A piece of work run in a child process: its wall time, its peak resident
   memory and whether it ended with 0. */
struct TRun {
  double Seconds = 0;
  long PeakKb = 0;
  bool Ok = false;
};
TRun InChild(const std::function<int()>& work);

/* Every line, every status, by document date. */
pvqr82s::TReceiptConditions Everything();
/* The header of a report of Conditions. */
pvqr82s::TReportInfo Info(const pvqr82s::TReceiptConditions& conditions);

/* A database file of about Lines receipt lines in Folder (made once and
   kept for the next measurements); its path. */
std::string Database(const std::string& folder, long lines);
/* The receipt lines the database at Path holds. */
long CountLines(const std::string& path);

}  // namespace reportbench
