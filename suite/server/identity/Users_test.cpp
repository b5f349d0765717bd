/*
 * Tests Users' sign-in rules and administration against a fresh test database, using the cheapest
 * Argon2id cost so that each hash is quick. Each fixture opens the database and creates its schema
 * with the seeded users. It then gives U001 and U002 the password "right" and disables U002. Tests
 * pass explicit times to Authenticate and check the outcome, HashesComputed, the audit trail and
 * the stored columns, so each rule shows both in the answer and in what is kept.
 */
#include "suite/server/identity/Users.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/core/test/CoreTestSupport.h"
#include "suite/db/Audit.h"
#include "suite/db/Seed.h"
#include "suite/db/test/TestInstallation.h"

namespace identity {
namespace {

// The cheapest Argon2id: the rules are the same at any cost.
constexpr HashCost kCheap{1, 8192};
// Passed as `by`; administrative audit entries carry it as their address.
constexpr char kBy[] = "local:admin";

class UsersTest : public ::testing::Test {
 protected:
  // Members are built in declaration order (temp_, target_, db_, users_), so Open can use target_
  // and users_ gets an opened database. The setup audits its own changes at time 1.
  UsersTest() : db_(Open()), users_(db_, kCheap) {
    users_.SetPassword("U001", "right", kBy, 1);
    users_.SetPassword("U002", "right", kBy, 1);
    users_.Disable("U002", kBy, 1);
  }
  suitedb::Database Open() {
    suitedb::Database db = suitedb::Database::Open(target_, true);
    suitedb::CreateSchema(db);
    return db;
  }
  std::string Stored(const char* column, const std::string& user) {
    return db_
        .QueryText(std::string("SELECT ") + column + " FROM app_user WHERE user_id = ?", {user})
        .value_or("<none>");
  }
  suitedb::AuditEntry LastAudit() { return suitedb::AuditTrail(db_, "", 1).at(0); }

  const platform::test::TTempFolder temp_{"vk-identity"};
  const std::string target_ = suitedb::TestInstallation::NewDatabase(temp_.Path(), "suite.db");
  suitedb::Database db_;
  Users users_;
};

// The one text that every Refused answer must share, whatever its cause.
const std::string kRefused = SignInResult{SignInOutcome::Refused}.Message();

TEST_F(UsersTest, SignInAnswersTellNothingOfWhetherTheUserExists) {
  // Longer than both the 1024-byte password limit and the 64-byte id limit, so both early refusals
  // are exercised.
  const std::string megabyte(1 << 20, 'x');
  struct Case {
    const char* What;
    std::string Id;
    std::string Password;
    SignInOutcome Outcome;
    std::string UserId;  // on success
    // 1 when the password is looked at; 0 when the password's length or the id's form refuses it
    // first.
    uint64_t Hashes;     // hashes computed for the attempt
    const char* Audited;
    const char* Detail;
  } cases[] = {
      {"right password", "U001", "right", SignInOutcome::Success, "U001", 1, "success", ""},
      {"id in another case", "u001", "right", SignInOutcome::Success, "U001", 1, "success", ""},
      {"wrong password", "U001", "wrong", SignInOutcome::Refused, "", 1, "failure",
       "wrong password"},
      {"unknown user", "NOBODY", "right", SignInOutcome::Refused, "", 1, "failure", "no such user"},
      {"user without a password", "U003", "right", SignInOutcome::Refused, "", 1, "failure",
       "no password set"},
      {"disabled, right password", "U002", "right", SignInOutcome::Disabled, "", 1, "disabled", ""},
      {"disabled, wrong password", "U002", "wrong", SignInOutcome::Refused, "", 1, "failure",
       "wrong password"},
      {"empty password", "U001", "", SignInOutcome::Refused, "", 0, "failure",
       "the password is empty"},
      {"a megabyte of password", "U001", megabyte, SignInOutcome::Refused, "", 0, "failure",
       "the password is longer than 1024 bytes"},
      {"a megabyte of id", megabyte, "right", SignInOutcome::Refused, "", 0, "failure",
       "no such user"},
      {"empty id", "", "right", SignInOutcome::Refused, "", 0, "failure", "no such user"},
  };
  // Each case gets its own second. U001 gathers only three failures here (wrong, empty, a
  // megabyte), below the five that start a wait, so no case is throttled.
  int64_t now = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const uint64_t before = users_.HashesComputed();
    const SignInResult result = users_.Authenticate(c.Id, c.Password, "10.0.0.7", now++);
    EXPECT_EQ(result.Outcome, c.Outcome);
    EXPECT_EQ(result.UserId, c.UserId);
    EXPECT_EQ(users_.HashesComputed() - before, c.Hashes);
    if (c.Outcome == SignInOutcome::Refused) {
      EXPECT_EQ(result.Message(), kRefused);
    }
    const suitedb::AuditEntry audited = LastAudit();
    EXPECT_EQ(audited.Action, "sign-in");
    EXPECT_EQ(audited.Outcome, c.Audited);
    EXPECT_EQ(audited.Detail, c.Detail);
    EXPECT_EQ(audited.Address, "10.0.0.7");
    // The typed id is cut to 128 bytes before auditing, so the megabyte id stays short.
    EXPECT_LE(audited.UserId.size(), 128u);
  }
  EXPECT_NE(SignInResult{SignInOutcome::Disabled}.Message(), kRefused);
  // The last success, "u001" at 1001, wrote these columns under the stored id.
  EXPECT_EQ(Stored("last_sign_in_at || ' ' || last_sign_in_from", "U001"), "1001 10.0.0.7");
}

// One attempt of a sequence: at a moment, with a password, and the answer.
struct Step {
  int64_t At;
  const char* Password;
  SignInOutcome Outcome;
  // Zero unless the outcome is Throttled.
  int64_t RetryAt;
};

TEST_F(UsersTest, FailuresInARowWaitLongerAndThenLockOutAUserOrAnUnknownIdAlike) {
  using O = SignInOutcome;
  // Traces WaitAfter. The fifth failure at 104 makes 108 throttled until 109, and each later
  // failure doubles the wait. The ninth at 179 throttles 200 until 259, the tenth at 259 locks,
  // and even the right password at 100000 gets Locked.
  const Step steps[] = {
      {100, "wrong", O::Refused, 0},     {101, "wrong", O::Refused, 0},
      {102, "wrong", O::Refused, 0},     {103, "wrong", O::Refused, 0},
      {104, "wrong", O::Refused, 0},  // the fifth: 5 s until the next
      {108, "right", O::Throttled, 109}, {109, "wrong", O::Refused, 0},  // the sixth: 10 s
      {118, "wrong", O::Throttled, 119}, {119, "wrong", O::Refused, 0},  // 20 s
      {139, "wrong", O::Refused, 0},                                     // 40 s
      {179, "wrong", O::Refused, 0},                                     // 80 s
      {200, "right", O::Throttled, 259}, {259, "wrong", O::Refused, 0},  // the tenth: locked out
      {100000, "right", O::Locked, 0},
  };
  // A user and an id that no user has must give the same answers and the same hash counts.
  for (const char* id : {"U001", "GHOST"}) {
    SCOPED_TRACE(id);
    for (const Step& s : steps) {
      SCOPED_TRACE(s.At);
      const uint64_t before = users_.HashesComputed();
      const SignInResult result = users_.Authenticate(id, s.Password, "10.0.0.8", s.At);
      EXPECT_EQ(result.Outcome, s.Outcome);
      EXPECT_EQ(result.RetryAt, s.RetryAt);
      // A throttled or locked attempt does not look at the password.
      EXPECT_EQ(users_.HashesComputed() - before, s.Outcome == O::Refused ? 1u : 0u);
    }
    // The last step is a locked attempt, audited as "locked".
    EXPECT_EQ(LastAudit().Outcome, "locked");
  }
  EXPECT_EQ(Stored("failures", "U001"), "10");
  // Queried in lower case; the row written for "GHOST" is expected to match.
  EXPECT_EQ(db_.QueryText("SELECT failures FROM sign_in_unknown WHERE user_id = 'ghost'", {}),
            "10");
  // An unknown id has nobody to unlock.
  EXPECT_FALSE(users_.Unlock("GHOST", kBy, 100001));
  // Unlock changed no app_user row, so the lock kept in sign_in_unknown still holds.
  EXPECT_EQ(users_.Authenticate("GHOST", "right", "", 100002).Outcome, O::Locked);
}

TEST_F(UsersTest, OnlyAnAdministratorLiftsALockOut) {
  // Nine failures 100 s apart outlast every wait (at most 80 s after the ninth), so each one
  // counts and none locks yet.
  for (int64_t at = 100; at < 1000; at += 100) users_.Authenticate("U001", "wrong", "", at);
  EXPECT_EQ(Stored("locked_at", "U001"), "0");
  users_.Authenticate("U001", "wrong", "", 1000);
  // locked_at holds the time of the tenth failure.
  EXPECT_EQ(Stored("locked_at", "U001"), "1000");
  // Neither time nor the right password nor a new password lifts it.
  EXPECT_EQ(users_.Authenticate("U001", "right", "", 1000000).Outcome, SignInOutcome::Locked);
  ASSERT_TRUE(users_.SetPassword("U001", "newer", kBy, 1000001));
  EXPECT_EQ(users_.Authenticate("U001", "newer", "", 1000002).Outcome, SignInOutcome::Locked);

  struct Case {
    const char* Command;
    bool (Users::*Lift)(const std::string&, const std::string&, int64_t);
  } cases[] = {{"user unlock", &Users::Unlock}, {"user enable", &Users::Enable}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Command);
    // Called with "u001" in lower case; the update is expected to find U001 all the same.
    ASSERT_TRUE((users_.*c.Lift)("u001", kBy, 2000000));
    const suitedb::AuditEntry audited = LastAudit();
    EXPECT_EQ(audited.Action, c.Command);
    EXPECT_EQ(audited.Outcome, "success");
    EXPECT_EQ(audited.Address, kBy);
    EXPECT_EQ(Stored("failures || '/' || locked_at", "U001"), "0/0");
    const SignInResult result = users_.Authenticate("U001", "newer", "", 2000001);
    EXPECT_EQ(result.Outcome, SignInOutcome::Success);
    // And lock it again for the next case.
    for (int64_t at = 3000000; at < 3000000 + 10 * 100; at += 100)
      users_.Authenticate("U001", "wrong", "", at);
    EXPECT_EQ(users_.Authenticate("U001", "newer", "", 4000000).Outcome, SignInOutcome::Locked);
  }
  // An unknown id returns false and is audited as refused.
  EXPECT_FALSE(users_.Enable("NOBODY", kBy, 5000000));
  EXPECT_EQ(LastAudit().Outcome, "refused");
}

TEST_F(UsersTest, ASuccessClearsTheFailuresInARow) {
  // Four failures stay below the five that start a wait, so the success at 500 is not throttled.
  for (int64_t at = 100; at < 500; at += 100) users_.Authenticate("U001", "wrong", "", at);
  EXPECT_EQ(Stored("failures", "U001"), "4");
  EXPECT_EQ(users_.Authenticate("U001", "right", "", 500).Outcome, SignInOutcome::Success);
  EXPECT_EQ(Stored("failures", "U001"), "0");
  // Four more are free again.
  for (int64_t at = 600; at < 1000; at += 100)
    EXPECT_EQ(users_.Authenticate("U001", "wrong", "", at).Outcome, SignInOutcome::Refused);
  EXPECT_EQ(users_.Authenticate("U001", "right", "", 1000).Outcome, SignInOutcome::Success);
}

TEST_F(UsersTest, EnableAndDisable) {
  ASSERT_TRUE(users_.Disable("U001", kBy, 10));
  EXPECT_EQ(users_.Authenticate("U001", "right", "", 11).Outcome, SignInOutcome::Disabled);
  ASSERT_TRUE(users_.Enable("U001", kBy, 12));
  EXPECT_EQ(users_.Authenticate("U001", "right", "", 13).Outcome, SignInOutcome::Success);
  EXPECT_FALSE(users_.Disable("NOBODY", kBy, 14));
}

TEST_F(UsersTest, PasswordsAreByteStrings) {
  // Raw bytes; the UTF-8 spelling of the same text is different bytes and must be refused.
  const std::string gb =
      "\xC3\xDC\xC2\xEB\xA3\xA1"
      "abc";  // 密码！abc in GB
  // Holds a NUL; the string_view carries the length, so the bytes after it count and "ab" alone is
  // refused.
  const std::string nul("ab\0cd", 5);
  ASSERT_TRUE(users_.SetPassword("U003", gb, kBy, 1));
  ASSERT_TRUE(users_.SetPassword("U004", nul, kBy, 1));
  ASSERT_TRUE(users_.SetPassword("U005", std::string(kMaxPasswordBytes, '\xB0'), kBy, 1));
  struct Case {
    const char* Id;
    std::string Password;
    SignInOutcome Outcome;
  } cases[] = {
      {"U003", gb, SignInOutcome::Success},
      {"U003", reinterpret_cast<const char*>(u8"密码！abc"), SignInOutcome::Refused},
      {"U003", gb.substr(0, 5), SignInOutcome::Refused},
      {"U004", nul, SignInOutcome::Success},
      {"U004", "ab", SignInOutcome::Refused},
      {"U005", std::string(kMaxPasswordBytes, '\xB0'), SignInOutcome::Success},
      {"U005", std::string(kMaxPasswordBytes + 1, '\xB0'), SignInOutcome::Refused},
  };
  int64_t now = 100;
  // Each id collects at most two failures here, too few to throttle any case.
  for (const Case& c : cases)
    EXPECT_EQ(users_.Authenticate(c.Id, c.Password, "", now++).Outcome, c.Outcome)
        << c.Id << " " << c.Password.size();
}

TEST_F(UsersTest, PasswordsOfNoAllowedLengthAreRefusedBeforeHashing) {
  // Every refusal below must leave this hash as it is.
  const std::string before = Stored("password_hash", "U001");
  struct Case {
    std::string Password;
    const char* Why;
  } cases[] = {
      {"", "the password is empty"},
      {std::string(kMaxPasswordBytes + 1, 'x'), "the password is longer than 1024 bytes"},
      {std::string(1 << 20, 'x'), "the password is longer than 1024 bytes"},
  };
  for (const Case& c : cases) {
    const uint64_t hashes = users_.HashesComputed();
    try {
      users_.SetPassword("U001", c.Password, kBy, 5);
      ADD_FAILURE() << "accepted " << c.Password.size() << " bytes";
    } catch (const EIdentityError& e) {
      EXPECT_EQ(e.Message(), c.Why);
    }
    EXPECT_EQ(users_.HashesComputed(), hashes);
    EXPECT_EQ(Stored("password_hash", "U001"), before);
    EXPECT_EQ(LastAudit().Outcome, "refused");
    // Add with a valid id and name still throws on the password, and hashes nothing.
    EXPECT_THROW(users_.Add("U100", "new", c.Password, kBy, 6), EIdentityError);
    EXPECT_EQ(users_.HashesComputed(), hashes);
  }
  // An unknown id with a valid password returns false instead of throwing.
  EXPECT_FALSE(users_.SetPassword("NOBODY", "fine", kBy, 7));
}

TEST_F(UsersTest, AddRefusesBadIdsNamesAndTakenIds) {
  struct Case {
    std::string Id, Name;
    const char* Why;
  } cases[] = {
      {"", "x", "a user id is 1 to 64 letters, digits, '-' and '_'"},
      {"a b", "x", "a user id is 1 to 64 letters, digits, '-' and '_'"},
      {"../x", "x", "a user id is 1 to 64 letters, digits, '-' and '_'"},
      {std::string(65, 'a'), "x", "a user id is 1 to 64 letters, digits, '-' and '_'"},
      {"u001", "x", "the user u001 exists already"},
      {"U100", "", "the name is empty"},
      {"U100", "a\nb", "the name holds a control character"},
      {"U100", std::string(129, 'n'), "the name is longer than 128 bytes"},
  };
  for (const Case& c : cases) {
    try {
      users_.Add(c.Id, c.Name, "pw", kBy, 1);
      ADD_FAILURE() << c.Id << " added";
    } catch (const EIdentityError& e) {
      EXPECT_EQ(e.Message(), c.Why);
    }
  }
  // Only the eight seeded users remain; no refused Add wrote a row.
  EXPECT_EQ(db_.QueryText("SELECT count(*) FROM app_user", {}), "8");
}

TEST_F(UsersTest, AnAddedUserSignsInAndStartsWithoutTheIdsFailures) {
  // Ten failures 100 s apart, before U100 exists, lock the id in sign_in_unknown.
  for (int64_t at = 100; at < 1100; at += 100) users_.Authenticate("U100", "pw", "", at);
  EXPECT_EQ(users_.Authenticate("U100", "pw", "", 2000).Outcome, SignInOutcome::Locked);
  // Add deletes that row, so the new user starts with no failures.
  users_.Add("U100", reinterpret_cast<const char*>(u8"新用户"), "pw", kBy, 3000);
  EXPECT_EQ(users_.Authenticate("U100", "pw", "", 3001).Outcome, SignInOutcome::Success);
  const std::vector<UserInfo> list = users_.List();
  ASSERT_EQ(list.size(), 9u);
  // List orders by id, so U100 comes last and the seeded DS first.
  const UserInfo& added = list.back();
  EXPECT_EQ(added.Id, "U100");
  EXPECT_EQ(added.Name, reinterpret_cast<const char*>(u8"新用户"));
  EXPECT_TRUE(added.Enabled);
  EXPECT_TRUE(added.HasPassword);
  EXPECT_EQ(added.LastSignInAt, 3001);
  EXPECT_FALSE(list.front().HasPassword);  // DS, seeded without one
}

TEST_F(UsersTest, AHashOfAnEarlierCostIsRenewedAtTheNextSignIn) {
  const std::string old = Stored("password_hash", "U001");
  // kCheap's 8192 bytes appear as m=8, in KiB, with t=1.
  EXPECT_NE(old.find("$argon2id$v=19$m=8,t=1,p=1$"), std::string::npos) << old;
  // Verifies the old hash at the cost it holds, then renews it at 16 KiB and two passes.
  Users stronger(db_, {2, 16384});
  EXPECT_EQ(stronger.Authenticate("U001", "right", "", 10).Outcome, SignInOutcome::Success);
  const std::string renewed = Stored("password_hash", "U001");
  EXPECT_NE(renewed.find("$argon2id$v=19$m=16,t=2,p=1$"), std::string::npos) << renewed;
  EXPECT_EQ(LastAudit().Detail, "password hash renewed");
  // At the same cost nothing is renewed and the detail is empty.
  EXPECT_EQ(stronger.Authenticate("U001", "right", "", 11).Outcome, SignInOutcome::Success);
  EXPECT_EQ(Stored("password_hash", "U001"), renewed);
  EXPECT_EQ(LastAudit().Detail, "");
  // A wrong password renews nothing.
  Users weaker(db_, kCheap);
  // Only a success renews a hash, so a wrong password at another cost leaves it as it is.
  EXPECT_EQ(weaker.Authenticate("U001", "wrong", "", 12).Outcome, SignInOutcome::Refused);
  EXPECT_EQ(Stored("password_hash", "U001"), renewed);
}

TEST_F(UsersTest, TheDefaultCostIsArgon2idOver64MiB) {
  Users defaults(db_);
  ASSERT_TRUE(defaults.SetPassword("U001", "right", kBy, 1));
  // rfind at position 0 tests a prefix: 65536 KiB is 64 MiB, with three passes.
  EXPECT_EQ(Stored("password_hash", "U001").rfind("$argon2id$v=19$m=65536,t=3,p=1$", 0), 0u);
  EXPECT_EQ(defaults.Authenticate("U001", "right", "", 2).Outcome, SignInOutcome::Success);
}

TEST_F(UsersTest, UnknownIdsKeptAreBounded) {
  {
    suitedb::Transaction transaction(db_);
    suitedb::Statement insert = db_.Prepare(
        "INSERT INTO sign_in_unknown (user_id, failures, last_failure_at) "
        "VALUES (?, 1, ?)");
    for (int i = 0; i < kUnknownIdsKept; ++i) {
      insert.Reset();
      insert.BindAll({"G" + std::to_string(i), int64_t{1000 + i}}).Run();
    }
    transaction.Commit();
  }
  // NEWGHOST's failure at 50000 is the newest, so pruning drops G0 and the count stays at the
  // limit.
  users_.Authenticate("NEWGHOST", "pw", "", 50000);
  EXPECT_EQ(db_.QueryText("SELECT count(*) FROM sign_in_unknown", {}),
            std::to_string(kUnknownIdsKept));
  EXPECT_EQ(db_.QueryText("SELECT count(*) FROM sign_in_unknown WHERE user_id IN "
                          "('G0', 'NEWGHOST', 'G1')",
                          {}),
            "2");  // the oldest went
}

TEST_F(UsersTest, NoPasswordIsKeptOrRecordedInClear) {
  const std::string secret = "Secret-\xC3\xDC\xC2\xEB-4711";
  users_.Add("U100", "n", secret, kBy, 1);
  users_.SetPassword("U001", secret, kBy, 2);
  users_.Authenticate("U001", secret, "10.1.1.1", 3);
  users_.Authenticate("U002", secret, "10.1.1.1", 4);
  users_.Authenticate("NOBODY", secret, "10.1.1.1", 5);
  users_.Authenticate("U001", secret + "x", "10.1.1.1", 6);
  // Searches every text field of every audit entry.
  for (const suitedb::AuditEntry& e : suitedb::AuditTrail(db_, "", 1000))
    for (const std::string* field : {&e.UserId, &e.Address, &e.Action, &e.Outcome, &e.Detail})
      EXPECT_EQ(field->find("Secret"), std::string::npos) << *field;
  // Nor anywhere in the database's files (a SQLite file's: a server's
  // files are its own).
  if (suitedb::TestInstallation::OnPostgres()) return;
  // Searches the main file and the WAL file for any part of the password.
  for (const char* suffix : {"", "-wal"}) {
    std::ifstream file(target_ + suffix, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(bytes.find("Secret"), std::string::npos) << suffix;
    EXPECT_EQ(bytes.find("4711"), std::string::npos) << suffix;
  }
}

TEST(UsersOlderDatabase, UsersOfADatabaseMadeBeforeTheSignInGetItsColumns) {
  const platform::test::TTempFolder temp("vk-identity-old");
  suitedb::Database db =
      suitedb::Database::Open(suitedb::TestInstallation::NewDatabase(temp.Path(), "old.db"), true);
  // An app_user table without the sign-in columns or the sign_in_unknown table.
  db.ExecScript(
      "CREATE TABLE app_user (user_id TEXT PRIMARY KEY COLLATE NOCASE, name TEXT NOT NULL, "
      "mobile TEXT NOT NULL DEFAULT '', mail TEXT NOT NULL DEFAULT '', group_id TEXT NOT NULL "
      "DEFAULT '', active TEXT NOT NULL DEFAULT 'Y');"
      "INSERT INTO app_user (user_id, name) VALUES ('DS', 'admin')");
  // The constructor adds what the sign-in needs to this older table.
  Users users(db, kCheap);
  EXPECT_FALSE(users.HasPassword("DS"));
  EXPECT_EQ(users.Authenticate("DS", "demo", "", 1).Outcome, SignInOutcome::Refused);
  ASSERT_TRUE(users.SetPassword("DS", "demo", kBy, 2));
  EXPECT_EQ(users.Authenticate("DS", "demo", "", 3).Outcome, SignInOutcome::Success);
  // Three entries: the refused sign-in, the password change and the success.
  EXPECT_EQ(suitedb::AuditTrail(db).size(), 3u);
}

}  // namespace
}  // namespace identity
