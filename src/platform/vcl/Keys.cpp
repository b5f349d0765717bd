/*
 * Translates Qt key codes to the platform's virtual key codes and back, and Qt modifier flags to
 * the platform's shift state. Letters, digits and F1 to F12 map by their offset within a range.
 * Every other key goes through one table, which both directions search from its start.
 */
#include "platform/vcl/Keys.h"

#include <Qt>

namespace vcl {

namespace {
struct KeyPair {
  Word vk;
  int qt;
};
// Some platform codes appear with more than one Qt key, as VK_RETURN with Key_Return and
// Key_Enter. KeyToQt(VK_RETURN) finds the earlier pair first and gives Key_Return.
const KeyPair kKeys[] = {
    {VK_BACK, Qt::Key_Backspace},   {VK_TAB, Qt::Key_Tab},        {VK_TAB, Qt::Key_Backtab},
    {VK_RETURN, Qt::Key_Return},    {VK_RETURN, Qt::Key_Enter},   {VK_SHIFT, Qt::Key_Shift},
    {VK_CONTROL, Qt::Key_Control},  {VK_MENU, Qt::Key_Alt},       {VK_PAUSE, Qt::Key_Pause},
    {VK_CAPITAL, Qt::Key_CapsLock}, {VK_ESCAPE, Qt::Key_Escape},  {VK_SPACE, Qt::Key_Space},
    {VK_PRIOR, Qt::Key_PageUp},     {VK_NEXT, Qt::Key_PageDown},  {VK_END, Qt::Key_End},
    {VK_HOME, Qt::Key_Home},        {VK_LEFT, Qt::Key_Left},      {VK_UP, Qt::Key_Up},
    {VK_RIGHT, Qt::Key_Right},      {VK_DOWN, Qt::Key_Down},      {VK_INSERT, Qt::Key_Insert},
    {VK_DELETE, Qt::Key_Delete},    {0xBA, Qt::Key_Semicolon},    {0xBB, Qt::Key_Equal},
    {0xBC, Qt::Key_Comma},          {0xBD, Qt::Key_Minus},        {0xBE, Qt::Key_Period},
    {0xBF, Qt::Key_Slash},          {0xC0, Qt::Key_QuoteLeft},    {0xDB, Qt::Key_BracketLeft},
    {0xDC, Qt::Key_Backslash},      {0xDD, Qt::Key_BracketRight}, {0xDE, Qt::Key_Apostrophe},
    {0xBB, Qt::Key_Plus},           {VK_APPS, Qt::Key_Menu},
};
}  // namespace

Word KeyFromQt(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<Word>('A' + (qtKey - Qt::Key_A));
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<Word>('0' + (qtKey - Qt::Key_0));
  // Qt::Key_F3 gives VK_F1 + 2, which is VK_F3 (114).
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
    return static_cast<Word>(VK_F1 + (qtKey - Qt::Key_F1));
  for (const KeyPair& k : kKeys)
    if (k.qt == qtKey) return k.vk;
  // A Qt key in no range and not in the table yields 0.
  return 0;
}

int KeyToQt(Word key) {
  if (key >= 'A' && key <= 'Z') return Qt::Key_A + (key - 'A');
  if (key >= '0' && key <= '9') return Qt::Key_0 + (key - '0');
  if (key >= VK_F1 && key <= VK_F12) return Qt::Key_F1 + (key - VK_F1);
  for (const KeyPair& k : kKeys)
    if (k.vk == key) return k.qt;
  return 0;
}

TShiftState ShiftFromQt(int modifiers) {
  // Only Shift, Control and Alt are read, so the mouse and double-click bits stay clear.
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ssShift;
  if (modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (modifiers & Qt::AltModifier) s |= ssAlt;
  return s;
}
}  // namespace vcl
