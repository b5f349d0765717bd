/*
 * Builds throw-away server installations. For each seed factor a template database is made once
 * under a mutex: a SQLite file in a temporary folder removed at exit, or a database on the
 * process's PostgreSQL cluster. Each installation copies that template. The file is copied, or the
 * server clones the database as a template. It then writes BrantorS.ini and the registry file and
 * makes that file the process's registry. The destructor undoes these steps in reverse.
 */
#include "suite/db/test/TestInstallation.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>

#include "platform/core/Registry.h"
#include "suite/db/Seed.h"
#include "suite/db/test/PgCluster.h"

namespace suitedb {

namespace fs = std::filesystem;

namespace {

// The folder name is the stem plus a random number, and it is returned with a trailing "/" so
// callers append file names directly.
std::string NewFolder(const std::string& stem) {
  std::random_device random;
  const fs::path folder = fs::temp_directory_path() / (stem + std::to_string(random()));
  fs::create_directories(folder);
  return folder.string() + "/";
}

// One seeded database per size on the process's PostgreSQL server, copied
// by the server for each installation.
std::string TemplatePgDatabase(double factor) {
  static std::mutex mutex;
  static std::map<double, std::string> names;
  const std::lock_guard lock(mutex);
  auto found = names.find(factor);
  if (found != names.end()) return found->second;
  // Names follow the count of sizes seen so far: the first factor gets "seed_0", the next
  // "seed_1". The factor is a double key, so only exactly equal factors share a template.
  const std::string name = "seed_" + std::to_string(names.size());
  SeedOptions options;
  options.Factor = factor;
  CreateDatabase(test::PgCluster::Get().NewDatabase(name), options);
  // The bare name is stored, not the connection string, because the constructor uses it as a
  // CREATE DATABASE TEMPLATE.
  return names[factor] = name;
}

// One seeded database per size, made at first use and removed at exit.
std::string TemplateDatabase(double factor) {
  static std::mutex mutex;
  struct Templates {
    std::string Folder = NewFolder("vk-suite-template-");
    std::map<double, std::string> Files;
    ~Templates() {
      std::error_code ignored;
      fs::remove_all(Folder, ignored);
    }
  };
  // A function-local static, so its destructor runs at exit and removes every seed file with the
  // folder.
  static Templates templates;
  const std::lock_guard lock(mutex);
  auto found = templates.Files.find(factor);
  if (found != templates.Files.end()) return found->second;
  const std::string file =
      templates.Folder + "seed-" + std::to_string(templates.Files.size()) + ".db";
  SeedOptions options;
  options.Factor = factor;
  CreateDatabase(file, options);
  // Fold the write-ahead log into the file, so that a plain copy is complete.
  Database::Open(file).ExecScript("PRAGMA wal_checkpoint(TRUNCATE)");
  return templates.Files[factor] = file;
}

}  // namespace

bool TestInstallation::OnPostgres() {
  // Only the exact value "postgresql" selects PostgreSQL; unset or any other value means SQLite.
  const char* engine = std::getenv("VK_TEST_ENGINE");
  return engine && std::string(engine) == "postgresql";
}

std::string TestInstallation::NewDatabase(const std::string& folder, const std::string& name) {
  if (!OnPostgres()) return folder + name;
  // The counter keeps names distinct within the process, so two calls with "x" give "empty_1_x"
  // and "empty_2_x".
  static std::atomic<int> made{0};
  return test::PgCluster::Get().NewDatabase("empty_" + std::to_string(++made) + "_" + name);
}

TestInstallation::TestInstallation(const std::string& binFolder, double factor)
    : TestInstallation(binFolder, factor, OnPostgres() ? Engine::PostgreSQL : Engine::SQLite) {}

TestInstallation::TestInstallation(const std::string& binFolder, double factor, Engine engine)
    : folder_(NewFolder("vk-suite-")) {
  if (engine == Engine::PostgreSQL) {
    // This counter is separate from the one in NewDatabase and yields "installation_1",
    // "installation_2" and so on.
    static std::atomic<int> made{0};
    const std::string seed = TemplatePgDatabase(factor);
    database_ = "installation_" + std::to_string(++made);
    test::PgCluster& cluster = test::PgCluster::Get();
    // The server copies the seed database itself, and it refuses while another session is
    // connected to the seed.
    Database::Open(cluster.Target("postgres"))
        .ExecScript("CREATE DATABASE " + database_ + " TEMPLATE " + seed);
    target_ = cluster.Target(database_);
  } else {
    // The destination is in a newly made folder. Any failure raises
    // std::filesystem::filesystem_error.
    fs::copy_file(TemplateDatabase(factor), DatabaseFile());
  }
  fs::create_directories(folder_ + "S_PKG");
  {
    std::ofstream ini(folder_ + "BrantorS.ini");
    // An empty target_ means the SQLite path was taken.
    if (target_.empty()) {
      ini << "[DBE Setting]\nMainDBType=SQLITE\nMainDBName=suite.db\n";
    } else {
      ini << "[DBE Setting]\nMainDBType=POSTGRESQL\nMainDBName=" << target_ << "\n";
    }
    ini << "[DBPasswordCtrl]\nServerPort=211\n";
  }
  {
    std::ofstream reg(RegistryFile());
    reg << "[HKEY_LOCAL_MACHINE\\Software\\VRK\\Brantor]\n"
        << "\"ServerPath\"=\"" << folder_ << "\"\n"
        << "\"ClientPath\"=\"" << folder_ << "\"\n"
        << "\"ProfileType\"=\"0\"\n\n"
        << "[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\n"
        << "\"Library\"=\"" << binFolder << "/ReportCounterS.dll\"\n"
        << "\"Factory\"=\"CreateReportCounterS\"\n\n"
        << "[HKEY_CLASSES_ROOT\\PilgarServerS.dmSystem]\n"
        << "\"Library\"=\"" << binFolder << "/PilgarServerS.dll\"\n"
        << "\"Factory\"=\"CreatePilgarServerS\"\n";
  }
  // This is set last, once the registry file is complete and closed.
  platform::SetRegistryFile(RegistryFile());
}

TestInstallation::~TestInstallation() {
  // The registry file is released before the folder holding it is removed.
  platform::SetRegistryFile(std::nullopt);
  // database_ is set only on the PostgreSQL path, and WITH (FORCE) ends connections the test left
  // open.
  if (!database_.empty()) {
    try {
      Database::Open(test::PgCluster::Get().Target("postgres"))
          .ExecScript("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
    } catch (const DbError&) {
      // The server goes with the process in any case.
    }
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

}  // namespace suitedb
