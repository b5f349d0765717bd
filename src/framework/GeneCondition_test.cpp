// The scheme dialog: its components, the date conditions it finds in its
// window and their captions, the name checks, its answer, its keys, and the
// rules it leaves in the window.

#include "framework/GeneConditionCF.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/SelectPnl.h"
#include "controls/VkSpin.h"
#include "framework/test/Support.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Simulate.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/LibStrs.h"
#if !VK_COMPAT_BUILD
#include "controls/VrkEdit.h"
#endif

namespace framework_test {
namespace {

using GeneConditionCF::TfrmGeneCondition;

// Separator joined between the fields of one SchemeDateRules record; Record builds expected
// records with it.
const std::string kEtx = LibStrs::kFieldSeparator;

// A window whose date conditions are a range panel and four date edits:
// edA named by two condition captions, edB with a caption of its own (a
// labelled edit, current build), edC with an attached label, edD with
// nothing. The edit ed05 has a condition caption but is no date field.
class TOwnerWindow : public TTestWindow {
  VCL_CLASS_INFO()
 public:
  explicit TOwnerWindow(vcl::TComponent* owner) : TTestWindow(owner) {
    // The range panel becomes the first listed condition, "进货日期", and its record starts with type
    // 0.
    auto* panel = Add<SelectPnl::TSelectPanel>("sp01", tsOption1);
    panel->SetCaption("进货日期");
    Add<vcl::TMaskEdit>("edA", tsOption1);
#if !VK_COMPAT_BUILD
    // Only the current build's labelled edit has a Caption; in the compatibility build OwnCaption
    // falls back to the name "edB".
    Add<VrkEdit::TVkEdit>("edB", tsOption1)->SetCaption("验收日");
#else
    Add<vcl::TMaskEdit>("edB", tsOption1);
#endif
    auto* edC = Add<vcl::TMaskEdit>("edC", tsOption1);
    // The owner's label whose FocusControl is edC supplies the caption "付款日".
    auto* label = Add<DBLabel::TDBLabel>("lblC", tsOption1);
    label->SetFocusControl(edC);
    label->SetCaption("付款日");
    Add<vcl::TMaskEdit>("edD", tsOption1);
    // ed05 is not in kFields, so its condition caption "供应商" never appears in the list.
    Add<vcl::TEdit>("ed05", tsOption1);
  }
  void RegisterFields() override {
    TTestWindow::RegisterFields();
    // Three conditions, matching the three slots that FillConditionCaptions fills.
    SetConditionCount(3);
  }
  // The first two slots both name edA, so the dialog lists edA twice, as "单据日" and "结账日", giving
  // six items in all.
  bool FillConditionCaptions(Variant& captions, int own) override {
    ++CaptionsAsked;
    captions[1] = platform::VarArrayOf({Variant("单据日"), Variant("edA")});
    captions[2] = platform::VarArrayOf({Variant("结账日"), Variant("edA")});
    captions[3] = platform::VarArrayOf({Variant("供应商"), Variant("ed05")});
    return TfrmBaseGene::FillConditionCaptions(captions, own);
  }
  int CaptionsAsked = 0;
  using TfrmBaseGene::SchemeDateRules;
};

const vcl::TClassInfo* TOwnerWindow::StaticClassInfo() {
  static const vcl::TClassInfo info("TOwnerWindow", TTestWindow::StaticClassInfo());
  return &info;
}

// The last four names are the framework's own date fields (ownDateFields 4), and "nosuch" matches
// no component; neither group shows in the list.
constexpr char kFields[] = "sp01,edA,edB,edC,edD,nosuch,edDate,meStartDate,meEndDate,edPrintDate";

// Fields are joined with the separator between them only, never leading or trailing.
std::string Record(std::initializer_list<const char*> fields) {
  std::string text;
  for (const char* field : fields) text += (text.empty() ? "" : kEtx) + field;
  return text;
}

class SchemeDialogTest : public SandboxTest {
 protected:
  // Each window is kept in owners_ so TearDown can free it; Initialize must succeed for the dialog
  // to find its conditions.
  TOwnerWindow* Owner() {
    auto* w = vcl::Create<TOwnerWindow>(nullptr);
    w->SetModuleFileName(Path("PVQR82C.dll"));
    w->HostObject = host_.Object();
    owners_.push_back(w);
    EXPECT_TRUE(w->Initialize(HostParams()));
    w->SetCaption("进货单明细表");
    return w;
  }
  TfrmGeneCondition* Dialog(TOwnerWindow* owner) {
    return vcl::Create<TfrmGeneCondition>(owner, kFields, 4);
  }
  // Alive guards against a window that is already gone.
  void TearDown() override {
    for (TOwnerWindow* w : owners_)
      if (Alive(w)) w->Free();
    SandboxTest::TearDown();
  }
  // Shows the dialog modally, Act doing what the user does in it.
  platform::Variant Answer(TOwnerWindow* owner, const std::function<void(TfrmGeneCondition&)>& act) {
    // The hook runs Act for the scheme dialog; any other modal form, such as a message box, is
    // closed with the ModalResult of its first button.
    vcl::Application->SetModalHook([act](vcl::TCustomForm& form) {
      if (auto* dialog = dynamic_cast<TfrmGeneCondition*>(&form)) {
        act(*dialog);
        return;
      }
      for (int i = 0; i < form.ComponentCount(); ++i)
        if (auto* button = dynamic_cast<vcl::TButton*>(form.Components(i))) {
          form.SetModalResult(button->ModalResult());
          return;
        }
    });
    return GeneConditionCF::ShowSchemeDialog(kFields, owner, 4);
  }

  std::vector<TOwnerWindow*> owners_;
};

TEST_F(SchemeDialogTest, TheDialogFindsTheDateConditionsAndCaptionsThem) {
  TOwnerWindow* owner = Owner();
  owner->SchemeDateRules->Add("an earlier dialog's rule");
  TfrmGeneCondition* d = Dialog(owner);
  EXPECT_EQ(d->Caption(), "进货单明细表");
  EXPECT_EQ(d->edConName->MaxLength(), 20);
  EXPECT_EQ(d->edConName->Color(), BaseGene::kRequiredColour);
  EXPECT_EQ(d->lblCondition->FocusControl(), d->edConName);
  EXPECT_EQ(d->btnCancel->ModalResult(), vcl::mrCancel);
  EXPECT_TRUE(d->btnCancel->Cancel());
  EXPECT_EQ(d->BorderIcons(), 0);
  EXPECT_EQ(d->seSetDay_B1->MinValue(), -99);
  EXPECT_EQ(d->seSetDay_E2->MaxValue(), 999);
  EXPECT_EQ(d->cboSetDay2->Items()->Count(), 3);
  EXPECT_FALSE(d->Replace());

  std::vector<std::string> items;
  for (int i = 0; i < d->cbodatecondition->Items()->Count(); ++i)
    items.push_back(d->cbodatecondition->Items()->Get(i));
  EXPECT_EQ(items, (std::vector<std::string>{"进货日期", "单据日", "结账日",
                                             VK_COMPAT_BUILD ? "edB" : "验收日", "付款日",
                                             "edD"}));
  EXPECT_EQ(owner->CaptionsAsked, 1);
  ASSERT_EQ(owner->SchemeDateRules->Count(), 6);  // emptied first
  // A range record is the type, the name, then a begin part and an end part, each a check flag and
  // four numbers, ending with D; a single-date record has one part.
  EXPECT_EQ(owner->SchemeDateRules->Get(0),
            Record({"0", "sp01", "N", "0", "0", "0", "0", "N", "0", "0", "0", "0", "D"}));
  // Index 2 is edA's second listing, "结账日", a single date of type 1.
  EXPECT_EQ(owner->SchemeDateRules->Get(2), Record({"1", "edA", "N", "0", "0", "0", "0", "D"}));
  EXPECT_EQ(owner->SchemeDateRules->Get(5), Record({"1", "edD", "N", "0", "0", "0", "0", "D"}));
  EXPECT_EQ(d->cbodatecondition->ItemIndex(), 0);
  EXPECT_TRUE(d->gbDateFields->Enabled());
  EXPECT_TRUE(d->pnSp->Visible());
  EXPECT_FALSE(d->pnEdit->Visible());
  d->Free();

  // A window without date conditions of its own: the group is off.
  auto* bare = vcl::Create<TfrmGeneCondition>(owner, "edDate,meStartDate,meEndDate,edPrintDate", 4);
  EXPECT_EQ(bare->cbodatecondition->Items()->Count(), 0);
  EXPECT_FALSE(bare->gbDateFields->Enabled());
  bare->Free();
}

TEST_F(SchemeDialogTest, RulesAreEditedIntoTheWindowsList) {
  TOwnerWindow* owner = Owner();
  TfrmGeneCondition* d = Dialog(owner);
  d->Show();
  // Ticking the begin box enables its fields.
  vcl::SimulateClick(d->spDate_B);
  EXPECT_TRUE(d->seSetDay_B1->Enabled());
  d->seSetDay_B1->SetFocus();
  d->seSetDay_B1->SetText("-1");
  d->cboSetDay_B1->SetFocus();
  // Moving to the second unit stores count -1, unit 1 and check Y in the begin part.
  vcl::SimulateKey(d->cboSetDay_B1, vcl::VK_DOWN);  // 月
  EXPECT_EQ(owner->SchemeDateRules->Get(0),
            Record({"0", "sp01", "Y", "-1", "1", "0", "0", "N", "0", "0", "0", "0", "D"}));

  // Another condition: a single date, its own controls.
  d->cbodatecondition->SetItemIndex(1);
  // A single-date condition brings up pnEdit, and its check box is clear because its record holds
  // N.
  d->cbodateconditionChange(d->cbodatecondition);
  EXPECT_FALSE(d->pnSp->Visible());
  EXPECT_TRUE(d->pnEdit->Visible());
  EXPECT_FALSE(d->edSetDate->Checked());

  // Leaving a count empty gives "0"; the days of a single date have no
  // such rule.
  vcl::SimulateClick(d->edSetDate);
  for (VkSpin::TVkSpinEdit* field : {d->seSetDay1, d->seSetDay2}) {
    field->SetFocus();
    field->SetText("");
    // Tab leaves each field, so the exit rule runs for seSetDay1 only.
    vcl::SimulateKey(field, vcl::VK_TAB);
  }
  EXPECT_EQ(d->seSetDay1->Text(), "0");
  EXPECT_EQ(d->seSetDay2->Text(), "");
  d->Free();
}

TEST_F(SchemeDialogTest, TheNameIsCheckedAndAnExistingOneReplacedOnlyWhenConfirmed) {
  TOwnerWindow* owner = Owner();
  const struct {
    const char* name;
    bool exists;
    int answer;  // to the question
    int result;  // the dialog's modal result afterwards
    bool replace;
    const char* said;
  } cases[] = {
      {"", false, 0, vcl::mrNone, false, "方案名不可空白!      "},
      {"   ", false, 0, vcl::mrNone, false, "方案名不可空白!      "},
      {" 新方案 ", false, 0, vcl::mrOk, false, nullptr},
      {"旧方案", true, vcl::mrOk, vcl::mrOk, true,
       "此方案名已存在！是否将原来的方案替换为此方案?      "},
      {"旧方案", true, vcl::mrCancel, vcl::mrNone, false,
       "此方案名已存在！是否将原来的方案替换为此方案?      "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.name + "'");
    // The first value decides whether QueryTable reports the name as existing.
    host_.Rows["GENES"] = {c.exists, Variant()};
    TfrmGeneCondition* d = Dialog(owner);
    d->Show();
    // Focus is moved away first, so finding edConName active afterwards proves the dialog moved it
    // back.
    d->btnCancel->SetFocus();
    vcl::ClearShownDialogs();
    const int answer = c.answer;
    // Answers the replace question; the cases without a question never reach this hook.
    vcl::Application->SetModalHook([answer](vcl::TCustomForm& form) {
      form.SetModalResult(answer);
    });
    d->edConName->SetText(c.name);
    d->btnOk->Click();
    // mrNone means the dialog stayed open.
    EXPECT_EQ(d->ModalResult(), c.result);
    EXPECT_EQ(d->Replace(), c.replace);
    EXPECT_EQ(DialogTexts(), c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
    if (c.result == vcl::mrNone) {
      EXPECT_EQ(d->ActiveControl(), d->edConName);
    }
    d->Free();
  }
  // The last query comes from the final case and carries the name, the user ID and the program
  // code.
  EXPECT_EQ(host_.CallsOf("CheckValue").back(),
            "CheckValue('GENES','01','VRKDEMO',['旧方案','U001','PVQR82'],<empty>)");
}

TEST_F(SchemeDialogTest, TheAnswerIsTheNameAsTypedOrThreeEmptyTexts) {
  TOwnerWindow* owner = Owner();
  host_.Rows["GENES"] = {false, Variant()};
  const struct {
    const char* how;
    std::function<void(TfrmGeneCondition&)> act;
    std::string shown;
  } cases[] = {
      {"OK", [](TfrmGeneCondition& d) {
         d.edConName->SetText(" 月报 ");
         d.btnOk->Click();
       }, "[' 月报 ','" + std::string(kFields) + "',false]"},
      {"Cancel", [](TfrmGeneCondition& d) {
         d.edConName->SetText("月报");
         d.btnCancel->Click();
       }, "['','','']"},
      {"Escape", [](TfrmGeneCondition& d) {
         d.edConName->SetText("月报");
         d.edConName->SetFocus();
         // Escape closes through btnCancel, which has Cancel=True.
         vcl::SimulateKey(d.edConName, vcl::VK_ESCAPE);
       }, "['','','']"},
      {"closed", [](TfrmGeneCondition& d) {
         d.edConName->SetText("月报");
         // Closing the window without a button also gives the three empty texts.
         d.Close();
       }, "['','','']"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_EQ(Show(Answer(owner, c.act)), c.shown);
  }
}

TEST_F(SchemeDialogTest, EnterMovesToTheNextControl) {
  TOwnerWindow* owner = Owner();
  TfrmGeneCondition* d = Dialog(owner);
  d->Show();
  d->edConName->SetFocus();
  vcl::SimulateKey(d->edConName, vcl::VK_RETURN);
  // edConName is followed in tab order by cbodatecondition, skipping the labels and the group box
  // itself.
  EXPECT_EQ(d->ActiveControl(), d->cbodatecondition);
  d->Free();
}

}  // namespace
}  // namespace framework_test
