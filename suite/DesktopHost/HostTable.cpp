/*
 * Apply does the per-row work of Build for one made component. It names the component, sets its
 * bounds before parenting it, and finds its parent by name among the form's components. It then
 * sets the caption, applies each "Name=Value" setting through the property system and, when asked,
 * sets the tab order. Any table fault goes through TableFault as a vcl::EComponentError that names
 * the part.
 */
#include "suite/DesktopHost/HostTable.h"

#include <string>
#include <string_view>

#include "platform/core/Variant.h"
#include "platform/vcl/Controls.h"

namespace DesktopHost::HostTable {

namespace {

// For example, a row btnOk that is not a control raises "Host window table, part btnOk: not a
// control".
[[noreturn]] void TableFault(const char* name, const std::string& what) {
  throw vcl::EComponentError(std::string("Host window table, part ") + name + ": " + what);
}

}  // namespace

void Apply(vcl::TComponent& form, vcl::TComponent& component, const char* name, const char* parent,
           const char* caption, const Place& where, const std::array<const char*, 4>& settings,
           int tabOrder) {
  // The name is set first so a later row can find this component with FindComponent when it names
  // it as its parent.
  component.SetName(name);
  auto* control = dynamic_cast<vcl::TControl*>(&component);
  if (!control) TableFault(name, "not a control");
  // The place comes first: controls aligned to one side stack in the order
  // of their places when they join their parent.
  if (where.Width != 0 || where.Height != 0)
    control->SetBounds(where.Left, where.Top, where.Width, where.Height);
  // An empty parent means the form itself. Otherwise the parent row must come earlier. A name that
  // is not found and a parent that is not a window control both end in the same fault.
  auto* host = dynamic_cast<vcl::TWinControl*>(*parent ? form.FindComponent(parent) : &form);
  if (!host) TableFault(name, std::string("no window control ") + parent + " made before it");
  control->SetParent(host);
  if (caption) vcl::SetPropValue(control, "Caption", platform::Variant(caption));
  for (const char* setting : settings) {
    if (!setting) continue;
    const std::string_view text(setting);
    // Only the first '=' splits, so "Hint=a=b" sets Hint to "a=b". An empty value such as "Hint="
    // is still set.
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) TableFault(name, "setting without a value");
    const std::string property(text.substr(0, equals));
    if (!vcl::GetPropInfo(control, property)) TableFault(name, "no published property " + property);
    vcl::SetPropValue(control, property, platform::Variant(std::string(text.substr(equals + 1))));
  }
  // A negative tab order leaves focus settings alone. Any other value also turns TabStop on.
  if (tabOrder >= 0) {
    auto* windowed = dynamic_cast<vcl::TWinControl*>(control);
    if (!windowed) TableFault(name, "a tab order for a control that takes no focus");
    windowed->SetTabStop(true);
    windowed->SetTabOrder(tabOrder);
  }
}

}  // namespace DesktopHost::HostTable
