#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/Exception.h"

struct sqlite3;

namespace suitedb {

namespace engine {
class StatementEngine;
class ConnectionEngine;
}  // namespace engine

/* Where the suite's data live: a SQLite file of this machine (the embedded
   default) or a PostgreSQL database the machines of a company share. */
enum class Engine { SQLite, PostgreSQL };

/* The kinds of value a column gives (the numbers SQLite uses for them). */
enum ColumnKind {
  kIntegerColumn = 1,
  kFloatColumn = 2,
  kTextColumn = 3,
  kBlobColumn = 4,
  kNullColumn = 5
};

/* A failure of the database engine; Message() holds the engine's text
   (ASCII or UTF-8) and Code() its result code: SQLite's, or on PostgreSQL
   the nearest of them (SQLITE_CONSTRAINT for a broken constraint,
   SQLITE_BUSY for a lock or serialization failure, SQLITE_IOERR for a lost
   connection, else SQLITE_ERROR) with the server's SQLSTATE in SqlState(). */
class DbError : public platform::Exception {
 public:
  DbError(std::string message, int code, std::string sqlState = {});
  const char* ClassName() const noexcept override;
  int Code() const noexcept { return code_; }
  const std::string& SqlState() const noexcept { return sqlState_; }

 private:
  int code_;
  std::string sqlState_;
};

/* Exact bytes bound as a BLOB (a byte string whose code page the database
   must not guess). */
struct Blob {
  std::string_view Bytes;
};

/* One value bound to a "?" parameter: NULL, integer, real, UTF-8 text or
   blob. Values are never pasted into SQL text. */
using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string, Blob>;

/* A prepared statement of one connection. Parameters are 1-based, columns
   0-based. Every engine error raises DbError. Not copyable; movable. */
class Statement {
 public:
  explicit Statement(std::unique_ptr<engine::StatementEngine> engine);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, const SqlValue& value);
  /* Binds the values to parameters 1..n in order. */
  Statement& BindAll(const std::vector<SqlValue>& values);
  /* Runs one step: true when a row is ready, false when done. */
  bool Step();
  /* Runs to completion, ignoring rows. */
  void Run();
  /* Back to the start with the bindings kept (ClearBindings drops them). */
  void Reset();
  void ClearBindings();
  /* Makes a selection of many rows read them a part at a time, never all
     at once (before its first Step). SQLite reads row by row anyway; on
     PostgreSQL the rows come through a cursor, in a read-only transaction
     of their own when none is open: until the statement is reset, the
     connection makes no change. */
  Statement& ReadInParts();

  /* The highest parameter number the statement uses. */
  int ParameterCount() const;
  int ColumnCount() const;
  std::string ColumnName(int column) const;
  bool IsNull(int column) const;
  /* A ColumnKind. */
  int ColumnType(int column) const;
  int64_t ColumnInt(int column) const;
  double ColumnDouble(int column) const;
  /* The column's bytes (text as UTF-8, a blob as stored); "" for NULL. */
  std::string ColumnText(int column) const;
  /* The bytes of a text or blob value, without reading them out. */
  size_t ColumnBytes(int column) const;

  /* True when the statement cannot change the database. */
  bool ReadOnly() const;
  /* The rows the last run inserted, changed or deleted. */
  int64_t Changes() const;

 private:
  std::unique_ptr<engine::StatementEngine> engine_;
};

/* One connection to the suite's database. A SQLite file is opened in WAL
   mode with a busy timeout and foreign keys on; its log is checkpointed by
   a thread of the process, not by the committing call. A PostgreSQL
   database is reached by its connection string (see IsPostgresTarget); the
   SQL texts are SQLite's and are read there as PgDialect.h says. A
   connection belongs to one thread at a time; give every thread (every
   automation object) its own. */
class Database {
 public:
  /* Opens the database: a PostgreSQL connection string connects to that
     server (create does not apply: the database must exist); anything else
     is a file, created when allowed. Raises DbError when it cannot be
     opened or is not a database. */
  static Database Open(const std::string& path, bool create = false, int busyTimeoutMs = 5000);
  /* True for a PostgreSQL connection string: a URI "postgresql://..." or
     "postgres://...", or keywords "key=value ..." naming dbname, host or
     service. */
  static bool IsPostgresTarget(std::string_view target);
  /* The file or connection string as it may be shown: without a password. */
  static std::string Shown(const std::string& target);
  /* Opens the database as Open does, waiting while the database server
     cannot be reached (after 0.5 s, then twice as long each time up to
     30 s), each failure told to Log. Any other failure raises at once;
     so does Stopped() turning true while it waits. */
  static Database OpenWhenReachable(const std::string& target,
                                    const std::function<void(const std::string&)>& log,
                                    const std::function<bool()>& stopped);
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  /* Runs a script of fixed statements (schema text); no values go in here. */
  void ExecScript(std::string_view sql);
  Statement Prepare(std::string_view sql);
  /* Prepares the first statement of sql; rest receives the text after it.
     Raises DbError for a text without a statement. */
  Statement PrepareFirst(std::string_view sql, std::string_view* rest);
  /* True when the text holds no statement (only blanks, comments and ";"). */
  bool HoldsNoStatement(std::string_view sql);
  /* Prepares, binds and runs a statement that returns no rows; returns the
     number of rows changed. Execute and QueryText keep the statements they
     prepared (the most recent few dozen texts) for the next call. */
  int Execute(std::string_view sql, const std::vector<SqlValue>& values = {});
  /* The kept statement for Sql, at its start with no values bound, as
     Execute and QueryText keep theirs: valid until the next call of
     Reuse, Execute or QueryText on this connection (step it to its end,
     or copy what it gives, before them). */
  Statement& Reuse(std::string_view sql) { return Cached(sql); }
  /* The first column of the first row, or nullopt when there is no row. */
  std::optional<std::string> QueryText(std::string_view sql, const std::vector<SqlValue>& values);
  /* SQLite only; on PostgreSQL a statement names what it made (RETURNING). */
  int64_t LastInsertRowId() const;
  /* The file, or the connection string, as opened. */
  const std::string& Path() const { return path_; }
  int BusyTimeoutMs() const { return busyTimeoutMs_; }
  Engine Kind() const;
  /* Whether the database has a table (or view) of that name. */
  bool HasTable(std::string_view name);
  bool HasColumn(std::string_view table, std::string_view column);
  /* The tables of the suite's schema the database holds (0: a new one). */
  int TableCount();
  /* The hidden column that orders a table written once (CREATE TABLE ...
     AS SELECT) in the order its rows went in: "rowid" or "ctid". */
  const char* InsertionOrder() const;
  /* Wake-up hints between the machines sharing a PostgreSQL database: a
     Notify reaches every connection that listens on the channel when the
     notifier's transaction commits (at once outside one). WaitForNotice
     waits up to TimeoutMs for one and says whether one came (it may come
     for an earlier change: a hint, never a count). On SQLite nothing is
     sent and WaitForNotice waits the whole time. Channels are plain
     lower-case names. */
  void Notify(const std::string& channel);
  void Listen(const std::string& channel);
  bool WaitForNotice(int timeoutMs);
  /* The SQLite connection; nullptr on PostgreSQL. */
  sqlite3* Handle() const;

 private:
  friend class Transaction;
  class StatementCache;
  Database(std::unique_ptr<engine::ConnectionEngine> engine, std::string path, int busyTimeoutMs);
  /* The kept statement for sql, at its start with no values bound. */
  Statement& Cached(std::string_view sql);
  std::unique_ptr<engine::ConnectionEngine> engine_;
  std::string path_;
  int busyTimeoutMs_ = 0;
  std::unique_ptr<StatementCache> cache_;
};

/* The turn of one writer among the writers of this process to one file:
   each goes on the moment the one before it ends instead of polling the
   file's lock. After the busy timeout here the turn is given up and the
   file's own lock decides (and reports) as before, so that a thread that
   already writes on another connection does not wait for ever. Hold it
   around a write: a Transaction, or one statement that writes on its own. */
class WriterTurn {
 public:
  explicit WriterTurn(const Database& db);
  WriterTurn(const WriterTurn&) = delete;
  WriterTurn& operator=(const WriterTurn&) = delete;
  /* Lets the next writer go before this guard ends. */
  void Release();

 private:
  std::unique_lock<std::timed_mutex> turn_;
};

/* The channel the report server tells the runners of a new job on. */
inline constexpr char kNewJobChannel[] = "vk_new_job";

/* A write transaction taken at once (BEGIN IMMEDIATE, so that two writers
   queue on the busy timeout instead of failing half-way; on PostgreSQL one
   lock of the whole database, held to the end of the transaction, does the
   same), in its writer's turn (so a writer waits twice the timeout at most
   before DbError). Rolled back on destruction unless committed. */
class Transaction {
 public:
  /* What a write transaction keeps other writers from: the whole database,
     or (on PostgreSQL) only the rows it writes, for a long write of rows no
     other writer touches (a run's output files) that must not hold every
     other writer back. On SQLite both are the whole database. */
  enum class Scope { Database, OwnRows };
  explicit Transaction(Database& db, Scope scope = Scope::Database);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Database& db_;
  std::optional<WriterTurn> turn_;
  bool open_ = true;
};

}  // namespace suitedb
