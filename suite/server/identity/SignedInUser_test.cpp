#include "suite/server/identity/SignedInUser.h"
#include "suite/server/identity/test/RefusalLines.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/core/test/CoreTestSupport.h"
#include "suite/db/Audit.h"
#include "suite/db/Seed.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/server/identity/Rules.h"
#include "suite/server/identity/test/ActAs.h"

namespace identity {
namespace {

constexpr HashCost kCheap{1, 8192};
constexpr char kBy[] = "local:admin";

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : db_(Open()), users_(db_, kCheap) {
    users_.SetPassword("U001", "right", kBy, 1);
    users_.SetPassword("DS", "right", kBy, 1);
  }
  suitedb::Database Open() {
    suitedb::Database db = suitedb::Database::Open(target_, true);
    suitedb::CreateSchema(db);
    return db;
  }
  SignInAnswer SignIn(const std::string& user, const std::string& password,
                      const std::string& company = "VRK", const std::string& database = "VRKDEMO",
                      int64_t now = 1000) {
    return table_.SignIn(users_, db_, {user, password, company, database, "10.0.0.7"}, now);
  }

  const platform::test::TTempFolder temp_{"vk-sign-in"};
  const std::string target_ = suitedb::TestInstallation::NewDatabase(temp_.Path(), "suite.db");
  suitedb::Database db_;
  Users users_;
  SessionTable table_{600};
  test::RefusalLines refusalLog;
};

TEST_F(SessionTest, SignInMakesASessionOnlyForTheRightPasswordCompanyAndDatabase) {
  const std::string refused = SignInResult{SignInOutcome::Refused}.Message();
  struct Case {
    const char* What;
    std::string User, Password, Company, Database;
    bool Made;
  } cases[] = {
      {"all right", "U001", "right", "VRK", "VRKDEMO", true},
      {"names in another case", "u001", "right", "vrk", "vrkdemo", true},
      {"wrong password", "U001", "wrong", "VRK", "VRKDEMO", false},
      {"unknown user", "NOBODY", "right", "VRK", "VRKDEMO", false},
      {"unknown company", "U001", "right", "XYZ", "VRKDEMO", false},
      {"another company's database", "U001", "right", "VRK", "OTHERDB", false},
      {"empty company", "U001", "right", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const SignInAnswer answer = SignIn(c.User, c.Password, c.Company, c.Database);
    ASSERT_EQ(answer.Made != nullptr, c.Made);
    if (!c.Made) {
      // One answer for every refusal: nothing tells which part was wrong.
      EXPECT_EQ(answer.Message, refused);
      continue;
    }
    EXPECT_EQ(answer.Made->UserId, "U001");
    EXPECT_EQ(answer.Made->CompanyId, "VRK");
    EXPECT_EQ(answer.Made->DbName, "VRKDEMO");
    EXPECT_EQ(answer.Made->Id.size(), 64u);
    EXPECT_EQ(table_.Find(answer.Made->Id, 1001), answer.Made);
  }
  // The right password for a company the user cannot open is audited as such.
  const suitedb::AuditEntry last = suitedb::AuditTrail(db_, "U001", 1).at(0);
  EXPECT_EQ(last.Outcome, "refused");
  EXPECT_NE(last.Detail.find("no such company"), std::string::npos);
}

TEST_F(SessionTest, SessionsAreDistinctCarryRolesAndEndAtSignOutOrWhenIdle) {
  const auto ds = SignIn("DS", "right").Made;
  const auto u1 = SignIn("U001", "right").Made;
  ASSERT_TRUE(ds && u1);
  EXPECT_NE(ds->Id, u1->Id);
  EXPECT_TRUE(ds->HasRole(kAdminRole));
  EXPECT_TRUE(ds->HasRole(kDesignRole));
  EXPECT_FALSE(u1->HasRole(kAdminRole));

  EXPECT_TRUE(table_.SignOut(ds->Id));
  EXPECT_FALSE(table_.SignOut(ds->Id));
  EXPECT_FALSE(table_.Find(ds->Id, 1001));

  // Used within the idle time, a sign-in lives on from its last use.
  EXPECT_TRUE(table_.Find(u1->Id, 1000 + 599));
  EXPECT_TRUE(table_.Find(u1->Id, 1000 + 599 + 599));
  EXPECT_FALSE(table_.Find(u1->Id, 1000 + 599 + 599 + 600)) << "idle for the whole idle time";
  EXPECT_FALSE(table_.Find(u1->Id, 1000 + 599)) << "an ended signIn stays ended";
  EXPECT_FALSE(table_.Find("", 1001));
  EXPECT_FALSE(table_.Find(std::string(64, '0'), 1001));
  EXPECT_EQ(table_.Count(), 0u);
}

TEST_F(SessionTest, TheCallerIsTheThreadsScopeElseTheProcesssElseNobody) {
  const auto ds = SignIn("DS", "right").Made;
  const auto u1 = SignIn("U001", "right").Made;
  EXPECT_EQ(CurrentCaller(), nullptr);
  SetProcessCaller(ds);
  EXPECT_EQ(CurrentCaller(), ds);
  {
    CallerScope scope(u1);
    EXPECT_EQ(CurrentCaller(), u1);
    std::shared_ptr<const SignedInUser> seen;
    std::thread([&] { seen = CurrentCaller(); }).join();
    EXPECT_EQ(seen, ds) << "another thread sees the process's caller, not this scope's";
  }
  EXPECT_EQ(CurrentCaller(), ds);
  SetProcessCaller(nullptr);
  EXPECT_EQ(CurrentCaller(), nullptr);
}

TEST_F(SessionTest, ATestActsForAUserAndPutsTheCallerBeforeBack) {
  ASSERT_EQ(CurrentCaller(), nullptr);
  {
    const test::ActAs ds(db_, "ds");
    ASSERT_NE(CurrentCaller(), nullptr);
    EXPECT_EQ(CurrentCaller()->UserId, "DS");
    EXPECT_EQ(CurrentCaller()->CompanyId, "VRK");
    EXPECT_EQ(CurrentCaller()->DbName, "VRKDEMO");
    EXPECT_TRUE(CurrentCaller()->HasRole(kAdminRole));
    {
      const test::ActAs u1(target_, "U001", "VRK2", "VRKSZ");
      EXPECT_EQ(CurrentCaller()->UserId, "U001");
      EXPECT_EQ(CurrentCaller()->CompanyId, "VRK2");
      {
        const test::ActAs nobody(nullptr);
        EXPECT_EQ(CurrentCaller(), nullptr);
      }
      EXPECT_EQ(CurrentCaller(), u1.Caller());
    }
    EXPECT_EQ(CurrentCaller(), ds.Caller());
    EXPECT_THROW(test::ActAs(db_, "NOBODY"), std::runtime_error);
    EXPECT_THROW(test::ActAs(db_, "DS", "VRK", "VRKSZ"), std::runtime_error);
    EXPECT_EQ(CurrentCaller(), ds.Caller());
  }
  EXPECT_EQ(CurrentCaller(), nullptr);
}

TEST_F(SessionTest, RulesRefuseWhatIsNotTheCallersAndRecordEachRefusal) {
  const auto u1 = SignIn("U001", "right").Made;
  const auto ds = SignIn("DS", "right").Made;
  ASSERT_TRUE(u1 && ds);
  // The audit database is opened only for a refusal.
  int opened = 0;
  const AuditLog audit([&] {
    ++opened;
    return &db_;
  });
  struct Case {
    const char* What;
    std::function<void()> Call;
    bool Refused;
  } cases[] = {
      {"no caller", [&] { RequireCaller(audit, "GetUserJobs"); }, true},
      {"own user", [&] { RequireOwnUser(audit, *u1, "U001", "GetUserJobs"); }, false},
      {"own user in another case", [&] { RequireOwnUser(audit, *u1, "u001", "GetUserJobs"); },
       false},
      {"another user", [&] { RequireOwnUser(audit, *u1, "U002", "GetUserJobs"); }, true},
      {"a longer id", [&] { RequireOwnUser(audit, *u1, "U0011", "GetUserJobs"); }, true},
      {"empty id", [&] { RequireOwnUser(audit, *u1, "", "GetUserJobs"); }, true},
      {"GB bytes", [&] { RequireOwnUser(audit, *u1, "\xD5\xC5\xCE\xB0", "GetUserJobs"); }, true},
      {"own company", [&] { RequireOwnCompany(audit, *u1, "vrk", "GetSysInfo"); }, false},
      {"another company", [&] { RequireOwnCompany(audit, *u1, "ABC", "GetSysInfo"); }, true},
      {"own database", [&] { RequireOwnDatabase(audit, *u1, "VRKDEMO", "GetPower"); }, false},
      {"another database", [&] { RequireOwnDatabase(audit, *u1, "ABCDB", "GetPower"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    refusalLog.Clear();
    const size_t audited = suitedb::AuditTrail(db_, "", 1000).size();
    opened = 0;
    if (c.Refused) {
      EXPECT_THROW(c.Call(), EAccessDenied);
      EXPECT_EQ(refusalLog.Lines().size(), 1u);
      EXPECT_EQ(suitedb::AuditTrail(db_, "", 1000).size(), audited + 1);
      EXPECT_EQ(suitedb::AuditTrail(db_, "", 1).at(0).Action, "refused");
      EXPECT_EQ(opened, 1);
    } else {
      EXPECT_NO_THROW(c.Call());
      EXPECT_TRUE(refusalLog.Lines().empty());
      EXPECT_EQ(opened, 0);
    }
  }
  ASSERT_FALSE(refusalLog.Lines().empty());
  EXPECT_EQ(refusalLog.Lines().back(),
            "refused GetPower for user U001 from 10.0.0.7: The call names database 'ABCDB', but "
            "the caller is signed in to 'VRKDEMO'");
  // A database that cannot be opened leaves the refusal standing.
  const AuditLog unreachable(
      []() -> suitedb::Database* { throw std::runtime_error("no database"); });
  EXPECT_THROW(RequireCaller(unreachable, "GetUserJobs"), EAccessDenied);

  EXPECT_TRUE(MayDesignCompanyLayout(*ds));
  EXPECT_TRUE(MayDesignCompanyLayout(*u1));
  EXPECT_FALSE(MayDesignCompanyLayout(*MakeSession(db_, "U003", "VRK", "VRKDEMO", "", 1)));
  // Prices follow the 8th flag of the rights on the program (U002 has an
  // own row for PVQR82 without it), a missing flag counting as given.
  db_.Execute("UPDATE user_right SET rights = 'YYYYYYYN' WHERE user_id = 'U001'");
  EXPECT_FALSE(MaySeePrices(db_, u1->UserId, "PVQR82"));
  db_.Execute("UPDATE user_right SET rights = 'YYYYYY' WHERE user_id = 'U001'");
  EXPECT_TRUE(MaySeePrices(db_, u1->UserId, "PVQR82"));
  db_.Execute("DELETE FROM user_right WHERE user_id = 'U001'");
  EXPECT_FALSE(MaySeePrices(db_, u1->UserId, "PVQR82")) << "no rights at all";
}

}  // namespace
}  // namespace identity
