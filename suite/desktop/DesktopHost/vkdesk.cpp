// vkdesk: the suite's desktop host. It opens the report program PVQR82 from
// its menu (loading PVQR82C.dll by path and driving its controller) and logs
// every notice; with --script it replays a scenario headless instead.
//
//   vkdesk [--user U] [--company C] [--db D] [--password-stdin] [--compat]
//          [--modules DIR] [--open CODE] [--modal] [--screenshot FILE [--delay MS]]
//   vkdesk --script FILE|- [--user U] [--company C] [--db D] [--password-stdin]
//          [--compat] [--modal]
//
// The user signs in with a password: VK_PASSWORD, or with --password-stdin
// the first line of standard input (a scenario read from standard input
// follows it); never an argument. With a user and a password vkdesk signs
// in without asking (a refusal: its text on standard error, exit status 2);
// otherwise the sign-in dialog asks, prefilled from the arguments or the
// last sign-in. The scripted mode takes DS / VRK / VRKDEMO by default and
// needs the password. --compat opens the compatibility build of the program
// (compat/ beside this program). The registry file is VRK_REGISTRY, as
// scripts/install.sh prints it.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "outside/AppServer.h"
#include "outside/Automation.h"
#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "suite/desktop/DesktopHost/Desktop.h"
#include "suite/desktop/DesktopHost/MainWindow.h"
#include "suite/desktop/DesktopHost/Scenario.h"
#include "suite/desktop/DesktopHost/Screenshot.h"
#include "suite/desktop/DesktopHost/SignInDialog.h"
#include "suite/desktop/PilgarWorkCenter/UserSession.h"
#include "suite/desktop/PilgarWorkCenter/WorkCenter.h"
#include "suite/server/identity/Users.h"

namespace {

using namespace DesktopHost;

struct Options {
  TLogin Login;
  bool HaveUser = false, HaveCompany = false, HaveDb = false;
  bool PasswordStdin = false;
  bool Compat = false;
  std::string Modules;
  std::string Open;
  bool Modal = false;
  std::string Script;
  std::string Screenshot;
  int Delay = 1500;
};

int Usage(const char* message) {
  std::fprintf(stderr,
               "vkdesk: %s\n"
               "usage: vkdesk [--user U] [--company C] [--db D] [--password-stdin] [--compat]\n"
               "              [--modules DIR] [--open CODE] [--modal] [--screenshot FILE "
               "[--delay MS]]\n"
               "       vkdesk --script FILE|- [--user U] [--company C] [--db D] "
               "[--password-stdin]\n"
               "              [--compat] [--modal]\n"
               "the password: VK_PASSWORD, or the first line of standard input with "
               "--password-stdin\n",
               message);
  return 2;
}

bool ReadOptions(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string delay;
    if (arg == "--user") {
      if (!value(options.Login.UserID)) return false;
      options.HaveUser = true;
    } else if (arg == "--company") {
      if (!value(options.Login.CompanyID)) return false;
      options.HaveCompany = true;
    } else if (arg == "--db") {
      if (!value(options.Login.DbName)) return false;
      options.HaveDb = true;
    } else if (arg == "--password-stdin") {
      options.PasswordStdin = true;
    } else if (arg == "--password" || arg.rfind("--password=", 0) == 0) {
      // Not even looked at: a command line is seen by every user of the
      // machine.
      error = "a password is never taken as an argument: set VK_PASSWORD or use --password-stdin";
      return false;
    } else if (arg == "--compat") {
      options.Compat = true;
    } else if (arg == "--modal") {
      options.Modal = true;
    } else if (arg == "--modules") {
      if (!value(options.Modules)) return false;
    } else if (arg == "--open") {
      if (!value(options.Open)) return false;
    } else if (arg == "--script") {
      if (!value(options.Script)) return false;
    } else if (arg == "--screenshot") {
      if (!value(options.Screenshot)) return false;
    } else if (arg == "--delay") {
      if (!value(delay)) return false;
      options.Delay = platform::StrToIntDef(delay, -1);
      if (options.Delay < 0) {
        error = "--delay takes milliseconds";
        return false;
      }
    } else {
      error = "unknown argument " + arg;
      return false;
    }
  }
  return true;
}

// The suite's texts are GB: unless the environment names a code page, the
// desktop runs with the GB system code page, as the suite's machines do.
void ChooseCodePage() {
  if (std::getenv("VRK_CODEPAGE")) return;
  const int fromLocale =
      platform::CodePageFromEnvironment([](const char* name) { return std::getenv(name); });
  if (fromLocale == platform::CP_OEM_US) ::setenv("VRK_CODEPAGE", "936", 1);
}

bool ReadScript(const std::string& file, std::string& text) {
  if (file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

// Signs in with the login and password (wiped) through UserSession; "" when
// signed in, Login then holding the names as the server has them, else the
// text for the user.
std::string SignIn(pilgarwc::UserSession& signIn, TLogin& login, std::string& password) {
  const std::string refusal = signIn.SignIn(login.UserID, password, login.CompanyID, login.DbName);
  if (!refusal.empty()) return refusal;
  login = {signIn.UserId(), signIn.CompanyId(), signIn.DbName()};
  return {};
}

// The desktop itself, once the Qt application exists: sign-in, host object,
// main window, and the scenario or the event loop. Returns the exit code.
int RunDesktop(const Options& options, std::string& password,
               const std::vector<TScenario::TLine>& lines) {
  const bool scripted = !options.Script.empty();
  // Who signs in: the command line, else the sign-in dialog prefilled from
  // the last sign-in (the scripted mode takes the demonstration company's
  // administrator).
  TLogin login = {"DS", "VRK", "VRKDEMO"};
  if (!scripted) ReadLastLogin(LastLoginFile(), login);
  if (options.HaveUser) login.UserID = options.Login.UserID;
  if (options.HaveCompany) login.CompanyID = options.Login.CompanyID;
  if (options.HaveDb) login.DbName = options.Login.DbName;

  pilgarwc::UserSession signIn;
  const TSignInAttempt attempt = [&signIn](TLogin& who, std::string& typed) {
    return SignIn(signIn, who, typed);
  };
  if (scripted || (options.HaveUser && !password.empty())) {
    std::string refusal;
    try {
      refusal = SignIn(signIn, login, password);
    } catch (const std::exception& e) {
      identity::Wipe(password);
      std::fprintf(stderr, "vkdesk: cannot sign in: %s\n", ToUtf8(ErrorText(e)).c_str());
      return 1;
    }
    if (!refusal.empty()) {
      std::fprintf(stderr, "vkdesk: sign-in refused for %s: %s\n", login.UserID.c_str(),
                   ToUtf8(refusal).c_str());
      return 2;
    }
  } else {
    identity::Wipe(password);
    // Cancel ends the desktop.
    if (!AskSignIn(login, attempt)) return 0;
  }
  if (!scripted) WriteLastLogin(LastLoginFile(), login);
  // The web-report addresses the program opens are signed by the report
  // server for the signed-in user: the site serves nothing else.
  Outside::SetWebAddressSigner(Outside::SignThroughAppServer);
  // The company portal answers its users only with the server's ticket.
  Outside::SetPortalTicketSource(Outside::PortalTicketFromAppServer);

  platform::DispatchPtr hostObject;
  try {
    pilgarwc::RegisterHostObject();
    hostObject = pilgarwc::NewHostObject();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vkdesk: no host object: %s\n", ToUtf8(ErrorText(e)).c_str());
    return 1;
  }

  std::string modules = options.Modules.empty() ? platform::ProgramFolder() : options.Modules;
  if (options.Compat) modules = platform::IncludeTrailingPathDelimiter(modules) + "compat";
  TDesktop desktop(hostObject, login, modules);
  desktop.SetSignInAttempt(attempt);
  desktop.Log("signed in " + Quoted(login.UserID) + " " + Quoted(login.CompanyID) + " " +
              Quoted(login.DbName));

  auto* window = vcl::Create<TfrmDesktop>(nullptr, desktop);
  // The log pane is for the scripted mode; a user sees notices as they
  // happen on standard output only.
  window->SetDeveloperLog(scripted);
  vcl::Application->SetMainForm(window);
  window->Show();
  desktop.Host().SetMainWindow(static_cast<DLLBaseCtrller::HWND>(window->Handle()->winId()));
  vcl::Application->ProcessMessages();

  int exitCode = 0;
  if (scripted) {
    TScenario scenario(desktop, window, options.Modal);
    exitCode = scenario.Run(lines);
  } else {
    if (!options.Open.empty()) {
      const std::string code = options.Open;
      const bool modal = options.Modal;
      QTimer::singleShot(0, [window, code, modal] { window->OpenProgram(code, modal); });
    }
    if (!options.Screenshot.empty()) {
      const std::string file = options.Screenshot;
      QTimer::singleShot(options.Delay, [&desktop, file, &exitCode] {
        std::string reason;
        if (SaveScreenshot(file, reason)) {
          desktop.Log("screenshot " + file);
        } else {
          desktop.Log("error " + Quoted(reason));
          exitCode = 1;
        }
        vcl::Application->Terminate();
      });
    }
    vcl::Application->Run();
  }
  desktop.OnLog = nullptr;
  desktop.Host().FreeController();
  if (vcl::IsLiveComponent(window)) window->Free();
  vcl::Application->ProcessMessages();
  signIn.SignOut();
  return exitCode;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Qt paints large areas with threads of its GUI library's own pool, which
// the program cannot join. A scenario that ends right after painting can end
// while such a thread is still being set up or torn down; its data,
// allocated inside Qt, is then reported as lost. This program's leak check
// (only this program's) leaves out what is allocated through Qt's core
// library, so a leak made inside an event handler goes unreported here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6Core.so\n"; }
#endif

// The password the caller gave: the first line of standard input with
// --password-stdin, else VK_PASSWORD, taken out of the environment so that
// the programs this one starts do not see it. "" when none was given.
std::string TakePassword(const Options& options) {
  std::string password;
  if (options.PasswordStdin) {
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
  }
  if (char* given = std::getenv("VK_PASSWORD")) {
    password = given;
    // Overwritten where it was (the process's first environment block is
    // readable in /proc as long as the process runs), then taken out.
    for (volatile char* c = given; *c; ++c) *c = 'x';
    ::unsetenv("VK_PASSWORD");
  }
  return password;
}

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ReadOptions(argc, argv, options, error)) return Usage(error.c_str());
  const bool scripted = !options.Script.empty();
  std::string password = TakePassword(options);
  if (scripted && password.empty()) {
    std::fprintf(stderr,
                 "vkdesk: the scripted mode signs in without asking and needs the password: "
                 "set VK_PASSWORD or use --password-stdin\n");
    return 2;
  }

  std::vector<TScenario::TLine> lines;
  if (scripted) {
    std::string text;
    if (!ReadScript(options.Script, text)) {
      identity::Wipe(password);
      return Usage(("cannot read " + options.Script).c_str());
    }
    if (!TScenario::Parse(text, lines, error)) {
      identity::Wipe(password);
      std::fprintf(stderr, "vkdesk: %s: %s\n", options.Script.c_str(), error.c_str());
      return 2;
    }
    // Headless unless the caller chose a platform (to watch it on a display).
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  ChooseCodePage();
  // The Qt application is this program's, so that it goes (with the fonts
  // and settings it holds) before the program ends.
  auto qtApplication = std::make_unique<QApplication>(argc, argv);
  vcl::Application->Initialize(argc, argv);
  vcl::Application->SetTitle("VRK");

  const int exitCode = RunDesktop(options, password, lines);
  // Everything of the desktop is gone by now; the Qt application goes last.
  qtApplication.reset();
  return exitCode;
}
