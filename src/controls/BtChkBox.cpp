/*
 * A three-state check box that draws a bitmap for each state (unchecked, checked, grayed) beside
 * its caption. Each state owns a bitmap, seeded from three pictures drawn once and shared, and a
 * count of one or two images laid side by side in it; the second image is used while the box is
 * disabled. A change hook on each bitmap recounts its images, and each visual setter repaints
 * through Invalidate. Mouse clicks, the space key and code calls to Click all toggle and then
 * raise OnClick, while the accelerator key toggles without raising it.
 */
#include "controls/BtChkBox.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "controls/Internal.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/TypInfo.h"

namespace BtChkBox {

const vcl::TEnumInfo LeftRightInfo{"TLeftRight", {"taLeftJustify", "taRightJustify"}};
const vcl::TEnumInfo CheckBoxStateInfo{"TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"}};

namespace {

// Indexed by TCheckBoxState, which the constructor's cast from 0..2 and SetGlyph's lookup rely on;
// LoadStateBitmap matches these names without regard to case.
const char* const kStateNames[] = {"UNCHECKED", "CHECKED", "GRAYED"};

// A 12 x 12 box in a 13 x 13 image; the free last row keeps the bottom-left
// pixel at the transparent colour.
QImage DrawStateImage(vcl::TCheckBoxState state) {
  QImage img(13, 13, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 255));
  QPainter p(&img);
  p.fillRect(0, 0, 12, 12, state == vcl::cbGrayed ? QColor(212, 208, 200) : Qt::white);
  p.setPen(QColor(128, 128, 128));
  // The rectangle's pen covers both edges, so 0..11 outlines the whole 12 x 12 fill.
  p.drawRect(0, 0, 11, 11);
  if (state != vcl::cbUnchecked) {
    QPen pen(state == vcl::cbGrayed ? QColor(128, 128, 128) : Qt::black);
    // Two-pixel lines from (3,6) to (5,8) to (9,3) draw the tick: black on white when checked,
    // gray on gray when grayed.
    pen.setWidth(2);
    p.setPen(pen);
    p.drawLine(3, 6, 5, 8);
    p.drawLine(5, 8, 9, 3);
  }
  return img;
}

}  // namespace

// A null bitmap or a name that is none of the three returns false and leaves the bitmap untouched;
// "checked" matches as well as "CHECKED".
bool LoadStateBitmap(const std::string& name, vcl::TBitmap* bitmap) {
  if (!bitmap) return false;
  for (int s = 0; s < 3; ++s) {
    if (!platform::SameText(name, kStateNames[s])) continue;
    // Every check box starts with the same three pictures: drawn once.
    static const QImage pictures[] = {DrawStateImage(vcl::cbUnchecked),
                                      DrawStateImage(vcl::cbChecked),
                                      DrawStateImage(vcl::cbGrayed)};
    bitmap->SetImage(pictures[s]);
    return true;
  }
  return false;
}

// Publishes the box's properties on top of TCustomControl's, built on the first call with the same
// pointer returned after that. Each entry pairs a getter with a setter, so a property set through
// this table goes through the same clamps and repaints as code does.
const vcl::TClassInfo* TBitCheckBox::StaticClassInfo() {
  using P = vcl::PropBuilder<TBitCheckBox>;
  static const vcl::TClassInfo info(
      "TBitCheckBox", vcl::TCustomControl::StaticClassInfo(),
      {
          P::Enum<&TBitCheckBox::Alignment, &TBitCheckBox::SetAlignment>("Alignment",
                                                                         &LeftRightInfo),
          P::Bool<&TBitCheckBox::AllowGrayed, &TBitCheckBox::SetAllowGrayed>("AllowGrayed"),
          P::String<&TBitCheckBox::Caption, &TBitCheckBox::SetCaption>("Caption", "TCaption"),
          P::Bool<&TBitCheckBox::Checked, &TBitCheckBox::SetChecked>("Checked"),
          P::Object<&TBitCheckBox::CheckedGlyph, &TBitCheckBox::SetCheckedGlyph>("CheckedGlyph",
                                                                                 "TBitmap"),
          P::Integer<&TBitCheckBox::CheckedNumGlyphs, &TBitCheckBox::SetCheckedNumGlyphs>(
              "CheckedNumGlyphs", "TNumGlyphs"),
          P::Bool<&TBitCheckBox::Ctl3D, &TBitCheckBox::SetCtl3D>("Ctl3D"),
          P::Object<&TBitCheckBox::GrayedGlyph, &TBitCheckBox::SetGrayedGlyph>("GrayedGlyph",
                                                                               "TBitmap"),
          P::Integer<&TBitCheckBox::GrayedNumGlyphs, &TBitCheckBox::SetGrayedNumGlyphs>(
              "GrayedNumGlyphs", "TNumGlyphs"),
          P::Enum<&TBitCheckBox::State, &TBitCheckBox::SetState>("State", &CheckBoxStateInfo),
          P::Object<&TBitCheckBox::UncheckedGlyph, &TBitCheckBox::SetUncheckedGlyph>(
              "UncheckedGlyph", "TBitmap"),
          P::Integer<&TBitCheckBox::UncheckedNumGlyphs, &TBitCheckBox::SetUncheckedNumGlyphs>(
              "UncheckedNumGlyphs", "TNumGlyphs"),
      });
  return &info;
}

TBitCheckBox::TBitCheckBox(vcl::TComponent* owner) : vcl::TCustomControl(owner) {
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
  for (int s = 0; s < 3; ++s) {
    auto state = static_cast<vcl::TCheckBoxState>(s);
    glyphs_[s] = std::make_unique<vcl::TBitmap>();
    LoadStateBitmap(kStateNames[s], glyphs_[s].get());
    // Each hook captures its own state by value, so a change to one bitmap recounts only that
    // state's images.
    glyphs_[s]->SetChangeHook([this, state] { GlyphChanged(state); });
  }
}

TBitCheckBox::~TBitCheckBox() {
  // The hooks capture this; clearing them before the bitmaps are freed keeps any change they
  // report from calling into a box that is being destroyed.
  for (auto& g : glyphs_) g->SetChangeHook(nullptr);
}

void TBitCheckBox::SetAlignment(vcl::TAlignment alignment) {
  alignment_ = alignment;
  Invalidate();
}

void TBitCheckBox::SetState(vcl::TCheckBoxState state) {
  // Setting the same state again returns without a repaint.
  if (state == state_) return;
  state_ = state;
  Invalidate();
}

void TBitCheckBox::SetCtl3D(bool on) {
  ctl3D_ = on;
  Invalidate();
}

// A null or empty bitmap restores the state's drawn picture instead of copying. Either way the
// state keeps the same bitmap object and only its contents change, and the tests show the image
// count following the new bitmap's shape.
void TBitCheckBox::SetGlyph(vcl::TCheckBoxState state, vcl::TBitmap* glyph) {
  if (glyph && !glyph->Empty())
    glyphs_[state]->Assign(glyph);
  else
    LoadStateBitmap(kStateNames[state], glyphs_[state].get());
}

void TBitCheckBox::SetNumGlyphs(vcl::TCheckBoxState state, int n) {
  // Clamped to 1..2: 0 gives 1 and 5 gives 2.
  counts_[state] = std::clamp(n, 1, 2);
  Invalidate();
}

// A width that is a whole multiple of the height sets the count: 32 x 16 gives 2, and 48 x 16
// gives 3, clamped to 2. A 20 x 16 bitmap keeps the old count and only repaints; the height check
// keeps the division from running on zero.
void TBitCheckBox::GlyphChanged(vcl::TCheckBoxState state) {
  const vcl::TBitmap* g = glyphs_[state].get();
  if (!g->Empty() && g->Height() > 0 && g->Width() % g->Height() == 0)
    SetNumGlyphs(state, g->Width() / g->Height());
  else
    Invalidate();
}

void TBitCheckBox::Toggle() {
  // With AllowGrayed the cycle is unchecked, grayed, checked, unchecked; without it, unchecked and
  // checked alternate. A grayed state set from code still goes on to checked.
  switch (state_) {
    case vcl::cbUnchecked:
      SetState(allowGrayed_ ? vcl::cbGrayed : vcl::cbChecked);
      break;
    case vcl::cbChecked:
      SetState(vcl::cbUnchecked);
      break;
    case vcl::cbGrayed:
      SetState(vcl::cbChecked);
      break;
  }
}

void TBitCheckBox::Click() {
  // The base Click raises OnClick, whose handler may free the box; the live reference is false
  // then, so only a box that still exists takes the focus. Toggle runs first, so the handler sees
  // the new state.
  const vcl::TLiveRef self(this);
  Toggle();
  vcl::TCustomControl::Click();
  if (self && CanFocus() && !Focused()) SetFocus();
}

bool TBitCheckBox::DialogChar(char key) {
  // Returns false, leaving the key to other controls, when it is not the caption's accelerator or
  // the box cannot take focus. Otherwise the key is consumed, and the box toggles without Click,
  // so OnClick is not raised, and only if the focus did arrive.
  if (!vcl::IsAccel(key, Caption()) || !CanFocus()) return false;
  SetFocus();
  if (Focused()) Toggle();
  return true;
}

void TBitCheckBox::KeyPress(char& key) {
  vcl::TCustomControl::KeyPress(key);
  // Zeroing the key stops anything else from handling the space; the click then toggles and raises
  // OnClick just as the mouse does.
  if (key == ' ') {
    key = 0;
    Click();
  }
}

void TBitCheckBox::DoEnter() {
  // Repaints on entry and exit because Paint draws the focus rectangle only while the box is
  // focused.
  Invalidate();
  vcl::TCustomControl::DoEnter();
}

void TBitCheckBox::DoExit() {
  Invalidate();
  vcl::TCustomControl::DoExit();
}

void TBitCheckBox::TextChanged() { Invalidate(); }

void TBitCheckBox::FontChanged() {
  vcl::TCustomControl::FontChanged();
  Invalidate();
}

void TBitCheckBox::ColorChanged() {
  vcl::TCustomControl::ColorChanged();
  Invalidate();
}

void TBitCheckBox::EnabledChanged() {
  vcl::TCustomControl::EnabledChanged();
  Invalidate();
}

void TBitCheckBox::Paint() {
  vcl::TCanvas* c = Canvas();
  c->Brush()->SetStyle(vcl::bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());

  // Example: a 20 x 10 bitmap with count 2 gives imageWidth 10. Disabled takes x 10..19 and
  // enabled takes 0..9; in a 17-high box the image sits at y (17-10)/2 = 3. With count 1, the
  // disabled box draws the same image.
  const vcl::TBitmap* glyph = glyphs_[state_].get();
  int count = counts_[state_];
  int imageWidth = 0;
  if (!glyph->Empty()) {
    imageWidth = glyph->Width() / count;
    int index = !Enabled() && count > 1 ? 1 : 0;
    vcl::TBitmap part;
    part.SetImage(glyph->Image().copy(index * imageWidth, 0, imageWidth, glyph->Height()));
    part.SetTransparent(true);
    part.SetTransparentColor(glyph->TransparentColor());
    // taRightJustify puts the caption to the right, so the image goes at the left edge; otherwise
    // it goes at Width - imageWidth.
    int x = alignment_ == vcl::taRightJustify ? 0 : Width() - imageWidth;
    c->Draw(x, (Height() - glyph->Height()) / 2, &part);
  }

  std::string text = ControlsInternal::VisibleCaption(Caption());
  int textHeight = c->TextHeight(text);
  // The caption starts 4 pixels past the image (14 for a 10-wide image), or at 4 when the glyph is
  // empty; with the image on the right, it starts at 1.
  int x = alignment_ == vcl::taRightJustify ? imageWidth + 4 : 1;
  int y = (Height() - textHeight) / 2;
  // The clear brush keeps the text from painting over the filled background; it is set back to
  // solid afterwards.
  c->Brush()->SetStyle(vcl::bsClear);
  if (!Enabled()) {
    // A disabled Ctl3D box draws a highlight copy one pixel down and right, then draws gray text
    // over it.
    if (ctl3D_) {
      c->Font()->SetColor(vcl::clBtnHighlight);
      c->TextOut(x + 1, y + 1, text);
    }
    c->Font()->SetColor(vcl::clGrayText);
  }
  c->TextOut(x, y, text);
  c->Brush()->SetStyle(vcl::bsSolid);
  // The focus rectangle surrounds the text with a one-pixel margin.
  if (Focused()) c->DrawFocusRect({x - 1, y - 1, x + c->TextWidth(text) + 1, y + textHeight + 1});
}

}  // namespace BtChkBox
