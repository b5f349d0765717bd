// A module with its own copy of the platform layer, as a plug-in has: the
// address it would open, for the test of the signer the program sets.

#include <cstring>
#include <string>

#include "outside/Automation.h"

extern "C" __attribute__((visibility("default"))) size_t SignedAddressOf(const char* url, char* out,
                                                                         size_t size) {
  const std::string signed_ = Outside::SignedWebAddress(url);
  std::strncpy(out, signed_.c_str(), size);
  return signed_.size();
}
