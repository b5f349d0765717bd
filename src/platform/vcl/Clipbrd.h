#pragma once

#include <string>

namespace vcl {

/* The system clipboard's text. Texts are byte strings in CodePage (a
   control's font gives it: Font()->CodePage()); the clipboard holds them as
   Unicode. Reading an empty clipboard, or one without text, gives "". */
std::string ClipboardText(int codePage);
void SetClipboardText(const std::string& text, int codePage);

}  // namespace vcl
