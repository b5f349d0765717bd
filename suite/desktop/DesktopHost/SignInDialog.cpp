/*
 * Builds the sign-in form from a table of parts, then replaces each GB caption with its English
 * one when the interface asks for English. AskSignIn creates the form, prefills it from the login
 * and runs it modally. On OK, btnOkClick passes the typed login and password to the attempt and
 * then wipes the password. A refusal is shown on the form and the dialog stays open; success
 * stores the login the attempt left and closes with mrOk. The last-login file functions read and
 * write the non-secret names as "Key=value" lines.
 */
#include "suite/desktop/DesktopHost/SignInDialog.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/WindowTable.h"
#include "suite/desktop/DesktopHost/MainWindow.h"
#include "suite/server/identity/Users.h"

namespace DesktopHost {

namespace {

using F = TfrmSignIn;

// clang-format off
const WindowTable::Part<F> kParts[] = {
    // part, parent, caption, place, hint, settings, handlers, tab order
    {VK_PART(F, lblUser), "", "用户", {16, 18, 70, 20}},
    {VK_PART(F, edUser), "", nullptr, {96, 14, 208, 22}, nullptr, {}, {}, 0},
    {VK_PART(F, lblPassword), "", "密码", {16, 48, 70, 20}},
    {VK_PART(F, edPassword), "", nullptr, {96, 44, 208, 22}, nullptr, {"PasswordChar=*"}, {}, 1},
    {VK_PART(F, lblCompany), "", "公司", {16, 78, 70, 20}},
    {VK_PART(F, edCompany), "", nullptr, {96, 74, 208, 22}, nullptr, {}, {}, 2},
    {VK_PART(F, lblDbName), "", "数据库", {16, 108, 70, 20}},
    {VK_PART(F, edDbName), "", nullptr, {96, 104, 208, 22}, nullptr, {}, {}, 3},
    {VK_PART(F, lblMessage), "", "", {16, 134, 288, 32}, nullptr, {"WordWrap=True"}},
    {VK_PART(F, btnOk), "", "确定", {134, 172, 80, 26}, nullptr, {"Default=True"},
     {VK_ON(F, OnClick, btnOkClick)}, 4},
    {VK_PART(F, btnCancel), "", "取消", {224, 172, 80, 26}, nullptr,
     {"Cancel=True", "ModalResult=2"}, {}, 5},
};

// The captions of an English interface, by part.
const struct {
  // Looked up with FindComponent once the table is built, so each name must be one of the parts in
  // kParts.
  const char* Name;
  const char* English;
} kEnglish[] = {
    {"lblUser", "User"}, {"lblPassword", "Password"}, {"lblCompany", "Company"},
    {"lblDbName", "Database"}, {"btnOk", "OK"}, {"btnCancel", "Cancel"},
};
// clang-format on

}  // namespace

// The function-local static is built on the first call and shared after that. It names TForm's
// info as the base and publishes btnOkClick under its own name.
const vcl::TClassInfo* TfrmSignIn::StaticClassInfo() {
  using P = vcl::PropBuilder<TfrmSignIn>;
  static const vcl::TClassInfo info("TfrmSignIn", vcl::TForm::StaticClassInfo(), {},
                                    {
                                        P::PublishedMethod<&TfrmSignIn::btnOkClick>("btnOkClick"),
                                    });
  return &info;
}

TfrmSignIn::TfrmSignIn(vcl::TComponent* owner, TSignInAttempt attempt)
    : TForm(owner), attempt_(std::move(attempt)) {
  const TInterfaceText text(this);
  SetName("frmSignIn");
  SetCaption(text("登录", "Sign In"));
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poScreenCenter);
  SetClientWidth(320);
  SetClientHeight(210);
  // Build runs before the English loop and the font change because it creates the parts and fills
  // the fields those steps use, such as lblMessage.
  WindowTable::Build(*this, kParts);
  for (const auto& part : kEnglish) {
    auto* control = dynamic_cast<vcl::TControl*>(FindComponent(part.Name));
    // The table's caption is the GB text, so text() keeps it or swaps in the English one, and each
    // caption is written only once.
    control->SetCaption(text(control->Caption(), part.English));
  }
  lblMessage->Font()->SetColor(vcl::clRed);
}

void TfrmSignIn::Prefill(const TLogin& login) {
  edUser->SetText(login.UserID);
  // The password field is emptied on every prefill, so a password typed earlier never carries over
  // into a new showing.
  edPassword->Clear();
  edCompany->SetText(login.CompanyID);
  edDbName->SetText(login.DbName);
  // Example: a login with an empty UserID puts the focus on edUser; one with "U001" puts it on
  // edPassword.
  SetActiveControl(login.UserID.empty() ? edUser : edPassword);
}

// The password is not part of TLogin; it is only read inside btnOkClick.
TLogin TfrmSignIn::Login() const { return {edUser->Text(), edCompany->Text(), edDbName->Text()}; }

void TfrmSignIn::btnOkClick(vcl::TObject* /*sender*/) {
  std::string password = edPassword->Text();
  // The field is emptied before the attempt runs, so it is already empty whether the attempt signs
  // in, refuses or throws.
  edPassword->Clear();
  std::string refusal;
  TLogin login = Login();
  try {
    refusal = attempt_(login, password);
  } catch (const std::exception& e) {
    // A thrown error becomes the refusal text, so an unreachable server is shown in lblMessage and
    // the dialog stays open like any refusal.
    refusal = ErrorText(e);
  }
  // Runs on every path after the attempt returns or throws, so the local copy is wiped before
  // anything else happens.
  identity::Wipe(password);
  // An empty refusal also clears a message left by an earlier failed try.
  lblMessage->SetCaption(refusal);
  if (refusal.empty()) {
    // The attempt takes the login by reference and may rewrite it, for example typed "u001" to the
    // server's "U001"; that rewritten login is what SignedIn returns.
    signedIn_ = login;
    SetModalResult(vcl::mrOk);
    return;
  }
  // Another try starts from the password; what was wrong is not told.
  if (edPassword->CanFocus()) edPassword->SetFocus();
}

bool AskSignIn(TLogin& login, const TSignInAttempt& attempt) {
  // The form has no owner, so this function frees it itself after the modal loop ends.
  auto* form = vcl::Create<TfrmSignIn>(nullptr, attempt);
  form->Prefill(login);
  const bool signedIn = form->ShowModal() == vcl::mrOk;
  // Login is changed only when the attempt signed in; after a cancel the caller's login stays as
  // it was.
  if (signedIn) login = form->SignedIn();
  form->Free();
  return signedIn;
}

std::string LastLoginFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An empty variable counts as unset. Example: XDG_CONFIG_HOME=/cfg gives
  // /cfg/vrk/vkdesk-login.ini.
  if (config && *config) return std::string(config) + "/vrk/vkdesk-login.ini";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/vrk/vkdesk-login.ini";
  // An empty name tells both ReadLastLogin and WriteLastLogin to do nothing.
  return {};
}

void ReadLastLogin(const std::string& file, TLogin& login) {
  if (file.empty()) return;
  // If the file cannot be opened, the stream fails, the loop below never runs and Login keeps
  // every field.
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // Removes the carriage return left by CRLF line endings, so "User=U001\r" still reads as U001.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // The split is at the first '=', so a value can itself contain '='. Unknown keys are ignored,
    // and when a key appears twice the later line wins.
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "User") login.UserID = value;
    if (key == "Company") login.CompanyID = value;
    if (key == "Database") login.DbName = value;
  }
}

bool WriteLastLogin(const std::string& file, const TLogin& login) {
  if (file.empty()) return false;
  std::error_code ignored;
  // Errors while making the folder are ignored on purpose; a folder that is still missing shows up
  // as a failed open of the stream below.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
  // trunc replaces the whole file, so a field left empty is written as an empty value rather than
  // keeping the old one.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "User=" << login.UserID << "\nCompany=" << login.CompanyID << "\nDatabase=" << login.DbName
      << "\n";
  return static_cast<bool>(out);
}

}  // namespace DesktopHost
