/*
 * Builds a fake automation host out of four recording objects: the host and three services it
 * hands out (counter, validator, lookup). Every member first appends "name(args)" to the owner's
 * Calls, then throws if its name is in Failing, and only then runs its answer lambda. The answer
 * lambdas capture the FakeHost and read its public fields when called, so a test can change
 * answers or failure flags after construction. CallsOf later filters the shared log by member
 * name.
 */
#include "framework/test/FakeHost.h"

#include <memory>

#include "platform/core/Dispatch.h"
#include "platform/core/test/CoreTestSupport.h"

namespace framework_test {

using platform::AutoObject;
using platform::test::Show;

// ---------------------------------------------------------------------------

namespace {

// Example: name "GetCounter" with args 1 and "x" gives "GetCounter(" + Show(1) + "," + Show("x") +
// ")"; with no args it gives "GetCounter()".
std::string CallText(const std::string& name, const std::vector<Variant>& args) {
  std::string text = name + "(";
  for (size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + Show(args[i]);
  return text + ")";
}

// An automation object whose every member records itself and then runs
// its answer.
class Recording : public AutoObject {
 public:
  // Holds references into the FakeHost's Calls and Failing, so the FakeHost must still be alive
  // whenever a member runs.
  Recording(std::string className, std::vector<std::string>& calls,
            const std::set<std::string>& failing)
      : AutoObject(std::move(className)), calls_(calls), failing_(failing) {}
  void Member(const std::string& name, int minArgs, int maxArgs, Method answer) {
    AddMethod(name, minArgs, maxArgs, [this, name, answer](std::vector<Variant>& args) {
      // The call is logged before the Failing check, so a call that fails still shows up in Calls.
      calls_.push_back(CallText(name, args));
      // Failing is matched by member name alone, so a listed name fails on every object that has a
      // member of that name.
      if (failing_.count(name)) throw platform::EOleException(name + " failed", ClassName());
      return answer(args);
    });
  }
  using AutoObject::AddProperty;

 private:
  std::vector<std::string>& calls_;
  const std::set<std::string>& failing_;
};

}  // namespace

FakeHost::FakeHost() {
  auto counter = std::make_shared<Recording>("Test.Counter", Calls, Failing);
  counter->Member("GetSysInfo", 1, 1, [this](std::vector<Variant>&) {
    // Two rows by N columns: row 0 holds the names and row 1 the values. With the three default
    // Settings the bounds are {0,1} x {0,2}, and column 0 holds "Sys001" over "1".
    Variant a = platform::VarArrayCreate({{0, 1}, {0, static_cast<int32_t>(Settings.size()) - 1}});
    for (size_t i = 0; i < Settings.size(); ++i) {
      a.At(0, static_cast<int32_t>(i)) = Variant(Settings[i].first);
      a.At(1, static_cast<int32_t>(i)) = Variant(Settings[i].second);
    }
    return a;
  });
  counter->Member("GetCounter", 3, 3, [this](std::vector<Variant>&) { return CounterAnswer; });

  auto validator = std::make_shared<Recording>("Test.Validator", Calls, Failing);
  // The setter writes "BaseLimited=<value>" into Calls itself rather than going through Member, so
  // Failing never applies to it; CallsOf matches the "=" form as well.
  validator->AddProperty(
      "BaseLimited", [] { return Variant(""); },
      [this](const Variant& v) { Calls.push_back("BaseLimited=" + Show(v)); });
  for (const char* name : {"CheckValue", "QueryData"})
    validator->Member(name, 5, 5, [this](std::vector<Variant>& a) {
      // The first argument is the table key. An unknown table answers false and leaves a[4]
      // untouched; a known one writes its row into a[4], which is passed by reference back to the
      // caller, and answers the stored Boolean.
      const auto it = Rows.find(platform::VarToStr(a[0]));
      if (it == Rows.end()) return Variant(false);
      a[4] = it->second.second;
      return Variant(it->second.first);
    });

  auto lookup = std::make_shared<Recording>("Test.F2Window", Calls, Failing);
  lookup->Member("F2GetData", 1, 1, [this](std::vector<Variant>&) { return LookupAnswer; });
  lookup->Member("ShowInputDay", 1, 1,
                 [this](std::vector<Variant>&) { return Variant(PickedDate); });

  auto host = std::make_shared<Recording>("PilgarWorkCenter.Manager", Calls, Failing);
  // Each service is wrapped once here, so repeated Com_* calls hand back the same object.
  const Variant counterObject{platform::DispatchPtr(counter)};
  const Variant validatorObject{platform::DispatchPtr(validator)};
  const Variant lookupObject{platform::DispatchPtr(lookup)};
  host->Member("Com_Counter", 0, 0, [this, counterObject](std::vector<Variant>&) {
    // Member has already logged the call by this point, so a forced failure is still recorded; it
    // throws platform::Exception, not EOleException.
    if (FailCounter) throw platform::Exception("no counter");
    return counterObject;
  });
  host->Member("Com_Validator", 0, 0, [this, validatorObject](std::vector<Variant>&) {
    if (FailValidator) throw platform::Exception("no validator");
    return validatorObject;
  });
  host->Member("Com_F2Window", 0, 0, [this, lookupObject](std::vector<Variant>&) {
    if (FailLookup) throw platform::Exception("no lookup");
    return lookupObject;
  });
  host->Member("GetMessage", 2, 2, [this](std::vector<Variant>& a) {
    // Example: ("E", "000005") with no entry in Messages answers "E000005:%s".
    const std::string key = platform::VarToStr(a[0]) + ";" + platform::VarToStr(a[1]);
    const auto it = Messages.find(key);
    return Variant(platform::VarToStr(a[0]) + platform::VarToStr(a[1]) + ":" +
                   (it == Messages.end() ? "%s" : it->second));
  });
  host->Member("GetFileList", 1, 1, [this](std::vector<Variant>&) { return FileInfo; });
  host->Member("CallHelp", 1, 1, [](std::vector<Variant>&) { return Variant(true); });
  object_ = Variant(platform::DispatchPtr(host));
}

FakeHost::~FakeHost() = default;

std::vector<std::string> FakeHost::CallsOf(const std::string& name) const {
  std::vector<std::string> found;
  // A prefix test on "name(" or "name=", so asking for "Get" does not match "GetCounter(...)".
  for (const std::string& call : Calls)
    if (call.rfind(name + "(", 0) == 0 || call.rfind(name + "=", 0) == 0) found.push_back(call);
  return found;
}

}  // namespace framework_test
