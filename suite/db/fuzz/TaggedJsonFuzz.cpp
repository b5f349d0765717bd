// Fuzz target for JSON and tagged JSON (libFuzzer). The input is read as a
// JSON text and as a tagged value. Besides the sanitizers' checks, what reads
// must write out again, and the written form must read back to itself: a
// value stored once is stored unchanged ever after.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/Exception.h"
#include "suite/db/Json.h"
#include "suite/db/TaggedJson.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckJson(std::string_view text) {
  suitedb::Json json;
  try {
    json = suitedb::Json::Parse(text);
  } catch (const platform::EConvertError&) {
    return;
  }
  const std::string compact = json.Dump();
  Require(suitedb::Json::Parse(compact).Dump() == compact);
  Require(suitedb::Json::Parse(json.Pretty()).Dump() == compact);
}

void CheckTagged(std::string_view text) {
  platform::Variant value;
  try {
    value = suitedb::JsonTextToVariant(text);
  } catch (const platform::EConvertError&) {
    return;
  }
  const std::string once = suitedb::VariantToJsonText(value);
  Require(suitedb::VariantToJsonText(suitedb::JsonTextToVariant(once)) == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckJson(text);
  CheckTagged(text);
  return 0;
}
