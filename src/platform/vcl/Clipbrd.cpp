/*
 * Moves text between the Qt application clipboard and byte strings in the given code page,
 * converting with EncodeText when reading and DecodeText when writing.
 */
#include "platform/vcl/Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/vcl/Graphics.h"

namespace vcl {

std::string ClipboardText(int codePage) {
  return EncodeText(QGuiApplication::clipboard()->text(), codePage);
}

void SetClipboardText(const std::string& text, int codePage) {
  QGuiApplication::clipboard()->setText(DecodeText(text, codePage));
}

}  // namespace vcl
