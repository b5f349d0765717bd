#pragma once

#include <stdexcept>

#include "platform/vcl/Classes.h"

// Parts of the layer shared between its units; not for the windows.

class QKeyEvent;
class QObject;

namespace vcl {
class TControl;
class TWinControl;

namespace internal {

/* Hands an exception raised under Qt to Application->HandleException. */
void HandleRaised(const std::exception& e) noexcept;

/* Runs Handler for something Qt called (an event, a signal): an exception
   it raises goes to Application->HandleException instead of unwinding
   through Qt and the system's event loop, which cannot carry it. */
template <class F>
void Guarded(F&& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& e) {
    HandleRaised(e);
  } catch (...) {
    HandleRaised(std::runtime_error("unknown exception"));
  }
}

/* Installs the application-wide event routing once a QApplication exists. */
void EnsureRouting();
/* The object posted messages are delivered through. */
QObject* Pump();

void RegisterWidget(const QObject* widget, TControl* control);
void UnregisterWidget(const QObject* widget);
TControl* RegisteredControl(const QObject* widget);

/* While one exists, Qt events are not turned into the layer's events (the
   layer is changing widgets itself, or disposing). */
class QuietScope {
 public:
  QuietScope();
  ~QuietScope();
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;
};
bool Quiet();

/* Whether a Qt event or signal may become the layer's event for the
   component Target refers to: the layer is not changing widgets itself, and
   that very component still lives and is not being disposed. */
template <class T>
bool Deliverable(const TLiveRef<T>& target) {
  return !Quiet() && target;
}

/* The platform's key path for a key event on Control; true when the key was
   used up. */
bool RouteKey(TWinControl* control, QKeyEvent* event);

}  // namespace internal
}  // namespace vcl
