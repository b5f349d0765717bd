/*
 * Loads a shared library from a folder (the program's folder, or one set for tests), resolves its
 * two conversion entry points, and wraps each so a conversion takes and returns a std::string.
 * SetLibraryFolder has to be called before a TTranslator is built for the new folder to take
 * effect. The translator keeps the library open until it is destroyed.
 */
#include "runtime/TranslatorU.h"

#include <dlfcn.h>

#include <type_traits>
#include <utility>

#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"

namespace TranslatorU {

namespace {

// A function-local static, shared process-wide by SetLibraryFolder and LibraryFolder.
std::optional<std::string>& FolderOverride() {
  static std::optional<std::string> folder;
  return folder;
}

}  // namespace

void SetLibraryFolder(std::optional<std::string> folder) { FolderOverride() = std::move(folder); }

std::string LibraryFolder() {
  // A trailing delimiter is added so kLibraryName can be appended directly; ProgramFolder is
  // returned unchanged.
  if (FolderOverride()) return platform::IncludeTrailingPathDelimiter(*FolderOverride());
  return platform::ProgramFolder();
}

TTranslator::TTranslator() {
  const std::string path = LibraryFolder() + kLibraryName;
  // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
  // rather than at a later call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr)
    throw platform::Exception(
        platform::Format("Load Library %s Error!", {std::string(kLibraryName)}));
  gbToBig5_ = reinterpret_cast<Convert>(dlsym(handle_, "GBtoBIG5"));
  big5ToGB_ = reinterpret_cast<Convert>(dlsym(handle_, "BIG5toGB"));
  // Both entry points are required. The handle is closed here because a constructor that throws
  // never runs the destructor.
  if (gbToBig5_ == nullptr || big5ToGB_ == nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
    throw platform::Exception("Get Library Procedure Address Error!");
  }
}

TTranslator::~TTranslator() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::string TTranslator::GBToBig5(const std::string& text) const { return Call(gbToBig5_, text); }

std::string TTranslator::Big5ToGB(const std::string& text) const { return Call(big5ToGB_, text); }

std::string TTranslator::Call(Convert function, const std::string& text) {
  // A null entry point or an empty text returns the input unchanged.
  if (function == nullptr || text.empty()) return text;
  const long length = static_cast<long>(text.size());
  // Both encodings take at most as many bytes per character as the other,
  // so one call is usually enough; a longer answer gets a second call.
  std::string result(text.size() + 16, '\0');
  // The function returns the length it needs. A buffer of size + 16 usually fits, so a 6000-byte
  // text gets 6016 bytes, and only a longer answer triggers the second call.
  long needed = function(text.data(), length, result.data(), static_cast<long>(result.size()));
  if (needed > static_cast<long>(result.size())) {
    result.assign(static_cast<size_t>(needed), '\0');
    needed = function(text.data(), length, result.data(), static_cast<long>(result.size()));
  }
  // A negative answer, or one still too large after the second call, gives back the original text.
  if (needed < 0 || needed > static_cast<long>(result.size())) return text;
  result.resize(static_cast<size_t>(needed));
  return result;
}

}  // namespace TranslatorU
