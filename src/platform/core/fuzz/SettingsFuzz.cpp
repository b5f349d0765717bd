// Fuzz target for the settings file reader (libFuzzer): the input is a
// settings file, read as text and as an INI file whose every section and
// key is then asked for. Besides the sanitizers' checks, what the reader
// lists must be found again by its lookups, within the platform's limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/IniFile.h"
#include "platform/core/SysUtils.h"
#include "platform/core/fuzz/FuzzFile.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform;
  fuzzfile::Write(std::string_view(reinterpret_cast<const char*>(data), size));
  Require(ReadSettingsFile(fuzzfile::Path()) == ReadTextFile(fuzzfile::Path()));

  const IniFile ini(fuzzfile::Path());
  for (const std::string& section : ini.ReadSections()) {
    const std::vector<std::string> keys = ini.ReadSection(section);
    const std::vector<std::string> lines = ini.ReadSectionValues(section);
    Require(lines.size() == keys.size());
    Require(ini.SectionExists(section) == !keys.empty());
    for (size_t i = 0; i < keys.size(); ++i) {
      Require(ini.ValueExists(section, keys[i]));
      const std::string value = ini.ReadString(section, keys[i], "default");
      Require(value.size() <= 2047);
      ini.ReadInteger(section, keys[i], -1);
      ini.ReadBool(section, keys[i], false);
    }
  }
  return 0;
}
