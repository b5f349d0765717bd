#pragma once

// Windows described as data. A page or group of a window is a table of
// parts; each part is one component: its field and name, its parent, its
// caption, its place, its tab order and hint, further published properties
// by name and value, its handlers, and in which builds it exists and where.
// Build reads a table in order, the way the window's resource is read.
// The table needs only the component layer: the program's windows, the
// desktop host's and the controls made of parts (the select panel) share it.
//
// A table of TfrmX reads, one row per component:
//
//   using F = TfrmX;
//   const WindowTable::Part<F> kPage[] = {
//       {VK_PART(F, grpGenTime), "tsOption2", "生成时间", {8, 41, 220, 115}},
//       {VK_PART(F, rdoQueue), "grpGenTime", "放入工作队列", {5, 28, 150, 17},
//        "排入工作队列等候运行", {"Checked=True"}, {VK_ON(F, OnClick, rdoQueueClick)}},
//   };
//   WindowTable::Build(*this, kPage);

#include <array>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "platform/vcl/Classes.h"
#include "platform/vcl/TypInfo.h"

namespace WindowTable {

/* A bound a part leaves as its component has it. */
constexpr int kKeep = INT_MIN;
/* As the left of a compatibility place: the part sits there as in the
   current build. */
constexpr int kSame = INT_MIN + 1;

struct Place {
  int Left = kKeep, Top = kKeep, Width = kKeep, Height = kKeep;
};

/* The builds a part exists in. */
enum class Builds : uint8_t { Both, Current, Compat };

/* A handler of a part: the event's published name and the form's method. */
template <class Form>
struct Hook {
  const char* Event = nullptr;
  vcl::TMethod (*Make)(Form&) = nullptr;
};

template <class Form>
struct Part {
  /* Makes the component, of its field's class and owned by the form, and
     stores it in the field (vcl::NewFieldComponent). */
  vcl::TComponent* (*Make)(Form&) = nullptr;
  const char* Name = nullptr;
  /* nullptr: no parent (menus, image lists); "": the form; else the name of
     a part made before: a window control (the component is placed on it),
     a page control (a tab sheet joins its pages) or a menu or menu item
     (an item joins its list). */
  const char* Parent = nullptr;
  const char* Caption = nullptr;  // nullptr: not set
  Place Current;                  // the place in the current build
  const char* Hint = nullptr;     // nullptr: not set
  /* Further published properties, "Name=Value", set in this order: values
     are read as the property's kind reads text (numbers, Booleans,
     enumeration and colour names); an object property takes a part by its
     name, a string list its lines separated by "|". */
  std::array<const char*, 8> Settings = {};
  std::array<Hook<Form>, 4> Events = {};
  int TabOrder = -1;  // -1: in the order the parts are made
  // How the builds differ: where the part is made, where it is shown (it is
  // made hidden in the other), and its place in the compatibility build
  // (kSame as its Left keeps Current).
  Builds MadeIn = Builds::Both;
  Builds ShownIn = Builds::Both;
  Place Compat = {kSame};
  /* True: the part is made as a resource loads it, set up and given its
     handlers between BeginLoad and EndLoad (which calls its Loaded): a
     select panel so keeps the size of its row when a setting changes its
     style. */
  bool Loaded = false;
};

#define VK_PART(Form, field) &::vcl::NewFieldComponent<Form, &Form::field>, #field
#define VK_ON(Form, event, method) \
  ::WindowTable::Hook<Form> { #event, &::vcl::BoundHandler < Form, &Form::method> }

/* What a part asks of its component, the form left aside. */
struct PartView {
  const char* Name;
  const char* Parent;
  const char* Caption;
  Place Where;
  const char* Hint;
  const std::array<const char*, 8>* Settings;
  int TabOrder;
  bool Hidden;
};

/* Names, places and sets up one made component as View says. Raises
   vcl::EComponentError naming the part when its parent is not a part made
   before, or a setting names no published property or a part that does not
   exist (faults of the table, found when the window is first made). */
void Apply(vcl::TComponent& form, vcl::TComponent& component, const PartView& view);

// What depends on the build stays inline here: it is the including code's
// (VK_COMPAT_BUILD), while WindowTable.cpp is compiled once, in the
// component layer both builds share.

/* True when a part exists in the build this code is compiled for. */
constexpr bool InThisBuild(Builds builds) {
  return builds == Builds::Both || (builds == Builds::Compat) == (VK_COMPAT_BUILD != 0);
}

/* The place of a part in the build this code is compiled for. */
template <class Form>
constexpr Place PlaceInThisBuild(const Part<Form>& part) {
  return VK_COMPAT_BUILD != 0 && part.Compat.Left != kSame ? part.Compat : part.Current;
}

/* Makes the parts of the table that exist in this build, in order; with a
   Top, the parts' tops are below it (a group placed where the window's
   layout puts it). */
template <class Form>
void Build(Form& form, std::span<const Part<Form>> parts, int top = 0) {
  for (const Part<Form>& part : parts) {
    if (!InThisBuild(part.MadeIn)) continue;
    vcl::TComponent* component = part.Make(form);
    if (part.Loaded) component->BeginLoad();
    Place where = PlaceInThisBuild(part);
    if (where.Top != kKeep) where.Top += top;
    Apply(form, *component,
          PartView{part.Name, part.Parent, part.Caption, where, part.Hint, &part.Settings,
                   part.TabOrder, !InThisBuild(part.ShownIn)});
    for (const Hook<Form>& hook : part.Events)
      if (hook.Event) vcl::SetMethodProp(component, hook.Event, hook.Make(form));
    if (part.Loaded) component->EndLoad();
  }
}

template <class Form, size_t N>
void Build(Form& form, const Part<Form> (&parts)[N], int top = 0) {
  Build(form, std::span<const Part<Form>>(parts), top);
}

/* Where a control goes when a window arranges a page anew (when the page
   is shown, or in a descendant that places inherited controls): the bounds
   that are not kKeep, the tab order when not -1, in the builds In names. */
struct Spot {
  const char* Name = nullptr;
  Place Current;
  int TabOrder = -1;
  Builds In = Builds::Both;
  Place Compat = {kSame};
};

/* Puts the named control of the form in its place (the bounds that are not
   kKeep) and gives it the tab order when not -1. Raises
   vcl::EComponentError when the form has no such control. */
void PlaceSpot(vcl::TComponent& form, const char* name, const Place& where, int tabOrder);

/* Puts each control of the table in its spot, in order (PlaceSpot). */
inline void ArrangeSpots(vcl::TComponent& form, std::span<const Spot> spots) {
  for (const Spot& spot : spots)
    if (InThisBuild(spot.In))
      PlaceSpot(form, spot.Name,
                VK_COMPAT_BUILD != 0 && spot.Compat.Left != kSame ? spot.Compat : spot.Current,
                spot.TabOrder);
}

/* Puts the controls of the table's parts back where the table places them
   (left and top; their sizes stay as they are now) and gives them their tab
   orders again: for a page arranged anew when it is shown. */
void ArrangeControl(vcl::TComponent& form, const char* name, const Place& where, int tabOrder);

template <class Form, size_t N>
void Arrange(Form& form, const Part<Form> (&parts)[N]) {
  for (const Part<Form>& part : parts)
    if (InThisBuild(part.MadeIn))
      ArrangeControl(form, part.Name, PlaceInThisBuild(part), part.TabOrder);
}

}  // namespace WindowTable
