// Condition schemes of the generic window: the list loaded from the server,
// saving, opening, deleting and renaming in place, the list's view styles.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include <string>
#include <vector>

#include "framework/test/Support.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Simulate.h"
#include "platform/vcl/StdCtrls.h"

namespace framework_test {
namespace {

// A window with two conditions that schemes store: an edit and a check box.
class TSchemeWindow : public TTestWindow {
  VCL_CLASS_INFO()
 public:
  explicit TSchemeWindow(vcl::TComponent* owner) : TTestWindow(owner) {
    ed05 = Add<vcl::TEdit>("ed05", tsOption1);
    chk09 = Add<vcl::TCheckBox>("chk09", tsOption1);
    SchemeProperties = "ed05.text;chk09.checked;";
  }
  void SchemeOpened() override { Calls.push_back("SchemeOpened"); }

  vcl::TEdit* ed05 = nullptr;
  vcl::TCheckBox* chk09 = nullptr;
  using TfrmBaseGene::SchemeProperties;
};

const vcl::TClassInfo* TSchemeWindow::StaticClassInfo() {
  static const vcl::TClassInfo info("TSchemeWindow", TTestWindow::StaticClassInfo());
  return &info;
}

class SchemesTest : public SandboxTest {
 protected:
  // Schemes of the test user for this program (and one of another user and
  // one of another program, which the list must not show).
  void SetUp() override {
    SandboxTest::SetUp();
    gSchemes.Rows = {
        {"乙方案", "U001", "PVQR82", "20240301", "ed05.text;chk09.checked;", "B\r\nTrue\r\n"},
        {"Alpha", "U001", "PVQR82", "20231231", "ed05.text;chk09.checked;", "A\r\nFalse\r\n"},
        {"Other", "U002", "PVQR82", "20240301", "ed05.text;", "x\r\n"},
        {"Else", "U001", "PVQR81", "20240301", "ed05.text;", "y\r\n"},
    };
  }

  TSchemeWindow* Shown() {
    auto* w = vcl::Create<TSchemeWindow>(nullptr);
    w->SetModuleFileName(Path("PVQR82C.dll"));
    w->HostObject = host_.Object();
    windows_.push_back(w);
    EXPECT_TRUE(w->Initialize(HostParams()));
    w->Show();
    vcl::Application->ProcessMessages();
    return w;
  }
  void TearDown() override {
    for (TSchemeWindow* w : windows_)
      if (Alive(w)) w->Free();
    SandboxTest::TearDown();
  }

  static std::vector<std::string> Captions(TSchemeWindow* w) {
    std::vector<std::string> captions;
    for (int i = 0; i < w->lstCondition->Items()->Count(); ++i)
      captions.push_back(w->lstCondition->Items()->Item(i)->Caption());
    return captions;
  }
  static vcl::TListItem* Item(TSchemeWindow* w, const std::string& caption) {
    for (int i = 0; i < w->lstCondition->Items()->Count(); ++i)
      if (w->lstCondition->Items()->Item(i)->Caption() == caption)
        return w->lstCondition->Items()->Item(i);
    return nullptr;
  }
  // A text as the window's message dialog shows it (six blanks follow).
  static std::string Said(const std::string& text) { return text + "      "; }
  // Answers the next message dialogs with Button (the default hook answers
  // with the first button).
  void AnswerWith(int button) {
    vcl::Application->SetModalHook([button](vcl::TCustomForm& form) {
      form.SetModalResult(button);
    });
  }

  std::vector<TSchemeWindow*> windows_;
};

TEST_F(SchemesTest, TheListShowsTheUsersSchemesOfThisProgramByName) {
  TSchemeWindow* w = Shown();
  EXPECT_EQ(Captions(w), (std::vector<std::string>{"Alpha", "乙方案"}));
  EXPECT_EQ(gSchemes.Calls, std::vector<std::string>{"LoadTable['U001','PVQR82']"});
  vcl::TListItem* alpha = Item(w, "Alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->ImageIndex(), 0);
  EXPECT_EQ(alpha->SubItems()->Get(0), "2023/12/31");  // the short date format
  EXPECT_EQ(w->lstCondition->Columns()->Items(0)->Caption(), "方案名称");
  EXPECT_EQ(w->lstCondition->Columns()->Items(1)->Caption(), "创建时间");

  // A reload keeps the view style the user chose.
  w->ViewReportExecute(w->N10);
  gSchemes.Rows.push_back({"Beta", "U001", "PVQR82", "", "ed05.text;", "b\r\n"});
  EXPECT_TRUE(w->RefreshSchemeList());
  EXPECT_EQ(Captions(w), (std::vector<std::string>{"Alpha", "Beta", "乙方案"}));
  EXPECT_EQ(Item(w, "Beta")->SubItems()->Get(0), "");  // no date
  EXPECT_EQ(w->lstCondition->ViewStyle(), vcl::vsReport);
  EXPECT_TRUE(DialogTexts().empty());

  // Each load sizes the columns to what they show.
  vcl::TListColumn* names = w->lstCondition->Columns()->Items(0);
  const int narrow = names->Width();
  const std::string longName = "A scheme name much longer than the column's header";
  gSchemes.Rows.push_back({longName, "U001", "PVQR82", "20240301", "ed05.text;", "l\r\n"});
  EXPECT_TRUE(w->RefreshSchemeList());
  EXPECT_GT(names->Width(), narrow);
  EXPECT_GT(names->Width(), w->lstCondition->Canvas()->TextWidth(longName));
}

TEST_F(SchemesTest, WithoutTheServerTheListStaysAsItIs) {
  TSchemeWindow* w = Shown();
  w->AppServer = Variant();
  gSchemes.Rows.clear();
  EXPECT_FALSE(w->RefreshSchemeList());
  EXPECT_EQ(Captions(w), (std::vector<std::string>{"Alpha", "乙方案"}));

  // A server that fails while loading: its message is shown, false.
  w->AppServer = Variant(platform::DispatchPtr(std::make_shared<platform::AutoObject>("Broken")));
  EXPECT_FALSE(w->RefreshSchemeList());
  ASSERT_EQ(DialogTexts().size(), 1u);
  EXPECT_NE(DialogTexts()[0].find("LoadTable"), std::string::npos) << DialogTexts()[0];
  EXPECT_EQ(vcl::Screen->Cursor(), vcl::crDefault);
}

TEST_F(SchemesTest, SavingSendsTheRecordAndTheNameAsTyped) {
  TSchemeWindow* w = Shown();
  w->ed05->SetText("50% 'off' \"%s\"");
  w->chk09->SetChecked(true);
  const std::string name = " 月底 %s's \"报表\" ";
  gSchemes.Calls.clear();
  ASSERT_TRUE(w->SaveScheme(w->SchemeProperties, name, false));
  EXPECT_EQ(gSchemes.Calls, std::vector<std::string>{
                                "InsertConTable['" + name +
                                "','U001','20240305','PVQR82','ed05.text;chk09.checked;',"
                                "'50% 'off' \"%s\"\r\nTrue\r\n',false]"});
  EXPECT_TRUE(w->RefreshSchemeList());
  EXPECT_NE(Item(w, name), nullptr);

  // A refusal (here: the name exists and is not replaced) is false, and
  // nothing is shown; replacing stores the new values.
  w->ed05->SetText("second");
  EXPECT_FALSE(w->SaveScheme(w->SchemeProperties, name, false));
  EXPECT_TRUE(DialogTexts().empty());
  EXPECT_EQ(gSchemes.Find(name, "U001", "PVQR82")->at(5), "50% 'off' \"%s\"\r\nTrue\r\n");
  EXPECT_TRUE(w->SaveScheme(w->SchemeProperties, name, true));
  EXPECT_EQ(gSchemes.Find(name, "U001", "PVQR82")->at(5), "second\r\nTrue\r\n");
}

TEST_F(SchemesTest, OpeningWritesTheValuesBackAndSaysWhenOneDoesNotFit) {
  TSchemeWindow* w = Shown();
  w->btnOpenClick(w->btnOpen);  // nothing selected: nothing happens
  EXPECT_EQ(w->ed05->Text(), "");

  w->lstCondition->SetSelected(Item(w, "乙方案"));
  w->btnOpenClick(w->btnOpen);
  EXPECT_EQ(w->ed05->Text(), "B");
  EXPECT_TRUE(w->chk09->Checked());
  EXPECT_EQ(w->Calls.back(), "SchemeOpened");
  EXPECT_TRUE(DialogTexts().empty());

  // A value the check box cannot take: what came before it stays, R 200235.
  gSchemes.Rows.push_back(
      {"Broken", "U001", "PVQR82", "20240301", "ed05.text;chk09.checked;", "C\r\nMaybe\r\n"});
  w->RefreshSchemeList();
  w->lstCondition->SetSelected(Item(w, "Broken"));
  w->Calls.clear();
  w->btnOpenClick(w->btnOpen);
  EXPECT_EQ(w->ed05->Text(), "C");
  EXPECT_TRUE(w->chk09->Checked());
  EXPECT_EQ(host_.CallsOf("GetMessage").back(), "GetMessage('R','200235')");
  EXPECT_EQ(DialogTexts().size(), 1u);
  EXPECT_EQ(w->Calls, std::vector<std::string>{"SchemeOpened"});
  EXPECT_EQ(vcl::Screen->Cursor(), vcl::crDefault);
}

TEST_F(SchemesTest, DeletingAsksFirstAndReloadsOnlyWhenTheServerAgrees) {
  TSchemeWindow* w = Shown();
  w->btnDeleteClick(w->btnDelete);  // nothing selected
  EXPECT_TRUE(DialogTexts().empty());

  w->lstCondition->SetSelected(Item(w, "Alpha"));
  AnswerWith(vcl::mrNo);
  w->btnDeleteClick(w->btnDelete);
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{Said("确实要删除此方案吗？Alpha")});
  EXPECT_NE(gSchemes.Find("Alpha", "U001", "PVQR82"), nullptr);

  // Refused by the server: its answer is shown, the list stays.
  AnswerWith(vcl::mrYes);
  gSchemes.Answer = "方案使用中";
  w->btnDeleteClick(w->btnDelete);
  EXPECT_EQ(DialogTexts().back(), "方案使用中");
  EXPECT_EQ(Captions(w), (std::vector<std::string>{"Alpha", "乙方案"}));

  gSchemes.Answer.reset();
  gSchemes.Calls.clear();
  w->lstCondition->SetSelected(Item(w, "Alpha"));
  w->btnDeleteClick(w->btnDelete);
  EXPECT_EQ(gSchemes.Calls, (std::vector<std::string>{"DeleteConTable['Alpha','U001','PVQR82']",
                                                      "LoadTable['U001','PVQR82']"}));
  EXPECT_EQ(Captions(w), std::vector<std::string>{"乙方案"});
}

TEST_F(SchemesTest, RenamingInPlaceChecksTheNameAndRenamesOnTheServer) {
  gSchemes.Rows.push_back({"Gamma", "U001", "PVQR82", "20240301", "ed05.text;", "g\r\n"});
  TSchemeWindow* w = Shown();
  const std::string ten = "一二三四五六七八九十";  // 20 bytes
  const struct {
    std::string typed;
    std::string message;  // "" when accepted
  } cases[] = {
      {"   ", "方案名不可空白!"},
      {"", "方案名不可空白!"},
      {ten + "a", "方案名长度不可大于20!"},
      {"乙方案", "此方案名称已经存在！"},
      {"Alpha", ""},     // unchanged: nothing is sent
      {"乙方案 ", ""},   // not an exact duplicate
      {"GAMMA", ""},     // another's name in other letter case: the server's business
      {ten, ""},
      {" 50%s ", ""},
  };
  std::string current = "Alpha";
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.typed + "'");
    vcl::ClearShownDialogs();
    gSchemes.Calls.clear();
    vcl::TListItem* item = Item(w, current);
    ASSERT_NE(item, nullptr);
    std::string text = c.typed;
    w->lstConditionEdited(w->lstCondition, item, text);
    if (c.message.empty()) {
      EXPECT_TRUE(DialogTexts().empty());
      EXPECT_EQ(text, c.typed);
      if (c.typed == current) {
        EXPECT_TRUE(gSchemes.Calls.empty());
      } else {
        EXPECT_EQ(gSchemes.Calls, std::vector<std::string>{"ChangeConName['" + current +
                                                           "','U001','PVQR82']['" + c.typed +
                                                           "','U001','PVQR82']"});
      }
      item->SetCaption(text);  // the list view takes the accepted text
      current = text;
    } else {
      EXPECT_EQ(DialogTexts(), std::vector<std::string>{Said(c.message)});
      EXPECT_EQ(text, current);
      EXPECT_TRUE(gSchemes.Calls.empty());
    }
    EXPECT_EQ(item->Caption(), current);
  }
  // The local row follows: the renamed scheme opens without a reload.
  w->lstCondition->SetSelected(Item(w, current));
  w->btnOpenClick(w->btnOpen);
  EXPECT_EQ(w->ed05->Text(), "A");

  // A server that refuses: the message, the old caption, its answer.
  vcl::ClearShownDialogs();
  gSchemes.Answer = "名称重复";
  std::string text = "Delta";
  w->lstConditionEdited(w->lstCondition, Item(w, current), text);
  EXPECT_EQ(text, current);
  EXPECT_EQ(DialogTexts(), (std::vector<std::string>{Said("更改方案名失败!"), "名称重复"}));
}

TEST_F(SchemesTest, TheViewButtonStepsThroughTheStylesAndTheMenuDoesNotCount) {
  TSchemeWindow* w = Shown();
  const vcl::TViewStyle steps[] = {vcl::vsSmallIcon, vcl::vsList, vcl::vsReport, vcl::vsIcon,
                                   vcl::vsSmallIcon};
  vcl::TMenuItem* ticked[] = {w->N8, w->N9, w->N10, w->N7, w->N8};
  for (int i = 0; i < 5; ++i) {
    w->ToolButton1->Click();
    EXPECT_EQ(w->lstCondition->ViewStyle(), steps[i]) << i;
    EXPECT_TRUE(ticked[i]->Checked()) << i;
  }
  w->N10->Click();
  EXPECT_EQ(w->lstCondition->ViewStyle(), vcl::vsReport);
  w->ToolButton1->Click();
  EXPECT_EQ(w->lstCondition->ViewStyle(), vcl::vsList);  // after small icons
}

TEST_F(SchemesTest, TheListWorksFromTheKeyboard) {
  gSchemes.Rows.push_back({"Beta", "U001", "PVQR82", "20240301", "ed05.text;", "b\r\n"});
  TSchemeWindow* w = Shown();
  ASSERT_EQ(w->lstCondition->ViewStyle(), vcl::vsIcon);  // the default style
  w->lstCondition->SetFocus();
  vcl::Application->ProcessMessages();

  // The arrows select in the large-icon view; Enter opens the selection.
  vcl::SimulateKey(w->lstCondition, vcl::VK_DOWN);
  ASSERT_NE(w->lstCondition->Selected(), nullptr);
  EXPECT_EQ(w->lstCondition->Selected()->Caption(), "Alpha");
  vcl::SimulateKey(w->lstCondition, vcl::VK_RIGHT);
  EXPECT_EQ(w->lstCondition->Selected()->Caption(), "Beta");
  vcl::SimulateKey(w->lstCondition, vcl::VK_RETURN);
  EXPECT_EQ(w->ed05->Text(), "b");
  EXPECT_EQ(w->Calls.back(), "SchemeOpened");
  EXPECT_EQ(w->ActiveControl(), w->lstCondition);

  // F2 renames in place; Escape there ends the editing, not the window.
  vcl::SimulateKey(w->lstCondition, vcl::VK_F2);
  ASSERT_TRUE(w->lstCondition->IsEditing());
  vcl::SimulateKey(w->lstCondition, vcl::VK_ESCAPE);
  vcl::Application->ProcessMessages();
  EXPECT_FALSE(w->lstCondition->IsEditing());
  EXPECT_TRUE(w->Visible());
  gSchemes.Calls.clear();
  vcl::SimulateKey(w->lstCondition, vcl::VK_F2);
  ASSERT_TRUE(w->lstCondition->IsEditing());
  qobject_cast<QLineEdit*>(w->lstCondition->FocusWidget())->setText("Beta 2");
  vcl::SimulateKey(w->lstCondition, vcl::VK_RETURN);
  vcl::Application->ProcessMessages();
  EXPECT_EQ(gSchemes.Calls, std::vector<std::string>{
                                "ChangeConName['Beta','U001','PVQR82']['Beta 2','U001','PVQR82']"});
  EXPECT_EQ(Captions(w), (std::vector<std::string>{"Alpha", "Beta 2", "乙方案"}));
  EXPECT_TRUE(w->Visible());

  // The context-menu key opens the pop-up menu; its delete item asks first.
  AnswerWith(vcl::mrYes);
  vcl::SimulateKey(w->lstCondition, vcl::VK_APPS);
  QMenu* menu = w->muOperation->QtMenu();
  ASSERT_TRUE(menu->isVisible());
  QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, "d");
  QApplication::sendEvent(menu, &press);
  vcl::Application->ProcessMessages();
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{Said("确实要删除此方案吗？Beta 2")});
  EXPECT_EQ(Captions(w), (std::vector<std::string>{"Alpha", "乙方案"}));
}

}  // namespace
}  // namespace framework_test
