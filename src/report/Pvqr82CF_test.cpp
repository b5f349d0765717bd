// The goods-receipt list's window on the default installation: its
// controls after initialisation, the fifteen captions and values of its
// job, the price right, its lookups and the exit checks of the plant and
// currency codes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfDocument>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controls/BtChkBox.h"
#include "controls/ExtPage.h"
#include "controls/SelectPnl.h"
#include "controls/VkRadioGroup.h"
#include "controls/VkSpin.h"
#include "framework/GeneConditionCF.h"
#include "outside/ReportViewer.h"
#include "platform/core/Dispatch.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Simulate.h"
#include "report/test/ReportTestSupport.h"
#include "runtime/VkMsg.h"
#include "suite/db/Database.h"
#include "suite/db/Text.h"

namespace ReportTest {
namespace {

using platform::VarArrayOf;
using platform::Variant;
using SelectPnl::TSelectPanel;
using Strings = std::vector<std::string>;

// The first element of a range condition, ahead of its begin and end texts; every default element
// 1, 3 and 4 below starts with it.
constexpr char kRange[] = "\x04";
// The first element of a list condition, at index 0, ahead of one array per picked row.
constexpr char kList[] = "\x05";
// The receipt mask laid over empty text: four blanks, the literal "-", eleven blanks, 16
// characters in all, which is also the MaxLength of sp01's edits.
constexpr char kBlankReceipt[] = "    -           ";

// Pvqr82Test is the fixture for every window test here. SetUp installs the opener only after the
// base set-up has run, and TearDown removes it before the base tear-down, so no output from a
// later test reaches this recorder. The opener keeps each path in `opened`, in the order the
// window asks, and answers true as if opening worked.
class Pvqr82Test : public ReportWindowTest {
 protected:
  // The outputs the window opens are recorded instead.
  void SetUp() override {
    ReportWindowTest::SetUp();
    Outside::SetReportOpener([this](const std::string& path) {
      opened.push_back(path);
      return true;
    });
  }
  void TearDown() override {
    Outside::SetReportOpener({});
    ReportWindowTest::TearDown();
  }
  std::vector<std::string> opened;
};

// Worked cases: "AB  123        " (the edit's Text, with no literal) and "AB  -123        " (a
// list row) both come out as "AB  -123        "; empty text gives kBlankReceipt; with no mask
// every "-" goes and the outer blanks are trimmed, so " A-1-2 " gives "A12".
TEST(ReceiptNumberText, IsReLaidThroughTheMaskWithItsLiteral) {
  const struct {
    const char* Text;
    const char* Mask;
    const char* Laid;
  } cases[] = {
      {"AB  123        ", Pvqr82CF::kReceiptMask, "AB  -123        "},   // as the edit's Text
      {"AB  -123        ", Pvqr82CF::kReceiptMask, "AB  -123        "},  // as a list row
      {"3101-00000000001", Pvqr82CF::kReceiptMask, "3101-00000000001"},
      {"", Pvqr82CF::kReceiptMask, kBlankReceipt},
      {"AB-123", "", "AB123"},
      {" A-1-2 ", "", "A12"},
  };
  // The text and mask are streamed with a failure so that a failing row can be told apart in the
  // output.
  for (const auto& c : cases)
    EXPECT_EQ(Pvqr82CF::ReceiptNumberText(c.Text, c.Mask), c.Laid) << c.Text << " / " << c.Mask;
}

// Checks what Initialize leaves behind on a freshly opened window: the name the generic window
// checks, the edit limits, the defaults and the page ends.
TEST_F(Pvqr82Test, InitialisationSetsLimitsDefaultsAndPageEnds) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  EXPECT_EQ(form->Name(), "frmPvqr82");

  // The panel's mask must be kReceiptMask exactly, since ReceiptNumberText and the lookups lay
  // receipt numbers through it.
  EXPECT_EQ(form->sp01->EditMask(), "!aaaa-aaaaaaaaaaa;0; ");
  // 16 is 4 type characters, the literal and 11 number characters, the full length of a laid
  // receipt number.
  for (vcl::TCustomEdit* e : {static_cast<vcl::TCustomEdit*>(form->sp01->edBegin()),
                              static_cast<vcl::TCustomEdit*>(form->sp01->edFinal())})
    EXPECT_EQ(e->MaxLength(), 16);
  // Supplier codes are held to 10 characters in both of the range's edits.
  for (vcl::TCustomEdit* e : {static_cast<vcl::TCustomEdit*>(form->sp04->edBegin()),
                              static_cast<vcl::TCustomEdit*>(form->sp04->edFinal())})
    EXPECT_EQ(e->MaxLength(), 10);
  EXPECT_EQ(form->ed05->MaxLength(), 6);
  EXPECT_EQ(form->ed06->MaxLength(), 4);

  // Index 0 ("单据日") is the default, which makes the data-type code "A"; index 1 would make it "B".
  EXPECT_EQ(form->rg02->ItemIndex(), 0);
  EXPECT_EQ(form->rg02->Columns(), 2);
  EXPECT_EQ(form->cbo07->ItemIndex(), 0);
  EXPECT_EQ(form->cbo08->ItemIndex(), 0);
  EXPECT_FALSE(form->chk09->Checked());
  EXPECT_FALSE(form->chk10->Checked());
  // Both pages' last controls must be page ends, ed06 on tsOption1 and chk11 on TabSheet1; they
  // are searched for rather than compared by position, because the inherited part adds page ends
  // of its own.
  const auto& ends = form->PageEndControls;
  EXPECT_NE(std::find(ends.begin(), ends.end(), form->ed06), ends.end());
  EXPECT_NE(std::find(ends.begin(), ends.end(), form->chk11), ends.end());

  // The second condition page comes right after the first.
  EXPECT_EQ(form->pgOption->Pages(1), form->TabSheet1);
  // The advanced page sits at index 1, right after tsOption1, and the inherited period page stays
  // last, however many pages the report window adds.
  EXPECT_EQ(form->TabSheet1->Caption(), "高级选项");
  EXPECT_EQ(form->pgOption->Pages(form->pgOption->PageCount() - 1), form->tsPeriodOption);
}

// Compares each select panel's settings with the values set in this window, then checks that the
// glyph buttons and the first page's rows fit where they are drawn.
TEST_F(Pvqr82Test, SelectPanelsAreSetUpAsTheWindowDescribesThem) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  struct Case {
    TSelectPanel* Panel;
    const char* Caption;
    SelectPnl::TSelectStyle Style;
    SelectPnl::TValueType ValueType;  // sp03 as a registered date field
    bool UseVertical;
    int GlyphIndex;
    const char* Hint1;
    const char* Hint5;
  } cases[] = {
      {form->sp01, "选择进货单号", SelectPnl::sp_UserChoice, SelectPnl::vt_String, false, 8,
       "[F2]进货单号信息查询", "[F2]进货单号信息查询"},
      {form->sp03, "选择日期", SelectPnl::sp_Range, SelectPnl::vt_Date, true, 9, "[F2]日期快手",
       "多选-己选择的信息"},
      {form->sp04, "选择供应商编号", SelectPnl::sp_UserChoice, SelectPnl::vt_String, false, 61,
       "[F2]供应商编号信息查询", "[F2]供应商编号信息查询"},
  };
  // SCOPED_TRACE prints the panel's name with any failure inside this loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Panel->Name());
    EXPECT_EQ(c.Panel->Caption(), c.Caption);
    EXPECT_EQ(c.Panel->Style(), c.Style);
    EXPECT_EQ(c.Panel->ValueType(), c.ValueType);
    EXPECT_EQ(c.Panel->UseVertical(), c.UseVertical);
    EXPECT_EQ(c.Panel->GlyphIndex(), c.GlyphIndex);
    // All three start in range mode with user choice, even sp01 and sp04, whose style also allows
    // picks.
    EXPECT_TRUE(c.Panel->UserChoice());
    EXPECT_TRUE(c.Panel->IsRangeMode());
    EXPECT_EQ(c.Panel->HintWord(), "区间选择");
    EXPECT_EQ(c.Panel->OtherWidth(), 353);
    EXPECT_EQ(c.Panel->OtherHeight(), 45);
    // The begin and final word lists hold the same word twice (see the loaded panel below), so
    // index 1 of one and index 0 of the other both check that word.
    EXPECT_EQ(c.Panel->BeginWords()->Get(1), "起");
    EXPECT_EQ(c.Panel->FinalWords()->Get(0), "止");
    // The nine hints are checked at indexes 0, 1, 5 and 8; the begin edit shows hint 1 as its own
    // hint.
    ASSERT_EQ(c.Panel->ChildHints()->Count(), 9);
    EXPECT_EQ(c.Panel->ChildHints()->Get(0), "用户自定输入方式");
    EXPECT_EQ(c.Panel->ChildHints()->Get(1), c.Hint1);
    EXPECT_EQ(c.Panel->ChildHints()->Get(5), c.Hint5);
    EXPECT_EQ(c.Panel->ChildHints()->Get(8), "多选-删除己选信息");
    EXPECT_EQ(c.Panel->edBegin()->Hint(), c.Hint1);

    // The glyph buttons are seen whole: inside their part (the range row or
    // the list), and that part inside the panel.
    std::vector<vcl::TControl*> buttons;
    // The buttons each style shows: any style but discrete has the begin and final buttons, any
    // style but range has the list's three, so sp_UserChoice gets all five and sp03 (range) gets
    // two.
    if (c.Style != SelectPnl::sp_Discrete)
      buttons.insert(buttons.end(), {c.Panel->BeginButton(), c.Panel->FinalButton()});
    if (c.Style != SelectPnl::sp_Range)
      buttons.insert(buttons.end(),
                     {c.Panel->ListButton(), c.Panel->DeleteButton(), c.Panel->ClearButton()});
    for (vcl::TControl* b : buttons) {
      const vcl::TWinControl* part = b->Parent();
      const vcl::TRect r = b->BoundsRect(), p = part->BoundsRect();
      // A button must lie wholly inside the client area of its parent part.
      EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= part->ClientWidth() &&
                  r.Bottom <= part->ClientHeight())
          << b->Name() << " at " << r.Left << "," << r.Top << " " << b->Width() << "x"
          << b->Height() << " in " << part->Name() << " of " << part->ClientWidth() << "x"
          << part->ClientHeight();
      // That part must in turn lie inside the panel's client area; the message reports the panel's
      // Height although ClientHeight is what is compared.
      EXPECT_TRUE(p.Left >= 0 && p.Top >= 0 && p.Right <= c.Panel->ClientWidth() &&
                  p.Bottom <= c.Panel->ClientHeight())
          << part->Name() << " bottom " << p.Bottom << " in a panel of " << c.Panel->Height();
    }
  }
  // Nothing of the first page overlaps: each control ends above the next one.
  const vcl::TControl* column[] = {form->sp01, form->rg02, form->sp03, form->sp04, form->ed05};
  // Each control's bottom (Top + Height) must not pass the next one's Top, in the order sp01,
  // rg02, sp03, sp04, ed05.
  for (size_t i = 1; i < std::size(column); ++i)
    EXPECT_LE(column[i - 1]->Top() + column[i - 1]->Height(), column[i]->Top())
        << column[i - 1]->Name() << " runs into " << column[i]->Name();
  // The plant and currency rows come under sp04, still on the page.
  EXPECT_LE(form->sp04->Top() + form->sp04->Height(), form->ed05->Top());
  // The two code rows, with their labels and lookup buttons, must end within tsOption1's client
  // height.
  for (vcl::TControl* k : std::initializer_list<vcl::TControl*>{
           form->lbl05, form->ed05, form->btn05, form->lbl06, form->ed06, form->btn06})
    EXPECT_LE(k->Top() + k->Height(), form->tsOption1->ClientHeight()) << k->Name();
}

// A select panel as its user meets it: its settings, and each part's place,
// visibility, hint, caption (an edit's text left aside: the window fills it)
// and place among its parent's controls.
std::vector<std::string> PanelState(TSelectPanel* panel) {
  // Helpers: `text` gives a string list's whole text (with its line breaks), `flag` turns a bool
  // into "yes" or "no".
  auto text = [](vcl::TStrings* lines) { return lines->Text(); };
  auto flag = [](bool on) { return std::string(on ? "yes" : "no"); };
  // One line per group of panel settings, so a mismatch in the comparison shows up as a single
  // readable line.
  std::vector<std::string> state = {
      "bounds " + std::to_string(panel->Left()) + "," + std::to_string(panel->Top()) + " " +
          std::to_string(panel->Width()) + "x" + std::to_string(panel->Height()),
      "caption " + panel->Caption(),
      "style " + std::to_string(panel->Style()) + " value " + std::to_string(panel->ValueType()) +
          " vertical " + flag(panel->UseVertical()) + " choice " + flag(panel->UserChoice()),
      "other " + std::to_string(panel->OtherWidth()) + "x" + std::to_string(panel->OtherHeight()),
      "glyph " + std::to_string(panel->GlyphIndex()) + " open " + flag(panel->CanOpenWin()),
      "word " + panel->HintWord() + " sign " + panel->DateSign() + " discard " +
          flag(panel->UseDiscard()),
      "list autosize " + flag(panel->ColumnsAutoSize()) + " header " +
          flag(panel->ShowColumnHeader()) + " hide " + flag(panel->HideSelection()),
      "begin " + text(panel->BeginWords()) + "final " + text(panel->FinalWords()),
      "hints " + text(panel->ChildHints()),
  };
  // One line per component the panel owns, giving its place, size, visibility, hint, caption and
  // z-order. The z value is the index at which its parent's Controls list holds it, found by
  // scanning from 0.
  for (int i = 0; i < panel->ComponentCount(); ++i) {
    auto* part = dynamic_cast<vcl::TControl*>(panel->Components(i));
    const vcl::TWinControl* parent = part->Parent();
    int z = 0;
    while (parent->Controls(z) != part) ++z;
    // Edits show "(text)" instead of their caption, because the window fills their text itself and
    // that text is not part of how the panel is laid out.
    state.push_back(part->Name() + " " + std::to_string(part->Left()) + "," +
                    std::to_string(part->Top()) + " " + std::to_string(part->Width()) + "x" +
                    std::to_string(part->Height()) + " shown " + flag(part->Visible()) + " z " +
                    std::to_string(z) + " hint " + part->Hint() + " caption " +
                    (dynamic_cast<vcl::TCustomEdit*>(part) ? "(text)" : part->Caption()));
  }
  // Two panels give equal vectors only when every setting and every part matches, in the same
  // order.
  return state;
}

// Builds a second panel the way a resource load sets it up, property by property between BeginLoad
// and EndLoad, and expects PanelState to find no difference from the window's own panel.
TEST_F(Pvqr82Test, SelectPanelsAreMadeAsTheWindowsResourceLoadsThem) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  struct Case {
    TSelectPanel* Panel;
    SelectPnl::TSelectStyle Style;
    SelectPnl::TValueType ValueType;
    bool UseVertical;
    int GlyphIndex;
    int TabOrder;
    const char* Hints;
  } cases[] = {
      {form->sp01, SelectPnl::sp_UserChoice, SelectPnl::vt_String, false, 8, 0,
       "用户自定输入方式\n[F2]进货单号信息查询\n进货单号信息查询\n[F2]进货单号信息查询\n"
       "进货单号信息查询\n[F2]进货单号信息查询\n进货单号信息查询\n多选-删除一笔信息\n"
       "多选-删除己选信息"},
      {form->sp03, SelectPnl::sp_Range, SelectPnl::vt_Date, true, 9, 2,
       "用户自定输入方式\n[F2]日期快手\n日期快手\n[F2]日期快手\n日期快手\n多选-己选择的信息\n"
       "多选-信息开窗\n多选-删除一笔信息\n多选-删除己选信息"},
      {form->sp04, SelectPnl::sp_UserChoice, SelectPnl::vt_String, false, 61, 3,
       "用户自定输入方式\n[F2]供应商编号信息查询\n供应商编号信息查询\n[F2]供应商编号信息查询\n"
       "供应商编号信息查询\n[F2]供应商编号信息查询\n供应商编号信息查询\n多选-删除一笔信息\n"
       "多选-删除己选信息"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Panel->Name());
    // The window's panels take tab orders 0, 2 and 3.
    EXPECT_EQ(c.Panel->TabOrder(), c.TabOrder);
    // A panel set up property by property while it is being loaded, as the
    // window's resource stores it, then placed where the window put its own.
    auto* loaded = new TSelectPanel(form);
    loaded->BeginLoad();
    loaded->SetParent(form->tsOption1);
    loaded->SetCaption(c.Panel->Caption());
    vcl::TStringList begin, final, hints;
    // Each word list holds its word twice, so that BeginWords()->Get(1) and FinalWords()->Get(0)
    // in the earlier test read the same word.
    begin.SetText("起\n起");
    final.SetText("止\n止");
    hints.SetText(c.Hints);
    loaded->SetBeginWords(&begin);
    loaded->SetFinalWords(&final);
    loaded->SetHintWord("区间选择");
    loaded->SetDateSign("/");
    loaded->SetCanOpenWin(true);
    loaded->SetUseDiscard(false);
    loaded->SetColumnsAutoSize(true);
    loaded->SetShowColumnHeader(false);
    loaded->SetHideSelection(false);
    loaded->SetOtherWidth(353);
    loaded->SetOtherHeight(45);
    loaded->SetStyle(c.Style);
    loaded->SetUserChoice(true);
    loaded->SetUseVertical(c.UseVertical);
    loaded->SetValueType(c.ValueType);
    loaded->SetGlyphIndex(c.GlyphIndex);
    loaded->SetChildHints(&hints);
    // Stored bounds: left 8, top 2, width 353; height 88 for user-choice panels and 70 for the
    // range panel.
    loaded->SetBounds(8, 2, 353, c.Style == SelectPnl::sp_UserChoice ? 88 : 70);
    loaded->EndLoad();
    // After loading, a user-choice panel grows to the height its list needs if that is more than
    // 88; it never shrinks.
    if (c.Style == SelectPnl::sp_UserChoice)
      loaded->SetHeight(std::max(loaded->Height(), loaded->ListHeightNeeded()));
    // Top and edit mask are copied from the window's panel last, so that only the loaded set-up is
    // being compared.
    loaded->SetTop(c.Panel->Top());
    loaded->SetEditMask(c.Panel->EditMask());
    EXPECT_EQ(PanelState(c.Panel), PanelState(loaded));
    // The copy is freed so that it does not stay on tsOption1 for later cases.
    loaded->Free();
  }
}

// ---------------------------------------------------------------------------
// The request.

TEST_F(Pvqr82Test, TheJobCarriesFifteenCaptionsWithTheirControls) {
  // BuildRequest fills Request; index 1 holds the captions and index 2 the values, and both run
  // from 1 to 15.
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  ASSERT_TRUE(form->BuildRequest());
  const Variant captions = form->Request[1];
  ASSERT_EQ(captions.LowBound(), 1);
  // 15 = the window's 11 conditions followed by the report window's four: sign-off, footer, date
  // type and print date.
  ASSERT_EQ(captions.HighBound(), 15);
  const Strings expected[] = {
      {"选择进货单号", "sp01"},      {"日期选择", "rg02"},        {"选择日期", "sp03"},
      {"选择供应商编号", "sp04"},    {"选择进货工厂", "ed05"},    {"选择币种", "ed06"},
      {"选择审核状态", "cbo07"},     {"选择结账状态", "cbo08"},   {"仅打印暂不付款者", "chk09"},
      {"仅打印无采购单者", "chk10"}, {"打印单价金额", "chk11"},   {"签核", "grpSignIn"},
      {"页脚", "grpNote"},           {"日期类型", "cboDateType"}, {"制表日期", "edPrintDate"},
  };
  // Each caption element is [caption, control name]; Texts turns it into strings, and expected is
  // indexed from 0 while captions is indexed from 1.
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(Texts(captions[i]), expected[i - 1]) << i;
}

// The values of all 15 elements right after Initialize, as the default user (who has the price
// right) would submit them.
TEST_F(Pvqr82Test, DefaultValuesOfTheFifteenConditions) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  ASSERT_TRUE(form->BuildRequest());
  // Defaults: element 1 is a range of two blank receipt numbers laid through the mask, elements 2,
  // 7 and 8 are [index + 1, item text], the check boxes are "Y" or "N", and chk11 is "Y" because
  // the user holds the price right.
  const Variant values = form->Request[2];
  ASSERT_EQ(values.LowBound(), 1);
  ASSERT_EQ(values.HighBound(), 15);
  const Strings expected[] = {
      {kRange, kBlankReceipt, kBlankReceipt},
      {"1", "单据日"},
      {kRange, "", ""},
      {kRange, "", ""},
      {""},
      {""},
      {"1", "已审核"},
      {"1", "未结账"},
      {"N"},
      {"N"},
      {"Y"},
      {"每页打印签核", "False", "S01", "制表：", "审核：", "核准："},
      {"每页打印页脚", "False", "N01", "本报表仅供内部使用", "如有疑问请联系采购部", ""},
      {"1", "公历 YYYYMMDD"},
      {""},
  };
  // Array values are compared as lists of texts and scalars as a one-item list, so either shape
  // fails visibly if it changes.
  for (int i = 1; i <= 15; ++i) {
    const Variant& v = values[i];
    EXPECT_EQ(v.IsArray() ? Texts(v) : Strings{platform::VarToStr(v)}, expected[i - 1]) << i;
  }
  // Request[0][14] holds the data-type code, "A" while rg02 is on document dates.
  EXPECT_EQ(form->Request[0][14].AsString(), "A");
}

// Each case changes one control on a fresh window and checks that control's element together with
// the data-type code; only the rg02 case turns it to "B".
TEST_F(Pvqr82Test, EachControlGivesItsValueItsOwnWay) {
  struct Case {
    const char* Name;
    std::function<void(TfrmTestPvqr82*)> Enter;
    int Element;
    Strings Value;
    const char* DataType;
  } cases[] = {
      {"acceptance dates", [](auto* f) { f->rg02->SetItemIndex(1); }, 2, {"2", "验收日"}, "B"},
      {"all approvals", [](auto* f) { f->cbo07->SetItemIndex(3); }, 7, {"4", "全部"}, "A"},
      {"cancelled", [](auto* f) { f->cbo07->SetItemIndex(2); }, 7, {"3", "作废"}, "A"},
      {"all closings", [](auto* f) { f->cbo08->SetItemIndex(2); }, 8, {"3", "全部"}, "A"},
      {"chk09", [](auto* f) { f->chk09->SetChecked(true); }, 9, {"Y"}, "A"},
      {"chk10", [](auto* f) { f->chk10->SetChecked(true); }, 10, {"Y"}, "A"},
      {"chk11 off", [](auto* f) { f->chk11->SetChecked(false); }, 11, {"N"}, "A"},
      {"plant", [](auto* f) { f->ed05->SetText("P01"); }, 5, {"P01"}, "A"},
      {"currency", [](auto* f) { f->ed06->SetText("USD"); }, 6, {"USD"}, "A"},
      {"dates end first",
       [](auto* f) {
         // The end date is earlier than the begin date, yet the value carries the earlier date
         // first, as YYYYMMDD: "2024/03/05" and "2024/01/15" give ["20240115", "20240305"].
         f->sp03->edBegin()->SetText("2024/03/05");
         f->sp03->edFinal()->SetText("2024/01/15");
       },
       3,
       {kRange, "20240115", "20240305"},
       "A"},
      {"begin date only",
       [](auto* f) { f->sp03->edBegin()->SetText("2024/03/05"); },
       3,
       {kRange, "20240305", ""},
       "A"},
      {"supplier range",
       [](auto* f) {
         // A supplier range is passed through as typed, begin then end.
         f->sp04->edBegin()->SetText("S001");
         f->sp04->edFinal()->SetText("S009");
       },
       4,
       {kRange, "S001", "S009"},
       "A"},
      {"receipt range",
       [](auto* f) {
         // Receipt numbers already laid with their literal come out unchanged, each keeping its
         // blanks.
         f->sp01->edBegin()->SetText("AB  -123        ");
         f->sp01->edFinal()->SetText("AC  -9          ");
       },
       1,
       {kRange, "AB  -123        ", "AC  -9          "},
       "A"},
  };
  // A new window for each case, so nothing entered in an earlier case can reach this case's
  // element.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* form = OpenReport();
    ASSERT_TRUE(Initialized);
    c.Enter(form);
    ASSERT_TRUE(form->BuildRequest());
    const Variant& v = form->Request[2][c.Element];
    EXPECT_EQ(v.IsArray() ? Texts(v) : Strings{platform::VarToStr(v)}, c.Value);
    // Every case but the rg02 one must leave the data-type code at "A".
    EXPECT_EQ(form->Request[0][14].AsString(), c.DataType);
  }
}

// Picks replace the range once a panel leaves user choice: its list rows travel as rows.
TEST_F(Pvqr82Test, PicksTravelAsListsOfRows) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  // SetUserChoice(false) puts the panel in list mode, and the rows are added straight to its list
  // box.
  form->sp04->SetUserChoice(false);
  form->sp04->ListBox()->AddRow({"S001", "甲公司"});
  form->sp04->ListBox()->AddRow({"S002", "乙公司"});
  form->sp01->SetUserChoice(false);
  form->sp01->ListBox()->AddRow({"AB  -123        "});
  form->sp01->ListBox()->AddRow({"C   -9          "});
  ASSERT_TRUE(form->BuildRequest());

  // A list value is indexed from 0: index 0 holds kList, then one array per row with every column
  // of it, so two rows give bounds 0 to 2.
  const Variant suppliers = form->Request[2][4];
  ASSERT_EQ(suppliers.LowBound(), 0);
  ASSERT_EQ(suppliers.HighBound(), 2);
  EXPECT_EQ(suppliers[0].AsString(), kList);
  EXPECT_EQ(Texts(suppliers[1]), (Strings{"S001", "甲公司"}));
  EXPECT_EQ(Texts(suppliers[2]), (Strings{"S002", "乙公司"}));

  // Receipt rows are sent as they stand in the list, one column each, blanks kept.
  const Variant receipts = form->Request[2][1];
  ASSERT_EQ(receipts.HighBound(), 2);
  EXPECT_EQ(receipts[0].AsString(), kList);
  EXPECT_EQ(Texts(receipts[1]), (Strings{"AB  -123        "}));
  EXPECT_EQ(Texts(receipts[2]), (Strings{"C   -9          "}));
}

// The price right is read from the eighth flag of the user's rights text: any character but "N"
// grants it, and a text shorter than eight flags (U004, six) grants it too.
TEST_F(Pvqr82Test, PrintingPricesFollowsTheUsersRight) {
  struct Case {
    const char* User;
    bool Right;  // position 8 of the rights text is not "N"
  } cases[] = {
      {"DS", true},     // YYYYYYYY
      {"U002", false},  // YYYYYYYN for this program
      {"U003", false},  // YNNNYYNN
      {"U004", true},   // YNNNYY: no eighth flag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.User);
    auto* form = OpenReport({.User = c.User});
    ASSERT_TRUE(Initialized);
    // RightsFlag8 sets chk11's default and whether it can be changed, and element 11 follows the
    // box: "Y" with the right, "N" without.
    EXPECT_EQ(form->RightsFlag8, c.Right);
    EXPECT_EQ(form->chk11->Checked(), c.Right);
    EXPECT_EQ(form->chk11->Enabled(), c.Right);
    ASSERT_TRUE(form->BuildRequest());
    EXPECT_EQ(form->Request[2][11].AsString(), c.Right ? "Y" : "N");
  }
}

// ---------------------------------------------------------------------------
// Lookups.

TEST_F(Pvqr82Test, ReceiptLookupInRangeModeLaysTheChosenNumberIntoTheEdit) {
  // F2 on sp01's begin edit in range mode: one single-choice lookup on "ASTTO", with the edit's
  // number split into its two parts as the key.
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  // The LookupScript stands in for the lookup window: it records each call and answers with Rows.
  LookupScript script;
  form->Lookups = &script;
  // One answer row: document type, document number and a third column that the window does not
  // use.
  script.Rows = VarArrayOf({VarArrayOf({Variant("AB"), Variant("123"), Variant("20240105")})});
  form->sp01->edBegin()->SetText("XY  -45         ");
  form->LookupKey(vcl::VK_F2, form->sp01->edBegin());

  ASSERT_EQ(script.Calls.size(), 1u);
  const LookupCall& call = script.Calls[0];
  EXPECT_EQ(call.Table, "ASTTO");
  EXPECT_EQ(call.Kind, "01");
  EXPECT_FALSE(call.Multi);
  EXPECT_EQ(call.Text, "");
  // The key is the begin edit's text cut at the literal, each part keeping its blanks: "XY  -45
  // " gives "XY  " and "45         ". Text stays empty.
  EXPECT_EQ(Texts(call.Key), (Strings{"XY  ", "45         "}));
  // The answer's first two columns are laid through the mask: "AB" padded to 4, "-", "123" padded
  // to 11. The final edit is not touched and keeps the blank mask.
  EXPECT_EQ(form->sp01->edBegin()->EditText(), "AB  -123        ");
  EXPECT_EQ(form->sp01->edFinal()->EditText(), kBlankReceipt);

  // Nothing chosen, or an answer without rows: the edit keeps its number.
  for (const Variant& nothing : {Variant(), platform::VarArrayCreate({{0, -1}})}) {
    script.Rows = nothing;
    form->LookupKey(vcl::VK_F2, form->sp01->edBegin());
    EXPECT_EQ(form->sp01->edBegin()->EditText(), "AB  -123        ");
  }
  // Three calls: the first lookup and the two that changed nothing, so an empty answer still
  // counts as a call.
  EXPECT_EQ(script.Calls.size(), 3u);
}

// In list mode, F2 on the list asks for a multiple choice and adds each answer row as an item,
// laid through the mask.
TEST_F(Pvqr82Test, ReceiptLookupInListModeAddsEveryChosenNumber) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  LookupScript script;
  form->Lookups = &script;
  form->sp01->SetUserChoice(false);
  script.Rows = VarArrayOf({VarArrayOf({Variant("AB"), Variant("123")}),
                            VarArrayOf({Variant("3101"), Variant("20240100001")})});
  form->LookupKey(vcl::VK_F2, form->sp01->ListBox());
  ASSERT_EQ(script.Calls.size(), 1u);
  EXPECT_TRUE(script.Calls[0].Multi);
  vcl::TListItems* items = form->sp01->Items();
  ASSERT_EQ(items->Count(), 2);
  EXPECT_EQ(items->Item(0)->Caption(), "AB  -123        ");
  // "3101" and "20240100001" fill both parts of the mask, so no blanks are added.
  EXPECT_EQ(items->Item(1)->Caption(), "3101-20240100001");
}

// Code lookups send the typed text as Text and a key of one empty string, unlike the receipt
// lookup; the first column of the chosen row replaces the text, and an answer that is null or has
// no rows keeps what was typed.
TEST_F(Pvqr82Test, CodeLookupsAskTheirTableWithTheEditsText) {
  struct Case {
    const char* Name;
    std::function<vcl::TWinControl*(TfrmTestPvqr82*)> Control;
    const char* Typed;
    const char* Table;
    Variant Rows;
    const char* Result;
  } cases[] = {
      {"ed05", [](auto* f) { return f->ed05; }, "P0", "CMSMB",
       VarArrayOf({VarArrayOf({Variant("P04"), Variant("天津工厂")})}), "P04"},
      {"ed06", [](auto* f) { return f->ed06; }, "U", "CMSMF",
       VarArrayOf({VarArrayOf({Variant("USD"), Variant("美元")})}), "USD"},
      {"sp04 begin", [](auto* f) { return f->sp04->edBegin(); }, "S0", "PURMA",
       VarArrayOf({VarArrayOf({Variant("S00012"), Variant("某公司")})}), "S00012"},
      {"ed05, nothing chosen", [](auto* f) { return f->ed05; }, "P0", "CMSMB", Variant(), "P0"},
      {"ed06, no rows", [](auto* f) { return f->ed06; }, "U", "CMSMF",
       platform::VarArrayCreate({{0, -1}}), "U"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* form = OpenReport();
    ASSERT_TRUE(Initialized);
    LookupScript script;
    form->Lookups = &script;
    script.Rows = c.Rows;
    vcl::TWinControl* control = c.Control(form);
    control->SetText(c.Typed);
    form->LookupKey(vcl::VK_F2, control);
    ASSERT_EQ(script.Calls.size(), 1u);
    EXPECT_EQ(script.Calls[0].Table, c.Table);
    EXPECT_EQ(script.Calls[0].Kind, "01");
    EXPECT_FALSE(script.Calls[0].Multi);
    EXPECT_EQ(script.Calls[0].Text, c.Typed);
    EXPECT_EQ(Texts(script.Calls[0].Key), (Strings{""}));
    // For the last two cases the typed text ("P0", "U") must still be there.
    EXPECT_EQ(control->Text(), c.Result);
  }
}

// Without a script the host's own lookup window opens. OnForm runs when the window opens: it needs
// at least four rows, picks the fourth and presses OK, and the installation's data give "P04".
TEST_F(Pvqr82Test, PlantLookupThroughTheHostsLookupWindow) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  int windows = 0;
  OnForm = [&windows](vcl::TCustomForm& lookup) {
    ++windows;
    auto* rows = dynamic_cast<vcl::TListView*>(lookup.FindComponent("lvRows"));
    ASSERT_NE(rows, nullptr);
    ASSERT_GE(rows->Items()->Count(), 4);
    rows->SetSelected(rows->Items()->Item(3));
    dynamic_cast<vcl::TButton*>(lookup.FindComponent("btnOk"))->Click();
  };
  form->LookupKey(vcl::VK_F2, form->ed05);
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(form->ed05->Text(), "P04");
}

// F2 on either date edit of sp03 opens the date picker once; a picked date replaces the text and a
// cancelled picker leaves "2024/01/05".
TEST_F(Pvqr82Test, F2OnADateEditAsksTheDatePicker) {
  struct Case {
    const char* Name;
    bool Pick;
    const char* Result;
  } cases[] = {
      {"a date picked", true, "2024/03/20"},
      {"the picker cancelled", false, "2024/01/05"},
  };
  for (const Case& c : cases) {
    auto* form = OpenReport();
    ASSERT_TRUE(Initialized);
    for (vcl::TCustomEdit* edit : {static_cast<vcl::TCustomEdit*>(form->sp03->edBegin()),
                                   static_cast<vcl::TCustomEdit*>(form->sp03->edFinal())}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + edit->Name());
      edit->SetText("2024/01/05");
      int windows = 0;
      // The picker is either cancelled through its modal result or given "2024/03/20" and
      // confirmed with its OK button.
      OnForm = [&windows, &c](vcl::TCustomForm& picker) {
        ++windows;
        if (!c.Pick) {
          picker.SetModalResult(vcl::mrCancel);
          return;
        }
        auto* date = dynamic_cast<vcl::TEdit*>(picker.FindComponent("edDate"));
        ASSERT_NE(date, nullptr);
        date->SetText("2024/03/20");
        dynamic_cast<vcl::TButton*>(picker.FindComponent("btnOk"))->Click();
      };
      form->LookupKey(vcl::VK_F2, edit);
      EXPECT_EQ(windows, 1);
      EXPECT_EQ(edit->Text(), c.Result);
    }
  }
}

// F2 on a panel's choice box must neither call a lookup nor open a window, and the box's caption,
// the begin text and the list stay as they were. A script answer and an OnForm handler are set up
// so that any lookup would be seen.
TEST_F(Pvqr82Test, F2OnAPanelsChoiceBoxLooksNothingUp) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  LookupScript script;
  form->Lookups = &script;
  script.Rows = VarArrayOf({VarArrayOf({Variant("AB"), Variant("123")})});
  int windows = 0;
  OnForm = [&windows](vcl::TCustomForm& window) {
    ++windows;
    window.SetModalResult(vcl::mrCancel);
  };
  for (TSelectPanel* panel : {form->sp01, form->sp03, form->sp04}) {
    SCOPED_TRACE(panel->Name());
    const std::string caption = panel->ChoiceBox()->Caption();
    const std::string begin = panel->edBegin()->Text();
    form->LookupKey(vcl::VK_F2, panel->ChoiceBox());
    EXPECT_EQ(panel->ChoiceBox()->Caption(), caption);
    EXPECT_EQ(panel->edBegin()->Text(), begin);
    EXPECT_EQ(panel->Items()->Count(), 0);
  }
  EXPECT_TRUE(script.Calls.empty());
  EXPECT_EQ(windows, 0);
}

// ---------------------------------------------------------------------------
// Condition schemes.

TEST_F(Pvqr82Test, ASchemeOfTheConditionsComesBackIntoAnotherWindow) {
  // Saves every condition of one window as scheme text and restores it into a second window, which
  // must then build the same 15 values.
  auto* source = OpenReport();
  ASSERT_TRUE(Initialized);
  // The conditions' controls, page by page in tab order, before the report
  // window's footer and sign-off controls.
  const std::string conditions =
      "sp01.style;rg02.itemindex;sp03.style;sp04.style;ed05.text;ed06.text;"
      "cbo07.itemindex;cbo08.itemindex;chk09.checked;chk10.checked;chk11.checked;";
  // The property list begins with the 11 conditions as "name.property;" in tab order, page by
  // page, followed by edNoteID.text; 14 is the length of "edNoteID.text;".
  const std::string properties = source->SchemeProperties;
  ASSERT_EQ(properties.substr(0, conditions.size()), conditions);
  EXPECT_EQ(properties.substr(conditions.size(), 14), "edNoteID.text;");

  source->sp01->edBegin()->SetText("AB  -123        ");
  source->sp01->edFinal()->SetText("3101-20240100001");
  source->rg02->SetItemIndex(1);
  source->sp03->edBegin()->SetText("2024/02/10");
  source->sp03->edFinal()->SetText("2024/01/05");
  source->sp04->SetUserChoice(false);
  source->sp04->ListBox()->AddRow({"S001", "甲公司"});
  // A row with only a code: the round trip must keep rows of different lengths.
  source->sp04->ListBox()->AddRow({"S002"});
  source->ed05->SetText("P01");
  source->ed06->SetText("USD");
  source->cbo07->SetItemIndex(2);
  source->cbo08->SetItemIndex(1);
  source->chk09->SetChecked(true);
  source->chk11->SetChecked(false);
  // A footer line is changed too, so that the inherited elements are also part of the round trip.
  source->edNote2->SetText("第二行");
  // The date range's record as the scheme dialog leaves it: no shifts.
  const std::string etx = "\x03";
  // The date rule record of sp03, its fields joined by etx; without it the restored dates could be
  // moved by a rule.
  source->SchemeDateRules->Add("0" + etx + "sp03" + etx + "N" + etx + "0" + etx + "0" + etx + "0" +
                               etx + "0" + etx + "N" + etx + "0" + etx + "0" + etx + "0" + etx +
                               "0" + etx + "D");
  ASSERT_TRUE(source->BuildRequest());
  // Values are serialised in the order the property list gives.
  const std::string values = source->SchemeValueText(properties);

  auto* target = OpenReport();
  ASSERT_TRUE(Initialized);
  ASSERT_TRUE(target->RestoreScheme(properties, values));
  ASSERT_TRUE(target->BuildRequest());
  // Every element, inherited ones included, must come back as the source built it.
  for (int i = 1; i <= 15; ++i)
    EXPECT_EQ(Show(target->Request[2][i]), Show(source->Request[2][i])) << i;
  // The restored range is ordered as the request orders it: begin 2024/02/10 and end 2024/01/05
  // give '20240105' then '20240210'.
  EXPECT_EQ(Show(target->Request[2][3]), "['\x04','20240105','20240210']");
  // "B" because rg02's index 1 came back with the scheme.
  EXPECT_EQ(target->Request[0][14].AsString(), "B");
}

// A scheme saved through the scheme dialog with date shifts: when it is opened again the dates are
// moved and clamped to the end of the month.
TEST_F(Pvqr82Test, ASchemeSavedWithDateRulesOpensWithTheMovedDates) {
  // Saved through the scheme dialog: the date range, its start
  // moved one month on and its end one month back.
  OnForm = [](vcl::TCustomForm& form) {
    auto* d = dynamic_cast<GeneConditionCF::TfrmGeneCondition*>(&form);
    ASSERT_NE(d, nullptr);
    // The scheme's name holds a quote and a percent sign, so saving and finding it must keep such
    // characters.
    d->edConName->SetText("下月 'A' 100%");
    // The dialog's first date condition must be sp03, named by its caption.
    ASSERT_EQ(d->cbodatecondition->Items()->Get(0), "选择日期");
    // The begin shift is set to 1 and its unit moved one item down (to months); the end shift
    // below is -1 in the same unit.
    vcl::SimulateClick(d->spDate_B);
    d->seSetDay_B1->SetFocus();
    d->seSetDay_B1->SetText("1");
    d->cboSetDay_B1->SetFocus();
    vcl::SimulateKey(d->cboSetDay_B1, vcl::VK_DOWN);  // months
    vcl::SimulateClick(d->spDate_E);
    d->seSetDay_E1->SetFocus();
    d->seSetDay_E1->SetText("-1");
    d->cboSetDay_E1->SetFocus();
    vcl::SimulateKey(d->cboSetDay_E1, vcl::VK_DOWN);
    d->btnOk->Click();
  };
  auto* source = OpenReport();
  ASSERT_TRUE(Initialized);
  source->Show();
  source->sp03->edBegin()->SetText("2024/01/31");
  source->sp03->edFinal()->SetText("2024/03/31");
  source->ed05->SetText("P01");
  // btnInsert opens the dialog, which OnForm fills in; saving must show no message.
  source->btnInsert->Click();
  EXPECT_EQ(TakeMessages(), Strings{});

  auto* target = OpenReport();
  ASSERT_TRUE(Initialized);
  target->Show();
  vcl::TListItem* saved = nullptr;
  // The saved scheme is found by its caption; if several match, the last one wins.
  for (int i = 0; i < target->lstCondition->Items()->Count(); ++i)
    if (target->lstCondition->Items()->Item(i)->Caption() == "下月 'A' 100%")
      saved = target->lstCondition->Items()->Item(i);
  ASSERT_NE(saved, nullptr);
  target->lstCondition->SetSelected(saved);
  target->btnOpenClick(target->btnOpen);
  // Worked: 2024/01/31 plus one month gives 2024/02/29 (the month's end in a leap year), and
  // 2024/03/31 minus one month gives the same day, while ed05's "P01" comes back unshifted.
  EXPECT_EQ(target->sp03->edBegin()->Text(), "2024/02/29");  // to the month's end
  EXPECT_EQ(target->sp03->edFinal()->Text(), "2024/02/29");
  EXPECT_EQ(target->ed05->Text(), "P01");
  EXPECT_EQ(TakeMessages(), Strings{});
}

// ---------------------------------------------------------------------------
// The count before submitting.

// An application server that cannot be reached for a count.
class TNoCountServer : public platform::AutoObject {
 public:
  // CountRows takes exactly two arguments and always raises, as when the connection is lost.
  TNoCountServer() : AutoObject("Test.NoCountServer") {
    AddMethod("CountRows", 2, 2, [](std::vector<Variant>&) -> Variant {
      throw platform::EOleException("CountRows: the connection was lost", "Test");
    });
  }
};

// Count tests compare the window's count with a count made here, straight from the test database.
class CountTest : public Pvqr82Test {
 protected:
  // The window with the first quarter of 2024 (document dates), every
  // approval and closing status.
  TfrmTestPvqr82* QuarterWindow() {
    // Document dates for the first quarter of 2024, cbo07 index 3 and cbo08 index 2 ("全部"), so no
    // status filter applies; messages from opening are discarded.
    auto* form = OpenReport();
    EXPECT_TRUE(Initialized);
    form->Show();
    form->sp03->edBegin()->SetText("2024/01/01");
    form->sp03->edFinal()->SetText("2024/03/31");
    form->cbo07->SetItemIndex(3);
    form->cbo08->SetItemIndex(2);
    TakeMessages();
    return form;
  }
  // The number of job rows, read before and after to see whether anything was submitted.
  std::string Jobs() { return *db_.QueryText("SELECT count(*) FROM job", {}); }
  // Receipts and lines of the first quarter, counted here.
  std::pair<int64_t, int64_t> Quarter() {
    // Distinct type/number pairs give the receipts and the joined rows give the lines, limited by
    // document date only, to match QuarterWindow's settings.
    suitedb::Statement s = db_.Prepare(
        "SELECT COUNT(DISTINCT r.doc_type || '/' || r.doc_no), COUNT(*) FROM receipt r JOIN "
        "receipt_line l USING (doc_type, doc_no) WHERE r.doc_date BETWEEN '20240101' AND "
        "'20240331'");
    EXPECT_TRUE(s.Step());
    return {s.ColumnInt(0), s.ColumnInt(1)};
  }
  // Groups digits by thousands: a comma goes before each digit whose count of remaining digits is
  // a multiple of three, so 1234567 gives "1,234,567".
  static std::string Thousands(int64_t n) {
    std::string digits = std::to_string(n), text;
    for (size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
      text += digits[i];
    }
    return text;
  }
  // One database handle per test, opened on the suite's database file.
  suitedb::Database db_ = suitedb::Database::Open(pilgarwc::test::Suite::Get().DatabaseFile());
};

// The count must match the database's own, show its time with two decimals, and leave the job
// table unchanged.
TEST_F(CountTest, TheCountIsTheServersWithItsTimeAndSubmitsNothing) {
  auto* form = QuarterWindow();
  const std::string jobs = Jobs();
  const std::pair<int64_t, int64_t> expected = Quarter();
  ASSERT_GT(expected.second, 0);
  // Alt+J is the button's (Qt answers a button's accelerator itself); Space
  // presses it from the keyboard.
  auto* button = qobject_cast<QPushButton*>(form->btnCount->Handle());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->shortcut(), QKeySequence(Qt::ALT | Qt::Key_J));
  form->btnCount->SetFocus();
  // With the focus on the button, Space presses it.
  vcl::SimulateKey(form->btnCount, vcl::VK_SPACE);
  // Expected label: receipts and lines with thousands separators, then seconds to two decimals,
  // e.g. "1,234 张单据 / 5,678 行，用时 0.12 秒".
  const std::regex said(Thousands(expected.first) + " 张单据 / " + Thousands(expected.second) +
                        " 行，用时 [0-9]+\\.[0-9]{2} 秒");
  EXPECT_TRUE(std::regex_match(form->lblCount->Caption(), said)) << form->lblCount->Caption();
  ASSERT_TRUE(form->LastCount);
  EXPECT_EQ(form->LastCount->Lines, expected.second);
  EXPECT_EQ(Jobs(), jobs);
  EXPECT_TRUE(TakeMessages().empty());
}

// A count that fails must say why and empty LastCount, even after an earlier count that succeeded.
TEST_F(CountTest, ACountThatCannotBeMadeSaysWhyAndKeepsNoCount) {
  struct Case {
    const char* what;
    std::function<void(TfrmTestPvqr82*)> set;
    const char* said;
  } cases[] = {
      {"over the time limit", [](TfrmTestPvqr82* f) { f->CountTimeLimitMs = 0; },
       "无法在时限内完成计数"},
      {"the server out of reach",
       [](TfrmTestPvqr82* f) {
         // Replacing AppServer makes CountRows raise, which must be reported as the server being
         // out of reach.
         f->AppServer = Variant{platform::DispatchPtr(std::make_shared<TNoCountServer>())};
       },
       "无法连接服务器，未能计数"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* form = QuarterWindow();
    vcl::SimulateClick(form->btnCount);
    // The first count sets LastCount, so its emptying after the failure can be seen.
    ASSERT_TRUE(form->LastCount);  // a count first, then one that fails
    c.set(form);
    vcl::SimulateClick(form->btnCount);
    EXPECT_EQ(form->lblCount->Caption(), c.said);
    EXPECT_FALSE(form->LastCount);
    form->Close();
  }
}

// OK asks first when the last count found no line, or strictly more lines than CountWarnLines; No
// keeps the window and submits nothing, Yes submits.
TEST_F(CountTest, OkAsksFirstAfterACountOfNothingOrOfTooMuch) {
  struct Case {
    const char* what;
    const char* from;  // the date range counted
    const char* to;
    int64_t warnLines;
    int answer;  // to the question
    std::string question;
    bool submitted;
  } cases[] = {
      {"nothing, not submitted", "1900/01/01", "1900/01/02", 100000, vcl::mrNo,
       "没有数据：仍要提交吗？", false},
      {"nothing, submitted all the same", "1900/01/01", "1900/01/02", 100000, vcl::mrYes,
       "没有数据：仍要提交吗？", true},
      {"more lines than configured", "2024/01/01", "2024/03/31", 1, vcl::mrNo,
       "预计 " + Thousands(Quarter().second) + " 行，超过 1 行：仍要提交吗？", false},
      {"as many as configured: no question", "2024/01/01", "2024/03/31", Quarter().second,
       vcl::mrNo, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* form = QuarterWindow();
    // These dates replace the quarter: 1900/01/01 to 1900/01/02 is expected to count no line.
    form->sp03->edBegin()->SetText(c.from);
    form->sp03->edFinal()->SetText(c.to);
    form->CountWarnLines = c.warnLines;
    // With ExitAfterSubmit false the window stays after a job, so it can be closed in the same way
    // for every case.
    form->ExitAfterSubmit = false;  // the window stays after a job
    vcl::SimulateClick(form->btnCount);
    ASSERT_TRUE(form->LastCount);
    TakeMessages();
    const std::string jobs = Jobs();
    // AnswerWith gives the question box its answer; it is reset right after so later boxes are not
    // answered.
    AnswerWith = c.answer;
    vcl::SimulateClick(form->btnOk);
    AnswerWith.reset();
    const Strings messages = TakeMessages();
    // With no question expected, any message shown first must not be the question.
    if (c.question.empty()) {
      EXPECT_TRUE(messages.empty() || messages[0].find("仍要提交") == std::string::npos);
    } else {
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages[0], c.question);
    }
    // A change in the job count means a job was submitted.
    EXPECT_EQ(Jobs() != jobs, c.submitted);
    // The window is closed only if it still exists.
    if (vcl::IsLiveComponent(form)) form->Close();
  }
}

// ---------------------------------------------------------------------------
// Direct query.

TEST_F(Pvqr82Test, DirectQueryGeneratesTheReportHereAndOpensItsOutputs) {
  // A direct query registers a job, generates the report in this process, opens its PDF and HTML
  // outputs and records the run.
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  ASSERT_TRUE(form->btnQuery->Enabled());
  form->sp03->edBegin()->SetText("2024/01/01");
  form->sp03->edFinal()->SetText("2024/01/31");
  // Checking chkHTML and calling its handler adds the HTML output to the PDF.
  form->chkHTML->SetChecked(true);
  form->chkViewClick(form->chkHTML);
  TakeMessages();
  suitedb::Database db = suitedb::Database::Open(pilgarwc::test::Suite::Get().DatabaseFile());
  const std::string jobsBefore = *db.QueryText("SELECT count(*) FROM job", {});

  vcl::SimulateClick(form->btnQuery);

  // The program keeps a job log: the run was registered first.
  EXPECT_EQ(*db.QueryText("SELECT count(*) FROM job", {}),
            std::to_string(std::stoi(jobsBefore) + 1));
  const std::string id = *db.QueryText("SELECT job_id FROM job ORDER BY seq DESC LIMIT 1", {});
  EXPECT_EQ(*db.QueryText("SELECT operation FROM job WHERE job_id = ?", {id}), "Request1");
  // The lines the defaults select: approved ("已审核"), not closed ("未结账"), January 2024.
  const std::string lines = *db.QueryText(
      "SELECT count(*) FROM receipt r JOIN receipt_line l USING (doc_type, doc_no) WHERE "
      "r.approval = 'Y' AND r.closing = 'N' AND r.doc_date BETWEEN '20240101' AND '20240131'",
      {});
  // What the work library said, as information.
  const Strings messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  // The library's single message must hold that line count as "，N 笔明细".
  EXPECT_NE(messages[0].find("，" + lines + " 笔明细"), std::string::npos) << messages[0];
  // Both outputs of this run, named by the job key, opened.
  const std::string base =
      pilgarwc::test::Suite::Get().Home() + "Reports/PVQR82-" + id.substr(0, 8) + "0001-DS";
  // PDF first, then HTML, each file really written.
  EXPECT_EQ(opened, (Strings{base + ".pdf", base + ".html"}));
  for (const std::string& file : opened) EXPECT_TRUE(std::filesystem::exists(file)) << file;
  // The user's list has the run as ended, with its outputs.
  EXPECT_EQ(*db.QueryText("SELECT status FROM job WHERE job_id = ?", {id}), "F");
  EXPECT_EQ(*db.QueryText("SELECT status || '|' || (ended_at <> '') || '|' || outputs FROM "
                          "job_run WHERE job_id = ? AND run_no = 1",
                          {id}),
            "D|1|" + base + ".pdf\n" + base + ".html");
  EXPECT_TRUE(form->btnQuery->Enabled());
  // ResultCode stays 0, unlike design and the web report, which set it to 1.
  EXPECT_EQ(form->ResultCode, 0);  // direct query leaves the outcome alone
}

// A viewer that cannot start, or ends at once with an error, is said with
// its reason.
TEST_F(Pvqr82Test, ADirectQueryWhoseViewerCannotStartSaysWhy) {
  // With the recording opener removed, the viewer comes from VK_REPORT_OPENER: a script that
  // writes a reason to stderr and exits with 6.
  Outside::SetReportOpener({});
  platform::test::TTempFolder folder("viewer");
  const std::string viewer =
      folder.Write("viewer.sh", "#!/bin/sh\necho 'cannot open display' >&2\nexit 6\n");
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  const platform::test::ScopedEnv settle("VK_OPENER_SETTLE", "60");
  const platform::test::ScopedEnv use("VK_REPORT_OPENER", viewer.c_str());
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  form->sp03->edBegin()->SetText("2024/01/01");
  form->sp03->edFinal()->SetText("2024/01/31");
  TakeMessages();
  vcl::SimulateClick(form->btnQuery);
  const Strings messages = TakeMessages();
  // Two messages: the library's, then the failure.
  ASSERT_EQ(messages.size(), 2u);  // what the library said, then the failure
  // rfind with position 0 checks a prefix: the failure message starts with "开启报表失败! " and then
  // gives the script's exit code, its stderr and the PDF's path.
  EXPECT_EQ(messages[1].rfind("开启报表失败! ", 0), 0u) << messages[1];
  EXPECT_NE(messages[1].find("viewer.sh ended with exit code 6: cannot open display"),
            std::string::npos)
      << messages[1];
  EXPECT_NE(messages[1].find(".pdf"), std::string::npos) << messages[1];
}

// FailingRun makes the run fail with the given reason; the message must give it after "原因: " and a
// line break, and nothing is opened.
TEST_F(Pvqr82Test, ADirectQueryThatFailsSaysWhyAndOpensNothing) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  TakeMessages();
  form->FailingRun = "无法载入报表程序 /opt/vrk/S_PKG/PVQR82S.DLL";
  vcl::SimulateClick(form->btnQuery);
  EXPECT_EQ(TakeMessages(),
            Strings{"产生报表失败! 原因: \n无法载入报表程序 /opt/vrk/S_PKG/PVQR82S.DLL"});
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(form->btnQuery->Enabled());
  // Off while it ran in the current generation, on in the earlier one.
  EXPECT_EQ(form->QueryEnabledWhileRunning, std::vector<bool>{VK_COMPAT_BUILD != 0});
}

// Each direct query says its own outcome only: a failed run's reason is not
// carried into the next run's message, and the trail's separators are not
// shown.
TEST_F(Pvqr82Test, ADirectQuerySaysOnlyItsOwnOutcome) {
  // A failed run and then a good one: the second message must not hold the first reason, nor end
  // in a blank or hold a carriage return.
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  TakeMessages();
  form->FailingRun = "磁盘已满";
  vcl::SimulateClick(form->btnQuery);
  EXPECT_EQ(TakeMessages(), Strings{"产生报表失败! 原因: \n磁盘已满"});
  form->FailingRun.reset();
  vcl::SimulateClick(form->btnQuery);
  const Strings said = TakeMessages();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].find("磁盘已满"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find(" 笔明细"), std::string::npos) << said[0];
  EXPECT_NE(said[0].back(), ' ') << said[0];
  EXPECT_EQ(said[0].find('\r'), std::string::npos) << said[0];
}

// Host mode 4 runs a direct query and closes the window; ProcessMessages lets the posted close
// run. Only the PDF is opened, since HTML was not checked.
TEST_F(Pvqr82Test, AHostRequestForADirectQueryRunsItAndClosesTheWindow) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  form->RunHostMode(4);
  vcl::Application->ProcessMessages();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find(".pdf"), std::string::npos);
  // After closing, the window is either freed or hidden.
  EXPECT_FALSE(vcl::IsLiveComponent(form) && form->Visible());
}

// ---------------------------------------------------------------------------
// Report design.

// The queue manager the window asks for by class name: it records what it
// was asked and answers as the test says.
class TRecordingQueueManager : public platform::AutoObject {
 public:
  // Recording queue manager: OpenReport stores its argument as text and returns `answer`; a
  // negative answer raises instead. LastError is read-only and returns `reason`.
  TRecordingQueueManager(std::vector<std::string>* asked, int answer, std::string reason)
      : AutoObject("QueueManagerC.Class1") {
    AddMethod("OpenReport", 1, 1, [asked, answer](std::vector<Variant>& a) {
      asked->push_back(Show(a[0]));
      if (answer < 0) throw platform::Exception("the designer crashed");
      return Variant(int32_t{answer});
    });
    AddProperty(
        "LastError", [reason] { return Variant(reason); }, nullptr);
  }
};

// Every design test starts with a manager that answers 0 and empty LastError; TearDown unregisters
// the class name so other tests do not reach this recorder.
class ReportDesignTest : public Pvqr82Test {
 protected:
  void SetUp() override {
    Pvqr82Test::SetUp();
    Answer(0, "");
  }
  void TearDown() override {
    platform::UnregisterObjectFactory("QueueManagerC.Class1");
    Pvqr82Test::TearDown();
  }
  // The manager's answer to OpenReport (-1: it raises) and its LastError.
  void Answer(int answer, const std::string& reason) {
    // Registering again replaces the factory, so each call of Answer changes what the next created
    // manager does; all managers record into `asked`.
    platform::RegisterObjectFactory("QueueManagerC.Class1", [this, answer, reason] {
      return std::make_shared<TRecordingQueueManager>(&asked, answer, reason);
    });
  }
  // A fresh handle on the suite's database each time it is called.
  static suitedb::Database Db() {
    return suitedb::Database::Open(pilgarwc::test::Suite::Get().DatabaseFile());
  }
  std::vector<std::string> asked;
};

// Design registers a job, prepares its data under the job's table without writing a report, and
// asks the manager to open the designer on them.
TEST_F(ReportDesignTest, TheDataArePreparedAndTheQueueManagerOpensTheDesignerOnThem) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  ASSERT_TRUE(form->btnDesign->Enabled());
  form->chkHTML->SetChecked(true);
  form->chkViewClick(form->chkHTML);
  TakeMessages();

  vcl::SimulateClick(form->btnDesign);

  suitedb::Database db = Db();
  const std::string id = *db.QueryText("SELECT job_id FROM job ORDER BY seq DESC LIMIT 1", {});
  EXPECT_EQ(*db.QueryText("SELECT operation FROM job WHERE job_id = ?", {id}), "Request1");
  // ResultCode 1 with the job id as ResultValue.
  EXPECT_EQ(form->ResultCode, 1);
  EXPECT_EQ(form->ResultValue, Variant(id));
  // Prepared under the job's table, and no report written.
  const std::string key = id.substr(0, 8) + "0001";
  EXPECT_TRUE(db.QueryText("SELECT name FROM sqlite_schema WHERE name = ?",
                           {"PVQR82" + id + key + form->DataType}));
  EXPECT_TRUE(opened.empty());
  // The status recorded for the user's list.
  EXPECT_NE(db.QueryText("SELECT status_text FROM job WHERE job_id = ?", {id}).value_or(""), "");
  // The manager receives [[id, key, "DS", 3], "DS", true], recorded once.
  EXPECT_EQ(asked, Strings{"[['" + id + "','" + key + "','DS',3],'DS',true]"});
  EXPECT_EQ(TakeMessages(), Strings{});
  EXPECT_TRUE(form->btnDesign->Enabled());
  // Off while it ran in the current generation, on in the earlier one.
  EXPECT_EQ(form->DesignEnabledWhileRunning, std::vector<bool>{VK_COMPAT_BUILD != 0});
  // The window is left marked as a report ("R") that generates data, so that a later direct query
  // generates again.
  EXPECT_EQ(form->ProgramKind, "R");
  EXPECT_TRUE(form->GenerateData);
}

// Each way design can stop must be reported, and the button must be enabled again afterwards.
TEST_F(ReportDesignTest, WhatStopsTheDesignerIsSaid) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  TakeMessages();
  const struct {
    const char* name;
    std::function<void()> arrange;
    Strings messages;
    size_t asked;
  } cases[] = {
      // First, while the message trail holds nothing of earlier runs.
      {"a failed preparation",
       [form] { form->FailingRun = "磁盘已满"; },
       {"产生报表失败! 原因: \n磁盘已满"},
       0},
      {"no queue manager",
       [] {
         // A factory that raises stands for a manager that is not installed.
         platform::RegisterObjectFactory("QueueManagerC.Class1", []() -> platform::DispatchPtr {
           throw platform::EOleError("Invalid class string");
         });
       },
       {"启动队列管理员失败! "},
       0},
      {"the designer not opened",
       [this] { Answer(4, "作业的数据没有准备好"); },
       {"开启报表失败! \n作业的数据没有准备好"},
       1},
      {"the manager failing",
       [this] { Answer(-1, ""); },
       {"开启报表失败! \nthe designer crashed"},
       1},
  };
  // Each case starts clean: no recorded calls, no failing run, a manager answering 0; only then is
  // the case applied.
  for (const auto& c : cases) {
    asked.clear();
    form->FailingRun.reset();
    Answer(0, "");
    c.arrange();
    vcl::SimulateClick(form->btnDesign);
    EXPECT_EQ(TakeMessages(), c.messages) << c.name;
    EXPECT_EQ(asked.size(), c.asked) << c.name;
    EXPECT_TRUE(form->btnDesign->Enabled()) << c.name;
  }

  // A job the server refuses: its reason, and nothing prepared or opened.
  form->FailingRun.reset();
  Answer(0, "");
  asked.clear();
  suitedb::Database db = Db();
  // A trigger that aborts every insert into job makes the job's registration fail with "disk
  // full".
  db.Execute(
      "CREATE TRIGGER refuse_jobs BEFORE INSERT ON job BEGIN SELECT RAISE(ABORT, 'disk full'); "
      "END");
  // Emptied so that the check below shows no run started after the refusal.
  form->DesignEnabledWhileRunning.clear();
  vcl::SimulateClick(form->btnDesign);
  // Dropped right after the click, so the trigger never outlives this test.
  db.Execute("DROP TRIGGER refuse_jobs");
  const Strings refused = TakeMessages();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("disk full"), std::string::npos) << refused[0];
  EXPECT_TRUE(form->DesignEnabledWhileRunning.empty());
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(form->btnDesign->Enabled());
}

// An application server whose every call fails, as when its connection is
// lost.
class TLostServer : public platform::AutoObject {
 public:
  // Every named method raises with its name; each takes exactly the given number of arguments.
  TLostServer() : AutoObject("Test.LostServer") {
    for (const auto& [name, count] :
         {std::pair{"Request1", 2}, std::pair{"ErrorDescript", 0}, std::pair{"UpdateStatus1", 3}})
      AddMethod(name, count, count, [name](std::vector<Variant>&) -> Variant {
        throw platform::EOleException(std::string(name) + ": the connection was lost", "Test");
      });
  }
};

// Everything the alert log holds, its daily files in order.
std::string AlertLogs() {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(VkMsg::GetAlertBasePath() + "/Log", error))
    if (entry.path().filename().string().starts_with("Alert_KORALGenerator_"))
      files.push_back(entry.path());
  // Sorting by file name puts the daily files in date order, so text appended later is at the end.
  std::sort(files.begin(), files.end());
  std::string text;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return text;
}

// A job the server could not take: the direct query goes on with "ERROR"
// and design says the refusal, as before, and the alert log has why.
TEST_F(ReportDesignTest, AJobTheServerCouldNotTakeLeavesItsReasonInTheAlertLog) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  TakeMessages();
  // Only the log text added after this point is searched.
  const size_t before = AlertLogs().size();
  form->AppServer = Variant{platform::DispatchPtr(std::make_shared<TLostServer>())};

  form->FailingRun = "磁盘已满";
  vcl::SimulateClick(form->btnQuery);
  EXPECT_EQ(TakeMessages(), Strings{"产生报表失败! 原因: \n磁盘已满"});
  form->FailingRun.reset();
  form->DesignEnabledWhileRunning.clear();
  vcl::SimulateClick(form->btnDesign);
  // One message for design: the refusal, without the server's reason, which could not be fetched.
  EXPECT_EQ(TakeMessages().size(), 1u);  // the refusal, without the server's reason
  EXPECT_TRUE(form->DesignEnabledWhileRunning.empty());
  EXPECT_TRUE(asked.empty());

  const std::string log = AlertLogs().substr(before);
  const std::string registering =
      "registering the job with the report server: EOleException: Request1: the connection was "
      "lost\r\n";
  // The registering line must appear twice, once for the query and once for design, each ending
  // with "\r\n".
  const size_t first = log.find(registering);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(registering, first + 1), std::string::npos) << "query and design: " << log;
  EXPECT_NE(log.find("asking the report server why it refused the job: EOleException: "
                     "ErrorDescript: the connection was lost\r\n"),
            std::string::npos)
      << log;
}

// Uses the installed designer: unchecks the unit-price column, sets a title, saves, and then
// expects the next direct query's outputs to follow that layout.
TEST_F(ReportDesignTest, TheDesignerSavesALayoutThatTheNextDirectQueryFollows) {
  // The installation's queue manager, not the recording one.
  platform::UnregisterObjectFactory("QueueManagerC.Class1");
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  form->sp03->edBegin()->SetText("2024/01/01");
  form->sp03->edFinal()->SetText("2024/01/31");
  form->chkHTML->SetChecked(true);
  form->chkViewClick(form->chkHTML);
  TakeMessages();

  vcl::SimulateClick(form->btnDesign);
  EXPECT_EQ(TakeMessages(), Strings{});
  QWidget* designer = nullptr;
  // The designer is found among the visible top-level widgets by its object name.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("frmReportDesigner") && w->isVisible()) designer = w;
  ASSERT_NE(designer, nullptr) << "the designer did not open";
  // The unit price left out, the report renamed, saved for the company.
  auto* list = designer->findChild<QListWidget*>(QStringLiteral("lstColumns"));
  ASSERT_NE(list, nullptr);
  const auto price = list->findItems(QStringLiteral("单价"), Qt::MatchExactly);
  ASSERT_EQ(price.size(), 1);
  price[0]->setCheckState(Qt::Unchecked);
  auto* title = designer->findChild<QLineEdit*>(QStringLiteral("edTitle"));
  ASSERT_NE(title, nullptr);
  // The title is typed character by character as key events so that the edit treats it as user
  // input.
  for (const QChar c : QStringLiteral("一月进货")) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(title, &key);
  }
  // Save, close, then process events so that closing completes before the query.
  designer->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
  designer->close();
  QApplication::processEvents();

  vcl::SimulateClick(form->btnQuery);
  TakeMessages();
  // opened[0] is the PDF and opened[1] the HTML, as a direct query opens them.
  ASSERT_EQ(opened.size(), 2u);
  std::ifstream in(opened[1]);
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only the table header between <thead> and </thead> is searched for the columns.
  const std::string head =
      html.substr(html.find("<thead>"), html.find("</thead>") - html.find("<thead>"));
  // The unit-price column is gone, the amount column is still there, and the title is the page's
  // heading.
  EXPECT_EQ(head.find(suitedb::U8(u8"<th>单价")), std::string::npos) << head;
  EXPECT_NE(head.find(suitedb::U8(u8"<th>金额")), std::string::npos) << head;
  EXPECT_NE(html.find(suitedb::U8(u8"<h2>一月进货</h2>")), std::string::npos);
  QPdfDocument pdf;
  // The title must also be on the PDF's first page; line breaks are removed first because the
  // extracted text may be broken across lines.
  ASSERT_EQ(pdf.load(QString::fromStdString(opened[0])), QPdfDocument::Error::None);
  EXPECT_TRUE(
      pdf.getAllText(0).text().remove(QLatin1Char('\n')).contains(QStringLiteral("一月进货")));
  // The saved layout table is dropped so that the other tests get the default layout.
  Db().Execute("DROP TABLE report_layout");  // the installation serves the other tests
}

// Host mode 3 runs design and closes the window; ResultCode is read before ProcessMessages lets
// the closed window free itself.
TEST_F(ReportDesignTest, AHostRequestForDesignOpensTheDesignerAndClosesTheWindow) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  TakeMessages();
  form->RunHostMode(3);
  EXPECT_EQ(form->ResultCode, 1);  // read before the closed window frees itself
  vcl::Application->ProcessMessages();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(TakeMessages(), Strings{});
  EXPECT_FALSE(vcl::IsLiveComponent(form) && form->Visible());
}

#if !VK_COMPAT_BUILD
// ---------------------------------------------------------------------------
// The web report.

// The browser the window asks for by class name, recording what it was told.
class TRecordingBrowser : public platform::AutoObject {
 public:
  // Each listed property records "name=value" when set and gives a null Variant when read;
  // Navigate records the address it is given.
  explicit TRecordingBrowser(std::vector<std::string>* said)
      : AutoObject("InternetExplorer.Application") {
    for (const char* name :
         {"Visible", "left", "top", "height", "width", "menubar", "addressbar", "toolbar"})
      AddProperty(
          name, [] { return Variant(); },
          [said, name](const Variant& v) { said->push_back(std::string(name) + "=" + Show(v)); });
    AddMethod("Navigate", 1, 1, [said](std::vector<Variant>& a) {
      said->push_back("Navigate " + platform::VarToStr(a[0]));
      return Variant();
    });
  }
};

// Web-report tests use the recording browser; TearDown restores the seeded site address so later
// tests find it.
class WebReportTest : public Pvqr82Test {
 protected:
  void SetUp() override {
    Pvqr82Test::SetUp();
    platform::RegisterObjectFactory("InternetExplorer.Application", [this] {
      return std::make_shared<TRecordingBrowser>(&browser);
    });
  }
  void TearDown() override {
    platform::UnregisterObjectFactory("InternetExplorer.Application");
    SetSite("http://127.0.0.1:8080/VrkWebReport");  // as seeded
    Pvqr82Test::TearDown();
  }
  // The company's web-report site.
  static void SetSite(const std::string& url) {
    // The site table is emptied and given one "MAIN" row with the given address.
    suitedb::Database db = suitedb::Database::Open(pilgarwc::test::Suite::Get().DatabaseFile());
    db.Execute("DELETE FROM web_site");
    db.Execute("INSERT INTO web_site (site_id, url) VALUES ('MAIN', ?)", {url});
  }
  std::vector<std::string> browser;
};

// The site answers one request with 200; the window must probe it, prepare the data under the
// page's main table, and then have the browser open the page's address.
TEST_F(WebReportTest, TheDataArePreparedAndThePageOpensInTheBrowser) {
  platform::test::TOneRequestServer site("200 OK", "<html></html>");
  SetSite(site.Url("/VrkWebReport"));
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  ASSERT_TRUE(form->btnWebDesign->Enabled());
  TakeMessages();
  suitedb::Database db = suitedb::Database::Open(pilgarwc::test::Suite::Get().DatabaseFile());

  vcl::SimulateClick(form->btnWebDesign);

  const std::string id = *db.QueryText("SELECT job_id FROM job ORDER BY seq DESC LIMIT 1", {});
  EXPECT_EQ(*db.QueryText("SELECT operation FROM job WHERE job_id = ?", {id}), "Request1");
  EXPECT_EQ(form->ResultCode, 1);
  EXPECT_EQ(form->ResultValue, Variant(id));
  // The data were prepared for the page, under the page's main table.
  const std::string table = "PVQR82" + id + id.substr(0, 8) + "0001" + form->DataType;
  EXPECT_TRUE(db.QueryText("SELECT name FROM sqlite_schema WHERE name = ?", {table}));
  // The page's address, key by key, in order.
  ASSERT_EQ(browser.size(), 9u) << testing::PrintToString(browser);
  EXPECT_EQ(Strings(browser.begin(), browser.begin() + 8),
            (Strings{"Visible=true", "left=0", "top=0", "height=720", "width=1024", "menubar=false",
                     "addressbar=false", "toolbar=false"}));
  const std::string url = browser[8].substr(std::string("Navigate ").size());
  const size_t query = url.find('?');
  ASSERT_NE(query, std::string::npos) << url;
  EXPECT_EQ(url.substr(0, query), site.Url("/VrkWebReport") + "/Server/ReportView.aspx");
  Strings keys;
  std::string sendKey;
  // Splits the query at each "&": when find gives npos, end becomes the size, and at = end + 1
  // ends the loop. SendKey's changing value is kept apart and listed by its name only.
  for (size_t at = query + 1; at <= url.size();) {
    const size_t end = std::min(url.find('&', at), url.size());
    const std::string pair = url.substr(at, end - at);
    if (pair.rfind("SendKey=", 0) == 0) sendKey = pair.substr(8);
    keys.push_back(pair.rfind("SendKey=", 0) == 0 ? "SendKey=" : pair);
    at = end + 1;
  }
  EXPECT_EQ(keys, (Strings{"UserID=DS", "CompanyID=VRK", "DbName=VRKDEMO", "Culture=zh-CHS",
                           "ReportID=PVQR82", "ExtName=" + form->DataType, "MainTable=" + table,
                           "IsPageBreak='N'", "SendKey="}));
  // SendKey must be 14 digits.
  EXPECT_TRUE(std::regex_match(sendKey, std::regex("[0-9]{14}"))) << sendKey;
  // The page was asked for before the browser opened it.
  EXPECT_EQ(site.Received().rfind("GET /VrkWebReport/Server/ReportView.aspx?UserID=DS&", 0), 0u)
      << site.Received();
  EXPECT_EQ(TakeMessages(), Strings{});
  EXPECT_TRUE(form->btnWebDesign->Enabled());
  EXPECT_EQ(form->ProgramKind, "R");
  EXPECT_TRUE(form->GenerateData);  // a direct query after it generates again
}

// The server is destroyed at the end of the block, so its address points at a port that no longer
// answers.
TEST_F(WebReportTest, ASiteThatCannotBeReachedOrFoundIsSaid) {
  std::string closed;
  {
    platform::test::TOneRequestServer gone("200 OK", "");
    closed = gone.Url("/VrkWebReport");
  }
  SetSite(closed);
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  TakeMessages();
  vcl::SimulateClick(form->btnWebDesign);
  const Strings unreachable = TakeMessages();
  ASSERT_EQ(unreachable.size(), 1u);
  EXPECT_EQ(unreachable[0].rfind("web报表网址配置不正确或无法访问！\n", 0), 0u) << unreachable[0];
  EXPECT_TRUE(browser.empty());
  EXPECT_TRUE(form->btnWebDesign->Enabled());

  // No site at all: said, and the report is not opened.
  suitedb::Database(suitedb::Database::Open(pilgarwc::test::Suite::Get().DatabaseFile()))
      .Execute("DELETE FROM web_site");
  vcl::SimulateClick(form->btnWebDesign);
  EXPECT_EQ(TakeMessages(), (Strings{"WebReportSiteUrl not Exists, Please Check the table "
                                     "WebReportConfig",
                                     "开启报表失败! "}));
  EXPECT_TRUE(browser.empty());
}

// With no browser object and VK_BROWSER not startable, the page goes to the system opener: a
// script that writes its first argument to asked.txt.
TEST_F(WebReportTest, WithoutABrowserTheSystemOpensThePage) {
  platform::test::TOneRequestServer site("200 OK", "<html></html>");
  SetSite(site.Url("/VrkWebReport"));
  platform::UnregisterObjectFactory("InternetExplorer.Application");
  platform::test::TTempFolder folder("webreport");
  const std::string asked = folder.Path() + "asked.txt";
  const std::string opener =
      folder.Write("opener.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + asked + "'\n");
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const platform::test::ScopedEnv use("VK_REPORT_OPENER", opener.c_str());
  // The installation's browser object cannot start a browser either.
  const platform::test::ScopedEnv noBrowser("VK_BROWSER", "/nonexistent/chromium");
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  TakeMessages();
  vcl::SimulateClick(form->btnWebDesign);
  // Waits up to 3000 × 20 ms = 60 s, since the opener may run after the click has returned.
  for (int i = 0; i < 3000 && !std::filesystem::exists(asked); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(asked);
  std::string url;
  std::getline(in, url);
  EXPECT_EQ(url.rfind(site.Url("/VrkWebReport") + "/Server/ReportView.aspx?UserID=DS&", 0), 0u)
      << url;
  EXPECT_EQ(TakeMessages(), Strings{});
}

// Neither the installation's browser object nor the system's opener can
// show the page: the failure says both reasons.
TEST_F(WebReportTest, WhenNoBrowserCanShowThePageTheMessageSaysWhy) {
  platform::test::TOneRequestServer site("200 OK", "<html></html>");
  SetSite(site.Url("/VrkWebReport"));
  platform::UnregisterObjectFactory("InternetExplorer.Application");
  platform::test::TTempFolder folder("webreport");
  const std::string failing = folder.Write(
      "browser.sh", "#!/bin/sh\necho \"$(basename \"$0\") cannot open display\" >&2\nexit 1\n");
  std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
  const platform::test::ScopedEnv settle("VK_OPENER_SETTLE", "60");
  const platform::test::ScopedEnv browser("VK_BROWSER", failing.c_str());
  const platform::test::ScopedEnv opener("VK_REPORT_OPENER", "/nonexistent/opener");
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  TakeMessages();
  vcl::SimulateClick(form->btnWebDesign);
  const Strings messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("开启报表失败! ", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("browser.sh ended with exit code 1: browser.sh cannot open display"),
            std::string::npos)
      << messages[0];
  EXPECT_NE(messages[0].find("cannot start /nonexistent/opener"), std::string::npos) << messages[0];
}
#endif

// ---------------------------------------------------------------------------
// Closing the window while an action runs.

// Escape (or the title bar's close button, or the host) while a direct
// query, a design or a web report runs: the window finishes the action and
// then closes and frees itself, never under its running code.
TEST_F(ReportDesignTest, ClosingTheWindowWhileAnActionRunsClosesItAfterTheAction) {
  // Closes the window at three moments of query, design and the web report, by Escape or a posted
  // WM_CLOSE; the action must still finish and the window must be freed afterwards.
  std::vector<std::string> browser;
#if !VK_COMPAT_BUILD
  platform::RegisterObjectFactory("InternetExplorer.Application", [&browser] {
    return std::make_shared<TRecordingBrowser>(&browser);
  });
#endif
  enum Moment { kAsRunStarts, kAsRunEnds, kInTheMessage };
  enum Way { kEscape, kCloseMessage };
  const struct {
    const char* action;
    Moment moment;
    Way way;
  } cases[] = {
    {"query", kAsRunStarts, kEscape},
    {"query", kAsRunStarts, kCloseMessage},
    {"query", kAsRunEnds, kEscape},
    {"query", kAsRunEnds, kCloseMessage},
    {"query", kInTheMessage, kEscape},
    {"design", kAsRunStarts, kEscape},
    {"design", kAsRunEnds, kCloseMessage},
#if !VK_COMPAT_BUILD
    {"web", kAsRunStarts, kEscape},
    {"web", kAsRunEnds, kCloseMessage},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.moment) + " " +
                 std::to_string(c.way));
    auto* form = OpenReport();
    ASSERT_TRUE(Initialized);
    form->Show();
    TakeMessages();
    opened.clear();
    asked.clear();
    browser.clear();
    // Escape goes to the active control (or the form when none has the focus); the other way posts
    // WM_CLOSE.
    const auto close = [form, way = c.way] {
      if (way == kEscape)
        vcl::SimulateKey(form->ActiveControl() ? form->ActiveControl() : form, vcl::VK_ESCAPE);
      else
        vcl::PostMessage(form, vcl::WM_CLOSE, 0, 0);
    };
    // AsRunStarts and AsRunEnds are hooks the window calls as a run starts and ends.
    if (c.moment == kAsRunStarts) form->AsRunStarts = close;
    if (c.moment == kAsRunEnds) form->AsRunEnds = close;
    // For kInTheMessage the run fails, so a message is shown; OnMessage closes while it is showing
    // and pumps messages so that the close is seen at once.
    if (c.moment == kInTheMessage) {
      form->FailingRun = "磁盘已满";
      OnMessage = [&close] {
        close();
        vcl::Application->ProcessMessages();
      };
    }
    const std::string action = c.action;
    // The web report's site answers its one probe.
    std::optional<platform::test::TOneRequestServer> site;
    if (action == "web") {
      site.emplace("200 OK", "<html></html>");
      suitedb::Database db = Db();
      db.Execute("DELETE FROM web_site");
      db.Execute("INSERT INTO web_site (site_id, url) VALUES ('MAIN', ?)",
                 {site->Url("/VrkWebReport")});
    }
    vcl::TButton* button = action == "query" ? form->btnQuery : form->btnDesign;
#if !VK_COMPAT_BUILD
    if (action == "web") button = form->btnWebDesign;
#endif
    vcl::SimulateClick(button);
    // The action went to its end.
    const size_t outputs = action == "query" && c.moment != kInTheMessage ? 1 : 0;
    EXPECT_EQ(opened.size(), outputs);
    EXPECT_EQ(asked.size(), action == "design" ? 1u : 0u);
    EXPECT_EQ(browser.size(), action == "web" ? 9u : 0u);
    // After the pending messages are handled, the window must no longer exist.
    vcl::Application->ProcessMessages();
    EXPECT_FALSE(vcl::IsLiveComponent(form));
    OnMessage = nullptr;
  }
#if !VK_COMPAT_BUILD
  platform::UnregisterObjectFactory("InternetExplorer.Application");
#endif
  // The seeded site address is put back for the other tests.
  suitedb::Database db = Db();
  db.Execute("DELETE FROM web_site");
  db.Execute("INSERT INTO web_site (site_id, url) VALUES ('MAIN', ?)",
             {std::string("http://127.0.0.1:8080/VrkWebReport")});
}

// ---------------------------------------------------------------------------
// Exit checks.

TEST_F(Pvqr82Test, PlantAndCurrencyAreCheckedOnExit) {
  // Exit checks for ed05 and ed06: "   " is checked like any code and refused, "usd" is refused
  // while "USD" passes, and an empty code passes.
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  TakeMessages();
  const Strings refused = {"输入的代码不存在，请重新输入！"};
  struct Case {
    const char* Edit;
    const char* Code;
    bool Error;
  } cases[] = {
      {"ed05", "P01", false}, {"ed05", "P99", true}, {"ed05", "", false}, {"ed05", "   ", true},
      {"ed06", "USD", false}, {"ed06", "usd", true}, {"ed06", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Edit) + " '" + c.Code + "'");
    // The edit is found by its name on the form.
    auto* edit = dynamic_cast<vcl::TEdit*>(form->FindComponent(c.Edit));
    // Elsewhere first, leaving both code edits empty.
    form->ed05->SetText("");
    form->ed06->SetText("");
    form->sp04->edBegin()->SetFocus();
    TakeMessages();
    // InputError is set to the opposite of what is expected, so the check must set or clear it
    // itself.
    form->InputError = !c.Error;
    edit->SetText(c.Code);
    if (edit == form->ed05)
      form->ed05Exit(edit);
    else
      form->ed06Exit(edit);
    EXPECT_EQ(form->InputError, c.Error);
    EXPECT_EQ(TakeMessages(), c.Error ? refused : Strings{});
    if (c.Error) {
      // A refused code keeps the focus in its edit, with the whole code selected.
      EXPECT_EQ(form->ActiveControl(), edit);
      EXPECT_EQ(edit->SelText(), c.Code);
    }
  }
}

// With the focus on Cancel, ed05's exit does not check in the current build; when VK_COMPAT_BUILD
// is set it checks and refuses "P99" with one message.
TEST_F(Pvqr82Test, LeavingForCancelIsNotCheckedInTheCurrentBuild) {
  auto* form = OpenReport();
  ASSERT_TRUE(Initialized);
  form->Show();
  TakeMessages();
  form->ed05->SetText("P99");
  form->btnCancel->SetFocus();
  form->ed05Exit(form->ed05);
  // The earlier generation checks whatever has the focus.
  EXPECT_EQ(form->InputError, VK_COMPAT_BUILD != 0);
  EXPECT_EQ(TakeMessages().size(), VK_COMPAT_BUILD ? 1u : 0u);
}

// SchemeOpened checks ed05 and then ed06: the last check decides InputError and the focus, so a
// refused plant followed by a known currency ends with no error and the focus left in ed05.
TEST_F(Pvqr82Test, AnOpenedSchemeRunsBothChecksPlantFirst) {
  struct Case {
    const char* Plant;
    const char* Currency;
    size_t Messages;
    bool Error;
    const char* Focused;
  } cases[] = {
      {"P99", "XXX", 2, true, "ed06"},   // both wrong: the currency's check runs last
      {"P99", "USD", 1, false, "ed05"},  // the currency's check clears the error flag
      {"P01", "XXX", 1, true, "ed06"},
      {"P01", "", 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Plant) + "/" + c.Currency);
    auto* form = OpenReport();
    ASSERT_TRUE(Initialized);
    form->Show();
    form->sp04->edBegin()->SetFocus();
    TakeMessages();
    form->ed05->SetText(c.Plant);
    form->ed06->SetText(c.Currency);
    form->SchemeOpened();
    EXPECT_EQ(TakeMessages().size(), c.Messages);
    EXPECT_EQ(form->InputError, c.Error);
    // An empty Focused means the focus is not checked.
    if (*c.Focused) {
      EXPECT_EQ(form->ActiveControl()->Name(), c.Focused);
    }
  }
}

}  // namespace
}  // namespace ReportTest
