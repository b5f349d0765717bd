/*
 * Provides top-level windows (forms), the application object with its event loop and error
 * display, and the screen that lists the open forms. A form keeps its frame size, its window flags
 * and its visibility, plus two focus references (activeControl_ and focused_). Focus moves along
 * the parent chain, firing exit and enter handlers on the way. ShowModal shows the form, then
 * either passes it to the application's modal hook or runs a Qt event loop until a modal result is
 * set, making a close query for each result. Each form adds itself to Screen when made and is
 * removed on dispose or destruction; Release frees a form later through a posted CM_RELEASE. Qt
 * window events come back through WindowResized, WindowMoved, WindowCloseRequested and
 * WindowActivated. Many steps hold a TComponentRef or TLiveRef because an event handler may free
 * the form or control.
 */
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QPixmapCache>
#include <QScreen>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Internal.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

// Both objects are made during static initialisation with no owner. Every form constructor adds
// itself to Screen, so a form can only be made once Screen exists.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

namespace {
// Value names the class info below uses to read and write these enum properties by name.
const TEnumInfo kWindowStateInfo{"TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}};
const TEnumInfo kPositionInfo{"TPosition",
                              {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                               "poScreenCenter", "poDesktopCenter"}};
const TEnumInfo kFormBorderStyleInfo{
    "TFormBorderStyle",
    {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}};
const TEnumInfo kBorderIconInfo{"TBorderIcon",
                                {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}};

// Taken from the outer size to get the client size unless the form has no border; a 320 x 240 form
// has a 312 x 213 client area.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 27;

// The screen a window of these bounds opens on: the one holding its centre,
// else the primary one; nullptr without a screen.
QScreen* ScreenOf(int left, int top, int width, int height) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return nullptr;
  // The centre of a 400 x 300 window at (100, 50) is (300, 200); when no screen holds that point,
  // the primary screen is used.
  if (QScreen* s = QGuiApplication::screenAt(QPoint(left + width / 2, top + height / 2))) return s;
  return app->primaryScreen();
}

// The window's frame within the available part of its screen: shrunk to it
// and moved inside, so that no part of the window (its title bar and close
// button first) is out of reach.
void FitToScreen(TCustomForm& form) {
  const QScreen* screen = ScreenOf(form.Left(), form.Top(), form.Width(), form.Height());
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  if (area.isEmpty()) return;
  // The size is reduced to the available area first; this keeps the upper bound of each clamp
  // below from falling under its lower bound.
  const int w = std::min(form.Width(), area.width());
  const int h = std::min(form.Height(), area.height());
  // With a 1920-wide area at 0, a 400-wide window at left 1800 moves to clamp(1800, 0, 1520) =
  // 1520.
  const int l = std::clamp(form.Left(), area.left(), area.left() + area.width() - w);
  const int t = std::clamp(form.Top(), area.top(), area.top() + area.height() - h);
  if (l != form.Left() || t != form.Top() || w != form.Width() || h != form.Height())
    form.SetBounds(l, t, w, h);
}
}  // namespace

// --- TCustomForm -----------------------------------------------------------

const TClassInfo* TCustomForm::StaticClassInfo() {
  using P = PropBuilder<TCustomForm>;
  // Built on the first call only, and chained to TWinControl's info as its parent class.
  static const TClassInfo info(
      "TCustomForm", TWinControl::StaticClassInfo(),
      {
          P::SetOf<&TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons>(
              "BorderIcons", "TBorderIcons", &kBorderIconInfo),
          P::Enum<&TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle>("BorderStyle",
                                                                           &kFormBorderStyleInfo),
          P::String<&TCustomForm::Caption, &TCustomForm::SetCaption>("Caption", "TCaption"),
          P::Integer<&TCustomForm::ClientHeight, &TCustomForm::SetClientHeight>("ClientHeight"),
          P::Integer<&TCustomForm::ClientWidth, &TCustomForm::SetClientWidth>("ClientWidth"),
          P::String<&TCustomForm::ImeName, &TCustomForm::SetImeName>("ImeName", "TImeName"),
          P::Bool<&TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview>("KeyPreview"),
          P::Integer<&TCustomForm::PixelsPerInch>("PixelsPerInch"),
          P::Enum<&TCustomForm::Position, &TCustomForm::SetPosition>("Position", &kPositionInfo),
          P::Bool<&TCustomForm::Scaled, &TCustomForm::SetScaled>("Scaled"),
          P::Enum<&TCustomForm::WindowState, &TCustomForm::SetWindowState>("WindowState",
                                                                           &kWindowStateInfo),
          P::Object<&TCustomForm::ActiveControl, &TCustomForm::SetActiveControl>("ActiveControl",
                                                                                 "TWinControl"),
          P::Event<&TCustomForm::OnActivate>("OnActivate"),
          P::Event<&TCustomForm::OnClose>("OnClose", "TCloseEvent"),
          P::Event<&TCustomForm::OnCloseQuery>("OnCloseQuery", "TCloseQueryEvent"),
          P::Event<&TCustomForm::OnCreate>("OnCreate"),
          P::Event<&TCustomForm::OnDeactivate>("OnDeactivate"),
          P::Event<&TCustomForm::OnDestroy>("OnDestroy"),
          P::Event<&TCustomForm::OnHide>("OnHide"),
          P::Event<&TCustomForm::OnPaint>("OnPaint"),
          P::Event<&TCustomForm::OnResize>("OnResize"),
          P::Event<&TCustomForm::OnShow>("OnShow"),
      });
  return &info;
}

const TClassInfo* TForm::StaticClassInfo() {
  static const TClassInfo info("TForm", TCustomForm::StaticClassInfo());
  return &info;
}

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  // The base setter is called directly, so TCustomForm::SetVisible's show and hide logic does not
  // run during construction.
  TControl::SetVisible(false);
  SetBounds(0, 0, 320, 240);
  Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
  // RemoveForm also clears the screen's active form if it was this one.
  if (Screen) Screen->RemoveForm(this);
}

int TCustomForm::ClientWidth() const {
  return borderStyle_ == bsNoneForm ? Width() : std::max(0, Width() - kFrameWidth);
}

int TCustomForm::ClientHeight() const {
  return borderStyle_ == bsNoneForm ? Height() : std::max(0, Height() - kFrameHeight);
}

// The Qt window is given only the client size at the form's position, while Width and Height
// include the frame constants.
void TCustomForm::GetWidgetGeometry(int& x, int& y, int& w, int& h) const {
  x = Left();
  y = Top();
  w = ClientWidth();
  h = ClientHeight();
}

bool TCustomForm::Showing() const { return Visible() && !Disposed(); }

QWidget* TCustomForm::CreateWidget(QWidget*) {
  TCreateParams params;
  CreateParams(params);
  // A WndParent from CreateParams makes the new window a child window of that control's widget.
  QWidget* parent = params.WndParent ? params.WndParent->Handle() : nullptr;
  return new QWidget(parent, Qt::Window);
}

void TCustomForm::InitWidget() {
  TWinControl::InitWidget();
  ApplyWindowFlags();
  // The form itself takes no focus, so keyboard focus always lands on one of its controls.
  Widget()->setFocusPolicy(Qt::NoFocus);
  Widget()->setAutoFillBackground(true);
}

void TCustomForm::ApplyWindowFlags() {
  QWidget* w = Widget();
  if (!w) return;
  // The flags are rebuilt from scratch each time; CustomizeWindowHint drops Qt's default title-bar
  // buttons, so only the icons asked for appear.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (borderStyle_ == bsDialog) flags |= Qt::Dialog;
  if (borderStyle_ == bsNoneForm) flags |= Qt::FramelessWindowHint;
  if (borderIcons_ & BorderIcon(biSystemMenu))
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (borderIcons_ & BorderIcon(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
  if (borderIcons_ & BorderIcon(biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
  if (borderIcons_ & BorderIcon(biHelp)) flags |= Qt::WindowContextHelpButtonHint;
  // setWindowFlags hides a visible widget in Qt, so it is shown again afterwards. QuietScope keeps
  // the router from passing on the events this causes.
  bool wasVisible = w->isVisible();
  internal::QuietScope quiet;
  w->setWindowFlags(flags);
  if (wasVisible) w->show();
}

void TCustomForm::TextChanged() {
  if (QWidget* w = Widget()) w->setWindowTitle(QtText(GetText()));
}

void TCustomForm::SetWindowState(TWindowState state) {
  // The state is stored even while the form is hidden; SetVisible applies it when the form is
  // shown.
  windowState_ = state;
  QWidget* w = Widget();
  if (!w || !Visible()) return;
  internal::QuietScope quiet;
  switch (state) {
    case wsMinimized:
      w->showMinimized();
      break;
    case wsMaximized:
      w->showMaximized();
      break;
    default:
      w->showNormal();
      break;
  }
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
  borderIcons_ = icons;
  ApplyWindowFlags();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  ApplyWindowFlags();
  // The border style changes the client size, so the widget's geometry is applied again.
  ApplyGeometry();
}

void TCustomForm::SetPosition(TPosition position) { position_ = position; }

void TCustomForm::SetVisible(bool visible) {
  if (Disposed() || visible == Visible()) return;
  TControl::SetVisible(visible);
  if (visible) {
    const TLiveRef self(this);
    // OnShow runs before the window appears; if it frees or hides the form, nothing more is done.
    DoShow();
    if (!self || !Visible()) return;
    if ((position_ == poScreenCenter || position_ == poDesktopCenter) && !centred_) {
      centred_ = true;
      // Centring happens only on the first show (centred_), so later shows keep any later
      // position. A 320 x 240 form on a 1920 x 1080 screen goes to (800, 420); a form larger than
      // the screen stays at 0.
      int l = std::max(0, (Screen->Width() - Width()) / 2);
      int t = std::max(0, (Screen->Height() - Height()) / 2);
      SetBounds(l, t, Width(), Height());
    }
    if (windowState_ == wsNormal) FitToScreen(*this);
    QWidget* w = Handle();
    {
      internal::QuietScope quiet;
      // Modality has to be set before the window is shown; modal_ is set only by ShowModal.
      if (modal_) w->setWindowModality(Qt::ApplicationModal);
      switch (windowState_) {
        case wsMinimized:
          w->showMinimized();
          break;
        case wsMaximized:
          w->showMaximized();
          break;
        default:
          w->show();
          break;
      }
      w->activateWindow();
    }
    shown_ = true;
    Screen->SetActiveForm(this);
    // The remembered active control gets the focus back; without one, the first control in tab
    // order gets it.
    if (TWinControl* active = ActiveControl(); active && active->CanFocus())
      FocusControl(active);
    else
      SelectFirstControl();
  } else {
    if (QWidget* w = Widget()) {
      internal::QuietScope quiet;
      w->hide();
      // Modality is cleared on hide, so a later plain Show is not modal.
      w->setWindowModality(Qt::NonModal);
    }
    DoHide();
    if (Screen->ActiveForm() == this) Screen->SetActiveForm(nullptr);
  }
}

void TCustomForm::SelectFirstControl() {
  if (TWinControl* first = FindNextControl(nullptr, true, true, false)) FocusControl(first);
}

bool TCustomForm::CanFocus() const { return Visible() && Enabled() && !Disposed(); }

void TCustomForm::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  if (QWidget* w = Widget()) w->activateWindow();
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == ActiveControl()) return;
  // The focus moves now only if the form is visible and the control can take it; otherwise the
  // control is only recorded, and the next show focuses it.
  if (control && Visible() && control->CanFocus()) {
    FocusControl(control);
    return;
  }
  activeControl_ = TComponentRef(control);
}

void TCustomForm::FocusControl(TWinControl* control) {
  if (!control || control == this) return;
  const TComponentRef ref(control);
  SetFocusedControl(control);
  // The Qt widget gets the focus only if the control is still alive and a handler during the walk
  // did not send the focus elsewhere.
  if (ref.Get() && ActiveControl() == control && control->HandleAllocated()) {
    internal::QuietScope quiet;
    control->FocusWidget()->setFocus(Qt::OtherFocusReason);
  }
}

// Example: focused_ is an edit on a panel, and the target is a button placed directly on the form.
// The exit loop moves focused_ to the panel and runs the edit's exit, then moves it to the form
// and runs the panel's exit. The enter loop climbs from the button to the child of the form on its
// chain (the button itself), sets focused_ to it and runs its enter.
void TCustomForm::SetFocusedControl(TWinControl* control) {
  if (Disposed()) return;
  if (control == this) control = nullptr;
  TWinControl* target = control ? control : this;
  const TComponentRef targetRef(target);
  // ActiveControl is updated before any handler runs, so handlers already see the new control;
  // nullptr stands for the form itself.
  activeControl_ = TComponentRef(target == this ? nullptr : target);
  auto focused = [this] { return static_cast<TWinControl*>(focused_.Get()); };
  if (!focused()) focused_ = TComponentRef(this);
  if (focused() == target) return;
  // If a handler calls this method again, the count moves on and this outer walk stops, so the
  // inner call decides where the focus ends.
  int count = ++focusCount_;
  // As on the platform: the chain being left moves up before each exit, so
  // a handler that moves the focus starts from where the walk has got to.
  // A control freed by a handler on the way ends the walk.
  while (focused() && focused() != this && !focused()->ContainsControl(target)) {
    TWinControl* leaving = focused();
    focused_ = TComponentRef(leaving->Parent() ? leaving->Parent() : this);
    if (!leaving->Disposed()) leaving->DoExit();
    if (count != focusCount_ || !targetRef.Get()) return;
  }
  while (focused() != target) {
    TWinControl* entering = target;
    while (entering->Parent() && entering->Parent() != focused()) entering = entering->Parent();
    // The target is not under the control that has the focus, for example when it is not on this
    // form; the walk stops without entering it.
    if (entering->Parent() != focused()) break;
    focused_ = TComponentRef(entering);
    entering->DoEnter();
    if (count != focusCount_ || !targetRef.Get()) return;
  }
  Perform(CM_FOCUSCHANGED, 0, ComponentParam(ActiveControl()));
}

// When a control goes, any active control inside it is forgotten, and a focus chain inside it is
// moved up to the gone control's parent.
void TCustomForm::ControlGone(TControl* control) {
  for (TControl* c = ActiveControl(); c; c = c->Parent())
    if (c == control) {
      activeControl_ = TComponentRef();
      break;
    }
  for (TControl* c = static_cast<TWinControl*>(focused_.Get()); c; c = c->Parent())
    if (c == control) {
      focused_ = TComponentRef(control->Parent() ? control->Parent() : this);
      break;
    }
}

TButton* TCustomForm::DefaultButton() const {
  std::vector<TWinControl*> list;
  // The first button in tab order that is marked Default and can take the focus wins; the search
  // for a cancel button below works the same way.
  GetTabOrderList(list);
  for (TWinControl* c : list)
    if (auto* b = dynamic_cast<TButton*>(c); b && b->Default() && b->CanFocus()) return b;
  return nullptr;
}

TButton* TCustomForm::CancelButton() const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  for (TWinControl* c : list)
    if (auto* b = dynamic_cast<TButton*>(c); b && b->Cancel() && b->CanFocus()) return b;
  return nullptr;
}

int TCustomForm::ShowModal() {
  // A visible, already modal or disposed form cannot be made modal.
  if (Visible() || modal_ || Disposed())
    throw EInvalidOperation("Cannot make a visible window modal");
  modal_ = true;
  modalResult_ = mrNone;
  // Each step may free the form: one made later at the same address is not
  // this one.
  const TComponentRef self(this);
  // Show reaches SetVisible, which makes the window application-modal because modal_ is now set.
  Show();
  const auto& hook = Application->ModalHook();
  // The hook is called once, in place of the event loop. If it leaves no modal result, the form is
  // hidden and mrNone is returned.
  if (hook) {
    if (self.Get() && Visible()) hook(*this);
    if (self.Get() && modalResult_ != mrNone) CloseModal();
  } else {
    QEventLoop loop;
    while (self.Get() && Visible() && modalResult_ == mrNone && !Application->Terminated()) {
      // The call blocks until an event arrives. A button or Close sets modalResult_, which ends
      // the loop unless the close query refuses.
      loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
      // CloseModal sets the result back to mrNone when OnCloseQuery or OnClose says no, which
      // keeps the loop running.
      if (self.Get() && modalResult_ != mrNone) CloseModal();
    }
  }
  // A form freed while modal answers mrCancel.
  if (!self.Get()) return mrCancel;
  int result = modalResult_;
  modal_ = false;
  Hide();
  return result;
}

void TCustomForm::CloseModal() {
  // With no close query answer the action stays caNone and the result is reset. caFree also queues
  // a release, and any other action ends the modal loop.
  TCloseAction action = caNone;
  const TComponentRef self(this);
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  if (!self.Get()) return;
  if (action == caNone)
    modalResult_ = mrNone;
  else if (action == caFree)
    Release();
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  if (Disposed()) return;
  if (modal_) {
    // A modal form only gets a result here; the modal loop then runs the close query through
    // CloseModal.
    modalResult_ = mrCancel;
    return;
  }
  const TLiveRef self(this);
  if (!CloseQuery() || !self) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (!self) return;
  switch (action) {
    case caNone:
      break;
    case caHide:
      Hide();
      break;
    case caMinimize:
      SetWindowState(wsMinimized);
      break;
    case caFree:
      Release();
      break;
  }
}

void TCustomForm::Release() {
  if (releasing_ || Disposed()) return;
  // releasing_ makes sure CM_RELEASE is posted once, however often Release is called.
  releasing_ = true;
  PostMessage(this, CM_RELEASE, 0, 0);
}

void TCustomForm::WndProc(TMessage& m) {
  if (Disposed()) return;
  switch (m.Msg) {
    case CM_RELEASE:
      // The free comes from the message pump, after the handler that called Release has returned.
      Free();
      return;
    case WM_CLOSE:
      Close();
      return;
    default:
      TWinControl::WndProc(m);
  }
}

void TCustomForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  DoCreate();
}

void TCustomForm::DoCreate() { OnCreate(this); }
void TCustomForm::DoDestroy() { OnDestroy(this); }
void TCustomForm::DoShow() { OnShow(this); }
void TCustomForm::DoHide() { OnHide(this); }
void TCustomForm::DoClose(TCloseAction& action) { OnClose(this, action); }

void TCustomForm::BeforeDestruction() {
  DoDestroy();
  TWinControl::BeforeDestruction();
}

void TCustomForm::DoDispose() {
  internal::QuietScope quiet;
  activeControl_ = TComponentRef();
  focused_ = TComponentRef();
  if (Screen) Screen->RemoveForm(this);
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
  TWinControl::DoDispose();
}

void TCustomForm::WindowResized(int clientWidth, int clientHeight) {
  // Qt reports the client size, and the frame is added back: a 400 x 300 client with the 8 and 27
  // constants gives 408 x 327.
  int w = clientWidth + (Width() - ClientWidth());
  int h = clientHeight + (Height() - ClientHeight());
  // An unchanged size returns early, so the resize event caused by this form's own SetBounds sends
  // no second WM_SIZE.
  if (w == Width() && h == Height()) return;
  SetBounds(Left(), Top(), w, h);
  Perform(WM_SIZE, 0, MakeLParam(clientWidth, clientHeight));
}

void TCustomForm::WindowMoved(int left, int top) {
  if (left == Left() && top == Top()) return;
  SetBounds(left, top, Width(), Height());
  Perform(WM_MOVE, 0, MakeLParam(left, top));
}

void TCustomForm::WindowCloseRequested() { Close(); }

void TCustomForm::WindowActivated(bool active) {
  if (active) {
    Screen->SetActiveForm(this);
    OnActivate(this);
  } else {
    OnDeactivate(this);
  }
}

// --- TApplication ----------------------------------------------------------

const TClassInfo* TApplication::StaticClassInfo() {
  using P = PropBuilder<TApplication>;
  static const TClassInfo info(
      "TApplication", TComponent::StaticClassInfo(),
      {
          P::Integer<&TApplication::HintHidePause, &TApplication::SetHintHidePause>(
              "HintHidePause"),
          P::Integer<&TApplication::HintPause, &TApplication::SetHintPause>("HintPause"),
          P::Bool<&TApplication::ShowHint, &TApplication::SetShowHint>("ShowHint"),
          P::String<&TApplication::Title, &TApplication::SetTitle>("Title"),
      });
  return &info;
}

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}
TApplication::~TApplication() = default;

void TApplication::Initialize(int& argc, char** argv) {
  // A QApplication is made only when no core application exists yet.
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  // No pixmap cache. The style caches each button face it draws under a key
  // holding the palette's key, and every control has a palette of its own,
  // so a face kept for one window is never found for another. Qt (6.4) also
  // keeps the text key of every pixmap it has held, after evicting it and
  // after clear(): any cache that accepts entries grows with every window
  // opened in the process. With a zero limit every insert fails and the
  // style paints the face directly (some 20 microseconds more per button
  // repainted).
  QPixmapCache::setCacheLimit(0);
  // EnsureRouting runs after the application exists; it does nothing without one.
  internal::EnsureRouting();
}

void TApplication::ProcessMessages() {
  if (!QCoreApplication::instance()) return;
  internal::EnsureRouting();
  // Posted events are delivered both before and after processing, so messages posted while events
  // are handled arrive in the same call.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents();
}

void TApplication::Run() {
  if (!QCoreApplication::instance()) return;
  while (!terminated_) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    // The loop ends on Terminate, or once there is no main form and no forms are left.
    if (mainForm_ == nullptr && Screen->FormCount() == 0) break;
  }
}

void TApplication::Terminate() { terminated_ = true; }

void TApplication::CancelHint() { QToolTip::hideText(); }

void TApplication::HandleException(const std::exception& e) noexcept {
  // Anything thrown while the error is being shown is swallowed, so this method keeps its noexcept
  // promise.
  try {
    ShowException(e);
  } catch (...) {
    // Nothing is left to tell it with; the event loop must go on.
  }
}

void TApplication::ShowException(const std::exception& e) {
  std::string text = e.what();
  // A platform exception's Message is shown in place of what().
  if (auto* pe = dynamic_cast<const platform::Exception*>(&e)) text = pe->Message();
  MessageDlg(text, mtError, MsgDlgButtons({mbOK}), 0);
}

// --- TScreen ---------------------------------------------------------------

const TClassInfo* TScreen::StaticClassInfo() {
  static const TClassInfo info("TScreen", TComponent::StaticClassInfo());
  return &info;
}

TScreen::TScreen(TComponent* owner)
    : TComponent(owner),
      iconFont_(std::make_unique<TFont>()),
      hintFont_(std::make_unique<TFont>()),
      menuFont_(std::make_unique<TFont>()) {}

TScreen::~TScreen() = default;

int TScreen::Width() const {
  // Without a GUI application or a primary screen, 1024 x 768 is assumed.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = app->primaryScreen()) return s->geometry().width();
  return 1024;
}

int TScreen::Height() const {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = app->primaryScreen()) return s->geometry().height();
  return 768;
}

TStrings* TScreen::Fonts() {
  // Built on the first call only and then cached, so fonts installed later are not listed. Without
  // a GUI application the list stays empty.
  if (!fonts_) {
    fonts_ = std::make_unique<TStringList>();
    if (QGuiApplication::instance()) {
      for (const QString& family : QFontDatabase::families())
        fonts_->Add(EncodeText(family, platform::SystemCodePage()));
    }
    fonts_->Sort();
  }
  return fonts_.get();
}

TWinControl* TScreen::ActiveControl() const {
  return activeForm_ ? activeForm_->ActiveControl() : nullptr;
}

void TScreen::SetCursor(TCursor cursor) { cursor_ = cursor; }

void TScreen::AddForm(TCustomForm* form) {
  // A form already in the list is not added twice.
  if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
  // Every entry for the form is removed, and it stops being the active form.
  std::erase(forms_, form);
  if (activeForm_ == form) activeForm_ = nullptr;
}

}  // namespace vcl
