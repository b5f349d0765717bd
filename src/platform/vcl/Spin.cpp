/*
 * An integer edit that keeps its value only as the edit's text: reading Value parses the text, and
 * writing clamps to MinValue..MaxValue and puts the number back as text. Two arrow buttons
 * (SpinButtons) inside the line edit, and the Up and Down keys, both end in UpClick or DownClick,
 * which step by Increment. Typed characters pass through IsValidChar. DoExit clamps a typed number
 * when the control loses the focus.
 */
#include "platform/vcl/Spin.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include "platform/core/SysUtils.h"
#include "platform/vcl/Internal.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

// The five published properties with their getters and setters, chained to TCustomEdit's class
// info; the function-local static builds the table once and every call returns the same pointer.
const TClassInfo* TSpinEdit::StaticClassInfo() {
  using P = PropBuilder<TSpinEdit>;
  static const TClassInfo info(
      "TSpinEdit", TCustomEdit::StaticClassInfo(),
      {
          P::Bool<&TSpinEdit::EditorEnabled, &TSpinEdit::SetEditorEnabled>("EditorEnabled"),
          P::Integer<&TSpinEdit::Increment, &TSpinEdit::SetIncrement>("Increment", "LongInt"),
          P::Integer<&TSpinEdit::MaxValue, &TSpinEdit::SetMaxValue>("MaxValue", "LongInt"),
          P::Integer<&TSpinEdit::MinValue, &TSpinEdit::SetMinValue>("MinValue", "LongInt"),
          P::Integer<&TSpinEdit::Value, &TSpinEdit::SetValue>("Value", "LongInt"),
      });
  return &info;
}

TSpinEdit::TSpinEdit(TComponent* owner) : TCustomEdit(owner) {
  SetBounds(0, 0, 121, 22);
  // The text starts as "0". SetTextInternal also clears Modified and fires Change.
  SetTextInternal("0");
}

namespace {

// The platform's spin button: two arrow buttons stacked at the right edge
// inside the edit's frame, each half its height and as wide as a scroll
// arrow; the text keeps clear of them. It follows the edit's size.
class SpinButtons : public QObject {
 public:
  // The width of each arrow button, also used as the edit's right text margin, so the text never
  // runs under the buttons.
  static constexpr int kWidth = 15;

  // The helper is parented to the line edit and the buttons are its children, so all three are
  // deleted together with the edit.
  explicit SpinButtons(QLineEdit* edit)
      : QObject(edit), edit_(edit), up_(MakeButton(Qt::UpArrow)), down_(MakeButton(Qt::DownArrow)) {
    up_->setObjectName("SpinUp");
    down_->setObjectName("SpinDown");
    edit->setTextMargins(0, 0, kWidth, 0);
    edit->installEventFilter(this);
    Place();
  }
  QToolButton* Up() const { return up_; }
  QToolButton* Down() const { return down_; }

  // Answering false lets the edit go on handling every event itself, the resize included; the
  // filter only follows it to re-place the buttons.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) Place();
    return false;
  }

 private:
  QToolButton* MakeButton(Qt::ArrowType arrow) {
    auto* button = new QToolButton(edit_);
    button->setArrowType(arrow);
    // With auto-repeat, holding a button emits clicked again and again, so the value keeps
    // stepping. NoFocus keeps the keyboard focus in the edit when a button is pressed.
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    return button;
  }
  void Place() {
    const int frame = edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit_);
    // The buttons fill the height inside the frame. Height 22 and frame 1 give inner 20: up at y 1
    // with height 10, down at y 11 with height 10. An odd inner of 21 gives the lower button the
    // extra pixel. The floor of 2 keeps each button at least one pixel high.
    const int inner = std::max(2, edit_->height() - 2 * frame);
    const int left = std::max(0, edit_->width() - frame - kWidth);
    up_->setGeometry(left, frame, kWidth, inner / 2);
    down_->setGeometry(left, frame + inner / 2, kWidth, inner - inner / 2);
  }

  QLineEdit* edit_;
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace

// The buttons are added only when the inherited widget is a QLineEdit. Each click holds a
// TLiveRef, so a click arriving after the control was freed, or while it is read-only, does not
// step the value.
QWidget* TSpinEdit::CreateWidget(QWidget* parentWidget) {
  QWidget* w = TCustomEdit::CreateWidget(parentWidget);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    auto* buttons = new SpinButtons(e);
    QObject::connect(buttons->Up(), &QToolButton::clicked, [self = TLiveRef(this)] {
      internal::Guarded([&] {
        if (internal::Deliverable(self) && !self.Get()->ReadOnly()) self.Get()->UpClick();
      });
    });
    QObject::connect(buttons->Down(), &QToolButton::clicked, [self = TLiveRef(this)] {
      internal::Guarded([&] {
        if (internal::Deliverable(self) && !self.Get()->ReadOnly()) self.Get()->DownClick();
      });
    });
  }
  return w;
}

// Equal limits mean no limits. With MinValue 0 and MaxValue 10, 12 becomes 10 and -3 becomes 0;
// with both 0, 12 stays 12.
int TSpinEdit::CheckValue(int value) const {
  if (maxValue_ != minValue_) {
    if (value < minValue_) return minValue_;
    if (value > maxValue_) return maxValue_;
  }
  return value;
}

// Surrounding blanks are ignored ("  7 " reads 7). Text that is not a number, the empty text
// included, reads as MinValue. The result is not clamped.
int TSpinEdit::Value() const {
  auto v = platform::TryStrToInt(platform::Trim(Text()));
  return v ? *v : minValue_;
}

// Writes go through SetText, so each value set from code or by stepping updates the widget and
// fires Change.
void TSpinEdit::SetValue(int value) { SetText(std::to_string(CheckValue(value))); }

// The step starts from the parsed text and is clamped by SetValue: text "9" with Increment 1 and
// MaxValue 10 becomes "10", and a further UpClick leaves it at "10".
void TSpinEdit::UpClick() { SetValue(Value() + increment_); }
void TSpinEdit::DownClick() { SetValue(Value() - increment_); }

// Accepts digits, '.', '+', '-' and every control character except Return.
bool TSpinEdit::IsValidChar(char key) const {
  bool valid = key == '.' || key == '+' || key == '-' || (key >= '0' && key <= '9') ||
               (static_cast<unsigned char>(key) < 32 && key != VK_RETURN);
  // With EditorEnabled off, the printable characters and Backspace are refused as well, while the
  // other control characters still pass.
  if (!editorEnabled_ && valid && (static_cast<unsigned char>(key) >= 32 || key == VK_BACK))
    return false;
  return valid;
}

// Up and Down step the value, and the key is left unchanged, so the inherited handling still sees
// it.
void TSpinEdit::KeyDown(Word& key, TShiftState shift) {
  if (key == VK_UP) {
    UpClick();
  } else if (key == VK_DOWN) {
    DownClick();
  }
  TCustomEdit::KeyDown(key, shift);
}

// A refused character is zeroed, which tells the caller it was consumed, and the inherited
// KeyPress is skipped for it.
void TSpinEdit::KeyPress(char& key) {
  if (!IsValidChar(key)) key = 0;
  if (key != 0) TCustomEdit::KeyPress(key);
}

// Only Up and Down are reported as keys the control takes for itself, whatever the shift state.
bool TSpinEdit::WantsKey(Word key, TShiftState) const { return key == VK_UP || key == VK_DOWN; }

// A typed number outside the limits is put back in range on leaving. Text that does not parse
// reads as MinValue, which is in range, so it is left as typed.
void TSpinEdit::DoExit() {
  if (CheckValue(Value()) != Value()) SetValue(Value());
  TCustomEdit::DoExit();
}

}  // namespace vcl
