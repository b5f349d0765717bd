#include "suite/db/Database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/test/CoreTestSupport.h"
#include "suite/db/Engine.h"

namespace suitedb {
namespace {

namespace fs = std::filesystem;

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (folder_ / "t.db").string();
    Database db = Database::Open(path_, true);
    db.ExecScript("CREATE TABLE t (k BLOB PRIMARY KEY, v TEXT, n INTEGER, r REAL)");
  }
  const platform::test::TTempFolder temp_{"vk-db"};
  const fs::path folder_{temp_.Path()};
  std::string path_;
};

TEST_F(DatabaseTest, OpensInWalModeWithForeignKeys) {
  Database db = Database::Open(path_);
  EXPECT_EQ(db.QueryText("PRAGMA journal_mode", {}), "wal");
  EXPECT_EQ(db.QueryText("PRAGMA foreign_keys", {}), "1");
}

TEST_F(DatabaseTest, BoundValuesAreNeverReadAsSql) {
  Database db = Database::Open(path_);
  const std::string hostile = "x'); DROP TABLE t; --";
  const char raw[] = "\xB7\xBD\xB0\xB8\0\x01\x03\x04\r\n%s'\"";
  const std::string bytes(raw, sizeof raw - 1);
  db.Execute("INSERT INTO t (k, v, n, r) VALUES (?, ?, ?, ?)",
             {Blob{bytes}, hostile, int64_t{1} << 40, 0.1});
  Statement row = db.Prepare("SELECT k, v, n, r, typeof(k) FROM t");
  ASSERT_TRUE(row.Step());
  EXPECT_EQ(row.ColumnText(0), bytes);
  EXPECT_EQ(row.ColumnText(1), hostile);
  EXPECT_EQ(row.ColumnInt(2), int64_t{1} << 40);
  EXPECT_EQ(row.ColumnDouble(3), 0.1);
  EXPECT_EQ(row.ColumnText(4), "blob");
  EXPECT_FALSE(row.Step());
}

TEST_F(DatabaseTest, BlobKeysMatchOnlyBlobsOfTheSameBytes) {
  Database db = Database::Open(path_);
  db.Execute("INSERT INTO t (k) VALUES (?)", {Blob{"Abc"}});
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM t WHERE k = ?", {Blob{"Abc"}}), "1");
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM t WHERE k = ?", {Blob{"abc"}}), "0");
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM t WHERE k = ?", {std::string("Abc")}), "0");
  // An empty blob is a value, not NULL.
  db.Execute("INSERT INTO t (k) VALUES (?)", {Blob{""}});
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM t WHERE k = ?", {Blob{""}}), "1");
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted) {
  Database db = Database::Open(path_);
  {
    Transaction transaction(db);
    db.Execute("INSERT INTO t (k) VALUES (?)", {Blob{"gone"}});
  }
  {
    Transaction transaction(db);
    db.Execute("INSERT INTO t (k) VALUES (?)", {Blob{"kept"}});
    transaction.Commit();
  }
  Database other = Database::Open(path_);
  EXPECT_EQ(other.QueryText("SELECT group_concat(CAST(k AS TEXT)) FROM t", {}), "kept");
}

TEST_F(DatabaseTest, SecondWriterWaitsThenFailsWithBusy) {
  Database first = Database::Open(path_);
  Database second = Database::Open(path_, false, 50);
  Transaction holding(first);
  try {
    Transaction blocked(second);
    FAIL() << "a second write transaction started";
  } catch (const DbError& e) {
    EXPECT_EQ(e.Code() & 0xFF, SQLITE_BUSY);
  }
  // Readers are not blocked by the writer in WAL mode.
  EXPECT_EQ(second.QueryText("SELECT count(*) FROM t", {}), "0");
}

TEST_F(DatabaseTest, AWaitingWriterGoesOnOnceTheLockIsFreed) {
  using Clock = std::chrono::steady_clock;
  Database first = Database::Open(path_);
  Database second = Database::Open(path_);
  Clock::time_point released;
  auto holding = std::make_unique<Transaction>(first);
  std::thread holder([&] {
    // SQLite's own waits would next look 23 ms after this.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    released = Clock::now();
    holding.reset();
  });
  // Waits instead of failing with SQLITE_BUSY, and goes on after the release
  // (how soon after depends on the machine's load and is not asserted).
  Transaction waiting(second);
  const Clock::time_point acquired = Clock::now();
  holder.join();
  EXPECT_GE(acquired, released);
}

TEST_F(DatabaseTest, TheLogIsCheckpointedByAThreadOfItsOwn) {
  Database db = Database::Open(path_);
  EXPECT_EQ(db.QueryText("PRAGMA wal_autocheckpoint", {}), "0");
  const auto before = fs::file_size(path_);
  // Each commit adds at least a page to the log; past 1000 a checkpoint is due.
  const std::string text(1000, 'x');
  for (int i = 0; i < 1200; ++i)
    db.Execute("INSERT INTO t (k, v) VALUES (?, ?)", {Blob{std::to_string(i)}, text});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fs::file_size(path_) < before + 500'000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(fs::file_size(path_), before + 500'000);
}

// A log that a reader keeps from starting over grows on; the checkpoint
// thread is then given it once per thousand pages more, not at every commit.
TEST_F(DatabaseTest, AGrowingLogGoesToTheCheckpointThreadOncePerThousandPages) {
  Database db = Database::Open(path_);
  const std::string file = sqlite3_db_filename(db.Handle(), "main");
  const int64_t askedBefore = engine::CheckpointsAsked(file);
  db.Execute("INSERT INTO t (k, v) VALUES ('r1', 'x'), ('r2', 'x')");
  Database reader = Database::Open(path_);
  Statement reading = reader.Prepare("SELECT k FROM t");
  ASSERT_TRUE(reading.Step());  // left on its first row: a read snapshot held
  const std::string text(1000, 'x');
  for (int i = 0; i < 1500; ++i)
    db.Execute("INSERT INTO t (k, v) VALUES (?, ?)", {Blob{std::to_string(i)}, text});
  const auto logPages = static_cast<int64_t>(fs::file_size(file + "-wal") / (4096 + 24));
  const int64_t asked = engine::CheckpointsAsked(file) - askedBefore;
  EXPECT_GE(logPages, 1500);
  EXPECT_GE(asked, 1);
  EXPECT_LE(asked, logPages / 1000 + 1);
}

// Execute and QueryText keep their prepared statements between calls.
TEST_F(DatabaseTest, KeptStatementsHoldNoSnapshotAndNoValues) {
  Database db = Database::Open(path_);
  db.Execute("INSERT INTO t (k, n) VALUES (?, ?)", {Blob{"a"}, int64_t{1}});
  EXPECT_EQ(db.QueryText("SELECT k FROM t WHERE n >= ?", {int64_t{1}}), "a");
  // A statement left on its row would keep a read snapshot: the other
  // connection's write would stay unseen and its log could not be emptied.
  Database other = Database::Open(path_);
  other.Execute("INSERT INTO t (k, n) VALUES (?, ?)", {Blob{"b"}, int64_t{2}});
  Statement checkpoint = other.Prepare("PRAGMA wal_checkpoint(TRUNCATE)");
  ASSERT_TRUE(checkpoint.Step());
  EXPECT_EQ(checkpoint.ColumnInt(0), 0) << "the checkpoint was blocked by a reader";
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM t WHERE n >= ?", {int64_t{1}}), "2");
  // A failed run leaves the statement ready for the next values.
  EXPECT_THROW(db.Execute("INSERT INTO t (k, n) VALUES (?, ?)", {Blob{"a"}, int64_t{3}}), DbError);
  EXPECT_EQ(db.Execute("INSERT INTO t (k, n) VALUES (?, ?)", {Blob{"c"}, int64_t{3}}), 1);
  // Fewer values than parameters: the rest are NULL, not the last call's.
  db.Execute("INSERT INTO t (k, n) VALUES (?, ?)", {Blob{"d"}});
  EXPECT_EQ(db.QueryText("SELECT typeof(n) FROM t WHERE k = ?", {Blob{"d"}}), "null");
}

TEST_F(DatabaseTest, MoreStatementTextsThanAreKeptStillRunRight) {
  Database db = Database::Open(path_);
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 150; ++i)
      ASSERT_EQ(db.QueryText("SELECT ? + " + std::to_string(i), {int64_t{1000}}),
                std::to_string(1000 + i))
          << "round " << round << ", text " << i;
}

TEST_F(DatabaseTest, WritersOfOneProcessAllGetTheirTurn) {
  constexpr int kWriters = 8, kEach = 50;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      try {
        Database db = Database::Open(path_);
        for (int i = 0; i < kEach; ++i) {
          // Read, then write what was read: only right when writers take turns.
          Transaction transaction(db);
          const int64_t next =
              std::stoll(*db.QueryText("SELECT coalesce(max(n), 0) + 1 FROM t", {}));
          db.Execute("INSERT INTO t (k, n) VALUES (?, ?)",
                     {Blob{std::to_string(w) + "/" + std::to_string(i)}, next});
          transaction.Commit();
        }
      } catch (const DbError&) {
        ++failures;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  Database db = Database::Open(path_);
  EXPECT_EQ(db.QueryText("SELECT count(DISTINCT n) || '/' || max(n) FROM t", {}), "400/400");
}

TEST_F(DatabaseTest, ErrorsRaiseDbError) {
  {
    std::ofstream junk(folder_ / "junk.db");
    junk << "this is not a database, only some text that is long enough to be read";
  }
  EXPECT_THROW(Database::Open((folder_ / "junk.db").string()), DbError);
  EXPECT_THROW(Database::Open((folder_ / "missing.db").string()), DbError);
  Database db = Database::Open(path_);
  EXPECT_THROW(db.Prepare("SELEC 1"), DbError);
  EXPECT_THROW(db.Prepare("   "), DbError);
  db.Execute("INSERT INTO t (k) VALUES (?)", {Blob{"a"}});
  EXPECT_THROW(db.Execute("INSERT INTO t (k) VALUES (?)", {Blob{"a"}}), DbError);
}

}  // namespace
}  // namespace suitedb
