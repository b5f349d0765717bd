#include "suite/db/ServerConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "suite/db/test/TestInstallation.h"

namespace suitedb {
namespace {

namespace fs = std::filesystem;

// A connection marked with a temporary table of its own: another connection
// does not see it.
void Mark(Database& db) { db.ExecScript("CREATE TEMP TABLE kept_marker (x)"); }
bool Marked(Database& db) {
  return db.QueryText("SELECT count(*) FROM temp.sqlite_master WHERE name = 'kept_marker'", {}) ==
         "1";
}

TEST(ServerDatabaseTest, AKeptConnectionComesBackOnlyWhileItCanStandForANewOne) {
  if (TestInstallation::OnPostgres()) GTEST_SKIP() << "only SQLite connections are kept";
  const TestInstallation install(VK_BIN_DIR);
  const std::string file = install.DatabaseFile();
  struct Case {
    const char* What;
    std::function<void(Database&)> BeforeKeeping;
    std::function<void()> BeforeOpening;
    std::function<bool()> Open;  // whether the connection opened is the kept one
    bool Same;
  } cases[] = {
      {"kept", [](Database&) {}, [] {},
       [] {
         Database db = OpenServerDatabase();
         return Marked(db);
       },
       true},
      {"in a transaction", [](Database& db) { db.ExecScript("BEGIN"); }, [] {},
       [] {
         Database db = OpenServerDatabase();
         return Marked(db);
       },
       false},
      {"the file made anew at its path",
       [](Database& db) { db.ExecScript("PRAGMA wal_checkpoint(TRUNCATE)"); },
       [&] {
         fs::rename(file, file + ".old");
         fs::copy_file(file + ".old", file);
       },
       [] {
         Database db = OpenServerDatabase();
         return Marked(db);
       },
       false},
      {"another thread", [](Database&) {}, [] {},
       [] {
         bool marked = true;
         std::thread([&] {
           Database db = OpenServerDatabase();
           marked = Marked(db);
         }).join();
         return marked;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    {
      Database db = OpenServerDatabase();
      ASSERT_FALSE(Marked(db)) << "a new connection";
      Mark(db);
      c.BeforeKeeping(db);
      KeepServerDatabase(std::move(db));
    }
    c.BeforeOpening();
    EXPECT_EQ(c.Open(), c.Same);
    // What another thread left kept on this one goes; a connection taken
    // again is not kept twice (the next case opens a new one).
    if (!c.Same) OpenServerDatabase();
  }
}

}  // namespace
}  // namespace suitedb
