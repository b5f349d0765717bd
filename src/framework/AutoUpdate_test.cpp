// The local run of a report's server module that is not yet on this
// machine: the master published to the update share by vkadmin, announced by
// the suite's server ("PilgarServerS.dmSystem", GetFileList) through the
// host, fetched and unpacked by "VKDownLoad.dll", then loaded and run.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "framework/test/Support.h"
#include "platform/core/Dispatch.h"
#include "platform/core/SysUtils.h"
#include "platform/core/test/CoreTestSupport.h"
#include "runtime/VKDownLoadNewFileU.h"
#include "suite/server/identity/test/ActAs.h"

namespace framework_test {
namespace {

namespace fs = std::filesystem;
using platform::VarArrayOf;
using platform::Variant;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

/* A sandbox whose machine has the update switched on, whose work folder
   "work/" is empty, whose update share is "share/" and whose registry
   registers the suite's server module by its library; U001 of VRK is
   signed in (the sandbox has no users' database: the sign-in is made here). */
class AutoUpdateTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    WriteFile("registry.reg",
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\VRK\\Brantor]\r\n"
              "\"ClientPath\"=\"" +
                  dir_ + "\"\r\n\"ServerPath\"=\"" + dir_ +
                  "\"\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\HVNT\\Tobrenwick]\r\n"
                  "\"GoAhead\"=\"1\"\r\n\r\n"
                  "[HKEY_CLASSES_ROOT\\PilgarServerS.dmSystem]\r\n"
                  "\"Library\"=\"" VK_BIN_DIR
                  "/PilgarServerS.dll\"\r\n"
                  "\"Factory\"=\"CreatePilgarServerS\"\r\n");
    WriteServerSettings("[WorkDLLPath]\r\nPath1=" + Path("work") +
                        "\r\n[Update]\r\nSharePath=" + Path("share") + "\r\n");
    fs::create_directories(Path("work"));
    fs::create_directories(Path("tmp"));
    tmp_.emplace("TMPDIR", Path("tmp").c_str());
    VKDownLoadNewFileU::SetLogFolder(Path("program"));
    setenv("VK_SERVER_MODULE_LOG", Path("module.log").c_str(), 1);
    auto signedIn = std::make_shared<identity::SignedInUser>();
    signedIn->UserId = "U001";
    signedIn->CompanyId = "VRK";
    signedIn->DbName = "VRKDEMO";
    caller_.emplace(signedIn);
  }
  void TearDown() override {
    caller_.reset();
    unsetenv("VK_SERVER_MODULE_LOG");
    tmp_.reset();
    VKDownLoadNewFileU::SetLogFolder(std::nullopt);
    SandboxTest::TearDown();
  }

  bool Generate(TTestWindow* w, const std::string& job) {
    return w->GenerateLocally(job, "PVQR82", "202403050001", 1, VarArrayOf({Variant("v1")}),
                              "VRKDEMO", "R", "PVQR82S.Class1", "U001", "VRK", "B");
  }

  const std::string master_ = std::string(VK_SERVER_MODULE_DIR) + "/PVQR82S.DLL";
  std::optional<platform::test::ScopedEnv> tmp_;
  std::optional<identity::test::ActAs> caller_;
};

TEST_F(AutoUpdateTest, AModuleMissingHereIsFetchedFromTheShareAndRun) {
  // The administrator publishes the module; the server announces it.
  const std::string publish = "VRK_REGISTRY='" + Path("registry.reg") +
                              "' '" VK_BIN_DIR "/vkadmin' publish '" + master_ +
                              "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(publish.c_str()), 0);
  Variant server = platform::CreateOleObject("PilgarServerS.dmSystem");
  host_.FileInfo =
      platform::CallMethod(server, "GetFileList", {VarArrayOf({Variant("pvqr82s.dll")})});
  ASSERT_NE(platform::VarToStr(host_.FileInfo).find("<Path>" + Path("share/") + "pvqr82s.dll"),
            std::string::npos)
      << platform::VarToStr(host_.FileInfo);

  TTestWindow* w = InitializedWindow();
  ASSERT_TRUE(Generate(w, "J1")) << w->MessageTexts;
  const std::string local = Path("work/PVQR82S.DLL");
  EXPECT_EQ(ReadAll(local), ReadAll(master_));
  EXPECT_TRUE(fs::exists(Path("tmp/PVQR82S.DLL.zip")));
  EXPECT_EQ(ReadAll(Path("module.log")).rfind("[J1|", 0), 0u);
  EXPECT_EQ(w->MessageTexts, "ran J1; ");

  // The copy is current now: the next run asks, fetches nothing and runs
  // it, with the share out of reach.
  fs::remove(Path("tmp/PVQR82S.DLL.zip"));
  fs::rename(Path("share"), Path("share.away"));
  ASSERT_TRUE(Generate(w, "J2")) << w->MessageTexts;
  EXPECT_FALSE(fs::exists(Path("tmp/PVQR82S.DLL.zip")));
  EXPECT_NE(ReadAll(Path("module.log")).find("\n[J2|"), std::string::npos);
  EXPECT_EQ(
      host_.CallsOf("GetFileList"),
      (std::vector<std::string>{"GetFileList(['pvqr82s.dll'])", "GetFileList(['pvqr82s.dll'])"}));
  EXPECT_FALSE(fs::exists(Path("program/Log")));  // no failure was logged
  EXPECT_TRUE(DialogTexts().empty());
}

TEST_F(AutoUpdateTest, AModuleOnANetworkShareIsNotUpdated) {
  const std::string publish = "VRK_REGISTRY='" + Path("registry.reg") +
                              "' '" VK_BIN_DIR "/vkadmin' publish '" + master_ +
                              "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(publish.c_str()), 0);
  Variant server = platform::CreateOleObject("PilgarServerS.dmSystem");
  host_.FileInfo =
      platform::CallMethod(server, "GetFileList", {VarArrayOf({Variant("pvqr82s.dll")})});
  WriteServerSettings(
      "[WorkDLLPath]\r\n1=\\\\vk-host\\share\r\n[Update]\r\nSharePath=" + Path("share") + "\r\n");

  TTestWindow* w = InitializedWindow();
  EXPECT_FALSE(Generate(w, "J1"));
  EXPECT_NE(w->MessageTexts.find("Net File can't update![\\\\vk-host\\share\\PVQR82S.DLL]"),
            std::string::npos)
      << w->MessageTexts;
  EXPECT_FALSE(fs::exists("/vk-host/share/PVQR82S.DLL"));
  EXPECT_FALSE(fs::exists(Path("tmp/PVQR82S.DLL.zip")));  // nothing was fetched
  EXPECT_FALSE(fs::exists(Path("module.log")));           // nor run
}

}  // namespace
}  // namespace framework_test
