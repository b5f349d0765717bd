// Coded messages: the texts from the host (asked once per host object), the
// message trail, what is shown and what is only recorded, format failures,
// the dialog the window builds (and keeps for the next OK message), quiet
// page changes, the Cancel exemption and the focus after an error.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

#include "framework/test/Support.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/CodeConverter.h"

namespace framework_test {
namespace {

class MessagesTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    host_.Messages["E;000005"] = "日期或时间格式不正确！%s";
    host_.Messages["I;000004"] = "作业已提交，编号 %s";
    host_.Messages["I;000008"] = "输入的代码";
    host_.Messages["W;000009"] = "共 %d 笔";
  }
};

TEST_F(MessagesTest, TheTrailRecordsCodesAndTextsAndShowsPositiveNumbers) {
  TTestWindow* w = InitializedWindow();
  struct Step {
    const char* code;
    const char* shownText;  // nullptr: nothing shown
    const char* codes;
    const char* texts;
  } steps[] = {
      // "%s" with no argument: the text with an empty argument.
      {"E;000005", "E000005:日期或时间格式不正确！", "E;000005; ",
       "E000005:日期或时间格式不正确！; "},
      // A negative number: looked up without its sign, recorded, not shown.
      {"I;-000004;J1", nullptr, "E;000005; I;-000004;J1; ",
       "E000005:日期或时间格式不正确！; I000004:作业已提交，编号 J1; "},
      // The same message again: twice among the codes, once among the texts.
      {"E;000005", "E000005:日期或时间格式不正确！", "E;000005; I;-000004;J1; E;000005; ",
       "E000005:日期或时间格式不正确！; I000004:作业已提交，编号 J1; "},
      // An empty code clears the trail.
      {"", nullptr, "", ""},
      // A text that does not fit its arguments: plain, with every argument.
      {"W;000009;abc", "W000009:共 %d 笔\rabc;;;;;;;;;;", "W;000009;abc; ",
       "W000009:共 %d 笔\rabc;;;;;;;;;;; "},
  };
  for (const Step& s : steps) {
    vcl::ClearShownDialogs();
    w->ShowMessageCode(s.code);
    EXPECT_EQ(w->MessageCodes, s.codes) << s.code;
    EXPECT_EQ(w->MessageTexts, s.texts) << s.code;
    if (s.shownText) {
      ASSERT_EQ(vcl::ShownDialogs().size(), 1u) << s.code;
      EXPECT_EQ(vcl::ShownDialogs()[0].Text, s.shownText);
    } else {
      EXPECT_TRUE(vcl::ShownDialogs().empty()) << s.code;
    }
  }
  EXPECT_EQ(host_.CallsOf("GetMessage").back(), "GetMessage('W','000009')");
  EXPECT_EQ(host_.CallsOf("GetMessage")[1], "GetMessage('I','000004')");
}

TEST_F(MessagesTest, DialogTypeFollowsTheMessageType) {
  TTestWindow* w = InitializedWindow();
  const struct {
    const char* code;
    vcl::TMsgDlgType type;
  } cases[] = {
      {"C;000001", vcl::mtWarning},     {"D;000001", vcl::mtWarning},
      {"W;000001", vcl::mtWarning},     {"E;000001", vcl::mtError},
      {"I;000001", vcl::mtInformation}, {"Q;000001", vcl::mtConfirmation},
      {"R;200235", vcl::mtCustom},
  };
  for (const auto& c : cases) {
    vcl::ClearShownDialogs();
    w->ShowMessageCode(c.code);
    ASSERT_EQ(vcl::ShownDialogs().size(), 1u);
    const vcl::TShownDialog& d = vcl::ShownDialogs()[0];
    EXPECT_EQ(d.DialogType, c.type) << c.code;
    ASSERT_EQ(d.Buttons.size(), 1u);
    EXPECT_EQ(d.Buttons[0].Name, "OK");
    EXPECT_EQ(d.Buttons[0].Caption, "确定");  // the Chinese caption of the button
    EXPECT_EQ(d.Caption, w->Caption());
  }
}

TEST_F(MessagesTest, WithoutAHostTheTextNamesTheMessage) {
  TTestWindow* w = NewWindow();
  w->HostObject = platform::Variant();
  EXPECT_EQ(w->GetMessageText("E", "000005"), "Can not Get Message\rType= E, ID= 000005 ");
  w->ShowMessageCode("E;000001;x");
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{"Can not Get Message\rType= E, ID= 000001 "});
}

TEST_F(MessagesTest, TheHostIsAskedForAMessageOncePerHostObject) {
  TTestWindow* w = InitializedWindow();
  auto asked = [this](const std::string& call) {
    const std::vector<std::string> calls = host_.CallsOf("GetMessage");
    return std::count(calls.begin(), calls.end(), call);
  };
  EXPECT_EQ(w->GetMessageText("E", "000005"), "E000005:日期或时间格式不正确！%s");
  EXPECT_EQ(w->GetMessageText("E", "000005"), "E000005:日期或时间格式不正确！%s");
  w->ShowMessageCode("E;000005");
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{"E000005:日期或时间格式不正确！"});
  EXPECT_EQ(asked("GetMessage('E','000005')"), 1);
  // The number is part of the key, as typed.
  EXPECT_EQ(w->GetMessageText("E", "5"), "E5:%s");

  // A failed answer is not kept: the next call asks again.
  host_.Failing.insert("GetMessage");
  EXPECT_EQ(w->GetMessageText("I", "000008"), "Can not Get Message\rType= I, ID= 000008 ");
  host_.Failing.clear();
  EXPECT_EQ(w->GetMessageText("I", "000008"), "I000008:输入的代码");
  EXPECT_EQ(asked("GetMessage('I','000008')"), 2);

  // Another host object has texts of its own; so has the first one again.
  FakeHost other;
  other.Messages["E;000005"] = "另一个主机";
  w->HostObject = other.Object();
  EXPECT_EQ(w->GetMessageText("E", "000005"), "E000005:另一个主机");
  w->HostObject = host_.Object();
  EXPECT_EQ(w->GetMessageText("E", "000005"), "E000005:日期或时间格式不正确！%s");
  EXPECT_EQ(asked("GetMessage('E','000005')"), 2);

  // A host that is no automation object is asked in vain, every time.
  w->HostObject = Variant("PilgarWorkCenter.Manager");
  EXPECT_EQ(w->GetMessageText("E", "000005"), "Can not Get Message\rType= E, ID= 000005 ");
}

// What a modal hook saw of each message dialog; Made numbers the dialogs
// in the order they were first shown.
struct SeenDialog {
  vcl::TCustomForm* form;
  intptr_t made;
  std::string text;
  int left, top, width, height;
};

class KeptDialogTest : public MessagesTest {
 protected:
  void SetUp() override {
    MessagesTest::SetUp();
    vcl::Application->SetModalHook([this](vcl::TCustomForm& form) {
      auto* dialog = dynamic_cast<vcl::TMessageForm*>(&form);
      if (!dialog) return;
      if (dialog->Tag() == 0) dialog->SetTag(++made_);
      seen_.push_back({dialog, dialog->Tag(), dialog->Message()->Caption(), dialog->Left(),
                       dialog->Top(), dialog->Width(), dialog->Height()});
      if (whileShown_) std::exchange(whileShown_, nullptr)();
      form.SetModalResult(vcl::mrOk);
    });
  }
  std::vector<SeenDialog> seen_;
  intptr_t made_ = 0;
  std::function<void()> whileShown_;  // run once, inside the next dialog shown
};

TEST_F(KeptDialogTest, AnOkDialogIsKeptAndShowsEachMessageAsANewOneWould) {
  host_.Messages["I;000004"] = "作业已提交，编号 %s，请到作业中心查看结果，谢谢";
  TTestWindow* w = InitializedWindow();
  ShowWindow(w);
  const struct {
    const char* code;
    vcl::TMsgDlgType type;
    bool sameDialog;  // as the one before
  } cases[] = {
      {"I;000004;J1", vcl::mtInformation, false},
      // A shorter text: the kept dialog narrows to it.
      {"W;000009;3", vcl::mtWarning, false},
      {"W;000001", vcl::mtWarning, true},
      {"I;000004;J0000000000000000000000002", vcl::mtInformation, false},
      {"I;000004;J3", vcl::mtInformation, true},
  };
  intptr_t before = 0;  // the dialog shown last
  int forms = -1;       // the application's components after the first message
  for (const auto& c : cases) {
    vcl::ClearShownDialogs();
    w->ShowMessageCode(c.code);
    ASSERT_EQ(seen_.size(), static_cast<size_t>(&c - cases + 1)) << c.code;
    ASSERT_EQ(vcl::ShownDialogs().size(), 1u);
    const vcl::TShownDialog& shown = vcl::ShownDialogs()[0];
    EXPECT_EQ(shown.DialogType, c.type) << c.code;
    EXPECT_EQ(shown.Caption, w->Caption());
    ASSERT_EQ(shown.Buttons.size(), 1u);
    EXPECT_EQ(shown.Buttons[0].Caption, "确定");
    EXPECT_EQ(shown.Buttons[0].ModalResult, vcl::mrOk);
    EXPECT_EQ(shown.FontName, "SimSun");
    const SeenDialog s = seen_.back();
    EXPECT_EQ(s.text, shown.Text);
    // A new dialog for this text, shown the same way: the same place and size.
    vcl::TMessageForm* fresh =
        vcl::CreateMessageDialog(shown.Text, c.type, vcl::MsgDlgButtons({vcl::mbOK}));
    CodeConverter::SetFontForKind(w->UIConvertKind(), fresh->Font());
    fresh->ShowModal();
    fresh->Free();
    const SeenDialog ref = seen_.back();
    seen_.pop_back();
    EXPECT_EQ(std::make_tuple(s.left, s.top, s.width, s.height),
              std::make_tuple(ref.left, ref.top, ref.width, ref.height))
        << c.code;
    EXPECT_EQ(s.made == before, c.sameDialog) << c.code;
    before = s.made;
    // One dialog kept at a time: a kept one of another type is freed.
    if (forms < 0) forms = vcl::Application->ComponentCount();
    EXPECT_EQ(vcl::Application->ComponentCount(), forms) << c.code;
  }
  // Closing the window frees the dialog it kept.
  vcl::TCustomForm* kept = seen_.back().form;
  ASSERT_TRUE(Alive(kept));
  w->Free();
  EXPECT_FALSE(Alive(kept));
}

TEST_F(KeptDialogTest, AMessageShownWhileTheKeptDialogIsOpenHasADialogOfItsOwn) {
  TTestWindow* w = InitializedWindow();
  whileShown_ = [w] { w->ShowMessageCode("I;000004;inner"); };
  w->ShowMessageCode("I;000004;outer");
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].text, "I000004:作业已提交，编号 outer");
  EXPECT_EQ(seen_[1].text, "I000004:作业已提交，编号 inner");
  EXPECT_NE(seen_[0].made, seen_[1].made);
  EXPECT_FALSE(Alive(seen_[1].form));  // freed after it was shown
  ASSERT_TRUE(Alive(seen_[0].form));   // kept

  // A kept dialog freed by someone else is let go of, and a new one made.
  seen_[0].form->Free();
  w->ShowMessageCode("I;000004;again");
  ASSERT_EQ(seen_.size(), 3u);
  EXPECT_EQ(seen_[2].text, "I000004:作业已提交，编号 again");
  EXPECT_TRUE(Alive(seen_[2].form));

  // Dialogs with other buttons are made anew each time.
  seen_.clear();
  w->ShowMessage("Q", "000001", 0, {});
  w->ShowMessage("Q", "000001", 0, {});
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_FALSE(Alive(seen_[0].form));
  EXPECT_FALSE(Alive(seen_[1].form));
}

TEST_F(KeptDialogTest, AKeptDialogFollowsTheInterfaceReadAgain) {
  TTestWindow* w = InitializedWindow();
  auto buttonCaption = [&w](const char* code) {
    vcl::ClearShownDialogs();
    w->ShowMessageCode(code);
    const auto& shown = vcl::ShownDialogs();
    return shown.size() == 1 && shown[0].Buttons.size() == 1 ? shown[0].Buttons[0].Caption
                                                             : std::string("?");
  };
  EXPECT_EQ(buttonCaption("I;000004;J1"), "确定");
  // The English interface: the platform's own caption, as on a new dialog.
  WriteClientSettings("", "437");
  w->VkConverter()->LoadSettings();
  EXPECT_EQ(buttonCaption("I;000004;J2"), "OK");
  WriteClientSettings("", "936");
  w->VkConverter()->LoadSettings();
  EXPECT_EQ(buttonCaption("I;000004;J3"), "确定");
}

TEST_F(MessagesTest, RecordErrorRecordsWithoutShowing) {
  TTestWindow* w = InitializedWindow();
  w->RecordError("  server gone  ");
  w->RecordError("server gone");
  EXPECT_EQ(w->MessageCodes, "E;-1; E;-1; ");
  EXPECT_EQ(w->MessageTexts, "server gone; ");
  EXPECT_TRUE(DialogTexts().empty());
  w->RecordError("   ");
  EXPECT_EQ(w->MessageCodes, "");
  EXPECT_EQ(w->MessageTexts, "");
}

TEST_F(MessagesTest, ShowMessageTakesTheTypesButtonsUnlessGiven) {
  TTestWindow* w = InitializedWindow();
  const struct {
    const char* type;
    vcl::TMsgDlgButtons buttons;
    std::vector<std::string> names;
    vcl::TMsgDlgType dialog;
  } cases[] = {
      {"C", 0, {"OK", "Cancel"}, vcl::mtWarning},
      {"D", 0, {"Yes", "No", "Cancel"}, vcl::mtWarning},
      {"E", 0, {"OK"}, vcl::mtError},
      {"I", 0, {"OK"}, vcl::mtInformation},
      {"Q", 0, {"OK", "Cancel"}, vcl::mtConfirmation},
      {"W", 0, {"OK", "Cancel"}, vcl::mtWarning},
      {"R", 0, {"OK"}, vcl::mtCustom},
      {"Q", vcl::MsgDlgButtons({vcl::mbYes, vcl::mbNo}), {"Yes", "No"}, vcl::mtConfirmation},
  };
  for (const auto& c : cases) {
    vcl::ClearShownDialogs();
    const int result = w->ShowMessage(c.type, "000003", c.buttons, {"甲", "乙"});
    ASSERT_EQ(vcl::ShownDialogs().size(), 1u);
    const vcl::TShownDialog& d = vcl::ShownDialogs()[0];
    EXPECT_EQ(d.Text, std::string(c.type) + "000003:甲");
    EXPECT_EQ(d.DialogType, c.dialog);
    std::vector<std::string> names;
    for (const auto& b : d.Buttons) names.push_back(b.Name);
    EXPECT_EQ(names, c.names) << c.type;
    EXPECT_EQ(result, d.Buttons[0].ModalResult);  // the hook answers with the first button
  }
  // The trail is not touched.
  EXPECT_EQ(w->MessageCodes, "");
}

TEST_F(MessagesTest, QuietMessagesShowOnlyErrors) {
  TTestWindow* w = InitializedWindow();
  w->QuietMessages = true;
  EXPECT_EQ(w->MessageBox("note", vcl::mtInformation, vcl::MsgDlgButtons({vcl::mbOK})), 0);
  w->ShowMessageCode("W;000001");
  EXPECT_TRUE(DialogTexts().empty());
  EXPECT_EQ(w->MessageCodes, "W;000001; ");  // recorded all the same
  w->ShowMessageCode("E;000005");
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{"E000005:日期或时间格式不正确！"});
}

TEST_F(MessagesTest, AnEnglishInterfaceKeepsTheButtonsEnglish) {
  WriteClientSettings("", "437");
  TTestWindow* w = InitializedWindow();
  w->MessageBox("text", vcl::mtConfirmation, vcl::mbYesNoCancel);
  ASSERT_EQ(vcl::ShownDialogs().size(), 1u);
  std::vector<std::string> captions;
  for (const auto& b : vcl::ShownDialogs()[0].Buttons) captions.push_back(b.Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"&Yes", "&No", "Cancel"}));
}

TEST_F(MessagesTest, WhileCancelHasTheFocusNothingIsShownOrRecorded) {
  TTestWindow* w = InitializedWindow();
  ShowWindow(w);
  w->btnCancel->SetFocus();
  w->ShowMessageCode("E;000005");
  w->RecordError("lost");
  platform::Variant result("kept");
  const bool valid = w->ValidateValue("CMSMB", "01", "E", 0, result,
                                      platform::VarArrayOf({platform::Variant("X")}));
#if VK_COMPAT_BUILD
  EXPECT_EQ(DialogTexts().size(), 2u);  // E;000005 and the refused value
  EXPECT_FALSE(valid);
  EXPECT_NE(w->MessageCodes, "");
#else
  EXPECT_TRUE(DialogTexts().empty());
  EXPECT_TRUE(valid);  // accepted without asking
  EXPECT_EQ(result, platform::Variant("kept"));
  EXPECT_EQ(w->MessageCodes, "");
  EXPECT_TRUE(host_.CallsOf("CheckValue").size() <= 1u);  // only the program name lookup
#endif
}

TEST_F(MessagesTest, AfterAnErrorTheFocusGoesBack) {
  TTestWindow* w = NewWindow();
  auto* first = w->Add<vcl::TEdit>("ed01", w->tsOption1);
  auto* second = w->Add<vcl::TEdit>("ed02", w->tsOption1);
  ASSERT_TRUE(w->Initialize(HostParams()));
  ShowWindow(w);
  // An exit check that fails while the focus moves on: the error message
  // puts the focus back on the field being left.
  struct Checker {
    TTestWindow* window;
    void Exit(vcl::TObject*) { window->ShowMessageCode("E;000005"); }
  } checker{w};
  first->OnExit = vcl::MakeEvent<&Checker::Exit>(&checker);
  first->SetFocus();
  second->SetFocus();
  EXPECT_EQ(DialogTexts().size(), 1u);
  EXPECT_EQ(w->ActiveControl(), first);
  // A warning leaves the focus where it went.
  first->OnExit = vcl::TNotifyEvent{};
  second->SetFocus();
  w->ShowMessageCode("W;000001");
  EXPECT_EQ(w->ActiveControl(), second);
}

}  // namespace
}  // namespace framework_test
