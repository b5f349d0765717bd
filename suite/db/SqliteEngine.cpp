// The suite's database on SQLite: one file of this machine.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "suite/db/Engine.h"

namespace suitedb::engine {

namespace {

[[noreturn]] void Raise(sqlite3* db, int code, std::string_view what) {
  std::string message(what);
  message += ": ";
  message += db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  throw DbError(std::move(message), code);
}

// Waits for a lock another connection holds in short steps (50 us doubling
// to 800 us), so that a writer goes on soon after the one before it commits;
// SQLite's own waits grow to 100 ms, and a queue of writers then waits that
// long. The time-out in milliseconds travels as the handler's argument.
int WaitForLock(void* timeoutMs, int attempt) {
  const int64_t step = 50 << std::min(attempt, 4);
  const int64_t waited =
      attempt <= 4 ? 50 * ((int64_t{1} << attempt) - 1) : 750 + int64_t{800} * (attempt - 4);
  if (waited >= int64_t{1000} * reinterpret_cast<intptr_t>(timeoutMs)) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(step));
  return 1;
}

// Checkpoints of the write-ahead logs run on a thread of their own: the disk
// syncs a checkpoint needs (milliseconds each) then hold up no request. A
// connection asks for one each time its log has grown by kCheckpointFrames
// since the last time it was asked for (a log that readers keep from
// starting over grows on, and asking at every commit past the mark would
// keep the thread checkpointing and syncing without pause).
constexpr int kCheckpointFrames = 1000;

class Checkpointer {
 public:
  static Checkpointer& Get() {
    static Checkpointer checkpointer;
    return checkpointer;
  }
  // Frames: the log's length after a commit.
  void Ask(const std::string& path, int frames) {
    {
      const std::lock_guard lock(mutex_);
      int& askedAt = askedAt_[path];
      if (frames < askedAt) askedAt = 0;  // the log started over
      if (frames - askedAt < kCheckpointFrames) return;
      askedAt = frames;
      ++asked_[path];
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
      pending_.insert(path);
    }
    wake_.notify_one();
  }
  int64_t Asked(const std::string& path) {
    const std::lock_guard lock(mutex_);
    const auto found = asked_.find(path);
    return found == asked_.end() ? 0 : found->second;
  }
  ~Checkpointer() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
      if (stop_) return;
      const std::string path = *pending_.begin();
      pending_.erase(pending_.begin());
      lock.unlock();
      sqlite3* db = nullptr;
      // The connection reads the file first (it is in WAL mode only then).
      // Passive: copies what no reader still needs and never waits for a lock.
      if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                          nullptr) == SQLITE_OK &&
          sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK)
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      sqlite3_close(db);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::set<std::string> pending_;
  std::map<std::string, int> askedAt_;    // the log's length at the last ask, by file
  std::map<std::string, int64_t> asked_;  // asks, by file
  bool stop_ = false;
  std::thread thread_;
};

int AfterCommit(void*, sqlite3* db, const char* name, int frames) {
  if (frames < kCheckpointFrames) return SQLITE_OK;
  if (const char* file = sqlite3_db_filename(db, name); file && *file)
    Checkpointer::Get().Ask(file, frames);
  return SQLITE_OK;
}

class SqliteStatement final : public StatementEngine {
 public:
  SqliteStatement(sqlite3* db, std::string_view sql, std::string_view* rest) : db_(db) {
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK) Raise(db, rc, "prepare");
    if (rest) *rest = sql.substr(static_cast<size_t>(tail - sql.data()));
    if (!stmt_) throw DbError("prepare: no statement in the text", SQLITE_MISUSE);
  }
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void Bind(int index, const SqlValue& value) override {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
      rc = sqlite3_bind_null(stmt_, index);
    } else if (const auto* i = std::get_if<int64_t>(&value)) {
      rc = sqlite3_bind_int64(stmt_, index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(stmt_, index, *d);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      const Blob& b = std::get<Blob>(value);
      // A zero-length blob is still a blob, not NULL: bind it with a valid pointer.
      rc = sqlite3_bind_blob64(stmt_, index, b.Bytes.empty() ? "" : b.Bytes.data(), b.Bytes.size(),
                               SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) Raise(db_, rc, "bind");
  }

  bool Step() override {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Raise(db_, rc, "step");
  }

  void Reset() override { sqlite3_reset(stmt_); }
  void ClearBindings() override { sqlite3_clear_bindings(stmt_); }
  void ReadInParts() override {}  // rows come one at a time already
  int ParameterCount() const override { return sqlite3_bind_parameter_count(stmt_); }
  int ColumnCount() const override { return sqlite3_column_count(stmt_); }
  std::string ColumnName(int column) const override {
    const char* name = sqlite3_column_name(stmt_, column);
    return name ? name : "";
  }
  int ColumnType(int column) const override { return sqlite3_column_type(stmt_, column); }
  int64_t ColumnInt(int column) const override { return sqlite3_column_int64(stmt_, column); }
  double ColumnDouble(int column) const override { return sqlite3_column_double(stmt_, column); }
  std::string ColumnText(int column) const override {
    // Blob access keeps the stored bytes as they are, whatever the column type.
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    if (!data || size <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
  }
  size_t ColumnBytes(int column) const override {
    return static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
  }
  bool ReadOnly() const override { return sqlite3_stmt_readonly(stmt_) != 0; }
  int64_t Changes() const override { return sqlite3_changes64(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteConnection final : public ConnectionEngine {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override { sqlite3_close_v2(db_); }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  Engine Kind() const override { return Engine::SQLite; }
  std::unique_ptr<StatementEngine> Prepare(std::string_view sql, std::string_view* rest) override {
    return std::make_unique<SqliteStatement>(db_, sql, rest);
  }
  void ExecScript(std::string_view sql) override {
    const std::string text(sql);
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      std::string message = std::string("script: ") + (error ? error : sqlite3_errstr(rc));
      sqlite3_free(error);
      throw DbError(std::move(message), rc);
    }
  }
  bool HoldsNoStatement(std::string_view sql) override {
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK && !stmt;
  }
  int64_t LastInsertRowId() const override { return sqlite3_last_insert_rowid(db_); }
  bool HasTable(std::string_view name) override {
    return Count(
               "SELECT count(*) FROM sqlite_schema WHERE type IN ('table', 'view') AND name = ? "
               "COLLATE NOCASE",
               name) > 0;
  }
  bool HasColumn(std::string_view table, std::string_view column) override {
    SqliteStatement statement(
        db_, "SELECT count(*) FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE", nullptr);
    statement.Bind(1, std::string(table));
    statement.Bind(2, std::string(column));
    return statement.Step() && statement.ColumnInt(0) > 0;
  }
  int TableCount() override {
    return static_cast<int>(
        Count("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name <> ?", ""));
  }
  void BeginWrite(bool) override { ExecScript("BEGIN IMMEDIATE"); }
  void Commit() override { ExecScript("COMMIT"); }
  void Rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
  sqlite3* SqliteHandle() const override { return db_; }
  void Notify(const std::string&) override {}
  void Listen(const std::string&) override {}
  bool WaitForNotice(int timeoutMs) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return false;
  }

 private:
  int64_t Count(const char* sql, std::string_view value) {
    SqliteStatement statement(db_, sql, nullptr);
    statement.Bind(1, std::string(value));
    return statement.Step() ? statement.ColumnInt(0) : 0;
  }
  sqlite3* db_;
};

}  // namespace

int64_t CheckpointsAsked(const std::string& path) { return Checkpointer::Get().Asked(path); }

std::unique_ptr<ConnectionEngine> OpenSqlite(const std::string& path, bool create,
                                             int busyTimeoutMs) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = "open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    throw DbError(std::move(message), rc);
  }
  auto connection = std::make_unique<SqliteConnection>(db);
  sqlite3_busy_handler(db, WaitForLock, reinterpret_cast<void*>(intptr_t{busyTimeoutMs}));
  sqlite3_extended_result_codes(db, 1);
  // Reading the mode back also proves the file is a database.
  SqliteStatement(db, "PRAGMA journal_mode=WAL", nullptr).Step();
  connection->ExecScript(
      "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0;");
  sqlite3_wal_hook(db, AfterCommit, nullptr);
  return connection;
}

}  // namespace suitedb::engine
