#include "suite/web/WebReport/ConnectionPool.h"

#include <sqlite3.h>

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace webreport {

struct ConnectionPool::State {
  State(std::string file, size_t mostIdle)
      : File(std::move(file)),
        MostIdle(mostIdle),
        Shared(suitedb::Database::IsPostgresTarget(File)) {}

  const std::string File;
  const size_t MostIdle;
  const bool Shared;  // PostgreSQL: nothing kept
  std::mutex Mutex;
  std::vector<std::unique_ptr<suitedb::Database>> Idle;
  // The connection that looks for commits, alone, so that a connection
  // opened later needs no look of its own to start from.
  std::mutex WatchMutex;
  std::unique_ptr<suitedb::Database> Watch;
  std::optional<int64_t> Seen;  // its data_version at its last look
  uint64_t Generation = 0;
};

namespace {

// A connection may serve the next request only when nothing of this one is
// left on it: no transaction, no statement part way through its rows (which
// would hold its read snapshot, and every later page would read that).
bool Settled(suitedb::Database& db) {
  sqlite3* handle = db.Handle();
  if (!handle || !sqlite3_get_autocommit(handle)) return false;
  for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s))
    if (sqlite3_stmt_busy(s)) return false;
  return true;
}

}  // namespace

ConnectionPool::Lease::~Lease() { Release(); }

ConnectionPool::Lease::Lease(Lease&& other) noexcept
    : state_(std::move(other.state_)),
      db_(std::move(other.db_)),
      generation_(other.generation_),
      discard_(other.discard_),
      exceptions_(other.exceptions_) {}

ConnectionPool::Lease& ConnectionPool::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    Release();
    state_ = std::move(other.state_);
    db_ = std::move(other.db_);
    generation_ = other.generation_;
    discard_ = other.discard_;
    exceptions_ = other.exceptions_;
  }
  return *this;
}

void ConnectionPool::Lease::Release() {
  std::unique_ptr<suitedb::Database> db = std::move(db_);
  if (!db || !state_ || state_->Shared || discard_ || std::uncaught_exceptions() > exceptions_ ||
      !Settled(*db))
    return;  // closed here, outside the lock
  const std::lock_guard lock(state_->Mutex);
  if (state_->Idle.size() < state_->MostIdle) state_->Idle.push_back(std::move(db));
}

ConnectionPool::ConnectionPool(std::string databaseFile, size_t mostIdle)
    : state_(std::make_shared<State>(std::move(databaseFile), mostIdle)) {}

ConnectionPool::~ConnectionPool() = default;

const std::string& ConnectionPool::DatabaseFile() const { return state_->File; }

ConnectionPool::Lease ConnectionPool::Take() {
  Lease lease;
  lease.state_ = state_;
  lease.exceptions_ = std::uncaught_exceptions();
  if (!state_->Shared) {
    const std::lock_guard lock(state_->Mutex);
    if (!state_->Idle.empty()) {
      lease.db_ = std::move(state_->Idle.back());
      state_->Idle.pop_back();
    }
  }
  if (!lease.db_)
    lease.db_ = std::make_unique<suitedb::Database>(suitedb::Database::Open(state_->File));
  if (state_->Shared) return lease;
  // Looked before the request reads anything: a commit after the look
  // comes to light at the next one.
  const std::lock_guard lock(state_->WatchMutex);
  try {
    if (!state_->Watch)
      state_->Watch = std::make_unique<suitedb::Database>(suitedb::Database::Open(state_->File));
    const int64_t version =
        std::stoll(state_->Watch->QueryText("PRAGMA data_version", {}).value_or("0"));
    if (state_->Seen != version) {
      ++state_->Generation;
      state_->Seen = version;
    }
  } catch (...) {
    // Looked again on a new connection, as a first look.
    state_->Watch.reset();
    state_->Seen.reset();
    throw;
  }
  lease.generation_ = state_->Generation;
  return lease;
}

}  // namespace webreport
