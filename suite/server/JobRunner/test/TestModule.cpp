// TESTS.DLL: a work library for the runner's tests. Its Run does what the
// first of the job's values says: "ok" (the default), "fail" (raises),
// "crash" (ends its process), "hang" (never returns), "alloc" (throws
// std::bad_alloc), "hog" (takes memory until there is none, and gives none
// back: the host's limit stops it), "killed" (its process is killed with
// SIGKILL, as the kernel kills one when memory runs out), "write:FOLDER"
// (writes its HTML output there) or "stamp:FILE" (adds a line with the job
// key and the time it ran, in milliseconds since 1970, to the file) or
// "sleep:MS" (takes that long). Its message names the job key and every
// value, so that a test sees which values a run got.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>

#include "platform/core/Dispatch.h"
#include "platform/core/Exception.h"

namespace {

using platform::Variant;

class Controller : public platform::AutoObject {
 public:
  Controller() : AutoObject("TESTS.Controller") {
    AddMethod("Run", 1, 1, [this](std::vector<Variant>& a) {
      Run(a[0]);
      return Variant();
    });
    AddMethod("MessageText", 0, 0, [this](std::vector<Variant>&) { return Variant(message_); });
  }

 private:
  void Run(const Variant& args) {
    const Variant values = args[5];
    const std::string key = platform::VarToStr(args[8]);
    message_ = "ran " + key;
    for (int i = values.LowBound(); i <= values.HighBound(); ++i) {
      const Variant& v = values[i];
      message_ += " " + (v.IsArray() ? platform::VarToStr(v[1]) + ".." + platform::VarToStr(v[2])
                                     : platform::VarToStr(v));
    }
    const std::string what = platform::VarToStr(values[values.LowBound()]);
    if (what == "fail") {
      message_.clear();
      throw platform::Exception("the test module refused the run");
    }
    if (what == "crash") std::abort();
    if (what == "alloc") throw std::bad_alloc();
    if (what == "hog")
      for (;;) {
        // 64 MiB at a time, each page touched once, never freed.
        char* block = new char[64 << 20];
        for (size_t page = 0; page < (64 << 20); page += 4096) block[page] = 1;
      }
    if (what == "killed") ::raise(SIGKILL);
    if (what == "hang")
      for (;;) ::pause();
    if (what.rfind("sleep:", 0) == 0)
      ::usleep(static_cast<useconds_t>(std::atoi(what.c_str() + 6)) * 1000);
    if (what.rfind("stamp:", 0) == 0) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
      std::ofstream(what.substr(6), std::ios::app) << key << ' ' << ms << '\n';
    }
    if (what.rfind("write:", 0) == 0) {
      std::ofstream(what.substr(6) + "TEST-" + key + "-" + platform::VarToStr(args[3]) + ".html")
          << "<html></html>";
    }
    // Every kind of output a report writes, each file saying its kind.
    if (what.rfind("write-each:", 0) == 0)
      for (const char* extension : {".pdf", ".html", ".xlsx"})
        std::ofstream(what.substr(11) + "TEST-" + key + "-" + platform::VarToStr(args[3]) +
                      extension)
            << extension;
  }
  std::string message_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void GetSvrController(
    platform::DispatchPtr* result) {
  *result = std::make_shared<Controller>();
}
