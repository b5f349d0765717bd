#pragma once

// A PostgreSQL server of the test process's own: made by initdb in a
// temporary folder, listening on a Unix socket in that folder only (no
// port of the machine), stopped and removed when the process ends. The
// server runs as the user "postgres" when the tests run as root (as CI
// does), else as the tests' own user. Its writes reach the disk only when
// the environment has VK_PG_DURABLE=1 (for measurements); tests do without.

#include <string>

namespace suitedb::test {

class PgCluster {
 public:
  /* The cluster of this process, started on first use. Raises
     std::runtime_error (with initdb's or pg_ctl's output) when it cannot
     be started. */
  static PgCluster& Get();

  /* A new database with the suite's schema and reference data; returns its
     connection string. Names are unique within the process when made from
     a test's name. */
  std::string NewSuiteDatabase(const std::string& name);
  /* A new empty database; returns its connection string. */
  std::string NewDatabase(const std::string& name);
  /* The connection string of a database of the cluster. */
  std::string Target(const std::string& database) const;
  /* Stops the server the fast way and starts it again: every connection
     is cut. */
  void Restart();

  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

 private:
  PgCluster();
  std::string Control(const std::string& arguments) const;
  std::string folder_;
  std::string bin_;
  std::string asUser_;  // "runuser -u postgres -- " or ""
};

}  // namespace suitedb::test
