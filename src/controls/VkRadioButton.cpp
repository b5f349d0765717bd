/*
 * Makes a radio button whose indicator Qt draws and whose caption area the control paints itself.
 * A click on the Qt widget only asks the owning TVkRadioButton to check itself, and the owner then
 * pushes its state back to the widget. Checking a button unchecks each other TVkRadioButton with
 * the same parent, moves the tab stop to it and fires Click unless clicks are disabled. AfterPaint
 * fills the caption area in the control's colour from an offset chosen by font size and writes the
 * caption there.
 */
#include "controls/VkRadioButton.h"

#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QStyleOption>

#include "controls/BtChkBox.h"
#include "controls/Internal.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"

namespace VkRadioButton {

namespace {

// Qt draws the indicator; the caption is painted by the control. A click
// on the widget only asks the control to check itself.
class RadioWidget : public QRadioButton {
 public:
  RadioWidget(TVkRadioButton* owner, QWidget* parent) : QRadioButton(parent), owner_(owner) {
    // Qt's own exclusivity is turned off so that grouping follows SetChecked's sibling loop rather
    // than Qt's sibling widgets.
    setAutoExclusive(false);
  }

 protected:
  // Replaces Qt's toggle on click, so a click never unchecks a checked button.
  void nextCheckState() override {
    TVkRadioButton* owner = owner_.Get();
    if (!owner) return;
    // SetChecked may run handlers that destroy this widget, so the QPointer shows whether it is
    // still alive before it is touched again.
    QPointer<QRadioButton> self(this);
    owner->SetChecked(true);
    if (self && owner_.Get()) {
      // The widget is resynced to the owner's state with signals blocked, so this does not feed
      // back into another check.
      QSignalBlocker block(this);
      setChecked(owner->Checked());
    }
  }
  void initStyleOption(QStyleOptionButton* option) const override {
    QRadioButton::initStyleOption(option);
    vcl::MarkFocus(owner_.Get(), *option);
  }
  void paintEvent(QPaintEvent* e) override {
    QRadioButton::paintEvent(e);
    TVkRadioButton* owner = owner_.Get();
    if (!owner) return;
    QPainter p(this);
    owner->PaintOver(&p);
  }

 private:
  vcl::TLiveRef<TVkRadioButton> owner_;
};

}  // namespace

int CaptionOffset(int pointSize) {
  struct Step {
    int upTo;
    int offset;
  };
  // Each entry applies to sizes up to and including upTo: for size 9 the first entry with upTo of
  // at least 9 is {15, 19}, giving 19.
  static const Step kSteps[] = {{8, 17},  {15, 19}, {17, 20}, {23, 21}, {29, 23},
                                {35, 25}, {41, 27}, {43, 29}, {60, 31}, {80, 39}};
  for (const Step& s : kSteps)
    if (pointSize <= s.upTo) return s.offset;
  // Sizes above the last entry all get this offset.
  return 44;
}

const vcl::TClassInfo* TVkRadioButton::StaticClassInfo() {
  using P = vcl::PropBuilder<TVkRadioButton>;
  static const vcl::TClassInfo info(
      "TVkRadioButton", vcl::TButtonControl::StaticClassInfo(),
      {
          P::Enum<&TVkRadioButton::Alignment, &TVkRadioButton::SetAlignment>(
              "Alignment", &BtChkBox::LeftRightInfo),
          P::String<&TVkRadioButton::Caption, &TVkRadioButton::SetCaption>("Caption", "TCaption"),
          P::Bool<&TVkRadioButton::Checked, &TVkRadioButton::SetChecked>("Checked"),
          P::Bool<&TVkRadioButton::Ctl3D, &TVkRadioButton::SetCtl3D>("Ctl3D"),
      });
  return &info;
}

TVkRadioButton::TVkRadioButton(vcl::TComponent* owner) : vcl::TButtonControl(owner) {
  SetBounds(0, 0, 113, 17);
  SetTabStop(false);
}

QWidget* TVkRadioButton::CreateWidget(QWidget* parentWidget) {
  return new RadioWidget(this, parentWidget);
}

void TVkRadioButton::InitWidget() {
  vcl::TButtonControl::InitWidget();
  if (auto* b = qobject_cast<QRadioButton*>(Widget())) {
    QSignalBlocker block(b);
    // The widget is created after the state may have been set, so the stored state is copied into
    // it with signals blocked.
    b->setChecked(checked_);
  }
}

void TVkRadioButton::SetChecked(bool on) {
  // The early return ends the recursion: unchecking a sibling reaches here with the new value
  // false and never enters the loop below.
  if (on == checked_) return;
  checked_ = on;
  // Only the checked button is a tab stop.
  SetTabStop(on);
  if (auto* b = qobject_cast<QRadioButton*>(Widget())) {
    QSignalBlocker block(b);
    b->setChecked(on);
  }
  // Unchecking neither clears siblings nor clicks.
  if (!on) return;
  if (vcl::TWinControl* p = Parent()) {
    for (int i = 0; i < p->ControlCount(); ++i) {
      auto* other = dynamic_cast<TVkRadioButton*>(p->Controls(i));
      if (other && other != this) other->SetChecked(false);
    }
  }
  if (!ClicksDisabled()) Click();
}

void TVkRadioButton::SetAlignment(vcl::TAlignment alignment) {
  alignment_ = alignment;
  Invalidate();
}

void TVkRadioButton::SetCtl3D(bool on) {
  // A real change rebuilds the window.
  if (on == ctl3D_) return;
  ctl3D_ = on;
  RecreateWnd();
}

bool TVkRadioButton::DialogChar(char key) {
  // Only acts when the key is the caption's accelerator and the control can take focus; otherwise
  // returns false.
  if (!vcl::IsAccel(key, Caption()) || !CanFocus()) return false;
  SetFocus();
  SetChecked(true);
  return true;
}

void TVkRadioButton::TextChanged() { Invalidate(); }

void TVkRadioButton::FontChanged() {
  vcl::TButtonControl::FontChanged();
  Invalidate();
}

void TVkRadioButton::EnabledChanged() {
  vcl::TButtonControl::EnabledChanged();
  Invalidate();
}

void TVkRadioButton::AfterPaint() {
  vcl::TCanvas* c = Canvas();
  int left = CaptionOffset(Font()->Size());
  c->Brush()->SetStyle(vcl::bsSolid);
  c->Brush()->SetColor(Color());
  // Fills from the caption offset to the right edge; with font size 9 that is x from 19 to
  // Width().
  c->FillRect({left, 0, Width(), Height()});
  std::string text = ControlsInternal::VisibleCaption(Caption());
  c->Brush()->SetStyle(vcl::bsClear);
  if (!Enabled()) c->Font()->SetColor(vcl::clGrayText);
  c->TextOut(left, (Height() - c->TextHeight(text)) / 2, text);
  // The brush is put back to solid after the caption is drawn clear.
  c->Brush()->SetStyle(vcl::bsSolid);
}

}  // namespace VkRadioButton
