#include "platform/vcl/Internal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QToolTip>
#include <QWidget>
#include <unordered_map>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {
namespace internal {

namespace {

std::unordered_map<const QObject*, TControl*>& Registry() {
  static std::unordered_map<const QObject*, TControl*> registry;
  return registry;
}

int g_quiet = 0;

struct SeenEvent {
  const QEvent* event = nullptr;
  int type = 0;
  quint64 stamp = 0;
};
SeenEvent g_lastKey, g_lastMouse;

bool SameEvent(SeenEvent& seen, const QEvent* e, quint64 stamp) {
  return seen.event == e && seen.type == e->type() && seen.stamp == stamp;
}

TShiftState MouseShift(const QMouseEvent* me) {
  TShiftState s = ShiftFromQt(static_cast<int>(me->modifiers()));
  if (me->buttons() & Qt::LeftButton) s |= ssLeft;
  if (me->buttons() & Qt::RightButton) s |= ssRight;
  if (me->buttons() & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

TMouseButton ButtonOf(Qt::MouseButton b) {
  return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
}

char CharOfKeyEvent(const QKeyEvent* ke) {
  switch (ke->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 9;
    default:
      break;
  }
  QString t = ke->text();
  if (t.size() == 1 && t[0].unicode() > 0 && t[0].unicode() < 0x80)
    return static_cast<char>(t[0].unicode());
  return 0;
}

TWinControl* WindowedControlOf(TControl* c) {
  while (c && !dynamic_cast<TWinControl*>(c)) c = c->Parent();
  return static_cast<TWinControl*>(c);
}

// The routing of keys, focus, mouse, hints and top-level window events.
class Router : public QObject {
 public:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (!obj->isWidgetType()) return false;
    // Qt tells a window that a modal window blocks it or lets it go, and the
    // window passes the news down to every widget inside. Controls are never
    // native windows and have no use for it; for a large window that walk
    // cost more than the whole message box. It stops at the window's
    // controls.
    if (e->type() == QEvent::WindowBlocked || e->type() == QEvent::WindowUnblocked)
      return !static_cast<QWidget*>(obj)->isWindow() && FindControl(obj);
    if (g_quiet > 0) return false;
    bool used = false;
    Guarded([&] { used = Route(obj, e); });
    return used;
  }

 private:
  bool Route(QObject* obj, QEvent* e) {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return Key(obj, static_cast<QKeyEvent*>(e));
      case QEvent::FocusIn:
        FocusIn(obj);
        return false;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return Mouse(obj, static_cast<QMouseEvent*>(e));
      case QEvent::ToolTip:
        return ToolTip(obj, e);
      case QEvent::Close:
        return Close(obj, e);
      case QEvent::Resize:
      case QEvent::Move:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        TopLevel(obj, e);
        return false;
      default:
        return false;
    }
  }

  static TCustomForm* FormOfWindow(QObject* obj) {
    auto it = Registry().find(obj);
    if (it == Registry().end()) return nullptr;
    auto* w = static_cast<QWidget*>(obj);
    if (!w->isWindow()) return nullptr;
    return dynamic_cast<TCustomForm*>(it->second);
  }

  bool Key(QObject* obj, QKeyEvent* ke) {
    if (SameEvent(g_lastKey, ke, ke->timestamp())) return false;  // propagating to a parent
    g_lastKey = {ke, ke->type(), ke->timestamp()};
    TWinControl* control = WindowedControlOf(FindControl(obj));
    if (!control || control->Disposed()) return false;
    const bool handled = RouteKey(control, ke);
    // A handler may have run a modal window whose own keys replaced the
    // one seen last; this key still goes on to the parents, unrouted.
    g_lastKey = {ke, ke->type(), ke->timestamp()};
    return handled;
  }

  QPointer<QObject> droppedPress_;

  void FocusIn(QObject* obj) {
    TWinControl* control = WindowedControlOf(FindControl(obj));
    if (!control || control->Disposed()) return;
    TCustomForm* form = GetParentForm(control);
    if (!form || form->Disposed()) return;
    if (control == form) return;
    if (form->ActiveControl() != control) form->SetFocusedControl(control);
  }

  // A left press on a control that takes the focus by click (one in the
  // tab order, pressed on a part that takes the focus) gives it the focus
  // first: Qt does so for a real press, and here for a simulated one. When
  // the focus does not arrive, because the exit check of the control that
  // had it kept it there, the press and its release are dropped: the click
  // does not act past a refused entry.
  static bool FocusForPress(TControl* control, QObject* obj, QMouseEvent* me) {
    auto* target = dynamic_cast<TWinControl*>(control);
    if (me->button() != Qt::LeftButton || !target || !target->TabStop() ||
        !(static_cast<QWidget*>(obj)->focusPolicy() & Qt::ClickFocus) || !target->CanFocus())
      return true;
    TCustomForm* form = GetParentForm(target);
    if (!form || form == target || form->ActiveControl() == target) return true;
    const TLiveRef targetRef(target);
    const TComponentRef formRef(form);
    if (!me->spontaneous()) target->SetFocus();
    return targetRef && formRef.Get() && form->ActiveControl() == target;
  }

  bool Mouse(QObject* obj, QMouseEvent* me) {
    quint64 stamp = me->timestamp();
    if (SameEvent(g_lastMouse, me, stamp)) return false;
    g_lastMouse = {me, me->type(), stamp};
    TControl* control = FindControl(obj);
    if (!control || control->Disposed() || !control->HandleAllocated()) return false;
    QPointer<QObject> guard(obj);
    const TLiveRef controlRef(control);
    QPoint p = control->Handle()->mapFromGlobal(me->globalPosition().toPoint());
    TShiftState shift = MouseShift(me);
    switch (me->type()) {
      case QEvent::MouseButtonPress:
        if (!FocusForPress(control, obj, me)) {
          droppedPress_ = obj;
          return true;
        }
        control->MouseDown(ButtonOf(me->button()), shift, p.x(), p.y());
        if (!controlRef) return true;
        if (!control->AcceptMousePress(ButtonOf(me->button()), p.x(), p.y())) return true;
        if (me->button() == Qt::RightButton && control->PopupMenu() && controlRef) {
          control->PopupMenu()->SetPopupComponent(control);
          QPoint g = me->globalPosition().toPoint();
          control->PopupMenu()->Popup(g.x(), g.y());
          return true;
        }
        break;
      case QEvent::MouseButtonRelease:
        if (droppedPress_ == obj) {
          droppedPress_ = nullptr;
          return true;
        }
        control->MouseUp(ButtonOf(me->button()), shift, p.x(), p.y());
        break;
      case QEvent::MouseButtonDblClick:
        control->DblClick();
        break;
      default:
        control->MouseMove(shift, p.x(), p.y());
        break;
    }
    return false;
  }

  bool ToolTip(QObject* obj, QEvent* e) {
    TControl* control = FindControl(obj);
    if (!control || control->Disposed()) return false;
    auto* he = static_cast<QHelpEvent*>(e);
    const QPoint at =
        control->HandleAllocated() ? control->Handle()->mapFromGlobal(he->globalPos()) : QPoint();
    std::string hint = GetShortHint(control->HintAt(at.x(), at.y()));
    if (!Application->ShowHint() || !control->ShowHint() || hint.empty()) {
      QToolTip::hideText();
      e->ignore();
      return true;
    }
    QToolTip::setFont(Screen->HintFont()->ToQFont());
    QToolTip::showText(he->globalPos(), DecodeText(hint, Screen->HintFont()->CodePage()),
                       static_cast<QWidget*>(obj), QRect(), Application->HintHidePause());
    return true;
  }

  bool Close(QObject* obj, QEvent* e) {
    TCustomForm* form = FormOfWindow(obj);
    if (!form || form->Disposed()) return false;
    e->ignore();
    form->WindowCloseRequested();
    return true;
  }

  void TopLevel(QObject* obj, QEvent* e) {
    TCustomForm* form = FormOfWindow(obj);
    if (!form || form->Disposed()) return;
    auto* w = static_cast<QWidget*>(obj);
    switch (e->type()) {
      case QEvent::Resize:
        form->WindowResized(w->width(), w->height());
        break;
      case QEvent::Move:
        form->WindowMoved(w->x(), w->y());
        break;
      case QEvent::WindowActivate:
        form->WindowActivated(true);
        break;
      case QEvent::WindowDeactivate:
        form->WindowActivated(false);
        break;
      default:
        break;
    }
  }
};

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A posted message: delivered only to the very control it was posted to.
struct MessageEvent : QEvent {
  MessageEvent(TControl* t, TMessage m) : QEvent(kMessageEvent), target(t), message(m) {}
  TComponentRef target;
  TMessage message;
};

class MessagePump : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != kMessageEvent) return QObject::event(e);
    auto* me = static_cast<MessageEvent*>(e);
    auto* target = static_cast<TControl*>(me->target.Get());
    if (target && !target->Disposed()) Guarded([&] { target->WndProc(me->message); });
    return true;
  }
};

}  // namespace

void EnsureRouting() {
  static Router* router = nullptr;
  if (!router && QCoreApplication::instance()) {
    router = new Router;
    QCoreApplication::instance()->installEventFilter(router);
  }
}

QObject* Pump() {
  static MessagePump* pump = nullptr;
  if (!pump) pump = new MessagePump;
  return pump;
}

void HandleRaised(const std::exception& e) noexcept {
  if (Application) Application->HandleException(e);
}

void RegisterWidget(const QObject* widget, TControl* control) { Registry()[widget] = control; }
void UnregisterWidget(const QObject* widget) { Registry().erase(widget); }
TControl* RegisteredControl(const QObject* widget) {
  auto it = Registry().find(widget);
  return it == Registry().end() ? nullptr : it->second;
}

QuietScope::QuietScope() { ++g_quiet; }
QuietScope::~QuietScope() { --g_quiet; }
bool Quiet() { return g_quiet > 0; }

// The pop-up menu of a control, or of the nearest parent that has one.
TWinControl* PopupOwner(TWinControl* control) {
  for (TWinControl* c = control; c; c = c->Parent())
    if (c->PopupMenu()) return c;
  return nullptr;
}

bool RouteKey(TWinControl* control, QKeyEvent* ke) {
  // A list item's caption being edited in place takes its keys itself:
  // Enter and Escape end the editing, not the form's dialog keys.
  if (auto* list = dynamic_cast<TCustomListView*>(control); list && list->IsEditing()) return false;
  QPointer<QObject> alive(control->Handle());
  // The handlers on the way may free the control (and make another at its
  // address): nothing goes on to it then.
  const TLiveRef controlRef(control);
  TCustomForm* form = GetParentForm(control);
  Word key = KeyFromQt(ke->key());
  TShiftState shift = ShiftFromQt(static_cast<int>(ke->modifiers()));
  if (ke->type() == QEvent::KeyRelease) {
    if (key == 0) return false;
    if (form && form != control && form->KeyPreview()) {
      form->KeyUp(key, shift);
      if (key == 0) return true;
    }
    if (!controlRef) return true;
    control->KeyUp(key, shift);
    return key == 0;
  }
  if (key != 0) {
    if (form && form != control && form->KeyPreview()) {
      form->KeyDown(key, shift);
      if (key == 0) return true;
      if (!controlRef) return true;
    }
    control->KeyDown(key, shift);
    if (key == 0) return true;
    if (!controlRef) return true;
    // The context-menu key and Shift+F10 open the pop-up menu, at the
    // control's corner.
    if ((key == VK_APPS && shift == 0) || (key == VK_F10 && shift == ssShift)) {
      if (TWinControl* owner = PopupOwner(control)) {
        owner->PopupMenu()->SetPopupComponent(owner);
        const QPoint corner = control->Handle()->mapToGlobal(QPoint(0, 0));
        owner->PopupMenu()->Popup(corner.x(), corner.y());
        return true;
      }
    }
    // Dialog keys: moving between controls, default and cancel buttons.
    if (form && !control->WantsKey(key, shift)) {
      if (key == VK_TAB && !(shift & (ssCtrl | ssAlt))) {
        form->SelectNext(form->ActiveControl(), !(shift & ssShift), true);
        return true;
      }
      if (key == VK_RETURN && shift == 0) {
        // The focused button takes Enter itself; elsewhere the default one.
        TButton* b = dynamic_cast<TButton*>(control);
        if (!b && !dynamic_cast<TButtonControl*>(control)) b = form->DefaultButton();
        if (b) {
          b->Click();
          return true;
        }
      }
      if (key == VK_ESCAPE && shift == 0) {
        if (TButton* b = form->CancelButton()) {
          b->Click();
          return true;
        }
      }
    }
  }
  // Alt+letter: the accelerators of the form's own controls (buttons with
  // a Qt widget answer theirs through Qt).
  if (form && (shift & ssAlt) && !(shift & ssCtrl) && key != 0 &&
      ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) {
    std::vector<TComponentRef> all;
    std::vector<TWinControl*> stack{form};
    while (!stack.empty()) {
      TWinControl* w = stack.back();
      stack.pop_back();
      for (int i = w->ControlCount() - 1; i >= 0; --i) {
        TControl* c = w->Controls(i);
        if (!c->Visible() || !c->Enabled()) continue;
        all.emplace_back(c);
        if (auto* cw = dynamic_cast<TWinControl*>(c)) stack.push_back(cw);
      }
    }
    for (const TComponentRef& ref : all)
      if (auto* c = static_cast<TControl*>(ref.Get()); c && c->DialogChar(static_cast<char>(key)))
        return true;
  }
  char ch = CharOfKeyEvent(ke);
  if (ch == 0 || (shift & (ssCtrl | ssAlt)) != 0) return false;
  char original = ch;
  if (form && form != control && form->KeyPreview()) {
    form->KeyPress(ch);
    if (ch == 0) return true;
    if (!controlRef) return true;
  }
  control->KeyPress(ch);
  if (ch == 0) return true;
  if (ch != original) {
    control->InsertTypedChar(ch);
    return true;
  }
  return !alive;
}

}  // namespace internal

bool PostMessage(TControl* target, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!target) return false;
  QCoreApplication::postEvent(internal::Pump(),
                              new internal::MessageEvent(target, TMessage{msg, wParam, lParam, 0}));
  return true;
}

LRESULT SendMessage(TControl* target, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!target) return 0;
  return target->Perform(msg, wParam, lParam);
}
}  // namespace vcl
