// The rule editor over a form of its own: the records it builds from a
// window's date fields, how it shows, edits and stores them.

#include "framework/DateRules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/BtChkBox.h"
#include "controls/SelectPnl.h"
#include "controls/VkSpin.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Mask.h"
#include "runtime/LibStrs.h"

namespace DateRules {
namespace {

using platform::VarArrayOf;
using platform::Variant;

const std::string kEtx = LibStrs::kFieldSeparator;

std::string Record(std::initializer_list<const char*> fields) {
  std::string text;
  for (const char* field : fields) text += (text.empty() ? "" : kEtx) + field;
  return text;
}

class RuleEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = vcl::Create<vcl::TForm>(nullptr);
    group_ = vcl::MakeControl<vcl::TGroupBox>(form_, "group", form_);
    conditions_ = vcl::MakeControl<vcl::TComboBox>(form_, "conditions", group_);
    conditions_->SetStyle(vcl::csDropDownList);
    range_ = vcl::MakeControl<vcl::TPanel>(form_, "range", group_);
    single_ = vcl::MakeControl<vcl::TPanel>(form_, "single", group_);
    begin_ = Side(range_, "B");
    end_ = Side(range_, "E");
    one_ = Side(single_, "S");
    auto* panel = vcl::MakeControl<SelectPnl::TSelectPanel>(form_, "spDate", form_);
    panel->SetCaption("进货日期");
    vcl::MakeControl<vcl::TMaskEdit>(form_, "edDay", form_);
    vcl::MakeControl<vcl::TEdit>(form_, "edCode", form_);
    editor_ = std::make_unique<TRuleEditor>(TRuleControls{
        conditions_, &records_, range_, begin_, end_, single_, one_, &editing_});
  }
  void TearDown() override { form_->Free(); }

  TRuleSide Side(vcl::TWinControl* parent, const std::string& tag) {
    TRuleSide side;
    side.Check = vcl::MakeControl<BtChkBox::TBitCheckBox>(form_, "check" + tag, parent);
    side.Count = vcl::MakeControl<VkSpin::TVkSpinEdit>(form_, "count" + tag, parent);
    side.Count->SetMinValue(-99);
    side.Count->SetMaxValue(99);
    side.Unit = vcl::MakeControl<vcl::TComboBox>(form_, "unit" + tag, parent);
    side.Unit->SetStyle(vcl::csDropDownList);
    side.Unit->Items()->SetText("周\r\n月");
    side.Rule = vcl::MakeControl<vcl::TComboBox>(form_, "rule" + tag, parent);
    side.Rule->SetStyle(vcl::csDropDownList);
    side.Rule->Items()->SetText("加/减\r\n第一天\r\n最后一天");
    side.Days = vcl::MakeControl<VkSpin::TVkSpinEdit>(form_, "days" + tag, parent);
    side.Days->SetMinValue(-999);
    side.Days->SetMaxValue(999);
    side.Count->SetText("0");
    side.Days->SetText("0");
    return side;
  }

  // The captions of the window's conditions: the day edit under two, the
  // code edit (not among the date fields) under one.
  void Build(const std::string& dateFields) {
    editor_->Build(
        *form_, dateFields, 4,
        [this] {
          ++captionsAsked_;
          return VarArrayOf({VarArrayOf({Variant("单据日"), Variant("edDay")}),
                             VarArrayOf({Variant("编号"), Variant("edCode")}),
                             VarArrayOf({Variant("验收日"), Variant("edDay")})});
        },
        group_);
  }

  static constexpr char kOwnFour[] = ",edDate,meStartDate,meEndDate,edPrintDate";

  vcl::TForm* form_ = nullptr;
  vcl::TGroupBox* group_ = nullptr;
  vcl::TComboBox* conditions_ = nullptr;
  vcl::TPanel *range_ = nullptr, *single_ = nullptr;
  TRuleSide begin_, end_, one_;
  vcl::TStringList records_;
  bool editing_ = true;
  int captionsAsked_ = 0;
  std::unique_ptr<TRuleEditor> editor_;
};

TEST_F(RuleEditorTest, TheWindowsDateFieldsGiveTheRecords) {
  Build(std::string("spDate,edDay,nosuch") + kOwnFour);
  ASSERT_EQ(conditions_->Items()->Count(), 3);
  EXPECT_EQ(conditions_->Items()->Get(0), "进货日期");
  EXPECT_EQ(conditions_->Items()->Get(1), "单据日");
  EXPECT_EQ(conditions_->Items()->Get(2), "验收日");
  EXPECT_EQ(captionsAsked_, 1);
  ASSERT_EQ(records_.Count(), 3);
  EXPECT_EQ(records_.Get(0),
            Record({"0", "spDate", "N", "0", "0", "0", "0", "N", "0", "0", "0", "0", "D"}));
  EXPECT_EQ(records_.Get(1), Record({"1", "edDay", "N", "0", "0", "0", "0", "D"}));
  EXPECT_EQ(conditions_->ItemIndex(), 0);
  EXPECT_TRUE(group_->Enabled());
  EXPECT_TRUE(range_->Visible());
  EXPECT_FALSE(single_->Visible());
  EXPECT_FALSE(editing_);

  // The framework's own four alone, or fewer entries: nothing, the group off.
  for (const std::string& fields : {std::string(kOwnFour + 1), std::string("spDate,edDay")}) {
    Build(fields);
    EXPECT_EQ(conditions_->Items()->Count(), 0) << fields;
    EXPECT_EQ(records_.Count(), 0);
    EXPECT_FALSE(group_->Enabled());
  }
  EXPECT_EQ(captionsAsked_, 1);  // no edit among them
}

TEST_F(RuleEditorTest, ShowingARecordFillsItsPanelWithoutStoringAnEdit) {
  Build(std::string("spDate,edDay") + kOwnFour);
  records_.Put(0, Record({"0", "spDate", "Y", "-1", "1", "1", "0", "Y", "0", "0", "0", "-1", "D",
                          "1", "1"}));
  records_.Put(1, Record({"1", "edDay", "N", "2", "0", "2", "5", "D", "3"}));
  editing_ = true;
  editor_->Show();
  EXPECT_FALSE(editing_);
  EXPECT_TRUE(begin_.Check->Checked());
  EXPECT_EQ(begin_.Count->Text(), "-1");
  EXPECT_EQ(begin_.Unit->ItemIndex(), 1);
  EXPECT_EQ(begin_.Rule->ItemIndex(), 1);
  EXPECT_FALSE(begin_.Days->Enabled());  // only "加/减" takes days
  EXPECT_TRUE(begin_.Count->Enabled());
  EXPECT_TRUE(end_.Check->Checked());
  EXPECT_EQ(end_.Days->Text(), "-1");
  EXPECT_TRUE(end_.Days->Enabled());
  // Shown and stored again: the same record without the appended indexes.
  EXPECT_EQ(records_.Get(0),
            Record({"0", "spDate", "Y", "-1", "1", "1", "0", "Y", "0", "0", "0", "-1", "D"}));

  conditions_->SetItemIndex(1);
  editor_->Show();
  EXPECT_FALSE(range_->Visible());
  EXPECT_TRUE(single_->Visible());
  EXPECT_FALSE(one_.Check->Checked());
  EXPECT_FALSE(one_.Count->Enabled());  // the side is off
  EXPECT_EQ(one_.Count->Text(), "2");
  EXPECT_EQ(one_.Rule->ItemIndex(), 2);
  EXPECT_EQ(records_.Get(1), Record({"1", "edDay", "N", "2", "0", "2", "5", "D"}));

  // A record that cannot be shown stops the showing; nothing raises.
  records_.Put(1, Record({"1", "edDay", "Y", "1", "x"}));
  EXPECT_NO_THROW(editor_->Show());
}

TEST_F(RuleEditorTest, EditsAreStoredOnlyOnceTheUserIsEditing) {
  Build(std::string("spDate,edDay") + kOwnFour);
  const std::string fresh =
      Record({"0", "spDate", "N", "0", "0", "0", "0", "N", "0", "0", "0", "0", "D"});
  // A side that is off takes no days, whatever its rule.
  EXPECT_EQ(end_.Rule->ItemIndex(), 0);
  EXPECT_FALSE(end_.Days->Enabled());
  // Loading the controls from code changes nothing.
  begin_.Count->SetText("3");
  editor_->Changed();
  EXPECT_EQ(records_.Get(0), fresh);
  begin_.Rule->SetItemIndex(2);
  editor_->RuleChanged(begin_);
  EXPECT_EQ(records_.Get(0), fresh);
  EXPECT_FALSE(begin_.Days->Enabled());

  // The box clicked by the user: its fields on, the record stored.
  begin_.Check->SetChecked(true);
  editor_->SideClicked(begin_, true);
  EXPECT_TRUE(begin_.Count->Enabled());
  EXPECT_EQ(records_.Get(0),
            Record({"0", "spDate", "Y", "3", "0", "2", "0", "N", "0", "0", "0", "0", "D"}));
  // A field entered: from now on each change is stored.
  editor_->Entered();
  end_.Unit->SetItemIndex(1);
  editor_->Changed();
  EXPECT_EQ(records_.Get(0),
            Record({"0", "spDate", "Y", "3", "0", "2", "0", "N", "0", "1", "0", "0", "D"}));
  // Leaving a count empty or unreadable makes it 0.
  for (const char* typed : {"", "x", "0"}) {
    begin_.Count->SetText(typed);
    TRuleEditor::Left(begin_.Count);
    EXPECT_EQ(begin_.Count->Text(), "0") << typed;
  }
  // A control tells its side.
  ASSERT_NE(editor_->SideOf(end_.Rule), nullptr);
  EXPECT_EQ(editor_->SideOf(end_.Rule)->Check, end_.Check);
  EXPECT_EQ(editor_->SideOf(one_.Days)->Check, one_.Check);
  EXPECT_EQ(editor_->SideOf(conditions_), nullptr);
}

}  // namespace
}  // namespace DateRules
