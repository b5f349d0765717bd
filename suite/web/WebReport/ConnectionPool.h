#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "suite/db/Database.h"

namespace webreport {

/* Connections to the suite's database kept from one request to the next:
   opening one reads the whole schema, which costs more than a small page.
   A connection serves one request (or one page being sent) at a time.

   On SQLite, taking a connection also gives the database's generation: a
   number of this pool that goes up whenever a connection of the pool kept
   for the purpose finds that another connection (of any process) has
   committed since it last looked (PRAGMA data_version), and at its first
   look. What was read from the database under one generation may be given
   out again while the generation has not changed: no commit can have come
   between.

   On PostgreSQL (a database the machines of a company share) each request
   opens a connection of its own, as a restarted server must not leave the
   site holding broken ones, and there is no generation. */
class ConnectionPool {
  struct State;

 public:
  /* A connection taken from the pool: back to it when the lease ends,
     unless it ends by an exception or Discard was called (then closed). */
  class Lease {
   public:
    Lease() = default;
    ~Lease();
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    suitedb::Database& Db() { return *db_; }
    /* The generation the connection was taken in; nullopt on PostgreSQL. */
    std::optional<uint64_t> Generation() const { return generation_; }
    /* Closes the connection when the lease ends (after a failure of the
       database, whose connection may be left in any state). */
    void Discard() { discard_ = true; }

   private:
    friend class ConnectionPool;
    void Release();
    std::shared_ptr<State> state_;  // keeps the pool's state while a page is sent
    std::unique_ptr<suitedb::Database> db_;
    std::optional<uint64_t> generation_;
    bool discard_ = false;
    int exceptions_ = 0;  // in flight when taken
  };

  /* Connections to DatabaseFile, at most MostIdle of them kept unused. */
  explicit ConnectionPool(std::string databaseFile, size_t mostIdle = 8);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  /* A kept connection, or a new one. Raises suitedb::DbError when the
     database cannot be opened or read. */
  Lease Take();
  const std::string& DatabaseFile() const;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace webreport
