/*
 * Standard controls: label, edit, memo, combo box, push button, check box, radio button and group
 * box. Each pairs a component object that holds the state (text, selection, items, check state)
 * with a Qt widget built in CreateWidget and brought up to date in InitWidget and in the *Changed
 * hooks. Writes from code reach the widget inside an internal::QuietScope. User input comes back
 * through signal lambdas that hold a TLiveRef and pass internal::Deliverable first, so input for a
 * freed control is dropped. Text crosses over with QtText and FromQtText, and lengths and
 * positions are counted in converted bytes and mapped to widget character indices. The label
 * helpers keep wrap results and text sizes in bounded function-local tables, each cleared whole
 * when full.
 */
#include "platform/vcl/StdCtrls.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <optional>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Internal.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

namespace {

// Name tables for the Enum properties registered in the class infos below.
const TEnumInfo kAlignmentInfo{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}};
const TEnumInfo kTextLayoutInfo{"TTextLayout", {"tlTop", "tlCenter", "tlBottom"}};
const TEnumInfo kEllipsisPositionInfo{
    "TEllipsisPosition", {"epNone", "epPathEllipsis", "epEndEllipsis", "epWordEllipsis"}};
const TEnumInfo kCharCaseInfo{"TEditCharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}};
const TEnumInfo kBorderStyleInfo{"TBorderStyle", {"bsNone", "bsSingle"}};
const TEnumInfo kScrollStyleInfo{"TScrollStyle",
                                 {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}};
const TEnumInfo kComboStyleInfo{
    "TComboBoxStyle",
    {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"}};
const TEnumInfo kCheckStateInfo{"TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"}};

/* "&x" accelerators: removed for display ("&&" stays one "&"). */
QString StripAccel(const QString& s) {
  // "&File" becomes "File", "Save && Exit" becomes "Save & Exit", and a lone "&" at the end is
  // dropped.
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

// Text laid out in lines no wider than Width: line breaks (CR, LF, CR LF)
// kept, lines broken after a space, a path or list separator or any
// ideograph, and a run without such a place (a long path) broken where it
// reaches the edge, so that no line runs past the label.
QString WrapText(const QString& text, const QFontMetrics& fm, int width) {
  QString source = text;
  // CR LF is replaced before a lone CR, so that a CR LF pair becomes one break and not two.
  source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  source.replace(QChar('\r'), QChar('\n'));
  const auto breaksAfter = [](QChar c) {
    return c.isSpace() || c == '/' || c == '\\' || c == ',' || c == ';' || c == ':' ||
           c.unicode() >= 0x2E80;
  };
  QStringList lines;
  for (const QString& line : source.split(QChar('\n'))) {
    QString rest = line;
    // Each pass cuts one line off the front of the rest. A single character wider than the width
    // still stands on a line of its own, so the loop always ends.
    while (fm.horizontalAdvance(rest) > width && rest.size() > 1) {
      // The longest start that fits (at least one character), found by
      // halving: a longer start is never narrower.
      int fit = 1;
      // One character is taken to fit, and the whole rest is known not to fit, so the search only
      // tries lengths from 2 to size - 1. With 10 characters of which 6 fit, it tries 5 (fits), 7
      // (too wide) and 6 (fits), and settles on 6.
      for (int low = 2, high = static_cast<int>(rest.size()) - 1; low <= high;) {
        const int middle = (low + high) / 2;
        if (fm.horizontalAdvance(rest.left(middle)) <= width) {
          fit = middle;
          low = middle + 1;
        } else {
          high = middle - 1;
        }
      }
      // The cut moves back to just after the last break character inside the fitting start. In
      // "C:\dir\longname" it falls after a backslash, and only a run with no break character at
      // all is cut at the edge.
      int cut = fit;
      for (int k = fit; k > 0; --k)
        if (breaksAfter(rest[k - 1])) {
          cut = k;
          break;
        }
      // Trimming drops the blank the line was broken after. The last piece of each source line is
      // kept untrimmed.
      lines << rest.left(cut).trimmed();
      rest = rest.mid(cut);
    }
    lines << rest;
  }
  return lines.join(QChar('\n'));
}

// A text laid out in lines of Width (WrapText) and the height of those
// lines, kept by font, width and text: a label lays out the same text again
// on each change of its text, width or wrapping, and laying out asks the
// font for the width of every piece.
struct WrappedText {
  QString Text;
  int Height = 0;
};
// Font key, width and text are joined with NUL characters, so that different pieces cannot run
// together into the same key. After 1024 entries the whole table is emptied and refilled.
WrappedText Wrapped(const QFont& font, const QString& text, int width) {
  static QHash<QString, WrappedText> kept;
  const QString key = font.key() + QChar(0) + QString::number(width) + QChar(0) + text;
  if (auto it = kept.constFind(key); it != kept.constEnd()) return *it;
  if (kept.size() >= 1024) kept.clear();
  const QFontMetrics fm(font);
  WrappedText wrapped;
  wrapped.Text = WrapText(text, fm, width);
  // The height is Qt's word-wrap bounding box of the already broken text, measured in a box of the
  // label's width that is tall enough never to clip.
  wrapped.Height =
      fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, wrapped.Text).height();
  kept.insert(key, wrapped);
  return wrapped;
}

// The length after conversion to the control's byte encoding, so a character that converts to
// several bytes counts as several.
int ByteLength(const TControl* c, const QString& s) {
  return static_cast<int>(c->FromQtText(s).size());
}

/* The character index in Shown at which the first Bytes bytes end. */
int CharIndexOfByte(const TControl* c, const QString& shown, int bytes) {
  int pos = 0;
  for (qsizetype i = 0; i <= shown.size(); ++i) {
    if (pos >= bytes) return static_cast<int>(i);
    if (i < shown.size()) pos += ByteLength(c, QString(shown[i]));
  }
  return static_cast<int>(shown.size());
}

// Characters that take their own advance whatever stands beside them: the
// ideographs and the full-width forms and punctuation of GB and Big5 texts,
// digits and the space. Fonts do not kern or join them, so a line of them
// is as wide as the sum of their advances.
bool StandsAlone(QChar c) {
  // Digits, space, CJK punctuation (U+3000 to U+303F), the two ideograph blocks and the full-width
  // forms (U+FF01 to U+FF5E).
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || u == ' ' || (u >= 0x3000 && u <= 0x303F) ||
         (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
         (u >= 0xFF01 && u <= 0xFF5E);
}

// What is kept of a font for lines of such characters: their advances and
// the line height. A message text new every time (a job identifier in it)
// then costs a few look-ups instead of shaping the whole line.
struct StandAloneMeasures {
  int Height = 0;
  QHash<char16_t, qreal> Advances;
};

// The size of a line of such characters; null for any other text.
std::optional<QSize> SizeOfStandAloneText(const QFont& font, const QString& fontKey,
                                          const QString& text) {
  // One character outside that set sends the whole text back to the caller for ordinary measuring.
  for (const QChar c : text)
    if (!StandsAlone(c)) return std::nullopt;
  // The advances are kept per font key. After 64 fonts the table is emptied.
  static QHash<QString, StandAloneMeasures> byFont;
  auto found = byFont.find(fontKey);
  if (found == byFont.end()) {
    if (byFont.size() >= 64) byFont.clear();
    found = byFont.insert(fontKey, {QFontMetrics(font).height(), {}});
  }
  StandAloneMeasures& measures = *found;
  std::optional<QFontMetricsF> metrics;
  qreal width = 0;
  for (const QChar c : text) {
    auto it = measures.Advances.constFind(c.unicode());
    if (it == measures.Advances.constEnd()) {
      // The floating-point metrics are built only when some advance is not yet known, so a text
      // made only of known characters never touches the font.
      if (!metrics) metrics.emplace(font);
      it = measures.Advances.insert(c.unicode(), metrics->horizontalAdvance(c));
    }
    width += *it;
  }
  // The fractional advances are summed before rounding, which keeps rounding errors from adding up
  // over a long line. The height is the font's whole-pixel line height.
  return QSize(qRound(width), measures.Height);
}

// Sizes of one-line texts by font and text. A label measures its caption
// at every change of its caption and font and when its widget is made; the
// measuring (shaping the text) costs more than all the rest of its work,
// and windows show the same few fonts and captions again and again.
QSize OneLineTextSize(const QFont& font, const QString& fontKey, const QString& text) {
  // The table of sizes is checked first. Stand-alone texts are then sized from their own per-font
  // table and never stored here, so new identifiers do not fill this table. Only shaped texts are
  // stored, and the table is emptied at 4096 entries.
  static QHash<QString, QSize> sizes;
  const QString key = fontKey + QChar(0) + text;
  if (auto it = sizes.constFind(key); it != sizes.constEnd()) return *it;
  if (const std::optional<QSize> size = SizeOfStandAloneText(font, fontKey, text)) return *size;
  if (sizes.size() >= 4096) sizes.clear();
  const QFontMetrics fm(font);
  const QSize size(fm.horizontalAdvance(text), fm.height());
  sizes.insert(key, size);
  return size;
}

}  // namespace

// --- TCustomLabel ----------------------------------------------------------

const TClassInfo* TCustomLabel::StaticClassInfo() {
  using P = PropBuilder<TCustomLabel>;
  // Published label properties; TLabel adds none of its own.
  static const TClassInfo info(
      "TCustomLabel", TGraphicControl::StaticClassInfo(),
      {
          P::Enum<&TCustomLabel::Alignment, &TCustomLabel::SetAlignment>("Alignment",
                                                                         &kAlignmentInfo),
          P::Bool<&TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize>("AutoSize"),
          P::Enum<&TCustomLabel::EllipsisPosition, &TCustomLabel::SetEllipsisPosition>(
              "EllipsisPosition", &kEllipsisPositionInfo),
          P::String<&TCustomLabel::Caption, &TCustomLabel::SetCaption>("Caption", "TCaption"),
          P::Object<&TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl>("FocusControl",
                                                                                 "TWinControl"),
          P::Enum<&TCustomLabel::Layout, &TCustomLabel::SetLayout>("Layout", &kTextLayoutInfo),
          P::Bool<&TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar>("ShowAccelChar"),
          P::Bool<&TCustomLabel::Transparent, &TCustomLabel::SetTransparent>("Transparent"),
          P::Bool<&TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap>("WordWrap"),
      });
  return &info;
}

const TClassInfo* TLabel::StaticClassInfo() {
  static const TClassInfo info("TLabel", TCustomLabel::StaticClassInfo());
  return &info;
}

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 65, 17);
  // A label takes its colour from its parent unless one is set.
  SetParentColor(true);
}

QWidget* TCustomLabel::CreateWidget(QWidget* parentWidget) { return new QLabel(parentWidget); }

// Rebuilds what the QLabel shows from the caption and the properties, then resizes the label if
// AutoSize is on, even when no widget exists yet.
void TCustomLabel::UpdateLabel() {
  auto* label = qobject_cast<QLabel*>(Widget());
  if (label) {
    internal::QuietScope quiet;
    QString text = QtText(GetText());
    // Buddy mode needs a focus control that already has a widget, and ShowAccelChar. Qt's QLabel
    // then shows the "&" mnemonic and moves the focus to the buddy itself, so the raw text is
    // passed and wrapping and ellipsis are not applied.
    bool buddy = focusControl_ && focusControl_->HandleAllocated() && showAccelChar_;
    if (buddy) {
      label->setText(text);
      label->setBuddy(focusControl_->Handle());
    } else {
      label->setBuddy(nullptr);
      // Outside buddy mode the accelerators are stripped here, and wrapping is done by WrapText at
      // the label's width, never below 1.
      if (showAccelChar_) text = StripAccel(text);
      if (wordWrap_) text = Wrapped(Font()->ToQFont(), text, std::max(1, Width())).Text;
      // Ellipsis applies only when the width is fixed and the text is on one line. epPathEllipsis
      // elides in the middle; epEndEllipsis and epWordEllipsis both elide at the right.
      if (ellipsis_ != epNone && !autoSize_ && !wordWrap_)
        text = QFontMetrics(Font()->ToQFont())
                   .elidedText(text, ellipsis_ == epPathEllipsis ? Qt::ElideMiddle : Qt::ElideRight,
                               std::max(1, Width()));
      label->setText(text);
    }
    // Horizontal and vertical alignment are combined: taCenter with tlBottom gives AlignHCenter |
    // AlignBottom.
    Qt::Alignment a = alignment_ == taCenter         ? Qt::AlignHCenter
                      : alignment_ == taRightJustify ? Qt::AlignRight
                                                     : Qt::AlignLeft;
    a |= layout_ == tlCenter   ? Qt::AlignVCenter
         : layout_ == tlBottom ? Qt::AlignBottom
                               : Qt::AlignTop;
    label->setAlignment(a);
    label->setWordWrap(wordWrap_);
    // Transparent leaves the background unfilled, so the parent shows through.
    label->setAutoFillBackground(!transparent_);
  }
  if (autoSize_) AdjustBounds();
}

// Sizes the label to its caption. An empty caption is measured as one space, so the label keeps
// the height of a line.
void TCustomLabel::AdjustBounds() {
  QString text = QtText(GetText());
  if (showAccelChar_) text = StripAccel(text);
  if (text.isEmpty()) text = " ";
  const QFont font = Font()->ToQFont();
  int w, h;
  // Wrapped labels keep their width and only take the height of the wrapped lines; single-line
  // labels take the measured width and height of the text.
  if (wordWrap_) {
    w = Width();
    h = Wrapped(font, text, std::max(1, Width())).Height;
  } else {
    const QSize size = OneLineTextSize(font, Font()->QtFontKey(), text);
    w = size.width();
    h = size.height();
  }
  int left = Left();
  // A right-justified single-line label keeps its right edge: Left 10, Width 65 and a new width 40
  // give Left 35.
  if (alignment_ == taRightJustify && !wordWrap_) left = Left() + Width() - w;
  SetBounds(left, Top(), w, h);
}

void TCustomLabel::TextChanged() { UpdateLabel(); }

void TCustomLabel::FontChanged() {
  TGraphicControl::FontChanged();
  UpdateLabel();
}

void TCustomLabel::ColorChanged() {
  TGraphicControl::ColorChanged();
  // Only the fill is refreshed here; the colour itself is applied by the inherited step.
  if (QWidget* w = Widget()) w->setAutoFillBackground(!transparent_);
}

// Switching AutoSize off keeps the current bounds.
void TCustomLabel::SetAutoSize(bool on) {
  autoSize_ = on;
  if (on) AdjustBounds();
}

// The label asks the new control for a free notification, so that Notification clears the pointer
// when that control is freed, and withdraws the request from the old control.
void TCustomLabel::SetFocusControl(TWinControl* control) {
  if (focusControl_ == control) return;
  if (focusControl_) focusControl_->RemoveFreeNotification(this);
  focusControl_ = control;
  if (control) control->FreeNotification(this);
  UpdateLabel();
}

void TCustomLabel::SetShowAccelChar(bool on) {
  showAccelChar_ = on;
  UpdateLabel();
}

void TCustomLabel::SetAlignment(TAlignment a) {
  alignment_ = a;
  UpdateLabel();
}

void TCustomLabel::SetLayout(TTextLayout l) {
  layout_ = l;
  UpdateLabel();
}

void TCustomLabel::SetWordWrap(bool on) {
  wordWrap_ = on;
  UpdateLabel();
}

void TCustomLabel::SetEllipsisPosition(TEllipsisPosition position) {
  ellipsis_ = position;
  UpdateLabel();
}

// With a widget this is what the QLabel actually shows, after stripping, wrapping and eliding.
// Without one it is the caption with only the accelerators stripped.
std::string TCustomLabel::ShownText() const {
  auto* label = qobject_cast<QLabel*>(Widget());
  if (!label) return showAccelChar_ ? FromQtText(StripAccel(QtText(GetText()))) : GetText();
  return FromQtText(label->text());
}

void TCustomLabel::Resize() {
  TGraphicControl::Resize();
  // Elided text depends on the width, so it is built again after each resize.
  if (ellipsis_ != epNone && !autoSize_) UpdateLabel();
}

void TCustomLabel::SetTransparent(bool on) {
  transparent_ = on;
  UpdateLabel();
}

// The key counts as handled only when accelerators are shown, the key is the caption's
// accelerator, and the focus control exists and can take the focus. Answering true tells the
// caller it was consumed.
bool TCustomLabel::DialogChar(char key) {
  if (!showAccelChar_ || !IsAccel(key, GetText()) || !focusControl_ || !focusControl_->CanFocus())
    return false;
  focusControl_->SetFocus();
  return true;
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  // The freed focus control is forgotten. The label is refreshed only if it is not itself being
  // disposed.
  if (operation == opRemove && component == focusControl_) {
    focusControl_ = nullptr;
    if (!Disposed()) UpdateLabel();
  }
}

// --- TCustomEdit -----------------------------------------------------------

const TClassInfo* TCustomEdit::StaticClassInfo() {
  using P = PropBuilder<TCustomEdit>;
  // Published edit properties; TEdit adds Text.
  static const TClassInfo info(
      "TCustomEdit", TWinControl::StaticClassInfo(),
      {
          P::Bool<&TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect>("AutoSelect"),
          P::Enum<&TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle>("BorderStyle",
                                                                           &kBorderStyleInfo),
          P::Enum<&TCustomEdit::CharCase, &TCustomEdit::SetCharCase>("CharCase", &kCharCaseInfo),
          P::String<&TCustomEdit::ImeName, &TCustomEdit::SetImeName>("ImeName", "TImeName"),
          P::Integer<&TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength>("MaxLength"),
          P::Char<&TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar>("PasswordChar"),
          P::Bool<&TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly>("ReadOnly"),
          P::Event<&TCustomEdit::OnChange>("OnChange"),
      });
  return &info;
}

const TClassInfo* TEdit::StaticClassInfo() {
  using P = PropBuilder<TEdit>;
  static const TClassInfo info("TEdit", TCustomEdit::StaticClassInfo(),
                               {P::String<&TEdit::Text, &TEdit::SetText>("Text", "TCaption")});
  return &info;
}

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  // Edits are tab stops with the window colour, and do not take their parent's colour.
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
}

QLineEdit* TCustomEdit::LineEdit() const { return qobject_cast<QLineEdit*>(Widget()); }

QWidget* TCustomEdit::CreateWidget(QWidget* parentWidget) {
  auto* edit = new QLineEdit(parentWidget);
  // textEdited fires only for the user's edits, not for setText, so text written from code does
  // not come back as a user edit.
  QObject::connect(edit, &QLineEdit::textEdited, [self = TLiveRef(this)](const QString& s) {
    internal::Guarded([&] {
      if (internal::Deliverable(self)) self.Get()->UserEdited(s);
    });
  });
  return edit;
}

QWidget* TCustomEdit::FocusWidget() { return Handle(); }

// The stored properties are applied to the new widget after the inherited setup.
void TCustomEdit::InitWidget() {
  TWinControl::InitWidget();
  if (QLineEdit* e = LineEdit()) {
    e->setReadOnly(readOnly_);
    e->setFrame(borderStyle_ != bsNone);
    e->setEchoMode(passwordChar_ ? QLineEdit::Password : QLineEdit::Normal);
  }
  // Entered before its widget existed (a window focusing its first control
  // while it is being shown): the selection of the entry is made now.
  if (autoSelect_ && Focused()) SelectAll();
}

QString TCustomEdit::DisplayText() const { return QtText(GetText()); }

void TCustomEdit::ShowText(const QString& shown) {
  QLineEdit* e = LineEdit();
  // Setting unchanged text is skipped, since QLineEdit::setText moves the cursor to the end and
  // drops the selection.
  if (!e || e->text() == shown) return;
  internal::QuietScope quiet;
  e->setText(shown);
}

void TCustomEdit::TextChanged() { ShowText(DisplayText()); }

void TCustomEdit::ColorChanged() { TWinControl::ColorChanged(); }

// Applies the case rule byte by byte with toupper or tolower. The text then counts as not
// modified, and the widget and OnChange are updated even when the text is unchanged.
void TCustomEdit::SetTextInternal(const std::string& text) {
  std::string t = text;
  if (charCase_ == ecUpperCase)
    for (char& c : t) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (charCase_ == ecLowerCase)
    for (char& c : t) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  text_ = t;
  modified_ = false;
  TextChanged();
  Change();
}

// Takes the user's edit: the case rule is applied to the Unicode text, which is converted to bytes
// and checked against MaxLength before it is stored.
void TCustomEdit::UserEdited(const QString& shown) {
  QString s = shown;
  if (charCase_ == ecUpperCase) s = s.toUpper();
  if (charCase_ == ecLowerCase) s = s.toLower();
  std::string bytes = FromQtText(s);
  // The limit counts bytes. With MaxLength 5, "abcde" plus a typed "f" is 6 bytes, so the widget
  // gets the stored "abcde" back and the cursor goes one place back from where the edit left it,
  // from 6 to 5.
  if (maxLength_ > 0 && static_cast<int>(bytes.size()) > maxLength_) {
    // Refuse what goes past the limit, as the platform's edit does.
    QLineEdit* e = LineEdit();
    int cursor = e ? e->cursorPosition() : 0;
    ShowText(DisplayText());
    if (e)
      e->setCursorPosition(
          std::min<int>(cursor - 1 < 0 ? 0 : cursor - 1, static_cast<int>(e->text().size())));
    return;
  }
  // The widget is rewritten only when the case rule changed what the user typed.
  if (s != shown) ShowText(s);
  // An edit that leaves the bytes as they were (typing "a" over a selected "a") fires no Change.
  if (bytes == text_) return;
  text_ = bytes;
  modified_ = true;
  Change();
}

void TCustomEdit::Change() { OnChange(this); }

// Negative lengths become 0, which UserEdited treats as no limit.
void TCustomEdit::SetMaxLength(int length) { maxLength_ = std::max(0, length); }

void TCustomEdit::SetReadOnly(bool on) {
  readOnly_ = on;
  if (QLineEdit* e = LineEdit()) e->setReadOnly(on);
}

void TCustomEdit::SetPasswordChar(char c) {
  passwordChar_ = c;
  if (QLineEdit* e = LineEdit()) e->setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal);
}

void TCustomEdit::SetCharCase(TEditCharCase c) {
  charCase_ = c;
  // Upper and lower case are applied to the stored text at once, through SetTextInternal, which
  // also clears Modified and fires Change. Going back to ecNormal leaves the text as it is.
  if (c != ecNormal) SetTextInternal(text_);
}

void TCustomEdit::SetBorderStyle(TBorderStyle s) {
  borderStyle_ = s;
  if (QLineEdit* e = LineEdit()) e->setFrame(s != bsNone);
}

// With a widget, the character index of the selection start, or of the cursor when nothing is
// selected, is turned into the byte length of the text before it. Without a widget the stored
// value is returned.
int TCustomEdit::SelStart() const {
  if (QLineEdit* e = LineEdit()) {
    int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    return ByteLength(this, e->text().left(start));
  }
  return selStart_;
}

// Setting the start collapses the selection. The byte position is mapped to a character index,
// rounding up to the end of a character.
void TCustomEdit::SetSelStart(int start) {
  selStart_ = start;
  selLength_ = 0;
  if (QLineEdit* e = LineEdit()) {
    internal::QuietScope quiet;
    e->setCursorPosition(CharIndexOfByte(this, e->text(), start));
  }
}

int TCustomEdit::SelLength() const {
  if (QLineEdit* e = LineEdit()) return ByteLength(this, e->selectedText());
  return selLength_;
}

// The selection runs from the current SelStart for Length bytes. Both ends are mapped to character
// indices in the same way.
void TCustomEdit::SetSelLength(int length) {
  selLength_ = length;
  if (QLineEdit* e = LineEdit()) {
    internal::QuietScope quiet;
    int start = CharIndexOfByte(this, e->text(), SelStart());
    int end = CharIndexOfByte(this, e->text(), SelStart() + length);
    e->setSelection(start, end - start);
  }
}

// Without a widget, the stored range is clamped to the text: "hello" with start 3 and length 10
// gives "lo", and a start of -2 counts from 0.
std::string TCustomEdit::SelText() const {
  if (QLineEdit* e = LineEdit()) return FromQtText(e->selectedText());
  int len = static_cast<int>(text_.size());
  int s = std::clamp(selStart_, 0, len);
  return text_.substr(static_cast<size_t>(s),
                      static_cast<size_t>(std::clamp(selLength_, 0, len - s)));
}

void TCustomEdit::SelectAll() {
  selStart_ = 0;
  // The stored selection length is a byte count, the same unit as SelLength.
  selLength_ = static_cast<int>(text_.size());
  if (QLineEdit* e = LineEdit()) {
    internal::QuietScope quiet;
    e->selectAll();
  }
}

// Types one character as the user would: it replaces the selection or goes in at the cursor.
// Control characters and a read-only widget are refused. The new text is shown quietly, and
// UserEdited then applies the case rule, MaxLength and Change, so an insertion past the limit is
// undone there.
void TCustomEdit::InsertTypedChar(char ch) {
  if (QLineEdit* e = LineEdit()) {
    if (e->isReadOnly() || static_cast<unsigned char>(ch) < 32) return;
    QString s = e->text();
    int pos = e->cursorPosition();
    if (e->hasSelectedText()) {
      pos = e->selectionStart();
      s.remove(pos, e->selectedText().size());
    }
    s.insert(pos, QChar(static_cast<ushort>(static_cast<unsigned char>(ch))));
    {
      internal::QuietScope quiet;
      e->setText(s);
      e->setCursorPosition(pos + 1);
    }
    UserEdited(s);
  }
}

void TCustomEdit::DoEnter() {
  // The selection is made before the inherited enter step runs.
  if (autoSelect_ && LineEdit()) SelectAll();
  TWinControl::DoEnter();
}

// --- TCustomMemo -----------------------------------------------------------

const TClassInfo* TCustomMemo::StaticClassInfo() {
  using P = PropBuilder<TCustomMemo>;
  // Published memo properties; TMemo adds none of its own.
  static const TClassInfo info(
      "TCustomMemo", TCustomEdit::StaticClassInfo(),
      {
          P::Object<&TCustomMemo::Lines, &TCustomMemo::SetLines>("Lines", "TStrings"),
          P::Enum<&TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars>("ScrollBars",
                                                                         &kScrollStyleInfo),
          P::Bool<&TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns>("WantReturns"),
          P::Bool<&TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs>("WantTabs"),
          P::Bool<&TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap>("WordWrap"),
      });
  return &info;
}

const TClassInfo* TMemo::StaticClassInfo() {
  static const TClassInfo info("TMemo", TCustomMemo::StaticClassInfo());
  return &info;
}

TCustomMemo::TCustomMemo(TComponent* owner)
    : TCustomEdit(owner), lines_(std::make_unique<TStringList>()) {
  SetBounds(0, 0, 185, 89);
  // Each change to the list that the memo owns runs LinesChanged.
  lines_->SetChangeHook([this] { LinesChanged(); });
}

// The hook is cleared first, so that changes to the list while members are destroyed cannot call
// back into the memo.
TCustomMemo::~TCustomMemo() { lines_->SetChangeHook(nullptr); }

TStrings* TCustomMemo::Lines() const { return lines_.get(); }
// The given list is copied into the memo's own list; the memo does not keep the pointer.
void TCustomMemo::SetLines(TStrings* lines) { lines_->Assign(lines); }

namespace {
QPlainTextEdit* MemoWidget(QWidget* w) { return qobject_cast<QPlainTextEdit*>(w); }
}  // namespace

QWidget* TCustomMemo::CreateWidget(QWidget* parentWidget) {
  auto* edit = new QPlainTextEdit(parentWidget);
  // textChanged also fires for text set from code. UserTyped compares with GetText and returns
  // when nothing differs, so such an echo changes nothing.
  QObject::connect(edit, &QPlainTextEdit::textChanged, [self = TLiveRef(this)] {
    internal::Guarded([&] {
      if (internal::Deliverable(self)) self.Get()->UserTyped();
    });
  });
  return edit;
}

QWidget* TCustomMemo::FocusWidget() { return Handle(); }

void TCustomMemo::InitWidget() {
  TWinControl::InitWidget();
  if (auto* e = MemoWidget(Widget())) {
    e->setReadOnly(ReadOnly());
    e->setLineWrapMode(wordWrap_ ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // Tab moves the focus on unless WantTabs is on.
    e->setTabChangesFocus(!wantTabs_);
    SetScrollBars(scrollBars_);
  }
}

// The lines are joined with CR LF and no break after the last one; an empty list gives an empty
// text.
std::string TCustomMemo::GetText() const {
  std::string out;
  for (int i = 0; i < lines_->Count(); ++i) {
    if (i) out += "\r\n";
    out += lines_->Get(i);
  }
  return out;
}

void TCustomMemo::SetTextInternal(const std::string& text) {
  // The flag keeps the list's change hook quiet during SetText, so the widget refresh and Change
  // run exactly once afterwards.
  updating_ = true;
  lines_->SetText(text);
  updating_ = false;
  TextChanged();
  Change();
}

// Changes made through Lines from code (Add, Delete) refresh the widget and fire Change.
void TCustomMemo::LinesChanged() {
  if (updating_) return;
  TextChanged();
  Change();
}

// The widget holds LF breaks, so CR LF is turned into LF before the comparison. Equal text is not
// set again, which would reset the document and its cursor.
void TCustomMemo::TextChanged() {
  auto* e = MemoWidget(Widget());
  if (!e) return;
  QString shown = QtText(GetText());
  shown.replace("\r\n", "\n");
  if (e->toPlainText() == shown) return;
  internal::QuietScope quiet;
  e->setPlainText(shown);
}

void TCustomMemo::ColorChanged() { TWinControl::ColorChanged(); }

// The widget's LF breaks become CR LF before the text is compared with the stored one.
void TCustomMemo::UserTyped() {
  auto* e = MemoWidget(Widget());
  if (!e) return;
  std::string bytes = FromQtText(e->toPlainText());
  std::string text;
  for (char c : bytes) {
    if (c == '\n')
      text += "\r\n";
    else
      text += c;
  }
  if (text == GetText()) return;
  updating_ = true;
  lines_->SetText(text);
  // A final line break makes an empty last line in a memo.
  if (!text.empty() && text.back() == '\n') lines_->Add("");
  updating_ = false;
  // The widget already shows this text, so only Modified and Change follow; TextChanged is not
  // run.
  SetModified(true);
  Change();
}

void TCustomMemo::SetWordWrap(bool on) {
  wordWrap_ = on;
  if (auto* e = MemoWidget(Widget()))
    e->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TCustomMemo::SetScrollBars(TScrollStyle s) {
  scrollBars_ = s;
  if (auto* e = MemoWidget(Widget())) {
    e->setHorizontalScrollBarPolicy(s == ssHorizontal || s == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAlwaysOff);
    e->setVerticalScrollBarPolicy(s == ssVertical || s == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                 : Qt::ScrollBarAlwaysOff);
  }
}

// X is the byte length of the line before the cursor, Y the block number. With word wrap one block
// can cover several screen lines.
TPoint TCustomMemo::CaretPos() const {
  if (auto* e = MemoWidget(Widget())) {
    QTextCursor c = e->textCursor();
    QString line = c.block().text().left(c.positionInBlock());
    return {ByteLength(this, line), c.blockNumber()};
  }
  return caret_;
}

void TCustomMemo::SetCaretPos(TPoint pos) {
  caret_ = pos;
  if (auto* e = MemoWidget(Widget())) {
    // A negative Y is taken as 0, and a Y past the end as the last block. X is mapped to a
    // character index that is at most the line's length, so the cursor never passes the end of its
    // line.
    QTextBlock block = e->document()->findBlockByNumber(std::max(0, pos.Y));
    if (!block.isValid()) block = e->document()->lastBlock();
    QTextCursor c(block);
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                   CharIndexOfByte(this, block.text(), pos.X));
    internal::QuietScope quiet;
    e->setTextCursor(c);
  }
}

// Return and Tab are claimed only when WantReturns or WantTabs is on; the arrows are always
// claimed.
bool TCustomMemo::WantsKey(Word key, TShiftState) const {
  if (key == VK_RETURN) return wantReturns_;
  if (key == VK_TAB) return wantTabs_;
  return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

// insertPlainText replaces the selection and fires textChanged, so UserTyped then updates Lines,
// Modified and Change. Unlike the edit, control characters are not filtered here.
void TCustomMemo::InsertTypedChar(char ch) {
  if (auto* e = MemoWidget(Widget())) {
    if (e->isReadOnly()) return;
    e->insertPlainText(QString(QChar(static_cast<ushort>(static_cast<unsigned char>(ch)))));
  }
}

// --- TCustomComboBox -------------------------------------------------------

const TClassInfo* TCustomComboBox::StaticClassInfo() {
  using P = PropBuilder<TCustomComboBox>;
  // Published combo box properties; TComboBox adds none of its own.
  static const TClassInfo info(
      "TCustomComboBox", TWinControl::StaticClassInfo(),
      {
          P::Integer<&TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount>(
              "DropDownCount"),
          P::String<&TCustomComboBox::ImeName, &TCustomComboBox::SetImeName>("ImeName", "TImeName"),
          P::Integer<&TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight>("ItemHeight"),
          P::Integer<&TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex>("ItemIndex"),
          P::Object<&TCustomComboBox::Items, &TCustomComboBox::SetItems>("Items", "TStrings"),
          P::Integer<&TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength>("MaxLength"),
          P::Bool<&TCustomComboBox::Sorted, &TCustomComboBox::SetSorted>("Sorted"),
          P::Enum<&TCustomComboBox::Style, &TCustomComboBox::SetStyle>("Style", &kComboStyleInfo),
          P::String<&TCustomComboBox::Text, &TCustomComboBox::SetText>("Text", "TCaption"),
          P::Event<&TCustomComboBox::OnChange>("OnChange"),
          P::Event<&TCustomComboBox::OnCloseUp>("OnCloseUp"),
          P::Event<&TCustomComboBox::OnDropDown>("OnDropDown"),
      });
  return &info;
}

const TClassInfo* TComboBox::StaticClassInfo() {
  static const TClassInfo info("TComboBox", TCustomComboBox::StaticClassInfo());
  return &info;
}

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TStringList>()) {
  SetBounds(0, 0, 145, 21);
  SetTabStop(true);
  SetColor(clWindow);
  // Each change to Items runs ItemsChanged, which rebuilds the widget's list.
  items_->SetChangeHook([this] { ItemsChanged(); });
}

TCustomComboBox::~TCustomComboBox() { items_->SetChangeHook(nullptr); }

TStrings* TCustomComboBox::Items() const { return items_.get(); }
void TCustomComboBox::SetItems(TStrings* items) { items_->Assign(items); }

namespace {
QComboBox* ComboWidget(QWidget* w) { return qobject_cast<QComboBox*>(w); }
}  // namespace

QWidget* TCustomComboBox::CreateWidget(QWidget* parentWidget) {
  auto* combo = new QComboBox(parentWidget);
  // Whether the widget is editable is fixed here, when it is made; SetStyle rebuilds the widget
  // for a new style.
  combo->setEditable(Editable());
  // NoInsert keeps Enter from adding the typed text to the list, so the list only ever holds
  // Items.
  combo->setInsertPolicy(QComboBox::NoInsert);
  QObject::connect(combo, &QComboBox::activated, [self = TLiveRef(this)](int index) {
    internal::Guarded([&] {
      if (internal::Deliverable(self)) self.Get()->UserPicked(index);
    });
  });
  // Only an editable combo box has a line edit, and only then is typing followed.
  if (QLineEdit* e = combo->lineEdit()) {
    QObject::connect(e, &QLineEdit::textEdited, [self = TLiveRef(this)](const QString& s) {
      internal::Guarded([&] {
        if (internal::Deliverable(self)) self.Get()->UserTyped(s);
      });
    });
  }
  return combo;
}

QWidget* TCustomComboBox::FocusWidget() {
  QComboBox* c = ComboWidget(Handle());
  // Keys go to the line edit when there is one, where the text is typed.
  if (c && c->lineEdit()) return c->lineEdit();
  return c;
}

void TCustomComboBox::InitWidget() {
  // The items and the text reach the new widget through TextChanged, which
  // the inherited step runs; filling it again would only repeat that.
  TWinControl::InitWidget();
}

// Rebuilds the widget's whole list from Items, quietly. The current index is set before the edit
// text, because setting the index also replaces the edit text.
void TCustomComboBox::FillWidget() {
  QComboBox* c = ComboWidget(Widget());
  if (!c) return;
  internal::QuietScope quiet;
  c->clear();
  for (int i = 0; i < items_->Count(); ++i) c->addItem(QtText(items_->Get(i)));
  c->setMaxVisibleItems(std::max(1, dropDownCount_));
  c->setCurrentIndex(itemIndex_);
  if (Editable()) c->setEditText(QtText(text_));
}

std::string TCustomComboBox::GetText() const {
  // An editable box answers its typed text; a list-only box answers the selected item, or "" when
  // none is selected or the index is out of range.
  if (Editable()) return text_;
  return itemIndex_ >= 0 && itemIndex_ < items_->Count() ? items_->Get(itemIndex_) : std::string();
}

void TCustomComboBox::SetTextInternal(const std::string& text) {
  // Editable: the text is kept as given, and the index points at the first item equal to it, or is
  // -1. List only: the text only selects the matching item, and text not in the list leaves
  // nothing selected.
  if (Editable()) {
    text_ = text;
    itemIndex_ = -1;
    for (int i = 0; i < items_->Count(); ++i)
      if (items_->Get(i) == text) {
        itemIndex_ = i;
        break;
      }
  } else {
    itemIndex_ = items_->IndexOf(text);
  }
  FillWidget();
}

void TCustomComboBox::TextChanged() { FillWidget(); }

void TCustomComboBox::ColorChanged() { TWinControl::ColorChanged(); }

void TCustomComboBox::SetItemIndex(int index) {
  // An index out of range becomes -1: 5 with three items gives -1. An editable box shows the
  // item's text. No Change is fired.
  if (index < -1 || index >= items_->Count()) index = -1;
  itemIndex_ = index;
  if (Editable()) text_ = index >= 0 ? items_->Get(index) : std::string();
  FillWidget();
}

void TCustomComboBox::ItemsChanged() {
  // An index past the new end is reset. An index still in range is kept even if it now points at a
  // different item.
  if (itemIndex_ >= items_->Count()) {
    itemIndex_ = -1;
  }
  FillWidget();
}

void TCustomComboBox::SetStyle(TComboBoxStyle style) {
  if (style == style_) return;
  // The text is read under the old style, so a switch from a list-only to an editable box keeps
  // the selected item as the typed text.
  std::string shown = GetText();
  style_ = style;
  if (Editable()) text_ = shown;
  // The widget is rebuilt, since editability is set only when it is made.
  RecreateWnd();
}

void TCustomComboBox::SetDropDownCount(int n) {
  dropDownCount_ = n;
  if (QComboBox* c = ComboWidget(Widget())) c->setMaxVisibleItems(std::max(1, n));
}

void TCustomComboBox::SetSorted(bool on) {
  sorted_ = on;
  // Sorting is left to the item list, whose change hook then refreshes the widget.
  items_->SetSorted(on);
}

bool TCustomComboBox::DroppedDown() const {
  QComboBox* c = ComboWidget(Widget());
  // The list counts as dropped down while its popup view is visible.
  return c && c->view() && c->view()->isVisible();
}

void TCustomComboBox::SetDroppedDown(bool on) {
  QComboBox* c = ComboWidget(Handle());
  if (!c) return;
  if (on)
    c->showPopup();
  else
    c->hidePopup();
}

void TCustomComboBox::Clear() {
  items_->Clear();
  text_.clear();
  itemIndex_ = -1;
  FillWidget();
}

void TCustomComboBox::UserPicked(int index) {
  // An index from the widget is checked against Items and becomes -1 when out of range.
  itemIndex_ = index >= 0 && index < items_->Count() ? index : -1;
  if (Editable()) text_ = itemIndex_ >= 0 ? items_->Get(itemIndex_) : std::string();
  // Click can free the control, for example by closing its form, so Change runs only if the
  // control still lives.
  const TLiveRef self(this);
  Click();
  if (self) Change();
}

void TCustomComboBox::UserTyped(const QString& s) {
  std::string bytes = FromQtText(s);
  // Typing past MaxLength bytes is refused by refilling the widget from the stored text.
  if (maxLength_ > 0 && static_cast<int>(bytes.size()) > maxLength_) {
    FillWidget();
    return;
  }
  text_ = bytes;
  // Typed text is not matched against the items: the index becomes -1 even if the text equals an
  // item.
  itemIndex_ = -1;
  Change();
}

void TCustomComboBox::Change() { OnChange(this); }

bool TCustomComboBox::WantsKey(Word key, TShiftState) const {
  if (key == VK_UP || key == VK_DOWN) return true;
  // Up and Down are always claimed; Return and Escape only while the list is open, and otherwise
  // not.
  if (key == VK_RETURN || key == VK_ESCAPE) return DroppedDown();
  return false;
}

// --- TButtonControl, TButton -----------------------------------------------

const TClassInfo* TButtonControl::StaticClassInfo() {
  // Base class info for the button-like controls.
  static const TClassInfo info("TButtonControl", TWinControl::StaticClassInfo());
  return &info;
}

TButtonControl::TButtonControl(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TCanvas>()) {
  SetTabStop(true);
}

TButtonControl::~TButtonControl() = default;

// Lets the control draw over its Qt-painted widget: the canvas takes the control's font and colour
// and wraps the painter for the length of AfterPaint. Check boxes and radio buttons call it after
// Qt's own paint.
void TButtonControl::PaintOver(QPainter* painter) {
  canvas_->Font()->Assign(Font());
  canvas_->Brush()->SetColor(Color());
  canvas_->BeginPaint(painter);
  AfterPaint();
  canvas_->EndPaint();
}

const TClassInfo* TButton::StaticClassInfo() {
  using P = PropBuilder<TButton>;
  // Published push button properties.
  static const TClassInfo info(
      "TButton", TButtonControl::StaticClassInfo(),
      {
          P::Bool<&TButton::Cancel, &TButton::SetCancel>("Cancel"),
          P::String<&TButton::Caption, &TButton::SetCaption>("Caption", "TCaption"),
          P::Bool<&TButton::Default, &TButton::SetDefault>("Default"),
          P::Integer<&TButton::ModalResult, &TButton::SetModalResult>("ModalResult",
                                                                      "TModalResult"),
      });
  return &info;
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 75, 25); }

// A null or disposed control, or one without the focus, clears the focus mark, so Qt's own focus
// state never shows on these widgets.
void MarkFocus(const TWinControl* control, QStyleOption& option) {
  // The component layer's focus, not Qt's: the mark shows from the moment
  // the control is entered, and only once the keyboard moved the focus Qt's
  // style would draw it at all.
  if (control && !control->Disposed() && control->Focused())
    option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
  else
    option.state &= ~QStyle::State_HasFocus;
}

namespace {
// A push button whose focus mark follows its owner's focus. The owner is held as a TLiveRef, so
// after the owner is freed the style query sees null and draws no mark.
class ButtonWidget : public QPushButton {
 public:
  ButtonWidget(TButton* owner, QWidget* parent) : QPushButton(parent), owner_(owner) {}

 protected:
  void initStyleOption(QStyleOptionButton* option) const override {
    QPushButton::initStyleOption(option);
    MarkFocus(owner_.Get(), *option);
  }

 private:
  TLiveRef<TButton> owner_;
};
}  // namespace

QWidget* TButton::CreateWidget(QWidget* parentWidget) {
  auto* b = new ButtonWidget(this, parentWidget);
  // With auto-default off, only the Default property makes a button the default.
  b->setAutoDefault(false);
  QObject::connect(b, &QPushButton::clicked, [self = TLiveRef(this)] {
    if (internal::Deliverable(self)) internal::Guarded([&] { self.Get()->Click(); });
  });
  return b;
}

void TButton::InitWidget() {
  TButtonControl::InitWidget();
  if (auto* b = qobject_cast<QPushButton*>(Widget())) b->setDefault(default_);
}

void TButton::TextChanged() {
  if (auto* b = qobject_cast<QPushButton*>(Widget())) b->setText(QtText(GetText()));
}

void TButton::SetDefault(bool on) {
  default_ = on;
  if (auto* b = qobject_cast<QPushButton*>(Widget())) b->setDefault(on);
}

void TButton::Click() {
  // The owner form's ModalResult is set to the button's value before the inherited Click.
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
  TButtonControl::Click();
}

// --- TCustomCheckBox -------------------------------------------------------

namespace {
// A check box whose next state is chosen by its owner: the override replaces Qt's own step, and
// Toggle picks the state and writes it back through SetState.
class CheckBoxWidget : public QCheckBox {
 public:
  CheckBoxWidget(TCustomCheckBox* owner, QWidget* parent) : QCheckBox(parent), owner_(owner) {}

 protected:
  void nextCheckState() override {
    if (internal::Deliverable(owner_)) owner_.Get()->Toggle();
  }
  void initStyleOption(QStyleOptionButton* option) const override {
    QCheckBox::initStyleOption(option);
    MarkFocus(owner_.Get(), *option);
  }
  // Qt paints first and the owner draws over it. If the owner is gone only Qt's paint remains.
  void paintEvent(QPaintEvent* e) override {
    QCheckBox::paintEvent(e);
    TCustomCheckBox* owner = owner_.Get();
    if (!owner) return;
    QPainter p(this);
    owner->PaintOver(&p);
  }

 private:
  TLiveRef<TCustomCheckBox> owner_;
};

// Auto-exclusive is off, so Qt does not uncheck other buttons by itself; TRadioButton::SetChecked
// unchecks its siblings instead.
class RadioWidget : public QRadioButton {
 public:
  RadioWidget(TRadioButton* owner, QWidget* parent) : QRadioButton(parent), owner_(owner) {
    setAutoExclusive(false);
  }

 protected:
  // Clicking a checked radio button leaves it checked. SetChecked can fire Click and free either
  // the widget or the owner, so both are checked again before the widget is brought in line with
  // the owner's state.
  void nextCheckState() override {
    if (!internal::Deliverable(owner_)) return;
    QPointer<QRadioButton> self(this);
    if (!owner_.Get()->Checked()) owner_.Get()->SetChecked(true);
    TRadioButton* owner = self ? owner_.Get() : nullptr;
    if (!owner) return;
    internal::QuietScope quiet;
    setChecked(owner->Checked());
  }
  void initStyleOption(QStyleOptionButton* option) const override {
    QRadioButton::initStyleOption(option);
    MarkFocus(owner_.Get(), *option);
  }
  void paintEvent(QPaintEvent* e) override {
    QRadioButton::paintEvent(e);
    TRadioButton* owner = owner_.Get();
    if (!owner) return;
    QPainter p(this);
    owner->PaintOver(&p);
  }

 private:
  TLiveRef<TRadioButton> owner_;
};
}  // namespace

const TClassInfo* TCustomCheckBox::StaticClassInfo() {
  using P = PropBuilder<TCustomCheckBox>;
  // Published check box properties.
  static const TClassInfo info(
      "TCustomCheckBox", TButtonControl::StaticClassInfo(),
      {
          P::Enum<&TCustomCheckBox::Alignment, &TCustomCheckBox::SetAlignment>("Alignment",
                                                                               &kAlignmentInfo),
          P::Bool<&TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed>("AllowGrayed"),
          P::String<&TCustomCheckBox::Caption, &TCustomCheckBox::SetCaption>("Caption", "TCaption"),
          P::Bool<&TCustomCheckBox::Checked, &TCustomCheckBox::SetChecked>("Checked"),
          P::Enum<&TCustomCheckBox::State, &TCustomCheckBox::SetState>("State", &kCheckStateInfo),
      });
  return &info;
}

const TClassInfo* TCheckBox::StaticClassInfo() {
  static const TClassInfo info("TCheckBox", TCustomCheckBox::StaticClassInfo());
  return &info;
}

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {
  SetBounds(0, 0, 97, 17);
}

QWidget* TCustomCheckBox::CreateWidget(QWidget* parentWidget) {
  auto* box = new CheckBoxWidget(this, parentWidget);
  // Tri-state lets the widget show cbGrayed set from code; what a click does is still decided by
  // Toggle.
  box->setTristate(true);
  return box;
}

void TCustomCheckBox::InitWidget() {
  TButtonControl::InitWidget();
  // The stored state is pushed to the new widget. The state does not change, so no Click fires.
  SetState(state_);
}

void TCustomCheckBox::TextChanged() {
  if (auto* b = qobject_cast<QCheckBox*>(Widget())) b->setText(QtText(GetText()));
}

// The widget is always updated, but Click fires only when the state really changes and clicks are
// not disabled.
void TCustomCheckBox::SetState(TCheckBoxState state) {
  bool changed = state != state_;
  state_ = state;
  if (auto* b = qobject_cast<QCheckBox*>(Widget())) {
    internal::QuietScope quiet;
    b->setCheckState(state == cbChecked  ? Qt::Checked
                     : state == cbGrayed ? Qt::PartiallyChecked
                                         : Qt::Unchecked);
  }
  if (changed && !ClicksDisabled()) Click();
}

// Clicks cycle from unchecked to grayed (only with AllowGrayed), from grayed to checked, and from
// checked to unchecked.
void TCustomCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked:
      SetState(allowGrayed_ ? cbGrayed : cbChecked);
      break;
    case cbChecked:
      SetState(cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbChecked);
      break;
  }
}

// --- TRadioButton ----------------------------------------------------------

const TClassInfo* TRadioButton::StaticClassInfo() {
  using P = PropBuilder<TRadioButton>;
  // Published radio button properties.
  static const TClassInfo info(
      "TRadioButton", TButtonControl::StaticClassInfo(),
      {
          P::Enum<&TRadioButton::Alignment, &TRadioButton::SetAlignment>("Alignment",
                                                                         &kAlignmentInfo),
          P::String<&TRadioButton::Caption, &TRadioButton::SetCaption>("Caption", "TCaption"),
          P::Bool<&TRadioButton::Checked, &TRadioButton::SetChecked>("Checked"),
      });
  return &info;
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  SetBounds(0, 0, 113, 17);
  // A radio button starts out of the tab order; SetChecked makes only the checked one a tab stop.
  SetTabStop(false);
}

QWidget* TRadioButton::CreateWidget(QWidget* parentWidget) {
  return new RadioWidget(this, parentWidget);
}

void TRadioButton::InitWidget() {
  TButtonControl::InitWidget();
  if (auto* b = qobject_cast<QRadioButton*>(Widget())) b->setChecked(checked_);
}

void TRadioButton::TextChanged() {
  if (auto* b = qobject_cast<QRadioButton*>(Widget())) b->setText(QtText(GetText()));
}

// Unchecking the siblings calls SetChecked(false) on each, which returns before any Click, so only
// the newly checked button fires Click. Only TRadioButton controls of the same parent count as
// siblings.
void TRadioButton::SetChecked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  SetTabStop(on);
  if (auto* b = qobject_cast<QRadioButton*>(Widget())) {
    internal::QuietScope quiet;
    b->setChecked(on);
  }
  if (!on) return;
  if (TWinControl* p = Parent()) {
    for (int i = 0; i < p->ControlCount(); ++i) {
      auto* other = dynamic_cast<TRadioButton*>(p->Controls(i));
      if (other && other != this) other->SetChecked(false);
    }
  }
  if (!ClicksDisabled()) Click();
}

// --- TCustomGroupBox -------------------------------------------------------

const TClassInfo* TCustomGroupBox::StaticClassInfo() {
  using P = PropBuilder<TCustomGroupBox>;
  // The group box publishes only Caption.
  static const TClassInfo info(
      "TCustomGroupBox", TCustomControl::StaticClassInfo(),
      {P::String<&TCustomGroupBox::Caption, &TCustomGroupBox::SetCaption>("Caption", "TCaption")});
  return &info;
}

const TClassInfo* TGroupBox::StaticClassInfo() {
  static const TClassInfo info("TGroupBox", TCustomGroupBox::StaticClassInfo());
  return &info;
}

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 185, 105);
}

namespace {

// The platform's group box: on the box's colour, an etched frame whose top
// line runs through the middle of the caption, and the caption 8 pixels
// from the left on the box's colour. Drawn here rather than by the style,
// whose frame tints the inside (so that controls filled with the same
// colour stand out) and puts the caption above the frame.
class ClassicGroupBox : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  // The frame's top line runs through the middle of the caption: a font 16 pixels high puts it at
  // y 7.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFontMetrics fm(font());
    const QColor face = palette().color(QPalette::Window);
    p.fillRect(rect(), face);
    const int top = fm.height() / 2 - 1;
    // Each frame as four one-pixel bars: filling is much cheaper than
    // stroking the outline of a large rectangle.
    auto frame = [&p](int x0, int y0, int x1, int y1, const QColor& colour) {
      p.fillRect(x0, y0, x1 - x0 + 1, 1, colour);
      p.fillRect(x0, y1, x1 - x0 + 1, 1, colour);
      p.fillRect(x0, y0, 1, y1 - y0 + 1, colour);
      p.fillRect(x1, y0, 1, y1 - y0 + 1, colour);
    };
    // The highlight frame is offset one pixel right and down, and the shadow frame drawn over it
    // leaves a highlight line beside each shadow line, which gives the etched look.
    frame(1, top + 1, width() - 1, height() - 1, ToQColor(clBtnHighlight));
    frame(0, top, width() - 2, height() - 2, ToQColor(clBtnShadow));
    if (title().isEmpty()) return;
    const int flags =
        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine |
        (style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this) ? Qt::TextShowMnemonic
                                                                         : Qt::TextHideMnemonic);
    // The caption is placed 8 pixels in and kept 8 pixels clear of the right edge. Filling its box
    // with the face colour cuts the frame line behind it. Whether "&" shows as an underline
    // follows the style's hint.
    const QRect text =
        fm.boundingRect(QRect(8, 0, std::max(0, width() - 16), fm.height()), flags, title());
    p.fillRect(text, face);
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : ToQColor(clGrayText));
    p.drawText(text, flags, title());
  }
};

}  // namespace

QWidget* TCustomGroupBox::CreateWidget(QWidget* parentWidget) {
  return new ClassicGroupBox(parentWidget);
}

void TCustomGroupBox::TextChanged() {
  if (auto* g = qobject_cast<QGroupBox*>(Widget())) g->setTitle(QtText(GetText()));
}

// Children are laid out below the caption. A font 16 pixels high moves the top down by 18, and
// each of the other sides comes in by 2.
void TCustomGroupBox::AdjustClientRect(TRect& rect) const {
  QFontMetrics fm(Font()->ToQFont());
  rect.Top += fm.height();
  rect.Left += 2;
  rect.Top += 2;
  rect.Right -= 2;
  rect.Bottom -= 2;
}

}  // namespace vcl
