// The browser object: how it starts Chromium for a web report, and what it
// says when it cannot.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/test/CoreTestSupport.h"

namespace {

using platform::Variant;

class WebBrowserTest : public ::testing::Test {
 protected:
  // The script writes to args.part and only then renames it to args, so Arguments, which waits for
  // args to appear, never reads a list the script is still writing. The fixture's folder is set up
  // before this body runs, because members are initialised first.
  WebBrowserTest() {
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a constructor. RTLD_NOW
    // resolves every symbol of the library at load time.
    library_ = ::dlopen(VK_BIN_DIR "/WebBrowser.dll", RTLD_NOW);
    EXPECT_NE(library_, nullptr) << ::dlerror();
    // A browser that writes the arguments it got, one a line.
    browser_ =
        folder_.Write("browser.sh", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" +
                                        folder_.Path() + "args.part' && mv '" + folder_.Path() +
                                        "args.part' '" + folder_.Path() + "args'\n");
    // Grants the owner read, write and execute, so the launcher can run the script; no group or
    // other bits are kept.
    std::filesystem::permissions(browser_, std::filesystem::perms::owner_all);
  }
  ~WebBrowserTest() override {
    if (library_) ::dlclose(library_);
  }
  // Each call makes a new object through the library's exported factory, so it starts with the
  // defaults: all three bars on, a position of 0,0 and a size of 1024 by 720.
  Variant NewBrowser() {
    using Factory = void (*)(const char*, platform::DispatchPtr*);
    auto factory = reinterpret_cast<Factory>(::dlsym(library_, "CreateWebBrowser"));
    platform::DispatchPtr object;
    factory("InternetExplorer.Application", &object);
    return Variant(object);
  }
  // The arguments the browser was started with (waits for the detached
  // program to write them).
  std::vector<std::string> Arguments() {
    // Polls at most 3000 times 20 ms, about a minute. If the file never appears, the list comes
    // back empty and the caller's comparison fails.
    const std::string file = folder_.Path() + "args";
    for (int i = 0; i < 3000 && !std::filesystem::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Removed so that the next Navigate in the same test waits for a fresh list, not this one.
    std::filesystem::remove(file);
    return lines;
  }

  void* library_ = nullptr;
  // folder_ is declared before config_, which reads its path, so it is built first. It is
  // destroyed after config_, which restores XDG_CONFIG_HOME by then.
  platform::test::TTempFolder folder_{"web-browser"};
  std::string browser_;
  platform::test::ScopedEnv config_{"XDG_CONFIG_HOME", folder_.Path().c_str()};
};

TEST_F(WebBrowserTest, ItOpensAnApplicationWindowWhereItWasPut) {
  const platform::test::ScopedEnv use("VK_BROWSER", browser_.c_str());
  const Variant browser = NewBrowser();
  for (const auto& [name, value] : {std::pair{"Visible", Variant(true)},
                                    {"left", Variant(int32_t{0})},
                                    {"top", Variant(int32_t{0})},
                                    {"height", Variant(int32_t{720})},
                                    {"width", Variant(int32_t{1024})},
                                    {"menubar", Variant(false)},
                                    {"addressbar", Variant(false)},
                                    {"toolbar", Variant(false)}})
    platform::PutProperty(browser, name, value);
  // The ampersand and quotes would be split or read by a shell; the expected list shows the URL
  // arriving as one unchanged argument.
  const std::string url = "http://127.0.0.1:8080/VrkWebReport/Server/ReportView.aspx?a=1&b='N'";
  platform::CallMethod(browser, "Navigate", {Variant(url)});
  // ProfileFolder strips trailing slashes and appends "/vrk/web-report-browser". So this matches
  // only if Path() ends with a slash, as the "args" paths also assume.
  const std::string profile = folder_.Path() + "vrk/web-report-browser";
  // Chromium refuses to start as root with its sandbox.
  const bool root = ::geteuid() == 0;
  // The program itself is not listed, because the script echoes "$@", which leaves out $0.
  std::vector<std::string> expected = {"--user-data-dir=" + profile, "--no-first-run",
                                       "--no-default-browser-check"};
  if (root) expected.push_back("--no-sandbox");
  expected.insert(expected.end(),
                  {"--window-position=0,0", "--window-size=1024,720", "--app=" + url});
  EXPECT_EQ(Arguments(), expected);
  EXPECT_TRUE(std::filesystem::is_directory(profile));

  // With an address bar it is a normal window.
  platform::PutProperty(browser, "addressbar", Variant(true));
  platform::PutProperty(browser, "left", Variant(int32_t{40}));
  platform::CallMethod(browser, "Navigate", {Variant(url)});
  const std::vector<std::string> normal = Arguments();
  // Running as root adds --no-sandbox just before --window-position, moving every later argument
  // by one.
  const size_t shift = root ? 1 : 0;
  // The eight are the three fixed switches, the position, the size, --new-window, "--" and the
  // URL. For a non-root run, the position is at index 3 and --new-window at index 5.
  ASSERT_EQ(normal.size(), 8u + shift);
  EXPECT_EQ(std::count(normal.begin(), normal.end(), "--no-sandbox"), root ? 1 : 0);
  EXPECT_EQ(normal[3 + shift], "--window-position=40,0");
  EXPECT_EQ(normal[5 + shift], "--new-window");
  EXPECT_EQ(normal[6 + shift], "--");
  EXPECT_EQ(normal[7 + shift], url);
}

// Only http, https and file addresses are opened, and Chromium never takes
// the caller's text for a switch: it comes inside --app or after "--".
TEST_F(WebBrowserTest, ItOpensOnlyWebAndFileAddressesNeverSwitches) {
  struct Case {
    const char* text;
    bool opened;
  } cases[] = {
      {"--version", false},
      {"--gpu-launcher=x", false},
      {"javascript:alert(1)", false},
      {"ftp://127.0.0.1/report.html", false},
      {"report", false},
      {"", false},
      {"http://", false},
      {" http://127.0.0.1/", false},
      {"http://127.0.0.1:8080/ReportView.aspx?a=--version", true},
      {"HTTPS://example.org/r?b='N'", true},
      {"File:///tmp/report.html", true},
  };
  // A browser that notes each start, to show that a refused address starts
  // nothing.
  const std::string noting =
      folder_.Write("noting.sh", "#!/bin/sh\necho started >> '" + folder_.Path() + "starts'\n");
  std::filesystem::permissions(noting, std::filesystem::perms::owner_all);
  // Both launch forms run, since the URL goes inside --app without bars and after "--" with them.
  for (const bool bars : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (bars ? " (bars)" : " (application window)"));
      // Refused cases point at the noting script, so any start would leave a starts file behind.
      const platform::test::ScopedEnv use("VK_BROWSER",
                                          c.opened ? browser_.c_str() : noting.c_str());
      const Variant browser = NewBrowser();
      for (const char* bar : {"menubar", "addressbar", "toolbar"})
        platform::PutProperty(browser, bar, Variant(bars));
      if (!c.opened) {
        try {
          platform::CallMethod(browser, "Navigate", {Variant(c.text)});
          ADD_FAILURE() << "it started";
        } catch (const std::exception& e) {
          // The whole text appears in the message because Navigate keeps up to 200 characters and
          // every refused case is shorter.
          EXPECT_EQ(std::string(e.what()),
                    std::string("the browser opens only http, https and file addresses, not \"") +
                        c.text + "\"");
        }
        continue;
      }
      platform::CallMethod(browser, "Navigate", {Variant(c.text)});
      const std::vector<std::string> arguments = Arguments();
      ASSERT_GE(arguments.size(), 2u);
      if (bars) {
        EXPECT_EQ(arguments[arguments.size() - 2], "--");
        EXPECT_EQ(arguments.back(), c.text);
      } else {
        EXPECT_EQ(arguments.back(), std::string("--app=") + c.text);
      }
    }
  }
  // The refused addresses started nothing, though the browser started for
  // the others had long written what it got.
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "starts"));
}

// A browser that ends at once with an error (Chromium run by root with its
// sandbox, a display that cannot be opened) is a failure with its reason.
TEST_F(WebBrowserTest, ABrowserThatEndsAtOnceWithAnErrorSaysWhy) {
  const platform::test::ScopedEnv settle("VK_OPENER_SETTLE", "60");
  const std::string failing =
      folder_.Write("failing.sh", "#!/bin/sh\necho 'Missing X server or $DISPLAY' >&2\nexit 1\n");
  std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
  const platform::test::ScopedEnv use("VK_BROWSER", failing.c_str());
  const Variant browser = NewBrowser();
  try {
    platform::CallMethod(browser, "Navigate", {Variant("http://127.0.0.1/")});
    ADD_FAILURE() << "it started";
  } catch (const std::exception& e) {
    // A substring is searched for, since the message may carry more text around the exit code and
    // the script's error output.
    EXPECT_NE(std::string(e.what()).find("ended with exit code 1: Missing X server or $DISPLAY"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(WebBrowserTest, WithoutABrowserNavigateSaysSo) {
  {
    // BrowserProgram takes VK_BROWSER as given without checking it, so this failure comes from the
    // launcher rather than "no browser".
    const platform::test::ScopedEnv use("VK_BROWSER", "/nonexistent/chromium");
    const Variant browser = NewBrowser();
    try {
      platform::CallMethod(browser, "Navigate", {Variant("http://127.0.0.1/")});
      ADD_FAILURE() << "it started";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("cannot start /nonexistent/chromium"), std::string::npos)
          << e.what();
    }
  }
  // The first block's settings are restored by now. With VK_BROWSER unset and PATH holding only
  // the test folder, OnPath finds neither Chromium name and Navigate raises before launching.
  const platform::test::ScopedEnv none("VK_BROWSER", nullptr);
  const platform::test::ScopedEnv path("PATH", folder_.Path().c_str());  // no chromium there
  const Variant browser = NewBrowser();
  try {
    platform::CallMethod(browser, "Navigate", {Variant("http://127.0.0.1/")});
    ADD_FAILURE() << "it started";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("no browser"), std::string::npos) << e.what();
  }
}

}  // namespace
