/*
 * Wraps a SQLite or PostgreSQL connection behind engine objects. Open picks the engine from the
 * target's form, each Statement forwards its calls to its engine, and Database keeps the
 * statements of Execute and QueryText in a cache keyed by SQL text. Writers to the same path
 * within the process queue on a timed mutex from WritersOf. WriterTurn waits for it up to the busy
 * timeout, and Transaction takes it for whole-database writes, which on SQLite are all writes. The
 * cache must go before the connection engine, an order the destructor and the move assignment
 * keep.
 */
#include "suite/db/Database.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "suite/db/Engine.h"

namespace suitedb {

namespace {

// The writers' queue of each database in this process.
std::timed_mutex& WritersOf(const std::string& path) {
  // Entries are never removed and std::map nodes do not move, so the returned reference stays
  // valid. The key is the path text as given, so two spellings of one file get two mutexes.
  static std::mutex guard;
  static std::map<std::string, std::timed_mutex> turns;
  const std::lock_guard lock(guard);
  return turns[path];
}

// SQLite's code for a failed read or write; a database server that cannot
// be reached is told so.
constexpr int kUnreachable = 10;
constexpr int kMisuse = 21;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

DbError::DbError(std::string message, int code, std::string sqlState)
    : Exception(std::move(message)), code_(code), sqlState_(std::move(sqlState)) {}
const char* DbError::ClassName() const noexcept { return "EDatabaseError"; }

Statement::Statement(std::unique_ptr<engine::StatementEngine> engine)
    : engine_(std::move(engine)) {}
Statement::~Statement() = default;
Statement::Statement(Statement&& other) noexcept = default;
Statement& Statement::operator=(Statement&& other) noexcept = default;

Statement& Statement::Bind(int index, const SqlValue& value) {
  engine_->Bind(index, value);
  return *this;
}

Statement& Statement::BindAll(const std::vector<SqlValue>& values) {
  // Parameters are numbered from 1, so values[0] binds ?1.
  for (size_t i = 0; i < values.size(); ++i) engine_->Bind(static_cast<int>(i + 1), values[i]);
  return *this;
}

bool Statement::Step() { return engine_->Step(); }

// Steps until no row remains, discarding any rows.
void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() { engine_->Reset(); }
void Statement::ClearBindings() { engine_->ClearBindings(); }
Statement& Statement::ReadInParts() {
  engine_->ReadInParts();
  return *this;
}
int Statement::ParameterCount() const { return engine_->ParameterCount(); }
int Statement::ColumnCount() const { return engine_->ColumnCount(); }
std::string Statement::ColumnName(int column) const { return engine_->ColumnName(column); }
bool Statement::IsNull(int column) const { return engine_->ColumnType(column) == kNullColumn; }
int Statement::ColumnType(int column) const { return engine_->ColumnType(column); }
int64_t Statement::ColumnInt(int column) const { return engine_->ColumnInt(column); }
double Statement::ColumnDouble(int column) const { return engine_->ColumnDouble(column); }
std::string Statement::ColumnText(int column) const { return engine_->ColumnText(column); }
size_t Statement::ColumnBytes(int column) const { return engine_->ColumnBytes(column); }
bool Statement::ReadOnly() const { return engine_->ReadOnly(); }
int64_t Statement::Changes() const { return engine_->Changes(); }

bool Database::IsPostgresTarget(std::string_view target) {
  if (StartsWith(target, "postgresql://") || StartsWith(target, "postgres://")) return true;
  // Keywords: "dbname=vrk host=/run/postgresql", in any order.
  for (const std::string_view key : {"dbname=", "host=", "service="}) {
    const size_t at = target.find(key);
    if (at != std::string_view::npos && (at == 0 || target[at - 1] == ' ')) return true;
  }
  return false;
}

std::string Database::Shown(const std::string& target) {
  return IsPostgresTarget(target) ? engine::RedactedTarget(target) : target;
}

Database Database::OpenWhenReachable(const std::string& target,
                                     const std::function<void(const std::string&)>& log,
                                     const std::function<bool()>& stopped) {
  // Each wait doubles the last one (500, 1000, 2000 ms and so on) up to 30 s, and the stop flag is
  // polled every 50 ms during a wait.
  auto pause = std::chrono::milliseconds(500);
  for (;;) {
    try {
      return Open(target);
    } catch (const DbError& e) {
      // Only a server that cannot be reached now is waited for.
      if (e.Code() != kUnreachable) throw;
      log(e.Message() + "; trying again in " + std::to_string(pause.count()) + " ms");
    }
    const auto until = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < until) {
      if (stopped()) throw DbError("stopped while waiting for the database", kUnreachable);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // After six failures the doubling would reach 32000 ms, so it is held at 30000.
    pause = std::min<std::chrono::milliseconds>(pause * 2, std::chrono::seconds(30));
  }
}

Database Database::Open(const std::string& path, bool create, int busyTimeoutMs) {
  if (IsPostgresTarget(path))
    return Database(engine::ConnectPostgres(path, busyTimeoutMs), path, busyTimeoutMs);
  return Database(engine::OpenSqlite(path, create, busyTimeoutMs), path, busyTimeoutMs);
}

// Statements prepared by Execute and QueryText, by their text. Preparing
// costs more than running a small statement; texts built at run time are
// few, so past kMostKept the whole cache starts again.
class Database::StatementCache {
 public:
  static constexpr size_t kMostKept = 64;
  std::unordered_map<std::string, Statement> Kept;
};

Database::Database(std::unique_ptr<engine::ConnectionEngine> engine, std::string path,
                   int busyTimeoutMs)
    : engine_(std::move(engine)),
      path_(std::move(path)),
      busyTimeoutMs_(busyTimeoutMs),
      cache_(std::make_unique<StatementCache>()) {}

Database::~Database() {
  // Kept statements first: a connection with live statements stays open.
  cache_.reset();
  engine_.reset();
}

Database::Database(Database&& other) noexcept
    : engine_(std::move(other.engine_)),
      path_(std::move(other.path_)),
      busyTimeoutMs_(other.busyTimeoutMs_),
      cache_(std::move(other.cache_)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    // The cache is dropped before the engine is replaced, for the same reason as in the
    // destructor.
    cache_.reset();
    engine_ = std::move(other.engine_);
    path_ = std::move(other.path_);
    busyTimeoutMs_ = other.busyTimeoutMs_;
    cache_ = std::move(other.cache_);
  }
  return *this;
}

// A kept statement is reset and its values are cleared before reuse. A new one is prepared before
// the cache is touched, so a failed prepare leaves the cache as it was. When 64 are already kept,
// all are dropped before the new one goes in.
Statement& Database::Cached(std::string_view sql) {
  auto& kept = cache_->Kept;
  const std::string key(sql);
  if (const auto found = kept.find(key); found != kept.end()) {
    found->second.Reset();
    found->second.ClearBindings();
    return found->second;
  }
  Statement statement = Prepare(sql);
  if (kept.size() >= StatementCache::kMostKept) kept.clear();
  return kept.emplace(key, std::move(statement)).first->second;
}

void Database::ExecScript(std::string_view sql) { engine_->ExecScript(sql); }

Statement Database::Prepare(std::string_view sql) {
  return Statement(engine_->Prepare(sql, nullptr));
}

Statement Database::PrepareFirst(std::string_view sql, std::string_view* rest) {
  return Statement(engine_->Prepare(sql, rest));
}

bool Database::HoldsNoStatement(std::string_view sql) { return engine_->HoldsNoStatement(sql); }

namespace {

// Puts a kept statement back to its start when a call is done with it, so
// that it holds no read snapshot and no values between calls.
struct Rewind {
  Statement& statement;
  ~Rewind() {
    statement.Reset();
    statement.ClearBindings();
  }
};

}  // namespace

int Database::Execute(std::string_view sql, const std::vector<SqlValue>& values) {
  Statement& statement = Cached(sql);
  // Rewind's destructor runs also when stepping throws, so the kept statement never stays in
  // mid-run.
  const Rewind rewind{statement};
  statement.BindAll(values).Run();
  // The statement's change count is narrowed to int.
  return static_cast<int>(statement.Changes());
}

std::optional<std::string> Database::QueryText(std::string_view sql,
                                               const std::vector<SqlValue>& values) {
  Statement& statement = Cached(sql);
  const Rewind rewind{statement};
  statement.BindAll(values);
  // Only the first row's first column is read; a query with no row gives nullopt.
  if (!statement.Step()) return std::nullopt;
  return statement.ColumnText(0);
}

int64_t Database::LastInsertRowId() const { return engine_->LastInsertRowId(); }
Engine Database::Kind() const { return engine_->Kind(); }
bool Database::HasTable(std::string_view name) { return engine_->HasTable(name); }
bool Database::HasColumn(std::string_view table, std::string_view column) {
  return engine_->HasColumn(table, column);
}
int Database::TableCount() { return engine_->TableCount(); }
namespace {

// A channel's name goes into the statement's text: plain names only.
const std::string& PlainChannel(const std::string& channel) {
  // A name must be 1 to 63 characters of lowercase ASCII letters, digits and '_'; anything else
  // raises DbError with kMisuse.
  const bool plain = !channel.empty() && channel.size() < 64 &&
                     std::all_of(channel.begin(), channel.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                     });
  if (!plain) throw DbError("\"" + channel + "\" cannot name a channel", kMisuse);
  return channel;
}

}  // namespace

void Database::Notify(const std::string& channel) { engine_->Notify(PlainChannel(channel)); }
void Database::Listen(const std::string& channel) { engine_->Listen(PlainChannel(channel)); }
bool Database::WaitForNotice(int timeoutMs) { return engine_->WaitForNotice(timeoutMs); }

const char* Database::InsertionOrder() const {
  // Returns the column that orders rows by insertion: ctid on PostgreSQL, rowid otherwise.
  return Kind() == Engine::PostgreSQL ? "ctid" : "rowid";
}
sqlite3* Database::Handle() const { return engine_->SqliteHandle(); }

WriterTurn::WriterTurn(const Database& db) : turn_(WritersOf(db.Path()), std::defer_lock) {
  // If the lock is not got within the busy timeout, turn_ holds no lock and the constructor
  // returns all the same.
  if (!turn_.try_lock_for(std::chrono::milliseconds(db.BusyTimeoutMs()))) turn_ = {};
}

void WriterTurn::Release() {
  if (turn_.owns_lock()) turn_.unlock();
}

Transaction::Transaction(Database& db, Scope scope) : db_(db) {
  // SQLite writes always count as whole-database, so they always take the writer's turn.
  const bool wholeDatabase = scope == Scope::Database || db.Kind() == Engine::SQLite;
  if (wholeDatabase) turn_.emplace(db);
  db_.engine_->BeginWrite(wholeDatabase);
}

// A transaction not committed is rolled back here, including one whose Commit threw before open_
// was cleared.
Transaction::~Transaction() {
  if (open_) db_.engine_->Rollback();
}

void Transaction::Commit() {
  db_.engine_->Commit();
  open_ = false;
  // The turn is released only after the commit has succeeded.
  if (turn_) turn_->Release();
}

}  // namespace suitedb
