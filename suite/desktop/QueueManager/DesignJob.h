#pragma once

// What the designer is opened on: a job registered by a report window and
// its data prepared in that window's process, found from the queue
// manager's OpenReport arguments.

#include <stdexcept>
#include <string>

#include "platform/core/Variant.h"
#include "suite/server/PVQR82S/ReceiptJob.h"
#include "suite/db/Database.h"

namespace queuemanager {

/* OpenReport's answers besides 0 (opened). */
enum TOpenResult : int {
  kOpened = 0,
  kBadArguments = 1,
  kNoJob = 2,
  kNoDesigner = 3,
  kNoPreparedData = 4,
  kNoDatabase = 5,
  kNoDesktop = 6,
};

/* Why the designer was not opened: the answer and its reason (UTF-8). */
struct EOpenReport : std::runtime_error {
  EOpenReport(TOpenResult code, const std::string& reason)
      : std::runtime_error(reason), Code(code) {}
  TOpenResult Code;
};

struct TDesignJob {
  std::string JobId, JobKey, UserId;
  std::string ProgramCode, ProgramName, CompanyId, DataType;
  std::string PreparedTable;
  pvqr82s::TJobArgs Args;  // the job's run, for the report's header
};

/* Reads [[ID, job key, user, reserved integer], user, true] and finds the
   job and its prepared data in Db. Raises EOpenReport: kBadArguments for an
   array of another shape or two different users, kNoJob for a job that is
   not in the database or is another user's, kNoDesigner for a program this
   designer cannot lay out, kNoPreparedData when the job's data were not
   prepared. */
TDesignJob FindDesignJob(suitedb::Database& db, const platform::Variant& args);

}  // namespace queuemanager
