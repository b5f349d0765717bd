// The dialog frame's keys, messages, Enter and caption, and the portal's
// user picker.

#include "notify/VKDialogCF.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notify/PortalUser.h"
#include "platform/core/test/CoreTestSupport.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Simulate.h"
#include "platform/vcl/StdCtrls.h"

namespace VKDialogCF {
namespace {

// A dialog with two edits, a memo and a grid that records what its keys ask
// for, the base operation still focusing the control.
class TTestDialog : public TfrmVKDialog {
 public:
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
    owner_ = vcl::Create<vcl::TForm>(nullptr);
    owner_->SetCaption("进货单列表");
  }
  ~VKDialogTest() override {
    vcl::Application->SetModalHook(nullptr);
    owner_->Free();
  }
  platform::test::ScopedEnv codePage_{"VRK_CODEPAGE", "936"};
  vcl::TForm* owner_ = nullptr;
};

TEST_F(VKDialogTest, FunctionKeysAndTheirMessagesGoToTheHandlers) {
  auto* d = vcl::Create<TTestDialog>(owner_);
  d->Show();
  EXPECT_EQ(d->Caption(), "进货单列表");  // the owner's
  EXPECT_EQ(d->ClientWidth(), 394);
  EXPECT_EQ(d->ClientHeight(), 322);
  d->edA->SetFocus();
  SimulateKey(d->edA, vcl::VK_F2);
  SimulateKey(d->edA, vcl::VK_F3);
  SimulateKey(d->edA, vcl::VK_F4);
  // A message names its control, which the base operation focuses.
  d->Perform(kF2Message, 0, vcl::ComponentParam(d->edB));
  EXPECT_EQ(d->ActiveControl(), d->edB);
  d->Perform(kF3Message, 0, vcl::ComponentParam(d->memo));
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
  SimulateKey(d->edA, vcl::VK_RETURN);
  EXPECT_EQ(d->ActiveControl(), d->edB);
  SimulateKey(d->edB, vcl::VK_RETURN);
  EXPECT_EQ(d->ActiveControl(), d->memo);
  d->memo->SetText("a");
  SimulateKey(d->memo, vcl::VK_RETURN);
  EXPECT_EQ(d->ActiveControl(), d->memo);  // a new line instead
  EXPECT_EQ(d->memo->Lines()->Count(), 2);
  d->grid->SetFocus();
  SimulateKey(d->grid, vcl::VK_RETURN);
  EXPECT_EQ(d->ActiveControl(), d->grid);
  d->Free();
}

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
      auto& picker = dynamic_cast<PortalUser::TfrmPortalUser&>(form);
      headers = {picker.grUser->Cells(0, 0), picker.grUser->Cells(1, 0)};
      caption = picker.Caption();
      const std::string how = c.how;
      picker.grUser->SetFocus();
      if (how == "down enter") SimulateKey(picker.grUser, vcl::VK_DOWN);
      if (how == "double click") {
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
    EXPECT_EQ(caption, "进货单列表");
  }
}

}  // namespace
}  // namespace VKDialogCF
