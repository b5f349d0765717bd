// Fuzz target for the GB / Big5 converter's two entry points (libFuzzer):
// the input is converted both ways. Besides the sanitizers' checks, every
// call follows the protocol: the full length returned, the result whole in
// a buffer that holds it and cut, never written past, in a smaller one. A
// zero byte is a character of both encodings, kept as it is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "suite/desktop/Vklanguage/Vklanguage.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void Check(TVkLanguageConvert convert, const char* text, long length) {
  // Room for the result as a caller gives it (neither encoding needs more
  // bytes a character than the other); a longer result asks again.
  std::vector<char> whole(2 * static_cast<size_t>(length) + 17, '\x7F');
  long room = static_cast<long>(whole.size()) - 1;
  const long full = convert(text, length, whole.data(), room);
  Require(full >= 0);
  if (full > room) {
    whole.assign(static_cast<size_t>(full) + 1, '\x7F');
    room = full;
    Require(convert(text, length, whole.data(), room) == full);
  }
  Require(whole[static_cast<size_t>(full)] == '\x7F');
  // A cut result is the beginning of the whole one; no buffer at all gives
  // the length alone.
  const long cut = full / 2;
  std::vector<char> part(static_cast<size_t>(cut) + 1, '\x7F');
  Require(convert(text, length, cut > 0 ? part.data() : nullptr, cut) == full);
  Require(std::memcmp(part.data(), whole.data(), static_cast<size_t>(cut)) == 0);
  Require(part[static_cast<size_t>(cut)] == '\x7F');
  Require(convert(text, -1, whole.data(), room) == -1);
  Require(std::count(whole.begin(), whole.begin() + full, '\0') ==
          std::count(text, text + length, '\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  Check(GBtoBIG5, text, static_cast<long>(size));
  Check(BIG5toGB, text, static_cast<long>(size));
  return 0;
}
