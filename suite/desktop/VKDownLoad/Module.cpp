// VKDownLoad.dll: the three entry points the report programs call by name
// to bring a work library up to date from the update share.

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <string>

#include "suite/desktop/VKDownLoad/Archive.h"
#include "suite/desktop/VKDownLoad/Transfer.h"

namespace {

// The callers' error buffers hold 256 characters, the terminating zero
// included.
constexpr size_t kErrorBuffer = 256;

void PutError(char* buffer, const std::string& text) {
  if (buffer == nullptr) return;
  const size_t length = std::min(text.size(), kErrorBuffer - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

std::string Text(const char* text) { return text ? text : ""; }

int Saturated(uint64_t value) {
  return value > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

}  // namespace

extern "C" {

/* True when localFile is missing or its modification stamp differs from
   stamp, the stamp of the server's file information ("yyyy/mm/dd
   hh:nn:ss", local time); an empty stamp asks for no update of an existing
   file. */
__attribute__((visibility("default"))) bool CompareFileToDown(const char* stamp,
                                                              const char* localFile) {
  try {
    return vkdownload::NeedsUpdate(Text(stamp), Text(localFile));
  } catch (const std::exception&) {
    return true;
  }
}

/* Copies remote (a file on the update share, "/" or "\" separating its
   folders) to localTarget through a temporary file beside it. The first four
   arguments and the last (caller, company, time-out in seconds, a flag) are
   not needed for a share reached as a folder. size receives the bytes
   copied; false with the reason in error (256 characters with the zero) and
   1 in code (0 after a copy). */
__attribute__((visibility("default"))) bool VKDownLoadFileEx(int, const char*, const char*,
                                                             const char*, const char* remote,
                                                             const char* localTarget, int* size,
                                                             char* error, int* code, bool) {
  if (size) *size = 0;
  if (code) *code = 0;
  PutError(error, "");
  try {
    std::string reason;
    uint64_t bytes = 0;
    const bool copied = vkdownload::CopyRemoteFile(Text(remote), Text(localTarget), reason, &bytes);
    if (size) *size = Saturated(bytes);
    if (!copied) {
      if (code) *code = 1;
      PutError(error, reason);
    }
    return copied;
  } catch (const std::exception& e) {
    if (code) *code = 1;
    PutError(error, e.what());
    return false;
  }
}

/* Unpacks the zip archive into targetFolder, securely and all or nothing
   (vkdownload::UnzipInto with the default limits). entries receives the
   number of entries unpacked; false with the reason in error (256
   characters with the zero). */
__attribute__((visibility("default"))) bool UnZipFilesOrDir(const char* archive,
                                                            const char* targetFolder, char* error,
                                                            int* entries) {
  if (entries) *entries = 0;
  PutError(error, "");
  try {
    std::string reason;
    size_t unpacked = 0;
    const bool done = vkdownload::UnzipInto(Text(archive), Text(targetFolder),
                                            vkdownload::UnzipLimits{}, reason, &unpacked);
    if (entries) *entries = Saturated(unpacked);
    if (!done) PutError(error, reason);
    return done;
  } catch (const std::exception& e) {
    PutError(error, e.what());
    return false;
  }
}

}  // extern "C"
