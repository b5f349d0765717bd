/*
 * Keeps one text record per date condition in the Records list, paired by index with the items of
 * the Conditions combo box, and moves each record to and from one set of rule controls. Build
 * scans a comma list of component names and calls AddCondition for each select panel or edit it
 * finds; AddCondition builds the record from the controls as they stand. Show parses the selected
 * record into the Begin and End sides or the Single side, and then calls Store, which rebuilds the
 * record from those controls. The event methods call Store only after a user click or once Entered
 * has set the shared Editing flag. Clear and Show set that flag back to false.
 */
#include "framework/DateRules.h"

#include <algorithm>

#include "controls/BtChkBox.h"
#include "controls/SelectPnl.h"
#include "controls/VkSpin.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "runtime/LibStrs.h"
#include "runtime/VkMsg.h"

namespace DateRules {

namespace {

// The same separator that Field splits on, so that records written here read back field by field.
const std::string kEtx = LibStrs::kFieldSeparator;

// Indexes count from 1 as used here: 1 is the kind ("0" range, "1" single) and 2 is the component.
std::string Field(const std::string& record, int index) {
  return LibStrs::GetField(record, LibStrs::kFieldSeparator, index);
}

// Surrounding spaces are trimmed first; any other text raises EConvertError (for example "x"),
// which ends the Show in progress.
int Index(const std::string& text) {
  const auto value = platform::TryStrToInt(platform::Trim(text));
  if (!value) throw platform::EConvertError("'" + text + "' is not a valid integer value");
  return *value;
}

}  // namespace

TRuleEditor::TRuleEditor(const TRuleControls& controls) : c_(controls) {}

// Only the unit and rule lists are reset. Check boxes, counts and days keep their values, and
// AddCondition copies them into each new record.
void TRuleEditor::Clear() {
  *c_.Editing = false;
  for (const TRuleSide* side : {&c_.Begin, &c_.End, &c_.Single}) {
    side->Unit->SetItemIndex(0);
    side->Rule->SetItemIndex(0);
  }
  c_.Records->Clear();
  c_.Conditions->Items()->Clear();
}

// Five fields per side. Fresh controls give N, 0, 0, 0, 0, joined by the separator.
std::string TRuleEditor::SideFields(const TRuleSide& side) const {
  return std::string(side.Check->Checked() ? "Y" : "N") + kEtx + side.Count->Text() + kEtx +
         std::to_string(side.Unit->ItemIndex()) + kEtx + std::to_string(side.Rule->ItemIndex()) +
         kEtx + side.Days->Text();
}

void TRuleEditor::AddCondition(const std::string& caption, const std::string& component,
                               bool range) {
  c_.Conditions->Items()->Add(caption);
  // A range record has 13 fields (kind, component, two sides of five, value type) and a single
  // record has 8.
  c_.Records->Add(range ? "0" + kEtx + component + kEtx + SideFields(c_.Begin) + kEtx +
                              SideFields(c_.End) + kEtx + "D"
                        : "1" + kEtx + component + kEtx + SideFields(c_.Single) + kEtx + "D");
}

void TRuleEditor::Build(vcl::TComponent& form, const std::string& dateFields, int ownFields,
                        const std::function<platform::Variant()>& conditionCaptions,
                        vcl::TWinControl* group,
                        const std::function<std::string(vcl::TComponent&)>& ownCaption) {
  // Clearing first lets a second Build replace the lists instead of adding to them.
  Clear();
  if (!VkMsg::Fallback("listing the date conditions for their rules", [&] {
        platform::Variant captions;
        bool asked = false;
        std::vector<std::string> names;
        // The loop ends only because SplitFirst shortens rest on each pass; each piece is trimmed
        // before it is matched to a component.
        std::string rest = dateFields;
        while (!rest.empty()) {
          std::string name;
          LibStrs::SplitFirst(rest, ",", name);
          names.push_back(platform::Trim(name));
        }
        // The last ones are the framework's own date fields.
        const size_t own = static_cast<size_t>(std::max(ownFields, 0));
        // Written as i + own < size so that it cannot underflow: with 2 names and own 4 the loop
        // body never runs.
        for (size_t i = 0; i + own < names.size(); ++i) {
          vcl::TComponent* c = form.FindComponent(names[i]);
          if (auto* panel = dynamic_cast<SelectPnl::TSelectPanel*>(c)) {
            AddCondition(panel->Caption(), names[i], true);
          } else if (dynamic_cast<vcl::TCustomEdit*>(c)) {
            // The caption callback runs at most once per Build, and only when an edit is met;
            // panels alone never trigger it.
            if (!asked) captions = conditionCaptions();
            asked = true;
            bool named = false;
            if (captions.IsArray()) {
              for (int32_t k = captions.LowBound(); k <= captions.HighBound(); ++k) {
                const platform::Variant& entry = captions[k];
                // Each entry is [caption, component]. An edit named by two entries gets two single
                // conditions.
                if (entry.IsArray() && platform::VarToStr(entry[1]) == names[i]) {
                  AddCondition(platform::VarToStr(entry[0]), names[i], false);
                  named = true;
                }
              }
            }
            // An unknown name gives a null component, which fails both casts and is skipped, as
            // does any other control type.
            if (!named && ownCaption) AddCondition(ownCaption(*c), names[i], false);
          }
        }
        // With no conditions, Show is not reached and the group is disabled.
        if (c_.Conditions->Items()->Count() == 0) {
          group->SetEnabled(false);
          return;
        }
        c_.Conditions->SetItemIndex(0);
        // Show also stores the first record, which drops any index appended to it.
        Show();
        group->SetEnabled(true);
      }))
    if (c_.Conditions->Items()->Count() > 0) c_.Conditions->SetItemIndex(0);
}

// Days is left to FollowRule because it depends on the rule as well as the check.
void TRuleEditor::FollowCheck(const TRuleSide& side) {
  const bool on = side.Check->Checked();
  side.Count->SetEnabled(on);
  side.Unit->SetEnabled(on);
  side.Rule->SetEnabled(on);
  FollowRule(side);
}

void TRuleEditor::FollowRule(const TRuleSide& side) {
  // Days are added only by "加/减", and only while the side's rule is on.
  side.Days->SetEnabled(side.Check->Checked() && side.Rule->ItemIndex() == 0);
}

// first is the position of the side's Y/N field: 3 for Begin and Single, 8 for End.
void TRuleEditor::ShowSide(const TRuleSide& side, const std::string& record, int first) {
  side.Check->SetChecked(Field(record, first) == "Y");
  FollowCheck(side);
  side.Count->SetText(Field(record, first + 1));
  side.Unit->SetItemIndex(Index(Field(record, first + 2)));
  side.Rule->SetItemIndex(Index(Field(record, first + 3)));
  side.Days->SetText(Field(record, first + 4));
  // Called again because the rule index changed after FollowCheck ran.
  FollowRule(side);
}

void TRuleEditor::Show() {
  *c_.Editing = false;
  // A failure leaves the controls with what they had taken so far.
  VkMsg::Fallback("showing a date condition's rule", [&] {
    const int i = c_.Conditions->ItemIndex();
    if (i < 0 || i >= c_.Records->Count()) return;
    const std::string record = c_.Records->Get(i);
    // Any kind other than "1" is treated as a range.
    const bool range = Field(record, 1) != "1";
    c_.RangePanel->SetVisible(range);
    if (range) {
      ShowSide(c_.Begin, record, 3);
      ShowSide(c_.End, record, 8);
    } else {
      ShowSide(c_.Single, record, 3);
    }
    c_.SinglePanel->SetVisible(!range);
    // A 15-field range record that carries appended indexes is stored back as 13 fields.
    Store();
  });
}

// Kind, component and value type come from the old record; all other fields come from the
// controls.
void TRuleEditor::Store() {
  const int i = c_.Conditions->ItemIndex();
  if (i < 0 || i >= c_.Records->Count()) return;
  const std::string old = c_.Records->Get(i);
  const bool range = Field(old, 1) != "1";
  const std::string component = Field(old, 2);
  // The value type is the last field before any appended index.
  const std::string valueType = Field(old, range ? 13 : 8);
  c_.Records->Put(i, range ? "0" + kEtx + component + kEtx + SideFields(c_.Begin) + kEtx +
                                 SideFields(c_.End) + kEtx + valueType
                           : "1" + kEtx + component + kEtx + SideFields(c_.Single) + kEtx +
                                 valueType);
  c_.RangePanel->SetVisible(range);
  c_.SinglePanel->SetVisible(!range);
}

// Called with fromTheBox false when code sets the box; the enabled states still follow, but
// nothing is stored.
void TRuleEditor::SideClicked(const TRuleSide& side, bool fromTheBox) {
  FollowCheck(side);
  if (fromTheBox) Store();
}

void TRuleEditor::RuleChanged(const TRuleSide& side) {
  FollowRule(side);
  if (*c_.Editing) Store();
}

void TRuleEditor::Entered() { *c_.Editing = true; }

void TRuleEditor::Changed() {
  if (*c_.Editing) Store();
}

// Empty, non-integer and zero texts all become exactly "0", so " 0" and "00" are normalised too.
void TRuleEditor::Left(VkSpin::TVkSpinEdit* field) {
  const auto value = platform::TryStrToInt(platform::Trim(field->Text()));
  if (!value || *value == 0) field->SetText("0");
}

// Pointer comparison against the five controls of Begin, then End, then Single; the first match
// wins.
const TRuleSide* TRuleEditor::SideOf(const vcl::TObject* control) const {
  for (const TRuleSide* side : {&c_.Begin, &c_.End, &c_.Single}) {
    if (control == side->Check || control == side->Count || control == side->Unit ||
        control == side->Rule || control == side->Days)
      return side;
  }
  return nullptr;
}

}  // namespace DateRules
