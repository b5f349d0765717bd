/*
 * Builds and shows message dialogs. TMessageForm adds a label and one button for each bit set in
 * the button set, picks a default and a cancel button, and lays everything out in Arrange.
 * ShowModal records the text, caption, buttons and font in a process-wide list before running the
 * modal loop, and adds the result once the loop ends. MessageDlg makes a dialog owned by
 * Application, shows it, and frees it only if it still exists.
 */
#include "platform/vcl/Dialogs.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <algorithm>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

namespace {

struct ButtonKind {
  const char* name;
  const char* caption;
  int result;
};
// The constructor indexes this table by button kind from mbYes to mbHelp, so its entries must
// follow that order.
const ButtonKind kButtons[] = {
    {"Yes", "&Yes", mrYes},
    {"No", "&No", mrNo},
    {"OK", "OK", mrOk},
    {"Cancel", "Cancel", mrCancel},
    {"Abort", "&Abort", mrAbort},
    {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore},
    {"All", "&All", mrAll},
    {"NoToAll", "N&o to All", mrNoToAll},
    {"YesToAll", "Yes to &All", mrYesToAll},
    {"Help", "&Help", 0},
};
// Indexed by TMsgDlgType; mtCustom takes Application's title instead, so its empty entry is never
// shown.
const char* const kCaptions[] = {"Warning", "Error", "Information", "Confirmation", ""};

std::vector<TShownDialog>& Shown() {
  static std::vector<TShownDialog> shown;
  return shown;
}

}  // namespace

// Each kind sets bit (1 << kind), so a button listed twice still gives one bit.
TMsgDlgButtons MsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
  TMsgDlgButtons set = 0;
  for (TMsgDlgBtn b : buttons) set |= 1u << b;
  return set;
}

const TClassInfo* TMessageForm::StaticClassInfo() {
  static const TClassInfo info("TMessageForm", TForm::StaticClassInfo());
  return &info;
}

TMessageForm::TMessageForm(TComponent* owner, const std::string& text, TMsgDlgType type,
                           TMsgDlgButtons buttons)
    : TForm(owner), type_(type) {
  SetBorderStyle(bsDialog);
  SetBorderIcons(BorderIcon(biSystemMenu));
  SetPosition(poScreenCenter);
  SetCaption(type == mtCustom ? Application->Title() : kCaptions[type]);
  message_ = new TLabel(this);
  message_->SetName("Message");
  message_->SetParent(this);
  message_->SetCaption(text);
  bool haveDefault = false;
  TButton* cancel = nullptr;
  TButton* no = nullptr;
  TButton* ok = nullptr;
  for (int kind = mbYes; kind <= mbHelp; ++kind) {
    if (!(buttons & (1u << kind))) continue;
    auto* b = new TButton(this);
    b->SetName(kButtons[kind].name);
    b->SetParent(this);
    b->SetCaption(kButtons[kind].caption);
    b->SetModalResult(kButtons[kind].result);
    // The first Yes or OK in loop order becomes the default. For Yes|No|Cancel, Yes is the
    // default.
    if (!haveDefault && (kind == mbYes || kind == mbOK)) {
      b->SetDefault(true);
      haveDefault = true;
    }
    if (kind == mbCancel) cancel = b;
    if (kind == mbNo) no = b;
    if (kind == mbOK) ok = b;
  }
  // Esc goes to Cancel, else No, else OK. For Yes|No, No becomes the cancel button.
  if (TButton* c = cancel ? cancel : no ? no : ok) c->SetCancel(true);
  Arrange();
}

// Collects every input the layout depends on, joined by NUL bytes so that neighbouring fields
// cannot run together.
std::string TMessageForm::ArrangedFor() const {
  int buttons = 0;
  for (int i = 0; i < ControlCount(); ++i)
    if (dynamic_cast<TButton*>(Controls(i))) ++buttons;
  return message_->Caption() + '\0' + message_->Font()->ToQFont().key().toStdString() + '\0' +
         std::to_string(Screen->Width()) + '\0' + std::to_string(buttons);
}

void TMessageForm::Arrange() {
  arranged_ = ArrangedFor();
  // The text's own lines (CR, LF or CR LF) stay lines; a line wider than
  // half the screen (at most 600 pixels) is laid out in lines of that width,
  // so that the dialog and its buttons stay on the screen.
  const int widest = std::clamp(Screen->Width() / 2, 300, 600);
  const QFontMetrics fm(message_->Font()->ToQFont());
  int natural = 1;
  const QString text = DecodeText(message_->Caption(), message_->Font()->CodePage());
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  for (const QString& line : text.split(lineEnd))
    natural = std::max(natural, fm.horizontalAdvance(line) + 1);
  message_->SetWordWrap(true);
  message_->SetWidth(std::min(natural, widest));
  message_->AdjustBounds();
  int count = 0;
  for (int i = 0; i < ControlCount(); ++i)
    if (dynamic_cast<TButton*>(Controls(i))) ++count;
  // Buttons are 75 wide with 8-pixel gaps. Three buttons give 3*75 + 2*8 = 241, so the client is
  // at least 265 wide.
  int buttonsWidth = count * 75 + std::max(0, count - 1) * 8;
  int clientW = std::max(message_->Width() + 60, buttonsWidth + 24);
  int clientH = 16 + message_->Height() + 16 + 25 + 12;
  SetBounds(Left(), Top(), clientW + 8, clientH + 27);
  message_->SetBounds(44, 16, message_->Width(), message_->Height());
  // Centres the row of buttons. Each step is 83, one button width plus one gap.
  int x = (clientW - buttonsWidth) / 2;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TButton*>(Controls(i))) {
      b->SetBounds(x, clientH - 12 - 25, 75, 25);
      x += 83;
    }
}

int TMessageForm::ShowModal() {
  // Again only when the text, its font, the screen or the buttons changed
  // since the dialog was made.
  if (ArrangedFor() != arranged_) Arrange();
  TShownDialog shown;
  shown.Text = message_->Caption();
  shown.Caption = Caption();
  shown.DialogType = type_;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TButton*>(Components(i)))
      shown.Buttons.push_back({b->Name(), b->Caption(), b->ModalResult()});
  shown.FontName = Font()->Name();
  shown.FontCharset = Font()->Charset();
  shown.FontHeight = Font()->Height();
  Shown().push_back(shown);
  // The list can be cleared while the modal loop runs, so the result is stored only if this entry
  // is still in it.
  size_t index = Shown().size() - 1;
  int result = TForm::ShowModal();
  if (index < Shown().size()) Shown()[index].Result = result;
  return result;
}

const std::vector<TShownDialog>& ShownDialogs() { return Shown(); }
void ClearShownDialogs() { Shown().clear(); }

TMessageForm* CreateMessageDialog(const std::string& text, TMsgDlgType type,
                                  TMsgDlgButtons buttons) {
  return Create<TMessageForm>(Application, text, type, buttons);
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
  TMessageForm* dialog = CreateMessageDialog(text, type, buttons);
  // The dialog can be freed during ShowModal; the reference tells whether it still exists before
  // Free is called.
  const TComponentRef ref(dialog);
  int result = dialog->ShowModal();
  if (ref.Get()) dialog->Free();
  return result;
}

void ShowMessage(const std::string& text) { MessageDlg(text, mtCustom, MsgDlgButtons({mbOK}), 0); }

}  // namespace vcl
