/*
 * Turns key, text and click requests for a control into synthetic Qt key and mouse events, sent at
 * once with QApplication::sendEvent, so they take the same route as real input. Each entry point
 * first drops a null or disposed control and then picks the widget to hit: the focus widget for
 * keys, the child under the point for clicks. Every event comes as a press and release pair with
 * fresh stamps from one shared counter. The release is sent only if the target widget outlived the
 * press.
 */
#include "platform/vcl/Simulate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

#include "platform/vcl/Controls.h"

namespace vcl {

namespace {
// Letter keys arrive as upper-case codes, and adding 32 gives the lower-case letter: 'Q' (81)
// becomes 'q' (113) without Shift. Digits ignore Shift, and any key not listed yields 0, which
// callers read as "no text".
char CharOfKey(Word key, TShiftState shift) {
  if (key >= 'A' && key <= 'Z') return static_cast<char>((shift & ssShift) ? key : key + 32);
  if (key >= '0' && key <= '9') return static_cast<char>(key);
  switch (key) {
    case VK_RETURN:
      return 13;
    case VK_ESCAPE:
      return 27;
    case VK_BACK:
      return 8;
    case VK_TAB:
      return 9;
    case VK_SPACE:
      return ' ';
    case 0xBA:
      return ';';
    case 0xBB:
      return (shift & ssShift) ? '+' : '=';
    case 0xBC:
      return ',';
    case 0xBD:
      return (shift & ssShift) ? '_' : '-';
    case 0xBE:
      return '.';
    case 0xBF:
      return '/';
    case 0xC0:
      return '`';
    case 0xDB:
      return '[';
    case 0xDC:
      return '\\';
    case 0xDD:
      return ']';
    case 0xDE:
      return '\'';
    default:
      return 0;
  }
}

// Only Shift, Ctrl and Alt are carried over; any other member of the shift set has no Qt
// counterpart here and is dropped.
Qt::KeyboardModifiers ModifiersOf(TShiftState shift) {
  Qt::KeyboardModifiers m;
  if (shift & ssShift) m |= Qt::ShiftModifier;
  if (shift & ssCtrl) m |= Qt::ControlModifier;
  if (shift & ssAlt) m |= Qt::AltModifier;
  return m;
}

// Made-up events get their own time stamps, so that the routing can tell a
// new event from one that propagates to a parent.
quint64 NextStamp() {
  // The counter is pre-incremented, so the first stamp handed out is 2, and key and mouse events
  // draw from the same rising sequence.
  static quint64 stamp = 1;
  return ++stamp;
}

// The guard matters because handling the press can free the widget, for example a key that closes
// its form; the QPointer then reads null and the release is not sent to freed memory.
void SendKey(QWidget* target, int qtKey, Qt::KeyboardModifiers mods, const QString& text) {
  QPointer<QWidget> guard(target);
  QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
  press.setTimestamp(NextStamp());
  QApplication::sendEvent(target, &press);
  if (!guard) return;
  QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
  release.setTimestamp(NextStamp());
  QApplication::sendEvent(target, &release);
}
}  // namespace

// Sends one key, with its character derived by CharOfKey, to the control's focus widget.
void SimulateKey(TControl* control, Word key, TShiftState shift) {
  if (!control || control->Disposed()) return;
  // The focus widget can differ from the control's main widget; an editable combo box answers its
  // inner line edit. No focus widget means nothing is sent.
  QWidget* target = control->FocusWidget();
  if (!target) return;
  int qtKey = KeyToQt(key);
  // Shift+Tab is sent as Qt's Backtab, the key Qt's focus chain expects for moving backwards,
  // rather than as Tab with Shift held.
  if (key == VK_TAB && (shift & ssShift)) qtKey = Qt::Key_Backtab;
  // With Ctrl or Alt held the event carries no text, as for a shortcut: Ctrl+A produces a key
  // event but types nothing.
  char ch = (shift & (ssCtrl | ssAlt)) ? 0 : CharOfKey(key, shift);
  QString text =
      ch ? QString(QChar(static_cast<ushort>(static_cast<unsigned char>(ch)))) : QString();
  SendKey(target, qtKey, ModifiersOf(shift), text);
}

// Each byte becomes one press and release whose text is that byte taken as one character.
void SimulateText(TControl* control, const std::string& text) {
  for (char c : text) {
    // The control and its focus widget are looked up again for every byte, because handling one
    // key can free the control or move the focus to another widget.
    if (!control || control->Disposed()) return;
    QWidget* target = control->FocusWidget();
    if (!target) return;
    int qtKey = 0;
    Qt::KeyboardModifiers mods;
    // Letters map onto Qt::Key_A onwards, and capitals also carry Shift: 'b' becomes Key_A + 1,
    // and 'B' is the same key with ShiftModifier.
    if (c >= 'a' && c <= 'z') {
      qtKey = Qt::Key_A + (c - 'a');
    } else if (c >= 'A' && c <= 'Z') {
      qtKey = Qt::Key_A + (c - 'A');
      mods = Qt::ShiftModifier;
    } else if (c >= '0' && c <= '9') {
      qtKey = Qt::Key_0 + (c - '0');
    } else {
      // For printable ASCII, Qt's key codes equal the character codes, so ' ' or ';' serve as
      // their own key. Bytes of 0x80 and up get key 0 but still carry the byte as their text.
      qtKey = static_cast<unsigned char>(c) < 0x80 ? QChar(static_cast<ushort>(c)).unicode() : 0;
    }
    SendKey(target, qtKey, mods,
            QString(QChar(static_cast<ushort>(static_cast<unsigned char>(c)))));
  }
}

// Clicks the control with the left button at a point in its widget, or at a default point when
// either coordinate is negative.
void SimulateClick(TControl* control, int x, int y) {
  if (!control || control->Disposed()) return;
  QWidget* w = control->Handle();
  // A negative x or y replaces both. A 75x25 push button is hit at (37, 12). A check box 100
  // pixels wide is hit at (8, y), and one only 10 wide at (5, y).
  if (x < 0 || y < 0) {
    // Check boxes and radio buttons take clicks on their indicator, at the left.
    x = qobject_cast<QAbstractButton*>(w) && !qobject_cast<QPushButton*>(w)
            ? std::min(8, w->width() / 2)
            : w->width() / 2;
    y = w->height() / 2;
  }
  // The event goes to the deepest child under the point, in that child's own coordinates, as Qt
  // delivers a real click to the widget under the pointer. With no child there the control's
  // widget takes it.
  QWidget* target = w->childAt(x, y);
  QPoint local(x, y);
  if (target) {
    local = target->mapFrom(w, QPoint(x, y));
  } else {
    target = w;
  }
  QPointer<QWidget> guard(target);
  QPointF lp(local), gp(target->mapToGlobal(local));
  QMouseEvent press(QEvent::MouseButtonPress, lp, gp, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  press.setTimestamp(NextStamp());
  QApplication::sendEvent(target, &press);
  if (!guard) return;
  // The press reports LeftButton as both the changed and the held button; the release reports
  // LeftButton as changed with no button held any more.
  QMouseEvent release(QEvent::MouseButtonRelease, lp, gp, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  release.setTimestamp(NextStamp());
  QApplication::sendEvent(target, &release);
}

}  // namespace vcl
