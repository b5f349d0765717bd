#pragma once

#include <string>
#include <vector>

#include "suite/db/Database.h"

namespace suitedb {

/* A throw-away server installation for tests: a folder holding
   "BrantorS.ini" (database type SQLITE, the database file "suite.db"), a
   work folder "S_PKG/", a seeded database, and a registry file that names
   the folder as ServerPath and registers the suite's modules
   ("ReportCounterS.dmReportCounter", "PilgarServerS.dmSystem") from
   binFolder. The registry file is put in place (SetRegistryFile) for the
   object's lifetime and the folder is removed afterwards. The seeded
   database is made once per process and size and copied for each object.
   With VK_TEST_ENGINE=postgresql in the environment the database is one of
   the process's own PostgreSQL server (test::PgCluster) instead, named in
   BrantorS.ini by its connection string, which DatabaseFile() gives. */
class TestInstallation {
 public:
  explicit TestInstallation(const std::string& binFolder, double factor = 0.05);
  /* On the engine given, whatever the environment says (for measurements
     that compare the two in one run). */
  TestInstallation(const std::string& binFolder, double factor, Engine engine);
  ~TestInstallation();
  TestInstallation(const TestInstallation&) = delete;
  TestInstallation& operator=(const TestInstallation&) = delete;

  const std::string& Folder() const { return folder_; }  // ending in "/"
  std::string DatabaseFile() const { return target_.empty() ? folder_ + "suite.db" : target_; }
  /* Whether the tests of this process run on PostgreSQL. */
  static bool OnPostgres();
  /* A new empty database of the engine the tests run on, to be opened
     with Database::Open(target, true): the SQLite file folder + name, or
     a database of the process's PostgreSQL server (its name made from name
     and a number of the process). Returns the target. */
  static std::string NewDatabase(const std::string& folder, const std::string& name);
  std::string RegistryFile() const { return folder_ + "registry.reg"; }
  /* Texts that must never name a file, as a job's fields could bring
     them: climbing out, into a folder, to this installation's folder, with
     a NUL, too long. */
  std::vector<std::string> HostileNames() const {
    return {"../../x", "a/b", "..", folder_ + "x", std::string("a\0b", 3), std::string(200, 'a')};
  }
  /* A connection of the test's own to the installation's database. */
  Database Open() const { return Database::Open(DatabaseFile()); }

 private:
  std::string folder_;
  std::string target_;    // the PostgreSQL database's connection string
  std::string database_;  // its name
};

}  // namespace suitedb
