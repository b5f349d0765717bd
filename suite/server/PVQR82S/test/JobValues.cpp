/*
 * Builds the condition array a goods-receipt job receives, with every text turned into GB bytes.
 * Ranges are three-element arrays of a marker text, the lower and the upper bound, and choices
 * pair a number with "c".
 */
#include "suite/server/PVQR82S/test/JobValues.h"

#include "suite/db/Text.h"

namespace pvqr82s::test {

using platform::VarArrayOf;
using platform::Variant;

platform::Variant AllReceiptsValues(const std::string& from, const std::string& to,
                                    const std::string& printDate) {
  const auto gb = [](const std::string& utf8) { return Variant(suitedb::Utf8ToGb(utf8)); };
  const auto range = [&](const std::string& a, const std::string& b) {
    return VarArrayOf({gb("\x04"), gb(a), gb(b)});
  };
  const auto choice = [&](int n) { return VarArrayOf({Variant(int32_t{n}), gb("c")}); };
  const Variant block = VarArrayOf({gb(""), Variant(false), gb(""), gb(""), gb(""), gb("")});
  // Bounds 1 to 15, so v[1] is the first element.
  Variant v = platform::VarArrayCreate({{1, 15}});
  v[1] = range("", "");
  v[2] = choice(1);
  v[3] = range(from, to);
  v[4] = range("", "");
  v[5] = gb("");
  v[6] = gb("");
  v[7] = choice(4);
  v[8] = choice(3);
  v[9] = gb("N");
  v[10] = gb("N");
  v[11] = gb("Y");
  v[12] = block;
  v[13] = block;
  v[14] = choice(1);
  v[15] = gb(printDate);
  return v;
}

}  // namespace pvqr82s::test
