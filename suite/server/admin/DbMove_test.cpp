/*
 * Tests the admin tool's database commands end to end. Each test runs RunAdmin in-process with
 * string streams and checks the exit code, the output and the databases it leaves behind.
 * DbCreateTest fills a new PostgreSQL database and then uses other commands on it. DbMoveTest
 * writes extra rows into a fresh SQLite installation and moves it with "db move --to" into a new
 * PostgreSQL database. It then compares both sides table by table and value by value, and checks
 * that refused moves leave the target's table count unchanged. A last test checks IsStorableText
 * directly on hand-made byte strings.
 */
#include "suite/server/admin/DbMove.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "platform/core/test/CoreTestSupport.h"
#include "suite/db/Audit.h"
#include "suite/db/Seed.h"
#include "suite/db/Text.h"
#include "suite/db/test/PgCluster.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/server/admin/Admin.h"
#include "suite/server/identity/Users.h"

namespace suiteadmin {
namespace {

using suitedb::Database;
using suitedb::test::PgCluster;

// Outcome of one in-process admin run: the exit code and everything written to standard output and
// standard error.
struct Ran {
  int Code;
  std::string Out;
  std::string Err;
};

// Runs the admin commands in-process with an empty standard input and captures both output streams
// as strings.
Ran Admin(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  std::istringstream in;
  const int code = RunAdmin(args, in, out, err);
  return {code, out.str(), err.str()};
}

// Names of a SQLite database's tables in sorted order, leaving out SQLite's own tables whose names
// start with "sqlite".
std::vector<std::string> Tables(Database& lite) {
  std::vector<std::string> names;
  suitedb::Statement rows = lite.Prepare(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY "
      "name");
  while (rows.Step()) names.push_back(rows.ColumnText(0));
  return names;
}

// A new shared database is filled as init fills a file: the commands work on
// it, the demonstration users sign in with "demo", and it is never filled
// twice.
TEST(DbCreateTest, FillsAnEmptyPostgresDatabaseTheCommandsThenUse) {
  const std::string target = PgCluster::Get().NewDatabase("admin_db_create");
  const Ran created = Admin({"db", "create", target, "--factor", "0.02", "--seed", "7"});
  ASSERT_EQ(created.Code, 0) << created.Err;
  EXPECT_NE(created.Out.find("receipt lines; 8 users with the demonstration password"),
            std::string::npos)
      << created.Out;

  const Ran jobs = Admin({"--db", target, "jobs"});
  EXPECT_EQ(jobs.Code, 0) << jobs.Err;
  EXPECT_NE(jobs.Out.find("\n0 jobs\n"), std::string::npos) << jobs.Out;
  const Ran users = Admin({"--db", target, "user", "list"});
  EXPECT_EQ(users.Code, 0) << users.Err;
  EXPECT_NE(users.Out.find("8 users"), std::string::npos) << users.Out;
  EXPECT_EQ(users.Out.find("none"), std::string::npos) << users.Out;  // every password set

  Database db = Database::Open(target);
  EXPECT_EQ(suitedb::SchemaVersion(db), 1);
  // The demonstration users sign in with the password "demo".
  EXPECT_EQ(identity::Users(db).Authenticate("u003", "demo", "127.0.0.1", 1767225600).Outcome,
            identity::SignInOutcome::Success);

  // A second create on the same target must fail with exit code 1 rather than fill the database
  // twice.
  const Ran again = Admin({"db", "create", target});
  EXPECT_EQ(again.Code, 1);
  EXPECT_NE(again.Err.find("already holds tables"), std::string::npos) << again.Err;
}

// Each test gets a fresh SQLite test installation as its source. When the tests run on PostgreSQL
// there is no SQLite file to move, so SetUp skips them.
class DbMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (suitedb::TestInstallation::OnPostgres()) GTEST_SKIP() << "moves a SQLite database";
  }
  std::string Source() const { return install_.DatabaseFile(); }

  suitedb::TestInstallation install_{VK_BIN_DIR};
};

// Every table's rows reach the shared database with their exact values:
// the stored job, its run, the audit log, a condition scheme's GB bytes, a
// prepared report table in the order its rows went in; numbering goes on
// past the rows moved.
TEST_F(DbMoveTest, CopiesEveryRowOfEveryTable) {
  // These bytes hold a NUL and 0xFF and are not UTF-8. They are bound as blobs below, so they only
  // survive the move if blobs travel as raw bytes.
  const std::string gb = "\xB7\xBD\xB0\xB8\x31\x00\xFF";
  int64_t highestJob = 0;
  {
    Database lite = install_.Open();
    lite.Execute(
        "INSERT INTO job (job_id, operation, user_id, program_code, status, created_at, "
        "updated_at, request_json) VALUES ('J1', 'Request', 'U001', 'PVQR82', 'F', "
        "'2026-01-02 03:04:05', '2026-01-02 03:04:06', ?)",
        {suitedb::U8(u8"{\"a\":\"方案\"}")});
    // The new job's row id is the highest in the source, so the first job inserted after the move
    // must get highestJob + 1.
    highestJob = lite.LastInsertRowId();
    lite.Execute(
        "INSERT INTO job_run (job_id, run_no, due_at, due_local, status, outputs) VALUES "
        "('J1', 1, 1767225600, '2026-01-01 08:00:00', 'D', 'a.pdf')");
    suitedb::RecordAudit(
        lite, {1767225600, "U001", "local:test", "user passwd", "success", suitedb::U8(u8"明")});
    lite.Execute(
        "INSERT INTO condition_scheme (ncondition, creator, programme, create_date, scondition, "
        "vcondition) VALUES (?, 'U001', 'PVQR82', '20260101', ?, ?)",
        {suitedb::Blob{gb}, suitedb::Blob{gb}, suitedb::Blob{std::string_view(gb).substr(0, 2)}});
    // A prepared report table with a name of letters and digits. Its rows go in in descending
    // document order, so the later rowid-to-ctid comparison shows the move keeps insertion order
    // rather than sorting.
    lite.ExecScript(
        "CREATE TABLE J1U001x AS SELECT doc_no, line_no, quantity, item_code FROM receipt_line "
        "ORDER BY doc_no DESC, line_no LIMIT 40");
  }
  // The target is a new empty database of the test cluster, as the move requires.
  const std::string target = PgCluster::Get().NewDatabase("admin_db_move");
  const Ran moved = Admin({"--db", Source(), "db", "move", "--to", target});
  ASSERT_EQ(moved.Code, 0) << moved.Err;

  Database lite = install_.Open();
  Database pg = Database::Open(target);
  const std::vector<std::string> tables = Tables(lite);
  // Requiring more than 20 tables keeps the per-table loop from passing on a nearly empty list.
  ASSERT_GT(tables.size(), 20u);
  // The move's report gives the number of tables moved, followed by " tables, ".
  EXPECT_NE(moved.Out.find(std::to_string(tables.size()) + " tables, "), std::string::npos)
      << moved.Out;
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    const std::string count = "SELECT count(*) FROM " + table;
    // Counts are compared as optionals, so a query that gives no value on both sides would still
    // compare equal here.
    EXPECT_EQ(pg.QueryText(count, {}), lite.QueryText(count, {}));
    // Every table is also named in the move's report.
    EXPECT_NE(moved.Out.find(table + " "), std::string::npos);
  }
  // The different fallbacks make a missing result on either side fail, which the optional
  // comparison in the loop would let pass.
  EXPECT_EQ(pg.QueryText("SELECT count(*) FROM receipt_line", {}).value_or(""),
            lite.QueryText("SELECT count(*) FROM receipt_line", {}).value_or("-"));
  // Sample values, of every kind.
  const char* samples[] = {
      "SELECT request_json FROM job WHERE job_id = 'J1'",
      "SELECT outputs || due_at FROM job_run WHERE job_id = 'J1'",
      "SELECT detail FROM audit_log ORDER BY seq DESC LIMIT 1",
      "SELECT name FROM app_user WHERE user_id = 'U002'",
  };
  // The samples cover UTF-8 JSON text, text joined to an integer, the latest audit detail with a
  // non-ASCII character, and a seeded user's name.
  for (const char* sample : samples)
    EXPECT_EQ(pg.QueryText(sample, {}), lite.QueryText(sample, {}));
  const char* amounts =
      "SELECT amount, quantity FROM receipt_line ORDER BY doc_type, doc_no, line_no";
  suitedb::Statement liteAmounts = lite.Prepare(amounts);
  suitedb::Statement pgAmounts = pg.Prepare(amounts);
  // Only the first 100 rows, in a total order, are compared. Amounts are read as doubles, so the
  // move must keep numbers as numbers.
  for (int i = 0; i < 100 && liteAmounts.Step(); ++i) {
    ASSERT_TRUE(pgAmounts.Step());
    EXPECT_EQ(pgAmounts.ColumnDouble(0), liteAmounts.ColumnDouble(0));
    EXPECT_EQ(pgAmounts.ColumnDouble(1), liteAmounts.ColumnDouble(1));
  }
  EXPECT_EQ(pg.QueryText("SELECT request_json FROM job WHERE job_id = 'J1'", {}),
            suitedb::U8(u8"{\"a\":\"方案\"}"));
  suitedb::Statement scheme = pg.Prepare(
      "SELECT ncondition, scondition, vcondition FROM condition_scheme WHERE creator = "
      "'U001'");
  ASSERT_TRUE(scheme.Step());
  // The blob columns must read back byte for byte, including the NUL and 0xFF.
  EXPECT_EQ(scheme.ColumnText(0), gb);
  EXPECT_EQ(scheme.ColumnText(1), gb);
  EXPECT_EQ(scheme.ColumnText(2), gb.substr(0, 2));
  // The prepared table reads back in the order its rows went in.
  const std::string order = "SELECT doc_no, line_no, quantity, item_code FROM J1U001x ORDER BY ";
  // rowid and ctid are each engine's own row position, giving the physical order on each side.
  suitedb::Statement before = lite.Prepare(order + "rowid");
  suitedb::Statement after = pg.Prepare(order + "ctid");
  int rows = 0;
  while (before.Step()) {
    ASSERT_TRUE(after.Step());
    // Columns 0, 1 and 3 are compared as text. The quantity is compared as a double and by its
    // column type, so an integer stays an integer.
    for (int c : {0, 1, 3}) EXPECT_EQ(after.ColumnText(c), before.ColumnText(c)) << rows;
    EXPECT_EQ(after.ColumnDouble(2), before.ColumnDouble(2)) << rows;
    EXPECT_EQ(after.ColumnType(2), before.ColumnType(2));
    ++rows;
  }
  // The target may hold no rows beyond those of the source.
  EXPECT_FALSE(after.Step());
  EXPECT_EQ(rows, 40);
  // A new job is numbered past the ones moved.
  const std::optional<std::string> next = pg.QueryText(
      "INSERT INTO job (job_id, operation, user_id, program_code, status, created_at, "
      "updated_at, request_json) VALUES ('J2', 'Request', 'U001', 'PVQR82', 'Q', '', '', '{}') "
      "RETURNING seq",
      {});
  // Shows that the job numbering in the target continues right after the highest value moved.
  EXPECT_EQ(next, std::to_string(highestJob + 1));
  // The target carries schema version 1 after the move, the same version the commands accept.
  EXPECT_EQ(suitedb::SchemaVersion(pg), 1);
}

// What a move refuses, leaving the target as it was.
TEST_F(DbMoveTest, RefusesWithoutTouchingTheTarget) {
  // Each case builds its target lazily, so a database is made only when its case runs. Message is
  // a part of the expected error text.
  const struct {
    const char* Name;
    std::function<std::string()> Target;
    const char* SourceChange;  // SQL run on the source first, or ""
    std::string Message;
  } kCases[] = {
      {"a target that holds tables",
       [] { return PgCluster::Get().NewSuiteDatabase("admin_move_full"); }, "",
       "already holds tables"},
      {"a target that cannot be reached",
       [] { return std::string("host=/nonexistent-vk-folder user=postgres dbname=none"); }, "",
       "nonexistent-vk-folder"},
      {"a target that is a file", [] { return std::string("/tmp/x.db"); }, "",
       "is no PostgreSQL connection string"},
      {"a text that is not UTF-8",
       [] { return PgCluster::Get().NewDatabase("admin_move_bad_text"); },
       "UPDATE app_user SET mail = CAST(x'B7BD' AS TEXT) WHERE user_id = 'U003'",
       "the table app_user, column mail, row user_id = U003 holds a text that is not UTF-8"},
      {"a NUL in a text", [] { return PgCluster::Get().NewDatabase("admin_move_nul"); },
       "UPDATE app_user SET mail = '' WHERE user_id = 'U003'; "
       "UPDATE job_run SET message = CAST(x'610062' AS TEXT)",
       "the table job_run, column message, row job_id = J9, run_no = 3 holds a text"},
  };
  {
    Database lite = install_.Open();
    // A job run with the known key J9 and 3, so the NUL case can check that the error names the
    // row by its full key.
    lite.Execute(
        "INSERT INTO job_run (job_id, run_no, due_at, due_local, status) VALUES "
        "('J9', 3, 1767225600, '2026-01-01 08:00:00', 'W')");
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    const std::string target = c.Target();
    // Source changes pile up over the cases, since all open the same installation. The NUL case
    // therefore first empties the bad mail of U003, or app_user would stop the move before
    // job_run.
    if (*c.SourceChange) {
      Database lite = install_.Open();
      lite.ExecScript(c.SourceChange);
    }
    int tablesBefore = -1;
    // Table counts are taken only of PostgreSQL targets that can be opened. The unreachable and
    // file targets leave tablesBefore at -1 and skip the final check.
    if (Database::IsPostgresTarget(target) && target.find("nonexistent") == std::string::npos)
      tablesBefore = Database::Open(target).TableCount();
    const Ran moved = Admin({"--db", Source(), "db", "move", "--to", target});
    EXPECT_EQ(moved.Code, 1);
    EXPECT_NE(moved.Err.find(c.Message), std::string::npos) << moved.Err;
    // A refused move prints nothing to standard output, not even a partial report.
    EXPECT_EQ(moved.Out, "");
    if (tablesBefore >= 0) {
      EXPECT_EQ(Database::Open(target).TableCount(), tablesBefore);
    }
  }
}

// The commands refuse a database of another schema version at once.
TEST_F(DbMoveTest, CommandsRefuseAnotherSchemaVersion) {
  {
    Database lite = install_.Open();
    // The commands read the source's schema version from SQLite's user_version, so setting it to 2
    // triggers the refusal.
    lite.ExecScript("PRAGMA user_version = 2");
  }
  const std::string message = "the database's schema is version 2; this program reads version 1";
  // The move's target is a new empty database, so only the source's version can cause the refusal.
  const std::vector<std::vector<std::string>> commands = {
      {"--db", Source(), "jobs"},
      {"--db", Source(), "user", "list"},
      {"--db", Source(), "db", "move", "--to", PgCluster::Get().NewDatabase("admin_move_v2")}};
  for (const auto& command : commands) {
    // command[2] is the command word that follows "--db" and the file.
    SCOPED_TRACE(command[2]);
    const Ran ran = Admin(command);
    EXPECT_EQ(ran.Code, 1);
    EXPECT_NE(ran.Err.find(message), std::string::npos) << ran.Err;
  }
}

// The cases cover empty text, ASCII, multi-byte and four-byte characters, a NUL, and each kind of
// malformed UTF-8 that must be refused.
TEST(StorableTextTest, TellsWhatPostgresKeepsInText) {
  const struct {
    std::string Text;
    bool Storable;
  } kCases[] = {
      {"", true},
      {"abc", true},
      {suitedb::U8(u8"方案 €"), true},
      {"\xF0\x9F\x98\x80", true},
      {std::string("a\0b", 3), false},
      {"\xB7\xBD", false},          // GB
      {"\xC0\xAF", false},          // over-long
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xE6\x96", false},          // cut short
  };
  for (const auto& c : kCases) EXPECT_EQ(IsStorableText(c.Text), c.Storable) << Printable(c.Text);
}

}  // namespace
}  // namespace suiteadmin
