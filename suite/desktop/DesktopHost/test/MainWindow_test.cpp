// The desktop host's own window in the interface's language: its title,
// menus, login and status lines as they are shown (decoded by the window's
// font) for each interface code page of the client settings, and its log
// pane kept for the scripted mode.

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Simulate.h"
#include "suite/db/Database.h"
#include "suite/desktop/DesktopHost/Desktop.h"
#include "suite/desktop/DesktopHost/MainWindow.h"
#include "suite/desktop/DesktopHost/SignInDialog.h"
#include "suite/desktop/DesktopHost/test/Installation.h"
#include "suite/desktop/PilgarWorkCenter/WorkCenter.h"

namespace {

using DesktopHost::TfrmDesktop;
using DesktopHostTest::Utf8;

std::string ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a control shows of a text: its bytes decoded as its font says.
std::string Shown(const vcl::TControl* control, const std::string& bytes) {
  return control->QtText(bytes).toStdString();
}

// The main window of a desktop under the installation's client settings
// with another interface code page, on a system of the given code page.
class MainWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (window_ && vcl::IsLiveComponent(window_)) window_->Free();
    window_ = nullptr;
    vcl::Application->ProcessMessages();
    desktop_.reset();
    if (!settings_.empty()) std::ofstream(SettingsFile(), std::ios::binary) << settings_;
    settings_.clear();
    platform::SetSystemCodePage(std::nullopt);
  }
  static std::string SettingsFile() { return DesktopHostTest::Home() + "BrantorC.ini"; }

  TfrmDesktop& Open(const std::string& uiCodePage, int systemCodePage) {
    settings_ = ReadFile(SettingsFile());
    std::ofstream(SettingsFile(), std::ios::binary) << std::regex_replace(
        settings_, std::regex("UICodePage=[0-9]*"), "UICodePage=" + uiCodePage);
    platform::SetSystemCodePage(systemCodePage);
    caller_.reset();  // the one before ends first: ActAs lifetimes nest
    caller_ = DesktopHostTest::ActFor("WLANG");
    desktop_ = std::make_unique<DesktopHost::TDesktop>(
        pilgarwc::NewHostObject(), DesktopHost::TLogin{"WLANG", "VRK", "VRKDEMO"}, VK_BIN_DIR);
    desktop_->SetEcho(false);
    window_ = vcl::Create<TfrmDesktop>(nullptr, *desktop_);
    window_->Show();
    vcl::Application->ProcessMessages();
    return *window_;
  }

  std::string settings_;
  std::shared_ptr<identity::test::ActAs> caller_;  // the desktop's user signed in
  std::unique_ptr<DesktopHost::TDesktop> desktop_;
  TfrmDesktop* window_ = nullptr;
};

// The menu bar's entries as shown: each drop-down's title, then its items.
std::vector<std::string> MenuTexts(TfrmDesktop& window) {
  std::vector<std::string> texts;
  auto* bar = qobject_cast<QMenuBar*>(window.mbMain->Handle());
  if (!bar) return texts;
  for (QAction* top : bar->actions()) {
    texts.push_back(top->text().toStdString());
    if (QMenu* drop = top->menu())
      for (QAction* item : drop->actions())
        if (!item->isSeparator()) texts.push_back(item->text().toStdString());
  }
  return texts;
}

struct LanguageCase {
  const char* UICodePage;
  int SystemCodePage;
  const char8_t* Title;
  std::vector<const char8_t*> Menus;
  const char8_t* Login;
  const char8_t* Unread;
};

TEST_F(MainWindowTest, ShowsItsTextsInTheInterfacesLanguage) {
  const std::vector<const char8_t*> gb = {u8"系统(&S)",
                                          u8"登录(&L)...",
                                          u8"释放控制器(&F)",
                                          u8"退出(&X)",
                                          u8"报表(&R)",
                                          u8"PVQR82 进货单明细表",
                                          u8"PVQR82 进货单明细表（模式窗口）",
                                          u8"我的报表(&M)",
                                          u8"我的消息(&G)"};
  const std::vector<const char8_t*> big5 = {u8"系統(&S)",
                                            u8"登錄(&L)...",
                                            u8"釋放控制器(&F)",
                                            u8"退出(&X)",
                                            u8"報表(&R)",
                                            u8"PVQR82 進貨單明細表",
                                            u8"PVQR82 進貨單明細表（模式窗口）",
                                            u8"我的報表(&M)",
                                            u8"我的消息(&G)"};
  const std::vector<const char8_t*> english = {u8"&System",
                                               u8"&Log in...",
                                               u8"&Free controller",
                                               u8"E&xit",
                                               u8"&Reports",
                                               u8"PVQR82 Goods Receipt List",
                                               u8"PVQR82 Goods Receipt List (modal)",
                                               u8"&My Reports",
                                               u8"My Messa&ges"};
  const LanguageCase cases[] = {
      // GB on a GB system, and on a Big5 one.
      {"936", 936, u8"VRK 桌面", gb, u8" 用户 WLANG   公司 VRK   数据库 VRKDEMO", u8" 未读消息 0"},
      {"936", 950, u8"VRK 桌面", gb, u8" 用户 WLANG   公司 VRK   数据库 VRKDEMO", u8" 未读消息 0"},
      // Big5 on a Big5 system, and on a GB one.
      {"950", 950, u8"VRK 桌面", big5, u8" 用戶 WLANG   公司 VRK   數據庫 VRKDEMO",
       u8" 未讀消息 0"},
      {"950", 936, u8"VRK 桌面", big5, u8" 用戶 WLANG   公司 VRK   數據庫 VRKDEMO",
       u8" 未讀消息 0"},
      // English on an English system.
      {"437", 437, u8"VRK Desktop", english, u8" User WLANG   Company VRK   Database VRKDEMO",
       u8" Unread messages 0"},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(std::string(c.UICodePage) + " on " + std::to_string(c.SystemCodePage));
    TfrmDesktop& window = Open(c.UICodePage, c.SystemCodePage);
    EXPECT_EQ(window.Handle()->windowTitle().toStdString(), Utf8(c.Title));
    std::vector<std::string> menus;
    for (const char8_t* text : c.Menus) menus.push_back(Utf8(text));
    EXPECT_EQ(MenuTexts(window), menus);
    EXPECT_EQ(Shown(window.lblLogin, window.lblLogin->Caption()), Utf8(c.Login));
    EXPECT_EQ(Shown(window.lblMessages, window.lblMessages->Caption()), Utf8(c.Unread));
    // The server now makes this user's jobs in that language.
    EXPECT_EQ(suitedb::Database::Open(DesktopHostTest::DatabaseFile())
                  .QueryText("SELECT code_page FROM user_code_page WHERE user_id = 'WLANG'", {}),
              c.UICodePage);
    TearDown();
  }
}

TEST_F(MainWindowTest, KeepsTheLogPaneForTheScriptedMode) {
  TfrmDesktop& window = Open("936", 936);
  // The menu bar on top, the login line below it.
  EXPECT_EQ(window.mbMain->Top(), 0);
  EXPECT_EQ(window.lblLogin->Top(), window.mbMain->Height());
  // As a user sees it: no pane of notices.
  EXPECT_FALSE(window.memLog->Visible());
  desktop_->Log("notice 256 created");
  EXPECT_EQ(window.memLog->Lines()->Count(), 0);

  window.SetDeveloperLog(true);
  EXPECT_TRUE(window.memLog->Visible());
  desktop_->Log("notice 256 created");
  ASSERT_EQ(window.memLog->Lines()->Count(), 1);
  EXPECT_EQ(window.memLog->Lines()->Get(0), "notice 256 created");
}

// 系统 → 登录: the sign-in dialog with the desktop's attempt; the names the
// attempt leaves become the login, and one left without signing in changes
// nothing.
TEST_F(MainWindowTest, SigningInAgainFromTheMenuTakesTheNamesTheServerGives) {
  TfrmDesktop& window = Open("936", 936);
  std::vector<std::string> lines;
  desktop_->OnLog = [&](const std::string& line) { lines.push_back(line); };
  desktop_->SetSignInAttempt([](DesktopHost::TLogin& login, std::string& password) {
    if (password != "right") return std::string("用户或密码错误");
    login.UserID = "U001";  // typed "u001"
    return std::string();
  });
  const struct {
    const char* What;
    std::vector<std::string> Typed;  // user, password
    const char* UserAfter;
  } cases[] = {
      {"left with Esc after a refusal", {"u001", "wrong"}, "WLANG"},
      {"signed in", {"u001", "right"}, "U001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    vcl::Application->SetModalHook([&](vcl::TCustomForm& shown) {
      auto& form = dynamic_cast<DesktopHost::TfrmSignIn&>(shown);
      EXPECT_EQ(form.edCompany->Text(), "VRK");  // prefilled from the login
      form.edUser->SetText(c.Typed[0]);
      form.edPassword->SetText(c.Typed[1]);
      vcl::SimulateKey(form.edPassword, vcl::VK_RETURN);
      if (form.ModalResult() == vcl::mrNone) vcl::SimulateKey(form.edPassword, vcl::VK_ESCAPE);
    });
    window.miLogin->Click();
    vcl::Application->SetModalHook(nullptr);
    EXPECT_EQ(desktop_->Host().Login().UserID, c.UserAfter);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"login \"U001\" \"VRK\" \"VRKDEMO\""}));
  EXPECT_EQ(Shown(window.lblLogin, window.lblLogin->Caption()),
            Utf8(u8" 用户 U001   公司 VRK   数据库 VRKDEMO"));
}

}  // namespace
