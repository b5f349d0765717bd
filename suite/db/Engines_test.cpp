// The behaviours every program relies on, on both engines: a SQLite file
// and a database of a PostgreSQL server of the test's own.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/test/CoreTestSupport.h"
#include "suite/db/Database.h"
#include "suite/db/Seed.h"
#include "suite/db/test/PgCluster.h"

namespace suitedb {
namespace {

std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

class EnginesTest : public ::testing::TestWithParam<Engine> {
 protected:
  // A new database of the engine, named after the test.
  std::string NewDatabase() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (GetParam() == Engine::PostgreSQL)
      return test::PgCluster::Get().NewDatabase(std::string("e_") + test->name());
    const std::string path = temp_.Path() + "/t.db";
    Database::Open(path, true);
    return path;
  }
  const platform::test::TTempFolder temp_{"vk-engines"};
};

TEST_P(EnginesTest, ValuesComeBackAsTheyWentIn) {
  Database db = Database::Open(NewDatabase());
  db.ExecScript("CREATE TABLE t (k BLOB PRIMARY KEY, v TEXT, n INTEGER, r REAL)");
  EXPECT_EQ(db.Kind(), GetParam());
  const std::string hostile = "x'); DROP TABLE t; -- ? $1";
  const char raw[] = "\xB7\xBD\xB0\xB8\0\x01\x03\x04\r\n%s'\"\\x00";
  const std::string bytes(raw, sizeof raw - 1);
  EXPECT_EQ(db.Execute("INSERT INTO t (k, v, n, r) VALUES (?, ?, ?, ?)",
                       {Blob{bytes}, hostile, int64_t{1} << 40, 0.1}),
            1);
  db.Execute("INSERT INTO t (k, v, n, r) VALUES (?, ?, ?, ?)",
             {Blob{""}, nullptr, int64_t{-7}, nullptr});
  Statement row = db.Prepare("SELECT k, v, n, r FROM t ORDER BY n DESC");
  EXPECT_EQ(row.ColumnCount(), 4);
  EXPECT_EQ(row.ColumnName(2), "n");
  ASSERT_TRUE(row.Step());
  EXPECT_EQ(row.ColumnText(0), bytes);
  EXPECT_EQ(row.ColumnBytes(0), bytes.size());
  EXPECT_EQ(row.ColumnText(1), hostile);
  EXPECT_EQ(row.ColumnInt(2), int64_t{1} << 40);
  EXPECT_EQ(row.ColumnDouble(3), 0.1);
  const int kinds[] = {row.ColumnType(0), row.ColumnType(1), row.ColumnType(2), row.ColumnType(3)};
  EXPECT_EQ(std::vector<int>(kinds, kinds + 4),
            (std::vector<int>{kBlobColumn, kTextColumn, kIntegerColumn, kFloatColumn}));
  ASSERT_TRUE(row.Step());
  // An empty blob is a value, not NULL.
  EXPECT_FALSE(row.IsNull(0));
  EXPECT_EQ(row.ColumnText(0), "");
  EXPECT_TRUE(row.IsNull(1));
  EXPECT_TRUE(row.IsNull(3));
  EXPECT_FALSE(row.Step());
  // Blob keys match only blobs of the same bytes.
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM t WHERE k = ?", {Blob{bytes}}), "1");
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM t WHERE k = ?", {Blob{bytes.substr(1)}}), "0");
}

TEST_P(EnginesTest, TheSuitesSqlMeansTheSame) {
  Database db = Database::Open(NewDatabase());
  db.ExecScript(
      "CREATE TABLE u (id TEXT PRIMARY KEY COLLATE NOCASE, n INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE m (seq INTEGER PRIMARY KEY, u TEXT NOT NULL, note TEXT NOT NULL DEFAULT '');"
      "INSERT OR IGNORE INTO u (id) VALUES ('DS');");
  // Ids compare without regard to letter case, in keys and in queries.
  EXPECT_THROW(db.Execute("INSERT INTO u (id) VALUES (?)", {std::string("ds")}), DbError);
  EXPECT_EQ(db.Execute("INSERT OR IGNORE INTO u (id) VALUES (?)", {std::string("ds")}), 0);
  EXPECT_EQ(db.QueryText("SELECT id FROM u WHERE id = ?", {std::string("dS")}), "DS");
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM m WHERE u = ?1 COLLATE NOCASE OR ?1 = ''",
                         {std::string("")}),
            "0");
  // group_concat of texts and numbers, NULLs left out.
  EXPECT_EQ(db.QueryText("SELECT group_concat(x, ', ') FROM (SELECT 'a' AS x UNION ALL SELECT "
                         "NULL UNION ALL SELECT 'b') AS v",
                         {}),
            "a, b");
  EXPECT_EQ(db.QueryText("SELECT group_concat(n) FROM u", {}), "0");
  // Upserts and returned values.
  const char* upsert =
      "INSERT INTO u (id, n) VALUES (?1, 1) ON CONFLICT (id) DO UPDATE SET n = u.n + 1 "
      "RETURNING n";
  EXPECT_EQ(db.QueryText(upsert, {std::string("ds")}), "1");
  EXPECT_EQ(db.QueryText(upsert, {std::string("ds")}), "2");
  // A row number is made when none is given, and is given back.
  EXPECT_EQ(db.QueryText("INSERT INTO m (u) VALUES (?) RETURNING seq", {std::string("DS")}), "1");
  EXPECT_EQ(db.QueryText("INSERT INTO m (u) VALUES (?) RETURNING seq", {std::string("DS")}), "2");
  // Fewer values than parameters: the rest are NULL, not the last call's.
  EXPECT_EQ(db.QueryText("SELECT coalesce(?, 'none') || coalesce(?, 'none')",
                         {std::string("a"), std::string("b")}),
            "ab");
  EXPECT_EQ(db.QueryText("SELECT coalesce(?, 'none') || coalesce(?, 'none')", {std::string("a")}),
            "anone");
  EXPECT_TRUE(db.HasTable("u"));
  EXPECT_TRUE(db.HasTable("U"));
  EXPECT_FALSE(db.HasTable("v"));
  EXPECT_TRUE(db.HasColumn("m", "note"));
  EXPECT_FALSE(db.HasColumn("m", "notes"));
  EXPECT_EQ(db.TableCount(), 2);
  std::string_view rest;
  Statement first = db.PrepareFirst("SELECT 1; SELECT 2", &rest);
  EXPECT_FALSE(db.HoldsNoStatement(rest));
  EXPECT_TRUE(first.ReadOnly());
  EXPECT_FALSE(db.Prepare("DELETE FROM m").ReadOnly());
}

TEST_P(EnginesTest, TransactionsRollBackUnlessCommittedAndWritersTakeTurns) {
  const std::string target = NewDatabase();
  Database db = Database::Open(target);
  db.ExecScript("CREATE TABLE t (k TEXT PRIMARY KEY)");
  {
    Transaction transaction(db);
    db.Execute("INSERT INTO t (k) VALUES (?)", {std::string("gone")});
  }
  {
    Transaction transaction(db);
    db.Execute("INSERT INTO t (k) VALUES (?)", {std::string("kept")});
    transaction.Commit();
  }
  Database other = Database::Open(target, false, 50);
  EXPECT_EQ(other.QueryText("SELECT count(*) || max(k) FROM t", {}), "1kept");
  // While one writer holds its transaction another waits, then gives up
  // with "busy" (at its beginning, or on PostgreSQL at its first statement,
  // which carries the beginning); readers are not held up.
  Transaction holding(db);
  db.Execute("INSERT INTO t (k) VALUES (?)", {std::string("held")});
  try {
    Transaction blocked(other);
    other.Execute("INSERT INTO t (k) VALUES (?)", {std::string("other")});
    ADD_FAILURE() << "a second write transaction started";
  } catch (const DbError& e) {
    EXPECT_EQ(e.Code() & 0xFF, SQLITE_BUSY) << e.Message();
  }
  EXPECT_EQ(other.QueryText("SELECT count(*) FROM t", {}), "1");
}

TEST_P(EnginesTest, ErrorsRaiseDbErrorAndTheConnectionGoesOn) {
  Database db = Database::Open(NewDatabase());
  db.ExecScript("CREATE TABLE t (k TEXT PRIMARY KEY)");
  try {
    db.Prepare("SELECT x FROM nowhere");
    ADD_FAILURE() << "a query of a table that is not there";
  } catch (const DbError& e) {
    // One line for the log, naming what is wrong.
    EXPECT_NE(e.Message().find("nowhere"), std::string::npos) << e.Message();
    EXPECT_EQ(e.Message().find('\n'), std::string::npos) << e.Message();
  }
  EXPECT_THROW(db.Prepare("   "), DbError);
  db.Execute("INSERT INTO t (k) VALUES (?)", {std::string("a")});
  try {
    db.Execute("INSERT INTO t (k) VALUES (?)", {std::string("a")});
    ADD_FAILURE() << "a second row of the same key";
  } catch (const DbError& e) {
    EXPECT_EQ(e.Code() & 0xFF, SQLITE_CONSTRAINT) << e.Message();
  }
  EXPECT_EQ(db.Execute("INSERT INTO t (k) VALUES (?)", {std::string("b")}), 1);
}

TEST_P(EnginesTest, ANoticeWakesTheListenersWhenItsTransactionCommits) {
  const std::string target = NewDatabase();
  Database listener = Database::Open(target);
  Database notifier = Database::Open(target);
  listener.Listen("vk_test");
  EXPECT_THROW(listener.Listen("Bad name;"), DbError);
  {
    Transaction dropped(notifier);
    notifier.Notify("vk_test");
  }
  {
    Transaction kept(notifier);
    notifier.Notify("vk_test");
    kept.Commit();
  }
  if (GetParam() == Engine::SQLite) {
    // Nothing to wait for on one machine: the pause is a plain poll's.
    EXPECT_FALSE(listener.WaitForNotice(10));
    return;
  }
  EXPECT_TRUE(listener.WaitForNotice(60000));
  // One commit, one notice: the rolled-back one never came.
  EXPECT_FALSE(listener.WaitForNotice(50));
  // Statements between notices do not lose them.
  notifier.Notify("vk_test");
  EXPECT_EQ(listener.QueryText("SELECT 1", {}), "1");
  EXPECT_TRUE(listener.WaitForNotice(60000));
}

// A selection of many rows read in parts gives every row once, in order,
// with other statements of the connection run between its rows (also
// while its next part is on the way); no change begins until it is done,
// and one in a transaction reads what the transaction wrote.
TEST_P(EnginesTest, ASelectionReadInPartsGivesEveryRowWithOtherStatementsBetween) {
  Database db = Database::Open(NewDatabase());
  db.ExecScript("CREATE TABLE t (n INTEGER PRIMARY KEY, v TEXT NOT NULL)");
  constexpr int64_t kRows = 20000;  // more than two parts
  db.Execute(
      "WITH RECURSIVE c (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) INSERT INTO "
      "t (n, v) SELECT n, 'v' || n FROM c",
      {kRows});
  Statement rows = db.Prepare("SELECT n, v FROM t WHERE n > ? ORDER BY n");
  rows.BindAll({int64_t{0}}).ReadInParts();
  int64_t seen = 0;
  while (rows.Step()) {
    ++seen;
    ASSERT_EQ(rows.ColumnInt(0), seen);
    ASSERT_EQ(rows.ColumnText(1), "v" + std::to_string(seen));
    if (seen % 4000 == 0) {
      EXPECT_EQ(db.QueryText("SELECT v FROM t WHERE n = ?", {seen}), "v" + std::to_string(seen));
      Statement other = db.Prepare("SELECT count(*) FROM t");
      ASSERT_TRUE(other.Step());
      EXPECT_EQ(other.ColumnInt(0), kRows);
    }
    if (seen == 8193 && GetParam() == Engine::PostgreSQL) {
      EXPECT_THROW(Transaction{db}, DbError);  // a change would end the reading
    }
  }
  EXPECT_EQ(seen, kRows);
  rows.Reset();
  {
    Transaction transaction(db);
    db.Execute("DELETE FROM t WHERE n > ?", {int64_t{10}});
    Statement inside = db.Prepare("SELECT count(*) FROM t");
    inside.ReadInParts();
    ASSERT_TRUE(inside.Step());
    EXPECT_EQ(inside.ColumnInt(0), 10);
    inside.Reset();
    transaction.Commit();
  }
  // Left half read, the connection goes on.
  rows.BindAll({int64_t{0}}).ReadInParts();
  ASSERT_TRUE(rows.Step());
  rows.Reset();
  EXPECT_EQ(db.Execute("INSERT INTO t (n, v) VALUES (?, ?)", {kRows + 1, std::string("x")}), 1);
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM t", {}), "11");
}

INSTANTIATE_TEST_SUITE_P(Both, EnginesTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

// The schema and reference data are one text read by both engines: the same
// tables with the same columns and rows.
TEST(SchemaTest, BothEnginesHoldTheSameTablesColumnsAndRows) {
  const platform::test::TTempFolder temp("vk-schema");
  Database lite = Database::Open(temp.Path() + "/s.db", true);
  CreateSchema(lite);
  Database pg = Database::Open(test::PgCluster::Get().NewSuiteDatabase("schema_both"));
  std::vector<std::string> tables;
  Statement names =
      lite.Prepare("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
  while (names.Step()) tables.push_back(names.ColumnText(0));
  ASSERT_GT(tables.size(), 20u);
  // PostgreSQL keeps the schema's version in a table of its own besides.
  EXPECT_EQ(pg.TableCount(), static_cast<int>(tables.size()) + 1);
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    ASSERT_TRUE(pg.HasTable(table));
    Statement columns = lite.Prepare("SELECT name FROM pragma_table_info(?)");
    columns.Bind(1, table);
    int count = 0;
    while (columns.Step()) {
      ++count;
      EXPECT_TRUE(pg.HasColumn(table, columns.ColumnText(0))) << columns.ColumnText(0);
    }
    EXPECT_EQ(pg.QueryText("SELECT count(*) FROM information_schema.columns WHERE table_schema "
                           "= current_schema() AND table_name = lower(?)",
                           {table}),
              std::to_string(count));
    const std::string rows = "SELECT count(*) FROM " + table;
    EXPECT_EQ(pg.QueryText(rows, {}), lite.QueryText(rows, {}));
  }
  // Texts and numbers of the reference data read back the same.
  const char* sample = "SELECT name || '/' || db_name FROM company ORDER BY company_id";
  EXPECT_EQ(pg.QueryText(sample, {}), lite.QueryText(sample, {}));
}

// The schema's version as each engine keeps it: a database of another
// version is refused by name; one without any (made before the version was
// kept) is taken for version 1.
TEST(SchemaTest, AnotherSchemaVersionIsRefusedOnBothEngines) {
  const platform::test::TTempFolder temp("vk-version");
  const struct {
    Engine Kind;
    int Stored;  // 0: no version kept
    int Read;
    bool Refused;
  } kCases[] = {
      {Engine::SQLite, 0, 1, false},     {Engine::SQLite, 1, 1, false},
      {Engine::SQLite, 2, 2, true},      {Engine::SQLite, 17, 17, true},
      {Engine::PostgreSQL, 0, 1, false}, {Engine::PostgreSQL, 1, 1, false},
      {Engine::PostgreSQL, 2, 2, true},  {Engine::PostgreSQL, 17, 17, true},
  };
  int number = 0;
  for (const auto& c : kCases) {
    const bool pg = c.Kind == Engine::PostgreSQL;
    SCOPED_TRACE(std::string(pg ? "PostgreSQL" : "SQLite") + " version " +
                 std::to_string(c.Stored));
    const std::string name = "version_" + std::to_string(++number);
    Database db = pg ? Database::Open(test::PgCluster::Get().NewSuiteDatabase(name))
                     : Database::Open(temp.Path() + "/" + name + ".db", true);
    if (!pg) CreateSchema(db);
    EXPECT_EQ(SchemaVersion(db), 1);
    if (pg && c.Stored == 0)
      db.ExecScript("DROP TABLE schema_info");
    else if (pg)
      db.Execute("UPDATE schema_info SET version = ?", {int64_t{c.Stored}});
    else
      db.ExecScript("PRAGMA user_version = " + std::to_string(c.Stored));
    EXPECT_EQ(SchemaVersion(db), c.Read);
    try {
      CheckSchemaVersion(db);
      EXPECT_FALSE(c.Refused);
    } catch (const DbError& e) {
      EXPECT_TRUE(c.Refused) << e.Message();
      EXPECT_EQ(e.Message(), "the database's schema is version " + std::to_string(c.Read) +
                                 "; this program reads version 1");
    }
  }
}

}  // namespace
}  // namespace suitedb

namespace suitedb {
namespace {

// A long write of rows of its own (a run's output files) holds no other
// writer back; a write of the whole database does, for as long as it runs.
TEST(PgConnectionTest, AWriteOfItsOwnRowsHoldsNoOtherWriterBack) {
  const std::string target = test::PgCluster::Get().NewDatabase("own_rows");
  Database a = Database::Open(target);
  a.ExecScript("CREATE TABLE t (n INTEGER)");
  // B gives up after a fifth of a second where it would wait for A.
  Database b = Database::Open(target, false, 200);
  {
    Transaction own(a, Transaction::Scope::OwnRows);
    a.Execute("INSERT INTO t (n) VALUES (1)");
    Transaction other(b);
    b.Execute("INSERT INTO t (n) VALUES (2)");
    other.Commit();
    own.Commit();
  }
  EXPECT_EQ(a.QueryText("SELECT count(*) FROM t", {}), "2");
  {
    Transaction whole(a);
    a.Execute("INSERT INTO t (n) VALUES (3)");
    EXPECT_THROW(
        {
          Transaction t(b);
          b.Execute("INSERT INTO t (n) VALUES (4)");
        },
        DbError);
    whole.Commit();
  }
  EXPECT_EQ(b.QueryText("SELECT count(*) FROM t", {}), "3");
}

// A connection the server cut (its process ended, or the whole server
// restarted) is made again: a write found it cut fails (it may have been
// done), never runs twice, and the next one goes on with the statements
// the connection kept; reads and beginnings go through at once.
TEST(PgConnectionTest, ACutConnectionIsMadeAgainForTheNextStatement) {
  test::PgCluster& cluster = test::PgCluster::Get();
  const std::string target = cluster.NewDatabase("reconnect");
  Database db = Database::Open(target);
  db.ExecScript("CREATE TABLE t (n INTEGER)");
  Database admin = Database::Open(target);
  const std::function<void()> cuts[] = {
      [&] {
        const std::string pid = db.QueryText("SELECT pg_backend_pid()", {}).value_or("0");
        // Waits until the process has ended.
        EXPECT_EQ(admin.QueryText("SELECT pg_terminate_backend(CAST(? AS INTEGER), 60000)", {pid}),
                  "1");
      },
      [&] { cluster.Restart(); },
  };
  int64_t rows = 0;
  for (const auto& cut : cuts) {
    db.Execute("INSERT INTO t (n) VALUES (?)", {++rows});
    cut();
    try {
      db.Execute("INSERT INTO t (n) VALUES (?)", {int64_t{-1}});
      ADD_FAILURE() << "a statement on a cut connection went through";
    } catch (const DbError& e) {
      EXPECT_EQ(e.Code(), SQLITE_IOERR) << e.Message();
    }
    EXPECT_EQ(db.Execute("INSERT INTO t (n) VALUES (?)", {++rows}), 1);
    EXPECT_EQ(db.QueryText("SELECT count(*) FROM t WHERE n > 0", {}), std::to_string(rows));
    EXPECT_EQ(db.QueryText("SELECT count(*) FROM t WHERE n < 0", {}), "0");
    // What cannot do anything twice goes through at once on a new
    // connection: a query that only reads, and a transaction's beginning.
    cut();
    EXPECT_EQ(db.QueryText("SELECT count(*) FROM t WHERE n > 0", {}), std::to_string(rows));
    cut();
    Transaction transaction(db);
    db.Execute("INSERT INTO t (n) VALUES (?)", {++rows});
    transaction.Commit();
  }
  // Cut inside a transaction: what follows fails with it, never runs alone.
  {
    Transaction transaction(db);
    db.Execute("INSERT INTO t (n) VALUES (?)", {int64_t{-2}});
    const std::string pid = db.QueryText("SELECT pg_backend_pid()", {}).value_or("0");
    Database other = Database::Open(target);
    other.QueryText("SELECT pg_terminate_backend(CAST(? AS INTEGER), 60000)", {pid});
    EXPECT_THROW(db.Execute("INSERT INTO t (n) VALUES (?)", {int64_t{-3}}), DbError);
    EXPECT_THROW(db.Execute("INSERT INTO t (n) VALUES (?)", {int64_t{-4}}), DbError);
  }
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM t WHERE n < 0", {}), "0");
}

}  // namespace
}  // namespace suitedb

namespace suitedb {
namespace {

TEST(TargetTest, ConnectionStringsAreToldFromFilesAndShownWithoutPassword) {
  struct Case {
    const char* Target;
    bool Postgres;
    const char* Shown;
  } cases[] = {
      {"/srv/vrk/vrk.db", false, "/srv/vrk/vrk.db"},
      {"host=x.db", true, "host=x.db"},
      {"ghost=1", false, "ghost=1"},
      {"postgresql://vrk:s3cret@db.example/vrk", true, "postgresql://vrk:***@db.example/vrk"},
      {"postgres://db.example/vrk?sslmode=require", true,
       "postgres://db.example/vrk?sslmode=require"},
      {"dbname=vrk password=s3cret host=/run/postgresql", true,
       "dbname=vrk password=*** host=/run/postgresql"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Database::IsPostgresTarget(c.Target), c.Postgres) << c.Target;
    EXPECT_EQ(Database::Shown(c.Target), c.Shown) << c.Target;
  }
}

TEST(TargetTest, AnUnreachableServerIsWaitedForAndAnyOtherFailureRaisesAtOnce) {
  const platform::test::TTempFolder temp("vk-reach");
  // A server folder where no server listens.
  std::vector<std::string> told;
  int asked = 0;
  EXPECT_THROW(
      Database::OpenWhenReachable(
          "host=" + temp.Path() + " dbname=none user=postgres",
          [&](const std::string& line) { told.push_back(line); }, [&] { return ++asked > 1; }),
      DbError);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("trying again"), std::string::npos) << told[0];
  // A database that is not there is no outage: no waiting.
  told.clear();
  EXPECT_THROW(Database::OpenWhenReachable(
                   test::PgCluster::Get().Target("no_such_database"),
                   [&](const std::string& line) { told.push_back(line); }, [] { return false; }),
               DbError);
  EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace suitedb
