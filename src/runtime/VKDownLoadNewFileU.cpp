/*
 * Finds the update library in the first folder that holds a loadable copy and wraps its compare,
 * download and unzip entry points. UpdateFile drives the whole process: it reads the host's file
 * information, checks the registry switch, asks whether the local file is stale, then downloads
 * the zip into the temporary folder and unpacks it beside the file, retrying when the user chooses
 * to. The folder overrides are process-wide statics that must be set before the calls that read
 * them. Every failure is caught, logged and returned as false.
 */
#include "runtime/VKDownLoadNewFileU.h"

#include <dlfcn.h>

#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/Registry.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "runtime/LibStrs.h"

namespace VKDownLoadNewFileU {

namespace {

// The library's error buffers: 256 characters, the terminating zero
// included.
constexpr size_t kErrorBuffer = 256;

// A static shared by SetLibraryFolder and LibraryFolders.
std::optional<std::string>& LibraryFolderOverride() {
  static std::optional<std::string> folder;
  return folder;
}

// A static shared by SetLogFolder and LogFolder.
std::optional<std::string>& LogFolderOverride() {
  static std::optional<std::string> folder;
  return folder;
}

// The folders the library is looked for in, in order.
std::vector<std::string> LibraryFolders() {
  // An override gives exactly one folder, with no fallback to the module's or the program's
  // folder.
  if (LibraryFolderOverride())
    return {platform::IncludeTrailingPathDelimiter(*LibraryFolderOverride())};
  // The module holding this code first (a plug-in finds the library beside
  // itself), then the program's own folder.
  const std::string here = platform::ExtractFilePath(
      platform::ModuleFileName(reinterpret_cast<const void*>(&LibraryFolders)));
  std::vector<std::string> folders;
  // An empty folder name is skipped.
  for (const std::string& folder : {here, platform::ProgramFolder()})
    if (!folder.empty()) folders.push_back(platform::IncludeTrailingPathDelimiter(folder));
  return folders;
}

// strnlen stops at kErrorBuffer, so even a buffer the library left unterminated yields at most 256
// characters.
std::string ErrorText(const char* buffer) {
  return std::string(buffer, strnlen(buffer, kErrorBuffer));
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// For example, "C:\work\a.dll" has folder "C:\work\", so the name is "a.dll".
std::string NameOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

// The result of the switch: nullopt when there is no key.
std::optional<bool> SwitchedOn() {
  platform::Registry registry(platform::RegRoot::LocalMachine);
  // A missing key gives nullopt. The value "1", after trimming, gives true; any other value gives
  // false.
  if (!registry.OpenKeyReadOnly(kSwitchKey)) return std::nullopt;
  return platform::Trim(registry.ReadString(kSwitchValue)) == "1";
}

void Log(const std::string& text) { LibStrs::WriteLogIn(LogFolder(), kLogName, text, "D"); }

// Runs step until it succeeds. After a failure the text is message
// formatted with localFile and the step's reason; when interactive, the user
// is asked, and Retry runs the step again. Otherwise, or on Abort, raises
// with the text.
template <class Step>
void Repeat(Step step, const char* message, const std::string& localFile, bool interactive) {
  // The loop ends only by a successful step or a throw; reason starts empty on each attempt.
  for (;;) {
    std::string reason;
    if (step(reason)) return;
    // The message's two %s receive localFile first, then the step's reason.
    const std::string text = platform::Format(message, {localFile, reason});
    // Without interaction, the first failure throws. With interaction, any answer other than Retry
    // throws.
    if (!interactive ||
        vcl::MessageDlg(text, vcl::mtError, vcl::MsgDlgButtons({vcl::mbAbort, vcl::mbRetry})) !=
            vcl::mrRetry)
      throw platform::Exception(text);
  }
}

}  // namespace

void SetLibraryFolder(std::optional<std::string> folder) {
  LibraryFolderOverride() = std::move(folder);
}

void SetLogFolder(std::optional<std::string> folder) { LogFolderOverride() = std::move(folder); }

std::string LogFolder() {
  if (LogFolderOverride()) return platform::IncludeTrailingPathDelimiter(*LogFolderOverride());
  return platform::ProgramFolder();
}

// ---------------------------------------------------------------------------
// TVKDownLoad

TVKDownLoad::TVKDownLoad() {
  // The first folder where the file exists and dlopen succeeds wins; a file that fails to load
  // sends the search on to the next folder. If none loads, the handle and all three pointers stay
  // null, and the operations report that.
  for (const std::string& folder : LibraryFolders()) {
    const std::string path = folder + kLibraryName;
    if (!platform::FileExists(path)) continue;
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) continue;
    // Each dlsym can come back null on its own, which leaves only that operation unavailable.
    compare_ = reinterpret_cast<Compare>(dlsym(handle_, "CompareFileToDown"));
    download_ = reinterpret_cast<DownloadFile>(dlsym(handle_, "VKDownLoadFileEx"));
    unzip_ = reinterpret_cast<UnzipFiles>(dlsym(handle_, "UnZipFilesOrDir"));
    return;
  }
}

TVKDownLoad::~TVKDownLoad() {
  if (handle_ != nullptr) dlclose(handle_);
}

// Unlike Download and Unzip, a missing entry point here throws instead of filling errorText.
bool TVKDownLoad::NeedsUpdate(const std::string& stamp, const std::string& localFile) const {
  if (compare_ == nullptr)
    throw platform::Exception("function VkDownLoad.CompareFileToDown not found!");
  return compare_(stamp.c_str(), localFile.c_str());
}

bool TVKDownLoad::Download(const std::string& remote, const std::string& localTarget,
                           std::string& errorText) const {
  if (download_ == nullptr) {
    errorText = "function VkDownLoad.VKDownLoadFile not found!";
    return false;
  }
  // The extra zeroed byte beyond kErrorBuffer comes after the range that ErrorText reads.
  char error[kErrorBuffer + 1] = {};
  int size = 0, code = 0;
  // size and code are filled by the library and not used here.
  const bool done = download_(0, "", "HVNT", "60", remote.c_str(), localTarget.c_str(), &size,
                              error, &code, false);
  errorText = ErrorText(error);
  return done;
}

bool TVKDownLoad::Unzip(const std::string& archive, const std::string& targetFolder,
                        std::string& errorText) const {
  if (unzip_ == nullptr) {
    errorText = "function VkDownLoad.UnZipFilesOrDir not found!";
    return false;
  }
  char error[kErrorBuffer + 1] = {};
  int entries = 0;
  const bool done = unzip_(archive.c_str(), targetFolder.c_str(), error, &entries);
  errorText = ErrorText(error);
  return done;
}

// ---------------------------------------------------------------------------
// UpdateFile

bool UpdateFile(const std::string& fileInfo, const std::string& localFile, std::string& errorText,
                bool interactive) {
  // Cleared first, so every true result leaves errorText empty.
  errorText.clear();
  try {
    const TFileInfo info = ReadFileInfo(fileInfo);

    const std::optional<bool> on = SwitchedOn();
    if (!on) Log("Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH");
    // A missing key has already been logged and returns true; a value other than "1" returns true
    // without a log entry.
    if (!on.value_or(false)) return true;

    // The library is loaded only when the switch is on, and it is freed at the end of the try
    // block, including when an exception is thrown.
    const TVKDownLoad library;
    if (!library.NeedsUpdate(info.Stamp, localFile)) return true;
    // Any two consecutive backslashes anywhere in the path refuse the update.
    if (localFile.find("\\\\") != std::string::npos)
      throw platform::Exception(platform::Format("Net File can't update![%s]", {localFile}));

    std::string share = platform::Trim(info.Folder);
    // Ensures the share ends in a separator; an empty share becomes just PathDelim.
    if (share.empty() || !IsSeparator(share.back())) share += platform::PathDelim;
    const std::string name = NameOf(localFile);
    // Only the remote name is lower-cased. For example, share "upd/" and name "Work.dll" give the
    // remote "upd/work.dll.zip", while the local target stays "Work.dll.zip".
    const std::string remote = share + platform::AnsiLowerCase(name) + ".zip";
    const std::string localTarget =
        platform::IncludeTrailingPathDelimiter(platform::Trim(LibStrs::GetTempDir())) + name +
        ".zip";
    // The unpack starts only after the download succeeds, because a failed Repeat throws straight
    // to the catch below.
    Repeat([&](std::string& reason) { return library.Download(remote, localTarget, reason); },
           "DownLoad new file[%s] failed. %s", localFile, interactive);
    Repeat(
        [&](std::string& reason) {
          // The archive is unpacked into the local file's own folder, so its contents land over
          // that file.
          return library.Unzip(localTarget, FolderOf(localFile), reason);
        },
        "Unzip new file[%s] failed. %s", localFile, interactive);
    return true;
  } catch (const std::exception& e) {
    // A std::exception supplies its own message; any other thrown type gets the generic text
    // below.
    errorText = e.what();
  } catch (...) {
    errorText = "the update of " + localFile + " failed";
  }
  // Every failure path reaches this single log call. Successful returns are not logged, except for
  // the missing-key entry written earlier.
  Log(errorText);
  return false;
}

}  // namespace VKDownLoadNewFileU
