// Condition values and texts: the request and its checks, the company date
// format, the date-field check, the values of date ranges and select panels,
// and the scheme value text with its restoring.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/SelectPnl.h"
#include "controls/VkRadioGroup.h"
#include "framework/test/Support.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"

namespace framework_test {
namespace {

using SelectPnl::TSelectPanel;

// Checks how a base report window turns its conditions into values and text, driving a
// TValuesWindow subclass whose fill hooks let each test shape or break the condition and
// environment arrays. ValuesTest::Window sets the company date format in the shared host settings,
// creates the window, runs an optional prepare step that adds controls and conditions, and only
// then initialises it. Every created window is kept in windows_ and freed in TearDown. The tests
// cover the date mask, the date-field check, range and panel values, the request built from
// captions, values and environment, and the scheme value text that RestoreScheme reads back into
// another window.
const std::string kEtx = "\x03";
// Ends each row of a list panel in scheme text, the last row included; "\x04" also starts a range
// value in the condition arrays.
const std::string kRow = "\x04";
// Separates a row's caption from its sub-items and each sub-item from the next; a row with no
// sub-items has no such mark.
const std::string kCol = "\x01";

/* A component with a floating-point property, as some controls of the
   platform publish them. */
class TRatioHolder : public vcl::TComponent {
  // Pairs with the StaticClassInfo definition below, which publishes Ratio by name so scheme items
  // such as "Ratio1.Ratio" can reach it.
  VCL_CLASS_INFO()
 public:
  using vcl::TComponent::TComponent;
  double Ratio() const { return ratio_; }
  void SetRatio(double v) { ratio_ = v; }

 private:
  // Starts at 0, so a holder nobody has written to shows 0.
  double ratio_ = 0;
};

// Builds the class description once, with TComponent's description as parent and one Float
// property "Ratio" read and written through Ratio and SetRatio, and returns a pointer to it.
const vcl::TClassInfo* TRatioHolder::StaticClassInfo() {
  using P = vcl::PropBuilder<TRatioHolder>;
  // A function-local static, so it is built on the first call only and the returned pointer stays
  // valid for the whole run.
  static const vcl::TClassInfo info(
      "TRatioHolder", vcl::TComponent::StaticClassInfo(),
      {P::Float<&TRatioHolder::Ratio, &TRatioHolder::SetRatio>("Ratio")});
  return &info;
}

/* The test window with conditions of its own: OwnConditions of them, filled
   by the test's functions (when set) before the base fills its print
   date. */
class TValuesWindow : public TTestWindow {
 public:
  explicit TValuesWindow(vcl::TComponent* owner) : TTestWindow(owner) {}

  // Passed to SetConditionCount in RegisterFields, so it must be set in the prepare step, before
  // Initialize, to have any effect.
  int OwnConditions = 0;
  // A comma-separated list of control names, such as "sp04,edDay"; left empty, no extra date field
  // is registered.
  std::string OwnDateFields;  // registered in front of the base's
  // FillCaptions and FillValues run before the base's fill, and a false result stops the fill
  // before the base runs; FillEnv runs only after the base's environment fill has succeeded. An
  // unset function is skipped.
  std::function<bool(Variant&, int)> FillCaptions, FillValues, FillEnv;

  // Own date fields are registered after the base's fields and the own condition count is set
  // last.
  void RegisterFields() override {
    TTestWindow::RegisterFields();
    if (!OwnDateFields.empty()) RegisterDateFields(OwnDateFields);
    SetConditionCount(OwnConditions);
  }
  // The hook fills slots 1..own and the base then adds its print date after them, so two own
  // conditions give captions [c1, c2, print date].
  bool FillConditionCaptions(Variant& captions, int own) override {
    if (FillCaptions && !FillCaptions(captions, own)) return false;
    return TfrmBaseGene::FillConditionCaptions(captions, own);
  }
  // The same order as the captions: own values in slots 1..own, then the base's formatted print
  // date in the last slot.
  bool FillConditionValues(Variant& values, int own) override {
    if (FillValues && !FillValues(values, own)) return false;
    return TfrmBaseGene::FillConditionValues(values, own);
  }
  // The base fills first, so a hook can see the finished environment and change it, for example
  // shrink it with Redim to cause a length mismatch.
  bool FillEnvironment(Variant& env, int count) override {
    if (!TfrmBaseGene::FillEnvironment(env, count)) return false;
    return !FillEnv || FillEnv(env, count);
  }

  using TfrmBaseGene::Request;
  using TfrmBaseGene::SchemeDateRules;
};

// Shares the host and sandbox of SandboxTest and owns every window its helpers create.
class ValuesTest : public SandboxTest {
 protected:
  void TearDown() override {
    // Only windows still alive are freed, so a window that is already gone is not freed a second
    // time.
    for (TValuesWindow* w : windows_)
      if (vcl::IsLiveComponent(w)) w->Free();
    SandboxTest::TearDown();
  }

  /* A window initialised under the company date format Kind/Separator;
     Prepare runs before Initialize (to add controls and conditions). */
  TValuesWindow* Window(const std::string& kind = "1", const std::string& separator = "/",
                        const std::function<void(TValuesWindow*)>& prepare = {}) {
    // The whole settings map is replaced on each call: Sys001 holds the date kind and Sys002 the
    // separator, so each window gets the format of its own call.
    host_.Settings = {{"Sys001", kind}, {"Sys002", separator}, {"VRK002", "N"}};
    auto* w = vcl::Create<TValuesWindow>(nullptr);
    windows_.push_back(w);
    w->SetModuleFileName(Path("PVQR82C.dll"));
    w->HostObject = host_.Object();
    // Runs before Initialize, so the controls it adds and the date fields or conditions it sets
    // are in place when the window registers its fields.
    if (prepare) prepare(w);
    // A failed Initialize is recorded but does not stop the test; the window is still returned.
    EXPECT_TRUE(w->Initialize(HostParams()));
    return w;
  }

  // Puts a named select panel on the option page and gives it the style before any text or rows
  // are set.
  static TSelectPanel* Panel(TValuesWindow* w, const std::string& name,
                             SelectPnl::TSelectStyle style) {
    auto* panel = w->Add<TSelectPanel>(name, w->tsOption1);
    panel->SetStyle(style);
    return panel;
  }
  // The first text becomes the row's caption and the rest become sub-items in order, so the vector
  // must not be empty.
  static void AddRow(TSelectPanel* panel, std::vector<std::string> texts) {
    vcl::TListItem* item = panel->Items()->Add();
    item->SetCaption(texts[0]);
    for (size_t i = 1; i < texts.size(); ++i) item->SubItems()->Add(texts[i]);
  }

  std::vector<TValuesWindow*> windows_;
};

// ---------------------------------------------------------------------------
// The company date format.

TEST_F(ValuesTest, DateMaskAndBlankDateFollowTheCompanyFormat) {
  // The blank date is the mask with each 9 turned into a space and the ";1; " suffix dropped:
  // "9999/99/99;1; " gives "    /  /  ". Kind "abc" with no separator falls back to the kind 1
  // layout with "/".
  const struct {
    const char *kind, *separator, *mask, *blank;
  } cases[] = {
      {"1", "/", "9999/99/99;1; ", "    /  /  "}, {"2", "-", "99-99-9999;1; ", "  -  -    "},
      {"3", ".", "99.99.9999;1; ", "  .  .    "}, {"4", "/", "99/99/99;1; ", "  /  /  "},
      {"5", "/", "999/99/99;1; ", "   /  /  "},   {"6", "/", "/99/99;1; ", "/  /  "},
      {"0", "-", "-99-99;1; ", "-  -  "},         {"abc", "", "9999/99/99;1; ", "    /  /  "},
  };
  // Each case needs a new window, since the format comes from the settings the window was
  // initialised under.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("kind ") + c.kind + " separator " + c.separator);
    TValuesWindow* w = Window(c.kind, c.separator);
    EXPECT_EQ(w->DateMask(), c.mask);
    EXPECT_EQ(w->BlankDate(), c.blank);
  }
}

// For kinds 4 and 5 the expected years are the typed years plus 1911, so 93 gives 2004 and 113
// gives 2024. A blank, masked-blank or all-space text stores "", and a text that does not split
// into three numbers comes back unchanged.
TEST_F(ValuesTest, ToStorageDateReadsTheCompanyFormatWithoutCheckingTheDate) {
  const struct {
    const char *kind, *separator, *text, *stored;
  } cases[] = {
      {"1", "/", "2024/3/5", "20240305"},
      {"1", "/", " 2024 / 03 / 05 ", "20240305"},
      {"1", "/", "2024/13/40", "20241340"},  // the check refuses it, not the conversion
      {"1", "/", "", ""},
      {"1", "/", "    /  /  ", ""},
      {"1", "/", "     ", ""},
      {"1", "/", "abc", "abc"},
      {"1", "/", "2024/03", "2024/03"},        // a missing part is not a number
      {"1", "/", "2024/3/5/7", "2024/3/5/7"},  // the rest "5/7" is not a number
      {"1", "/", "2024-03-05", "2024-03-05"},
      {"2", "-", "03-05-2024", "20240305"},
      {"3", ".", "05.03.2024", "20240305"},
      {"4", "/", "93/03/05", "20040305"},
      {"5", "/", "113/3/5", "20240305"},
      {"9", "/", "2024/03/05", ""},  // an unknown kind stores nothing
  };
  // One window for each kind and separator pair, so cases sharing a format share a window.
  std::map<std::string, TValuesWindow*> windows;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("kind ") + c.kind + " text '" + c.text + "'");
    // operator[] inserts a null entry on first use, and the reference lets the new window be
    // stored straight into the map.
    TValuesWindow*& w = windows[std::string(c.kind) + c.separator];
    if (!w) w = Window(c.kind, c.separator);
    EXPECT_EQ(w->ToStorageDate(c.text), c.stored);
  }
}

// ---------------------------------------------------------------------------
// The date-field check.

class DateFieldTest : public ValuesTest {
 protected:
  // The E;000005 text is registered so a refusal shows "E000005:bad date". Only edFrom is
  // registered as a date field, so the window's own date hooks can act on it; the plain edit and
  // the panel are checked by direct calls only.
  void SetUp() override {
    ValuesTest::SetUp();
    host_.Messages["E;000005"] = "bad date";
    w_ = Window("1", "/", [this](TValuesWindow* w) {
      edFrom_ = w->Add<vcl::TMaskEdit>("edFrom", w->tsOption1);
      edPlain_ = w->Add<vcl::TEdit>("edPlain", w->tsOption1);
      panel_ = Panel(w, "sp03", SelectPnl::sp_Range);
      other_ = w->Add<vcl::TCheckBox>("chkOther", w->tsOption1);
      edFrom_->SetBounds(8, 8, 85, 21);
      edPlain_->SetBounds(8, 40, 85, 21);
      panel_->SetBounds(8, 70, 353, 45);
      w->OwnDateFields = "edFrom";
    });
  }
  TValuesWindow* w_ = nullptr;
  vcl::TMaskEdit* edFrom_ = nullptr;
  vcl::TEdit* edPlain_ = nullptr;
  TSelectPanel* panel_ = nullptr;
  vcl::TCheckBox* other_ = nullptr;
};

// Entering (true) never refuses: a masked edit and a panel get the date mask, a plain edit gets
// the blank date as text, and no message is raised.
TEST_F(DateFieldTest, EnteringPutsTheDateFormatInPlace) {
  EXPECT_TRUE(w_->CheckDateField(edFrom_, true));
  EXPECT_EQ(edFrom_->EditMask(), "9999/99/99;1; ");
  EXPECT_TRUE(w_->CheckDateField(edPlain_, true));
  EXPECT_EQ(edPlain_->Text(), "    /  /  ");
  EXPECT_TRUE(w_->CheckDateField(panel_, true));
  EXPECT_EQ(panel_->EditMask(), "9999/99/99;1; ");
  EXPECT_EQ(w_->MessageCodes, "");
}

// A plain edit holding the blank mask text passes like an empty one. In the last case the result
// depends on VK_COMPAT_BUILD.
TEST_F(DateFieldTest, LeavingRefusesADateThatDoesNotExistAndFocusesTheFirstWrongEdit) {
  ShowWindow(w_);
  const struct {
    std::string from;        // edFrom's text
    std::string begin, end;  // the panel's texts
    bool fromOk, panelOk;
    int focused;  // 0 none wrong, 1 edBegin, 2 edFinal
  } cases[] = {
      {"2024/02/29", "2024/01/01", "2024/12/31", true, true, 0},
      {"2023/02/29", "", "", false, true, 0},
      {"", "2024/13/01", "2024/14/01", true, false, 1},
      {"    /  /  ", "2024/01/01", "2024/02/30", true, false, 2},
      {"1752/12/31", "", "", VK_COMPAT_BUILD != 0, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("from '" + c.from + "' panel '" + c.begin + "'..'" + c.end + "'");
    edPlain_->SetText(c.from);
    panel_->edBegin()->SetText(c.begin);
    panel_->edFinal()->SetText(c.end);
    w_->MessageCodes.clear();
    // The focus is moved to another control first, so a refusal that moves the focus back can be
    // seen.
    other_->SetFocus();

    EXPECT_EQ(w_->CheckDateField(edPlain_, false), c.fromOk);
    if (!c.fromOk) {
      EXPECT_EQ(w_->ActiveControl(), edPlain_);
      EXPECT_EQ(w_->MessageCodes, "E;000005; ");
      EXPECT_EQ(DialogTexts().back(), "E000005:bad date");
    }
    other_->SetFocus();
    w_->MessageCodes.clear();
    EXPECT_EQ(w_->CheckDateField(panel_, false), c.panelOk);
    // A panel moves the focus to the first wrong edit: edBegin when the begin date is wrong,
    // edFinal when only the end date is wrong.
    if (c.focused == 1) {
      EXPECT_EQ(w_->ActiveControl(), panel_->edBegin());
    } else if (c.focused == 2) {
      EXPECT_EQ(w_->ActiveControl(), panel_->edFinal());
    }
    // A panel that passes leaves no code behind; a refused one leaves exactly one E;000005.
    EXPECT_EQ(w_->MessageCodes, c.panelOk ? "" : "E;000005; ");
  }
}

// A control that is not a select panel, masked edit or plain edit is refused both on entry and on
// leaving. Each refusal shows a fixed custom dialog whose text names the three accepted types, not
// a coded message.
TEST_F(DateFieldTest, AControlThatCannotHoldADateIsRefusedWithThePlainMessage) {
  EXPECT_FALSE(w_->CheckDateField(other_, false));
  EXPECT_FALSE(w_->CheckDateField(other_, true));
  // One dialog for each of the two calls.
  ASSERT_EQ(vcl::ShownDialogs().size(), 2u);
  EXPECT_EQ(vcl::ShownDialogs()[0].Text,
            "判断日期的函数第一个参数错误, 只能传下列三种物件:\rTSelectPanel, TMaskedit, TEdit");
  EXPECT_EQ(vcl::ShownDialogs()[0].DialogType, vcl::mtCustom);
}

// Focusing edFrom applies the mask through the registered date hook. Leaving it with 30 February
// sets InputError, puts the focus back on edFrom and leaves the E;000005 code.
TEST_F(DateFieldTest, TheWindowsDateHooksRunTheCheckOnEntryAndExit) {
  ShowWindow(w_);
  edFrom_->SetFocus();
  EXPECT_EQ(edFrom_->EditMask(), "9999/99/99;1; ");  // entering
  edFrom_->SetText("2024/02/30");
  other_->SetFocus();
  EXPECT_TRUE(w_->InputError);
  EXPECT_EQ(w_->ActiveControl(), edFrom_);
  EXPECT_EQ(w_->MessageCodes, "E;000005; ");

  // Leaving for Cancel: the current build checks nothing while Cancel has
  // the focus; the earlier generation checks whatever has it.
  w_->MessageCodes.clear();
  w_->btnCancel->SetFocus();
  if (VK_COMPAT_BUILD) {
    EXPECT_EQ(w_->MessageCodes, "E;000005; ");
    EXPECT_EQ(w_->ActiveControl(), edFrom_);
  } else {
    EXPECT_EQ(w_->MessageCodes, "");
    EXPECT_EQ(w_->ActiveControl(), w_->btnCancel);
  }
}

// ---------------------------------------------------------------------------
// Date ranges and select panels.

Variant Range(const std::string& a, const std::string& b) {
  // Builds a range value: the "\x04" mark followed by the two ends, as Show prints the condition
  // values.
  return platform::VarArrayOf({Variant("\x04"), Variant(a), Variant(b)});
}

// The value goes into slot 2 only, while slots 1 and 3 stay empty. Two dates are swapped when the
// first is later, but an empty end is never reordered: "03-05-2024" to "" stays ["20240305", ""].
// A blank mask text counts as empty.
TEST_F(ValuesTest, ADateRangeIsSentInAscendingOrder) {
  TValuesWindow* w = Window("2", "-");
  const struct {
    const char *from, *to, *a, *b;
  } cases[] = {
      {"03-05-2024", "01-01-2024", "20240101", "20240305"},
      {"01-01-2024", "03-05-2024", "20240101", "20240305"},
      {"03-05-2024", "", "20240305", ""},
      {"", "01-01-2024", "", "20240101"},
      {"  -  -    ", "01-01-2024", "", "20240101"},
      {"1-1-2024", "1-1-2024", "20240101", "20240101"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " .. " + c.to);
    // A 1-based array of three slots, as the condition values are.
    Variant values = platform::VarArrayCreate({{1, 3}});
    w->DateRangeValue(c.from, c.to, values, 2);
    EXPECT_EQ(Show(values), Show(platform::VarArrayOf({Variant(), Range(c.a, c.b), Variant()})))
        << Show(values);
    // The range array written into the slot is 0-based.
    EXPECT_EQ(values[2].LowBound(), 0);
  }
}

// A range panel gives ['\x04', begin, end] and a discrete panel gives '\x05' followed by one array
// per row. An empty list gives only the mark, with high bound 0. A user-choice panel follows its
// UserChoice flag: true gives the range of its edits, false gives its rows.
TEST_F(ValuesTest, APanelGivesItsRangeOrItsRows) {
  TSelectPanel *range = nullptr, *list = nullptr, *empty = nullptr, *choice = nullptr;
  TValuesWindow* w = Window("1", "/", [&](TValuesWindow* win) {
    range = Panel(win, "sp01", SelectPnl::sp_Range);
    list = Panel(win, "sp02", SelectPnl::sp_Discrete);
    empty = Panel(win, "sp03", SelectPnl::sp_Discrete);
    choice = Panel(win, "sp04", SelectPnl::sp_UserChoice);
  });
  range->edBegin()->SetText("A001");
  range->edFinal()->SetText("A009");
  AddRow(list, {"S001", "甲", "乙"});
  AddRow(list, {"S002"});
  choice->edBegin()->SetText("B1");
  choice->edFinal()->SetText("B2");
  AddRow(choice, {"C1", "x"});

  Variant values = platform::VarArrayCreate({{1, 4}});
  w->PanelValue(range, values, 1);
  w->PanelValue(list, values, 2);
  w->PanelValue(empty, values, 3);
  EXPECT_EQ(Show(values[1]), "['\x04','A001','A009']");
  EXPECT_EQ(Show(values[2]), "['\x05',['S001','甲','乙'],['S002']]");
  EXPECT_EQ(Show(values[3]), "['\x05']");
  EXPECT_EQ(values[3].HighBound(), 0);

  choice->SetUserChoice(true);
  w->PanelValue(choice, values, 4);
  EXPECT_EQ(Show(values[4]), "['\x04','B1','B2']");
  choice->SetUserChoice(false);
  w->PanelValue(choice, values, 4);
  EXPECT_EQ(Show(values[4]), "['\x05',['C1','x']]");
}

// With a mask, its literals are dropped, as with "!aaaa-aaaaaaaaaaa;0; " where "3401-24010100001"
// becomes "340124010100001". Without a mask the strip text is removed and spaces go too: " 34-01 "
// becomes "3401". Only the row captions are stripped, so sub-items such as "甲-1" and "x y" stay as
// they are. An empty edit under its own "99.99;1;_" mask gives four spaces.
TEST_F(ValuesTest, AStrippedPanelValueLosesTheMasksLiteralsOrTheStripText) {
  const std::string receiptMask = "!aaaa-aaaaaaaaaaa;0; ";
  struct Case {
    const char* name;
    std::string panelMask, edMask;  // the panel's mask, else the edit's own
    SelectPnl::TSelectStyle style;
    std::string begin, end;
    std::vector<std::vector<std::string>> rows;
    std::string strip;
    std::string expected;
  };
  const Case cases[] = {
      {"range under the receipt mask",
       receiptMask,
       "",
       SelectPnl::sp_Range,
       "3401-24010100001",
       "3402-24123100009",
       {},
       "-",
       "['\x04','340124010100001','340224123100009']"},
      {"range without a mask",
       "",
       "",
       SelectPnl::sp_Range,
       " 34-01 ",
       "-",
       {},
       "-",
       "['\x04','3401','']"},
      {"range under the edit's own mask",
       "",
       "99.99;1;_",
       SelectPnl::sp_Range,
       "12.34",
       "",
       {},
       ".",
       "['\x04','1234','    ']"},
      {"rows under the receipt mask",
       receiptMask,
       "",
       SelectPnl::sp_Discrete,
       "",
       "",
       {{"3401-24010100001", "甲-1"}, {"3402-24010100002", ""}},
       "-",
       "['\x05',['340124010100001','甲-1'],['340224010100002','']]"},
      {"rows without a mask",
       "",
       "",
       SelectPnl::sp_Discrete,
       "",
       "",
       {{"A 1 ", "x y"}, {"B2"}},
       " ",
       "['\x05',['A1','x y'],['B2']]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSelectPanel* panel = nullptr;
    TValuesWindow* w =
        Window("1", "/", [&](TValuesWindow* win) { panel = Panel(win, "sp01", c.style); });
    if (!c.panelMask.empty()) panel->SetEditMask(c.panelMask);
    if (!c.edMask.empty()) {
      panel->edBegin()->SetEditMask(c.edMask);
      panel->edFinal()->SetEditMask(c.edMask);
    }
    panel->edBegin()->SetText(c.begin);
    panel->edFinal()->SetText(c.end);
    for (const auto& row : c.rows) AddRow(panel, row);
    // The window's component count is taken before the call, so the check at the end shows
    // stripping left no extra component on the window.
    const int rowsBefore = w->ComponentCount();

    Variant values = platform::VarArrayCreate({{1, 1}});
    w->PanelValueStripped(panel, values, c.strip, 1);
    EXPECT_EQ(Show(values[1]), c.expected);
    // The panel itself keeps its rows and texts.
    EXPECT_EQ(panel->Items()->Count(), static_cast<int>(c.rows.size()));
    if (!c.rows.empty()) {
      EXPECT_EQ(panel->Items()->Item(0)->Caption(), c.rows[0][0]);
    }
    EXPECT_EQ(w->ComponentCount(), rowsBefore);
  }
}

// ---------------------------------------------------------------------------
// The request.

class RequestTest : public ValuesTest {
 protected:
  /* A window with two conditions of its own, both filled. */
  TValuesWindow* TwoConditions() {
    // OwnConditions is set in the prepare step so it is registered during Initialize.
    TValuesWindow* w = Window("1", "/", [](TValuesWindow* win) { win->OwnConditions = 2; });
    // Each caption is a pair of the condition text and the name of its control.
    w->FillCaptions = [](Variant& captions, int own) {
      for (int i = 1; i <= own; ++i)
        captions[i] = platform::VarArrayOf(
            {Variant("条件" + std::to_string(i)), Variant("sp0" + std::to_string(i))});
      return true;
    };
    w->FillValues = [](Variant& values, int own) {
      for (int i = 1; i <= own; ++i) values[i] = Range("A" + std::to_string(i), "Z");
      return true;
    };
    return w;
  }
};

// The request is a 0-based array of three 1-based arrays, holding the environment (9 entries), the
// captions and the values; the base's print date is the third caption and value.
TEST_F(RequestTest, TheRequestHoldsTheEnvironmentCaptionsAndValues) {
  TValuesWindow* w = TwoConditions();
  w->edPrintDate->SetText("2024/03/05");
  // Set false first, to show that a successful BuildRequest turns it on.
  w->GenerateData = false;
  ASSERT_TRUE(w->BuildRequest());
  const Variant& r = w->Request;
  ASSERT_EQ(r.LowBound(), 0);
  ASSERT_EQ(r.HighBound(), 2);
  EXPECT_EQ(r[0].LowBound(), 1);
  EXPECT_EQ(r[0].HighBound(), 9);
  EXPECT_EQ(r[1].LowBound(), 1);
  EXPECT_EQ(r[1].HighBound(), 3);
  EXPECT_EQ(r[2].LowBound(), 1);
  EXPECT_EQ(r[2].HighBound(), 3);

  const std::string now = Show(Variant(platform::ComposeDateTime(
      platform::EncodeDate(2024, 3, 5), platform::EncodeTime(14, 7, 9, 0))));
  // The seventh environment entry must be date-typed, not text, so it is checked both by its shown
  // form and by its type.
  EXPECT_EQ(Show(r[0]), "['PVQR82',9,3,'VRK','U001','VRKDEMO'," + now + ",'PVQR82S.Class1','R']");
  EXPECT_EQ(r[0][2].Type(), platform::VarType::Integer);
  EXPECT_EQ(r[0][7].Type(), platform::VarType::Date);
  EXPECT_EQ(Show(r[1]), "[['条件1','sp01'],['条件2','sp02'],['制表日期','edPrintDate']]");
  EXPECT_EQ(Show(r[2]), "[['\x04','A1','Z'],['\x04','A2','Z'],'20240305']");
  EXPECT_TRUE(w->GenerateData);
}

// The edit gets the company mask, so an incomplete entry keeps mask literals and is sent as ''.
// Only a complete date is sent as yyyymmdd.
TEST_F(RequestTest, ThePrintDateIsSentOnlyWhenComplete) {
  TValuesWindow* w = TwoConditions();
  w->edPrintDate->SetEditMask(w->DateMask());
  const struct {
    const char *typed, *sent;
  } cases[] = {{"2024/03/05", "20240305"}, {"2024", ""}, {"", ""}, {"2024/03", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    w->edPrintDate->SetText(c.typed);
    // The same window is rebuilt for each case, so each BuildRequest replaces the previous
    // request.
    ASSERT_TRUE(w->BuildRequest());
    EXPECT_EQ(Show(w->Request[2][3]), std::string("'") + c.sent + "'");
  }
}

// Each case spoils one fill. BuildRequest then fails with exactly one dialog and leaves Request as
// it was. W;000002 shows the array name, the expected length and the actual length ("环境设置|9|8"
// after Redim(8)). W;000003 shows the name, the length and the first empty slot: with only slot 1
// of 3 filled, "/3/2".
TEST_F(RequestTest, AnIncompleteFillIsReportedByNameAndNothingIsBuilt) {
  host_.Messages["W;000002"] = "%s|%s|%s";
  host_.Messages["W;000003"] = "%s/%s/%s";
  host_.Messages["I;000003"] = "nothing[%s]";
  struct Case {
    const char* name;
    std::function<void(TValuesWindow*)> spoil;
    std::string dialog;
  };
  const Case cases[] = {
      {"caption left empty",
       [](TValuesWindow* w) {
         w->FillCaptions = [](Variant& c, int) {
           c[1] = platform::VarArrayOf({Variant("a"), Variant("sp01")});
           return true;
         };
       },
       "W000003:选择条件文字/3/2"},
      {"captions cut short",
       [](TValuesWindow* w) {
         w->FillCaptions = [](Variant& c, int) {
           c.Redim(1);
           c[1] = platform::VarArrayOf({Variant("a"), Variant("sp01")});
           return true;
         };
       },
       // The base's print date no longer fits the array: its own message,
       // with the text of I 000011 as argument.
       "E000030:I000011:%s"},
      {"value null",
       [](TValuesWindow* w) {
         w->FillValues = [](Variant& v, int) {
           v[1] = Variant("x");
           v[2] = Variant::Null();
           return true;
         };
       },
       "W000003:选择条件信息/3/2"},
      {"values cut short",
       [](TValuesWindow* w) {
         w->FillValues = [](Variant& v, int) {
           v.Redim(2);
           return true;
         };
       },
       "E000030:"},
      {"values longer",
       [](TValuesWindow* w) {
         w->FillValues = [](Variant& v, int) {
           v[1] = v[2] = Variant("x");
           v.Redim(4);
           v[4] = Variant("y");
           return true;
         };
       },
       "W000002:选择条件信息|3|4"},
      {"environment entry left empty", [](TValuesWindow* w) { w->EnvCount = 10; },
       "W000003:环境设置/10/10"},
      {"environment cut short",
       [](TValuesWindow* w) {
         w->FillEnv = [](Variant& env, int) {
           env.Redim(8);
           return true;
         };
       },
       "W000002:环境设置|9|8"},
      {"no environment", [](TValuesWindow* w) { w->EnvCount = 0; }, "I000003:nothing[]"},
      {"no conditions", [](TValuesWindow* w) { w->ConditionCount = 0; }, "I000003:nothing[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TValuesWindow* w = TwoConditions();
    // A marker value, to show that a failed build does not touch the previous request.
    w->Request = Variant("before");
    c.spoil(w);
    vcl::ClearShownDialogs();
    EXPECT_FALSE(w->BuildRequest());
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{c.dialog});
    EXPECT_EQ(Show(w->Request), "'before'");
    // A step that failed on an exception keeps its cause in the trail.
    if (c.dialog.starts_with("E000030")) {
      EXPECT_NE(w->MessageTexts.find("Variant array index out of bounds"), std::string::npos)
          << w->MessageTexts;
    }
  }
}

// The Msg attributes of the language file replace the default array names in the messages. With
// EnvCount 11 the first empty slot is 10, as the nine filled entries leave it.
TEST_F(RequestTest, TheArrayNamesComeFromTheLanguagePackage) {
  WriteFile("MultiLanguage/CHS/TfrmBaseGene.Lng",
            "<Root><sOption Msg=\"Captions\"/><sOptionInf Msg=\"Values\"/>"
            "<sEnvSetting Msg=\"Environment\"/></Root>");
  host_.Messages["W;000003"] = "%s/%s/%s";
  const struct {
    std::function<void(TValuesWindow*)> spoil;
    const char* dialog;
  } cases[] = {
      {[](TValuesWindow* w) { w->FillCaptions = [](Variant&, int) { return true; }; },
       "W000003:Captions/3/1"},
      {[](TValuesWindow* w) { w->FillValues = [](Variant&, int) { return true; }; },
       "W000003:Values/3/1"},
      {[](TValuesWindow* w) { w->EnvCount = 11; }, "W000003:Environment/11/10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    TValuesWindow* w = TwoConditions();
    c.spoil(w);
    vcl::ClearShownDialogs();
    EXPECT_FALSE(w->BuildRequest());
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{c.dialog});
  }
}

// A hook that returns false is taken as having reported for itself, so BuildRequest fails without
// showing anything.
TEST_F(RequestTest, AFillThatRefusesStopsTheRequestWithoutAMessageOfItsOwn) {
  TValuesWindow* w = TwoConditions();
  w->FillValues = [](Variant&, int) { return false; };
  EXPECT_FALSE(w->BuildRequest());
  EXPECT_TRUE(vcl::ShownDialogs().empty());
}

// ---------------------------------------------------------------------------
// The scheme value text.

class SchemeTest : public ValuesTest {
 protected:
  /* A window holding one control of every kind a scheme stores. */
  TValuesWindow* SchemeWindow() {
    // Kind 2 with "-", so date fields show as mm-dd-yyyy while the scheme stores yyyymmdd. The
    // member pointers are overwritten on every call, so they always point at the most recently
    // created window's controls.
    return Window("2", "-", [this](TValuesWindow* w) {
      sp01_ = Panel(w, "sp01", SelectPnl::sp_Range);
      sp02_ = Panel(w, "sp02", SelectPnl::sp_Discrete);
      sp03_ = Panel(w, "sp03", SelectPnl::sp_UserChoice);
      sp04_ = Panel(w, "sp04", SelectPnl::sp_Range);
      ed05_ = w->Add<vcl::TEdit>("ed05", w->tsOption1);
      edDay_ = w->Add<vcl::TMaskEdit>("edDay", w->tsOption1);
      cbo07_ = w->Add<vcl::TComboBox>("cbo07", w->tsOption1);
      chk09_ = w->Add<BtChkBox::TBitCheckBox>("chk09", w->tsOption1);
      rdo10_ = w->Add<vcl::TRadioButton>("rdo10", w->tsOption1);
      rg11_ = w->Add<VkRadioGroup::TVkRadioGroup>("rg11", w->tsOption1);
      // Owned by the window and named, so the item "Ratio1.Ratio" can find it among the window's
      // components.
      ratio_ = new TRatioHolder(w);
      ratio_->SetName("Ratio1");
      for (const char* item : {"甲", "乙", "丙"}) cbo07_->Items()->Add(item);
      for (const char* item : {"A", "B", "C"}) rg11_->Items()->Add(item);
      // Registered as date fields, so their scheme text goes through SchemeDateRules and their
      // masks follow the company format.
      w->OwnDateFields = "sp04,edDay";
    });
  }
  // Each date rule is one kEtx-joined record with the control's name in the second field. A third
  // field of "N" leaves the rule off, so the date is stored as entered. The panel's record is
  // longer, with a second Y/N group.
  void Fill(TValuesWindow* w) {
    sp01_->edBegin()->SetText("A001");
    sp01_->edFinal()->SetText("A009");
    AddRow(sp02_, {"S001", "甲", "乙"});
    AddRow(sp02_, {"S002", "丙", ""});
    sp03_->SetUserChoice(true);
    sp03_->edBegin()->SetText("B1");
    sp03_->edFinal()->SetText("B2");
    sp04_->edBegin()->SetText("03-01-2024");
    sp04_->edFinal()->SetText("03-31-2024");
    ed05_->SetText("abc;def");
    ed05_->SetTag(7);
    edDay_->SetText("03-05-2024");
    cbo07_->SetItemIndex(2);
    chk09_->SetChecked(true);
    rdo10_->SetChecked(false);
    rg11_->SetItemIndex(1);
    // 0.1 + 0.2 is not exactly 0.3, so the expected text "0.30000000000000004" shows the value is
    // written with full round-trip precision.
    ratio_->SetRatio(0.1 + 0.2);
    w->SchemeDateRules->Add("0" + kEtx + "sp04" + kEtx + "N" + kEtx + "0" + kEtx + "0" + kEtx +
                            "0" + kEtx + "0" + kEtx + "N" + kEtx + "0" + kEtx + "0" + kEtx + "0" +
                            kEtx + "0" + kEtx + "D");
    w->SchemeDateRules->Add("1" + kEtx + "edDay" + kEtx + "N" + kEtx + "0" + kEtx + "0" + kEtx +
                            "0" + kEtx + "0" + kEtx + "D");
  }

  TSelectPanel *sp01_ = nullptr, *sp02_ = nullptr, *sp03_ = nullptr, *sp04_ = nullptr;
  vcl::TEdit* ed05_ = nullptr;
  vcl::TMaskEdit* edDay_ = nullptr;
  vcl::TComboBox* cbo07_ = nullptr;
  BtChkBox::TBitCheckBox* chk09_ = nullptr;
  vcl::TRadioButton* rdo10_ = nullptr;
  VkRadioGroup::TVkRadioGroup* rg11_ = nullptr;
  TRatioHolder* ratio_ = nullptr;
};

// Each ";"-ended item gives one line ending in "\r\n", and property names match regardless of
// case. For a panel, "style" gives the style name followed by its values. Any other property
// starts the line with that property's text and then adds the panel's values. Unknown controls,
// properties without a text form and malformed items give empty lines.
TEST_F(SchemeTest, EveryKindOfControlHasItsLine) {
  TValuesWindow* w = SchemeWindow();
  Fill(w);
  const struct {
    const char* item;
    std::string line;
  } cases[] = {
      {"sp01.style", "sp_Range" + kEtx + "A001" + kEtx + "A009"},
      {"sp02.style", "sp_Discrete" + kEtx + "S001" + kCol + "甲" + kCol + "乙" + kRow + "S002" +
                         kCol + "丙" + kCol + kRow},
      {"sp03.style", "sp_UserChoice" + kEtx + "True" + kEtx + "B1" + kEtx + "B2"},
      {"sp04.style", "sp_Range" + kEtx + "20240301" + kEtx + "20240331"},
      {"sp01.Name", "sp01" + kEtx + "A001" + kEtx + "A009"},  // the line starts with the property
      {"ed05.text", "abc;def"},
      {"edDay.text", "20240305"},
      {"ed05.tag", "7"},
      {"cbo07.itemindex", "2"},
      {"cbo07.nosuch", "2"},  // a combo box without the property: its item index
      {"chk09.checked", "True"},
      {"rdo10.checked", "False"},
      {"rg11.itemindex", "1"},
      {"Ratio1.Ratio", "0.30000000000000004"},
      {"ed05.Font", ""},  // an object property has no text form
      {"ed05.nosuch", ""},
      {"nosuch.text", ""},
      {"ed05text", ""},  // no "."
      {" .text", ""},
      {"ed05.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // The ";" is appended because each item in the list is closed by one.
    EXPECT_EQ(w->SchemeValueText(std::string(c.item) + ";"), c.line + "\r\n");
  }
  // A list of several items, the last one without ";".
  EXPECT_EQ(w->SchemeValueText("ed05.text; cbo07.itemindex ;;chk09.checked"),
            "abc;def\r\n2\r\n\r\nTrue\r\n");

  sp03_->SetUserChoice(false);
  AddRow(sp03_, {"C1"});
  EXPECT_EQ(w->SchemeValueText("sp03.style;"),
            "sp_UserChoice" + kEtx + "False" + kEtx + "C1" + kRow + "\r\n");
  // A row without sub-items has no column mark.
  sp02_->Items()->Clear();
  AddRow(sp02_, {"S001", "甲", "乙"});
  AddRow(sp02_, {"S002"});
  EXPECT_EQ(w->SchemeValueText("sp02.style;"), "sp_Discrete" + kEtx + "S001" + kCol + "甲" + kCol +
                                                   "乙" + kRow + "S002" + kRow + "\r\n");
  sp02_->Items()->Clear();
  EXPECT_EQ(w->SchemeValueText("sp02.style;"), "sp_Discrete" + kEtx + "\r\n");
}

// Without a rule, a date field stores nothing: an empty line for edDay and only the style and one
// kEtx for the range panel.
TEST_F(SchemeTest, ADateFieldIsStoredByItsRuleOnly) {
  TValuesWindow* w = SchemeWindow();
  Fill(w);
  w->SchemeDateRules->Clear();
  EXPECT_EQ(w->SchemeValueText("edDay.text;sp04.style;"), "\r\nsp_Range" + kEtx + "\r\n");

  // The first record naming the control counts.
  w->SchemeDateRules->Add("1" + kEtx + "edDay" + kEtx + "N" + kEtx + "0" + kEtx + "0" + kEtx + "0" +
                          kEtx + "0" + kEtx + "D");
  w->SchemeDateRules->Add("0" + kEtx + "edDay" + kEtx + "N");
  edDay_->SetText("2-29-2024");
  EXPECT_EQ(w->SchemeValueText("edDay.text;"), "20240229\r\n");

  // A rule that is on stores the entered date moved by it: the single date
  // one month back; the range's start to its month's first day, its end a
  // week on to the Saturday.
  w->SchemeDateRules->Clear();
  w->SchemeDateRules->Add("1" + kEtx + "edDay" + kEtx + "Y" + kEtx + "-1" + kEtx + "1" + kEtx +
                          "0" + kEtx + "0" + kEtx + "D");
  w->SchemeDateRules->Add("0" + kEtx + "sp04" + kEtx + "Y" + kEtx + "0" + kEtx + "1" + kEtx + "1" +
                          kEtx + "0" + kEtx + "Y" + kEtx + "1" + kEtx + "0" + kEtx + "2" + kEtx +
                          "0" + kEtx + "D");
  EXPECT_EQ(w->SchemeValueText("edDay.text;sp04.style;"),
            "20240129\r\nsp_Range" + kEtx + "20240301" + kEtx + "20240413\r\n");
}

// Restoring and then writing again must give back exactly the same text, so every kind of line
// survives the round trip.
TEST_F(SchemeTest, AStoredSchemeComesBackIntoAnotherWindow) {
  const std::string properties =
      "sp01.style;sp02.style;sp03.style;sp04.style;ed05.text;edDay.text;ed05.tag;cbo07.itemindex;"
      "chk09.checked;rdo10.checked;rg11.itemindex;Ratio1.Ratio;cbo07.nosuch;";
  TValuesWindow* source = SchemeWindow();
  Fill(source);
  // Changes the source's radio button, before the second SchemeWindow call moves the pointers.
  rdo10_->SetChecked(true);
  const std::string text = source->SchemeValueText(properties);

  // From here on the fixture pointers name the target's controls, so the checks below read the
  // restored window. The date rules are copied so its date fields convert the same way.
  TValuesWindow* target = SchemeWindow();
  target->SchemeDateRules->Assign(source->SchemeDateRules.get());
  ASSERT_TRUE(target->RestoreScheme(properties, text));
  EXPECT_EQ(target->SchemeValueText(properties), text);

  EXPECT_EQ(sp01_->edBegin()->Text(), "A001");
  EXPECT_EQ(sp01_->Style(), SelectPnl::sp_Range);
  ASSERT_EQ(sp02_->Items()->Count(), 2);
  EXPECT_EQ(sp02_->Items()->Item(0)->SubItems()->Get(1), "乙");
  EXPECT_TRUE(sp03_->UserChoice());
  EXPECT_EQ(sp03_->edFinal()->Text(), "B2");
  // The restored date fields carry the kind 2 mask and show the stored 20240301 as 03-01-2024.
  EXPECT_EQ(sp04_->EditMask(), "99-99-9999;1; ");
  EXPECT_EQ(sp04_->edBegin()->Text(), "03-01-2024");
  EXPECT_EQ(edDay_->EditMask(), "99-99-9999;1; ");
  EXPECT_EQ(edDay_->Text(), "03-05-2024");
  EXPECT_EQ(ed05_->Text(), "abc;def");
  EXPECT_EQ(ed05_->Tag(), 7);
  EXPECT_EQ(cbo07_->ItemIndex(), 2);
  EXPECT_TRUE(chk09_->Checked());
  EXPECT_TRUE(rdo10_->Checked());
  EXPECT_EQ(rg11_->ItemIndex(), 1);
  // Exact equality: the text keeps enough digits to give back the same double.
  EXPECT_EQ(ratio_->Ratio(), 0.1 + 0.2);
}

// The window is built by hand because it is a different class; this is the same sequence Window
// follows, with the controls added before Initialize.
TEST_F(SchemeTest, RestoringCallsTheHooksAroundEveryValueButNotForPanels) {
  struct THookWindow : TValuesWindow {
    using TValuesWindow::TValuesWindow;
    std::vector<std::string> hooks;
    void BeforeRestoreValue(vcl::TComponent* c, const std::string& line) override {
      hooks.push_back("before " + c->Name() + "=" + line);
    }
    void AfterRestoreValue(vcl::TComponent* c, const std::string& line) override {
      hooks.push_back("after " + c->Name() + "=" + line);
    }
  };
  host_.Settings = {{"Sys001", "1"}, {"Sys002", "/"}};
  auto* w = vcl::Create<THookWindow>(nullptr);
  windows_.push_back(w);
  w->SetModuleFileName(Path("PVQR82C.dll"));
  w->HostObject = host_.Object();
  Panel(w, "sp01", SelectPnl::sp_Range);
  w->Add<vcl::TEdit>("ed05", w->tsOption1);
  auto* combo = w->Add<vcl::TComboBox>("cbo07", w->tsOption1);
  combo->Items()->Add("x");
  ASSERT_TRUE(w->Initialize(HostParams()));

  ASSERT_TRUE(w->RestoreScheme("sp01.style;nosuch.text;ed05.text;cbo07.none;",
                               "sp_Range" + kEtx + "a" + kEtx + "b\r\nzz\r\nhello\r\n0\r\n"));
  EXPECT_EQ(w->hooks, (std::vector<std::string>{"before sp01=sp_Range" + kEtx + "a" + kEtx + "b",
                                                "before ed05=hello", "after ed05=hello",
                                                "before cbo07=0", "after cbo07=0"}));
}

// Each case fails on its second item, after ed05's text has been set to "new": earlier values stay
// written and later ones are never reached, so the tag stays 0 and the box stays unchecked.
TEST_F(SchemeTest, AValueThatCannotBeRestoredStopsTheRestoreAndKeepsWhatCameBefore) {
  const struct {
    const char* name;
    std::string properties, values;
  } cases[] = {
      {"not a number", "ed05.text;ed05.tag;chk09.checked;", "new\r\nx7\r\nTrue\r\n"},
      {"unknown enumeration value", "ed05.text;chk09.checked;ed05.tag;", "new\r\nMaybe\r\n3\r\n"},
      {"fewer lines than items", "ed05.text;", "new"},  // then ed05.tag from an empty line
      {"bad choice", "ed05.text;sp03.style;ed05.tag;",
       "new\r\nsp_UserChoice" + kEtx + "Perhaps" + kEtx + "x\r\n3\r\n"},
      {"combo box index", "ed05.text;cbo07.none;ed05.tag;", "new\r\n1.5\r\n3\r\n"},
      {"float", "ed05.text;Ratio1.Ratio;ed05.tag;", "new\r\nabout two\r\n3\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TValuesWindow* w = SchemeWindow();
    std::string properties = c.properties;
    // Adds items beyond the single line, so ed05.tag is read from an empty line, which is not a
    // number.
    if (std::string(c.name) == "fewer lines than items") properties += "ed05.tag;chk09.checked;";
    EXPECT_FALSE(w->RestoreScheme(properties, c.values));
    EXPECT_EQ(ed05_->Text(), "new");
    EXPECT_EQ(ed05_->Tag(), 0);
    EXPECT_FALSE(chk09_->Checked());
  }
}

// The Font item ends the restore with true and skips every later item, so the tag keeps 0 rather
// than 9.
TEST_F(SchemeTest, APropertyWithoutATextFormEndsTheRestoreSuccessfully) {
  TValuesWindow* w = SchemeWindow();
  EXPECT_TRUE(w->RestoreScheme("ed05.text;ed05.Font;ed05.tag;", "one\r\n\r\n9\r\n"));
  EXPECT_EQ(ed05_->Text(), "one");
  EXPECT_EQ(ed05_->Tag(), 0);
}

// With ',' as separator, no value may contain '.' in its text. Each value is restored after the
// ratio is set to 99, so the check proves the restore wrote it.
TEST_F(SchemeTest, FloatsTravelWithThePlatformsDecimalSeparator) {
  TValuesWindow* w = SchemeWindow();
  platform::GlobalFormatSettings().DecimalSeparator = ',';
  const double values[] = {1.5, 0.1 + 0.2, -2.5e-7, 1e20, 0, 123456789.125};
  for (double v : values) {
    SCOPED_TRACE(v);
    ratio_->SetRatio(v);
    const std::string text = w->SchemeValueText("Ratio1.Ratio;");
    EXPECT_EQ(text.find('.'), std::string::npos) << text;
    ratio_->SetRatio(99);
    ASSERT_TRUE(w->RestoreScheme("Ratio1.Ratio;", text));
    EXPECT_EQ(ratio_->Ratio(), v);
  }
  EXPECT_EQ(w->SchemeValueText("Ratio1.Ratio;"), "123456789,125\r\n");
  // A point is not the separator here.
  EXPECT_FALSE(w->RestoreScheme("Ratio1.Ratio;", "1.5"));
}

// The old row is replaced. An empty row between two kRow marks adds nothing, so two rows remain,
// and "R2" followed by kCol gets one empty sub-item.
TEST_F(SchemeTest, AListTextIsReadBackRowByRow) {
  TValuesWindow* w = SchemeWindow();
  AddRow(sp02_, {"old"});
  ASSERT_TRUE(w->RestoreScheme("sp02.style;", "sp_Discrete" + kEtx + "R1" + kCol + "a" + kCol +
                                                  "b" + kRow + kRow + "R2" + kCol + kRow + "\r\n"));
  ASSERT_EQ(sp02_->Items()->Count(), 2);
  EXPECT_EQ(sp02_->Items()->Item(0)->Caption(), "R1");
  EXPECT_EQ(sp02_->Items()->Item(0)->SubItems()->Count(), 2);
  EXPECT_EQ(sp02_->Items()->Item(1)->Caption(), "R2");
  EXPECT_EQ(sp02_->Items()->Item(1)->SubItems()->Get(0), "");
  // A panel keeps its style whatever the line says.
  ASSERT_TRUE(w->RestoreScheme("sp02.style;", "sp_Range" + kEtx + "a" + kEtx + "b\r\n"));
  EXPECT_EQ(sp02_->Style(), SelectPnl::sp_Discrete);
  EXPECT_EQ(sp02_->edBegin()->Text(), "a");
}

}  // namespace
}  // namespace framework_test
