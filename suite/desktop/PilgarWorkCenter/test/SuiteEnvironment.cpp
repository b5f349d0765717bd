/*
 * Sets up, once per test program, the installation, vksocketd and two client configurations, and
 * gives each test the pieces it needs. A global gtest environment drives the Suite singleton.
 * Suite::SetUp writes the installation and starts the daemon on its registry file. It then
 * rewrites the in-process BrantorC.ini and builds the socket client folder with its own registry
 * file. Each SuiteTest picks one of the two registry files through UseWay, sets code page 936 and
 * signs in as DS, and its TearDown undoes all of it. ModalAnswers hooks modal windows, answering
 * message dialogs itself and passing every other form to its handler.
 */
#include "suite/desktop/PilgarWorkCenter/test/SuiteEnvironment.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/core/CodePage.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Registry.h"
#include "platform/remote/test/RemoteTestSupport.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "suite/desktop/PilgarWorkCenter/Help.h"
#include "suite/server/identity/test/ActAs.h"

namespace pilgarwc::test {

namespace fs = std::filesystem;

namespace {

// Writes in binary and truncates, so the file holds exactly text. The check after writing catches
// both a failed open and a failed write.
void WriteText(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file);
}

// Reads in binary so line endings come back byte for byte; nothing here reports a failed open.
std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The registry value notation of a folder.
std::string RegFolder(const std::string& folder) {
  // Backslashes and quotes get a backslash before them, then the whole is quoted: /tmp/a"b/
  // becomes "/tmp/a\"b/".
  std::string escaped;
  for (const char c : folder) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return "\"" + escaped + "\"";
}

// The installation and vksocketd for the whole program; the Qt application
// comes from platform_vcl_test_main.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override { Suite::Get().SetUp(); }
  void TearDown() override { Suite::Get().TearDown(); }
};

// Registering at static initialisation hands the Environment to gtest. gtest calls SetUp before
// the first test and TearDown after the last; the variable only forces the call.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

const char* WayName(Way way) { return way == Way::InProcess ? "InProcess" : "Socket"; }

Suite& Suite::Get() {
  static Suite suite;
  return suite;
}

std::string Suite::ClientFolder(Way way) const {
  // home_ ends in "/", so the socket way's folder is a subfolder of the installation.
  return way == Way::InProcess ? home_ : home_ + "socket-client/";
}

std::string Suite::RegistryFile(Way way) const {
  return way == Way::InProcess ? home_ + "registry.reg" : home_ + "socket-client/registry.reg";
}

void Suite::SetUp() {
  // The installation exactly as the script writes it, and vksocketd on it.
  installation_ = std::make_unique<suitedb::TDefaultInstallation>(VK_BIN_DIR, "vk-workcenter");
  // The daemon needs the installation's registry file, so the installation must exist first; the
  // port is read only once the daemon runs.
  home_ = installation_->Home();
  server_ = std::make_unique<suitedb::TSocketDaemon>(std::string(VK_BIN_DIR) + "/vksocketd",
                                                     installation_->RegistryFile());
  port_ = server_->Port();
  // The socket way's connections act for DS.
  signedIn_ = std::make_unique<identity::test::SignedIn>(port_);

  // The in-process way: the script's BrantorC.ini (127.0.0.1), with a port
  // nobody listens on.
  std::string client = ReadText(home_ + "BrantorC.ini");
  // The span replaced runs from "ServerPort=" up to its newline, which is not included. So
  // "ServerPort=5000\n" keeps its newline and only the number changes to an unused port.
  const size_t portLine = client.find("ServerPort=");
  client.replace(portLine, client.find('\n', portLine) - portLine,
                 "ServerPort=" + std::to_string(platform::remote::test::UnusedPort()));
  WriteText(home_ + "BrantorC.ini", client);

  // The socket way: a client folder of its own whose registry knows the host
  // object only.
  const std::string socketClient = ClientFolder(Way::Socket);
  fs::create_directories(socketClient);
  // A link shares the installation's Help pages instead of copying them.
  fs::create_directory_symlink(home_ + "Help", socketClient + "Help");
  WriteText(socketClient + "BrantorC.ini",
            "[Server Information]\nComputerName=localhost\nServerPort=" + std::to_string(port_) +
                "\n[CodePage]\nUICodePage=936\nDBCodePage=936\n");
  // ClientPath is written with RegFolder so any backslash or quote in the folder survives the
  // registry notation.
  WriteText(RegistryFile(Way::Socket),
            "[HKEY_LOCAL_MACHINE\\Software\\VRK\\Brantor]\n\"ClientPath\"=" +
                RegFolder(socketClient) + "\n\"ProfileType\"=\"0\"\n\n" +
                "[HKEY_CLASSES_ROOT\\PilgarWorkCenter.Manager]\n\"Library\"=\"" + VK_BIN_DIR +
                "/PilgarWorkCenter.dll\"\n\"Factory\"=\"CreatePilgarWorkCenter\"\n");
}

void Suite::TearDown() {
  signedIn_.reset();  // signs out while the server is there
  server_.reset();
  // The registry override goes before the installation folder that holds the registry files is
  // removed.
  platform::SetRegistryFile(std::nullopt);
  installation_.reset();
}

void UseWay(Way way) { platform::SetRegistryFile(Suite::Get().RegistryFile(way)); }

void SuiteTest::SetUp() {
  // The way's registry file is in place before the sign-in, so ActAs runs with it.
  UseWay(way_);
  platform::SetSystemCodePage(936);
  vcl::ClearShownDialogs();
  ActFor("DS");
}

void SuiteTest::ActFor(const std::string& user, const std::string& company,
                       const std::string& database) {
  // Drops this fixture's hold on the previous sign-in before the new one is made.
  caller_.reset();
  caller_ =
      std::make_shared<identity::test::ActAs>(Suite::Get().DatabaseFile(), user, company, database);
}

void SuiteTest::TearDown() {
  caller_.reset();
  vcl::Application->SetModalHook(nullptr);
  SetHelpOpener(nullptr);
  platform::SetSystemCodePage(std::nullopt);
  platform::SetRegistryFile(std::nullopt);
}

platform::Variant SuiteTest::NewHost() {
  // The object is made by class name through the registry file now in place, so the way decides
  // which library and factory serve it.
  return platform::Variant(platform::CreateOleObject("PilgarWorkCenter.Manager"));
}

ModalAnswers::ModalAnswers(std::function<void(vcl::TCustomForm&)> onForm)
    : onForm_(std::move(onForm)) {
  // The hook captures this, so a ModalAnswers must stay where it is while it is installed.
  vcl::Application->SetModalHook([this](vcl::TCustomForm& form) {
    // A message dialog is recorded and its first TButton in component order is clicked. It returns
    // before forms_ and onForm_, so dialogs are never counted or handled.
    if (auto* dialog = dynamic_cast<vcl::TMessageForm*>(&form)) {
      messages_.push_back(dialog->Message()->Caption());
      for (int i = 0; i < form.ComponentCount(); ++i)
        if (auto* button = dynamic_cast<vcl::TButton*>(form.Components(i))) {
          button->Click();
          return;
        }
      return;
    }
    ++forms_;
    onForm_(form);
  });
}

// Clears whatever modal hook is set, including one installed after this object.
ModalAnswers::~ModalAnswers() { vcl::Application->SetModalHook(nullptr); }

}  // namespace pilgarwc::test
