/*
 * Implements the base window of the notification dialogs. The constructor sizes the window and
 * wires four handlers, and the class info publishes the same handlers by name. F2, F3 and F4 reach
 * the virtual HandleF2/3/4 in two ways: as key presses seen through key preview, with the focused
 * control, or as kF2Message to kF4Message carrying a control in LParam. A subclass therefore
 * overrides one method to cover both routes. Enter in any control except a memo or a grid is
 * swallowed and moves the focus on, and on show a converting window resets the shown text of bound
 * data-aware combo boxes through runtime type info.
 */
#include "notify/VKDialogCF.h"

#include <exception>

#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/LibRTTI.h"
#include "runtime/VkMsg.h"

namespace VKDialogCF {

const vcl::TClassInfo* TfrmVKDialog::StaticClassInfo() {
  using P = vcl::PropBuilder<TfrmVKDialog>;
  static const vcl::TClassInfo info(
      "TfrmVKDialog", VKForm::TVKForm::StaticClassInfo(), {},
      {
          P::PublishedMethod<&TfrmVKDialog::FormCreate>("FormCreate"),
          P::PublishedMethod<&TfrmVKDialog::FormKeyDown>("FormKeyDown"),
          P::PublishedMethod<&TfrmVKDialog::FormKeyPress>("FormKeyPress"),
          P::PublishedMethod<&TfrmVKDialog::FormShow>("FormShow"),
      });
  return &info;
}

// Key preview is switched on so that FormKeyDown and FormKeyPress see each key before the focused
// control does; without it, F2 to F4 and Enter would never reach the form.
TfrmVKDialog::TfrmVKDialog(vcl::TComponent* owner) : VKForm::TVKForm(owner) {
  SetBorderStyle(vcl::bsDialog);
  SetClientWidth(394);
  SetClientHeight(322);
  Font()->SetName("宋体");
  Font()->SetHeight(-13);
  SetKeyPreview(true);
  OnCreate = vcl::MakeEvent<&TfrmVKDialog::FormCreate>(this);
  OnShow = vcl::MakeEvent<&TfrmVKDialog::FormShow>(this);
  OnKeyDown = vcl::MakeEvent<&TfrmVKDialog::FormKeyDown>(this);
  OnKeyPress = vcl::MakeEvent<&TfrmVKDialog::FormKeyPress>(this);
}

void TfrmVKDialog::FormCreate(vcl::TObject* sender) {
  VKForm::TVKForm::FormCreate(sender);
  ConvertOnce();
  // Only an owner that is a control supplies the caption; with no owner, or with an owner that is
  // not a control, the caption keeps whatever ConvertOnce left.
  if (auto* owner = dynamic_cast<vcl::TControl*>(Owner())) SetCaption(owner->Caption());
}

// A null control, or one that cannot take the focus, is left alone, so the handlers can be given a
// null focused control without checking it first.
void TfrmVKDialog::FocusControl(vcl::TWinControl* control) {
  if (control && control->CanFocus()) control->SetFocus();
}

void TfrmVKDialog::HandleF2(vcl::Word&, vcl::TWinControl* control) { FocusControl(control); }
void TfrmVKDialog::HandleF3(vcl::Word&, vcl::TWinControl* control) { FocusControl(control); }
void TfrmVKDialog::HandleF4(vcl::Word&, vcl::TWinControl* control) { FocusControl(control); }

void TfrmVKDialog::FormKeyDown(vcl::TObject*, vcl::Word& key, vcl::TShiftState) {
  switch (key) {
    case vcl::VK_F2:
      HandleF2(key, ActiveControl());
      break;
    case vcl::VK_F3:
      HandleF3(key, ActiveControl());
      break;
    case vcl::VK_F4:
      HandleF4(key, ActiveControl());
      break;
    default:
      break;
  }
}

// Only the three F-key messages are handled here, and they are not passed on to the base window.
// The key is rebuilt from the message so that a handler sees the same key it would get from the
// keyboard. An LParam of 0 yields a null control.
void TfrmVKDialog::WndProc(vcl::TMessage& message) {
  if (message.Msg != kF2Message && message.Msg != kF3Message && message.Msg != kF4Message) {
    VKForm::TVKForm::WndProc(message);
    return;
  }
  auto* control = vcl::ParamComponent<vcl::TWinControl>(message.LParam);
  vcl::Word key = message.Msg == kF2Message   ? vcl::VK_F2
                  : message.Msg == kF3Message ? vcl::VK_F3
                                              : vcl::VK_F4;
  if (key == vcl::VK_F2)
    HandleF2(key, control);
  else if (key == vcl::VK_F3)
    HandleF3(key, control);
  else
    HandleF4(key, control);
  message.Result = 0;
}

void TfrmVKDialog::FormKeyPress(vcl::TObject*, char& key) {
  if (key != '\r') return;
  vcl::TWinControl* focused = ActiveControl();
  // Memos need Enter for new lines and grids need it for their editor, so the key is left
  // untouched for them.
  if (dynamic_cast<vcl::TCustomMemo*>(focused) || dynamic_cast<vcl::TCustomGrid*>(focused)) return;
  // Zeroing the key keeps the Enter from reaching the focused control; SelectNext then moves
  // forward in the tab order, to tab stops only.
  key = 0;
  SelectNext(focused, true, true);
}

void TfrmVKDialog::FormShow(vcl::TObject* sender) {
  VKForm::TVKForm::FormShow(sender);
  // Nothing is done unless the window converts either its interface texts or its data.
  if (UIConvertKind() == 0 && DataConvertKind() == 0) return;
  // A data-aware combo box shows its item's text up to the tab that
  // separates the value from its description.
  for (int i = 1; i < ComponentCount(); ++i) {
    vcl::TComponent* c = Components(i);
    // The combo box is matched by its class name, so this unit needs no link to the component pack
    // that defines it.
    if (!c->InheritsFrom("TwwDBCustomComboBox")) continue;
    try {
      vcl::TObject* source = LibRTTI::GetObjectPropValue(c, "DataSource");
      vcl::TObject* data = source ? LibRTTI::GetObjectPropValue(source, "DataSet") : nullptr;
      // The box is skipped when it has no data source, when the data set is missing or closed, or,
      // on the next line, when it has no field.
      if (!data || LibRTTI::GetOrdinalProp(data, "Active") == 0) continue;
      if (LibRTTI::GetTextProp(c, "DataField").empty()) continue;
      const int64_t index = LibRTTI::GetOrdinalProp(c, "ItemIndex");
      auto* items = dynamic_cast<vcl::TStrings*>(LibRTTI::GetObjectPropValue(c, "Items"));
      if (index < 0 || !items || index >= items->Count()) continue;
      const std::string item = items->Get(static_cast<int>(index));
      // For example, with the items "01<TAB>first" and "02<TAB>second" and ItemIndex 1, the text
      // becomes "02"; an item without a tab is shown whole.
      LibRTTI::SetTextProp(c, "Text", item.substr(0, item.find('\t')));
    } catch (const std::exception&) {
      // A combo box that does not have these properties is left as it is.
      VkMsg::RecordCurrentException("showing the item text of " + c->Name());
    }
  }
}

}  // namespace VKDialogCF
