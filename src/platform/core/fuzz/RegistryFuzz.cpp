// Fuzz target for the registry file reader (libFuzzer): the input is a
// registry file; every key line and value name in it is then looked up.
// Besides the sanitizers' checks, a key that opens must exist and open again
// by the path it reports.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Registry.h"
#include "platform/core/fuzz/FuzzFile.h"

namespace {

using platform::RegRoot;

void Require(bool condition) {
  if (!condition) std::abort();
}

// The text between the first pair of marks on each line that has them.
std::vector<std::string> Between(std::string_view text, char open, char close) {
  std::vector<std::string> found;
  size_t at = 0;
  while (at < text.size() && found.size() < 8) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    const size_t from = line.find(open);
    if (from != std::string_view::npos) {
      const size_t to = line.find(close, from + 1);
      if (to != std::string_view::npos) found.emplace_back(line.substr(from + 1, to - from - 1));
    }
    at = end + 1;
  }
  return found;
}

// The root a key line names (the machine's for a name that is none).
RegRoot RootOf(const std::string& key) {
  const std::string root = key.substr(0, key.find_first_of("\\/"));
  if (root == "HKEY_CURRENT_USER" || root == "HKCU") return RegRoot::CurrentUser;
  if (root == "HKEY_CLASSES_ROOT" || root == "HKCR") return RegRoot::ClassesRoot;
  return RegRoot::LocalMachine;
}

std::string WithoutRoot(const std::string& key) {
  const size_t separator = key.find_first_of("\\/");
  return separator == std::string::npos ? std::string() : key.substr(separator + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzzfile::Write(text);
  SetRegistryFile(fuzzfile::Path());

  const std::vector<std::string> names = Between(text, '"', '"');
  for (const std::string& key : Between(text, '[', ']')) {
    Registry registry(RootOf(key));
    const std::string path = WithoutRoot(key);
    if (!registry.OpenKeyReadOnly("\\" + path)) continue;
    Require(registry.KeyExists("\\" + path));
    const std::string current = registry.CurrentPath();
    Registry again(RootOf(key));
    Require(again.OpenKeyReadOnly("\\" + current) && again.CurrentPath() == current);
    registry.ReadString("");
    for (const std::string& name : names) {
      const bool exists = registry.ValueExists(name);
      const std::string value = registry.ReadString(name);
      Require(exists || value.empty());
      Require(exists || !registry.ReadInteger(name));
    }
  }
  return 0;
}
