// Fuzz target for the stored report layout (libFuzzer). Besides the
// sanitizers' checks, a layout that reads must keep the limits the reader
// promises, and must be stored and read back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "suite/server/PVQR82S/ReportLayout.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pvqr82s;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TReportLayout layout;
  try {
    layout = LayoutFromJson(text);
  } catch (const EBadLayout&) {
    return 0;
  }
  Require(!layout.Columns.empty() && layout.Title.size() <= kMaxTitleBytes);
  std::set<TField> seen;
  for (const TLayoutColumn& column : layout.Columns) {
    Require(seen.insert(column.Field).second);
    Require(column.Width >= 0 && column.Width <= kMaxColumnWidth);
    Require(column.Caption.size() <= kMaxCaptionBytes);
  }
  const std::string stored = LayoutToJson(layout);
  Require(LayoutFromJson(stored) == layout);
  Require(LayoutToJson(LayoutFromJson(stored)) == stored);
  return 0;
}
