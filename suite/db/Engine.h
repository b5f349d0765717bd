#pragma once

// What each database engine gives the suite's Database and Statement: one
// implementation on SQLite (a file of this machine), one on PostgreSQL (a
// server every machine of the company reaches).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "suite/db/Database.h"

namespace suitedb::engine {

class StatementEngine {
 public:
  virtual ~StatementEngine() = default;
  virtual void Bind(int index, const SqlValue& value) = 0;
  virtual bool Step() = 0;
  virtual void Reset() = 0;
  virtual void ClearBindings() = 0;
  virtual void ReadInParts() = 0;
  virtual int ParameterCount() const = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string ColumnName(int column) const = 0;
  virtual int ColumnType(int column) const = 0;
  virtual int64_t ColumnInt(int column) const = 0;
  virtual double ColumnDouble(int column) const = 0;
  virtual std::string ColumnText(int column) const = 0;
  virtual size_t ColumnBytes(int column) const = 0;
  virtual bool ReadOnly() const = 0;
  /* The rows the last run inserted, changed or deleted. */
  virtual int64_t Changes() const = 0;
};

class ConnectionEngine {
 public:
  virtual ~ConnectionEngine() = default;
  virtual Engine Kind() const = 0;
  virtual std::unique_ptr<StatementEngine> Prepare(std::string_view sql,
                                                   std::string_view* rest) = 0;
  virtual void ExecScript(std::string_view sql) = 0;
  virtual bool HoldsNoStatement(std::string_view sql) = 0;
  virtual int64_t LastInsertRowId() const = 0;
  virtual bool HasTable(std::string_view name) = 0;
  virtual bool HasColumn(std::string_view table, std::string_view column) = 0;
  virtual int TableCount() = 0;
  /* Starts a write transaction that no other writer of the database runs
     beside: SQLite's BEGIN IMMEDIATE, or one lock of the whole database on
     PostgreSQL (without it, WholeDatabase false, the rows it writes are
     locked alone). */
  virtual void BeginWrite(bool wholeDatabase) = 0;
  /* Ends the write transaction, its changes kept (and the notices it
     gave sent with them). */
  virtual void Commit() = 0;
  virtual void Rollback() noexcept = 0;
  virtual sqlite3* SqliteHandle() const = 0;
  virtual void Notify(const std::string& channel) = 0;
  virtual void Listen(const std::string& channel) = 0;
  virtual bool WaitForNotice(int timeoutMs) = 0;
};

std::unique_ptr<ConnectionEngine> OpenSqlite(const std::string& path, bool create,
                                             int busyTimeoutMs);
/* How many times the log of the SQLite file Path was handed to the thread
   that checkpoints logs (once each time it grew by a thousand pages). */
int64_t CheckpointsAsked(const std::string& path);
std::unique_ptr<ConnectionEngine> ConnectPostgres(const std::string& target, int busyTimeoutMs);
/* A PostgreSQL connection string without its password. */
std::string RedactedTarget(const std::string& target);

}  // namespace suitedb::engine
