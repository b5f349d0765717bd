// The default installation written by scripts/install.sh: its registry file
// must bring up both server classes on its seeded database and switch the
// auto-update on, the report's work library of the build goes to the update
// share, and running the script again must keep everything as it is.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/core/Dispatch.h"
#include "platform/core/Registry.h"
#include "suite/db/Database.h"
#include "suite/server/identity/Users.h"
#include "suite/server/identity/test/ActAs.h"

namespace {

namespace fs = std::filesystem;
using platform::Variant;

// The install script of the source tree, which every test runs.
std::string Script() {
  return (fs::path(VK_SOURCE_ROOT) / "scripts" / "install.sh").string();
}

// Reads the whole file as bytes. A missing or unreadable file gives an empty text, which the
// comparisons then report.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the script; returns its exit status and its standard output.
int Install(const fs::path& home, std::string& output, const std::string& bin = VK_BIN_DIR) {
  // Paths go in single quotes so spaces survive the shell. Standard error is dropped, so the
  // captured output is only what the script prints on standard output.
  const std::string command =
      "VRK_HOME='" + home.string() + "' bash '" + Script() + "' '" + bin + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  output.clear();
  char buffer[1024];
  // Reads until the pipe ends, so the script has finished writing before pclose waits for it.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  // pclose gives the wait status, which is 0 only for a clean exit with status 0.
  return pclose(pipe);
}

// Runs the script with an environment entry and options before the bin
// folder; returns its exit status.
int InstallWith(const fs::path& home, const std::string& environment, const std::string& options) {
  // The environment entry is written before bash as shell assignments, so a setting such as
  // VRK_LANGUAGE reaches only this run. All output is dropped.
  const std::string command = "VRK_HOME='" + home.string() + "' " + environment + " bash '" +
                              Script() + "' " + options + " '" + VK_BIN_DIR + "' >/dev/null 2>&1";
  return std::system(command.c_str());
}

// The interface code page the client settings name.
std::string UICodePage(const fs::path& home) {
  std::istringstream lines(ReadFile(home / "BrantorC.ini"));
  std::string found = "(none)";
  // Lines may end in a carriage return. The last UICodePage line wins, and "(none)" stays when no
  // line has one.
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // 11 is the length of "UICodePage=".
    if (line.rfind("UICodePage=", 0) == 0) found = line.substr(11);
  }
  return found;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // A random folder under the temp folder keeps runs apart. The installation sits one level down
    // in vrk, so TearDown can remove the whole parent, including the sibling folders the tests
    // create.
    home_ = fs::temp_directory_path() / ("vk-install-" + std::to_string(random())) / "vrk";
  }
  void TearDown() override {
    // Clears the registry file chosen by a test, so later tests in the process do not read the
    // removed installation.
    platform::SetRegistryFile(std::nullopt);
    std::error_code ignored;
    // Removal errors are ignored, so an installation left half-written does not fail the test in
    // teardown.
    fs::remove_all(home_.parent_path(), ignored);
  }
  fs::path home_;
};

TEST_F(InstallTest, WritesAWorkingInstallationOnceAndKeepsIt) {
  std::string output;
  ASSERT_EQ(Install(home_, output), 0);
  const std::string registry = (home_ / "registry.reg").string();
  // The script's only output is the line naming the registry file to use.
  EXPECT_EQ(output, "VRK_REGISTRY=" + registry + "\n");
  for (const char* file : {"BrantorC.ini", "BrantorS.ini", "registry.reg", "vrk.db"})
    EXPECT_TRUE(fs::exists(home_ / file)) << file;
  const std::string client = ReadFile(home_ / "BrantorC.ini");
  for (const char* line :
       {"ComputerName=127.0.0.1", "ServerPort=211", "UICodePage=936", "DBCodePage=936"})
    EXPECT_NE(client.find(line), std::string::npos) << line;
  EXPECT_NE(ReadFile(home_ / "BrantorS.ini").find("MainDBType=SQLITE"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(home_ / "Update"));

  // From here on, registry reads go to the installation's own file.
  platform::SetRegistryFile(registry);
  platform::Registry machine(platform::RegRoot::LocalMachine);
  ASSERT_TRUE(machine.OpenKeyReadOnly("Software\\HVNT\\Tobrenwick"));
  EXPECT_EQ(machine.ReadString("GoAhead"), "1");
  // The server objects act for a signed-in user of the new database.
  const identity::test::ActAs caller((home_ / "vrk.db").string(), "DS");
  // Creating the object by its class name shows the registry file registers this server class. A
  // message lookup that returns text shows it reads the seeded database.
  Variant system = platform::CreateOleObject("PilgarServerS.dmSystem");
  EXPECT_FALSE(platform::CallMethod(system, "GetMessage", {Variant("I"), Variant("000004")})
                   .AsString()
                   .empty());
  // The second server class stores a condition scheme named "kept"; an empty result means it was
  // stored. The scheme is looked up again after the reinstall.
  Variant server = platform::CreateOleObject("ReportCounterS.dmReportCounter");
  EXPECT_EQ(
      platform::CallMethod(
          server, "InsertConTable",
          {platform::VarArrayOf({Variant("kept"), Variant("DS"), Variant("20240305"),
                                 Variant("PVQR82"), Variant("p;"), Variant("v"), Variant(false)})})
          .AsString(),
      "");

  // The registry and server settings are kept as text to show that the second run rewrites
  // neither.
  const std::string before = ReadFile(home_ / "registry.reg") + ReadFile(home_ / "BrantorS.ini");
  ASSERT_EQ(Install(home_, output), 0);
  EXPECT_EQ(output, "VRK_REGISTRY=" + registry + "\n");
  EXPECT_EQ(ReadFile(home_ / "registry.reg") + ReadFile(home_ / "BrantorS.ini"), before);
  // The database was kept: the scheme stored above is still there.
  std::vector<Variant> args = {
      Variant("GENES"), Variant("01"), Variant("VRKDEMO"),
      platform::VarArrayOf({Variant("kept"), Variant("DS"), Variant("PVQR82")}), Variant()};
  EXPECT_TRUE(platform::CallMethod(system, "CheckValue", args).AsBoolean());
}

TEST_F(InstallTest, GivesTheDemonstrationUsersTheirPasswordOnce) {
  std::string output;
  ASSERT_EQ(Install(home_, output), 0);
  const std::string file = (home_ / "vrk.db").string();
  // now++ gives each sign-in its own, later time.
  int64_t now = 1767225600;
  auto signIn = [&](const char* user, const char* password) {
    suitedb::Database db = suitedb::Database::Open(file);
    return identity::Users(db).Authenticate(user, password, "127.0.0.1", now++).Outcome;
  };
  for (const char* user : {"DS", "U001", "U007"})
    EXPECT_EQ(signIn(user, "demo"), identity::SignInOutcome::Success) << user;
  {
    suitedb::Database db = suitedb::Database::Open(file);
    // Changing DS's password makes the reinstall's effect visible: a run that set the
    // demonstration passwords again would let "demo" in.
    identity::Users(db).SetPassword("DS", "changed", "test", now);
  }
  ASSERT_EQ(Install(home_, output), 0);
  EXPECT_EQ(signIn("DS", "changed"), identity::SignInOutcome::Success);
  EXPECT_EQ(signIn("DS", "demo"), identity::SignInOutcome::Refused);
}

TEST_F(InstallTest, WritesTheInterfaceLanguageAskedFor) {
  const struct {
    const char* Environment;
    const char* Options;
    const char* CodePage;
  } cases[] = {
      {"", "", "936"},
      {"", "--language zh-CHS", "936"},
      {"", "--language zh-CHT", "950"},
      {"", "--language=en", "437"},
      {"VRK_LANGUAGE=zh-CHT", "", "950"},
      {"VRK_LANGUAGE=zh-CHT", "--language en", "437"},  // the option wins
  };
  // Each case installs into a "languages" folder beside home_, removed first so the previous
  // case's files do not count as an existing installation.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Environment) + " " + c.Options);
    const fs::path home = home_.parent_path() / "languages";
    fs::remove_all(home);
    ASSERT_EQ(InstallWith(home, c.Environment, c.Options), 0);
    EXPECT_EQ(UICodePage(home), c.CodePage);
    // The database code page stays 936 whatever interface language is asked for.
    EXPECT_NE(ReadFile(home / "BrantorC.ini").find("DBCodePage=936"), std::string::npos);
  }

  // An installation that exists: another language asked for replaces its
  // own; none asked for keeps it.
  ASSERT_EQ(InstallWith(home_, "", "--language zh-CHT"), 0);
  EXPECT_EQ(UICodePage(home_), "950");
  // With no language asked for, the existing installation keeps 950.
  ASSERT_EQ(InstallWith(home_, "", ""), 0);
  EXPECT_EQ(UICodePage(home_), "950");
  ASSERT_EQ(InstallWith(home_, "", "--language en"), 0);
  EXPECT_EQ(UICodePage(home_), "437");
  // A language the suite has no texts for is refused, and nothing changes.
  EXPECT_NE(InstallWith(home_, "", "--language fr"), 0);
  EXPECT_NE(InstallWith(home_, "VRK_LANGUAGE=zh-TW", ""), 0);
  EXPECT_EQ(UICodePage(home_), "437");
}

TEST_F(InstallTest, PointsThePortalSettingAtThePortalUnlessSet) {
  std::string output;
  ASSERT_EQ(Install(home_, output), 0);
  // A fresh installation writes Portal.ini with port 8213, and the Portal WS setting checked below
  // is built from that port.
  EXPECT_EQ(ReadFile(home_ / "Portal.ini"), "[Portal]\nPort=8213\n");
  // Each read and write opens its own connection. In VRKINTMA, MA001 holds a setting's name and
  // MA003 its value.
  auto setting = [&](const char* name) {
    return suitedb::Database::Open((home_ / "vrk.db").string())
        .QueryText("SELECT MA003 FROM VRKINTMA WHERE MA001 = ?", {std::string(name)})
        .value_or("(none)");
  };
  auto set = [&](const char* name, const char* value) {
    suitedb::Database::Open((home_ / "vrk.db").string())
        .Execute("UPDATE VRKINTMA SET MA003 = ? WHERE MA001 = ?",
                 {std::string(value), std::string(name)});
  };
  EXPECT_EQ(setting("Portal WS"), "http://127.0.0.1:8213/PortalWS");
  EXPECT_EQ(setting("StartupPortal"), "N");

  // An address the operator set is kept; an emptied one follows Portal.ini.
  std::ofstream(home_ / "Portal.ini", std::ios::trunc) << "[Portal]\nPort=9100\n";
  set("Portal WS", "http://portal.example/PortalWS");
  // The new port in Portal.ini must not replace an address already set in the database.
  ASSERT_EQ(Install(home_, output), 0);
  EXPECT_EQ(setting("Portal WS"), "http://portal.example/PortalWS");
  set("Portal WS", "");
  ASSERT_EQ(Install(home_, output), 0);
  // Once the address is emptied, the reinstall rebuilds it from Portal.ini's port 9100.
  EXPECT_EQ(setting("Portal WS"), "http://127.0.0.1:9100/PortalWS");
  EXPECT_EQ(output, "VRK_REGISTRY=" + (home_ / "registry.reg").string() + "\n");
}

// Modification time in whole seconds, or -1 when the file cannot be read by stat.
time_t MTime(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_mtime : -1;
}

void SetMTime(const fs::path& file, time_t when) {
  // Sets both access and modification time to the same second, so the script sees exactly this
  // time.
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST_F(InstallTest, PublishesTheReportsWorkLibraryOfTheBuild) {
  // A bin folder of the build's programs with the report's work library.
  const fs::path bin = home_.parent_path() / "bin";
  fs::create_directories(bin);
  for (const char* file : {"ReportCounterS.dll", "PilgarServerS.dll", "PilgarWorkCenter.dll",
                           "vkadmin", "libvkrtl.so", "libvkvcl.so"})
    fs::create_symlink(fs::path(VK_BIN_DIR) / file, bin / file);
  const fs::path module = bin / "PVQR82S.DLL";
  std::ofstream(module) << "first build";
  // A fixed time lets the published copy be recognised by its modification time.
  SetMTime(module, 1700000001);

  std::string output;
  ASSERT_EQ(Install(home_, output, bin.string()), 0);
  EXPECT_EQ(output, "VRK_REGISTRY=" + (home_ / "registry.reg").string() + "\n");
  // The published copy is named in lower case with .zip added, and carries the module's
  // modification time.
  const fs::path master = home_ / "Update" / "pvqr82s.dll.zip";
  EXPECT_EQ(MTime(master), 1700000001);

  // The same build is kept; another build is published again.
  fs::remove(master);
  // The copy keeps the module's time but has other content. Because it is kept, the script must
  // compare times rather than content.
  std::ofstream(master) << "kept";
  SetMTime(master, 1700000001);
  ASSERT_EQ(Install(home_, output, bin.string()), 0);
  EXPECT_EQ(ReadFile(master), "kept");
  std::ofstream(module) << "second build";
  SetMTime(module, 1700000500);
  ASSERT_EQ(Install(home_, output, bin.string()), 0);
  EXPECT_EQ(MTime(master), 1700000500);
  EXPECT_NE(ReadFile(master), "kept");
}

TEST_F(InstallTest, RefusesABinFolderWithoutTheModules) {
  // The parent of home_ holds none of the build's modules, so the script must fail before it
  // writes the registry file.
  const std::string command = "VRK_HOME='" + home_.string() + "' bash '" + Script() + "' '" +
                              home_.parent_path().string() + "' >/dev/null 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_FALSE(fs::exists(home_ / "registry.reg"));
}

}  // namespace
