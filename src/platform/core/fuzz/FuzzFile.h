#pragma once

// The one file the settings readers' fuzz targets give their input in: made
// once in the temporary folder, rewritten for each input, removed at exit.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzzfile {

inline const std::string& Path() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/vkfuzz-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) std::abort();
    close(fd);
    static const std::string removed = name;
    std::atexit([] { unlink(removed.c_str()); });
    return name;
  }();
  return path;
}

inline void Write(std::string_view bytes) {
  const int fd = open(Path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace fuzzfile
