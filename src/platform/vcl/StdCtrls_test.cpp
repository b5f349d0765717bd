/*
 * Tests the Qt-backed standard controls. Each test builds controls on the fixture's form, either
 * through Add or by creating them owned by the form and parenting them by hand. It then drives
 * them through property setters, simulated keys and clicks, sent Qt events or Windows-style
 * messages, and checks both the control's own view and the Qt widget reached through Handle().
 * Recorder() hooked to an event appends the control's name to the fixture's log, so log.Count()
 * and log.entries show how often an event ran and for whom. Text crosses the layer as bytes in the
 * code page of the font's charset, so expected texts are encoded with WideToBytes. The second
 * namespace block derives two controls from layer classes to show that custom painting, clicks and
 * accelerators reach overrides.
 */
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Simulate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/test/Fixture.h"

namespace vcl {
namespace {

using test::FormFixture;

// Builds the QString from a UTF-16 literal, so widget texts can be compared with the characters
// themselves rather than with code-page bytes.
QString Widen(const char16_t* s) { return QString::fromUtf16(s); }

// Types text the way an input method commits it.
void Commit(QWidget* w, const QString& text) {
  // An input method event carrying only a commit string inserts text without any key events, which
  // is how ideographs reach the widget; sendEvent delivers it before Commit returns.
  QInputMethodEvent e;
  e.setCommitString(text);
  QApplication::sendEvent(w, &e);
}

class EditTest : public FormFixture {};

// Trace: the first SetText counts 1 and the repeat counts nothing. Each typed character is its own
// change, so "de" brings the count to 3, and Clear brings it to 4. Modified stays false after code
// changes and turns true only after typing.
TEST_F(EditTest, OnChangeRunsForCodeAndUserChangesOncePerChange) {
  auto* ed = Add<TEdit>("ed05");
  ed->OnChange = Recorder();
  ed->SetText("abc");
  ed->SetText("abc");  // same text: nothing
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_FALSE(ed->Modified());
  ed->SetFocus();
  ed->SetSelStart(3);
  SimulateText(ed, "de");
  EXPECT_EQ(ed->Text(), "abcde");
  EXPECT_EQ(log.Count(), 3u);
  EXPECT_TRUE(ed->Modified());
  ed->Clear();
  EXPECT_EQ(log.Count(), 4u);
  EXPECT_EQ(qobject_cast<QLineEdit*>(ed->Handle())->text(), "");
}

// GB2312 gives code page 936, where each of the two ideographs takes two bytes, so the commit
// fills MaxLength 4 exactly; the following "x" would make five bytes and is refused.
TEST_F(EditTest, MaxLengthCountsBytesAndRefusesTypingPastIt) {
  auto* ed = Add<TEdit>();
  ed->Font()->SetCharset(platform::GB2312_CHARSET);
  ed->SetMaxLength(4);
  ed->SetFocus();
  Commit(ed->Handle(), Widen(u"中文"));  // four bytes in GB
  EXPECT_EQ(ed->Text(), platform::WideToBytes(u"中文", 936));
  SimulateText(ed, "x");
  EXPECT_EQ(ed->Text().size(), 4u);
}

// Pairs a font charset with the code page WideToBytes must use to produce bytes that this charset
// decodes.
struct CharsetCase {
  int charset;
  int codePage;
};
const CharsetCase kCharsets[] = {{platform::GB2312_CHARSET, 936},
                                 {platform::CHINESEBIG5_CHARSET, 950}};

TEST_F(EditTest, TextsAreShownAndReadBackThroughTheFontCharset) {
  for (const CharsetCase& c : kCharsets) {
    SCOPED_TRACE(c.codePage);
    auto* ed = Add<TEdit>();
    auto* label = Add<TLabel>();
    ed->Font()->SetCharset(c.charset);
    label->Font()->SetCharset(c.charset);
    // The same literal gives different byte strings under 936 and 950, and each must decode back
    // to the same characters in both widgets.
    std::string bytes = platform::WideToBytes(u"中文資料", c.codePage);
    ed->SetText(bytes);
    label->SetCaption(bytes);
    EXPECT_EQ(qobject_cast<QLineEdit*>(ed->Handle())->text(), Widen(u"中文資料"));
    EXPECT_EQ(qobject_cast<QLabel*>(label->Handle())->text(), Widen(u"中文資料"));
    // What the user types comes back in the same code page.
    ed->Clear();
    Commit(ed->Handle(), Widen(u"條件"));
    EXPECT_EQ(ed->Text(), platform::WideToBytes(u"條件", c.codePage));
  }
}

// The control stores bytes and the widget shows them decoded through the current charset. Big5
// bytes read as GB come out as other characters, and switching the charset decodes the stored
// bytes anew without changing them.
TEST_F(EditTest, ChangingTheCharsetShowsTheSameBytesDecodedAnew) {
  auto* ed = Add<TEdit>();
  ed->Font()->SetCharset(platform::GB2312_CHARSET);
  std::string big5 = platform::WideToBytes(u"資料", 950);
  ed->SetText(big5);
  QString shownAsGb = qobject_cast<QLineEdit*>(ed->Handle())->text();
  EXPECT_NE(shownAsGb, Widen(u"資料"));
  ed->Font()->SetCharset(platform::CHINESEBIG5_CHARSET);
  EXPECT_EQ(qobject_cast<QLineEdit*>(ed->Handle())->text(), Widen(u"資料"));
  EXPECT_EQ(ed->Text(), big5);  // the bytes are untouched
}

TEST_F(EditTest, ParentFontFlowsDownUntilAControlSetsItsOwn) {
  auto* box = Add<TGroupBox>();
  auto* ed = new TEdit(form);
  ed->SetParent(box);
  form->Font()->SetName("SimSun");
  EXPECT_EQ(ed->Font()->Name(), "SimSun");
  // Setting the edit's own height turns ParentFont off, so the later font change reaches the box
  // but not the edit, which keeps the name it had inherited.
  ed->Font()->SetHeight(-20);
  EXPECT_FALSE(ed->ParentFont());
  form->Font()->SetName("Tahoma");
  EXPECT_EQ(box->Font()->Name(), "Tahoma");
  EXPECT_EQ(ed->Font()->Name(), "SimSun");
}

// Compares each widget's font and Window palette colour with the panel's before and after the
// panel shrinks its font by 7 and turns red. Followers must track the panel, while the keeper's
// widget keeps the old values.
TEST_F(EditTest, WidgetsFollowTheirParentsFontAndColourExactlyWhenTheirControlsDo) {
  auto* panel = Add<TPanel>();
  struct Child {
    TControl* control;
    bool follows;
  };
  auto* follower = new TLabel(form);
  follower->SetParent(panel);
  auto* combo = new TComboBox(form);
  combo->SetParent(panel);
  // The combo box is told explicitly to follow its parent's colour; the follower label gets no
  // such call and still must follow.
  combo->SetParentColor(true);
  // Made like its parent, then told to keep its own font and colour.
  auto* keeper = new TLabel(form);
  keeper->SetParent(panel);
  keeper->SetParentFont(false);
  keeper->SetParentColor(false);
  const Child children[] = {{follower, true}, {combo, true}, {keeper, false}};
  const QFont oldFont = panel->Font()->ToQFont();
  const QColor oldColor = ToQColor(panel->Color());
  for (const Child& c : children) {
    ASSERT_TRUE(c.control->HandleAllocated());
    EXPECT_EQ(c.control->Handle()->font(), oldFont) << c.control->ClassName();
    EXPECT_EQ(c.control->Handle()->palette().color(QPalette::Window), oldColor);
  }
  panel->Font()->SetHeight(panel->Font()->Height() - 7);
  panel->SetColor(clRed);
  for (const Child& c : children) {
    SCOPED_TRACE(c.control->ClassName());
    // The keeper's expected font is its own control's font, and the next check requires that font
    // to still equal the panel's old one.
    const QFont font = (c.follows ? panel : c.control)->Font()->ToQFont();
    EXPECT_EQ(c.control->Handle()->font(), font);
    EXPECT_EQ(c.control->Handle()->font() == oldFont, !c.follows);
    EXPECT_EQ(c.control->Handle()->palette().color(QPalette::Window),
              c.follows ? QColor(Qt::red) : oldColor);
    EXPECT_EQ(c.control->Color(), c.follows ? clRed : clBtnFace);
  }
}

// A control with a colour of its own shows it through the palette its
// widget inherits while that palette shows it already; whatever later
// changes what it inherits, it goes on showing its own colour.
TEST_F(EditTest, AControlKeepsItsOwnColourWhenWhatItShowsItThroughChanges) {
  struct Parts {
    TPanel* panel;
    TPanel* other;
    TGroupBox* box;  // on the panel, following its colour
  };
  // Captureless lambdas convert to the plain function pointer in change, so each case is just a
  // label plus an action on the parts.
  struct Case {
    const char* what;
    void (*change)(const Parts&);
  };
  const Case cases[] = {
      {"the panel's colour changes", [](const Parts& p) { p.panel->SetColor(clRed); }},
      {"the box moves to a panel of another colour",
       [](const Parts& p) { p.box->SetParent(p.other); }},
      {"the panel's widget is made again, then its colour changes",
       [](const Parts& p) {
         p.panel->RecreateWnd();
         p.panel->SetColor(clRed);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh panels are made for every case and freed at the end of the pass, so no case sees
    // another case's changes.
    Parts p{Add<TPanel>(), Add<TPanel>(), new TGroupBox(form)};
    p.other->SetColor(clYellow);
    p.box->SetParent(p.panel);
    p.box->SetParentColor(true);
    // A form-owned label with ParentColor off keeps clBtnFace as its own colour while its widget
    // still inherits a palette from the parent.
    auto keeper = [&](TWinControl* parent) {
      auto* label = new TLabel(form);
      label->SetParent(parent);
      label->SetParentColor(false);
      return label;
    };
    TLabel* keepers[] = {keeper(p.panel), keeper(p.box)};
    // Precondition: before the change, each parent already shows clBtnFace, so a keeper's own
    // colour matches what it inherits; this is the situation the change must not disturb.
    for (TLabel* k : keepers)
      ASSERT_EQ(k->Handle()->palette().color(QPalette::Window), ToQColor(clBtnFace));
    c.change(p);
    for (TLabel* k : keepers) {
      EXPECT_EQ(k->Color(), clBtnFace);
      EXPECT_EQ(k->Handle()->palette().color(QPalette::Window), ToQColor(clBtnFace));
    }
    // The box still follows its parent's colour, so its widget must show its Color whatever the
    // case changed.
    EXPECT_EQ(p.box->Handle()->palette().color(QPalette::Window), ToQColor(p.box->Color()));
    p.panel->Free();
    p.other->Free();
  }
}

TEST_F(EditTest, HintsShowTheirShortPartWhileHintsAreOn) {
  auto* ed = Add<TEdit>("edPrintDate");
  // Only the part before '|' appears in the tooltip, and only while both the application's and the
  // control's ShowHint are on.
  ed->SetHint("[F2] date|Pick a date");
  ed->SetShowHint(true);
  QWidget* w = ed->Handle();
  auto ask = [&] {
    // A ToolTip help event at local (2,2) with the matching global point is what makes Qt decide
    // whether to show a tooltip.
    QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w, &e);
  };
  Application->SetShowHint(false);
  ask();
  EXPECT_FALSE(QToolTip::isVisible());
  Application->SetShowHint(true);
  ed->SetShowHint(false);
  ask();
  EXPECT_FALSE(QToolTip::isVisible());
  ed->SetShowHint(true);
  ask();
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), "[F2] date");
  // Hidden here so a visible tooltip does not carry over into later tests.
  QToolTip::hideText();
}

class CheckBoxTest : public FormFixture {};

// OnClick runs only when Checked actually changes, so the repeated true adds nothing. With clicks
// disabled, the state and the widget still change but OnClick stays silent.
TEST_F(CheckBoxTest, OnClickRunsWhenCheckedChangesFromCode) {
  auto* box = Add<TCheckBox>("chkNotify");
  box->OnClick = Recorder();
  box->SetChecked(true);
  box->SetChecked(true);
  EXPECT_EQ(log.Count(), 1u);
  box->SetClicksDisabled(true);
  box->SetChecked(false);
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_FALSE(box->Checked());
  EXPECT_TRUE(qobject_cast<QCheckBox*>(box->Handle())->checkState() == Qt::Unchecked);
}

// With AllowGrayed, clicks starting from unchecked cycle grayed, checked, unchecked; without it
// they just toggle. Each click runs OnClick, so the count is 3 per case.
TEST_F(CheckBoxTest, UserClicksAdvanceTheStateThroughGrayedWhenAllowed) {
  struct Case {
    bool allowGrayed;
    TCheckBoxState expected[3];
  };
  const Case cases[] = {{true, {cbGrayed, cbChecked, cbUnchecked}},
                        {false, {cbChecked, cbUnchecked, cbChecked}}};
  for (const Case& c : cases) {
    auto* box = Add<TCheckBox>();
    box->SetAllowGrayed(c.allowGrayed);
    box->OnClick = Recorder();
    // Both cases share the fixture's log, so it is emptied before counting each one.
    log.entries.clear();
    for (TCheckBoxState expected : c.expected) {
      SimulateClick(box);
      EXPECT_EQ(box->State(), expected);
    }
    EXPECT_EQ(log.Count(), 3u);
  }
  // A press and release sent as messages click it too.
  auto* box = Add<TCheckBox>();
  // Perform hands the messages straight to the control; a down followed by an up counts as one
  // click, taking a new box from unchecked to checked.
  box->Perform(WM_LBUTTONDOWN, 0, 0);
  box->Perform(WM_LBUTTONUP, 0, 0);
  EXPECT_TRUE(box->Checked());
}

// Only radio buttons sharing a parent uncheck each other, so the one in the other group box stays
// checked. TabStop moves to whichever sibling is checked.
TEST_F(CheckBoxTest, RadioButtonsUncheckTheirSiblingsOnly) {
  auto* panel = Add<TGroupBox>();
  auto* other = Add<TGroupBox>();
  std::vector<TRadioButton*> rb;
  for (int i = 0; i < 3; ++i) {
    auto* r = new TRadioButton(form);
    r->SetName("rb" + std::to_string(i));
    r->SetParent(panel);
    r->OnClick = Recorder();
    rb.push_back(r);
  }
  auto* outside = new TRadioButton(form);
  outside->SetParent(other);
  outside->SetChecked(true);
  rb[0]->SetChecked(true);
  rb[2]->SetChecked(true);
  EXPECT_FALSE(rb[0]->Checked());
  EXPECT_TRUE(rb[2]->Checked());
  EXPECT_TRUE(outside->Checked());
  EXPECT_TRUE(rb[2]->TabStop());
  EXPECT_FALSE(rb[0]->TabStop());
  SimulateClick(rb[1]);
  EXPECT_TRUE(rb[1]->Checked());
  EXPECT_FALSE(rb[2]->Checked());
  // Clicks for checking only; unchecking runs nothing.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"rb0", "rb2", "rb1"}));
}

class ComboTest : public FormFixture {};

// Items text is split at CRLF into three items. Setting ItemIndex from code runs no OnChange.
TEST_F(ComboTest, CodeChangesRunNoOnChangeUserPicksDo) {
  auto* cbo = Add<TComboBox>("cbo07");
  cbo->OnChange = Recorder();
  cbo->Items()->SetText("RMB\r\nUSD\r\nHKD");
  cbo->SetItemIndex(1);
  EXPECT_EQ(cbo->Text(), "USD");
  EXPECT_TRUE(log.entries.empty());
  auto* q = qobject_cast<QComboBox*>(cbo->Handle());
  EXPECT_EQ(q->count(), 3);
  // setCurrentIndex alone would be a code change; emitting activated as well makes it count as a
  // user's pick.
  q->setCurrentIndex(2);
  emit q->activated(2);  // what a user's pick sends
  EXPECT_EQ(cbo->ItemIndex(), 2);
  EXPECT_EQ(cbo->Text(), "HKD");
  EXPECT_EQ(log.Count(), 1u);
  // Converting the items keeps the selection; dropping the selected one clears it.
  cbo->Items()->SetText("rmb\r\nusd\r\nhkd");
  EXPECT_EQ(cbo->ItemIndex(), 2);
  cbo->Items()->Delete(2);
  EXPECT_EQ(cbo->ItemIndex(), -1);
  EXPECT_EQ(cbo->ItemIndex(), q->currentIndex());
}

// In the default style, text that is not an item is kept with ItemIndex -1. In a list style, "b"
// selects item 1 and "zz" clears both index and text; switching between list styles keeps the
// index and leaves the widget non-editable.
TEST_F(ComboTest, StylesDecideWhetherTextIsFreeOrAnItem) {
  auto* cbo = Add<TComboBox>();
  cbo->Items()->SetText("a\r\nb");
  cbo->SetText("zz");
  EXPECT_EQ(cbo->Text(), "zz");
  EXPECT_EQ(cbo->ItemIndex(), -1);
  cbo->SetStyle(csOwnerDrawVariable);  // a list style: text must be an item
  cbo->SetText("b");
  EXPECT_EQ(cbo->ItemIndex(), 1);
  cbo->SetText("zz");
  EXPECT_EQ(cbo->ItemIndex(), -1);
  EXPECT_EQ(cbo->Text(), "");
  cbo->SetItemIndex(0);
  cbo->SetStyle(csOwnerDrawFixed);
  EXPECT_EQ(cbo->ItemIndex(), 0);
  EXPECT_FALSE(qobject_cast<QComboBox*>(cbo->Handle())->isEditable());
  EXPECT_EQ(qobject_cast<QComboBox*>(cbo->Handle())->currentIndex(), 0);
}

class MemoTest : public FormFixture {};

// Text joins Lines with CRLF, and each Add runs OnChange once. Caret {6,1} is column 6 of the
// zero-based second line, the end of "second", so Return opens a third line that receives "x". The
// widget itself holds LF breaks.
TEST_F(MemoTest, LinesAndTextStayOneAndEnterBreaksTheLine) {
  auto* memo = Add<TMemo>();
  memo->OnChange = Recorder();
  memo->Lines()->Add("first");
  memo->Lines()->Add("second");
  EXPECT_EQ(memo->Text(), "first\r\nsecond");
  EXPECT_EQ(log.Count(), 2u);
  memo->SetFocus();
  memo->SetCaretPos({6, 1});
  EXPECT_EQ(memo->CaretPos(), (TPoint{6, 1}));
  SimulateKey(memo, VK_RETURN);
  SimulateText(memo, "x");
  EXPECT_EQ(memo->Lines()->Count(), 3);
  EXPECT_EQ(memo->Lines()->Get(2), "x");
  EXPECT_EQ(memo->CaretPos().Y, 2);
  EXPECT_EQ(qobject_cast<QPlainTextEdit*>(memo->Handle())->toPlainText(), "first\nsecond\nx");
}

class ButtonTest : public FormFixture {};

TEST_F(ButtonTest, AButtonSetsTheFormsModalResultBeforeItsHandler) {
  auto* btn = Add<TButton>("btnCancel");
  // The form's ModalResult must already be mrCancel when OnClick runs, which the handler records
  // through seen.
  btn->SetModalResult(mrCancel);
  int seen = -1;
  struct Seen {
    TForm* form;
    int* seen;
    void Click(TObject*) { *seen = form->ModalResult(); }
  } s{form, &seen};
  // MakeEvent binds Seen::Click to s, so s must outlive the click below.
  btn->OnClick = MakeEvent<&Seen::Click>(&s);
  btn->Perform(WM_LBUTTONDOWN, 0, 0);
  btn->Perform(WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(seen, mrCancel);
}

class SpinTest : public FormFixture {};

// Trace: 40 clamps to 31 and -3 to 1, giving two OnChange runs. From "1a2-" only digits and the
// minus sign are typed, and "12-" does not parse, so Value falls back to MinValue 1. VK_UP steps 7
// to 8, and equal limits leave 500 unclamped.
TEST_F(SpinTest, ValueIsClampedAndOnlyNumberCharactersAreTyped) {
  auto* se = Add<TSpinEdit>("seDay1");
  se->SetMinValue(1);
  se->SetMaxValue(31);
  se->OnChange = Recorder();
  se->SetValue(40);
  EXPECT_EQ(se->Text(), "31");
  se->SetValue(-3);
  EXPECT_EQ(se->Value(), 1);
  EXPECT_EQ(log.Count(), 2u);
  se->SetFocus();
  se->SetText("");
  SimulateText(se, "1a2-");
  EXPECT_EQ(se->Text(), "12-");
  EXPECT_EQ(se->Value(), 1);  // not a number: MinValue
  se->SetText("7");
  SimulateKey(se, VK_UP);
  EXPECT_EQ(se->Value(), 8);
  // Equal limits mean none.
  se->SetMaxValue(1);
  se->SetValue(500);
  EXPECT_EQ(se->Value(), 500);
}

// The two buttons sit stacked inside the edit's right edge, clear of the
// text, follow the edit's size and step the value (not when read-only).
TEST_F(SpinTest, ButtonsAreStackedAtTheRightEdgeAndStepTheValue) {
  auto* se = Add<TSpinEdit>("seCopies");
  se->SetBounds(10, 10, 70, 22);
  se->SetValue(12);
  auto* edit = qobject_cast<QLineEdit*>(se->Handle());
  ASSERT_NE(edit, nullptr);
  // The spin buttons are QToolButton children of the line edit, found by their object names.
  auto* up = edit->findChild<QToolButton*>("SpinUp");
  auto* down = edit->findChild<QToolButton*>("SpinDown");
  ASSERT_NE(up, nullptr);
  ASSERT_NE(down, nullptr);
  for (int width : {70, 200}) {
    se->SetWidth(width);
    // Processing events lets the resize reposition the buttons before their geometry is read.
    QApplication::processEvents();
    SCOPED_TRACE(width);
    EXPECT_EQ(up->x(), down->x());
    EXPECT_LE(up->geometry().right(), width - 1);
    // Together with the previous check, this keeps the buttons' right edge within 3 pixels of the
    // widget's right side at both widths.
    EXPECT_GE(up->geometry().right(), width - 4);
    EXPECT_EQ(up->geometry().bottom() + 1, down->y());
    EXPECT_LE(down->geometry().bottom(), se->Height() - 1);
    EXPECT_LE(up->width(), 16);
    // The text ends before the buttons begin.
    EXPECT_GE(edit->textMargins().right(), up->width());
  }
  // Each click steps by one: 12 to 13, then twice down to 11. Once read-only, a click leaves 11.
  up->click();
  EXPECT_EQ(se->Value(), 13);
  down->click();
  down->click();
  EXPECT_EQ(se->Value(), 11);
  se->SetReadOnly(true);
  up->click();
  EXPECT_EQ(se->Value(), 11);
}

// The group box as the platform draws it: the inside in the box's own
// colour (a control of that colour inside does not stand out), the etched
// frame's top line through the middle of the caption, the caption from
// x = 8 on the box's colour.
TEST_F(EditTest, GroupBoxDrawsTheCaptionOverItsEtchedFrame) {
  auto* group = Add<TGroupBox>("grpGenTime");
  group->SetBounds(10, 10, 200, 100);
  group->SetCaption("WWW");
  const QImage image = group->Handle()->grab().toImage();
  // Masking with 0xFFFFFF drops alpha, so pixels compare by RGB alone.
  const QRgb face = ToQColor(clBtnFace).rgb() & 0xFFFFFF;
  const QRgb shadow = ToQColor(clBtnShadow).rgb() & 0xFFFFFF;
  const QRgb highlight = ToQColor(clBtnHighlight).rgb() & 0xFFFFFF;
  auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
  // The frame's top line sits at half the font height minus one; the shadow row is drawn there and
  // the highlight row just below.
  const int top = QFontMetrics(group->Font()->ToQFont()).height() / 2 - 1;
  // The probes check that the inside shows the face colour, the top line right of the caption
  // shows shadow over highlight, and the left edge at x 0/1 and the bottom rows 98/99 of the
  // 100-pixel box do the same.
  EXPECT_EQ(at(100, 60), face);
  EXPECT_EQ(at(190, top), shadow);
  EXPECT_EQ(at(190, top + 1), highlight);
  EXPECT_EQ(at(0, 60), shadow);
  EXPECT_EQ(at(1, 60), highlight);
  EXPECT_EQ(at(100, 98), shadow);
  EXPECT_EQ(at(100, 99), highlight);
  // The caption interrupts the top line; its ink starts at x = 8.
  int firstInk = -1;
  // Scans columns 2 to 59 across the caption band for the first pixel that is neither face, shadow
  // nor highlight; that pixel is caption ink.
  for (int x = 2; x < 60 && firstInk < 0; ++x)
    for (int y = 0; y < top * 2 + 2; ++y)
      if (at(x, y) != face && at(x, y) != shadow && at(x, y) != highlight) {
        firstInk = x;
        break;
      }
  EXPECT_GE(firstInk, 8);
  EXPECT_LE(firstInk, 10);
  EXPECT_EQ(at(5, top), shadow);  // the line before the caption
  EXPECT_NE(at(8, top), shadow);  // the caption's ground
}

// The focused button, bit button, radio button and check box show a focus
// mark: their picture differs from the one they show without the focus.
TEST_F(EditTest, TheFocusedButtonShowsAFocusMark) {
  // The other edit takes the focus away, so each control is grabbed unfocused, then focused, then
  // unfocused again.
  auto* other = Add<TEdit>("edOther");
  other->SetBounds(10, 200, 100, 21);
  auto* button = Add<TButton>("btnOK");
  auto* bitButton = Add<TBitBtn>("btnQuery");
  auto* radio = Add<TRadioButton>("rbDay");
  auto* check = Add<TCheckBox>("cbAll");
  const std::vector<TButtonControl*> controls{button, bitButton, radio, check};
  for (size_t i = 0; i < controls.size(); ++i) {
    // Controls are stacked 40 pixels apart so they do not overlap.
    controls[i]->SetBounds(10, 10 + 40 * static_cast<int>(i), 90, 25);
    controls[i]->SetText("确定");
  }
  radio->SetChecked(true);
  for (TButtonControl* c : controls) {
    SCOPED_TRACE(c->Name());
    other->SetFocus();
    const QImage unfocused = c->Handle()->grab().toImage();
    c->SetFocus();
    ASSERT_TRUE(c->Focused());
    const QImage focused = c->Handle()->grab().toImage();
    EXPECT_NE(focused, unfocused);
    other->SetFocus();
    // The grab after the focus leaves must equal the first one, so no focus mark is left behind.
    EXPECT_EQ(c->Handle()->grab().toImage(), unfocused);  // the mark goes with the focus
  }
}

// Disabled edits and labels show their text in the grey-text colour, not
// in their font's colour (black here).
TEST_F(EditTest, DisabledTextsAreGrey) {
  auto* ed = Add<TEdit>("ed05");
  auto* label = Add<TLabel>("lbl05");
  ed->SetBounds(10, 10, 120, 22);
  label->SetBounds(10, 40, 120, 16);
  for (TControl* c : std::vector<TControl*>{ed, label}) {
    c->Font()->SetColor(clBlack);
    c->SetText("WWWW");
    c->SetEnabled(false);
  }
  for (TControl* c : std::vector<TControl*>{ed, label}) {
    SCOPED_TRACE(c->Name());
    const QImage image = c->Handle()->grab().toImage();
    // Grey ink is no darker than clGrayText (128); black ink is.
    int greyInk = 0, blackInk = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        // HSV value: below 100 counts as black ink and 100 to 170 as grey; the light background is
        // above both and is not counted.
        const int value = image.pixelColor(x, y).value();
        if (value < 100)
          ++blackInk;
        else if (value <= 170)
          ++greyInk;
      }
    EXPECT_GT(greyInk, 10);
    EXPECT_EQ(blackInk, 0);
  }
}

// A label measures its caption in its own font: the same caption in a
// larger or bold font is wider, and the first font gives the first size.
TEST_F(EditTest, LabelMeasuresItsCaptionInItsFont) {
  // The label sizes itself automatically. Going back to -12 must restore exactly the first width,
  // bold must widen it, and "WWWW" must be wider than "iiii".
  auto* label = Add<TLabel>("lblDate");
  label->SetCaption("制表日期");
  label->Font()->SetHeight(-12);
  const int small = label->Width();
  const int smallHeight = label->Height();
  label->Font()->SetHeight(-20);
  EXPECT_GT(label->Width(), small);
  EXPECT_GT(label->Height(), smallHeight);
  label->Font()->SetHeight(-12);
  EXPECT_EQ(label->Width(), small);
  label->Font()->SetStyle(FontStyle(fsBold));
  EXPECT_GT(label->Width(), small);
  label->Font()->SetStyle(0);
  label->SetCaption("iiii");
  const int narrow = label->Width();
  label->SetCaption("WWWW");
  EXPECT_GT(label->Width(), narrow);
}

// Lines of ideographs, full-width punctuation and digits are measured from
// their characters' advances: the width must be the shaped line's, in the
// fonts and sizes the windows use, and new texts of known characters too.
TEST_F(EditTest, ALabelOfIdeographsAndDigitsIsAsWideAsItsShapedLine) {
  auto* label = Add<TLabel>("lblMessage");
  label->Font()->SetName("宋体");
  label->Font()->SetCharset(platform::GB2312_CHARSET);
  // QtText decodes caption bytes through the charset; this confirms decoding works before any
  // widths are compared.
  ASSERT_EQ(label->QtText("制表"), QString::fromUtf16(u"制表"));
  const char* captions[] = {
      "作业已提交，作业编号：0000001620261211142104",
      "作业已提交，作业编号：0000001720261211142105",
      "１２３　制表日期：2024 01 31",
      "进货单明细表（示范账套）",
      "0123456789",
  };
  // Three heights, two weights and five captions make 30 checks. Each width must equal the advance
  // of the decoded text, and each height the font's line height.
  for (const int height : {-12, -15, 9}) {
    for (const bool bold : {false, true}) {
      label->Font()->SetHeight(height);
      label->Font()->SetStyle(bold ? FontStyle(fsBold) : 0);
      for (const char* caption : captions) {
        SCOPED_TRACE(std::string(caption) + " height " + std::to_string(height));
        label->SetCaption(caption);
        const QFontMetrics fm(label->Font()->ToQFont());
        EXPECT_EQ(label->Width(), fm.horizontalAdvance(label->QtText(caption)));
        EXPECT_EQ(label->Height(), fm.height());
      }
    }
  }
}

// With AutoSize off, the label keeps the width of the longer caption when given a shorter one.
TEST_F(EditTest, LabelSizesItselfToItsCaption) {
  auto* label = Add<TLabel>("lblToday");
  label->SetCaption("制表日期");
  int w1 = label->Width();
  label->SetCaption("制表日期制表日期");
  EXPECT_GT(label->Width(), w1);
  label->SetAutoSize(false);
  label->SetCaption("x");
  EXPECT_GT(label->Width(), w1);
  // "&x" marks an accelerator and is not shown.
  label->SetAutoSize(true);
  // The "&" before a letter is stripped from the widget's text.
  label->SetCaption("&Name");
  EXPECT_EQ(qobject_cast<QLabel*>(label->Handle())->text(), "Name");
}

}  // namespace
}  // namespace vcl

namespace vcl {
namespace {

// A control of the kind the suite builds on the layer: drawn by itself,
// clicked by mouse and by its accelerator.
class TGlyphBox : public TCustomControl {
 public:
  // Fixed bounds of 97 by 17 and a tab stop let it take the focus and be sampled at (5,5).
  explicit TGlyphBox(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
  }
  void Paint() override {
    // The fill is red when checked and white otherwise, which is what the test samples.
    Canvas()->Brush()->SetColor(checked ? clRed : clWhite);
    Canvas()->FillRect(ClientRect());
  }
  void Click() override {
    // The toggle and Invalidate come first so the next grab repaints the new state; the base Click
    // then runs OnClick.
    checked = !checked;
    Invalidate();
    TCustomControl::Click();
  }
  bool DialogChar(char key) override {
    // Returns false unless the key is Caption's accelerator and the control can be focused;
    // returning true ends the search.
    if (!IsAccel(key, Caption()) || !CanFocus()) return false;
    SetFocus();
    checked = !checked;  // the accelerator advances without OnClick
    return true;
  }
  bool checked = false;
};

class TRedCornerBox : public TCheckBox {
 public:
  using TCheckBox::TCheckBox;
  // AfterPaint runs after the check box's own painting: it counts the calls and paints a 2 by 2
  // red square in the corner.
  void AfterPaint() override {
    ++paints;
    Canvas()->SetPixel(0, 0, clRed);
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(Rect(0, 0, 2, 2));
  }
  int paints = 0;
};

class OwnControlTest : public FormFixture {};

TEST_F(OwnControlTest, ASelfDrawnControlPaintsClicksAndAnswersItsAccelerator) {
  auto* box = Add<TGlyphBox>("chkBit");
  box->SetCaption("打印(&P)");
  box->OnClick = Recorder();
  QImage before = box->Handle()->grab().toImage();
  EXPECT_EQ(before.pixelColor(5, 5), QColor(Qt::white));
  SimulateClick(box);
  EXPECT_TRUE(box->checked);
  EXPECT_EQ(box->Handle()->grab().toImage().pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(log.Count(), 1u);
  auto* ed = Add<TEdit>();
  ed->SetFocus();
  // Alt+P sent to the edit reaches the box's DialogChar, which focuses the box and toggles it back
  // to unchecked; the log stays at 1 because DialogChar skips Click.
  SimulateKey(ed, 'P', ssAlt);
  EXPECT_EQ(form->ActiveControl(), box);
  EXPECT_FALSE(box->checked);
  EXPECT_EQ(log.Count(), 1u);
  // A label's accelerator focuses its control.
  auto* label = Add<TLabel>();
  label->SetCaption("日期(&D)");
  label->SetFocusControl(ed);
  // The key is sent to the box, yet the label's accelerator moves the focus to its FocusControl,
  // the edit.
  SimulateKey(box, 'D', ssAlt);
  EXPECT_EQ(form->ActiveControl(), ed);
}

TEST_F(OwnControlTest, ButtonControlsMayDrawOverWhatTheirWidgetPainted) {
  auto* box = Add<TRedCornerBox>();
  box->SetCaption("x");
  QImage img = box->Handle()->grab().toImage();
  EXPECT_GT(box->paints, 0);
  // The red pixel at (1,1) shows that AfterPaint drew after the widget's painting and was not
  // painted over.
  EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::red));
}

}  // namespace
}  // namespace vcl
