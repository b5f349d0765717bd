#pragma once

// The date-shift records of a window's date conditions, built, shown,
// edited and stored through one set of rule controls. The periodic page
// of the job window and the scheme dialog each drive one editor with their
// own controls and record list.
//
// A record is a text of fields separated by the character with code 3:
//   range:  0, component, start on Y/N, count, unit, rule, days,
//              end on Y/N, count, unit, rule, days, value type [, index]
//   single: 1, component, on Y/N, count, unit, rule, days, value type
//              [, index]
// count -99..99; unit 0 weeks, 1 months; rule 0 add days, 1 first day,
// 2 last day; days -999..999; value type "D" (a 'yyyymmdd' date). The index
// of the condition value is appended when a job is submitted.

#include <functional>
#include <string>

#include "platform/core/Variant.h"
#include "platform/vcl/StdCtrls.h"

namespace BtChkBox {
class TBitCheckBox;
}
namespace VkSpin {
class TVkSpinEdit;
}
namespace vcl {
class TPanel;
}

namespace DateRules {

/* The controls of one side of a rule: its check box and its four fields. */
struct TRuleSide {
  BtChkBox::TBitCheckBox* Check = nullptr;
  VkSpin::TVkSpinEdit* Count = nullptr;
  vcl::TComboBox* Unit = nullptr;
  vcl::TComboBox* Rule = nullptr;
  VkSpin::TVkSpinEdit* Days = nullptr;
};

/* Where the editor reads and writes. Records[i] belongs to item i of
   Conditions; Editing is the window's own flag, true once the user has
   entered a rule field. */
struct TRuleControls {
  vcl::TComboBox* Conditions = nullptr;
  vcl::TStrings* Records = nullptr;
  vcl::TPanel* RangePanel = nullptr;
  TRuleSide Begin, End;
  vcl::TPanel* SinglePanel = nullptr;
  TRuleSide Single;
  bool* Editing = nullptr;
};

class TRuleEditor {
 public:
  explicit TRuleEditor(const TRuleControls& controls);

  /* Starts afresh: no conditions, no records, the unit and rule lists at
     their first item, not editing. */
  void Clear();
  /* Adds a condition: its caption to the list and a record of its kind
     (range or single date) for Component, built from the controls as they
     are, value type "D". */
  void AddCondition(const std::string& caption, const std::string& component, bool range);
  /* The records for a window's date fields: each entry of DateFields
     before the framework's last OwnFields that names a select panel of Form
     gives a range condition captioned by the panel; one that names an edit
     gives a single-date condition for each entry ([caption, component]) of
     the condition captions naming it (Captions is asked for them once, when
     an edit needs them); an edit no caption names gives one condition
     captioned by OwnCaption when that is given, else none. Then the first
     condition is shown; without any the list's group (Group) is disabled,
     else enabled. An error stops the building, the first condition (if
     any) selected. */
  void Build(vcl::TComponent& form, const std::string& dateFields, int ownFields,
             const std::function<platform::Variant()>& captions, vcl::TWinControl* group,
             const std::function<std::string(vcl::TComponent&)>& ownCaption = {});

  /* Shows the record of the selected condition in the controls of its kind
     (the other panel hidden), without taking it for an edit, then stores
     it. Any error stops the showing. */
  void Show();
  /* Replaces the selected condition's record by one of the same kind,
     component and value type from the visible panel's controls; an index
     appended by an earlier submission goes. */
  void Store();

  /* A side's check box: its count, unit and rule follow it, its days too
     while the rule adds days; from the user (the box itself), the record
     is stored. */
  void SideClicked(const TRuleSide& side, bool fromTheBox);
  /* A side's rule list: the days are open for the rule "add days" (item
     0) of a side that is on; stored when editing. */
  void RuleChanged(const TRuleSide& side);
  /* A count, unit or days field entered: editing from now on. */
  void Entered();
  /* A count, unit or days field changed: stored when editing. */
  void Changed();
  /* A count or days field left: an empty, unreadable or zero text is "0". */
  static void Left(VkSpin::TVkSpinEdit* field);

  /* The side (of the controls) a control belongs to; nullptr when none. */
  const TRuleSide* SideOf(const vcl::TObject* control) const;

 private:
  std::string SideFields(const TRuleSide& side) const;
  void ShowSide(const TRuleSide& side, const std::string& record, int first);
  void FollowCheck(const TRuleSide& side);
  void FollowRule(const TRuleSide& side);

  TRuleControls c_;
};

}  // namespace DateRules
