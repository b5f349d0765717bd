#pragma once

// The world the host's tests run in: a headless Qt application and one
// default installation written by scripts/install.sh into a temporary
// folder (client and server on this machine, the server object made in
// process), whose registry file is in place for the whole test program.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "suite/db/test/TestProcesses.h"

namespace identity::test {
class ActAs;
}

namespace DesktopHostTest {

/* A UTF-8 text from a u8"" literal (narrow literals here are GB bytes). */
inline std::string Utf8(std::u8string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

/* The installation folder, ending in "/". */
const std::string& Home();
/* Its registry file (what VRK_REGISTRY names for a child process). */
std::string RegistryFile();

/* The libraries the tests load: the program PVQR82 in the current or the
   compatibility build, and the test libraries of src/entry. */
std::string ProgramLibrary(bool compat);
/* The builds to run a test with: false for the current one, true for the
   compatibility one when it is part of this build. */
std::vector<bool> ProgramBuilds();
std::string TestLibrary(const std::string& fileName);

/* What a child process printed and how it ended. */
using TRun = suitedb::TRun;
/* The password scripts/install.sh gives the demonstration users (DS,
   U001 ... U007). */
inline constexpr char kDemoPassword[] = "demo";

/* Runs vkdesk with Arguments, Input on its standard input, in the test
   installation, headless, without the VRK_ variables of this process, with
   VK_PASSWORD the demonstration password (unless Environment names
   VK_PASSWORD), its last sign-in kept in the installation's folder
   "config/", and with the Environment entries ("NAME=VALUE", or "NAME" to
   leave it out) added; it is killed after TimeoutSeconds. */
TRun RunDesktop(const std::vector<std::string>& arguments, const std::string& input,
                int timeoutSeconds = 60, const std::vector<std::string>& environment = {});

/* Adds a user of the installation with that password (vkadmin user add);
   raises std::runtime_error with what vkadmin said when it refuses. */
void AddUser(const std::string& id, const std::string& password);

/* The installation's database (the installation's own, shared by the tests
   of this program: each test keeps to users of its own). */
std::string DatabaseFile();

/* Acts for User of VRK (VRKDEMO) signed in, for the server objects made in
   this process, as long as the answer is held; a user of a test's own that
   the database does not know gets a sign-in made here. */
std::shared_ptr<identity::test::ActAs> ActFor(const std::string& user);

}  // namespace DesktopHostTest
