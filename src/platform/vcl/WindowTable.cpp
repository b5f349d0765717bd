/*
 * Turns one row of a window table into a set-up component, and later moves named controls back
 * into their places. Apply names the component first, so that rows further down can find it by
 * name. It then places it, joins it to its parent, and sets the caption, the "Name=Value" settings
 * in their order, the hint, the tab order and the visibility. JoinParent and ApplySetting look
 * parts up on the form by name, so a row can only refer to parts made before it. Every table error
 * raises vcl::EComponentError through TableFault, naming the row.
 */
#include "platform/vcl/WindowTable.h"

#include <string_view>

#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Menus.h"

namespace WindowTable {

namespace {

// Every table error passes through here, so the message always starts with the row's Name; the
// function never returns.
[[noreturn]] void TableFault(const PartView& view, const std::string& what) {
  throw vcl::EComponentError(std::string("Window table, part ") + view.Name + ": " + what);
}

// When all four bounds are given they go in one SetBounds call. Otherwise each given bound is set
// alone and the rest stay: {kKeep, kKeep, 130, kKeep} sets only the width, to 130.
void PlaceControl(vcl::TControl& control, const Place& where) {
  if (where.Left != kKeep && where.Top != kKeep && where.Width != kKeep && where.Height != kKeep) {
    control.SetBounds(where.Left, where.Top, where.Width, where.Height);
    return;
  }
  if (where.Left != kKeep) control.SetLeft(where.Left);
  if (where.Top != kKeep) control.SetTop(where.Top);
  if (where.Width != kKeep) control.SetWidth(where.Width);
  if (where.Height != kKeep) control.SetHeight(where.Height);
}

void JoinParent(vcl::TComponent& form, vcl::TComponent& component, const PartView& view) {
  // A Parent of "" means the form itself. Any other name is searched among the form's components,
  // and it is found only if an earlier row has already made and named it.
  vcl::TComponent* parent = *view.Parent ? form.FindComponent(view.Parent) : &form;
  if (!parent) TableFault(view, std::string("no part ") + view.Parent + " made before it");
  // A menu item joins a menu's item list or a parent item, and a tab sheet joins a page control's
  // pages. Anything else must be a control placed on a window control; a pairing that fits none of
  // these is a table fault.
  if (auto* item = dynamic_cast<vcl::TMenuItem*>(&component)) {
    if (auto* menu = dynamic_cast<vcl::TMenu*>(parent)) return menu->Items()->Add(item);
    if (auto* owner = dynamic_cast<vcl::TMenuItem*>(parent)) return owner->Add(item);
  }
  if (auto* sheet = dynamic_cast<vcl::TTabSheet*>(&component)) {
    if (auto* pages = dynamic_cast<vcl::TPageControl*>(parent)) return sheet->SetPageControl(pages);
  }
  auto* control = dynamic_cast<vcl::TControl*>(&component);
  auto* host = dynamic_cast<vcl::TWinControl*>(parent);
  if (!control || !host) TableFault(view, std::string(view.Parent) + " cannot hold it");
  control->SetParent(host);
}

void ApplySetting(vcl::TComponent& form, vcl::TComponent& component, const PartView& view,
                  std::string_view setting) {
  // Only the first '=' splits the setting, so a value may itself hold '=', and "Text=" sets an
  // empty text.
  const size_t equals = setting.find('=');
  if (equals == std::string_view::npos) TableFault(view, "setting without a value");
  std::string name(setting.substr(0, equals));
  const std::string value(setting.substr(equals + 1));
  // "Font.Name": a property of an object property.
  vcl::TObject* object = &component;
  // Each dotted prefix must be a published object property and is walked into: "Font.Name=X" reads
  // the Font object and leaves "Name" to be set on it.
  for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.')) {
    const std::string owner = name.substr(0, dot);
    if (!vcl::GetPropInfo(object, owner, {vcl::TTypeKind::tkClass}))
      TableFault(view, "no published object property " + owner);
    object = vcl::GetObjectProp(object, owner);
    if (!object) TableFault(view, owner + " holds no object");
    name.erase(0, dot + 1);
  }
  const vcl::TPropInfo* property = vcl::GetPropInfo(object, name);
  if (!property) TableFault(view, "no published property " + name);
  if (property->Kind != vcl::TTypeKind::tkClass) {
    vcl::SetPropValue(object, name, platform::Variant(value));
    return;
  }
  if (auto* lines = dynamic_cast<vcl::TStrings*>(vcl::GetObjectProp(object, name))) {
    std::string text;
    // Each '|' becomes a line break, so "a|b" sets the two lines a and b.
    for (const char c : value) text += c == '|' ? std::string("\r\n") : std::string(1, c);
    lines->SetText(text);
    return;
  }
  // Any other object property takes the part that the value names. An empty value stores nullptr
  // instead of raising a fault.
  vcl::TComponent* target = value.empty() ? nullptr : form.FindComponent(value);
  if (!value.empty() && !target) TableFault(view, "no part " + value + " for " + name);
  vcl::SetObjectProp(object, name, target);
}

}  // namespace

void Apply(vcl::TComponent& form, vcl::TComponent& component, const PartView& view) {
  component.SetName(view.Name);
  auto* control = dynamic_cast<vcl::TControl*>(&component);
  // The place comes first: controls aligned to one side stack in the order
  // of their places when they join their parent.
  if (control) PlaceControl(*control, view.Where);
  // A Parent of nullptr leaves the component without a parent.
  if (view.Parent) JoinParent(form, component, view);
  if (view.Caption) vcl::SetPropValue(&component, "Caption", platform::Variant(view.Caption));
  for (const char* setting : *view.Settings)
    if (setting) ApplySetting(form, component, view, setting);
  if (view.Hint) vcl::SetPropValue(&component, "Hint", platform::Variant(view.Hint));
  // The tab order is set only after the control has joined its parent; -1 keeps the order in which
  // the rows are made.
  if (view.TabOrder >= 0)
    vcl::SetPropValue(&component, "TabOrder", platform::Variant(view.TabOrder));
  if (view.Hidden) vcl::SetPropValue(&component, "Visible", platform::Variant(false));
}

// Unlike ArrangeControl, a missing control raises here, and all four bounds can be set.
void PlaceSpot(vcl::TComponent& form, const char* name, const Place& where, int tabOrder) {
  auto* control = dynamic_cast<vcl::TControl*>(form.FindComponent(name));
  if (!control) throw vcl::EComponentError(std::string("Window arrangement: no control ") + name);
  PlaceControl(*control, where);
  if (tabOrder >= 0) vcl::SetPropValue(control, "TabOrder", platform::Variant(tabOrder));
}

void ArrangeControl(vcl::TComponent& form, const char* name, const Place& where, int tabOrder) {
  auto* control = dynamic_cast<vcl::TControl*>(form.FindComponent(name));
  // A part that is not a control is skipped. Only left and top move, so sizes changed since
  // creation stay.
  if (!control) return;
  if (where.Left != kKeep) control->SetLeft(where.Left);
  if (where.Top != kKeep) control->SetTop(where.Top);
  if (tabOrder >= 0) vcl::SetPropValue(control, "TabOrder", platform::Variant(tabOrder));
}

}  // namespace WindowTable
