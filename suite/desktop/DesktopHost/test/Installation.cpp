/*
 * Sets up one default installation for the whole test program through a Google Test global
 * environment and points the platform's registry at that installation's file. Installed() holds
 * the installation. Home, RegistryFile, DatabaseFile and ActFor all go through it, so they work
 * only between the environment's SetUp and TearDown. RunDesktop and AddUser start vkdesk and
 * vkadmin as child processes in this installation, with an environment built here.
 */
#include "suite/desktop/DesktopHost/test/Installation.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/core/Registry.h"
#include "suite/server/identity/test/ActAs.h"

// The process environment, walked by RunDesktop to find this process's VRK_ variables.
extern char** environ;

namespace DesktopHostTest {

namespace {

// Shared by the environment and the accessors below; it is null before SetUp and after TearDown.
std::unique_ptr<suitedb::TDefaultInstallation>& Installed() {
  static std::unique_ptr<suitedb::TDefaultInstallation> installation;
  return installation;
}

// The installation for the whole program; the Qt application comes from
// platform_vcl_test_main.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    Installed() = std::make_unique<suitedb::TDefaultInstallation>(VK_BIN_DIR, "vk-desktop");
    // Comes after the installation is made because RegistryFile reads it through Installed().
    platform::SetRegistryFile(RegistryFile());
  }
  void TearDown() override {
    // The reverse of SetUp: the registry file is unset before the installation it belongs to is
    // destroyed.
    platform::SetRegistryFile(std::nullopt);
    Installed().reset();
  }
};

// Registered during static initialization, before any test runs; Google Test takes ownership of
// the environment object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

const std::string& Home() { return Installed()->Home(); }
std::string RegistryFile() { return Installed()->RegistryFile(); }

std::string ProgramLibrary(bool compat) {
  // Example: compat true gives VK_BIN_DIR + "/compat/PVQR82C.dll".
  return std::string(VK_BIN_DIR) + (compat ? "/compat/PVQR82C.dll" : "/PVQR82C.dll");
}

std::vector<bool> ProgramBuilds() {
  if (VK_WITH_COMPAT) return {false, true};
  return {false};
}

std::string TestLibrary(const std::string& fileName) {
  return std::string(VK_BIN_DIR) + "/entry-testlib/" + fileName;
}

// Plain concatenation works because Home ends in "/".
std::string DatabaseFile() { return Home() + "vrk.db"; }

std::shared_ptr<identity::test::ActAs> ActFor(const std::string& user) {
  suitedb::Database db = suitedb::Database::Open(DatabaseFile());
  std::shared_ptr<identity::SignedInUser> signIn =
      identity::MakeSession(db, user, "VRK", "VRKDEMO", "", identity::NowSeconds());
  // MakeSession returns null for a user the database does not know, so a bare signed-in user is
  // built with the same company and database instead.
  if (!signIn) {
    signIn = std::make_shared<identity::SignedInUser>();
    signIn->UserId = user;
    signIn->CompanyId = "VRK";
    signIn->DbName = "VRKDEMO";
  }
  return std::make_shared<identity::test::ActAs>(signIn);
}

TRun RunDesktop(const std::vector<std::string>& arguments, const std::string& input,
                int timeoutSeconds, const std::vector<std::string>& extra) {
  std::vector<std::string> environment = {"VRK_REGISTRY=" + RegistryFile(),
                                          "QT_QPA_PLATFORM=offscreen", "LANG=C.UTF-8",
                                          "XDG_CONFIG_HOME=" + Home() + "config"};
  // Either form counts as the caller's own choice: "VK_PASSWORD" on its own or "VK_PASSWORD=…".
  const bool ownPassword = std::any_of(extra.begin(), extra.end(), [](const std::string& entry) {
    return entry == "VK_PASSWORD" || entry.rfind("VK_PASSWORD=", 0) == 0;
  });
  if (!ownPassword) environment.push_back(std::string("VK_PASSWORD=") + kDemoPassword);
  // Extra entries go after the defaults.
  environment.insert(environment.end(), extra.begin(), extra.end());
  // The installation's registry file alone says where things are.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // Each VRK_ variable of this process except VRK_REGISTRY is passed as its bare name, which
    // keeps it out of the child. Example: VRK_HOME=/a becomes "VRK_HOME".
    if (entry.rfind("VRK_", 0) == 0 && entry.rfind("VRK_REGISTRY=", 0) != 0)
      environment.push_back(entry.substr(0, entry.find('=')));
  }
  return suitedb::Run(std::string(VK_BIN_DIR) + "/vkdesk", arguments, environment, input,
                      timeoutSeconds);
}

void AddUser(const std::string& id, const std::string& password) {
  // The password reaches vkadmin through VK_PASSWORD in its environment, not as an argument.
  const TRun run = suitedb::Run(std::string(VK_BIN_DIR) + "/vkadmin",
                                {"--db", DatabaseFile(), "user", "add", id, id},
                                {"VRK_REGISTRY=" + RegistryFile(), "VK_PASSWORD=" + password});
  if (run.ExitCode != 0)
    throw std::runtime_error("vkadmin user add " + id + ": " + run.Output + run.Errors);
}

}  // namespace DesktopHostTest
