/*
 * Checks the audit log on a fresh database holding the user tables: insertion order, the 128- and
 * 512-byte cuts, case-insensitive filtering by user, and the limit.
 */
#include "suite/db/Audit.h"

#include <gtest/gtest.h>

#include "platform/core/test/CoreTestSupport.h"
#include "suite/db/Seed.h"

namespace suitedb {
namespace {

TEST(AuditTest, EntriesAreKeptInOrderAndCut) {
  const platform::test::TTempFolder temp("vk-audit");
  Database db = Database::Open(temp.Path() + "a.db", true);
  db.ExecScript(UserTablesSql());
  RecordAudit(db, {10, "DS", "10.0.0.1", "sign-in", "success", ""});
  // The 500-, 500- and 2000-byte fields come back as 128, 128 and 512 bytes.
  RecordAudit(db, {11, std::string(500, 'u'), std::string(500, 'a'), "sign-in", "failure",
                   std::string(2000, 'd')});
  RecordAudit(db, {12, "ds", "local:root", "user disable", "success", ""});
  const std::vector<AuditEntry> all = AuditTrail(db);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].At, 10);
  EXPECT_EQ(all[0].Address, "10.0.0.1");
  EXPECT_EQ(all[1].UserId, std::string(128, 'u'));
  EXPECT_EQ(all[1].Address, std::string(128, 'a'));
  EXPECT_EQ(all[1].Detail, std::string(512, 'd'));
  EXPECT_EQ(all[2].Action, "user disable");
  // One user's, any case; the last few.
  const std::vector<AuditEntry> ds = AuditTrail(db, "Ds");
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_EQ(ds[1].At, 12);
  // A limit of 1 keeps only the newest entry.
  const std::vector<AuditEntry> last = AuditTrail(db, "", 1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].At, 12);
}

}  // namespace
}  // namespace suitedb
