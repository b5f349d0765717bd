// WebBrowser.dll: the browser automation object ("InternetExplorer.Application")
// a report window opens a web report with. Its properties place the window
// (left, top, width, height) and say which bars it has; Navigate(URL)
// starts Chromium on the URL: as an application window without menu,
// address and tool bars unless one of them is asked for, at the place and
// size set, with a profile folder of its own (so that the size holds and the
// user's own browser is not disturbed). Navigate takes only http, https and
// file URLs (the scheme in any case), and Chromium gets the URL either inside
// its --app switch or after "--", so no caller's text is taken for a switch;
// any other text raises and starts nothing. Run by root, Chromium starts only
// without its sandbox, so it is asked to. The program is VK_BROWSER when
// set, else "chromium" or "chromium-browser" on the search path; without one,
// or when it cannot start or ends at once with an error, Navigate raises
// with the reason, and the caller hands the URL to the system instead.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/Exception.h"
#include "platform/core/Launch.h"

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

// True for an http, https or file URL: the scheme, in any case, then "://".
bool Openable(const std::string& url) {
  for (const std::string_view scheme : {"http://", "https://", "file://"}) {
    if (url.size() > scheme.size() &&
        std::equal(scheme.begin(), scheme.end(), url.begin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
      return true;
  }
  return false;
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
    if (!Openable(url))
      throw platform::Exception("the browser opens only http, https and file addresses, not \"" +
                                url.substr(0, 200) + "\"");
    const std::string program = BrowserProgram();
    if (program.empty()) throw platform::Exception("no browser (Chromium) is installed");
    const std::string profile = ProfileFolder();
    std::error_code ignored;
    std::filesystem::create_directories(profile, ignored);
    std::vector<std::string> arguments = {program, "--user-data-dir=" + profile, "--no-first-run",
                                          "--no-default-browser-check"};
    if (::geteuid() == 0) arguments.push_back("--no-sandbox");
    arguments.insert(arguments.end(),
                     {"--window-position=" + std::to_string(left_) + "," + std::to_string(top_),
                      "--window-size=" + std::to_string(width_) + "," + std::to_string(height_)});
    // An application window has no bars; a window with bars is a normal one.
    if (menubar_ || addressbar_ || toolbar_)
      arguments.insert(arguments.end(), {"--new-window", "--", url});
    else
      arguments.push_back("--app=" + url);
    if (const std::string why = platform::StartDetached(arguments); !why.empty())
      throw platform::Exception(why);
  }

  bool visible_ = false, menubar_ = true, addressbar_ = true, toolbar_ = true;
  int left_ = 0, top_ = 0, width_ = 1024, height_ = 720;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void CreateWebBrowser(
    const char*, platform::DispatchPtr* result) {
  *result = std::make_shared<Browser>();
}
