/*
 * TEditMaskRules parses a "mask;save;blank" string into one Position per shown character, each
 * either a literal or an input slot with a case mode, and converts between a value (Text) and the
 * fixed-length edit text the control shows. TCustomMaskEdit keeps that edit text in editText_
 * while the rules have any position, routing Text reads and writes through Unformat and Format;
 * with an empty mask it defers to TCustomEdit. MaskLineEdit turns key presses into TypeChar,
 * EraseBack and EraseForward, which overwrite one position of editText_, redraw through
 * TextChanged and then move the caret. Text set from code puts the caret at the start, and leaving
 * after typing with a required position unfilled shows an error and takes the focus back.
 */
#include "platform/vcl/Mask.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <cctype>

#include "platform/core/DateTime.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Internal.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

namespace {

bool IsLetter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up count as letters, so non-ASCII bytes of a code page pass L and A positions.
  return std::isalpha(u) || u >= 0x80;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* const kEditError = "Invalid input value.  Use escape key to abandon changes";

}  // namespace

// --- TEditMaskRules --------------------------------------------------------

TEditMaskRules::TEditMaskRules(const std::string& editMask) {
  // Fields are separated by ";" that is not escaped.
  std::vector<std::string> fields(1);
  // Splits into at most three fields: a ";" after the third field starts is kept as text. Escapes
  // are honoured only in the first field and keep their backslash for the mask loop below; for
  // example "00\;0;1;_" gives the fields "00\;0", "1" and "_".
  for (size_t i = 0; i < editMask.size(); ++i) {
    char c = editMask[i];
    if (c == '\\' && i + 1 < editMask.size() && fields.size() == 1) {
      fields.back() += c;
      fields.back() += editMask[++i];
      continue;
    }
    if (c == ';' && fields.size() < 3) {
      fields.emplace_back();
      continue;
    }
    fields.back() += c;
  }
  // An empty save or blank field leaves the default (literals saved, "_" as blank); a blank field
  // of " " makes the space the blank character.
  if (fields.size() > 1 && !fields[1].empty()) saveLiterals_ = fields[1][0] != '0';
  if (fields.size() > 2 && !fields[2].empty()) blank_ = fields[2][0];

  const std::string& mask = fields[0];
  const platform::FormatSettings& fs = platform::GlobalFormatSettings();
  // The case mode is stamped onto each input position as it is read; ">" directly followed by "<"
  // resets it to as typed, while a lone ">" or "<" switches it.
  int caseMode = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    char c = mask[i];
    switch (c) {
      case '!':
        // "!" may appear anywhere, takes no position and only changes the direction Format fills
        // in.
        reverse_ = true;
        continue;
      case '>':
        if (i + 1 < mask.size() && mask[i + 1] == '<') {
          caseMode = 0;
          ++i;
        } else {
          caseMode = 1;
        }
        continue;
      case '<':
        caseMode = 2;
        continue;
      case '\\':
        // A trailing backslash with nothing after it adds no position.
        if (i + 1 < mask.size()) positions_.push_back({true, mask[++i], 0});
        continue;
      case 'L':
      case 'l':
      case 'A':
      case 'a':
      case 'C':
      case 'c':
      case '0':
      case '9':
      case '#':
        positions_.push_back({false, c, caseMode});
        continue;
      case ':':
        // The separators are read from the global format settings when the rules are built, so
        // settings changed later do not alter existing rules.
        positions_.push_back({true, fs.TimeSeparator, 0});
        continue;
      case '/':
        positions_.push_back({true, fs.DateSeparator, 0});
        continue;
      case '_':
        positions_.push_back({true, ' ', 0});
        continue;
      default:
        positions_.push_back({true, c, 0});
        continue;
    }
  }
}

// The index must be in range; there is no bounds check. A space is allowed only at optional
// positions, where TypeChar stores the blank character for it.
bool TEditMaskRules::Accepts(int index, char ch) const {
  const Position& p = positions_[static_cast<size_t>(index)];
  if (p.literal) return false;
  if (ch == ' ') return !Required(index);
  switch (p.ch) {
    case 'L':
    case 'l':
      return IsLetter(ch);
    case 'A':
    case 'a':
      return IsLetter(ch) || IsDigit(ch);
    case 'C':
    case 'c':
      // Any byte from 32 up, including non-ASCII bytes.
      return static_cast<unsigned char>(ch) >= 32;
    case '0':
    case '9':
      return IsDigit(ch);
    case '#':
      return IsDigit(ch) || ch == '+' || ch == '-';
    default:
      return false;
  }
}

// Only the upper-case L, A, C and 0 are required; l, a, c, 9 and # may be left blank.
bool TEditMaskRules::Required(int index) const {
  const Position& p = positions_[static_cast<size_t>(index)];
  return !p.literal && (p.ch == 'L' || p.ch == 'A' || p.ch == 'C' || p.ch == '0');
}

char TEditMaskRules::ApplyCase(int index, char ch) const {
  int mode = positions_[static_cast<size_t>(index)].caseMode;
  if (mode == 1) return static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (mode == 2) return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ch;
}

std::string TEditMaskRules::BlankEditText() const {
  std::string out;
  for (const Position& p : positions_) out += p.literal ? p.ch : blank_;
  return out;
}

// Walks positions and value together, so a value may carry the literals or leave them out. A
// literal consumes a value character only when it matches: "9999/99/99" with "20050115" places
// 2005, the "/" does not match "0", so 01 and 15 follow, giving "2005/01/15". With "!" the walk
// runs from the right: "!999" with "12" gives "_12". Value characters beyond the mask are ignored.
std::string TEditMaskRules::Format(const std::string& value) const {
  std::string out = BlankEditText();
  int n = Length();
  int len = static_cast<int>(value.size());
  auto place = [&](int i, int& v, int step) {
    const Position& p = positions_[static_cast<size_t>(i)];
    bool inRange = v >= 0 && v < len;
    if (p.literal) {
      if (inRange && value[static_cast<size_t>(v)] == p.ch) v += step;
      return;
    }
    if (!inRange) return;
    char c = value[static_cast<size_t>(v)];
    v += step;
    // A space or blank in the value is consumed but leaves the position blank.
    if (c != ' ' && c != blank_) out[static_cast<size_t>(i)] = ApplyCase(i, c);
  };
  if (reverse_) {
    int v = len - 1;
    for (int i = n - 1; i >= 0; --i) place(i, v, -1);
  } else {
    int v = 0;
    for (int i = 0; i < n; ++i) place(i, v, 1);
  }
  return out;
}

// Blanks become spaces and a short edit text is read as padded with blanks, so "999;1;_" turns
// "12_" into "12 ", and an empty date reads "    /  /  ".
std::string TEditMaskRules::Unformat(const std::string& editText) const {
  std::string out;
  for (int i = 0; i < Length(); ++i) {
    const Position& p = positions_[static_cast<size_t>(i)];
    char c = i < static_cast<int>(editText.size()) ? editText[static_cast<size_t>(i)] : blank_;
    if (p.literal) {
      if (saveLiterals_) out += p.ch;
    } else {
      out += c == blank_ ? ' ' : c;
    }
  }
  return out;
}

int TEditMaskRules::FirstMissing(const std::string& editText) const {
  for (int i = 0; i < Length(); ++i) {
    if (!Required(i)) continue;
    char c = i < static_cast<int>(editText.size()) ? editText[static_cast<size_t>(i)] : blank_;
    // A space counts as unfilled too, as when the blank character is itself a space.
    if (c == blank_ || c == ' ') return i;
  }
  return -1;
}

// An empty mask returns the value unchanged.
std::string FormatMaskText(const std::string& editMask, const std::string& value) {
  TEditMaskRules rules(editMask);
  if (rules.Empty()) return value;
  return rules.Format(value);
}

// --- TCustomMaskEdit -------------------------------------------------------

namespace {
// A text shown anew by code leaves the caret at the start, as the
// platform's edit does; Qt leaves it at the end, where a masked edit takes
// no typing (a date field gets its mask when it is entered, for example).
QString ShownText(QWidget* widget) {
  auto* e = qobject_cast<QLineEdit*>(widget);
  // An empty QString when the widget is not a QLineEdit, including before one exists.
  return e ? e->text() : QString();
}
void CaretToStartIfChanged(QWidget* widget, const QString& before) {
  auto* e = qobject_cast<QLineEdit*>(widget);
  // The caret moves only when the shown text actually changed, so re-setting identical text leaves
  // the user's caret alone.
  if (!e || e->text() == before) return;
  internal::QuietScope quiet;
  e->setCursorPosition(0);
}

class MaskLineEdit : public QLineEdit {
 public:
  MaskLineEdit(TCustomMaskEdit* owner, QWidget* parent) : QLineEdit(parent), owner_(owner) {}

 protected:
  // Only masked, writable edits whose owner is still deliverable get this handling; the rest is
  // QLineEdit's own.
  void keyPressEvent(QKeyEvent* e) override {
    TCustomMaskEdit* owner = internal::Deliverable(owner_) ? owner_.Get() : nullptr;
    if (!owner || !owner->IsMasked() || isReadOnly()) {
      QLineEdit::keyPressEvent(e);
      return;
    }
    switch (e->key()) {
      case Qt::Key_Backspace:
        owner->EraseBack();
        return;
      case Qt::Key_Delete:
        owner->EraseForward();
        return;
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Home:
      case Qt::Key_End:
        // Caret movement keys keep Qt's behaviour, since they do not change the text.
        QLineEdit::keyPressEvent(e);
        return;
      default:
        break;
    }
    QString t = e->text();
    // Only single printable ASCII characters without Ctrl or Alt become TypeChar; every other key
    // is ignored here and never reaches QLineEdit's own key handling.
    if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() < 0x7F &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      owner->TypeChar(static_cast<char>(t[0].unicode()));
      return;
    }
    e->ignore();
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    // The base handler runs first so the caret already stands where the click landed; a click that
    // selected text keeps its selection.
    QLineEdit::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || !internal::Deliverable(owner_) ||
        !owner_.Get()->IsMasked() || hasSelectedText())
      return;
    owner_.Get()->CaretAfterClick();
  }

 private:
  TLiveRef<TCustomMaskEdit> owner_;
};
}  // namespace

const TClassInfo* TCustomMaskEdit::StaticClassInfo() {
  using P = PropBuilder<TCustomMaskEdit>;
  static const TClassInfo info(
      "TCustomMaskEdit", TCustomEdit::StaticClassInfo(),
      {P::String<&TCustomMaskEdit::EditMask, &TCustomMaskEdit::SetEditMask>("EditMask",
                                                                            "TEditMask")});
  return &info;
}

const TClassInfo* TMaskEdit::StaticClassInfo() {
  using P = PropBuilder<TMaskEdit>;
  static const TClassInfo info(
      "TMaskEdit", TCustomMaskEdit::StaticClassInfo(),
      {P::String<&TMaskEdit::Text, &TMaskEdit::SetText>("Text", "TCaption")});
  return &info;
}

// Empty rules, so the edit starts unmasked.
TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner), rules_("") {}

QWidget* TCustomMaskEdit::CreateWidget(QWidget* parentWidget) {
  auto* edit = new MaskLineEdit(this, parentWidget);
  // textEdited fires only for user changes, not for setText, so TextChanged from code does not
  // come back through UserEdited; the live reference skips a control already destroyed.
  QObject::connect(edit, &QLineEdit::textEdited, [self = TLiveRef(this)](const QString& s) {
    internal::Guarded([&] {
      if (internal::Deliverable(self)) self.Get()->UserEdited(s);
    });
  });
  return edit;
}

void TCustomMaskEdit::SetEditMask(const std::string& mask) {
  if (mask == editMask_) return;
  // Text is read under the old rules before they are replaced, then reformatted under the new
  // ones; switching the save field to 0, clearing and switching back is how the test reads the
  // blank Text.
  std::string value = GetText();
  editMask_ = mask;
  rules_ = TEditMaskRules(mask);
  if (IsMasked()) {
    SetMaxLength(rules_.Length());
    editText_ = rules_.Format(value);
  } else {
    SetMaxLength(0);
    // text_ receives the value as it read under the old mask.
    text_ = value;
  }
  // Captured before TextChanged so CaretToStartIfChanged can tell whether the display changed.
  const QString before = ShownText(Widget());
  TextChanged();
  CaretToStartIfChanged(Widget(), before);
}

std::string TCustomMaskEdit::EditText() const { return IsMasked() ? editText_ : text_; }

void TCustomMaskEdit::SetEditText(const std::string& text) {
  if (!IsMasked()) {
    SetText(text);
    return;
  }
  // Cut to the mask length and padded with the blank tail, keeping editText_ exactly Length()
  // characters; for "9999/99/99;1;_", "2024" becomes "2024/__/__". Characters are not checked
  // against the mask.
  std::string t = text.substr(0, static_cast<size_t>(rules_.Length()));
  std::string blank = rules_.BlankEditText();
  t += blank.substr(t.size());
  if (t == editText_) return;
  editText_ = t;
  // Set from code, the text counts as unmodified, so DoExit does not check it.
  SetModified(false);
  const QString before = ShownText(Widget());
  TextChanged();
  CaretToStartIfChanged(Widget(), before);
  Change();
}

std::string TCustomMaskEdit::GetText() const {
  return IsMasked() ? rules_.Unformat(editText_) : TCustomEdit::GetText();
}

void TCustomMaskEdit::SetTextInternal(const std::string& text) {
  if (!IsMasked()) {
    TCustomEdit::SetTextInternal(text);
    return;
  }
  // Unlike SetEditText there is no equality test, so Change fires even for the same text.
  std::string formatted = rules_.Format(text);
  editText_ = formatted;
  SetModified(false);
  const QString before = ShownText(Widget());
  TextChanged();
  CaretToStartIfChanged(Widget(), before);
  Change();
}

QString TCustomMaskEdit::DisplayText() const { return QtText(EditText()); }

void TCustomMaskEdit::UserEdited(const QString& shown) {
  if (!IsMasked()) {
    TCustomEdit::UserEdited(shown);
    return;
  }
  // Reconciles edits made through QLineEdit itself by the same truncate-and-pad rule as
  // SetEditText, and marks the edit modified.
  std::string t = FromQtText(shown).substr(0, static_cast<size_t>(rules_.Length()));
  t += rules_.BlankEditText().substr(t.size());
  if (t == editText_) return;
  editText_ = t;
  TextChanged();
  EditedByUser();
}

void TCustomMaskEdit::EditedByUser() {
  SetModified(true);
  Change();
}

int TCustomMaskEdit::CaretPosition() const {
  // Before the widget exists the position comes from SelStart.
  if (auto* e = qobject_cast<QLineEdit*>(Widget())) return e->cursorPosition();
  return SelStart();
}

void TCustomMaskEdit::SetCaretPosition(int pos) {
  if (auto* e = qobject_cast<QLineEdit*>(Widget())) {
    internal::QuietScope quiet;
    e->setCursorPosition(pos);
  } else {
    SetSelStart(pos);
  }
}

void TCustomMaskEdit::TypeChar(char ch) {
  if (!IsMasked()) {
    TCustomEdit::InsertTypedChar(ch);
    return;
  }
  int n = rules_.Length();
  int p = CaretPosition();
  // A selection (all of it after entering the edit) is blanked and typing
  // starts where it began, as in the platform's masked edit; a character
  // refused there changes nothing.
  auto* line = qobject_cast<QLineEdit*>(Widget());
  // A selection of more than one character is replaced; a one-character selection is treated as a
  // plain caret.
  const bool replace = line && line->selectionLength() > 1;
  if (replace) p = line->selectionStart();
  while (p < n && rules_.IsLiteral(p)) ++p;
  // The check happens before the selection is blanked, so a refused character changes nothing.
  if (p >= n || !rules_.Accepts(p, ch)) return;
  if (replace) {
    const int start = line->selectionStart();
    const int end = std::min(n, start + static_cast<int>(line->selectionLength()));
    for (int i = start; i < end; ++i)
      if (!rules_.IsLiteral(i)) editText_[static_cast<size_t>(i)] = rules_.Blank();
    line->deselect();
  }
  editText_[static_cast<size_t>(p)] = ch == ' ' ? rules_.Blank() : rules_.ApplyCase(p, ch);
  int next = p + 1;
  while (next < n && rules_.IsLiteral(next)) ++next;
  TextChanged();
  SetCaretPosition(next);
  EditedByUser();
}

// The widget calls this only for masked edits. From caret 5 in "2005/01/15" it skips the "/" at 4
// and blanks 3, giving "200_/01/15" with the caret at 3; at the start nothing happens.
void TCustomMaskEdit::EraseBack() {
  int p = CaretPosition() - 1;
  while (p >= 0 && rules_.IsLiteral(p)) --p;
  if (p < 0) return;
  editText_[static_cast<size_t>(p)] = rules_.Blank();
  TextChanged();
  SetCaretPosition(p);
  EditedByUser();
}

void TCustomMaskEdit::EraseForward() {
  int n = rules_.Length();
  int p = CaretPosition();
  while (p < n && rules_.IsLiteral(p)) ++p;
  if (p >= n) return;
  // The caret stays where it was while the first input position at or after it is blanked.
  int caret = CaretPosition();
  editText_[static_cast<size_t>(p)] = rules_.Blank();
  TextChanged();
  SetCaretPosition(caret);
  EditedByUser();
}

// On an empty "____/__/__" a click at the far right is first clamped to 9, the last input
// position, then moved to 0, the first blank; in "20_4/02/__" a click at 8 moves to 2.
void TCustomMaskEdit::CaretAfterClick() {
  const int n = rules_.Length();
  int last = n - 1;
  while (last >= 0 && rules_.IsLiteral(last)) --last;
  if (last < 0) return;
  int p = std::min(CaretPosition(), last);
  for (int i = 0; i < p; ++i) {
    if (rules_.IsLiteral(i)) continue;
    const char c =
        i < static_cast<int>(editText_.size()) ? editText_[static_cast<size_t>(i)] : rules_.Blank();
    if (c == rules_.Blank() || c == ' ') {
      p = i;
      break;
    }
  }
  if (p != CaretPosition()) SetCaretPosition(p);
}

void TCustomMaskEdit::InsertTypedChar(char ch) { TypeChar(ch); }

void TCustomMaskEdit::ValidateEdit() const {
  if (IsMasked() && rules_.FirstMissing(editText_) >= 0) throw EDBEditError(kEditError);
}

void TCustomMaskEdit::DoExit() {
  // Only text the user typed is checked; Text set from code clears Modified and passes.
  if (IsMasked() && Modified() && rules_.FirstMissing(editText_) >= 0) {
    int missing = rules_.FirstMissing(editText_);
    // The error dialog runs its own loop and may destroy the control, so the focus is restored
    // only if it still lives; the base DoExit is skipped either way.
    const TLiveRef self(this);
    Application->ShowException(EDBEditError(kEditError));
    if (self && CanFocus()) {
      SetFocus();
      SetCaretPosition(missing);
    }
    return;
  }
  TCustomEdit::DoExit();
}

}  // namespace vcl
