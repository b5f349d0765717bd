// Where the select panel puts its parts, for each style.
#include <gtest/gtest.h>

#include "controls/SelectPnl.h"
#include "controls/test/ControlsFixture.h"

namespace {

using controls_test::ControlsTest;
using namespace SelectPnl;

class SelectPanelLayoutTest : public ControlsTest {
 protected:
  // Both heights are measured on a fresh canvas with the fonts the panel and its choice box
  // actually carry, after the caption is set. The expected positions therefore follow whatever
  // font the fixture gives, and nothing depends on a fixed pixel size.
  void SetUp() override {
    ControlsTest::SetUp();
    sp = Add<TSelectPanel>("sp01");
    sp->SetCaption("收料单号");
    vcl::TCanvas c;
    c.Font()->Assign(sp->Font());
    captionHeight = c.TextHeight(sp->Caption());
    c.Font()->Assign(sp->ChoiceBox()->Font());
    boxTextHeight = c.TextHeight(sp->HintWord());
  }
  static int Right(const vcl::TControl* c) { return c->Left() + c->Width(); }
  static int Bottom(const vcl::TControl* c) { return c->Top() + c->Height(); }
  // The rectangle both inner panels fill, below Top.
  void ExpectInnerRect(vcl::TControl* inner, int top) {
    // Every inner panel is inset 2 pixels from the left, right and bottom edges of the select
    // panel. Only its top depends on the style.
    EXPECT_EQ(inner->Left(), 2);
    EXPECT_EQ(inner->Top(), top);
    EXPECT_EQ(Right(inner), sp->Width() - 2);
    EXPECT_EQ(Bottom(inner), sp->Height() - 2);
  }
  TSelectPanel* sp = nullptr;
  int captionHeight = 0;
  int boxTextHeight = 0;
};

TEST_F(SelectPanelLayoutTest, HorizontalRangeRowWithLookupButtons) {
  ExpectInnerRect(sp->RangePanel(), captionHeight + 3);
  ExpectInnerRect(sp->ListPanel(), captionHeight + 3);
  EXPECT_FALSE(sp->ChoiceBox()->Visible());
  vcl::TLabel* bl = sp->BeginLabel();
  vcl::TLabel* fl = sp->FinalLabel();
  EXPECT_EQ(bl->Caption(), "起");
  EXPECT_EQ(fl->Caption(), "止");
  // Every control in the row is placed as if it were 24 high and centred. For example, an inner
  // panel 40 high gives a top of (40 - 24) / 2 = 8.
  int top = (sp->RangePanel()->Height() - 24) / 2;
  // Both edits share what is left after the left margin, both labels, two 23-wide buttons and the
  // fixed gaps, halved with truncation. With a width of 496 and labels 12 wide each, (496 - 2 - 12
  // - 46 - 12 - 8) / 2 = 208.
  int edit = (sp->RangePanel()->Width() - 2 - bl->Width() - 2 * 23 - fl->Width() - 8) / 2;
  EXPECT_EQ(bl->Left(), 2);
  // The gap after the begin label is 1 pixel; every other gap in the row is 2.
  EXPECT_EQ(sp->edBegin()->Left(), Right(bl) + 1);
  EXPECT_EQ(sp->edBegin()->Width(), edit);
  EXPECT_EQ(sp->BeginButton()->Left(), Right(sp->edBegin()) + 2);
  EXPECT_EQ(fl->Left(), Right(sp->BeginButton()) + 2);
  EXPECT_EQ(sp->edFinal()->Left(), Right(fl) + 2);
  EXPECT_EQ(sp->edFinal()->Width(), edit);
  EXPECT_EQ(sp->FinalButton()->Left(), Right(sp->edFinal()) + 2);
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{
           bl, sp->edBegin(), sp->BeginButton(), fl, sp->edFinal(), sp->FinalButton()})
    EXPECT_EQ(c->Top(), top) << c->Name();
}

TEST_F(SelectPanelLayoutTest, HorizontalRangeRowWithoutLookupButtons) {
  sp->SetCanOpenWin(false);
  vcl::TLabel* bl = sp->BeginLabel();
  vcl::TLabel* fl = sp->FinalLabel();
  // With the lookup buttons hidden, their 46 pixels and two of the gaps drop out of the share. The
  // final label then sits 4 pixels past the begin edit.
  int edit = (sp->RangePanel()->Width() - 2 - bl->Width() - fl->Width() - 4) / 2;
  EXPECT_EQ(sp->edBegin()->Width(), edit);
  EXPECT_EQ(fl->Left(), Right(sp->edBegin()) + 4);
  EXPECT_EQ(sp->edFinal()->Left(), Right(fl) + 2);
}

TEST_F(SelectPanelLayoutTest, VerticalRangeRow) {
  sp->SetUseVertical(true);  // 200 x 105 now
  ASSERT_EQ(sp->Height(), 105);
  vcl::TPanel* rp = sp->RangePanel();
  ExpectInnerRect(rp, captionHeight + 3);
  // Two 24-high rows get three equal gaps: above, between and below them. An inner panel 84 high
  // gives a = (84 - 48) / 3 = 12, so the rows start at 12 and at 12 + 12 + 24 = 48.
  int a = (rp->Height() - 2 * 24) / 3;
  vcl::TLabel* bl = sp->BeginLabel();
  EXPECT_EQ(bl->Left(), 2);
  EXPECT_EQ(bl->Top(), a);
  EXPECT_EQ(sp->edBegin()->Left(), Right(bl) + 2);
  EXPECT_EQ(sp->edBegin()->Top(), a);
  // The edit stops short of the right edge by the button width plus 4, which holds the 1-pixel
  // gap, the button and a 3-pixel margin.
  EXPECT_EQ(Right(sp->edBegin()), rp->Width() - 23 - 4);
  EXPECT_EQ(sp->BeginButton()->Left(), Right(sp->edBegin()) + 1);
  EXPECT_EQ(sp->FinalLabel()->Left(), 2);
  EXPECT_EQ(sp->FinalLabel()->Top(), a + a + 24);
  EXPECT_EQ(sp->edFinal()->Left(), sp->edBegin()->Left());
  EXPECT_EQ(sp->edFinal()->Top(), a + a + 24);
  EXPECT_EQ(sp->edFinal()->Width(), sp->edBegin()->Width());
  EXPECT_EQ(sp->FinalButton()->Left(), sp->BeginButton()->Left());
  EXPECT_EQ(sp->FinalButton()->Top(), sp->edFinal()->Top());

  sp->SetCanOpenWin(false);
  EXPECT_EQ(Right(sp->edBegin()), rp->Width() - 2);
}

TEST_F(SelectPanelLayoutTest, ListWithItsButtonsBeside) {
  sp->SetStyle(sp_Discrete);
  vcl::TPanel* lp = sp->ListPanel();
  ExpectInnerRect(lp, captionHeight + 3);
  vcl::TListView* list = sp->ListBox();
  EXPECT_EQ(list->Left(), 0);
  EXPECT_EQ(list->Top(), 0);
  EXPECT_EQ(list->Height(), lp->Height());
  // The list fills the inner panel's height and leaves a 26-pixel strip on the right: a 2-pixel
  // gap, the 23-wide buttons and 1 pixel to spare.
  EXPECT_EQ(list->Width(), lp->Width() - 23 - 3);
  EXPECT_EQ(sp->ListButton()->Left(), Right(list) + 2);
  EXPECT_EQ(sp->ListButton()->Top(), 0);
  EXPECT_EQ(sp->DeleteButton()->Left(), sp->ListButton()->Left());
  // The three buttons stack at a 23-pixel pitch with no gap between them, so the clear button ends
  // 69 pixels below the inner panel's top.
  EXPECT_EQ(sp->DeleteButton()->Top(), 23);
  EXPECT_EQ(sp->ClearButton()->Left(), sp->ListButton()->Left());
  EXPECT_EQ(sp->ClearButton()->Top(), 46);
}

TEST_F(SelectPanelLayoutTest, UserChoiceShowsTheBoxAboveTheChosenPart) {
  sp->SetStyle(sp_UserChoice);
  vcl::TControl* box = sp->ChoiceBox();
  EXPECT_TRUE(box->Visible());
  EXPECT_EQ(box->Left(), 16);
  EXPECT_EQ(box->Top(), captionHeight + 1);
  EXPECT_EQ(box->Height(), boxTextHeight + 2);
  // The inner panels start exactly at the box's bottom edge. For example, a caption 16 high and
  // box text 14 high put the box at 17 and the panels at 17 + 16 = 33.
  int top = box->Top() + boxTextHeight + 2;
  ExpectInnerRect(sp->RangePanel(), top);
  ExpectInnerRect(sp->ListPanel(), top);
  // The range row is laid out vertically here, labelled with entry 1.
  EXPECT_EQ(sp->FinalLabel()->Left(), 2);
  EXPECT_EQ(sp->edFinal()->Left(), sp->edBegin()->Left());
  // The chosen part is in front.
  vcl::TWinControl* parent = sp->RangePanel()->Parent();
  // The last control in the parent's Controls list is the one drawn on top, so comparing it with
  // the chosen part shows which part is in front.
  EXPECT_EQ(parent->Controls(parent->ControlCount() - 1), sp->RangePanel());
  sp->SetUserChoice(false);
  EXPECT_EQ(parent->Controls(parent->ControlCount() - 1), sp->ListPanel());
}

TEST_F(SelectPanelLayoutTest, ListHeightNeededHoldsTheThreeListButtonsWhole) {
  for (TSelectStyle style : {sp_Discrete, sp_UserChoice}) {
    SCOPED_TRACE(style);
    sp->SetStyle(style);
    sp->SetHeight(80);
    vcl::TPanel* lp = sp->ListPanel();
    ASSERT_LT(lp->Height(), Bottom(sp->ClearButton()));  // too low: the clear button is cut
    sp->SetHeight(sp->ListHeightNeeded());
    // ListHeightNeeded sizes the panel so the inner panel ends exactly at the clear button's
    // bottom, 69 pixels below the inner panel's top, while keeping the 2-pixel bottom inset.
    EXPECT_EQ(Bottom(sp->ClearButton()), lp->Height());
    EXPECT_EQ(Bottom(lp), sp->Height() - 2);
    // A bigger caption font asks for more.
    const int before = sp->ListHeightNeeded(), fontHeight = sp->Font()->Height();
    // Font heights here are negative pixel sizes, so subtracting 8 makes the font taller.
    sp->Font()->SetHeight(fontHeight - 8);
    EXPECT_GT(sp->ListHeightNeeded(), before);
    sp->Font()->SetHeight(fontHeight);
  }
}

TEST_F(SelectPanelLayoutTest, ResizingOrANewFontLaysOutAgain) {
  sp->SetWidth(500);
  // The range panel keeps its 2-pixel inset on both sides: 500 - 2 - 2 = 496.
  EXPECT_EQ(sp->RangePanel()->Width(), 496);
  // The row fills the width (the halving may leave a pixel either way).
  EXPECT_NEAR(Right(sp->FinalButton()), 496, 1);
  sp->Font()->SetHeight(-20);
  vcl::TCanvas c;
  c.Font()->Assign(sp->Font());
  // The new font's text height moves the inner panels down, so a font change alone lays the panel
  // out again.
  EXPECT_EQ(sp->RangePanel()->Top(), c.TextHeight("") + 3);
}

}  // namespace
