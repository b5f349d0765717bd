#pragma once

// A host object of the tests' own, for the windows' tests of every folder.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Variant.h"

namespace framework_test {

using platform::Variant;

/* A host object "PilgarWorkCenter.Manager" with its three services. Every
   call is recorded as "member(args)" in Calls (services included); answers
   come from the public fields. A message text is "<type><number>:" followed
   by the text in Messages under "type;number" when there is one, else by
   "%s". */
class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  Variant Object() const { return object_; }

  std::vector<std::string> Calls;
  /* Calls whose member name is Name, in order. */
  std::vector<std::string> CallsOf(const std::string& name) const;

  std::map<std::string, std::string> Messages;  // "E;000005" -> text
  std::vector<std::pair<std::string, std::string>> Settings = {
      {"Sys001", "1"}, {"Sys002", "/"}, {"VRK002", "测试公司"}};
  /* CheckValue/QueryData answers by table: the Boolean and the row. */
  std::map<std::string, std::pair<bool, Variant>> Rows;
  Variant LookupAnswer;        // F2GetData
  std::string PickedDate;      // ShowInputDay
  Variant CounterAnswer;       // GetCounter
  Variant FileInfo{""};        // GetFileList
  bool FailCounter = false;    // Com_Counter raises
  bool FailValidator = false;  // Com_Validator raises
  bool FailLookup = false;     // Com_F2Window raises

  /* Members (of the host and its services) that raise when called. */
  std::set<std::string> Failing;

 private:
  Variant object_;
};

}  // namespace framework_test
