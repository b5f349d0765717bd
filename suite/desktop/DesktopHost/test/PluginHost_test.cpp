// The host side of the protocol across a real library boundary: the program
// library PVQR82C.dll (both builds) opened on the default installation, and
// the libraries whose class references are missing, whose errors must reach
// the host as the runtime's exception.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/DLLBaseCtrller.h"
#include "entry/DLLFunc.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exception.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "suite/desktop/DesktopHost/PluginHost.h"
#include "suite/desktop/DesktopHost/test/Installation.h"
#include "suite/desktop/PilgarWorkCenter/WorkCenter.h"

namespace {

using DesktopHost::TPluginHost;
using platform::Variant;

// Collects the Code of each recorded notice, in recorded order, so a test can check the whole
// notice sequence with one vector comparison.
std::vector<int32_t> Codes(const TPluginHost& host) {
  std::vector<int32_t> codes;
  for (const auto& notice : host.Notices()) codes.push_back(notice.Code);
  return codes;
}

// Message dialogs are answered with their default button and their texts
// kept (in the system code page).
class Dialogs {
 public:
  // Shown dialogs are cleared first, so Texts() sees only the dialogs raised while this object
  // lives. The hook answers each modal message form with its default button, so Execute and Show
  // never wait for input. Other forms, and message forms without a default button, are left alone.
  Dialogs() {
    vcl::ClearShownDialogs();
    vcl::Application->SetModalHook([](vcl::TCustomForm& form) {
      if (auto* dialog = dynamic_cast<vcl::TMessageForm*>(&form))
        if (vcl::TButton* button = dialog->DefaultButton())
          form.SetModalResult(button->ModalResult());
    });
  }
  // The hook is reset to an empty one so that later tests don't inherit the automatic answering.
  ~Dialogs() { vcl::Application->SetModalHook({}); }
  // Returns the text of each dialog shown since construction, in the order shown.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& shown : vcl::ShownDialogs()) texts.push_back(shown.Text);
    return texts;
  }
};

// The bool parameter selects one of the two program library builds. The instantiation below names
// true Compat and false Current.
class ProgramLibraryTest : public ::testing::TestWithParam<bool> {
 protected:
  // The expected dialog texts and program name below are compared under this code page. caller_
  // keeps the signed-in user alive until TearDown.
  void SetUp() override {
    platform::SetSystemCodePage(936);
    caller_ = DesktopHostTest::ActFor("DS");  // the host's user signed in
  }
  // Pending messages run before the code page and user are reset, so anything a test posted is
  // still handled under them. The reset order reverses SetUp.
  void TearDown() override {
    vcl::Application->ProcessMessages();
    platform::SetSystemCodePage(std::nullopt);
    caller_.reset();
  }
  // Each host gets a fresh host object and the same three leading parameters; GetProgramInfo
  // reports the first two back.
  TPluginHost NewHost() { return TPluginHost(pilgarwc::NewHostObject(), {"DS", "VRK", "VRKDEMO"}); }
  std::shared_ptr<identity::test::ActAs> caller_;
};

TEST_P(ProgramLibraryTest, OpensTheWindowOnTheDefaultInstallation) {
  Dialogs dialogs;
  TPluginHost host = NewHost();
  ASSERT_TRUE(host.Load(DesktopHostTest::ProgramLibrary(GetParam()))) << host.LastError();
  auto* controller = host.Controller();
  EXPECT_EQ(controller->ClassName(), "TDLLRPCtrller");
  // A successful Execute returns 0 and records exactly one notice.
  EXPECT_EQ(host.Execute(5), 0) << host.LastError();
  EXPECT_EQ(Codes(host), (std::vector<int32_t>{256}));

  Variant info;
  ASSERT_EQ(controller->GetProgramInfo(info), 0);
  // A HighBound of 3 means four entries, indexed 0 to 3.
  ASSERT_EQ(info.HighBound(), 3);
  EXPECT_EQ(info[0].AsString(), "DS");
  EXPECT_EQ(info[1].AsString(), "VRK");
  EXPECT_EQ(info[2].AsString(), "PVQR82");        // from the library's file name
  EXPECT_EQ(info[3].AsString(), "进货单明细表");  // the program master's name
  EXPECT_EQ(controller->GetVersionText(), u"870401-0.00.00");

  EXPECT_EQ(host.Show(false), 0);
  EXPECT_EQ(controller->GetVisible(), DLLBaseCtrller::kWordTrue);
  EXPECT_NE(controller->GetWindowHandle(), 0u);
  vcl::Application->ProcessMessages();
  // This is checked after messages have run: a successful run closes nothing, unlike the
  // three-parameter case below.
  EXPECT_FALSE(controller->NoWindow());  // no close request was posted
  // Freeing the controller appends two more notices, and the last one carries result code 0.
  host.FreeController();
  EXPECT_EQ(Codes(host), (std::vector<int32_t>{256, 272, 304}));
  EXPECT_EQ(host.Notices().back().ResultCode, 0);
  // gtest evaluates the streamed front() only when the check fails, which means Texts() is then
  // non-empty.
  EXPECT_TRUE(dialogs.Texts().empty()) << dialogs.Texts().front();
}

// E;000038, then (the trail not being empty) no server connection: E;000006
// and a failed initialisation. The window closes once messages run.
TEST_P(ProgramLibraryTest, FewerThanFiveParametersCloseTheWindowOnceMessagesRun) {
  Dialogs dialogs;
  TPluginHost host = NewHost();
  ASSERT_TRUE(host.Load(DesktopHostTest::ProgramLibrary(GetParam()))) << host.LastError();
  // Three parameters give -1 while LastError stays empty.
  EXPECT_EQ(host.Execute(3), -1);
  EXPECT_EQ(host.LastError(), "");  // a failure, not an exception
  ASSERT_GE(dialogs.Texts().size(), 2u);
  EXPECT_NE(dialogs.Texts().front().find("主程序传入的参数不完整"), std::string::npos);
  EXPECT_NE(dialogs.Texts().back().find("无法连接应用服务器"), std::string::npos);
  // The window is still open when Execute returns and closes only once ProcessMessages runs.
  EXPECT_FALSE(host.Controller()->NoWindow());
  vcl::Application->ProcessMessages();
  EXPECT_TRUE(host.Controller()->NoWindow());
  EXPECT_EQ(Codes(host), (std::vector<int32_t>{256, 304}));
}

INSTANTIATE_TEST_SUITE_P(Builds, ProgramLibraryTest,
                         ::testing::ValuesIn(DesktopHostTest::ProgramBuilds()),
                         [](const auto& info) { return info.param ? "Compat" : "Current"; });

// The library's own error reaches the host as the runtime's exception class,
// caught by type on this side of the boundary.
TEST(BrokenLibraries, GetControllerWithoutControllerClassRaisesToTheHost) {
  // The library is opened directly, without TPluginHost, so the exception from GetController
  // reaches this frame unchanged.
  void* library = ::dlopen(DesktopHostTest::TestLibrary("NoControllerClass.dll").c_str(),
                           RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  auto getController = reinterpret_cast<TGetController>(::dlsym(library, "GetController"));
  ASSERT_NE(getController, nullptr);
  try {
    getController();
    ADD_FAILURE() << "no exception";
  } catch (const platform::Exception& e) {
    // The message is compared verbatim, including the \r separator.
    EXPECT_EQ(e.Message(), "VRK DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
  }

  // Through the host, the same exception becomes a false Load, the same LastError text and no
  // controller.
  TPluginHost host(nullptr, {"DS", "VRK", "VRKDEMO"});
  EXPECT_FALSE(host.Load(DesktopHostTest::TestLibrary("NoControllerClass.dll")));
  EXPECT_EQ(host.LastError(),
            "VRK DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
  EXPECT_EQ(host.Controller(), nullptr);
}

TEST(BrokenLibraries, ExecuteWithoutWindowClassRaisesToTheHost) {
  TPluginHost host(nullptr, {"DS", "VRK", "VRKDEMO"});
  // Load succeeds because GetController works; the missing window class shows up only at Execute.
  ASSERT_TRUE(host.Load(DesktopHostTest::TestLibrary("NoWindowClass.dll"))) << host.LastError();
  try {
    host.Controller()->Execute(host.Params());
    ADD_FAILURE() << "no exception";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), "VRK DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible");
  }
  // host.Execute turns the same exception into -1 and LastError, records no notice, and leaves the
  // controller without a window.
  EXPECT_EQ(host.Execute(5), -1);
  EXPECT_EQ(host.LastError(), "VRK DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible");
  EXPECT_TRUE(host.Controller()->NoWindow());
  EXPECT_TRUE(host.Notices().empty());
}

TEST(BrokenLibraries, MissingFileOrExport) {
  TPluginHost host(nullptr, {"DS", "VRK", "VRKDEMO"});
  EXPECT_FALSE(host.Load("/nonexistent/PVQR82C.dll"));
  // rfind with position 0 checks that LastError starts with this prefix; more text may follow it.
  EXPECT_EQ(host.LastError().rfind("cannot load /nonexistent/PVQR82C.dll", 0), 0u)
      << host.LastError();
  // A library that loads but lacks the GetController export also fails, and Loaded stays false.
  EXPECT_FALSE(host.Load(std::string(VK_BIN_DIR) + "/Vklanguage.dll"));
  EXPECT_NE(host.LastError().find("has no export GetController"), std::string::npos);
  EXPECT_FALSE(host.Loaded());
}

TEST(HostParameters, CutToTheAskedCount) {
  TPluginHost host(nullptr, {"U001", "VRK2", "VRKSZ"});
  // The main window becomes entry 3 as an int32_t, and the extra becomes entry 4.
  host.SetMainWindow(4711);
  host.SetExtra(Variant("PVQR82"));
  const Variant all = host.Params();
  ASSERT_EQ(all.LowBound(), 0);
  ASSERT_EQ(all.HighBound(), 4);
  EXPECT_EQ(all[0], Variant("U001"));
  EXPECT_EQ(all[1], Variant("VRK2"));
  EXPECT_EQ(all[2], Variant("VRKSZ"));
  EXPECT_EQ(all[3], Variant(int32_t{4711}));
  EXPECT_EQ(all[4], Variant("PVQR82"));
  // Params(n) keeps the first n entries, so its HighBound is n-1: 3 gives 2, and 0 gives an empty
  // array with -1.
  EXPECT_EQ(host.Params(3).HighBound(), 2);
  EXPECT_EQ(host.Params(0).HighBound(), -1);
}

}  // namespace
