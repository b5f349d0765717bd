// The sign-in dialog driven from the keyboard alone, as a user meets it:
// typed into whatever has the focus, Tab between the fields, Enter to sign
// in, Esc to leave; a refusal shown in the dialog with the password emptied
// and focused; and the file that keeps the last sign-in.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Simulate.h"
#include "suite/desktop/DesktopHost/SignInDialog.h"
#include "suite/desktop/DesktopHost/test/Installation.h"

namespace {

using DesktopHost::TfrmSignIn;
using DesktopHost::TLogin;

constexpr char kRefused[] = "用户或密码错误";

// What a step of a case found in the dialog after a refusal.
struct Seen {
  std::string Message;
  std::string Password;
  std::string Focused;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << "{" << DesktopHost::ToUtf8(seen.Message) << ", \"" << seen.Password << "\", "
             << seen.Focused << "}";
}

std::string NameOf(vcl::TWinControl* control) { return control ? control->Name() : "nil"; }

// Keys go to the control that has the focus, as a keyboard's do:
// "Tab", "Shift+Tab", "Enter", "Esc", "look" (what the dialog shows now
// is recorded) or text typed.
void Press(TfrmSignIn& form, const std::string& step, std::vector<Seen>& seen) {
  vcl::TWinControl* focused = form.ActiveControl();
  ASSERT_NE(focused, nullptr) << step;
  if (step == "Tab")
    vcl::SimulateKey(focused, vcl::VK_TAB);
  else if (step == "Shift+Tab")
    vcl::SimulateKey(focused, vcl::VK_TAB, vcl::ssShift);
  else if (step == "Enter")
    vcl::SimulateKey(focused, vcl::VK_RETURN);
  else if (step == "Esc")
    vcl::SimulateKey(focused, vcl::VK_ESCAPE);
  else if (step == "look")
    seen.push_back({form.lblMessage->Caption(), form.edPassword->Text(), NameOf(focused)});
  else
    vcl::SimulateText(focused, step);
}

TEST(SignInDialog, IsAnsweredFromTheKeyboardAlone) {
  // The attempt behind the dialog: "right" is the password; the server
  // gives its names in its own case.
  std::vector<std::string> attempts;
  const DesktopHost::TSignInAttempt attempt = [&](TLogin& login, std::string& password) {
    attempts.push_back(login.UserID + "|" + password + "|" + login.CompanyID + "|" + login.DbName);
    const bool right = password == "right";
    password.assign(password.size(), '\0');
    if (login.UserID == "down") throw platform::EOleError("the server cannot be reached");
    if (!right) return std::string(kRefused);
    for (char& c : login.UserID) c = static_cast<char>(std::toupper(c));
    return std::string();
  };
  const TLogin prefilled = {"U001", "VRK", "VRKDEMO"};
  struct Case {
    const char* What;
    TLogin Prefill;
    std::vector<std::string> Steps;
    bool SignedIn;
    std::vector<std::string> Attempts;
    std::vector<Seen> Shown;
    TLogin Result;  // when signed in
  } cases[] = {
      {"empty user: typed user, Tab, password, Enter",
       {"", "VRK", "VRKDEMO"},
       {"look", "u002", "Tab", "right", "Enter"},
       true,
       {"u002|right|VRK|VRKDEMO"},
       {{"", "", "edUser"}},
       {"U002", "VRK", "VRKDEMO"}},
      {"prefilled user: the password has the focus",
       prefilled,
       {"right", "Enter"},
       true,
       {"U001|right|VRK|VRKDEMO"},
       {},
       {"U001", "VRK", "VRKDEMO"}},
      {"a wrong password, then the right one",
       prefilled,
       {"wrong", "Enter", "look", "right", "Enter"},
       true,
       {"U001|wrong|VRK|VRKDEMO", "U001|right|VRK|VRKDEMO"},
       {{kRefused, "", "edPassword"}},
       {"U001", "VRK", "VRKDEMO"}},
      {"a refusal from another field: the focus goes back to the password",
       prefilled,
       {"wrong", "Tab", "Tab", "look", "Enter", "look"},
       false,
       {"U001|wrong|VRK|VRKDEMO"},
       {{"", "wrong", "edDbName"}, {kRefused, "", "edPassword"}},
       {}},
      {"company and database typed over, in tab order",
       {"", "", ""},
       {"U003", "Tab", "right", "Tab", "ABC", "Tab", "ABCDB", "Tab", "look", "Enter"},
       true,
       {"U003|right|ABC|ABCDB"},
       {{"", "right", "btnOk"}},
       {"U003", "ABC", "ABCDB"}},
      {"Shift+Tab goes back to the user",
       prefilled,
       {"Shift+Tab", "look"},
       false,
       {},
       {{"", "", "edUser"}},
       {}},
      {"Esc leaves without signing in", prefilled, {"wr", "Esc"}, false, {}, {}, {}},
      {"Esc after a refusal",
       prefilled,
       {"wrong", "Enter", "Esc"},
       false,
       {"U001|wrong|VRK|VRKDEMO"},
       {},
       {}},
      {"a server that cannot be reached is said in the dialog",
       {"down", "VRK", "VRKDEMO"},
       {"right", "Enter", "look", "Esc"},
       false,
       {"down|right|VRK|VRKDEMO"},
       {{"the server cannot be reached", "", "edPassword"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    attempts.clear();
    std::vector<Seen> seen;
    bool masked = false;
    vcl::Application->SetModalHook([&](vcl::TCustomForm& shown) {
      auto& form = dynamic_cast<TfrmSignIn&>(shown);
      auto* edit = qobject_cast<QLineEdit*>(form.edPassword->FocusWidget());
      masked = edit && edit->echoMode() == QLineEdit::Password;
      for (const std::string& step : c.Steps) {
        if (form.ModalResult() != vcl::mrNone) break;
        Press(form, step, seen);
      }
      // A dialog left open by its steps is left as Esc leaves it.
      if (form.ModalResult() == vcl::mrNone) form.SetModalResult(vcl::mrCancel);
    });
    TLogin login = c.Prefill;
    const bool signedIn = DesktopHost::AskSignIn(login, attempt);
    vcl::Application->SetModalHook(nullptr);
    EXPECT_TRUE(masked);
    EXPECT_EQ(signedIn, c.SignedIn);
    EXPECT_EQ(attempts, c.Attempts);
    EXPECT_EQ(seen, c.Shown);
    if (c.SignedIn) {
      EXPECT_EQ(login.UserID, c.Result.UserID);
      EXPECT_EQ(login.CompanyID, c.Result.CompanyID);
      EXPECT_EQ(login.DbName, c.Result.DbName);
    } else {
      EXPECT_EQ(login.UserID, c.Prefill.UserID);
    }
  }
}

TEST(SignInDialog, KeepsTheLastSignInWithoutAPassword) {
  const std::string file = DesktopHostTest::Home() + "config/vrk/vkdesk-login.ini";
  std::filesystem::remove(file);
  TLogin login = {"DS", "VRK", "VRKDEMO"};
  // Nothing kept yet: the login stays as it was.
  DesktopHost::ReadLastLogin(file, login);
  EXPECT_EQ(login.UserID, "DS");
  ASSERT_TRUE(DesktopHost::WriteLastLogin(file, {"U004", "ABC", "ABCDB"}));
  DesktopHost::ReadLastLogin(file, login);
  EXPECT_EQ(login.UserID, "U004");
  EXPECT_EQ(login.CompanyID, "ABC");
  EXPECT_EQ(login.DbName, "ABCDB");
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "User=U004\nCompany=ABC\nDatabase=ABCDB\n");
}

}  // namespace
