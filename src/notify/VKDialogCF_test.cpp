// The dialog frame's keys, messages, Enter and caption, and the portal's
// user picker.

#include "notify/VKDialogCF.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "notify/PortalUser.h"
#include "platform/core/test/CoreTestSupport.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Simulate.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"
#include "runtime/test/UiTestSupport.h"

namespace VKDialogCF {
namespace {

// A dialog with two edits, a memo and a grid that records what its keys ask
// for, the base operation still focusing the control.
class TTestDialog : public TfrmVKDialog {
 public:
  // The controls are parented in the order edA, edB, memo, grid, which is the order the Enter test
  // expects the focus to follow.
  explicit TTestDialog(vcl::TComponent* owner) : TfrmVKDialog(owner) {
    for (auto** edit : {&edA, &edB}) {
      *edit = new vcl::TEdit(this);
      (*edit)->SetParent(this);
    }
    edA->SetName("edA");
    edB->SetName("edB");
    memo = new vcl::TMemo(this);
    memo->SetName("memo");
    memo->SetParent(this);
    grid = new vcl::TStringGrid(this);
    grid->SetName("grid");
    grid->SetParent(this);
  }
  // The call is recorded before the base operation runs, so each entry names the control the key
  // or message referred to, even though the base operation may then move the focus.
  void HandleF2(vcl::Word& key, vcl::TWinControl* control) override {
    Record("F2", key, control);
    TfrmVKDialog::HandleF2(key, control);
  }
  void HandleF3(vcl::Word& key, vcl::TWinControl* control) override {
    Record("F3", key, control);
    TfrmVKDialog::HandleF3(key, control);
  }
  void HandleF4(vcl::Word& key, vcl::TWinControl* control) override {
    Record("F4", key, control);
    TfrmVKDialog::HandleF4(key, control);
  }
  // An entry reads "F2 key <code> <name>", with "nil" standing for a null control.
  void Record(const char* what, vcl::Word key, vcl::TWinControl* control) {
    Asked.push_back(std::string(what) + " key " + std::to_string(key) + " " +
                    (control ? control->Name() : "nil"));
  }
  std::vector<std::string> Asked;
  vcl::TEdit* edA = nullptr;
  vcl::TEdit* edB = nullptr;
  vcl::TMemo* memo = nullptr;
  vcl::TStringGrid* grid = nullptr;
};

class VKDialogTest : public ::testing::Test {
 protected:
  VKDialogTest() {
    // The owner form's caption is what every dialog created under it is expected to copy.
    owner_ = vcl::Create<vcl::TForm>(nullptr);
    owner_->SetCaption("进货单列表");
  }
  ~VKDialogTest() override {
    // The hook is cleared so that a later test's ShowModal is not driven by this test's lambda,
    // which refers to locals that are already gone.
    vcl::Application->SetModalHook(nullptr);
    owner_->Free();
  }
  platform::test::ScopedEnv codePage_{"VRK_CODEPAGE", "936"};
  vcl::TForm* owner_ = nullptr;
};

TEST_F(VKDialogTest, FunctionKeysAndTheirMessagesGoToTheHandlers) {
  // The dialog is owned by a form, so FormCreate copies that form's caption into it.
  auto* d = vcl::Create<TTestDialog>(owner_);
  d->Show();
  EXPECT_EQ(d->Caption(), "进货单列表");  // the owner's
  EXPECT_EQ(d->ClientWidth(), 394);
  EXPECT_EQ(d->ClientHeight(), 322);
  d->edA->SetFocus();
  // Each key passes through key preview to FormKeyDown while edA has the focus, so all three
  // entries name edA, and refocusing edA keeps the focus where it is.
  SimulateKey(d->edA, vcl::VK_F2);
  SimulateKey(d->edA, vcl::VK_F3);
  SimulateKey(d->edA, vcl::VK_F4);
  // A message names its control, which the base operation focuses.
  d->Perform(kF2Message, 0, vcl::ComponentParam(d->edB));
  EXPECT_EQ(d->ActiveControl(), d->edB);
  d->Perform(kF3Message, 0, vcl::ComponentParam(d->memo));
  // An LParam of 0 reaches HandleF4 as a null control, so the focus stays on the memo that the F3
  // message focused.
  d->Perform(kF4Message, 0, 0);
  const std::string f2 = std::to_string(vcl::VK_F2), f3 = std::to_string(vcl::VK_F3),
                    f4 = std::to_string(vcl::VK_F4);
  EXPECT_EQ(d->Asked,
            (std::vector<std::string>{"F2 key " + f2 + " edA", "F3 key " + f3 + " edA",
                                      "F4 key " + f4 + " edA", "F2 key " + f2 + " edB",
                                      "F3 key " + f3 + " memo", "F4 key " + f4 + " nil"}));
  EXPECT_EQ(d->ActiveControl(), d->memo);
  d->Free();
}

TEST_F(VKDialogTest, EnterMovesOnExceptInMemosAndGrids) {
  auto* d = vcl::Create<TTestDialog>(owner_);
  d->Show();
  d->edA->SetFocus();
  // Enter from an edit moves the focus in creation order: edA, then edB, then memo.
  SimulateKey(d->edA, vcl::VK_RETURN);
  EXPECT_EQ(d->ActiveControl(), d->edB);
  SimulateKey(d->edB, vcl::VK_RETURN);
  EXPECT_EQ(d->ActiveControl(), d->memo);
  d->memo->SetText("a");
  SimulateKey(d->memo, vcl::VK_RETURN);
  EXPECT_EQ(d->ActiveControl(), d->memo);  // a new line instead
  // The memo held one line, "a"; the Enter that reached it added a second line.
  EXPECT_EQ(d->memo->Lines()->Count(), 2);
  d->grid->SetFocus();
  SimulateKey(d->grid, vcl::VK_RETURN);
  // In a grid, Enter is also left to the grid, so the focus does not move.
  EXPECT_EQ(d->ActiveControl(), d->grid);
  d->Free();
}

// Each case installs a modal hook that plays the user's part while PickPortalUser shows the
// picker. The hook records the headers and the caption, then confirms the selection, moves down,
// double-clicks or escapes.
TEST_F(VKDialogTest, ThePickerGivesTheChosenRowOrNothing) {
  const std::vector<PortalUser::TUserPair> users = {{"P101", "门户一"}, {"P102", "two"}};
  struct Case {
    const char* how;
    std::vector<PortalUser::TUserPair> users;
    bool confirmed;
    PortalUser::TUserPair picked;
  };
  const Case cases[] = {
      {"enter", users, true, {"P101", "门户一"}},  // the first row is current
      {"down enter", users, true, {"P102", "two"}},
      {"double click", users, true, {"P102", "two"}},
      {"escape", users, false, {}},
      {"enter", {}, false, {}},  // nobody to choose
  };
  for (const Case& c : cases) {
    std::vector<std::string> headers;
    std::string caption;
    vcl::Application->SetModalHook([&](vcl::TCustomForm& form) {
      // The hook receives the form being shown modally, which can only be the picker here, hence
      // the cast.
      auto& picker = dynamic_cast<PortalUser::TfrmPortalUser&>(form);
      headers = {picker.grUser->Cells(0, 0), picker.grUser->Cells(1, 0)};
      caption = picker.Caption();
      const std::string how = c.how;
      picker.grUser->SetFocus();
      if (how == "down enter") SimulateKey(picker.grUser, vcl::VK_DOWN);
      if (how == "double click") {
        // Row 2 is the second user, because row 0 holds the headers; the double-click handler is
        // then called directly.
        picker.grUser->SetRow(2);
        picker.grUser->OnDblClick(picker.grUser);
      } else {
        SimulateKey(picker.grUser, how == "escape" ? vcl::VK_ESCAPE : vcl::VK_RETURN);
      }
    });
    const auto [confirmed, picked] = PortalUser::PickPortalUser(owner_, c.users);
    EXPECT_EQ(confirmed, c.confirmed) << c.how;
    EXPECT_EQ(picked, c.picked) << c.how;
    EXPECT_EQ(headers, (std::vector<std::string>{"用户编号", "用户名称"}));
    // The picker is a TfrmVKDialog, whose FormCreate copies the caption of the owning form.
    EXPECT_EQ(caption, "进货单列表");
  }
}

// The component pack's data-aware combo box as the dialog meets it: by
// class name and published properties (items "value<TAB>description", the
// selected item, the text shown, the data source and field), with the data
// source and data set it is bound to.
class TTestDataSet : public vcl::TComponent {
  VCL_CLASS_INFO()
 public:
  using TComponent::TComponent;
  // Published below as the Bool property "Active", which FormShow reads as an ordinal, so 0 means
  // closed.
  bool Active() const { return active_; }
  void SetActive(bool on) { active_ = on; }

 private:
  // A data set starts closed; the test opens the shared one explicitly.
  bool active_ = false;
};

class TTestDataSource : public vcl::TComponent {
  VCL_CLASS_INFO()
 public:
  using TComponent::TComponent;
  // Published as "DataSet"; FormShow follows this property from the combo box's data source.
  vcl::TObject* DataSet() const { return dataSet_; }
  void SetDataSet(vcl::TObject* set) { dataSet_ = set; }

 private:
  vcl::TObject* dataSet_ = nullptr;
};

// Registered under the class name TwwDBCustomComboBox (see its class info), so FormShow's
// InheritsFrom check accepts it.
class TTestDBComboBox : public vcl::TComponent {
  VCL_CLASS_INFO()
 public:
  using TComponent::TComponent;
  vcl::TObject* Items() const { return items_.get(); }
  // The setter ignores its argument; the items are filled through items_ instead.
  void SetItems(vcl::TObject*) {}
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index) { itemIndex_ = index; }
  std::string Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  vcl::TObject* DataSource() const { return source_; }
  void SetDataSource(vcl::TObject* source) { source_ = source; }
  std::string DataField() const { return field_; }
  void SetDataField(std::string field) { field_ = std::move(field); }

  // Public so that the test can fill the list directly; FormShow reaches the same list through the
  // Items property.
  std::unique_ptr<vcl::TStringList> items_ = std::make_unique<vcl::TStringList>();

 private:
  // Starts at -1, meaning no item is selected.
  int itemIndex_ = -1;
  std::string text_;
  vcl::TObject* source_ = nullptr;
  std::string field_;
};

const vcl::TClassInfo* TTestDataSet::StaticClassInfo() {
  using P = vcl::PropBuilder<TTestDataSet>;
  static const vcl::TClassInfo info(
      "TTestDataSet", vcl::TComponent::StaticClassInfo(),
      {P::Bool<&TTestDataSet::Active, &TTestDataSet::SetActive>("Active")});
  return &info;
}

const vcl::TClassInfo* TTestDataSource::StaticClassInfo() {
  using P = vcl::PropBuilder<TTestDataSource>;
  static const vcl::TClassInfo info(
      "TTestDataSource", vcl::TComponent::StaticClassInfo(),
      {P::Object<&TTestDataSource::DataSet, &TTestDataSource::SetDataSet>("DataSet", "TDataSet")});
  return &info;
}

const vcl::TClassInfo* TTestDBComboBox::StaticClassInfo() {
  using P = vcl::PropBuilder<TTestDBComboBox>;
  // The name given here, not the C++ class name, is what FormShow matches.
  static const vcl::TClassInfo info(
      "TwwDBCustomComboBox", vcl::TComponent::StaticClassInfo(),
      {
          P::Object<&TTestDBComboBox::Items, &TTestDBComboBox::SetItems>("Items", "TStrings"),
          P::Integer<&TTestDBComboBox::ItemIndex, &TTestDBComboBox::SetItemIndex>("ItemIndex"),
          P::String<&TTestDBComboBox::Text, &TTestDBComboBox::SetText>("Text"),
          P::Object<&TTestDBComboBox::DataSource, &TTestDBComboBox::SetDataSource>("DataSource",
                                                                                   "TDataSource"),
          P::String<&TTestDBComboBox::DataField, &TTestDBComboBox::SetDataField>("DataField"),
      });
  return &info;
}

class VKDialogShowTest : public runtime_ui_test::InstallationTest {};

// The same dialog setup runs under two interface code pages, and the expectation below changes
// texts only in the "950" pass, where the window converts.
TEST_F(VKDialogShowTest, BoundComboBoxesShowTheirValueWhenTheWindowConverts) {
  struct Case {
    const char* name;
    const char* field;
    int index;
    const char* shown;  // the text after the window is shown
  };
  const Case cases[] = {
      {"bound", "MA001", 1, "02"},
      {"closed", "MA001", 1, "before"},  // its data set is not open
      {"unbound", "", 1, "before"},      // no field
      {"unselected", "MA001", -1, "before"},
      {"outside", "MA001", 5, "before"},
  };
  for (const char* ui : {"950", "936"}) {
    Configure(936, ui, "936");
    // A dialog without an owner, since only the combo boxes matter here.
    auto* d = vcl::Create<TfrmVKDialog>(nullptr);
    auto* data = new TTestDataSet(d);
    auto* source = new TTestDataSource(d);
    source->SetDataSet(data);
    for (const Case& c : cases) {
      auto* combo = new TTestDBComboBox(d);
      combo->SetName(c.name);
      // The newline splits the text into the two items "01<TAB>first" and "02<TAB>second".
      combo->items_->SetText("01\tfirst\n02\tsecond");
      combo->SetItemIndex(c.index);
      combo->SetText("before");
      combo->SetDataSource(source);
      combo->SetDataField(c.field);
    }
    // The shared data set is opened after the boxes are bound; only its state at Show matters.
    data->SetActive(true);
    auto* closedSet = new TTestDataSet(d);
    auto* closedSource = new TTestDataSource(d);
    closedSource->SetDataSet(closedSet);
    // The "closed" box is moved to a second data source whose data set stays inactive.
    dynamic_cast<TTestDBComboBox*>(d->FindComponent("closed"))->SetDataSource(closedSource);
    // Showing the dialog runs FormShow, which performs the rewrite being checked.
    d->Show();
    for (const Case& c : cases) {
      auto* combo = dynamic_cast<TTestDBComboBox*>(d->FindComponent(c.name));
      // Only a window that converts texts does it.
      EXPECT_EQ(combo->Text(), std::string(ui) == "950" ? c.shown : "before") << ui << c.name;
    }
    d->Free();
  }
}

}  // namespace
}  // namespace VKDialogCF
