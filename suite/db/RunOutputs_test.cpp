// The runs' output files kept in the database in parts, on both engines.

#include "suite/db/RunOutputs.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/test/CoreTestSupport.h"
#include "suite/db/Seed.h"
#include "suite/db/test/PgCluster.h"

namespace suitedb {
namespace {

// Names each instantiation after its engine, so the test names end in SQLite or PostgreSQL.
std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

// 2.5 MiB in which every byte value occurs, in no repeating order that a
// part boundary could hide.
std::string EveryByte(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    // The first 256 bytes run 0 to 255 in order. Later ones take bits 16 to 23 of a linear
    // congruential state seeded with a constant, so the data is the same on each run.
    bytes[i] = static_cast<char>(i < 256 ? i : (x >> 16) & 0xFF);
  }
  return bytes;
}

class RunOutputsTest : public ::testing::TestWithParam<Engine> {
 protected:
  RunOutputsTest() : db_(Database::Open(NewDatabase())) { EnsureRunTables(db_); }
  std::string NewDatabase() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // PostgreSQL gives each test a fresh database named after it; SQLite uses t.db in this test's
    // own temp folder.
    if (GetParam() == Engine::PostgreSQL)
      return test::PgCluster::Get().NewDatabase(std::string("o_") + test->name());
    const std::string path = temp_.Path() + "t.db";
    Database::Open(path, true);
    return path;
  }
  // The output as read back part by part, each part checked for its size.
  std::string ReadBack(const std::string& name) {
    const RunOutputSize size = RunOutputParts(db_, "J1", 2, name);
    std::string bytes;
    for (int64_t part = 0; part < size.Parts; ++part) {
      const std::string piece = ReadRunOutputPart(db_, "J1", 2, name, part);
      EXPECT_LE(static_cast<int64_t>(piece.size()), kRunOutputPartBytes) << part;
      bytes += piece;
    }
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), size.Bytes);
    return bytes;
  }
  // Declared before db_ so it is built first: db_'s initializer calls NewDatabase, which uses
  // temp_.
  const platform::test::TTempFolder temp_{"vk-run-outputs"};
  Database db_;
};

TEST_P(RunOutputsTest, AFileComesBackInPartsWithItsExactBytes) {
  // 5 << 19 is 2,621,440 bytes, two full parts and a half. 1 << 20 fills exactly one part with no
  // empty part after it, and the empty file keeps one empty part.
  const struct {
    const char* what;
    std::string bytes;
    int64_t parts;
  } cases[] = {
      {"2.5 MiB of every byte value", EveryByte(5 << 19), 3},
      {"exactly one part", EveryByte(1 << 20), 1},
      {"an empty file", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own name, with the part count and size appended to the prefix: 32621440
    // for the first case.
    const std::string name =
        std::string("PVQR82-") + std::to_string(c.parts) + std::to_string(c.bytes.size()) + ".pdf";
    StoreRunOutput(db_, "J1", 2, name, temp_.Write("out", c.bytes));
    const RunOutputSize size = RunOutputParts(db_, "J1", 2, name);
    EXPECT_EQ(size.Parts, c.parts);
    EXPECT_EQ(size.Bytes, static_cast<int64_t>(c.bytes.size()));
    // EXPECT_TRUE on == keeps a failure from printing megabytes of bytes.
    EXPECT_TRUE(ReadBack(name) == c.bytes);
    // Another run, another name: nothing.
    EXPECT_EQ(RunOutputParts(db_, "J1", 3, name).Parts, 0);
    EXPECT_EQ(RunOutputParts(db_, "J1", 2, name + "x").Parts, 0);
  }
}

TEST_P(RunOutputsTest, AStoredCopyReplacesTheOneBefore) {
  StoreRunOutput(db_, "J1", 2, "a.html", temp_.Write("a", EveryByte(5 << 19)));
  // Same temp file and same name: the 3-part copy must shrink to one 13-byte part.
  StoreRunOutput(db_, "J1", 2, "a.html", temp_.Write("a", "<html></html>"));
  const RunOutputSize size = RunOutputParts(db_, "J1", 2, "a.html");
  EXPECT_EQ(size.Parts, 1);
  EXPECT_EQ(size.Bytes, 13);
  EXPECT_EQ(ReadBack("a.html"), "<html></html>");
  // Part 1 of the earlier copy must be gone, not just outnumbered.
  EXPECT_THROW(ReadRunOutputPart(db_, "J1", 2, "a.html", 1), platform::Exception);
}

TEST_P(RunOutputsTest, AMissingFileRaisesAndKeepsNoParts) {
  EXPECT_THROW(StoreRunOutput(db_, "J1", 2, "m.pdf", temp_.Path() + "missing.pdf"),
               platform::Exception);
  EXPECT_EQ(RunOutputParts(db_, "J1", 2, "m.pdf").Parts, 0);
  // Nor does it take away a copy kept before.
  StoreRunOutput(db_, "J1", 2, "m.pdf", temp_.Write("m", "kept"));
  EXPECT_THROW(StoreRunOutput(db_, "J1", 2, "m.pdf", temp_.Path() + "missing.pdf"),
               platform::Exception);
  EXPECT_EQ(ReadBack("m.pdf"), "kept");
  // One row in the whole table: the failed store neither added a part nor removed the kept one.
  EXPECT_EQ(db_.QueryText("SELECT count(*) FROM run_output", {}), "1");
}

INSTANTIATE_TEST_SUITE_P(Both, RunOutputsTest,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName);

}  // namespace
}  // namespace suitedb
