#pragma once

// What the tests of many runners see of their work: every end of a run and
// every notice marked sent, as it happens, whoever did it.

#include "suite/db/Database.h"

namespace suitedb::test {

/* Adds to Db (whose run tables exist) the tables ended (job_id, run_no) and
   sent (job_id, run_no, recipient, channel), filled by triggers with a row
   for each run that ends (done or failed) and each notice marked sent, so
   that a run ended or a notice sent twice shows as two rows. */
void WitnessRunsAndNotices(Database& db);

}  // namespace suitedb::test
