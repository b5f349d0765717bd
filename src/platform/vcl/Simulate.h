#pragma once

// Input as a user gives it, for driving controls from code: the desktop
// host's scripted mode replays scenarios with it, and the tests use it, so
// it goes through the same Qt events and routing as real input.

#include <string>

#include "platform/vcl/Keys.h"

namespace vcl {

class TControl;

/* Sends a key to a control the way a real key press arrives: a Qt key
   press and release on the control's focus widget, through the same
   routing (form preview, the control's key events, dialog keys, Qt's own
   handling). The character typed is derived from the key (letters lower
   case unless Shift, Enter 13, Esc 27, Backspace 8, Tab 9). */
void SimulateKey(TControl* control, Word key, TShiftState shift = 0);
/* Types a text into a control, one key press per byte (ASCII only). */
void SimulateText(TControl* control, const std::string& text);
/* A left click at (x, y) of the control's widget through Qt mouse events
   (press, release); the centre when x and y are negative. */
void SimulateClick(TControl* control, int x = -1, int y = -1);

}  // namespace vcl
