#include "suite/desktop/DesktopHost/MainWindow.h"

#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <exception>

#include "platform/core/CodePage.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/TypInfo.h"
#include "runtime/CodeConverter.h"
#include "suite/desktop/DesktopHost/MyMessages.h"
#include "suite/desktop/DesktopHost/MyReports.h"
#include "suite/desktop/DesktopHost/ReportLink.h"
#include "suite/desktop/DesktopHost/SignInDialog.h"

namespace DesktopHost {

using vcl::TObject;

// --- TMenuBar ----------------------------------------------------------------

const vcl::TClassInfo* TMenuBar::StaticClassInfo() {
  static const vcl::TClassInfo info("TMenuBar", vcl::TWinControl::StaticClassInfo());
  return &info;
}

TMenuBar::TMenuBar(vcl::TComponent* owner) : TWinControl(owner) {}

QWidget* TMenuBar::CreateWidget(QWidget* parentWidget) {
  auto* bar = new QMenuBar(parentWidget);
  if (!menu_) return bar;
  vcl::TMenuItem* root = menu_->Items();
  for (int i = 0; i < root->Count(); ++i) {
    vcl::TMenuItem* top = root->Items(i);
    QMenu* drop = bar->addMenu(QtText(top->Caption()));
    for (int j = 0; j < top->Count(); ++j) {
      vcl::TMenuItem* item = top->Items(j);
      if (item->Caption() == "-") {
        drop->addSeparator();
        continue;
      }
      QAction* action = drop->addAction(QtText(item->Caption()));
      QObject::connect(action, &QAction::triggered, [item] {
        if (vcl::IsLiveComponent(item) && !item->Disposed()) item->Click();
      });
      QObject::connect(drop, &QMenu::aboutToShow, [action, item] {
        if (vcl::IsLiveComponent(item)) action->setEnabled(item->Enabled());
      });
    }
  }
  return bar;
}

// --- TInterfaceText ----------------------------------------------------------

TInterfaceText::TInterfaceText(vcl::TCustomForm* form) {
  try {
    converter_ = new CodeConverter::TCodeConverter(form);
    converter_->SetName("VkConverter");
    uiCodePage_ = converter_->UICodePage();
    big5_ = converter_->UIConvertKind() == 2 && converter_->HasTranslator();
  } catch (const std::exception&) {
    // No conversion library: the GB texts, in a GB font, are still readable.
    converter_ = nullptr;
  }
  form->Font()->SetCharset(big5_ ? platform::CHINESEBIG5_CHARSET : platform::GB2312_CHARSET);
}

std::string TInterfaceText::operator()(const std::string& gb, const std::string& english) const {
  if (uiCodePage_ == "437") return english;
  if (!big5_) return gb;
  try {
    return converter_->TextToUI(platform::Variant(gb)).AsString();
  } catch (const std::exception&) {
    return gb;
  }
}

// --- TfrmDesktop -------------------------------------------------------------

const vcl::TClassInfo* TfrmDesktop::StaticClassInfo() {
  using P = vcl::PropBuilder<TfrmDesktop>;
  static const vcl::TClassInfo info(
      "TfrmDesktop", vcl::TForm::StaticClassInfo(), {},
      {
          P::PublishedMethod<&TfrmDesktop::miLoginClick>("miLoginClick"),
          P::PublishedMethod<&TfrmDesktop::miFreeControllerClick>("miFreeControllerClick"),
          P::PublishedMethod<&TfrmDesktop::miExitClick>("miExitClick"),
          P::PublishedMethod<&TfrmDesktop::miPVQR82Click>("miPVQR82Click"),
          P::PublishedMethod<&TfrmDesktop::miPVQR82ModalClick>("miPVQR82ModalClick"),
          P::PublishedMethod<&TfrmDesktop::miMyReportsClick>("miMyReportsClick"),
          P::PublishedMethod<&TfrmDesktop::miMyMessagesClick>("miMyMessagesClick"),
          P::PublishedMethod<&TfrmDesktop::FormClose>("FormClose"),
      });
  return &info;
}

vcl::TMenuItem* TfrmDesktop::AddItem(vcl::TMenuItem* parent, const char* name,
                                     const std::string& caption, vcl::TNotifyEvent onClick) {
  auto* item = new vcl::TMenuItem(this);
  item->SetName(name);
  item->SetCaption(caption);
  item->OnClick = onClick;
  parent->Add(item);
  return item;
}

TfrmDesktop::TfrmDesktop(vcl::TComponent* owner, TDesktop& desktop)
    : TForm(owner), desktop_(desktop), text_(this) {
  SetName("frmDesktop");
  SetCaption(text_("VRK 桌面", "VRK Desktop"));
  SetBounds(40, 40, 760, 520);

  mnMain = new vcl::TMainMenu(this);
  mnMain->SetName("mnMain");
  miSystem = AddItem(mnMain->Items(), "miSystem", text_("系统(&S)", "&System"), {});
  miLogin = AddItem(miSystem, "miLogin", text_("登录(&L)...", "&Log in..."),
                    vcl::MakeEvent<&TfrmDesktop::miLoginClick>(this));
  miFreeController =
      AddItem(miSystem, "miFreeController", text_("释放控制器(&F)", "&Free controller"),
              vcl::MakeEvent<&TfrmDesktop::miFreeControllerClick>(this));
  AddItem(miSystem, "miSeparator1", "-", {});
  miExit = AddItem(miSystem, "miExit", text_("退出(&X)", "E&xit"),
                   vcl::MakeEvent<&TfrmDesktop::miExitClick>(this));
  miReport = AddItem(mnMain->Items(), "miReport", text_("报表(&R)", "&Reports"), {});
  miPVQR82 =
      AddItem(miReport, "miPVQR82", text_("PVQR82 进货单明细表", "PVQR82 Goods Receipt List"),
              vcl::MakeEvent<&TfrmDesktop::miPVQR82Click>(this));
  miPVQR82Modal =
      AddItem(miReport, "miPVQR82Modal",
              text_("PVQR82 进货单明细表（模式窗口）", "PVQR82 Goods Receipt List (modal)"),
              vcl::MakeEvent<&TfrmDesktop::miPVQR82ModalClick>(this));
  AddItem(miReport, "miSeparator2", "-", {});
  miMyReports = AddItem(miReport, "miMyReports", text_("我的报表(&M)", "&My Reports"),
                        vcl::MakeEvent<&TfrmDesktop::miMyReportsClick>(this));
  miMyMessages = AddItem(miReport, "miMyMessages", text_("我的消息(&G)", "My Messa&ges"),
                         vcl::MakeEvent<&TfrmDesktop::miMyMessagesClick>(this));

  mbMain = new TMenuBar(this);
  mbMain->SetName("mbMain");
  mbMain->SetMenu(mnMain);
  mbMain->SetHeight(24);
  mbMain->SetAlign(vcl::alTop);
  mbMain->SetParent(this);

  lblLogin = new vcl::TLabel(this);
  lblLogin->SetName("lblLogin");
  lblLogin->SetHeight(20);
  lblLogin->SetTop(mbMain->Height());  // below the menu bar
  lblLogin->SetAlign(vcl::alTop);
  lblLogin->SetParent(this);

  lblMessages = new vcl::TLabel(this);
  lblMessages->SetName("lblMessages");
  lblMessages->SetHeight(20);
  lblMessages->SetAlign(vcl::alBottom);
  lblMessages->SetCursor(vcl::crHandPoint);
  lblMessages->OnClick = vcl::MakeEvent<&TfrmDesktop::miMyMessagesClick>(this);
  lblMessages->SetParent(this);

  memLog = new vcl::TMemo(this);
  memLog->SetName("memLog");
  memLog->SetReadOnly(true);
  memLog->SetScrollBars(vcl::ssVertical);
  memLog->SetText("");
  memLog->SetAlign(vcl::alClient);
  memLog->SetVisible(false);
  memLog->SetParent(this);

  OnClose = vcl::MakeEvent<&TfrmDesktop::FormClose>(this);
  reports_ = std::make_shared<TReportLink>([&desktop] { return desktop.Host().Login().UserID; });
  ShowLogin();
  unreadTimer_ = std::make_unique<QTimer>();
  unreadTimer_->setInterval(UnreadInterval());
  QObject::connect(unreadTimer_.get(), &QTimer::timeout, [this] {
    if (vcl::IsLiveComponent(this) && !Disposed()) ShowUnreadCount();
  });
  unreadTimer_->start();
}

TfrmDesktop::~TfrmDesktop() {
  if (developerLog_) desktop_.OnLog = nullptr;
}

void TfrmDesktop::ShowLogin() {
  const TLogin& login = desktop_.Host().Login();
  // The server makes the user's jobs in the language this desktop shows; a
  // server that cannot be reached keeps the one it knows (the unread count
  // below says that it cannot be reached).
  try {
    reports_->SetCodePage(text_.UICodePage());
  } catch (const std::exception&) {
  }
  lblLogin->SetCaption(text_(" 用户 ", " User ") + login.UserID + text_("   公司 ", "   Company ") +
                       login.CompanyID + text_("   数据库 ", "   Database ") + login.DbName);
  ShowUnreadCount();
}

void TfrmDesktop::ShowUnreadCount() {
  if (!vcl::IsLiveComponent(lblMessages) || lblMessages->Disposed()) return;
  try {
    lblMessages->SetCaption(text_(" 未读消息 ", " Unread messages ") +
                            std::to_string(reports_->UnreadCount()));
  } catch (const std::exception& e) {
    lblMessages->SetCaption(text_(" 未读消息：无法读取（" + ErrorText(e) + "）",
                                  " Unread messages: cannot be read (" + ErrorText(e) + ")"));
  }
}

vcl::TCustomForm* TfrmDesktop::FrontWindow() const {
  if (!front_ || !vcl::IsLiveComponent(front_) || front_->Disposed() || !front_->Visible())
    return nullptr;
  return front_;
}

void TfrmDesktop::SetDeveloperLog(bool on) {
  memLog->SetVisible(on);
  developerLog_ = on;
  if (on)
    desktop_.OnLog = [this](const std::string& line) { AddLog(line); };
  else
    desktop_.OnLog = nullptr;
}

void TfrmDesktop::AddLog(const std::string& utf8Line) {
  if (!vcl::IsLiveComponent(memLog) || memLog->Disposed()) return;
  memLog->Lines()->Add(FromUtf8(utf8Line));
}

void TfrmDesktop::OpenProgram(const std::string& programCode, bool modal) {
  front_ = nullptr;
  TPluginHost& host = desktop_.Host();
  if (host.Controller() && !host.Controller()->NoWindow() &&
      host.ModulePath() == desktop_.ModulePathOf(programCode)) {
    // The program is open already: bring its window back.
    host.Show(false);
    return;
  }
  TOpenOptions options;
  options.Modal = modal;
  desktop_.Open(programCode, options);
}

void TfrmDesktop::miLoginClick(TObject* /*sender*/) {
  TLogin login = desktop_.Host().Login();
  if (!AskSignIn(login, desktop_.SignInAttempt())) return;
  // A new login starts over: the program open under the old one goes.
  desktop_.Host().FreeController();
  desktop_.Host().SetLogin(login);
  ShowLogin();
  // The lists open show the new user's.
  for (TListWindow* window :
       {static_cast<TListWindow*>(myReports_), static_cast<TListWindow*>(myMessages_)})
    if (vcl::IsLiveComponent(window) && !window->Disposed()) window->RefreshRows(false);
  desktop_.Log("login " + Quoted(login.UserID) + " " + Quoted(login.CompanyID) + " " +
               Quoted(login.DbName));
}

void TfrmDesktop::miFreeControllerClick(TObject* /*sender*/) {
  if (!desktop_.Host().Controller()) return;
  desktop_.Host().FreeController();
  desktop_.Log("controller freed");
}

void TfrmDesktop::miExitClick(TObject* /*sender*/) { Close(); }

void TfrmDesktop::miPVQR82Click(TObject* /*sender*/) { OpenProgram("PVQR82", false); }

void TfrmDesktop::miPVQR82ModalClick(TObject* /*sender*/) { OpenProgram("PVQR82", true); }

void TfrmDesktop::miMyReportsClick(TObject* /*sender*/) {
  if (vcl::IsLiveComponent(myReports_) && !myReports_->Disposed())
    myReports_->RefreshRows(false);
  else
    myReports_ = vcl::Create<TfrmMyReports>(this, reports_);
  myReports_->Show();
  if (myReports_->CanFocus()) myReports_->SetFocus();
  front_ = myReports_;
}

void TfrmDesktop::miMyMessagesClick(TObject* /*sender*/) {
  if (vcl::IsLiveComponent(myMessages_) && !myMessages_->Disposed()) {
    myMessages_->RefreshRows(false);
  } else {
    myMessages_ = vcl::Create<TfrmMyMessages>(this, reports_);
    myMessages_->OnRead = [this] { ShowUnreadCount(); };
  }
  myMessages_->Show();
  if (myMessages_->CanFocus()) myMessages_->SetFocus();
  front_ = myMessages_;
}

void TfrmDesktop::FormClose(TObject* /*sender*/, vcl::TCloseAction& /*action*/) {
  unreadTimer_->stop();
  desktop_.Host().FreeController();
  vcl::Application->Terminate();
}

}  // namespace DesktopHost
