#pragma once

// The platform's key codes and shift state, and how Qt's keys map to them.

#include "platform/vcl/Classes.h"

namespace vcl {

// Shift state: a set of these bits.
enum : uint16_t {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64,
};
using TShiftState = uint16_t;

// Virtual key codes of the platform. Letters and digits are their upper-case
// ASCII codes ('A' = 65, '0' = 48).
enum : Word {
  VK_BACK = 8,
  VK_TAB = 9,
  VK_RETURN = 13,
  VK_SHIFT = 16,
  VK_CONTROL = 17,
  VK_MENU = 18,
  VK_PAUSE = 19,
  VK_CAPITAL = 20,
  VK_ESCAPE = 27,
  VK_SPACE = 32,
  VK_PRIOR = 33,
  VK_NEXT = 34,
  VK_END = 35,
  VK_HOME = 36,
  VK_LEFT = 37,
  VK_UP = 38,
  VK_RIGHT = 39,
  VK_DOWN = 40,
  VK_INSERT = 45,
  VK_DELETE = 46,
  VK_APPS = 93,  // the context-menu key
  VK_F1 = 112,
  VK_F2 = 113,
  VK_F3 = 114,
  VK_F4 = 115,
  VK_F5 = 116,
  VK_F6 = 117,
  VK_F7 = 118,
  VK_F8 = 119,
  VK_F9 = 120,
  VK_F10 = 121,
  VK_F11 = 122,
  VK_F12 = 123,
};

/* Qt key and modifiers to the platform's key code and shift state; 0 for a
   key without a code. */
Word KeyFromQt(int qtKey);
int KeyToQt(Word key);
TShiftState ShiftFromQt(int modifiers);

}  // namespace vcl
