/*
 * Decides whether a local file must be fetched by comparing its modification stamp text with a
 * given stamp, and copies a share file to a local target through a temporary file beside it that
 * is renamed over the target. The source is opened and checked before any temporary exists, so
 * early failures leave nothing behind; after that, every failure goes through one lambda that
 * unlinks the temporary.
 */
#include "suite/desktop/VKDownLoad/Transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/SysUtils.h"
#include "suite/desktop/VKDownLoad/Internal.h"

namespace vkdownload {

using Internal::Descriptor;
using Internal::SystemError;

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop advances by what was written; EINTR
    // retries, and a zero return counts as failure instead of looping forever.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool NeedsUpdate(const std::string& stamp, const std::string& localFile) {
  struct stat info {};
  // A missing or non-regular file is fetched whatever the stamp, so an empty stamp still yields
  // true here.
  if (::stat(localFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
  const std::string wanted = platform::Trim(stamp);
  // An exact text comparison: a stamp not written exactly as FileModifyStamp writes it counts as
  // different.
  return !wanted.empty() && platform::FileModifyStamp(localFile) != wanted;
}

bool CopyRemoteFile(const std::string& remote, const std::string& localTarget, std::string& error,
                    uint64_t* bytes) {
  error.clear();
  if (bytes) *bytes = 0;
  std::string source = remote;
  for (char& c : source)
    if (c == '\\') c = '/';
  if (platform::Trim(source).empty()) {
    error = "no remote file name";
    return false;
  }
  if (localTarget.empty()) {
    error = "no local file name";
    return false;
  }
  Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (in.Get() < 0 || ::fstat(in.Get(), &info) != 0) {
    error = "cannot read " + source + ": " + SystemError(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = source + " is not a file";
    return false;
  }

  // Beside the target, hence on its file system, so the final rename replaces localTarget in one
  // step.
  std::string temporary = localTarget + ".part-XXXXXX";
  Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
  if (out.Get() < 0) {
    error = "cannot write beside " + localTarget + ": " + SystemError(errno);
    return false;
  }
  // The code arrives as an argument, so errno is read before unlink can change it.
  auto fail = [&](const std::string& what, int code) {
    ::unlink(temporary.c_str());
    error = what + ": " + SystemError(code);
    return false;
  };
  uint64_t copied = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read " + source, errno);
    if (n == 0) break;
    if (!WriteAll(out.Get(), buffer, static_cast<size_t>(n)))
      return fail("cannot write " + temporary, errno);
    copied += static_cast<uint64_t>(n);
  }
  // Closing before the rename makes an error reported at close fail the copy; Close leaves the
  // descriptor at -1, so the destructor does not close it again.
  if (!out.Close()) return fail("cannot write " + temporary, errno);
  if (::rename(temporary.c_str(), localTarget.c_str()) != 0)
    return fail("cannot replace " + localTarget, errno);
  if (bytes) *bytes = copied;
  return true;
}

}  // namespace vkdownload
