#pragma once

#include <memory>
#include <string>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "suite/desktop/DesktopHost/Desktop.h"

namespace CodeConverter {
class TCodeConverter;
}

class QTimer;

namespace DesktopHost {

class TReportLink;
class TfrmMyReports;
class TfrmMyMessages;

/* A menu bar showing a main menu: each top item is a drop-down menu whose
   entries run their items' Click (entries are enabled as the items are
   when the menu opens). Sub-items of entries are not shown. */
class TMenuBar : public vcl::TWinControl {
  VCL_CLASS_INFO()
 public:
  explicit TMenuBar(vcl::TComponent* owner);
  vcl::TMainMenu* Menu() const { return menu_; }
  /* Takes effect when the bar's widget is made. */
  void SetMenu(vcl::TMainMenu* menu) { menu_ = menu; }

 protected:
  QWidget* CreateWidget(QWidget* parentWidget) override;

 private:
  vcl::TMainMenu* menu_ = nullptr;
};

/* The host's own texts in the interface's language, as the program's
   windows show theirs: the GB text for the interface code page "936", the
   same converted to Big5 through the suite's conversion (the converter
   "VkConverter" it gives Form) for "950", the English text for "437". The
   code pages are the client settings' (BrantorC.ini, [CodePage]) when it is
   made. Form's font gets the character set the texts are in (GB2312 for an
   English interface too, so that Chinese data stays readable); its
   controls follow it. Without the conversion library the texts stay GB. */
class TInterfaceText {
 public:
  explicit TInterfaceText(vcl::TCustomForm* form);
  const std::string& UICodePage() const { return uiCodePage_; }
  /* Gb (GB) or English as the interface shows it. */
  std::string operator()(const std::string& gb, const std::string& english) const;

 private:
  CodeConverter::TCodeConverter* converter_ = nullptr;  // owned by the form
  std::string uiCodePage_ = "936";
  bool big5_ = false;
};

/* The desktop host's main window: the suite's menu (系统: sign in again
   through the sign-in dialog and the desktop's attempt, free the
   controller, exit; 报表: the goods-receipt list, modeless or modal, and
   the windows 我的报表 and 我的消息 of the user logged in), the log pane with
   every notice, result and error, and the status line with the user's
   unread messages ("未读消息 N", read again every UnreadInterval() ms, at a
   login and when a message is marked read; a click opens 我的消息). */
class TfrmDesktop : public vcl::TForm {
  VCL_CLASS_INFO()
 public:
  TfrmDesktop(vcl::TComponent* owner, TDesktop& desktop);

  vcl::TMainMenu* mnMain = nullptr;
  vcl::TMenuItem* miSystem = nullptr;
  vcl::TMenuItem* miLogin = nullptr;
  vcl::TMenuItem* miFreeController = nullptr;
  vcl::TMenuItem* miExit = nullptr;
  vcl::TMenuItem* miReport = nullptr;
  vcl::TMenuItem* miPVQR82 = nullptr;
  vcl::TMenuItem* miPVQR82Modal = nullptr;
  vcl::TMenuItem* miMyReports = nullptr;
  vcl::TMenuItem* miMyMessages = nullptr;
  TMenuBar* mbMain = nullptr;
  vcl::TLabel* lblLogin = nullptr;
  vcl::TMemo* memLog = nullptr;
  vcl::TLabel* lblMessages = nullptr;

  /* Opens a program from the menu: brings an existing window to the front,
     else opens it (TDesktop::Open). */
  void OpenProgram(const std::string& programCode, bool modal);
  /* Appends a UTF-8 line to the log pane. */
  void AddLog(const std::string& utf8Line);
  /* Whether the log pane shows, with every line of the desktop's log (the
     scripted mode's view); off, as a user sees the window, by default. */
  void SetDeveloperLog(bool on);
  const TInterfaceText& Text() const { return text_; }
  /* Shows who is logged in. */
  void ShowLogin();
  /* Reads the user's unread messages and shows their count (a failure
     shows that the count is unknown). */
  void ShowUnreadCount();
  /* The host window (我的报表, 我的消息) the last menu command brought up,
     while it is open; nullptr after a program was opened. The scripted
     mode drives it as the current window. */
  vcl::TCustomForm* FrontWindow() const;
  void ForgetFrontWindow() { front_ = nullptr; }
  /* How often the unread count is read again, in ms (30000). */
  static constexpr int UnreadInterval() { return 30000; }

  void miLoginClick(vcl::TObject* sender);
  void miFreeControllerClick(vcl::TObject* sender);
  void miExitClick(vcl::TObject* sender);
  void miPVQR82Click(vcl::TObject* sender);
  void miPVQR82ModalClick(vcl::TObject* sender);
  void miMyReportsClick(vcl::TObject* sender);
  void miMyMessagesClick(vcl::TObject* sender);
  void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);

  ~TfrmDesktop() override;

 private:
  vcl::TMenuItem* AddItem(vcl::TMenuItem* parent, const char* name, const std::string& caption,
                          vcl::TNotifyEvent onClick);
  TDesktop& desktop_;
  TInterfaceText text_;
  std::shared_ptr<TReportLink> reports_;
  TfrmMyReports* myReports_ = nullptr;
  TfrmMyMessages* myMessages_ = nullptr;
  vcl::TCustomForm* front_ = nullptr;
  std::unique_ptr<QTimer> unreadTimer_;
  bool developerLog_ = false;
};

}  // namespace DesktopHost
