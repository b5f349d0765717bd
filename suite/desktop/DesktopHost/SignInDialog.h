#pragma once

#include <functional>
#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "suite/desktop/DesktopHost/PluginHost.h"

namespace DesktopHost {

/* Signs in with the login and the password typed (wiping it): "" when
   signed in (Login then holds the names as the server has them), else the
   text for the user (GB) why not. May raise (the server cannot be
   reached); the dialog shows the error's text the same way. */
using TSignInAttempt = std::function<std::string(TLogin& login, std::string& password)>;

/* The sign-in dialog (frmSignIn): user, password (shown masked), company
   and database, in this tab order, then 确定 and 取消. Enter signs in
   through the attempt; Esc or 取消 leaves (mrCancel). A refusal is shown in
   the dialog (lblMessage) in the server's words, which never say whether
   the user or the password was wrong; the password is emptied and focused
   and the dialog stays open for another try. Once signed in it closes with
   mrOk. The texts follow the interface's language as the main window's. */
class TfrmSignIn : public vcl::TForm {
  VCL_CLASS_INFO()
 public:
  TfrmSignIn(vcl::TComponent* owner, TSignInAttempt attempt);

  vcl::TLabel* lblUser = nullptr;
  vcl::TEdit* edUser = nullptr;
  vcl::TLabel* lblPassword = nullptr;
  vcl::TEdit* edPassword = nullptr;
  vcl::TLabel* lblCompany = nullptr;
  vcl::TEdit* edCompany = nullptr;
  vcl::TLabel* lblDbName = nullptr;
  vcl::TEdit* edDbName = nullptr;
  vcl::TLabel* lblMessage = nullptr;
  vcl::TButton* btnOk = nullptr;
  vcl::TButton* btnCancel = nullptr;

  /* Puts the login in the fields (the password empty) and the focus on
     the first field to fill: the user when it is empty, else the
     password. */
  void Prefill(const TLogin& login);
  /* The login as typed. */
  TLogin Login() const;
  /* The login as the attempt that signed in left it. */
  const TLogin& SignedIn() const { return signedIn_; }

  void btnOkClick(vcl::TObject* sender);

 private:
  TSignInAttempt attempt_;
  TLogin signedIn_;
};

/* Shows the sign-in dialog modally, prefilled from Login. True once the
   attempt signed in (Login then holds the names as the attempt left
   them); false when the user left it. */
bool AskSignIn(TLogin& login, const TSignInAttempt& attempt);

/* Where the last sign-in of this system user is kept, to prefill the
   dialog next time: $XDG_CONFIG_HOME/vrk/vkdesk-login.ini, else
   $HOME/.config/vrk/vkdesk-login.ini ("" when neither is set). */
std::string LastLoginFile();
/* The user, company and database of the file ("User=", "Company=",
   "Database=" lines); what it does not hold (or a missing file) leaves
   Login as it is. */
void ReadLastLogin(const std::string& file, TLogin& login);
/* Writes them (never a password), making the folder; false when the file
   cannot be written. */
bool WriteLastLogin(const std::string& file, const TLogin& login);

}  // namespace DesktopHost
