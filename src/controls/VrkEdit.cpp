/*
 * Adds edits that carry their own label and, further on, a data field and a side button. TVkEdit
 * creates a label, keeps it placed beside itself by LabelPosition and LabelSpacing, and passes its
 * parent, visibility and enabled state on to it. TVkDBEdit stores a data source and field name.
 * TVkBtnDBEdit adds a square flat button to its right that either fires OnDialog or focuses the
 * edit and sends a lookup request. Each class forgets a helper component once it is notified of
 * that component's removal, and every accessor checks for that.
 */
#include "controls/VrkEdit.h"

#if !VK_COMPAT_BUILD

#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "platform/vcl/TypInfo.h"

namespace VrkEdit {

const vcl::TEnumInfo LabelPositionInfo{"TLabelPosition",
                                       {"lpAbove", "lpBelow", "lpLeft", "lpRight"}};

// --- TVkEdit -----------------------------------------------------------------

const vcl::TClassInfo* TVkEdit::StaticClassInfo() {
  using P = vcl::PropBuilder<TVkEdit>;
  static const vcl::TClassInfo info(
      "TVkEdit", vcl::TEdit::StaticClassInfo(),
      {
          P::String<&TVkEdit::Caption, &TVkEdit::SetCaption>("Caption", "TCaption"),
          P::Enum<&TVkEdit::LabelPosition, &TVkEdit::SetLabelPosition>("LabelPosition",
                                                                       &LabelPositionInfo),
          P::Integer<&TVkEdit::LabelSpacing, &TVkEdit::SetLabelSpacing>("LabelSpacing"),
      });
  return &info;
}

TVkEdit::TVkEdit(vcl::TComponent* owner) : vcl::TEdit(owner) {
  // The label is owned by the edit and sends focus to it.
  label_ = new vcl::TLabel(this);
  label_->SetName("EditLabel");
  label_->SetFocusControl(this);
}

// An empty string once the label is gone.
std::string TVkEdit::Caption() const { return label_ ? label_->Caption() : std::string(); }

void TVkEdit::SetCaption(const std::string& caption) {
  if (!label_) return;
  label_->SetCaption(caption);
  PlaceLabel();
}

void TVkEdit::SetLabelPosition(TLabelPosition position) {
  labelPosition_ = position;
  PlaceLabel();
}

void TVkEdit::SetLabelSpacing(int spacing) {
  // Negative spacing is ignored.
  if (spacing < 0) return;
  labelSpacing_ = spacing;
  PlaceLabel();
}

void TVkEdit::PlaceLabel() {
  if (!label_) return;
  int lw = label_->Width(), lh = label_->Height();
  // Top of the label when centred on the edit: Top 50, Height 21 and label height 13 give 54.
  int middle = Top() + (Height() - lh) / 2;
  int x = 0, y = 0;
  switch (labelPosition_) {
    case lpAbove:
      x = Left();
      // For Top 50, label height 13 and spacing 3 the label goes at 34, above the edit.
      y = Top() - lh - labelSpacing_;
      break;
    case lpBelow:
      x = Left();
      y = Top() + Height() + labelSpacing_;
      break;
    case lpLeft:
      x = Left() - lw - labelSpacing_;
      y = middle;
      break;
    case lpRight:
      x = Left() + Width() + labelSpacing_;
      y = middle;
      break;
  }
  label_->SetBounds(x, y, lw, lh);
}

void TVkEdit::SetBounds(int left, int top, int width, int height) {
  // Moves the label after each move or resize of the edit.
  vcl::TEdit::SetBounds(left, top, width, height);
  PlaceLabel();
}

void TVkEdit::SetParent(vcl::TWinControl* parent) {
  vcl::TEdit::SetParent(parent);
  // The label must share the edit's parent to lie beside it.
  if (label_) label_->SetParent(parent);
  PlaceLabel();
}

void TVkEdit::SetVisible(bool visible) {
  vcl::TEdit::SetVisible(visible);
  if (label_) label_->SetVisible(visible);
}

void TVkEdit::EnabledChanged() {
  vcl::TEdit::EnabledChanged();
  if (label_) label_->SetEnabled(Enabled());
}

void TVkEdit::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  vcl::TEdit::Notification(component, operation);
  // Cleared so that later calls do not touch a freed label.
  if (operation == vcl::opRemove && component == label_) label_ = nullptr;
}

// --- TVkDBEdit ---------------------------------------------------------------

const vcl::TClassInfo* TVkDBEdit::StaticClassInfo() {
  using P = vcl::PropBuilder<TVkDBEdit>;
  static const vcl::TClassInfo info(
      "TVkDBEdit", TVkEdit::StaticClassInfo(),
      {
          P::String<&TVkDBEdit::DataField, &TVkDBEdit::SetDataField>("DataField", "string"),
          P::Object<&TVkDBEdit::DataSource, &TVkDBEdit::SetDataSource>("DataSource", "TDataSource"),
      });
  return &info;
}

void TVkDBEdit::SetDataSource(vcl::TComponent* source) {
  if (source == dataSource_) return;
  // Moves the free notification from the old source to the new one, so the field is cleared when
  // the source is freed.
  if (dataSource_) dataSource_->RemoveFreeNotification(this);
  dataSource_ = source;
  if (source) source->FreeNotification(this);
}

void TVkDBEdit::SetDataField(const std::string& field) {
  dataField_ = field;
  std::string label;
  // Only at design time, and only if a display label is found for the field, does the caption take
  // that label.
  if (Designing() && !field.empty() && DBLabel::DataFieldDisplayLabel(this, label))
    SetCaption(label);
}

void TVkDBEdit::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  TVkEdit::Notification(component, operation);
  if (operation == vcl::opRemove && component == dataSource_) dataSource_ = nullptr;
}

// --- TVkBtnDBEdit ------------------------------------------------------------

const vcl::TClassInfo* TVkBtnDBEdit::StaticClassInfo() {
  using P = vcl::PropBuilder<TVkBtnDBEdit>;
  static const vcl::TClassInfo info(
      "TVkBtnDBEdit", TVkDBEdit::StaticClassInfo(),
      {
          P::String<&TVkBtnDBEdit::ButtonHint, &TVkBtnDBEdit::SetButtonHint>("ButtonHint"),
          P::Integer<&TVkBtnDBEdit::ButtonSpacing, &TVkBtnDBEdit::SetButtonSpacing>(
              "ButtonSpacing"),
          P::Integer<&TVkBtnDBEdit::GlyphIndex, &TVkBtnDBEdit::SetGlyphIndex>("GlyphIndex"),
          P::Event<&TVkBtnDBEdit::OnDialog>("OnDialog"),
      });
  return &info;
}

TVkBtnDBEdit::TVkBtnDBEdit(vcl::TComponent* owner) : TVkDBEdit(owner) {
  // The button is owned by the edit; its click goes to ButtonClick.
  button_ = new GSpdBtn::TGSpeedButton(this);
  button_->SetName("F2Button");
  button_->SetFlat(true);
  button_->SetGlyphIndex(8);
  button_->OnClick = vcl::MakeEvent<&TVkBtnDBEdit::ButtonClick>(this);
  // Placed now from the edit's current bounds; each later SetBounds places it again.
  PlaceButton();
}

int TVkBtnDBEdit::GlyphIndex() const { return button_ ? button_->GlyphIndex() : 0; }

void TVkBtnDBEdit::SetGlyphIndex(int index) {
  if (button_) button_->SetGlyphIndex(index);
}

std::string TVkBtnDBEdit::ButtonHint() const { return button_ ? button_->Hint() : std::string(); }

void TVkBtnDBEdit::SetButtonHint(const std::string& hint) {
  if (button_) button_->SetHint(hint);
}

void TVkBtnDBEdit::SetButtonSpacing(int spacing) {
  buttonSpacing_ = spacing;
  PlaceButton();
}

void TVkBtnDBEdit::PlaceButton() {
  if (!button_) return;
  // A square button as high as the edit, just right of it with buttonSpacing_ in between.
  button_->SetBounds(Left() + Width() + buttonSpacing_, Top(), Height(), Height());
}

void TVkBtnDBEdit::SetBounds(int left, int top, int width, int height) {
  TVkDBEdit::SetBounds(left, top, width, height);
  PlaceButton();
}

void TVkBtnDBEdit::SetParent(vcl::TWinControl* parent) {
  TVkDBEdit::SetParent(parent);
  if (button_) button_->SetParent(parent);
  PlaceButton();
}

void TVkBtnDBEdit::SetVisible(bool visible) {
  TVkDBEdit::SetVisible(visible);
  if (button_) button_->SetVisible(visible);
}

void TVkBtnDBEdit::EnabledChanged() {
  TVkDBEdit::EnabledChanged();
  if (button_) button_->SetEnabled(Enabled());
}

void TVkBtnDBEdit::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  TVkDBEdit::Notification(component, operation);
  if (operation == vcl::opRemove && component == button_) button_ = nullptr;
}

void TVkBtnDBEdit::ButtonClick(vcl::TObject*) {
  // An assigned OnDialog replaces the default action.
  if (OnDialog.Assigned()) {
    OnDialog(this);
    return;
  }
  // Setting focus may run handlers that free this edit, so the reference is checked before it is
  // used again.
  const vcl::TComponentRef self(this);
  if (CanFocus()) SetFocus();
  // The lookup request is sent only if the edit still exists and really got focus.
  if (self.Get() && Focused()) F2Button::SendLookupRequest(this);
}

}  // namespace VrkEdit

#endif  // !VK_COMPAT_BUILD
