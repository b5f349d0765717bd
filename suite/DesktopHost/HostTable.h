#pragma once

// The desktop host's own windows described as data, as the program windows
// are (framework/WindowTable.h, which the host does not link): a window is a
// table of parts, one component a row - its field and name, its parent, its
// caption, its place, further published properties, its handlers and its
// tab order - made in order by Build.
//
//   using F = TfrmX;
//   const HostTable::Part<F> kParts[] = {
//       {DESK_PART(F, btnOk), "pnlBottom", "确定", {8, 5, 90, 25}, {"Default=True"},
//        {DESK_ON(F, OnClick, btnOkClick)}, 1},
//   };
//   HostTable::Build(*this, kParts);

#include <array>
#include <cstddef>
#include <type_traits>

#include "platform/vcl/Classes.h"
#include "platform/vcl/TypInfo.h"

namespace DesktopHost::HostTable {

/* Left, top, width and height; all 0: the component keeps its own (an
   aligned control takes its size from its parent). */
struct Place {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

template <class Form>
struct Hook {
  const char* Event = nullptr;  // the published event, "OnClick"
  vcl::TMethod (*Make)(Form&) = nullptr;
};

template <class Form>
struct Part {
  /* Makes the component, of its field's class and owned by the form, and
     stores it in the field. */
  vcl::TComponent* (*Make)(Form&) = nullptr;
  const char* Name = nullptr;
  const char* Parent = "";        // "": the form; else a part made before
  const char* Caption = nullptr;  // nullptr: not set
  Place Where;
  /* Published properties, "Name=Value", set in this order (values read as
     the property's kind reads text: numbers, Booleans, enumeration names). */
  std::array<const char*, 4> Settings = {};
  std::array<Hook<Form>, 2> Events = {};
  int TabOrder = -1;  // -1: in the order the parts are made
};

// clang-format off
#define DESK_PART(Form, field) &::vcl::NewFieldComponent<Form, &Form::field>, #field
#define DESK_ON(Form, event, method) \
  ::DesktopHost::HostTable::Hook<Form> { #event, &::vcl::BoundHandler<Form, &Form::method> }
// clang-format on

/* Names, places and sets up one made component. Raises vcl::EComponentError
   naming the part when its parent is not a window control made before, or a
   setting names no published property (faults of the table, found when the
   window is first made). */
void Apply(vcl::TComponent& form, vcl::TComponent& component, const char* name, const char* parent,
           const char* caption, const Place& where, const std::array<const char*, 4>& settings,
           int tabOrder);

template <class Form, size_t N>
void Build(Form& form, const Part<Form> (&parts)[N]) {
  for (const Part<Form>& part : parts) {
    vcl::TComponent* component = part.Make(form);
    Apply(form, *component, part.Name, part.Parent, part.Caption, part.Where, part.Settings,
          part.TabOrder);
    for (const Hook<Form>& hook : part.Events)
      if (hook.Event) vcl::SetMethodProp(component, hook.Event, hook.Make(form));
  }
}

}  // namespace DesktopHost::HostTable
