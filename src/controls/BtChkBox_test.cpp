/*
 * Google Test cases for the bit check box, run on the ControlsTest fixture, which adds controls
 * with Add, while the vcl helpers simulate the mouse and keys. They check the defaults, the state
 * cycle and which routes raise OnClick, the accelerator, how a bitmap's shape sets its image
 * count, the fallback to the drawn pictures, and where Paint puts the image and caption by reading
 * pixels.
 */
#include "controls/BtChkBox.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "controls/test/ControlsFixture.h"
#include "platform/vcl/Simulate.h"
#include "platform/vcl/StdCtrls.h"

namespace {

using BtChkBox::TBitCheckBox;
using controls_test::ControlsTest;
using controls_test::SenderLog;

class BitCheckBoxTest : public ControlsTest {};

TEST_F(BitCheckBoxTest, ANewBoxIsAnUncheckedTabStopWithItsOwnStateImages) {
  auto* box = Add<TBitCheckBox>();
  EXPECT_EQ(box->Width(), 97);
  EXPECT_EQ(box->Height(), 17);
  EXPECT_EQ(box->State(), vcl::cbUnchecked);
  EXPECT_TRUE(box->TabStop());
  EXPECT_EQ(box->Alignment(), vcl::taRightJustify);
  // Each default bitmap is the 13 x 13 drawn picture, and the checked one differs from the other
  // two.
  for (vcl::TBitmap* g : {box->CheckedGlyph(), box->UncheckedGlyph(), box->GrayedGlyph()}) {
    EXPECT_EQ(g->Width(), 13);
    EXPECT_EQ(g->Height(), 13);
  }
  EXPECT_NE(box->CheckedGlyph()->Image(), box->UncheckedGlyph()->Image());
  EXPECT_NE(box->CheckedGlyph()->Image(), box->GrayedGlyph()->Image());
  EXPECT_EQ(box->CheckedNumGlyphs(), 1);
}

// Starting from unchecked, the states after a mouse click, a space key and a code Click, in that
// order.
struct CycleCase {
  bool allowGrayed;
  std::vector<vcl::TCheckBoxState> states;
};

TEST_F(BitCheckBoxTest, ClicksAdvanceTheStateRaiseOnClickAndTakeTheFocus) {
  // With grayed allowed the states run grayed, checked, unchecked; without it they run checked,
  // unchecked, checked.
  const CycleCase cases[] = {
      {true, {vcl::cbGrayed, vcl::cbChecked, vcl::cbUnchecked}},
      {false, {vcl::cbChecked, vcl::cbUnchecked, vcl::cbChecked}},
  };
  auto* elsewhere = Add<vcl::TEdit>();
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(c.allowGrayed);
    auto* box = Add<TBitCheckBox>();
    box->SetAllowGrayed(c.allowGrayed);
    SenderLog clicks;
    box->OnClick = clicks.Event();
    // Focus goes elsewhere first so that the click's taking of focus can be seen.
    elsewhere->SetFocus();
    vcl::SimulateClick(box);  // the mouse
    EXPECT_EQ(box->State(), c.states[0]);
    EXPECT_TRUE(box->Focused());
    vcl::SimulateKey(box, vcl::VK_SPACE);  // the space key
    EXPECT_EQ(box->State(), c.states[1]);
    box->Click();  // a click from code
    EXPECT_EQ(box->State(), c.states[2]);
    // All three routes go through Click, so each raises OnClick once.
    EXPECT_EQ(clicks.senders.size(), 3u);
  }
}

// Setters change the state without going through Click, so the log stays empty; a grayed box does
// not read as Checked.
TEST_F(BitCheckBoxTest, StatesSetFromCodeRaiseNothing) {
  auto* box = Add<TBitCheckBox>();
  SenderLog clicks;
  box->OnClick = clicks.Event();
  box->SetChecked(true);
  EXPECT_EQ(box->State(), vcl::cbChecked);
  box->SetState(vcl::cbGrayed);
  EXPECT_FALSE(box->Checked());
  box->SetChecked(false);
  EXPECT_EQ(box->State(), vcl::cbUnchecked);
  EXPECT_TRUE(clicks.senders.empty());
}

TEST_F(BitCheckBoxTest, TheAcceleratorFocusesAndAdvancesWithoutOnClick) {
  auto* ed = Add<vcl::TEdit>();
  auto* box = Add<TBitCheckBox>();
  box->SetCaption("显示讯息(&M)");
  SenderLog clicks;
  box->OnClick = clicks.Event();
  ed->SetFocus();
  // Alt+M in the edit reaches the box through the "&M" in its caption; the box takes the focus and
  // goes from unchecked to checked without OnClick.
  vcl::SimulateKey(ed, 'M', vcl::ssAlt);
  EXPECT_TRUE(box->Focused());
  EXPECT_TRUE(box->Checked());
  EXPECT_TRUE(clicks.senders.empty());
  // A disabled box does not answer its key.
  box->SetEnabled(false);
  ed->SetFocus();
  vcl::SimulateKey(ed, 'M', vcl::ssAlt);
  // A disabled box cannot take focus, so DialogChar returns false: the state stays checked and the
  // edit keeps the focus.
  EXPECT_TRUE(box->Checked());
  EXPECT_TRUE(ed->Focused());
}

struct CountCase {
  int width, height;
  int count;  // expected image count
};

TEST_F(BitCheckBoxTest, ImageCountsFollowTheBitmapWithinOneAndTwo) {
  // The first three sizes set width / height, clamped to 2. The 20-wide bitmap comes after the
  // 48-wide one, so it keeps the 2 set before.
  const CountCase cases[] = {
      {16, 16, 1},
      {32, 16, 2},
      {48, 16, 2},  // three images still count as two
      {20, 16, 2},  // not a multiple: the count stays
  };
  auto* box = Add<TBitCheckBox>();
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.width);
    vcl::TBitmap b;
    b.SetSize(c.width, c.height);
    box->SetCheckedGlyph(&b);
    EXPECT_EQ(box->CheckedGlyph()->Width(), c.width);
    EXPECT_EQ(box->CheckedNumGlyphs(), c.count);
  }
  // A count set directly is clamped to 1..2.
  box->SetGrayedNumGlyphs(0);
  EXPECT_EQ(box->GrayedNumGlyphs(), 1);
  box->SetGrayedNumGlyphs(5);
  EXPECT_EQ(box->GrayedNumGlyphs(), 2);
}

TEST_F(BitCheckBoxTest, NoBitmapGivenMeansTheStatesOwnImage) {
  auto* box = Add<TBitCheckBox>();
  QImage own = box->UncheckedGlyph()->Image();
  vcl::TBitmap b;
  b.SetSize(16, 16);
  // A null bitmap and then an empty one each restore the drawn unchecked picture over the 16 x 16
  // bitmap.
  box->SetUncheckedGlyph(&b);
  box->SetUncheckedGlyph(nullptr);
  EXPECT_EQ(box->UncheckedGlyph()->Image(), own);
  box->SetUncheckedGlyph(&b);
  vcl::TBitmap empty;
  box->SetUncheckedGlyph(&empty);
  EXPECT_EQ(box->UncheckedGlyph()->Image(), own);

  vcl::TBitmap named;
  // A lower-case name still matches; an unknown name or a null bitmap returns false.
  EXPECT_TRUE(BtChkBox::LoadStateBitmap("checked", &named));
  EXPECT_EQ(named.Image(), box->CheckedGlyph()->Image());
  EXPECT_FALSE(BtChkBox::LoadStateBitmap("TICKED", &named));
  EXPECT_FALSE(BtChkBox::LoadStateBitmap("GRAYED", nullptr));
}

// Draws the box into an image of its size.
QImage Paint(TBitCheckBox* box) {
  QImage img(box->Width(), box->Height(), QImage::Format_RGB32);
  // The black background makes any pixel the box leaves unpainted show as black rather than as the
  // box colour.
  img.fill(Qt::black);
  QPainter p(&img);
  box->PaintWith(&p);
  return img;
}

// 10 x 10 images, red (enabled) and blue (disabled) side by side; the
// bottom-left pixel is green, the transparent colour.
void GiveRedBlueGlyph(TBitCheckBox* box) {
  vcl::TBitmap b;
  // Twenty wide and ten high, so the change hook counts two images.
  b.SetSize(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) b.SetPixel(x, y, x < 10 ? vcl::clRed : vcl::clBlue);
  b.SetPixel(0, 9, vcl::clLime);
  box->SetUncheckedGlyph(&b);
}

TEST_F(BitCheckBoxTest, TheImageSitsAtTheEdgeAwayFromTheCaptionAndGreysWhenDisabled) {
  auto* box = Add<TBitCheckBox>();
  box->SetColor(vcl::clWhite);
  GiveRedBlueGlyph(box);
  ASSERT_EQ(box->UncheckedNumGlyphs(), 2);
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);

  // The image covers x 0..9 and y (17-10)/2 = 3..12, so (5,8) falls in the red half and (0,12) is
  // the glyph's bottom-left pixel.
  QImage right = Paint(box);  // caption right of the image: image at the left
  EXPECT_EQ(right.pixel(5, 8), red);
  EXPECT_EQ(right.pixel(0, 12), white);  // the transparent pixel shows the box colour
  EXPECT_EQ(right.pixel(92, 8), white);  // the far right is the box colour

  box->SetAlignment(vcl::taLeftJustify);
  QImage left = Paint(box);
  // Left-justified, the image covers 87..96 in the 97-wide box, so x 92 is red and the left edge
  // shows the box colour.
  EXPECT_EQ(left.pixel(box->Width() - 5, 8), red);
  EXPECT_EQ(left.pixel(5, 8), white);

  box->SetEnabled(false);
  // Disabled with two images, the box draws the second, blue half.
  EXPECT_EQ(Paint(box).pixel(box->Width() - 5, 8), blue);
}

TEST_F(BitCheckBoxTest, TheCaptionStartsFourPixelsRightOfTheImage) {
  auto* box = Add<TBitCheckBox>();
  box->SetColor(vcl::clWhite);
  box->Font()->SetColor(vcl::clBlack);
  GiveRedBlueGlyph(box);
  box->SetCaption("MMMM");
  QImage img = Paint(box);
  int firstInk = -1;
  // Scans the columns from 10, past the 10-wide image, for the first pixel darker than mid-gray.
  for (int x = 10; x < img.width() && firstInk < 0; ++x)
    for (int y = 0; y < img.height(); ++y)
      if (qGray(img.pixel(x, y)) < 128) {
        firstInk = x;
        break;
      }
  // The text box starts at 10 + 4; a glyph's ink may start a pixel or two in.
  EXPECT_GE(firstInk, 14);
  EXPECT_LE(firstInk, 17);
}

}  // namespace
