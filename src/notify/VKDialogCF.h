#pragma once

#include "platform/vcl/Forms.h"
#include "runtime/VKForm.h"

/* The frame of the notification dialogs (TfrmVKDialog): a dialog window
   converted for the interface's code page and captioned like its owner,
   whose F2, F3 and F4 keys (and the messages that stand for them) go to
   three operations a dialog overrides, and whose Enter moves to the next
   control. */
namespace VKDialogCF {

/* The messages that ask a dialog for F2, F3 and F4 on the control in
   their LParam: the platform's first user message plus 10, 11 and 12. */
inline constexpr vcl::UINT kF2Message = vcl::WM_USER + 10;
inline constexpr vcl::UINT kF3Message = vcl::WM_USER + 11;
inline constexpr vcl::UINT kF4Message = vcl::WM_USER + 12;

class TfrmVKDialog : public VKForm::TVKForm {
  VCL_CLASS_INFO()
 public:
  /* A 394 x 322 dialog window in "宋体" (height -13), key preview on. */
  explicit TfrmVKDialog(vcl::TComponent* owner);

  /* What F2, F3 and F4 do for Control (nullptr when no control has the
     focus): here, Control takes the focus when it can. */
  virtual void HandleF2(vcl::Word& key, vcl::TWinControl* control);
  virtual void HandleF3(vcl::Word& key, vcl::TWinControl* control);
  virtual void HandleF4(vcl::Word& key, vcl::TWinControl* control);

  // Handlers (published methods).
  /* The base window's creation, the captions converted, the owner's
     caption (when the owner is a control). */
  void FormCreate(vcl::TObject* sender);
  /* F2, F3 and F4 go to HandleF2/3/4 with the focused control. */
  void FormKeyDown(vcl::TObject* sender, vcl::Word& key, vcl::TShiftState shift);
  /* Enter moves to the next control, except in memos and grids. */
  void FormKeyPress(vcl::TObject* sender, char& key);
  /* The base window's show handling; then, when the window converts
     texts, each data-aware combo box bound to an open data set and a field
     shows its selected item up to the first tab character. */
  void FormShow(vcl::TObject* sender);

  void WndProc(vcl::TMessage& message) override;

 protected:
  static void FocusControl(vcl::TWinControl* control);
};

}  // namespace VKDialogCF
