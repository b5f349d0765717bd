// The scheme dialog: the scheme's name, the replacement of an existing one,
// and the date-shift rules of the window's date conditions (driven by the
// same rule editor as the periodic page).

#include "framework/GeneConditionCF.h"

#include <array>
#include <exception>

#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/VkSpin.h"
#include "framework/BaseGene.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vcl/WindowTable.h"

namespace GeneConditionCF {

using platform::Variant;

namespace {

// Package name under which GetLangMessage looks up the sEmptyProjName and sReplaceProj texts; the
// Chinese text passed beside each key is what is shown when no localised text is found.
constexpr char kPackage[] = "TfrmGeneCondition";

using F = TfrmGeneCondition;

// The settings of a rule's controls: disabled at 0 or their first item.
constexpr std::array<const char*, 8> kCount = {"MinValue=-99", "MaxValue=99", "Value=0",
                                               "Enabled=False"};
// ItemIndex=0 selects the first unit, so a rule that has not been edited stores 0 as its unit; the
// test shows that pressing Down to reach the second unit stores 1.
constexpr std::array<const char*, 8> kUnit = {"Style=csDropDownList", "Items=周|月",
                                              "ItemIndex=0", "Enabled=False"};
// Only the way combos (cboSetDay2, cboSetDay_B2, cboSetDay_E2) get their own change handlers in
// kParts, which call RuleChanged; the count, unit and day fields share handlers that call Changed.
constexpr std::array<const char*, 8> kWay = {"Style=csDropDownList", "Items=加/减|第一天|最后一天",
                                             "ItemIndex=0", "Enabled=False"};
// Every settings array ends with Enabled=False; the rule editor enables a side's fields once its
// check box is ticked, as the test shows after clicking spDate_B.
constexpr std::array<const char*, 8> kDays = {"MinValue=-999", "MaxValue=999", "Value=0",
                                              "Enabled=False"};

// clang-format off
// The name, then the group of date conditions with one rule for a single
// date (pnEdit) and a start and an end rule for a range (pnSp) in one
// place; each rule: its check box, "= the run date", a count of weeks or
// months, a way and a count of days.
const WindowTable::Part<F> kParts[] = {
    // part, parent, caption, place, hint, settings, handlers
    {VK_PART(F, edConName), "", nullptr, {96, 12, 200, 21}, nullptr,
     {"MaxLength=20", "Color=11534335"}},
    {VK_PART(F, lblCondition), "", "         方案名", {8, 16}, nullptr,
     {"FocusControl=edConName"}},
    {VK_PART(F, gbDateFields), "", "日期字段", {8, 44, 448, 112}},
    {VK_PART(F, lblPeriod13), "gbDateFields", "      条件", {8, 20}},
    {VK_PART(F, cbodatecondition), "gbDateFields", nullptr, {88, 16, 200, 21}, nullptr,
     {"Style=csDropDownList"}, {VK_ON(F, OnChange, cbodateconditionChange)}},

    {VK_PART(F, pnEdit), "gbDateFields", "", {4, 44, 440, 60}, nullptr,
     {"BevelOuter=bvNone", "Visible=False"}},
    {VK_PART(F, edSetDate), "pnEdit", "变动日期", {4, 4, 80, 17}, nullptr, {},
     {VK_ON(F, OnClick, edSetDateClick)}},
    {VK_PART(F, lblRunDay), "pnEdit", "=预定运行日", {112, 6}},
    {VK_PART(F, seSetDay1), "pnEdit", nullptr, {196, 2, 40, 21}, nullptr, kCount,
     {VK_ON(F, OnChange, seSetDay1Change), VK_ON(F, OnEnter, seSetDay1Enter),
      VK_ON(F, OnExit, seSetDay1Exit)}},
    {VK_PART(F, cboSetDay1), "pnEdit", nullptr, {238, 2, 48, 21}, nullptr, kUnit,
     {VK_ON(F, OnChange, cboSetDay1Change), VK_ON(F, OnEnter, seSetDay1Enter)}},
    {VK_PART(F, cboSetDay2), "pnEdit", nullptr, {288, 2, 80, 21}, nullptr, kWay,
     {VK_ON(F, OnChange, cboSetDay2Change), VK_ON(F, OnEnter, seSetDay1Enter)}},
    {VK_PART(F, seSetDay2), "pnEdit", nullptr, {370, 2, 44, 21}, nullptr, kDays,
     {VK_ON(F, OnChange, seSetDay1Change), VK_ON(F, OnEnter, seSetDay1Enter)}},
    {VK_PART(F, lblDay), "pnEdit", "天", {418, 6}},

    {VK_PART(F, pnSp), "gbDateFields", "", {4, 44, 440, 60}, nullptr, {"BevelOuter=bvNone"}},
    {VK_PART(F, spDate_B), "pnSp", "起始日期", {4, 4, 80, 17}, nullptr, {},
     {VK_ON(F, OnClick, spDate_BClick)}},
    {VK_PART(F, lblRunDay_B), "pnSp", "        =预定运行日", {76, 6}},
    {VK_PART(F, seSetDay_B1), "pnSp", nullptr, {196, 2, 40, 21}, nullptr, kCount,
     {VK_ON(F, OnChange, seSetDay_B1Change), VK_ON(F, OnEnter, seSetDay_B1Enter),
      VK_ON(F, OnExit, seSetDay_B1Exit)}},
    {VK_PART(F, cboSetDay_B1), "pnSp", nullptr, {238, 2, 48, 21}, nullptr, kUnit,
     {VK_ON(F, OnChange, seSetDay_B1Change), VK_ON(F, OnEnter, seSetDay_B1Enter)}},
    {VK_PART(F, cboSetDay_B2), "pnSp", nullptr, {288, 2, 80, 21}, nullptr, kWay,
     {VK_ON(F, OnChange, cboSetDay_B2Change), VK_ON(F, OnEnter, seSetDay_B1Enter)}},
    {VK_PART(F, seSetDay_B2), "pnSp", nullptr, {370, 2, 44, 21}, nullptr, kDays,
     {VK_ON(F, OnChange, seSetDay_B1Change), VK_ON(F, OnEnter, seSetDay_B1Enter),
      VK_ON(F, OnExit, seSetDay_B1Exit)}},
    {VK_PART(F, lblDay_B), "pnSp", "天", {418, 6}},
    {VK_PART(F, spDate_E), "pnSp", "截止日期", {4, 32, 80, 17}, nullptr, {},
     {VK_ON(F, OnClick, spDate_EClick)}},
    {VK_PART(F, lblRunDay_E), "pnSp", "        =预定运行日", {76, 34}},
    {VK_PART(F, seSetDay_E1), "pnSp", nullptr, {196, 30, 40, 21}, nullptr, kCount,
     {VK_ON(F, OnChange, seSetDay_B1Change), VK_ON(F, OnEnter, seSetDay_B1Enter),
      VK_ON(F, OnExit, seSetDay_B1Exit)}},
    {VK_PART(F, cboSetDay_E1), "pnSp", nullptr, {238, 30, 48, 21}, nullptr, kUnit,
     {VK_ON(F, OnChange, seSetDay_B1Change), VK_ON(F, OnEnter, seSetDay_B1Enter)}},
    {VK_PART(F, cboSetDay_E2), "pnSp", nullptr, {288, 30, 80, 21}, nullptr, kWay,
     {VK_ON(F, OnChange, cboSetDay_E2Change), VK_ON(F, OnEnter, seSetDay_B1Enter)}},
    {VK_PART(F, seSetDay_E2), "pnSp", nullptr, {370, 30, 44, 21}, nullptr, kDays,
     {VK_ON(F, OnChange, seSetDay_B1Change), VK_ON(F, OnEnter, seSetDay_B1Enter),
      VK_ON(F, OnExit, seSetDay_B1Exit)}},
    {VK_PART(F, lblDay_E), "pnSp", "天", {418, 34}},

    {VK_PART(F, btnOk), "", "确定", {300, 166, 75, 25}, "确定", {},
     {VK_ON(F, OnClick, btnOkClick)}},
    {VK_PART(F, btnCancel), "", "取消", {381, 166, 75, 25}, "取消",
     {"Cancel=True", "ModalResult=2"}},
};
// clang-format on

std::string Trimmed(const std::string& text) { return platform::Trim(text); }

}  // namespace

// Publishes each handler under its own name, with TVKForm's class info as the parent; the
// function-local static is built on the first call and shared by later calls.
const vcl::TClassInfo* TfrmGeneCondition::StaticClassInfo() {
  using P = vcl::PropBuilder<TfrmGeneCondition>;
  static const vcl::TClassInfo info(
      "TfrmGeneCondition", VKForm::TVKForm::StaticClassInfo(), {},
      {
          P::PublishedMethod<&F::btnOkClick>("btnOkClick"),
          P::PublishedMethod<&F::FormKeyPress>("FormKeyPress"),
          P::PublishedMethod<&F::SetDateEnv>("SetDateEnv"),
          P::PublishedMethod<&F::cbodateconditionChange>("cbodateconditionChange"),
          P::PublishedMethod<&F::edSetDateClick>("edSetDateClick"),
          P::PublishedMethod<&F::spDate_BClick>("spDate_BClick"),
          P::PublishedMethod<&F::spDate_EClick>("spDate_EClick"),
          P::PublishedMethod<&F::cboSetDay2Change>("cboSetDay2Change"),
          P::PublishedMethod<&F::cboSetDay_B2Change>("cboSetDay_B2Change"),
          P::PublishedMethod<&F::cboSetDay_E2Change>("cboSetDay_E2Change"),
          P::PublishedMethod<&F::cboSetDay1Change>("cboSetDay1Change"),
          P::PublishedMethod<&F::seSetDay1Change>("seSetDay1Change"),
          P::PublishedMethod<&F::seSetDay_B1Change>("seSetDay_B1Change"),
          P::PublishedMethod<&F::seSetDay1Enter>("seSetDay1Enter"),
          P::PublishedMethod<&F::seSetDay_B1Enter>("seSetDay_B1Enter"),
          P::PublishedMethod<&F::seSetDay1Exit>("seSetDay1Exit"),
          P::PublishedMethod<&F::seSetDay_B1Exit>("seSetDay_B1Exit"),
      });
  return &info;
}

TfrmGeneCondition::TfrmGeneCondition(BaseGene::TfrmBaseGene* owner,
                                     const std::string& dateFields, int ownDateFields)
    : VKForm::TVKForm(owner),
      owner_(owner),
      dateFields_(dateFields),
      ownDateFields_(ownDateFields) {
  // The form is sized and styled before WindowTable::Build places the kParts controls at their
  // fixed coordinates inside the 464 by 200 client area.
  SetName("frmGeneCondition");
  SetBorderIcons(0);
  SetBorderStyle(vcl::bsDialog);
  SetClientWidth(464);
  SetClientHeight(200);
  // KeyPreview lets FormKeyPress see Enter before the focused control does, so Enter can move the
  // focus.
  SetKeyPreview(true);
  // Build creates every part and fills the matching member pointers, so it must run before the
  // TRuleControls below reads them; otherwise the rule editor would get null controls.
  WindowTable::Build(*this, kParts);
  OnKeyPress = vcl::MakeEvent<&TfrmGeneCondition::FormKeyPress>(this);
  // Each side is given in a fixed order: check box, count, unit, way, days. The range panel has a
  // begin side and an end side; the single-date panel has one side. RuleEditing is passed by
  // address, so the editor can set it while a rule is edited.
  rules_ = std::make_unique<DateRules::TRuleEditor>(DateRules::TRuleControls{
      cbodatecondition, owner_->SchemeDateRules.get(), pnSp,
      {spDate_B, seSetDay_B1, cboSetDay_B1, cboSetDay_B2, seSetDay_B2},
      {spDate_E, seSetDay_E1, cboSetDay_E1, cboSetDay_E2, seSetDay_E2}, pnEdit,
      {edSetDate, seSetDay1, cboSetDay1, cboSetDay2, seSetDay2}, &RuleEditing});

  ConvertOnce();
  // The dialog takes the owner window's caption; the test expects "进货单明细表".
  SetCaption(owner_->Caption());
  // SetDateEnv needs rules_, so it must follow the make_unique above; its sender argument is
  // unused.
  SetDateEnv(this);
  replace_ = false;
}

TfrmGeneCondition::~TfrmGeneCondition() = default;

// Fallbacks are tried in order. In the test, edB returns its own "验收日", edC returns the caption of
// lblC "付款日", and edD has neither, so it returns "edD".
std::string TfrmGeneCondition::OwnCaption(vcl::TComponent& edit) const {
  // A plain TMaskEdit has no published Caption and falls through; an empty Caption also falls
  // through.
  if (vcl::IsPublishedProp(&edit, "Caption")) {
    const std::string caption = vcl::GetStrProp(&edit, "Caption");
    if (!caption.empty()) return caption;
  }
  // This searches the owner window's components, not the dialog's, and the first label whose
  // FocusControl is the edit wins.
  for (int i = 0; i < owner_->ComponentCount(); ++i)
    if (auto* label = dynamic_cast<vcl::TLabel*>(owner_->Components(i));
        label && label->FocusControl() == &edit)
      return label->Caption();
  return edit.Name();
}

void TfrmGeneCondition::SetDateEnv(vcl::TObject*) {
  // Build receives the owner, the field list and the count of framework fields at its end, plus a
  // callback for the condition captions and a caption fallback for edits that no condition names;
  // the test shows the callback is invoked once per construction.
  rules_->Build(
      *owner_, dateFields_, ownDateFields_,
      [this] {
        // std::max keeps the array bounds 1..count valid when the owner has no conditions; with 3
        // conditions the bounds are 1..3.
        const int count = std::max(owner_->ConditionCount, 1);
        Variant captions = platform::VarArrayCreate({{1, count}});
        // The second argument is the number of conditions that are not reserved; the test window
        // fills each slot with a [caption, field name] pair.
        owner_->FillConditionCaptions(captions,
                                      owner_->ConditionCount - owner_->ReservedConditions);
        return captions;
      },
      gbDateFields, [this](vcl::TComponent& edit) { return OwnCaption(edit); });
  // Also when the building stopped early, what was built can be edited.
  if (cbodatecondition->Items()->Count() > 0) gbDateFields->SetEnabled(true);
}

void TfrmGeneCondition::btnOkClick(vcl::TObject*) {
  const std::string name = edConName->Text();
  // The name is only trimmed for this check, so "   " is rejected, while " 月报 " is accepted and
  // returned untrimmed by ShowSchemeDialog.
  if (Trimmed(name).empty()) {
    std::string text;
    GetLangMessage(kPackage, "sEmptyProjName", text, true, "方案名不可空白!");
    ShowMessageDialog(text, vcl::mtError, vcl::MsgDlgButtons({vcl::mbOK}));
    // Focus is moved only when the edit can take it; the test expects the name edit to be active
    // after any refusal.
    if (edConName->CanFocus()) edConName->SetFocus();
    return;
  }
  Variant found;
  // A true result means a scheme with this name already exists for this user and program; the test
  // records the call as CheckValue('GENES','01',…,[name,'U001','PVQR82'],…).
  if (owner_->QueryTable("GENES", "01", false, found,
                         platform::VarArrayOf({Variant(name), Variant(owner_->UserID),
                                               Variant(owner_->ProgramCode)}))) {
    std::string text;
    GetLangMessage(kPackage, "sReplaceProj", text, true,
                   "此方案名已存在！是否将原来的方案替换为此方案?");
    // Any answer but OK, including closing the question, leaves the dialog open with replace_
    // still false.
    if (ShowMessageDialog(text, vcl::mtConfirmation,
                          vcl::MsgDlgButtons({vcl::mbOK, vcl::mbCancel})) != vcl::mrOk) {
      if (edConName->CanFocus()) edConName->SetFocus();
      return;
    }
    replace_ = true;
  }
  // Setting ModalResult is what closes the modal loop; ShowSchemeDialog then reads the name and
  // Replace().
  SetModalResult(vcl::mrOk);
}

void TfrmGeneCondition::FormKeyPress(vcl::TObject*, char& key) {
  if (key != '\r') return;
  // Clearing the key stops the control from also handling Enter after the focus has moved.
  key = 0;
  // Moves forward through tab stops only; from edConName the focus reaches cbodatecondition.
  SelectNext(ActiveControl(), true, true);
}

// Show switches to the panel for the selected condition: pnSp for a range, pnEdit for a single
// date, as the test shows.
void TfrmGeneCondition::cbodateconditionChange(vcl::TObject*) { rules_->Show(); }

void TfrmGeneCondition::edSetDateClick(vcl::TObject* sender) {
  // SideOf returns the side that owns the check box; the flag is true only when the click came
  // from that box itself.
  rules_->SideClicked(*rules_->SideOf(edSetDate), sender == edSetDate);
}
void TfrmGeneCondition::spDate_BClick(vcl::TObject* sender) {
  rules_->SideClicked(*rules_->SideOf(spDate_B), sender == spDate_B);
}
void TfrmGeneCondition::spDate_EClick(vcl::TObject* sender) {
  rules_->SideClicked(*rules_->SideOf(spDate_E), sender == spDate_E);
}

void TfrmGeneCondition::cboSetDay2Change(vcl::TObject*) {
  // A way change goes to RuleChanged for its side, unlike the count, unit and day fields, which go
  // through Changed.
  rules_->RuleChanged(*rules_->SideOf(cboSetDay2));
}
void TfrmGeneCondition::cboSetDay_B2Change(vcl::TObject*) {
  rules_->RuleChanged(*rules_->SideOf(cboSetDay_B2));
}
void TfrmGeneCondition::cboSetDay_E2Change(vcl::TObject*) {
  rules_->RuleChanged(*rules_->SideOf(cboSetDay_E2));
}

// The test shows the owner's SchemeDateRules record updated after the count and unit of the begin
// side change.
void TfrmGeneCondition::cboSetDay1Change(vcl::TObject*) { rules_->Changed(); }
void TfrmGeneCondition::seSetDay1Change(vcl::TObject*) { rules_->Changed(); }
void TfrmGeneCondition::seSetDay_B1Change(vcl::TObject*) { rules_->Changed(); }
void TfrmGeneCondition::seSetDay1Enter(vcl::TObject*) { rules_->Entered(); }
void TfrmGeneCondition::seSetDay_B1Enter(vcl::TObject*) { rules_->Entered(); }

// seSetDay2 has no OnExit entry in kParts, so it never reaches here; in the test its emptied text
// stays "", while seSetDay1 becomes "0".
void TfrmGeneCondition::seSetDay1Exit(vcl::TObject* sender) {
  if (auto* field = dynamic_cast<VkSpin::TVkSpinEdit*>(sender)) DateRules::TRuleEditor::Left(field);
}
// The range sides share this one exit rule with the single-date count.
void TfrmGeneCondition::seSetDay_B1Exit(vcl::TObject* sender) { seSetDay1Exit(sender); }

Variant ShowSchemeDialog(const std::string& dateFields, BaseGene::TfrmBaseGene* owner,
                         int ownDateFields) {
  // The dialog is freed explicitly on both paths below rather than living on with its owner.
  auto* dialog = vcl::Create<TfrmGeneCondition>(owner, dateFields, ownDateFields);
  // This answer stays in place for every close other than OK: Cancel, Escape or closing the
  // window.
  Variant result = platform::VarArrayOf({Variant(""), Variant(""), Variant("")});
  try {
    if (dialog->ShowModal() == vcl::mrOk)
      result = platform::VarArrayOf(
          {Variant(dialog->edConName->Text()), Variant(dateFields), Variant(dialog->Replace())});
  } catch (...) {
    // The dialog is freed before the exception is rethrown, so a failing ShowModal does not leave
    // it behind.
    dialog->Free();
    throw;
  }
  dialog->Free();
  return result;
}

}  // namespace GeneConditionCF
