/*
 * Builds the host object around one ServerLink that its three service objects share. The counter,
 * validator and lookup services are created once in the constructor and wrapped as Variants, so
 * their getters return the same objects on every call. GetMessage and GetFileList pass their
 * arguments unchanged to the link under the same method name. CallHelp checks its argument array
 * before it touches the help number.
 */
#include "suite/desktop/PilgarWorkCenter/WorkCenter.h"

#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "suite/desktop/PilgarWorkCenter/Help.h"
#include "suite/desktop/PilgarWorkCenter/Services.h"

namespace pilgarwc {

using platform::Variant;

// The link is made in the initializer list before the body runs, because each service is built
// with it. The lambdas capture this, so the registered methods work on this Manager's own members.
Manager::Manager() : AutoObject(kClassName), link_(std::make_shared<ServerLink>()) {
  counter_ = Variant(platform::DispatchPtr(std::make_shared<CounterService>(link_)));
  validator_ = Variant(platform::DispatchPtr(std::make_shared<ValidatorService>(link_)));
  lookup_ = Variant(platform::DispatchPtr(std::make_shared<LookupService>(link_)));
  // Each getter returns the Variant stored above and builds nothing, so two Com_Counter calls
  // compare equal.
  AddMethod("Com_Counter", 0, 0, [this](std::vector<Variant>&) { return counter_; });
  AddMethod("Com_Validator", 0, 0, [this](std::vector<Variant>&) { return validator_; });
  AddMethod("Com_F2Window", 0, 0, [this](std::vector<Variant>&) { return lookup_; });
  AddMethod("GetMessage", 2, 2,
            [this](std::vector<Variant>& a) { return link_->Call("GetMessage", a); });
  AddMethod("GetFileList", 1, 1,
            [this](std::vector<Variant>& a) { return link_->Call("GetFileList", a); });
  AddMethod("CallHelp", 1, 1, [this](std::vector<Variant>& a) { return CallHelp(a[0]); });
}

Manager::~Manager() = default;

Variant Manager::CallHelp(const Variant& args) {
  // The argument must be a one-dimensional array with at least two elements. Bounds 0..1 pass,
  // while 0..0 or a plain string throw EBadArgument. Only the second element, the help number, is
  // used: it is converted by GbText, trimmed and handed to ShowHelpPage, whose result is returned
  // as the answer.
  if (!args.IsArray() || args.DimCount() != 1 || args.HighBound() - args.LowBound() < 1)
    throw platform::EBadArgument("CallHelp expects [three letters, help number]");
  return Variant(ShowHelpPage(platform::Trim(GbText(args[args.LowBound() + 1]))));
}

platform::DispatchPtr NewHostObject() { return std::make_shared<Manager>(); }

void RegisterHostObject() { platform::RegisterObjectFactory(Manager::kClassName, NewHostObject); }

}  // namespace pilgarwc
