/*
 * Creates, checks and upgrades the database schema on SQLite or PostgreSQL, and fills a new
 * database with generated receipts and the suppliers, items, plants and currencies they use.
 * CreateDatabase runs the whole path: it refuses an existing SQLite file, opens the target, builds
 * schema and reference data in CreateSchema, then writes the generated rows in
 * GenerateBusinessData. On PostgreSQL, PrepareEngine supplies a nocase collation and group_concat
 * aggregates before any schema script runs. EnsureRunTables and EnsureUserTables bring a database
 * made earlier up to date in place. The data follows only from the seed and the size factor.
 */
#include "suite/db/Seed.h"

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "suite/db/Text.h"

namespace suitedb {

namespace {

// Texts of the generated data are written as u8 literals (U8): the database
// keeps UTF-8.

// Uniform helpers of our own: the standard distributions differ between libraries,
// and the same seed must give the same data everywhere.
class Random {
 public:
  // The engine's raw sequence for a seed is the same in every standard library, and only that raw
  // output is used.
  explicit Random(uint64_t seed) : engine_(seed) {}
  // Takes the engine's output modulo the width of the range, which needs high >= low: Between(-1,
  // 1) has width 3 and gives -1, 0 or 1.
  int Between(int low, int high) {  // inclusive
    return low + static_cast<int>(engine_() % static_cast<uint64_t>(high - low + 1));
  }
  // Rolls 1 to 100: Chance(5) is true for 5 of the 100 values, Chance(0) never, Chance(100)
  // always.
  bool Chance(int percent) { return Between(1, 100) <= percent; }
  template <class T, size_t N>
  const T& Pick(const std::array<T, N>& items) {
    // Any index from 0 to N - 1, so N must be at least 1.
    return items[static_cast<size_t>(Between(0, static_cast<int>(N) - 1))];
  }

 private:
  std::mt19937_64 engine_;
};

struct PlantRow {
  const char* Code;
  const char8_t* Name;
  const char8_t* Short;
  const char8_t* Address;
};
constexpr std::array<PlantRow, 6> kPlants = {{
    {"P01", u8"上海总厂", u8"上海厂", u8"上海市浦东新区金桥路 1201 号"},
    {"P02", u8"苏州工厂", u8"苏州厂", u8"苏州工业园区星湖街 88 号"},
    {"P03", u8"深圳工厂", u8"深圳厂", u8"深圳市宝安区福永大道 36 号"},
    {"P04", u8"天津工厂", u8"天津厂", u8"天津市滨海新区黄海路 19 号"},
    {"P05", u8"成都工厂", u8"成都厂", u8"成都市高新区天府大道 500 号"},
    {"P06", u8"武汉中心仓", u8"武汉仓", u8"武汉市东西湖区金山大道 7 号"},
}};

struct CurrencyRow {
  const char* Code;
  const char8_t* Name;
  const char8_t* Symbol;
  double Rate;
  int Share;  // percent of suppliers paid in it
};
// The shares add up to 100 and are taken cumulatively when a supplier's currency is drawn. NTD has
// share 0, so no supplier is paid in it.
constexpr std::array<CurrencyRow, 6> kCurrencies = {{
    {"RMB", u8"人民币", u8"￥", 1.0, 80},
    {"USD", u8"美元", u8"$", 7.12, 8},
    {"JPY", u8"日元", u8"¥", 0.048, 5},
    {"EUR", u8"欧元", u8"€", 7.80, 4},
    {"HKD", u8"港币", u8"HK$", 0.91, 3},
    {"NTD", u8"新台币", u8"NT$", 0.22, 0},
}};

constexpr std::array<const char8_t*, 16> kCities = {
    u8"上海", u8"苏州", u8"无锡", u8"宁波", u8"杭州", u8"东莞", u8"深圳", u8"佛山",
    u8"天津", u8"青岛", u8"成都", u8"重庆", u8"武汉", u8"厦门", u8"昆山", u8"常州"};
constexpr std::array<const char8_t*, 24> kBrands = {
    u8"恒达", u8"宏远", u8"鑫源",   u8"华盛", u8"永信", u8"金田", u8"瑞丰", u8"力通",
    u8"佳美", u8"天成", u8"新亚",   u8"东方", u8"联发", u8"正泰", u8"德隆", u8"富士达",
    u8"顺昌", u8"博远", u8"汇丰达", u8"嘉盛", u8"明辉", u8"广和", u8"立信", u8"百川"};
constexpr std::array<const char8_t*, 12> kTrades = {u8"五金", u8"塑胶", u8"电子", u8"包装",
                                                    u8"化工", u8"机械", u8"精密", u8"纸业",
                                                    u8"金属", u8"橡胶", u8"线缆", u8"模具"};
constexpr std::array<const char8_t*, 4> kCompanyForms = {u8"有限公司", u8"股份有限公司",
                                                         u8"实业有限公司", u8"制品厂"};
constexpr std::array<const char8_t*, 20> kSurnames = {
    u8"王", u8"李", u8"张", u8"刘", u8"陈", u8"杨", u8"黄", u8"赵", u8"周", u8"吴",
    u8"徐", u8"孙", u8"马", u8"朱", u8"胡", u8"郭", u8"何", u8"林", u8"罗", u8"高"};
constexpr std::array<const char8_t*, 20> kGivenNames = {
    u8"伟", u8"芳", u8"娜", u8"敏", u8"静", u8"磊",   u8"强",   u8"军",   u8"洋",   u8"勇",
    u8"艳", u8"杰", u8"涛", u8"明", u8"超", u8"秀英", u8"建华", u8"志强", u8"丽华", u8"海燕"};
// Indexed with the same city number as kCities, so a supplier's phone code goes with its city.
// Both arrays must keep their 16 entries in step.
constexpr std::array<const char*, 16> kAreaCodes = {"021",  "0512", "0510", "0574", "0571", "0769",
                                                    "0755", "0757", "022",  "0532", "028",  "023",
                                                    "027",  "0592", "0512", "0519"};

struct ItemKind {
  const char8_t* Name;
  const char8_t* Unit;
  double LowPrice;
  double HighPrice;
  bool Fractional;  // quantities with decimals
};
constexpr std::array<ItemKind, 14> kItemKinds = {{
    {u8"螺丝", u8"个", 0.05, 0.8, false},
    {u8"螺母", u8"个", 0.03, 0.5, false},
    {u8"垫片", u8"个", 0.01, 0.2, false},
    {u8"板材", u8"张", 35, 480, false},
    {u8"型材", u8"米", 12, 95, true},
    {u8"线材", u8"公斤", 8, 60, true},
    {u8"颗粒", u8"公斤", 9, 42, true},
    {u8"纸箱", u8"个", 1.2, 9.5, false},
    {u8"电阻", u8"个", 0.02, 0.3, false},
    {u8"电容", u8"个", 0.05, 1.5, false},
    {u8"轴承", u8"套", 6, 180, false},
    {u8"密封圈", u8"个", 0.3, 6, false},
    {u8"油漆", u8"桶", 80, 420, false},
    {u8"胶带", u8"卷", 2.5, 18, false},
}};
constexpr std::array<const char8_t*, 10> kMaterials = {u8"不锈钢", u8"碳钢", u8"铝合金", u8"黄铜",
                                                       u8"尼龙",   u8"ABS",  u8"PVC",    u8"瓦楞",
                                                       u8"硅胶",   u8"环保"};

struct DocType {
  const char* Code;
  int Share;
};
// The shares add up to 100 and are drawn like the currency shares.
constexpr std::array<DocType, 3> kDocTypes = {{{"3401", 70}, {"3402", 15}, {"3403", 15}}};

constexpr int kFirstYear = 2024;
constexpr int kDays = 731;  // 2024-01-01 .. 2025-12-31

// The day number is a DateTime value, written as eight digits, year first.
std::string Ymd(double dayNumber) {
  const platform::FormatSettings settings;
  return platform::FormatDateTime("yyyymmdd", platform::DateTime{dayNumber}, settings);
}

// Rounds to two decimals: 3.14159 becomes 314.159, then 314, then 3.14.
double Round2(double value) { return std::round(value * 100.0) / 100.0; }

// Never fewer than minimum: factor 0.01 gives 3 of 300 suppliers, raised to 10; factor 2 gives
// 600.
int Scaled(double factor, int base, int minimum) {
  return std::max(minimum, static_cast<int>(std::lround(base * factor)));
}

void CheckFactor(double factor) {
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(factor > 0 && factor <= 1000))
    throw platform::EConvertError("the size factor must be above 0 and at most 1000");
}

}  // namespace

void PrepareEngine(Database& db) {
  // SQLite needs nothing. The PostgreSQL script uses IF NOT EXISTS and CREATE OR REPLACE, so it
  // may run again on a prepared database. group_concat over 'a', NULL, 'b' gives 'a,b'.
  if (db.Kind() != Engine::PostgreSQL) return;
  // User ids and names compare without regard to letter case, as SQLite's
  // NOCASE does; SQLite's group_concat joins a group's values (NULLs left
  // out) with "," or the separator given.
  db.ExecScript(R"(
    CREATE COLLATION IF NOT EXISTS nocase (provider = icu, locale = 'und-u-ks-level2',
                                           deterministic = false);
    CREATE OR REPLACE FUNCTION vk_concat(so_far text, value anyelement, separator text)
      RETURNS text LANGUAGE sql IMMUTABLE AS $$
        SELECT CASE WHEN value IS NULL THEN so_far WHEN so_far IS NULL THEN value::text
                    ELSE so_far || separator || value::text END $$;
    CREATE OR REPLACE FUNCTION vk_concat(so_far text, value anyelement)
      RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT vk_concat(so_far, value, ',') $$;
    CREATE OR REPLACE AGGREGATE group_concat(anyelement, text) (SFUNC = vk_concat, STYPE = text);
    CREATE OR REPLACE AGGREGATE group_concat(anyelement) (SFUNC = vk_concat, STYPE = text);
  )");
}

int SchemaVersion(Database& db) {
  std::optional<std::string> version;
  if (db.Kind() == Engine::SQLite)
    version = db.QueryText("PRAGMA user_version", {});
  else if (db.HasTable("schema_info"))
    version = db.QueryText("SELECT max(version) FROM schema_info", {});
  const int64_t number = version && !version->empty() ? std::stoll(*version) : 0;
  // An empty or zero version counts as version 1, so a SQLite file whose user_version is 0 reads
  // as 1.
  return number == 0 ? 1 : static_cast<int>(number);
}

void CheckSchemaVersion(Database& db) {
  const int version = SchemaVersion(db);
  if (version != kSchemaVersion)
    throw DbError("the database's schema is version " + std::to_string(version) +
                      "; this program reads version " + std::to_string(kSchemaVersion),
                  SQLITE_ERROR);
}

void CreateEmptySchema(Database& db) {
  if (db.TableCount() != 0)
    throw DbError("the database " + Database::Shown(db.Path()) + " already holds tables",
                  SQLITE_ERROR);
  // Runs before the three scripts, so the collation and aggregates exist whenever those scripts
  // run.
  PrepareEngine(db);
  db.ExecScript(SchemaSql());
  db.ExecScript(RunTablesSql());
  db.ExecScript(UserTablesSql());
  // PostgreSQL has no user_version: the schema's PRAGMA is left out there.
  if (db.Kind() == Engine::PostgreSQL)
    db.ExecScript(
        "CREATE TABLE schema_info (version INTEGER NOT NULL); "
        "INSERT INTO schema_info (version) VALUES (" +
        std::to_string(kSchemaVersion) + ")");
}

void CreateSchema(Database& db) {
  // The same check as CreateEmptySchema's, made before the transaction opens.
  if (db.TableCount() != 0)
    throw DbError("the database " + Database::Shown(db.Path()) + " already holds tables",
                  SQLITE_ERROR);
  // Schema, reference data and, on PostgreSQL, the role are committed together at the end.
  Transaction transaction(db);
  CreateEmptySchema(db);
  db.ExecScript(ReferenceDataSql());
  if (db.Kind() == Engine::PostgreSQL) {
    std::string tables;
    // Joins the names with ", ": tables a, b and c give "a, b, c".
    for (const char* table : kClientReadableTables)
      tables += std::string(tables.empty() ? "" : ", ") + table;
    // CREATE ROLE has no IF NOT EXISTS, so the DO block makes vk_lookup only when it is absent.
    // The role then loses every table privilege, gets SELECT on the listed tables only, and is
    // granted to the connecting user.
    db.ExecScript(
        "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vk_lookup') THEN "
        "CREATE ROLE vk_lookup NOLOGIN; END IF; END $$; "
        "REVOKE ALL ON ALL TABLES IN SCHEMA public FROM vk_lookup; "
        "GRANT SELECT ON " +
        tables + " TO vk_lookup; GRANT vk_lookup TO CURRENT_USER");
  }
  transaction.Commit();
}

namespace {

// A column added to a table after the table was first made.
struct AddedColumn {
  const char* Table;
  const char* Column;
  // Type, constraints and default, written after the column's name in ALTER TABLE ... ADD COLUMN.
  const char* Definition;
};

// Runs the script (statements that may run again) and adds the columns a
// database made before them lacks, with their defaults, in one transaction;
// nothing when the tables and columns are all there.
template <size_t N, size_t M>
void EnsureTables(Database& db, std::string_view script, const char* const (&tables)[M],
                  const AddedColumn (&added)[N]) {
  const auto missing = [&db](const char* table, const char* column) {
    return !db.HasColumn(table, column);
  };
  bool complete = true;
  // Looks first without a transaction; one missing table or column is enough to run the whole
  // script.
  for (const char* table : tables) complete = complete && db.HasTable(table);
  for (const AddedColumn& a : added) complete = complete && !missing(a.Table, a.Column);
  if (complete) return;
  Transaction transaction(db);
  db.ExecScript(script);
  // Checked again after the script, because a table the script has just made already has every
  // column, and adding one twice would be an error.
  for (const AddedColumn& a : added)
    if (missing(a.Table, a.Column))
      db.ExecScript(std::string("ALTER TABLE ") + a.Table + " ADD COLUMN " + a.Column + " " +
                    a.Definition);
  transaction.Commit();
}

}  // namespace

void EnsureRunTables(Database& db) {
  // Columns added to a table of the script after it was first made: a
  // database made before gets them in place, with their defaults.
  static const AddedColumn kAdded[] = {
      {"notice_outbox", "sending_at", "TEXT NOT NULL DEFAULT ''"},
      {"notice_outbox", "tried_at", "TEXT NOT NULL DEFAULT ''"},
  };
  // Every table of the script: a database made before one was added gets it.
  static const char* const kTables[] = {"job_run", "notice_outbox", "user_message",
                                        "user_code_page", "run_output"};
  // Only the listed tables are looked for, so a table of the script left out of kTables is not
  // added to a database holding all the listed ones.
  EnsureTables(db, RunTablesSql(), kTables, kAdded);
}

void EnsureUserTables(Database& db) {
  // The sign-in columns of the user master (schema.sql), as they are there.
  static const AddedColumn kAdded[] = {
      {"app_user", "password_hash", "TEXT NOT NULL DEFAULT ''"},
      {"app_user", "enabled", "TEXT NOT NULL DEFAULT 'Y'"},
      {"app_user", "failures", "INTEGER NOT NULL DEFAULT 0"},
      {"app_user", "last_failure_at", "INTEGER NOT NULL DEFAULT 0"},
      {"app_user", "locked_at", "INTEGER NOT NULL DEFAULT 0"},
      {"app_user", "last_sign_in_at", "INTEGER NOT NULL DEFAULT 0"},
      {"app_user", "last_sign_in_from", "TEXT NOT NULL DEFAULT ''"},
      {"app_user", "roles", "TEXT NOT NULL DEFAULT ''"},
  };
  // app_user is not in the list; it is checked only through its added columns.
  static const char* const kTables[] = {"audit_log", "sign_in_unknown", "server_secret"};
  EnsureTables(db, UserTablesSql(), kTables, kAdded);
}

SeedCounts GenerateBusinessData(Database& db, const SeedOptions& options) {
  CheckFactor(options.Factor);
  Random random(options.Seed);
  SeedCounts counts;
  // Every generated row goes in under this one transaction, committed at the end.
  Transaction transaction(db);

  Statement plant =
      db.Prepare("INSERT INTO plant (code, name, short_name, address) VALUES (?, ?, ?, ?)");
  for (const PlantRow& p : kPlants) {
    plant.Reset();
    plant.BindAll({std::string(p.Code), U8(p.Name), U8(p.Short), U8(p.Address)}).Run();
    ++counts.Plants;
  }

  Statement currency =
      db.Prepare("INSERT INTO currency (code, name, symbol, rate) VALUES (?, ?, ?, ?)");
  for (const CurrencyRow& c : kCurrencies) {
    currency.Reset();
    currency.BindAll({std::string(c.Code), U8(c.Name), U8(c.Symbol), c.Rate}).Run();
    ++counts.Currencies;
  }

  struct Supplier {
    std::string Code;
    const CurrencyRow* Currency;
  };
  std::vector<Supplier> suppliers;
  Statement supplier = db.Prepare(
      "INSERT INTO supplier (code, short_name, full_name, contact, phone, currency) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  const int supplierCount = Scaled(options.Factor, 300, 10);
  for (int i = 1; i <= supplierCount; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "S%05d", i);
    // One city number gives both the full name's city and the phone's area code.
    const int city = random.Between(0, static_cast<int>(kCities.size()) - 1);
    const std::string shortName = U8(random.Pick(kBrands)) + U8(random.Pick(kTrades));
    const std::string fullName =
        U8(kCities[static_cast<size_t>(city)]) + shortName + U8(random.Pick(kCompanyForms));
    const std::string contact = U8(random.Pick(kSurnames)) + U8(random.Pick(kGivenNames));
    char phone[32];
    std::snprintf(phone, sizeof phone, "%s-%08d", kAreaCodes[static_cast<size_t>(city)],
                  random.Between(20000000, 89999999));
    // Cumulative shares: a roll of 1 to 80 picks RMB, 81 to 88 USD, 89 to 93 JPY, 94 to 97 EUR and
    // 98 to 100 HKD. A roll of 85 passes RMB, drops to 5 and lands on USD.
    int roll = random.Between(1, 100);
    const CurrencyRow* paidIn = &kCurrencies[0];
    for (const CurrencyRow& c : kCurrencies) {
      if (roll <= c.Share) {
        paidIn = &c;
        break;
      }
      roll -= c.Share;
    }
    supplier.Reset();
    supplier
        .BindAll({std::string(code), shortName, fullName, contact, std::string(phone),
                  std::string(paidIn->Code)})
        .Run();
    // Kept with its currency, so each receipt uses its supplier's currency and rate.
    suppliers.push_back({code, paidIn});
  }
  counts.Suppliers = supplierCount;

  struct Item {
    std::string Code;
    double Price;
    bool Fractional;
  };
  std::vector<Item> items;
  Statement item =
      db.Prepare("INSERT INTO item (code, name, model, unit, price) VALUES (?, ?, ?, ?, ?)");
  const int itemCount = Scaled(options.Factor, 200, 20);
  for (int i = 1; i <= itemCount; ++i) {
    const ItemKind& kind = random.Pick(kItemKinds);
    char code[16];
    std::snprintf(code, sizeof code, "M%05d", i);
    // A thousandth step between the kind's low and high price, rounded to cents: a kind from 35 to
    // 480 with step 500 gets 35 + 445 × 0.5 = 257.5.
    const double price =
        Round2(kind.LowPrice + (kind.HighPrice - kind.LowPrice) * random.Between(0, 1000) / 1000.0);
    char model[32];
    // Models are a capital letter, a number and another number, such as C12-345.
    std::snprintf(model, sizeof model, "%c%d-%d", 'A' + random.Between(0, 25),
                  random.Between(1, 99), random.Between(10, 999));
    item.Reset();
    item.BindAll({std::string(code), U8(random.Pick(kMaterials)) + U8(kind.Name),
                  std::string(model), U8(kind.Unit), price})
        .Run();
    items.push_back({code, price, kind.Fractional});
  }
  counts.Items = itemCount;

  Statement head = db.Prepare(
      "INSERT INTO receipt (doc_type, doc_no, doc_date, accept_date, supplier, plant, currency, "
      "rate, approval, closing, payment_hold, po_type, po_no, remark) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  Statement line = db.Prepare(
      "INSERT INTO receipt_line (doc_type, doc_no, line_no, item_code, quantity, unit_price, "
      "amount, po_line) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  const double firstDay = platform::EncodeDate(kFirstYear, 1, 1).Value;
  const int receiptCount = Scaled(options.Factor, 8000, 20);
  std::vector<int> perDay(kDays, 0);  // running number of a day's documents
  int poNumber = 0;
  // The day's product is taken in 64 bits: at factor 1000 there are 8,000,000 receipts, and r ×
  // 731 reaches about 5.8 billion. At factor 1, receipt 4000 of 8000 lands on day 365 before
  // jitter.
  for (int r = 0; r < receiptCount; ++r) {
    // Spread evenly over the two years, a little jitter, never out of range.
    const int day = std::clamp(
        static_cast<int>(static_cast<int64_t>(r) * kDays / receiptCount) + random.Between(-1, 1), 0,
        kDays - 1);
    const std::string docDate = Ymd(firstDay + day);
    // Accepted 0 to 3 days later, but not after the last day.
    const std::string acceptDate = Ymd(firstDay + std::min(kDays - 1, day + random.Between(0, 3)));
    const Supplier& s = suppliers[static_cast<size_t>(random.Between(0, supplierCount - 1))];
    // Drawn for every receipt, even when the supplier's currency decides the type.
    int roll = random.Between(1, 100);
    const char* docType = kDocTypes[0].Code;
    if (s.Currency != &kCurrencies[0]) {
      docType = "3402";  // receipts paid in foreign currency are imports
    } else {
      // A roll of 1 to 70 gives 3401, 71 to 85 gives 3402, and 86 to 100 gives 3403.
      for (const DocType& t : kDocTypes) {
        if (roll <= t.Share) {
          docType = t.Code;
          break;
        }
        roll -= t.Share;
      }
    }
    char docNo[16];
    // Six digits of the date without its first two, then the day's running number in five digits:
    // the third receipt of a day ends in 00003.
    std::snprintf(docNo, sizeof docNo, "%s%05d", docDate.substr(2).c_str(),
                  ++perDay[static_cast<size_t>(day)]);
    const int approvalRoll = random.Between(1, 100);
    // Rolls 1 to 85 give Y, 86 to 95 N, 96 to 100 V.
    const char* approval = approvalRoll <= 85 ? "Y" : approvalRoll <= 95 ? "N" : "V";
    // Older receipts are mostly closed.
    const bool old = day < kDays - 60;
    // Only approved receipts close, but Chance is evaluated first and so draws a number for the
    // others too.
    const char* closing = random.Chance(old ? 90 : 30) && approval[0] == 'Y' ? "Y" : "N";
    const char* hold = random.Chance(5) ? "Y" : "N";
    std::string poType, poNo;
    if (random.Chance(80)) {
      char po[16];
      // The order date is 3 to 20 days before the receipt, and never before the first day. The
      // running number wraps at 100000, so the 100000th order gets 00000.
      std::snprintf(po, sizeof po, "%s%05d",
                    Ymd(firstDay + std::max(0, day - random.Between(3, 20))).substr(2).c_str(),
                    ++poNumber % 100000);
      poType = "3301";
      poNo = po;
    }
    head.Reset();
    // One of the six plants; 10 percent of receipts get a remark, the rest an empty one.
    head.BindAll({std::string(docType), std::string(docNo), docDate, acceptDate, s.Code,
                  std::string(kPlants[static_cast<size_t>(random.Between(0, 5))].Code),
                  std::string(s.Currency->Code), s.Currency->Rate, std::string(approval),
                  std::string(closing), std::string(hold), poType, poNo,
                  random.Chance(10) ? U8(u8"急件") : std::string()})
        .Run();
    ++counts.Receipts;

    const int lines = random.Between(1, 10);
    for (int l = 1; l <= lines; ++l) {
      const Item& it = items[static_cast<size_t>(random.Between(0, itemCount - 1))];
      // Fractional kinds get tenths from 1.0 to 5000.0; the others get whole numbers from 1 to
      // 500.
      const double quantity = it.Fractional ? random.Between(10, 50000) / 10.0
                                            : static_cast<double>(random.Between(1, 500));
      // Prices move around the list price, in the supplier's currency.
      const double price =
          std::round(it.Price * random.Between(90, 110) / 100.0 / s.Currency->Rate * 10000.0) /
          10000.0;
      line.Reset();
      // The amount is rounded to cents. po_line repeats the line number only when the receipt has
      // an order, and is NULL otherwise.
      line.BindAll({std::string(docType), std::string(docNo), int64_t{l}, it.Code, quantity, price,
                    Round2(quantity * price),
                    poType.empty() ? SqlValue(nullptr) : SqlValue(int64_t{l})})
          .Run();
      ++counts.ReceiptLines;
    }
  }
  transaction.Commit();
  return counts;
}

SeedCounts CreateDatabase(const std::string& path, const SeedOptions& options) {
  CheckFactor(options.Factor);
  // Only a SQLite file is checked here; a PostgreSQL target that holds tables is refused by
  // CreateSchema.
  if (!Database::IsPostgresTarget(path) && platform::FileExists(path))
    throw DbError("the database file " + path + " already exists", SQLITE_CANTOPEN);
  Database db = Database::Open(path, true);
  CreateSchema(db);
  const SeedCounts counts = GenerateBusinessData(db, options);
  // The server plans its queries by what it knows of the tables: what was
  // just loaded, at once rather than when it next looks by itself.
  if (db.Kind() == Engine::PostgreSQL) db.ExecScript("ANALYZE");
  return counts;
}

}  // namespace suitedb
