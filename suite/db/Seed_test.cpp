/*
 * Checks the seed generator and the upgrade helpers of Seed.h by building real SQLite files in a
 * temporary folder. The generator tests cover sameness for one seed, the default size, scaling by
 * factor and refusals. The upgrade tests build current tables, remove columns or tables to look
 * like an older database, and expect EnsureRunTables and EnsureUserTables to restore them with
 * their defaults while keeping rows, and to do nothing on a second call.
 */
#include "suite/db/Seed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/core/Exception.h"
#include "platform/core/test/CoreTestSupport.h"

namespace suitedb {
namespace {

namespace fs = std::filesystem;

class SeedTest : public ::testing::Test {
 protected:
  // Joins a name to the fixture's temporary folder; each test uses its own file names, so no
  // create call meets a file by accident.
  std::string File(const std::string& name) const { return (folder_ / name).string(); }

  // A digest of the generated tables, to compare two databases.
  static std::string Digest(Database& db) {
    // Joins three query results with "|"; the ordered subqueries give the concatenations a fixed
    // row order, and an empty result counts as "".
    std::string all;
    for (const char* sql :
         {"SELECT group_concat(code || short_name || full_name || contact || phone || currency) "
          "FROM (SELECT * FROM supplier ORDER BY code)",
          "SELECT group_concat(doc_type || doc_no || doc_date || accept_date || supplier || plant "
          "|| approval || closing || payment_hold || po_no) FROM (SELECT * FROM receipt ORDER BY "
          "doc_type, doc_no)",
          "SELECT sum(amount), sum(quantity), count(*) FROM receipt_line"})
      all += db.QueryText(sql, {}).value_or("") + "|";
    return all;
  }

  // Declared before folder_ on purpose: members start in declaration order, so folder_ reads a
  // temp_ that already exists.
  const platform::test::TTempFolder temp_{"vk-seed"};
  const fs::path folder_{temp_.Path()};
};

TEST_F(SeedTest, SameSeedGivesSameDataAndAnotherSeedOtherData) {
  // Factor 0.05 keeps the files small (about 15 suppliers by the header's 300 per factor); a and b
  // share seed 7, and c uses seed 8 and must differ.
  const SeedCounts first = CreateDatabase(File("a.db"), {7, 0.05});
  CreateDatabase(File("b.db"), {7, 0.05});
  CreateDatabase(File("c.db"), {8, 0.05});
  Database a = Database::Open(File("a.db"));
  Database b = Database::Open(File("b.db"));
  Database c = Database::Open(File("c.db"));
  EXPECT_EQ(Digest(a), Digest(b));
  EXPECT_NE(Digest(a), Digest(c));
  // The counts CreateDatabase returns must equal the rows really written.
  EXPECT_EQ(a.QueryText("SELECT count(*) FROM receipt_line", {}),
            std::to_string(first.ReceiptLines));
  EXPECT_EQ(a.QueryText("SELECT count(*) FROM receipt", {}), std::to_string(first.Receipts));
  EXPECT_EQ(a.QueryText("SELECT count(*) FROM supplier", {}), std::to_string(first.Suppliers));
}

TEST_F(SeedTest, DefaultSizeIsACompanyOfTwoYears) {
  // Default options: seed 82, factor 1.
  const SeedCounts counts = CreateDatabase(File("full.db"), {});
  EXPECT_EQ(counts.Plants, 6);
  EXPECT_EQ(counts.Currencies, 6);
  EXPECT_EQ(counts.Suppliers, 300);
  // Only a lower bound, since the header gives about 44000 lines, not an exact number.
  EXPECT_GE(counts.ReceiptLines, 30000);
  Database db = Database::Open(File("full.db"));
  struct Check {
    const char* Sql;
    const char* Expected;
  };
  // Every month of 2024 and 2025 gives 24 distinct months; "322" is three distinct counts written
  // side by side (approval 3, closing 2, payment_hold 2); 0.0050001 is half a cent plus room for
  // floating error.
  const Check checks[] = {
      {"SELECT min(doc_date) >= '20240101' AND max(doc_date) <= '20251231' FROM receipt", "1"},
      {"SELECT count(DISTINCT substr(doc_date, 1, 6)) FROM receipt", "24"},
      {"SELECT count(*) FROM receipt WHERE accept_date < doc_date", "0"},
      {"SELECT max(length(doc_type)) <= 4 AND max(length(doc_no)) <= 11 FROM receipt", "1"},
      {"SELECT max(length(code)) <= 10 FROM supplier", "1"},
      {"SELECT max(length(code)) <= 6 FROM plant", "1"},
      {"SELECT max(length(code)) <= 4 FROM currency", "1"},
      {"SELECT count(DISTINCT approval) || count(DISTINCT closing) || count(DISTINCT payment_hold) "
       "FROM receipt",
       "322"},
      {"SELECT count(*) > 0 FROM receipt WHERE po_no = ''", "1"},
      // Amounts are the product rounded to cents.
      {"SELECT count(*) FROM receipt_line WHERE abs(amount - quantity * unit_price) > 0.0050001 "
       "OR abs(amount * 100 - round(amount * 100)) > 0.000001",
       "0"},
      {"SELECT count(*) FROM receipt r WHERE NOT EXISTS (SELECT 1 FROM receipt_line l WHERE "
       "l.doc_type = r.doc_type AND l.doc_no = r.doc_no)",
       "0"},
      {"SELECT count(*) FROM pragma_foreign_key_check", "0"},
  };
  // Streaming the SQL names the failing check in the output.
  for (const Check& c : checks) EXPECT_EQ(db.QueryText(c.Sql, {}), c.Expected) << c.Sql;
}

// Suppliers and receipts scale exactly (300 × 0.1 = 30, 8000 × 0.3 = 2400); lines are random per
// receipt, so only "more than double" is required.
TEST_F(SeedTest, FactorScalesTheBusinessData) {
  const SeedCounts small = CreateDatabase(File("s.db"), {82, 0.1});
  const SeedCounts large = CreateDatabase(File("l.db"), {82, 0.3});
  EXPECT_EQ(small.Suppliers, 30);
  EXPECT_EQ(large.Suppliers, 90);
  EXPECT_EQ(small.Receipts, 800);
  EXPECT_EQ(large.Receipts, 2400);
  EXPECT_GT(large.ReceiptLines, 2 * small.ReceiptLines);
}

TEST_F(SeedTest, RefusesAnExistingFileAndBadFactors) {
  CreateDatabase(File("x.db"), {1, 0.02});
  EXPECT_THROW(CreateDatabase(File("x.db"), {1, 0.02}), DbError);
  Database db = Database::Open(File("x.db"));
  EXPECT_THROW(CreateSchema(db), DbError);
  // Each factor gets its own file name, so the error must come from the factor and not from a file
  // that exists.
  for (double factor : {0.0, -1.0, 1001.0, std::nan("")})
    EXPECT_THROW(CreateDatabase(File("f" + std::to_string(factor) + ".db"), {1, factor}),
                 platform::EConvertError)
        << factor;
}

// A database whose run tables were made before a column or a table was
// added to them gets it in place, with its default, and keeps its rows.
TEST_F(SeedTest, OlderRunTablesGetTheirNewColumnsInPlace) {
  Database db = Database::Open(File("older.db"), true);
  // Builds the current run tables, then drops a column and a table to look like an older database.
  db.ExecScript(RunTablesSql());
  db.ExecScript("ALTER TABLE notice_outbox DROP COLUMN sending_at");
  db.ExecScript("DROP TABLE run_output");
  // Status and sending_at are left out, so the check below sees their defaults ('P' and the empty
  // text).
  db.Execute(
      "INSERT INTO notice_outbox (job_id, run_no, recipient, channel, address, attempts) VALUES "
      "('J1', 1, 'U001', 'E', 'u1@example.test', 2)",
      {});
  EnsureRunTables(db);
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM pragma_table_info('notice_outbox') WHERE name = "
                         "'sending_at' AND dflt_value = '''''' AND \"notnull\" = 1",
                         {}),
            "1");
  EXPECT_EQ(db.QueryText("SELECT address || '/' || attempts || '/' || status || '/[' || "
                         "sending_at || ']' FROM notice_outbox",
                         {}),
            "u1@example.test/2/P/[]");
  EXPECT_TRUE(db.HasTable("run_output"));
  // A second call on an up-to-date database must change nothing.
  EnsureRunTables(db);  // and nothing more the next time
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM notice_outbox", {}), "1");
}

// A database made before the sign-in gets the users' sign-in columns in
// place, with their defaults, and the audit log, its users and rows kept.
TEST_F(SeedTest, OlderUsersGetTheirSignInColumnsInPlace) {
  Database db = Database::Open(File("older-users.db"), true);
  // CreateSchema adds reference data, including the eight users counted below.
  CreateSchema(db);
  const char* added[] = {"password_hash", "enabled",         "failures",         "last_failure_at",
                         "locked_at",     "last_sign_in_at", "last_sign_in_from"};
  for (const char* column : added)
    db.ExecScript(std::string("ALTER TABLE app_user DROP COLUMN ") + column);
  // server_secret is dropped too, and the check below expects EnsureUserTables to make all three
  // again.
  db.ExecScript("DROP TABLE audit_log; DROP TABLE sign_in_unknown; DROP TABLE server_secret");
  EnsureUserTables(db);
  const struct {
    const char* Column;
    const char* Default;
  } expected[] = {
      {"password_hash", "''"},     {"enabled", "'Y'"}, {"failures", "0"},
      {"last_failure_at", "0"},    {"locked_at", "0"}, {"last_sign_in_at", "0"},
      {"last_sign_in_from", "''"},
  };
  for (const auto& e : expected)
    EXPECT_EQ(db.QueryText("SELECT dflt_value || '/' || \"notnull\" FROM "
                           "pragma_table_info('app_user') WHERE name = ?",
                           {std::string(e.Column)}),
              std::string(e.Default) + "/1")
        << e.Column;
  // "8/8/8": all eight users are kept, and the added columns give each of them enabled 'Y' and an
  // empty hash.
  EXPECT_EQ(db.QueryText("SELECT count(*) || '/' || sum(enabled = 'Y') || '/' || "
                         "sum(password_hash = '') FROM app_user",
                         {}),
            "8/8/8");
  // A non-ASCII name must survive the column changes; the cast is needed because a u8 literal is
  // char8_t, not char.
  EXPECT_EQ(db.QueryText("SELECT name FROM app_user WHERE user_id = 'U001'", {}),
            reinterpret_cast<const char*>(u8"张伟"));
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM sqlite_schema WHERE name IN ('audit_log', "
                         "'sign_in_unknown', 'server_secret')",
                         {}),
            "3");
  EnsureUserTables(db);  // and nothing more the next time
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM app_user", {}), "8");
}

}  // namespace
}  // namespace suitedb
