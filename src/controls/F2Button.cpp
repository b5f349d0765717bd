/*
 * A flat speed button paired with a control: clicking it focuses that control and sends
 * kLookupMessage to the control's owner, or else its form. It can square itself beside the control
 * at a gap. It follows the control's freeing through free notifications. It refuses a control
 * already paired with another button on the same parent.
 */
#include "controls/F2Button.h"

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"

namespace F2Button {

// The owner is used when it is a control; otherwise the parent form; null only when there is
// neither.
vcl::TControl* LookupWindow(const vcl::TControl* control) {
  if (!control) return nullptr;
  if (auto* owner = dynamic_cast<vcl::TControl*>(control->Owner())) return owner;
  return vcl::GetParentForm(control);
}

vcl::LRESULT SendLookupRequest(vcl::TControl* control) {
  vcl::TControl* window = LookupWindow(control);
  if (!window) return 0;
  // The control goes in the message's parameter, so the receiver knows which control asked; with
  // no window the result is 0.
  return vcl::SendMessage(window, kLookupMessage, 0, vcl::ComponentParam(control));
}

const vcl::TClassInfo* TF2Button::StaticClassInfo() {
  using P = vcl::PropBuilder<TF2Button>;
  static const vcl::TClassInfo info(
      "TF2Button", GSpdBtn::TGSpeedButton::StaticClassInfo(),
      {
          P::Bool<&TF2Button::AutoAlign, &TF2Button::SetAutoAlign>("AutoAlign"),
          P::Object<&TF2Button::F2Control, &TF2Button::SetF2Control>("F2Control", "TWinControl"),
          P::Integer<&TF2Button::Gap, &TF2Button::SetGap>("Gap"),
      });
  return &info;
}

TF2Button::TF2Button(vcl::TComponent* owner) : GSpdBtn::TGSpeedButton(owner) {
  SetFlat(true);
  SetGlyphIndex(8);
}

void TF2Button::SetF2Control(vcl::TWinControl* control) {
  if (control == f2Control_) return;
  if (control) {
    if (vcl::TWinControl* parent = Parent()) {
      for (int i = 0; i < parent->ComponentCount(); ++i) {
        auto* other = dynamic_cast<TF2Button*>(parent->Components(i));
        if (other && other != this && other->F2Control() == control) {
          vcl::MessageDlg(kDuplicateError, vcl::mtError, vcl::MsgDlgButtons({vcl::mbOK}));
          return;
        }
      }
    }
  }
  // Moves the free notification from the old control to the new one, so Notification can clear the
  // pointer when the control is freed.
  if (f2Control_) f2Control_->RemoveFreeNotification(this);
  f2Control_ = control;
  if (control) {
    control->FreeNotification(this);
    AlignToControl();
  }
}

void TF2Button::SetAutoAlign(bool on) {
  autoAlign_ = on;
  AlignToControl();
}

void TF2Button::SetGap(int gap) {
  gap_ = gap;
  AlignToControl();
}

void TF2Button::AlignToControl() {
  if (!autoAlign_ || !f2Control_) return;
  // A square as tall as the control, at the same top, right of it by the gap: a control at left
  // 100, width 80 and height 21 with gap 2 puts a 21 x 21 button at 182.
  int side = f2Control_->Height();
  SetBounds(f2Control_->Left() + f2Control_->Width() + gap_, f2Control_->Top(), side, side);
}

void TF2Button::Click() {
  // The base Click raises OnClick, which may free the button; the live reference then ends the
  // click here.
  const vcl::TLiveRef self(this);
  GSpdBtn::TGSpeedButton::Click();
  if (!self) return;
  vcl::TWinControl* control = f2Control_;
  if (!control || !control->Enabled()) return;
  // Taking focus can run handlers that free the control; the reference checks that it still
  // exists, and the lookup goes out only if focus really arrived.
  const vcl::TComponentRef controlRef(control);
  if (control->CanFocus()) control->SetFocus();
  if (controlRef.Get() && control->Focused()) SendLookupRequest(control);
}

void TF2Button::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  GSpdBtn::TGSpeedButton::Notification(component, operation);
  // Forgets the paired control once it is removed, so Click and AlignToControl no longer reach it.
  if (operation == vcl::opRemove && component == f2Control_) f2Control_ = nullptr;
}

}  // namespace F2Button
