// Fuzz target for what the update share hands a client (libFuzzer): the
// input is a master's archive, unpacked into a folder of its own, and the
// host's file information, whose stamp is compared with a local file.
// Besides the sanitizers' checks, the unpack is all or nothing and stays
// inside its folder: after a failure the folder is empty, and nothing ever
// appears beside it; the file information's fields are parts of it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "runtime/VKDownLoadNewFileU.h"
#include "suite/desktop/VKDownLoad/Archive.h"
#include "suite/desktop/VKDownLoad/Transfer.h"

namespace {

namespace fs = std::filesystem;

void Require(bool condition) {
  if (!condition) std::abort();
}

const fs::path& Base() {
  static const fs::path base = [] {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/vkfuzz-update-XXXXXX";
    if (!mkdtemp(name.data())) std::abort();
    static const std::string removed = name;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(removed, ignored);
    });
    fs::create_directory(fs::path(name) / "library");
    return fs::path(name);
  }();
  return base;
}

size_t Count(const fs::path& folder) {
  size_t n = 0;
  for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const fs::path archive = Base() / "master.zip", library = Base() / "library";
  std::ofstream(archive, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());

  std::string error;
  size_t entries = 0;
  const bool unpacked = vkdownload::UnzipInto(
      archive.string(), library.string(), vkdownload::UnzipLimits{100, 1 << 20}, error, &entries);
  Require(unpacked ? error.empty() : !error.empty() && Count(library) == 0);
  Require(Count(Base()) == 2);
  for (auto it = fs::recursive_directory_iterator(library);
       it != fs::recursive_directory_iterator(); ++it)
    Require(!it->is_symlink() && (it->is_regular_file() || it->is_directory()));
  for (const fs::directory_entry& entry : fs::directory_iterator(library))
    fs::remove_all(entry.path());

  const VKDownLoadNewFileU::TFileInfo info = VKDownLoadNewFileU::ReadFileInfo(std::string(bytes));
  Require(bytes.find(info.Stamp) != std::string_view::npos);
  Require(bytes.find(info.Folder) != std::string_view::npos);
  Require(info.Folder.empty() || info.Folder.back() == '/' || info.Folder.back() == '\\');
  Require(vkdownload::NeedsUpdate(info.Stamp, (Base() / "missing").string()));
  Require(!vkdownload::NeedsUpdate("", archive.string()));
  vkdownload::NeedsUpdate(info.Stamp, archive.string());
  Require(vkdownload::ShareArchiveName(info.Folder).ends_with(".zip"));
  return 0;
}
