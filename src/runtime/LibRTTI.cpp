/*
 * Reads and writes an object's published properties by name through its runtime type information,
 * finds a component's named parts and sends a control a click. Every property access goes through
 * Find, which turns away a null object or an empty name and accepts only the listed type kinds. A
 * property that is missing or of another kind reads as an empty text, 0, null or an empty method,
 * and a write to it is dropped.
 */
#include "runtime/LibRTTI.h"

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/TypInfo.h"
#include "runtime/VkMsg.h"

namespace LibRTTI {

using vcl::TTypeKind;

namespace {

// Returns null without asking the type information when there is nothing to look up; otherwise
// returns the named property, or null when its kind is not in kinds.
const vcl::TPropInfo* Find(const vcl::TObject* object, std::string_view name,
                           std::initializer_list<TTypeKind> kinds) {
  if (object == nullptr || name.empty()) return nullptr;
  return vcl::GetPropInfo(object, name, kinds);
}

// Integer, character, enumeration and set properties all store an ordinal value, so one pair of
// accessors serves all four.
constexpr std::initializer_list<TTypeKind> kOrdinal = {TTypeKind::tkInteger, TTypeKind::tkChar,
                                                       TTypeKind::tkEnumeration, TTypeKind::tkSet};

}  // namespace

bool HasProperty(const vcl::TObject* object, std::string_view name) {
  return object != nullptr && !name.empty() && vcl::GetPropInfo(object, name) != nullptr;
}

std::string GetTextProp(vcl::TObject* object, std::string_view name) {
  const vcl::TPropInfo* p = Find(object, name, {TTypeKind::tkString});
  return p ? p->GetStr(object) : std::string();
}

void SetTextProp(vcl::TObject* object, std::string_view name, const std::string& value) {
  const vcl::TPropInfo* p = Find(object, name, {TTypeKind::tkString});
  // A property without a setter is read-only, so the write is skipped rather than attempted.
  if (p && p->SetStr) p->SetStr(object, value);
}

int64_t GetOrdinalProp(vcl::TObject* object, std::string_view name) {
  const vcl::TPropInfo* p = Find(object, name, kOrdinal);
  return p ? p->GetOrd(object) : 0;
}

void SetOrdinalProp(vcl::TObject* object, std::string_view name, int64_t value) {
  const vcl::TPropInfo* p = Find(object, name, kOrdinal);
  if (p && p->SetOrd) p->SetOrd(object, value);
}

vcl::TObject* GetObjectPropValue(vcl::TObject* object, std::string_view name) {
  const vcl::TPropInfo* p = Find(object, name, {TTypeKind::tkClass});
  return p ? p->GetObject(object) : nullptr;
}

vcl::TMethod GetEventProp(vcl::TObject* object, std::string_view name) {
  const vcl::TPropInfo* p = Find(object, name, {TTypeKind::tkMethod});
  return p ? p->GetMethod(object) : vcl::TMethod{};
}

void SetEventProp(vcl::TObject* object, std::string_view name, const vcl::TMethod& method) {
  // The kind check comes first, so an unknown name or a non-event property never reaches
  // SetMethodProp.
  if (Find(object, name, {TTypeKind::tkMethod}) == nullptr) return;
  // Read-only, or a handler of another event type: left as it was.
  VkMsg::Fallback<platform::Exception>("setting the event " + std::string(name),
                                       [&] { vcl::SetMethodProp(object, name, method); });
}

vcl::TComponent* FindPart(vcl::TComponent* owner, std::string_view name) {
  if (owner == nullptr || name.empty()) return nullptr;
  // Components the owner owns are searched first; child controls are tried only after that.
  if (vcl::TComponent* owned = owner->FindComponent(name)) return owned;
  // Only the direct child controls of a windowed control are tried, compared by name ignoring
  // case; their own children are not searched.
  if (auto* container = dynamic_cast<vcl::TWinControl*>(owner))
    for (int i = 0; i < container->ControlCount(); ++i)
      if (platform::SameText(container->Controls(i)->Name(), name)) return container->Controls(i);
  return nullptr;
}

void ClickControl(vcl::TControl* control, vcl::WPARAM wParam, vcl::LPARAM lParam) {
  if (control == nullptr) return;
  // Button down, then button up, with the same parameters, in the order a left click arrives.
  control->Perform(vcl::WM_LBUTTONDOWN, wParam, lParam);
  control->Perform(vcl::WM_LBUTTONUP, wParam, lParam);
}

}  // namespace LibRTTI
