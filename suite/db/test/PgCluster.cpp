#include "suite/db/test/PgCluster.h"

#include <glob.h>
#include <pwd.h>
#include <unistd.h>

#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "suite/db/Database.h"
#include "suite/db/Seed.h"

namespace suitedb::test {

namespace {

namespace fs = std::filesystem;

// The newest installed server's programs.
std::string ServerPrograms() {
  glob_t found{};
  std::string bin;
  if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
    bin = fs::path(found.gl_pathv[found.gl_pathc - 1]).parent_path().string();
  ::globfree(&found);
  if (bin.empty())
    throw std::runtime_error(
        "no PostgreSQL server is installed (/usr/lib/postgresql/*/bin/initdb): run "
        "scripts/setup.sh");
  return bin;
}

// Runs a shell command; raises with its output when it fails.
std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  if (status != 0 || !WIFEXITED(status)) throw std::runtime_error(command + " failed:\n" + output);
  return output;
}

}  // namespace

PgCluster& PgCluster::Get() {
  static PgCluster cluster;
  return cluster;
}

PgCluster::PgCluster() : bin_(ServerPrograms()) {
  // A short folder of its own under /tmp: the socket's path must stay
  // within the system's limit whatever the clone's path or TMPDIR.
  char pattern[] = "/tmp/vkpg-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for the cluster");
  folder_ = pattern;
  if (::geteuid() == 0) {
    const passwd* postgres = ::getpwnam("postgres");
    if (!postgres)
      throw std::runtime_error("tests run as root need the user postgres: run scripts/setup.sh");
    if (::chown(folder_.c_str(), postgres->pw_uid, postgres->pw_gid) != 0)
      throw std::runtime_error("cannot give the cluster's folder to postgres");
    asUser_ = "runuser -u postgres -- ";
  }
  Shell(asUser_ + bin_ + "/initdb -D " + folder_ + "/data -U postgres --auth=trust -E UTF8 " +
        "--locale=C.UTF-8 --no-sync --no-instructions");
  Control("start -w -t 120");
}

PgCluster::~PgCluster() {
  try {
    Control("stop -m immediate -w");
  } catch (...) {
    // Removed below all the same; a server left running dies with its files.
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string PgCluster::Control(const std::string& arguments) const {
  // Writes go to the operating system's cache only: a test's data need not
  // outlive the machine.
  const char* durable = std::getenv("VK_PG_DURABLE");
  const std::string writes =
      durable && std::string(durable) == "1"
          ? ""
          : " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
  return Shell(asUser_ + bin_ + "/pg_ctl -D " + folder_ + "/data -l " + folder_ +
               "/server.log -o \"-c listen_addresses='' -k " + folder_ + writes +
               " -c max_connections=200\" " + arguments);
}

void PgCluster::Restart() { Control("restart -m fast -w -t 120"); }

std::string PgCluster::Target(const std::string& database) const {
  return "host=" + folder_ + " user=postgres dbname=" + database;
}

std::string PgCluster::NewDatabase(const std::string& name) {
  std::string lowered = name;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) {
    return std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '_';
  });
  // Names are cut at 63 bytes by the server: a long one keeps its start and
  // gets a digest of the whole.
  if (lowered.size() > 48)
    lowered = lowered.substr(0, 36) + "_" +
              std::to_string(std::hash<std::string>{}(lowered) % 1000000007);
  Database admin = Database::Open(Target("postgres"));
  admin.ExecScript("DROP DATABASE IF EXISTS " + lowered + " WITH (FORCE)");
  admin.ExecScript("CREATE DATABASE " + lowered + " TEMPLATE template0 ENCODING 'UTF8'");
  Database made = Database::Open(Target(lowered));
  PrepareEngine(made);
  return Target(lowered);
}

std::string PgCluster::NewSuiteDatabase(const std::string& name) {
  const std::string target = NewDatabase(name);
  Database db = Database::Open(target);
  CreateSchema(db);
  return target;
}

}  // namespace suitedb::test
