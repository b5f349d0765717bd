#include "suite/server/PilgarServerS/SystemService.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "platform/core/SysUtils.h"
#include "suite/db/PgDialect.h"
#include "suite/db/Seed.h"
#include "suite/db/ServerConfig.h"
#include "suite/db/Text.h"
#include "suite/server/PilgarServerS/BaseLimits.h"
#include "suite/server/PilgarServerS/Catalog.h"
#include "suite/server/identity/Rules.h"

namespace pilgar {

using platform::Variant;
using suitedb::FromClient;
using suitedb::ToClient;

namespace {

// What one read-only lookup query may take: rows, time, bytes of the answer
// (each value counted with what it costs to hold).
constexpr int kMaxSqlRows = 10000;
constexpr auto kMaxSqlTime = std::chrono::seconds(2);
constexpr size_t kMaxSqlAnswerBytes = size_t{2} << 20;
constexpr size_t kSqlValueOverhead = 32;
// The deadline is only looked at between steps of the query, and one step
// may call a function whose time grows with the product of its arguments'
// lengths (replace, instr, trim with its characters, a pattern of like or
// glob): a 1 MiB text made that seconds in one call. Bounding the query's
// text (so that it holds a few hundred calls at most), every value and text
// inside the query and the patterns keeps each such call near a
// millisecond, and a whole step well below a second.
constexpr size_t kMaxSqlTextBytes = 2048;
constexpr int kMaxSqlValueBytes = 4096;
constexpr int kMaxSqlPatternBytes = 256;

// The tables the lookup query may read.
constexpr const auto& kSqlTables = suitedb::kClientReadableTables;
// Functions of plain lookups. Not those that make large values from small
// arguments (randomblob, zeroblob, printf, hex of them), nor those that hand
// out pointers or reach outside the database (fts3_tokenizer, load_extension).
constexpr const char* kSqlFunctions[] = {
    "abs",       "avg", "char",   "coalesce",  "count",  "date",   "datetime", "glob",
    "ifnull",    "iif", "instr",  "julianday", "length", "like",   "lower",    "ltrim",
    "max",       "min", "nullif", "replace",   "round",  "rtrim",  "strftime", "substr",
    "substring", "sum", "time",   "total",     "trim",   "typeof", "upper",    "group_concat"};

// On PostgreSQL, whose values have no length limit of SQLite's kind, the
// functions are those that never make a value longer than their arguments
// (no replace, repeat, lpad, string_agg, group_concat, format), and a query
// may not recurse: a short query cannot build a large value. The words that
// may stand before "(" besides them are SQL's own.
constexpr const char* kPgSqlFunctions[] = {
    "abs",    "avg",   "coalesce", "count",  "length",    "lower", "ltrim", "max",  "min",
    "nullif", "round", "rtrim",    "substr", "substring", "sum",   "trim",  "upper"};
constexpr const char* kPgSqlKeywords[] = {
    "all",  "and",    "any",    "as",     "between", "by",     "case",  "cast",      "distinct",
    "else", "except", "exists", "filter", "from",    "having", "in",    "intersect", "is",
    "join", "like",   "limit",  "not",    "offset",  "on",     "or",    "over",      "select",
    "some", "then",   "union",  "using",  "values",  "when",   "where", "with",      "end"};
// Their role on PostgreSQL: it may read the tables of kSqlTables only
// (made with the schema).
constexpr char kPgLookupRole[] = "vk_lookup";

using suitedb::U8;

std::vector<Variant> Elements(const Variant& value) {
  if (value.IsArray()) return value.Array().Items();
  return {value};
}

Variant ToArray(std::vector<Variant> items) {
  platform::VarArray array({{0, static_cast<int32_t>(items.size()) - 1}});
  for (size_t i = 0; i < items.size(); ++i) array.At(static_cast<int32_t>(i)) = std::move(items[i]);
  return Variant(std::move(array));
}

Variant SqlError(std::string_view reason) { return Variant("ERROR: " + std::string(reason)); }

// The first word of the SQL text after blanks and comments, upper case.
std::string FirstKeyword(std::string_view sql) {
  size_t i = 0;
  for (;;) {
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    if (sql.substr(i, 2) == "--") {
      const size_t end = sql.find('\n', i);
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(i, 2) == "/*") {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else {
      break;
    }
  }
  size_t end = i;
  while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
  return platform::UpperCase(sql.substr(i, end - i));
}

bool Listed(const char* name, const auto& list) {
  if (name == nullptr) return false;
  for (const char* entry : list)
    if (platform::SameText(name, entry)) return true;
  return false;
}

// The tables and views of the database, by name in upper case.
std::set<std::string> SchemaTables(sqlite3* db) {
  std::set<std::string> names;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view')", -1,
                         &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      if (name) names.insert(platform::UpperCase(name));
    }
  }
  sqlite3_finalize(statement);
  return names;
}

// The authorizer of the lookup query: reading the listed tables and the
// query's own common table expressions, calling the listed functions,
// selecting and recursion.
int AuthorizeLookup(void* data, int action, const char* first, const char* second,
                    const char* database, const char*) {
  const auto& schemaTables = *static_cast<const std::set<std::string>*>(data);
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_READ: {
      if (Listed(first, kSqlTables)) return SQLITE_OK;
      // Counting rows reads a table without naming its database, as reading
      // a common table expression does: only a name that is not a table of
      // the schema (nor of SQLite's own) is one.
      const std::string name = platform::UpperCase(first ? first : "");
      const bool ownExpression = database == nullptr && !name.empty() &&
                                 !schemaTables.contains(name) && !name.starts_with("SQLITE_");
      return ownExpression ? SQLITE_OK : SQLITE_DENY;
    }
    case SQLITE_FUNCTION:
      return Listed(second, kSqlFunctions) ? SQLITE_OK : SQLITE_DENY;
    default:
      return SQLITE_DENY;
  }
}

struct LookupClock {
  std::chrono::steady_clock::time_point Deadline;
  bool Expired = false;
};

int StopLongQuery(void* data) {
  auto* clock = static_cast<LookupClock*>(data);
  clock->Expired = clock->Expired || std::chrono::steady_clock::now() >= clock->Deadline;
  return clock->Expired ? 1 : 0;
}

// The connection's settings for one lookup query, put back afterwards: the
// authorizer, the deadline, the length of one value and of a pattern.
class LookupGuard {
 public:
  explicit LookupGuard(sqlite3* db) : db_(db), schemaTables_(SchemaTables(db)) {
    clock_.Deadline = std::chrono::steady_clock::now() + kMaxSqlTime;
    sqlite3_set_authorizer(db_, AuthorizeLookup,
                           const_cast<std::set<std::string>*>(&schemaTables_));
    sqlite3_progress_handler(db_, 1000, StopLongQuery, &clock_);
    length_ = sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kMaxSqlValueBytes);
    pattern_ = sqlite3_limit(db_, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kMaxSqlPatternBytes);
  }
  ~LookupGuard() {
    sqlite3_limit(db_, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, pattern_);
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, length_);
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    sqlite3_set_authorizer(db_, nullptr, nullptr);
  }
  LookupGuard(const LookupGuard&) = delete;
  LookupGuard& operator=(const LookupGuard&) = delete;

  bool Expired() const { return clock_.Expired; }

 private:
  sqlite3* db_;
  const std::set<std::string> schemaTables_;
  LookupClock clock_;
  int length_;
  int pattern_;
};

// Why a client's query may not run on PostgreSQL, or "" when it may: the
// table rights are the role's (kPgLookupRole), the rest is read here from
// the query's words.
std::string PgQueryProblem(std::string_view sql) {
  const std::vector<suitedb::pg::Lexeme> lexemes = suitedb::pg::Lexemes(sql);
  for (size_t i = 0; i < lexemes.size(); ++i) {
    const suitedb::pg::Lexeme& l = lexemes[i];
    if (l.What == suitedb::pg::Lexeme::QuotedName) return "a quoted name is not allowed";
    if (l.What == suitedb::pg::Lexeme::Symbol && l.Text == ":" && i + 1 < lexemes.size() &&
        lexemes[i + 1].Text == ":")
      return "a cast with :: is not allowed";
    if (l.What != suitedb::pg::Lexeme::Word) continue;
    const std::string word = platform::LowerCase(l.Text);
    if (word == "recursive") return "a recursive query is not allowed";
    if (word.starts_with("pg_") || word == "information_schema")
      return "the server's own tables and functions (" + l.Text + ") are not allowed";
    if (l.Called && !Listed(word.c_str(), kPgSqlFunctions) && !Listed(word.c_str(), kPgSqlKeywords))
      return "the function " + l.Text + " is not allowed";
  }
  return {};
}

// A client's query on PostgreSQL runs in a read-only transaction of its
// own, as the role that may read only the lookup tables, with a time limit;
// the transaction is rolled back afterwards.
class PgLookupScope {
 public:
  explicit PgLookupScope(suitedb::Database& db) : db_(db) {
    db_.ExecScript("BEGIN READ ONLY; SET LOCAL ROLE " + std::string(kPgLookupRole) +
                   "; SET LOCAL statement_timeout = " +
                   std::to_string(std::chrono::milliseconds(kMaxSqlTime).count()) +
                   "; SET LOCAL work_mem = '4MB'");
  }
  ~PgLookupScope() {
    try {
      db_.ExecScript("ROLLBACK");
    } catch (const suitedb::DbError&) {
      // A lost connection took the transaction with it.
    }
  }
  PgLookupScope(const PgLookupScope&) = delete;
  PgLookupScope& operator=(const PgLookupScope&) = delete;

 private:
  suitedb::Database& db_;
};

// Why the engine refused the query, as the client is told.
std::string Reason(const suitedb::DbError& error) {
  if ((error.Code() & 0xff) == SQLITE_TOOBIG)
    return "a text or value of the query is too big (more than " +
           std::to_string(kMaxSqlValueBytes) + " bytes)";
  return error.Message();
}

// Bytes a value of the answer holds.
size_t ValueBytes(const suitedb::Statement& statement, int column) {
  const int type = statement.ColumnType(column);
  const size_t bytes = type == suitedb::kTextColumn || type == suitedb::kBlobColumn
                           ? statement.ColumnBytes(column)
                           : 0;
  return kSqlValueOverhead + bytes;
}

std::string NormalisedNumber(std::string number) {
  number = platform::Trim(number);
  if (!number.empty() && number[0] == '-') number.erase(0, 1);
  bool digits = !number.empty();
  for (const char c : number) digits = digits && c >= '0' && c <= '9';
  if (digits && number.size() < 6) number.insert(0, 6 - number.size(), '0');
  return number;
}

}  // namespace

SystemService::SystemService() : AutoObject(kClassName) {
  AddMethod("GetSysInfo", 1, 1, [this](std::vector<Variant>& a) { return GetSysInfo(a[0]); });
  AddMethod("GetCounter", 2, 3, [this](std::vector<Variant>& a) {
    return GetCounter(a[0], a[1], a.size() > 2 ? a[2] : Variant());
  });
  AddMethod("CheckValue", 4, 5,
            [this](std::vector<Variant>& a) { return CheckValue(a, "CheckValue"); });
  AddMethod("QueryData", 4, 5,
            [this](std::vector<Variant>& a) { return CheckValue(a, "QueryData"); });
  AddProperty(
      "BaseLimited",
      [this] {
        Caller("BaseLimited");
        return ToClient(baseLimited_);
      },
      [this](const Variant& v) {
        Caller("BaseLimited");
        baseLimited_ = FromClient(v);
      });
  AddMethod("GetMessage", 2, 2, [this](std::vector<Variant>& a) { return GetMessage(a[0], a[1]); });
  AddMethod("LookupRows", 4, 6, [this](std::vector<Variant>& a) { return LookupRows(a); });
  AddMethod("GetFileList", 1, 1, [this](std::vector<Variant>& a) { return GetFileList(a[0]); });
}

SystemService::~SystemService() {
  if (db_) suitedb::KeepServerDatabase(std::move(*db_));
}

suitedb::Database& SystemService::Db() {
  if (!db_) db_.emplace(suitedb::OpenServerDatabase());
  return *db_;
}

suitedb::Database* SystemService::AuditDb() {
  try {
    return &Db();
  } catch (const std::exception&) {
    // A refusal stands without its audit entry when the database cannot
    // be opened; the refusal log has it.
    return nullptr;
  }
}

identity::AuditLog SystemService::Audit() {
  return identity::AuditLog([this] { return AuditDb(); });
}

std::shared_ptr<const identity::SignedInUser> SystemService::Caller(std::string_view member) {
  return identity::RequireCaller(Audit(), member);
}

void SystemService::RequireOwnPlace(const identity::SignedInUser& caller,
                                    const std::vector<Variant>& place, std::string_view member) {
  identity::RequireOwnCompany(Audit(), caller,
                              place.empty() ? "" : platform::Trim(FromClient(place[0])), member);
  if (place.size() > 1)
    identity::RequireOwnDatabase(Audit(), caller, platform::Trim(FromClient(place[1])), member);
}

void SystemService::RequireOwnSchemes(const identity::SignedInUser& caller, const Variant& table,
                                      const Variant& key, std::string_view member) {
  // The condition schemes are kept per user: the key's second field names one.
  if (!platform::SameText(platform::Trim(FromClient(table)), "GENES")) return;
  const std::vector<Variant> fields = Elements(key);
  identity::RequireOwnUser(Audit(), caller,
                           fields.size() > 1 ? FromClient(fields[1]) : std::string(), member);
}

Variant SystemService::GetSysInfo(const Variant& company) {
  const auto caller = Caller("GetSysInfo");
  const std::string companyId = platform::Trim(FromClient(company));
  identity::RequireOwnCompany(Audit(), *caller, companyId, "GetSysInfo");
  suitedb::Statement rows = Db().Prepare(
      "SELECT name, value FROM sys_setting WHERE company_id = ?1 "
      "UNION ALL SELECT d.name, d.value FROM sys_setting d WHERE d.company_id = '*' "
      "AND NOT EXISTS (SELECT 1 FROM sys_setting o WHERE o.company_id = ?1 AND o.name = d.name) "
      "ORDER BY 1");
  rows.Bind(1, companyId);
  std::vector<std::pair<Variant, Variant>> settings;
  while (rows.Step())
    settings.emplace_back(ToClient(rows.ColumnText(0)), ToClient(rows.ColumnText(1)));
  platform::VarArray answer({{0, 1}, {0, static_cast<int32_t>(settings.size()) - 1}});
  for (size_t i = 0; i < settings.size(); ++i) {
    answer.At(0, static_cast<int32_t>(i)) = std::move(settings[i].first);
    answer.At(1, static_cast<int32_t>(i)) = std::move(settings[i].second);
  }
  return Variant(std::move(answer));
}

Variant SystemService::GetCounter(const Variant& name, const Variant& value, const Variant& place) {
  const auto caller = Caller("GetCounter");
  const std::string counter = platform::Trim(FromClient(name));
  const std::vector<Variant> where = place.IsEmpty() ? std::vector<Variant>() : Elements(place);
  if (platform::SameText(counter, "SimpleSQL")) {
    // The lookup query reads master data every company shares: a place,
    // when one is named, must still be the caller's.
    if (!where.empty()) RequireOwnPlace(*caller, where, "GetCounter");
    return SimpleSql(value);
  }
  // A counter is a company's: the caller's own, named or not.
  RequireOwnPlace(*caller, where, "GetCounter");
  const std::string company = where.empty() ? "" : platform::Trim(FromClient(where[0]));
  const int64_t step = value.IsEmpty() || value.IsNull() ? 1 : value.AsInteger();
  suitedb::Database& db = Db();
  suitedb::Transaction transaction(db);
  suitedb::Statement next = db.Prepare(
      "INSERT INTO counter (company_id, name, value) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (company_id, name) DO UPDATE SET value = counter.value + excluded.value "
      "RETURNING value");
  next.BindAll({company, counter, step});
  next.Step();
  const int64_t result = next.ColumnInt(0);
  next.Reset();
  transaction.Commit();
  if (result >= INT32_MIN && result <= INT32_MAX) return Variant(static_cast<int32_t>(result));
  return Variant(static_cast<double>(result));
}

Variant SystemService::SimpleSql(const Variant& value) {
  const std::vector<Variant> parts = Elements(value);
  if (!value.IsArray() || parts.empty()) return SqlError("SimpleSQL expects [SQL text, columns]");
  const std::string sql = FromClient(parts[0]);
  const std::string wanted = parts.size() > 1 ? platform::Trim(FromClient(parts[1])) : "";
  if (sql.size() > kMaxSqlTextBytes)
    return SqlError("the query is longer than " + std::to_string(kMaxSqlTextBytes) + " bytes");
  const std::string keyword = FirstKeyword(sql);
  if (keyword != "SELECT" && keyword != "WITH") return SqlError("only a SELECT query is allowed");

  suitedb::Database& db = Db();
  // The rules that keep a client's query to what it may read: SQLite's
  // authorizer and limits of the connection, or on PostgreSQL the words of
  // the query and a role of the database.
  const bool onPostgres = db.Kind() == suitedb::Engine::PostgreSQL;
  if (onPostgres) {
    if (const std::string problem = PgQueryProblem(sql); !problem.empty()) return SqlError(problem);
  }
  std::optional<LookupGuard> guard;
  std::optional<PgLookupScope> pgScope;
  try {
    if (onPostgres) {
      pgScope.emplace(db);
    } else {
      guard.emplace(db.Handle());
    }
  } catch (const suitedb::DbError& e) {
    return SqlError(Reason(e));
  }
  // Finished before the guard puts the connection's settings back.
  std::optional<suitedb::Statement> query;
  std::string_view rest;
  try {
    query.emplace(db.PrepareFirst(sql, &rest));
  } catch (const suitedb::DbError& e) {
    return SqlError(Reason(e));
  }
  if (!db.HoldsNoStatement(rest)) return SqlError("only one statement is allowed");
  if (!query->ReadOnly()) return SqlError("the query would change data");
  if (query->ParameterCount() > 0) return SqlError("the query may not have parameters");

  const int columnCount = query->ColumnCount();
  std::vector<int> columns;
  if (wanted.empty()) {
    for (int c = 0; c < columnCount; ++c) columns.push_back(c);
  } else {
    size_t start = 0;
    while (start <= wanted.size()) {
      const size_t comma = wanted.find(',', start);
      const std::string name =
          platform::Trim(wanted.substr(start, comma == std::string::npos ? comma : comma - start));
      int found = -1;
      for (int c = 0; c < columnCount && found < 0; ++c)
        if (platform::SameText(name, query->ColumnName(c))) found = c;
      if (found < 0) return SqlError("no column " + name + " in the result");
      columns.push_back(found);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }

  std::vector<Variant> rows;
  size_t answerBytes = 0;
  std::string failure;
  try {
    while (failure.empty() && query->Step()) {
      if (rows.size() >= kMaxSqlRows) {
        failure = "more than 10000 rows";
        break;
      }
      std::vector<Variant> row;
      for (const int c : columns) {
        answerBytes += ValueBytes(*query, c);
        if (answerBytes > kMaxSqlAnswerBytes) {
          failure = "the answer is larger than " + std::to_string(kMaxSqlAnswerBytes) + " bytes";
          break;
        }
        row.push_back(suitedb::ColumnToClient(*query, c));
      }
      rows.push_back(ToArray(std::move(row)));
    }
  } catch (const suitedb::DbError& e) {
    failure = (guard && guard->Expired()) || e.SqlState() == "57014" ? "the query ran too long"
                                                                     : Reason(e);
  }
  if (!failure.empty()) return SqlError(failure);
  return ToArray(std::move(rows));
}

Variant SystemService::CheckValue(std::vector<Variant>& args, std::string_view member) {
  const auto caller = Caller(member);
  identity::RequireOwnDatabase(Audit(), *caller, platform::Trim(FromClient(args[2])), member);
  RequireOwnSchemes(*caller, args[0], args[3], member);
  Catalog catalog(Db());
  const std::optional<Variant> row = catalog.Check(FromClient(args[0]), FromClient(args[1]),
                                                   args[3], BaseLimits::Parse(baseLimited_));
  if (args.size() > 4) args[4] = row.value_or(Variant());
  return Variant(row.has_value());
}

Variant SystemService::GetMessage(const Variant& type, const Variant& number) {
  Caller("GetMessage");
  const std::string t = platform::UpperCase(platform::Trim(FromClient(type)));
  const std::string n = NormalisedNumber(FromClient(number));
  const std::optional<std::string> text =
      Db().QueryText("SELECT text FROM message WHERE msg_type = ? AND msg_number = ?", {t, n});
  if (text) return ToClient(*text);
  // The client formats the text with its arguments: a "%" of ours must stay a "%".
  std::string shown = t + "/" + n;
  std::string escaped;
  for (const char c : shown) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return ToClient(U8(u8"找不到讯息（类型/编号 ") + escaped + U8(u8"），请通知系统管理员。"));
}

Variant SystemService::LookupRows(std::vector<Variant>& args) {
  const auto caller = Caller("LookupRows");
  identity::RequireOwnDatabase(Audit(), *caller, platform::Trim(FromClient(args[2])), "LookupRows");
  RequireOwnSchemes(*caller, args[0], args[3], "LookupRows");
  Catalog catalog(Db());
  const std::string search = args.size() > 4 ? FromClient(args[4]) : "";
  const BaseLimits limits = BaseLimits::Parse(args.size() > 5 ? FromClient(args[5]) : baseLimited_);
  return catalog.Lookup(FromClient(args[0]), FromClient(args[1]), args[3], search, limits);
}

Variant SystemService::GetFileList(const Variant& names) {
  Caller("GetFileList");
  const std::vector<Variant> items = Elements(names);
  if (items.empty()) return Variant("");
  std::string name = FromClient(items[0]);
  for (char& c : name)
    if (c == '\\') c = '/';
  name = platform::ExtractFileName(name);
  if (name.empty()) return Variant("");
  // The master of a work library is its zip on the update share; the path
  // names the master as if it lay there itself, so that the client asks
  // for the folder + the name in lower case + ".zip".
  const std::string share = suitedb::LoadServerConfig().UpdateShare;
  if (share.empty()) return Variant("");
  const std::string archive = share + platform::LowerCase(name) + ".zip";
  std::error_code error;
  if (!std::filesystem::is_regular_file(archive, error)) return Variant("");
  return ToClient("<Modify>" + platform::FileModifyStamp(archive) + "</Modify><Path>" + share +
                  name + "</Path>");
}

}  // namespace pilgar
