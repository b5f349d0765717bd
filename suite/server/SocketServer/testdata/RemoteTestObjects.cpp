// Server objects for the socket server's tests, served from a shared library
// like the suite's real server modules. Every class name the factory is given
// that begins with "RemoteTest.Echo" gets an Echo object:
//   Echo(x)            returns x (its argument by value)
//   Swap(a, b)         exchanges its two arguments, returns "swapped"
//   Add(n)             adds n to the object's total and returns the total
//   Repeat(text, n)    text n times; n must be a number (EBadArgument)
//   Twice(n)           2 * n, reading n as an integer
//   Sleep(ms)          waits, then returns ms
//   Meet(n, ms)        waits until n calls of Meet are under way at once
//   Hold(x)            waits until Release is called, then returns true
//   Holding(n)         waits until n calls of Hold are under way, returns how many are
//   Release            lets the calls of Hold under way go, returns how many there were
//   Fail(text)         raises platform::Exception(text)
//   Self               returns the object itself (cannot cross a socket)
//   Caller             the user id of the call's signed-in caller, "" for none
//   Value              read-write property;  Fixed  read-only property
//   Instances          Echo objects alive in the process
//   ProcessId          the serving process
// Any other name gives no object.

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/Dispatch.h"
#include "suite/server/identity/SignedInUser.h"

namespace {

using platform::Variant;

std::atomic<int> liveEchoes{0};

// Calls of Meet that are under way, across every object of the process.
std::mutex meetLock;
std::condition_variable meetChanged;
int meeting = 0;
int meetPeak = 0;  // the most under way at once since none was

// Calls of Hold under way, and how often Release has let them go. A wait
// ends after a minute anyway, so that a test that fails still ends.
std::mutex holdLock;
std::condition_variable holdChanged;
int holding = 0;
uint64_t releases = 0;
constexpr auto kHoldBound = std::chrono::seconds(60);

class Echo : public platform::AutoObject, public std::enable_shared_from_this<Echo> {
 public:
  explicit Echo(std::string className) : AutoObject(std::move(className)) {
    ++liveEchoes;
    AddMethod(
        "Echo", 1, 1, [](std::vector<Variant>& args) { return args[0]; }, ArgumentPassing::ByValue);
    AddMethod("Swap", 2, 2, [](std::vector<Variant>& args) {
      std::swap(args[0], args[1]);
      return Variant("swapped");
    });
    AddMethod("Add", 1, 1, [this](std::vector<Variant>& args) {
      total_ += args[0].AsInteger();
      return Variant(total_);
    });
    AddMethod("Repeat", 2, 2, [](std::vector<Variant>& args) {
      if (!args[1].IsNumeric()) throw platform::EBadArgument("Repeat count must be a number");
      std::string text;
      for (int i = 0; i < args[1].AsInteger(); ++i) text += args[0].AsString();
      return Variant(text);
    });
    AddMethod("Twice", 1, 1,
              [](std::vector<Variant>& args) { return Variant(2 * args[0].AsInteger()); });
    AddMethod("Sleep", 1, 1, [](std::vector<Variant>& args) {
      std::this_thread::sleep_for(std::chrono::milliseconds(args[0].AsInteger()));
      return args[0];
    });
    // Meet(n, ms): waits until n calls of Meet are under way at once (or
    // the time is up) and answers how many were.
    AddMethod("Meet", 2, 2, [](std::vector<Variant>& args) {
      std::unique_lock lock(meetLock);
      meetPeak = std::max(meetPeak, ++meeting);
      meetChanged.notify_all();
      const int wanted = args[0].AsInteger();
      meetChanged.wait_for(lock, std::chrono::milliseconds(args[1].AsInteger()),
                           [&] { return meetPeak >= wanted; });
      const int most = meetPeak;
      if (--meeting == 0) meetPeak = 0;
      return Variant(static_cast<int32_t>(most));
    });
    AddMethod("Hold", 1, 1, [](std::vector<Variant>&) {
      std::unique_lock lock(holdLock);
      const uint64_t seen = releases;
      ++holding;
      holdChanged.notify_all();
      const bool released =
          holdChanged.wait_for(lock, kHoldBound, [&] { return releases != seen; });
      --holding;
      return Variant(released);
    });
    AddMethod("Holding", 1, 1, [](std::vector<Variant>& args) {
      std::unique_lock lock(holdLock);
      const int wanted = args[0].AsInteger();
      holdChanged.wait_for(lock, kHoldBound, [&] { return holding >= wanted; });
      return Variant(static_cast<int32_t>(holding));
    });
    AddMethod("Release", 0, 0, [](std::vector<Variant>&) {
      std::lock_guard lock(holdLock);
      ++releases;
      holdChanged.notify_all();
      return Variant(static_cast<int32_t>(holding));
    });
    AddMethod("Fail", 1, 1, [](std::vector<Variant>& args) -> Variant {
      throw platform::Exception(args[0].AsString());
    });
    AddMethod("Self", 0, 0, [this](std::vector<Variant>&) {
      return Variant(platform::DispatchPtr(shared_from_this()));
    });
    AddMethod("Caller", 0, 0, [](std::vector<Variant>&) {
      const auto caller = identity::CurrentCaller();
      return Variant(caller ? caller->UserId : std::string());
    });
    AddProperty(
        "Value", [this] { return value_; }, [this](const Variant& v) { value_ = v; });
    AddProperty("Fixed", [] { return Variant(int32_t{1}); });
    AddProperty("Instances", [] { return Variant(int32_t{liveEchoes.load()}); });
    AddProperty("ProcessId", [] { return Variant(static_cast<int32_t>(::getpid())); });
  }
  ~Echo() override { --liveEchoes; }

 private:
  int32_t total_ = 0;
  Variant value_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void CreateRemoteTestObject(
    const char* className, platform::DispatchPtr* result) {
  // The client classes a test registry lists beside the server's are echo
  // objects too, so that only the server's rule keeps them from being made.
  if (strncasecmp(className, "RemoteTest.Echo", 15) == 0 ||
      strcasecmp(className, "PilgarWorkCenter.Manager") == 0 ||
      strcasecmp(className, "QueueManagerC.Class1") == 0 ||
      strcasecmp(className, "InternetExplorer.Application") == 0) {
    *result = std::make_shared<Echo>(className);
  } else {
    *result = nullptr;
  }
}
