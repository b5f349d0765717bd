// Fuzz target for the GB / Big5 converter's two entry points (libFuzzer):
// the input is converted both ways. Besides the sanitizers' checks, every
// call follows the protocol: the full length first, then the same result
// whole in a buffer of that size and cut, never written past, in a smaller
// one. A zero byte is a character of both encodings, kept as it is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "suite/Vklanguage/Vklanguage.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void Check(TVkLanguageConvert convert, const char* text, long length) {
  const long full = convert(text, length, nullptr, 0);
  Require(full >= 0);
  std::vector<char> whole(static_cast<size_t>(full) + 1, '\x7F');
  Require(convert(text, length, whole.data(), full) == full);
  Require(whole[static_cast<size_t>(full)] == '\x7F');
  const long cut = full / 2;
  std::vector<char> part(static_cast<size_t>(cut) + 1, '\x7F');
  Require(convert(text, length, part.data(), cut) == full);
  Require(std::memcmp(part.data(), whole.data(), static_cast<size_t>(cut)) == 0);
  Require(part[static_cast<size_t>(cut)] == '\x7F');
  Require(convert(text, -1, whole.data(), full) == -1);
  Require(std::count(whole.begin(), whole.end() - 1, '\0') ==
          std::count(text, text + length, '\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  Check(GBtoBIG5, text, static_cast<long>(size));
  Check(BIG5toGB, text, static_cast<long>(size));
  return 0;
}
