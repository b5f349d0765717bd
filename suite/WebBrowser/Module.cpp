// WebBrowser.dll: the browser automation object ("InternetExplorer.Application")
// a report window opens a web report with. Its properties place the window
// (left, top, width, height) and say which bars it has; Navigate(URL)
// starts Chromium on the URL: as an application window without menu,
// address and tool bars unless one of them is asked for, at the place and
// size set, with a profile folder of its own (so that the size holds and the
// user's own browser is not disturbed). The program is VK_BROWSER when set,
// else "chromium" or "chromium-browser" on the search path; without one
// Navigate raises, and the caller hands the URL to the system instead.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/Exception.h"

namespace {

using platform::Variant;

// A program by name on the search path ("" when none).
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= folders.size();) {
    const size_t end = std::min(folders.find(':', at), folders.size());
    const std::string candidate = folders.substr(at, end - at) + "/" + name;
    if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

std::string BrowserProgram() {
  if (const char* set = std::getenv("VK_BROWSER"); set && *set) return set;
  for (const char* name : {"chromium", "chromium-browser"})
    if (std::string found = OnPath(name); !found.empty()) return found;
  return "";
}

std::string ProfileFolder() {
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    base = config;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.config";
  else
    base = "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/vrk/web-report-browser";
}

// Starts Arguments detached from this process (it outlives the window);
// raises with the reason when the program cannot be started.
void StartDetached(const std::vector<std::string>& arguments) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw platform::Exception("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw platform::Exception("fork failed");
  if (child == 0) {
    ::setsid();
    if (::fork() != 0) ::_exit(0);  // the browser is nobody's child here
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  const ssize_t got = ::read(report[0], &error, sizeof error);  // 0: it started
  ::close(report[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof error))
    throw platform::Exception("cannot start " + arguments[0] + ": " + std::strerror(error));
}

class Browser : public platform::AutoObject {
 public:
  Browser() : AutoObject("InternetExplorer.Application") {
    Bool("Visible", visible_);
    Bool("menubar", menubar_);
    Bool("addressbar", addressbar_);
    Bool("toolbar", toolbar_);
    Integer("left", left_);
    Integer("top", top_);
    Integer("width", width_);
    Integer("height", height_);
    AddMethod("Navigate", 1, 1, [this](std::vector<Variant>& a) {
      Navigate(platform::VarToStr(a[0]));
      return Variant();
    });
  }

 private:
  void Bool(const char* name, bool& field) {
    AddProperty(
        name, [&field] { return Variant(field); },
        [&field](const Variant& v) { field = v.AsBoolean(); });
  }
  void Integer(const char* name, int& field) {
    AddProperty(
        name, [&field] { return Variant(int32_t{field}); },
        [&field](const Variant& v) { field = v.AsInteger(); });
  }

  void Navigate(const std::string& url) {
    const std::string program = BrowserProgram();
    if (program.empty()) throw platform::Exception("no browser (Chromium) is installed");
    const std::string profile = ProfileFolder();
    std::error_code ignored;
    std::filesystem::create_directories(profile, ignored);
    std::vector<std::string> arguments = {
        program,
        "--user-data-dir=" + profile,
        "--no-first-run",
        "--no-default-browser-check",
        "--window-position=" + std::to_string(left_) + "," + std::to_string(top_),
        "--window-size=" + std::to_string(width_) + "," + std::to_string(height_)};
    // An application window has no bars; a window with bars is a normal one.
    if (menubar_ || addressbar_ || toolbar_)
      arguments.insert(arguments.end(), {"--new-window", url});
    else
      arguments.push_back("--app=" + url);
    StartDetached(arguments);
  }

  bool visible_ = false, menubar_ = true, addressbar_ = true, toolbar_ = true;
  int left_ = 0, top_ = 0, width_ = 1024, height_ = 720;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void CreateWebBrowser(
    const char*, platform::DispatchPtr* result) {
  *result = std::make_shared<Browser>();
}
