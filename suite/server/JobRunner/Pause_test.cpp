// A series its owner paused, as the report server leaves it (the job P, its
// waiting run held, H): the runner takes no held run, and a run that ends
// meanwhile makes no next run and leaves the job paused, not ended.

#include <gtest/gtest.h>

#include <string>

#include "suite/db/TaggedJson.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/server/JobRunner/LocalTime.h"
#include "suite/server/JobRunner/RunStore.h"
#include "test/Requests.h"

namespace jobrunner {
namespace {

using namespace jobrunner_test;

class PauseTest : public ::testing::Test {
 protected:
  PauseTest() : db_(install_.Open()), store_(db_) {}

  std::string AddSeries() {
    const std::string id = "0000009120261213120000";
    const Variant request =
        Periodic(Values({Variant("ok")}), Schedule("08:00", Daily("1"), NoEnd("20261214")));
    db_.Execute(
        "INSERT INTO job (seq, job_id, operation, user_id, program_code, company_id, db_name, "
        "program_kind, gen_mode, status, created_at, run_at, updated_at, request_json) VALUES "
        "(91, ?, 'Request', 'DS', 'TEST', 'VRK', 'VRKDEMO', 'r', 2, 'Q', '2026-12-13 12:00:00', "
        "'2026-12-14 08:00:00', '2026-12-13 12:00:00', ?)",
        {id, suitedb::VariantToJsonText(request)});
    return id;
  }
  std::string State(const std::string& id) {
    std::string text = db_.QueryText("SELECT status FROM job WHERE job_id = ?", {id}).value_or("?");
    for (const TRunInfo& r : store_.Runs(id)) text += " " + std::to_string(r.RunNo) + r.Status;
    return text;
  }
  void Pause(const std::string& id) {
    db_.Execute("UPDATE job SET status = 'P' WHERE job_id = ?", {id});
    db_.Execute("UPDATE job_run SET status = 'H' WHERE job_id = ? AND status = 'W'", {id});
  }
  static int64_t At(const char* local) { return *LocalToInstant(*ParseLocalText(local)); }

  ScopedZone zone_{"UTC"};
  suitedb::TestInstallation install_{VK_BIN_DIR};
  suitedb::Database db_;
  TRunStore store_;
};

TEST_F(PauseTest, APausedSeriesRunsNothingUntilItGoesOn) {
  const std::string id = AddSeries();
  const int64_t first = At("2026-12-14 08:00:00");
  store_.Plan(first);
  EXPECT_EQ(State(id), "Q 1W");

  // Paused before its first run: the held run is not taken, when due or
  // long after.
  Pause(id);
  EXPECT_FALSE(store_.Claim("a", first, first * 1000, 30000));
  EXPECT_FALSE(store_.Claim("a", first + 86400, (first + 86400) * 1000, 30000));
  EXPECT_EQ(State(id), "P 1H");

  // Going on: the run is taken; paused while it runs, its end makes no next
  // run and leaves the job paused.
  db_.Execute("UPDATE job SET status = 'Q' WHERE job_id = ?", {id});
  db_.Execute("UPDATE job_run SET status = 'W' WHERE job_id = ? AND status = 'H'", {id});
  const std::optional<TClaim> claim = store_.Claim("a", first, first * 1000, 30000);
  ASSERT_TRUE(claim);
  Pause(id);
  ASSERT_TRUE(store_.Finish(*claim, true, "done", {}, first + 60));
  EXPECT_EQ(State(id), "P 1D");
  EXPECT_EQ(store_.Plan(first + 120), 0);
  EXPECT_EQ(State(id), "P 1D");
}

}  // namespace
}  // namespace jobrunner
