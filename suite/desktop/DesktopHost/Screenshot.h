#pragma once

#include <string>

class QWidget;

namespace DesktopHost {

/* Saves the screen as a PNG file: the whole screen where the platform can
   grab it (an X display, Xvfb), else the host's top-level windows painted
   at their places on the screen's background (the offscreen platform).
   False with Error when nothing could be grabbed or the file not written. */
bool SaveScreenshot(const std::string& file, std::string& error);

/* Whether the screen shows Window as the window draws itself: on a display
   that can be read back, the window system is waited for until the window's
   area of the screen equals its own rendering (a window left unpainted, or
   covered, never does). True without a check where the screen cannot be
   read back (the offscreen platform: Checked is false). False with Why when
   the window's area stays different. */
bool ShownAsDrawn(QWidget* window, bool& checked, std::string& why);

}  // namespace DesktopHost
