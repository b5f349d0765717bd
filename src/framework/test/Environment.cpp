/*
 * Keeps one process-wide Suite that starts, on first need, a default installation, a socket daemon
 * serving that installation's registry file, and a signed-in identity on the daemon's port.
 * ClientRegistry builds a numbered client folder with its own BrantorC.ini and a copy of the
 * registry file pointing ClientPath at that folder. A gtest global environment calls
 * Suite::TearDown after the last test, which releases everything in reverse order of creation.
 */
#include "framework/test/Environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace framework_test {

namespace fs = std::filesystem;

namespace {

// The file is read in binary so CRLF survives; a missing file gives an empty string.
std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Throws if the write fails, so a caller never goes on with a stale or partial file.
void WriteText(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file);
}

}  // namespace

namespace {

// The server and installation of the tests go after the last test.
class SuiteTearDown : public ::testing::Environment {
 public:
  void TearDown() override { Suite::Get().TearDown(); }
};

// Registered during static initialization; gtest owns the environment and runs its TearDown once
// every test is done.
const auto* const kTearDown = ::testing::AddGlobalTestEnvironment(new SuiteTearDown);

}  // namespace

Suite& Suite::Get() {
  static Suite suite;
  return suite;
}

void Suite::Start() {
  // Start does nothing once the installation exists, so every caller can call it.
  if (installation_) return;
  installation_ = std::make_unique<suitedb::TDefaultInstallation>(VK_BIN_DIR, "vk-framework");
  // The daemon needs the installation's registry file, so the installation has to be created
  // first.
  server_ = std::make_unique<suitedb::TSocketDaemon>(std::string(VK_BIN_DIR) + "/vksocketd",
                                                     installation_->RegistryFile());
  // The window's connections to the server act for DS.
  signedIn_ = std::make_unique<identity::test::SignedIn>(server_->Port());
}

std::string Suite::ClientRegistry(const std::string& address, int port) {
  Start();
  const std::string& home = installation_->Home();
  // The counter makes each call's folder new: client1/, then client2/, and so on.
  const std::string client = home + "client" + std::to_string(++clients_) + "/";
  fs::create_directories(client);
  WriteText(client + "BrantorC.ini", "[Server Information]\nComputerName=" + address +
                                         "\nServerPort=" + std::to_string(port) +
                                         "\n[CodePage]\nUICodePage=936\nDBCodePage=936\n");
  // The installation's registry file with this client folder in place of
  // the installation's own.
  std::string registry = ReadText(installation_->RegistryFile());
  // The key has to match the home path exactly, or the call throws.
  const std::string key = "\"ClientPath\"=\"" + home + "\"";
  const size_t at = registry.find(key);
  if (at == std::string::npos) throw std::runtime_error("no ClientPath in the registry file");
  registry.replace(at, key.size(), "\"ClientPath\"=\"" + client + "\"");
  WriteText(client + "registry.reg", registry);
  return client + "registry.reg";
}

void Suite::TearDown() {
  signedIn_.reset();  // signs out while the server is there
  server_.reset();
  installation_.reset();
  // Resetting the counter makes the folder numbers start again from 1 after the next Start.
  clients_ = 0;
}

}  // namespace framework_test
