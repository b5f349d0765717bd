/*
 * A group box that takes a criterion in one of three styles. One is a range, with begin and final
 * edits each with a lookup button. Another is a list of chosen values, with lookup, delete and
 * clear buttons. The third is a user choice, whose check box toggles between those two. The
 * constructor builds the parts from a table, routes their mouse, click and key events to the
 * panel's own events, fills the default hints and lays everything out. Layout arranges the parts
 * from layoutStyle_, useVertical_, userChoice_ and canOpenWin_. Leaving the panel trims the range
 * edits, normalises decimals and swaps begin and final when out of order. File-level helpers turn
 * date texts into comparable numbers, compare decimal texts and sort list columns.
 */
#include "controls/SelectPnl.h"

#include <QString>
#include <algorithm>

#include "platform/core/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vcl/WindowTable.h"
#include "runtime/LibStrs.h"

namespace SelectPnl {

// These are the name lists the property table in StaticClassInfo gives its enum properties.
const vcl::TEnumInfo SelectStyleInfo{"TSelectStyle", {"sp_Range", "sp_Discrete", "sp_UserChoice"}};
const vcl::TEnumInfo ValueTypeInfo{
    "TValueType", {"vt_String", "vt_Number", "vt_Date", "vt_Time", "vt_Float", "vt_OtherMask"}};
const vcl::TEnumInfo DateTypeInfo{
    "TDateType",
    {"dt_NoneCare", "dt_YYYYMMDD", "dt_MMDDYYYY", "dt_DDMMYYYY", "dt_YYMMDD", "dt_YYYMMDD"}};
const vcl::TEnumInfo CheckDuplicateInfo{"TCheckDuplicate",
                                        {"cd_None", "cd_CheckCase", "cd_CaseInsensitive"}};

// Nine default hints, handed out in the order of the parts array in DistributeHints.
const char* const kDefaultChildHints[9] = {
    "用户自定输入方式",  "区间选择-起始信息",     "区间选择-起始信息开窗",
    "区间选择-截止信息", "区间选择-截止信息开窗", "多选-己选择的信息",
    "多选-信息开窗",     "多选-删除一笔信息",     "多选-删除己选信息"};

namespace {

// The default HintWord, which is also the check box caption given in the part table.
constexpr char kHintWord[] = "区间选择";

// ---------------------------------------------------------------------------
// Dates of the exit ordering.

int CountOf(std::string_view text, std::string_view sign) {
  // An empty sign would be found at every position without advancing, so it counts as zero.
  // ExitDateValue then rejects the text before SplitAt is reached.
  if (sign.empty()) return 0;
  int n = 0;
  for (size_t at = text.find(sign); at != std::string_view::npos;
       at = text.find(sign, at + sign.size()))
    ++n;
  return n;
}

// N occurrences of the sign give N + 1 parts, and empty parts are kept. For example, "1/2/" splits
// into "1", "2" and "".
std::vector<std::string> SplitAt(std::string_view text, std::string_view sign) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = text.find(sign); at != std::string_view::npos; at = text.find(sign, start)) {
    parts.emplace_back(text.substr(start, at - start));
    start = at + sign.size();
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

// ---------------------------------------------------------------------------
// Decimal texts of vt_Float.

struct Decimal {
  // The trimmed form exists only for comparison: equal values in different spellings, such as
  // "007.50" and "7.5", give equal parts.
  bool negative = false;
  std::string whole;     // digits, leading zeros removed
  std::string fraction;  // digits, trailing zeros removed
};

bool IsDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/* The parts of a number text as typed (no digit dropped), for writing back. */
bool SplitDecimal(std::string_view text, bool& negative, std::string& whole, std::string& fraction,
                  bool& hasSeparator) {
  // The text is trimmed, then one leading sign is taken off, and the first '.' or ',' splits whole
  // from fraction. Both sides must be digits only. For example, "1.2.3" fails because its fraction
  // holds a '.'.
  std::string t = platform::Trim(text);
  std::string_view s = t;
  negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  size_t sep = s.find_first_of(".,");
  hasSeparator = sep != std::string_view::npos;
  whole = std::string(s.substr(0, sep));
  fraction = hasSeparator ? std::string(s.substr(sep + 1)) : std::string();
  if (!IsDigits(whole) || !IsDigits(fraction)) return false;
  // A lone sign or separator has no digits at all and is rejected.
  return !whole.empty() || !fraction.empty();
}

Decimal ReadDecimal(std::string_view text) {
  Decimal d;
  bool sep = false;
  // Text that cannot be read becomes the default Decimal, so it compares as zero.
  if (!SplitDecimal(text, d.negative, d.whole, d.fraction, sep)) return {};
  // find_first_not_of gives npos for an all-zero text, and min clamps that to the size, so "000"
  // becomes empty.
  d.whole.erase(0, std::min(d.whole.find_first_not_of('0'), d.whole.size()));
  while (!d.fraction.empty() && d.fraction.back() == '0') d.fraction.pop_back();
  // A negative zero is made non-negative, so the sign test in CompareFloatTexts treats it as equal
  // to zero.
  if (d.whole.empty() && d.fraction.empty()) d.negative = false;  // -0 is 0
  return d;
}

// Without leading zeros, more whole digits means a larger number, and equal lengths compare digit
// by digit. Fractions compare as text: "5" beats "45" just as 0.5 > 0.45.
int CompareMagnitude(const Decimal& a, const Decimal& b) {
  if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -1 : 1;
  if (int c = a.whole.compare(b.whole)) return c < 0 ? -1 : 1;
  if (int c = a.fraction.compare(b.fraction)) return c < 0 ? -1 : 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Column sorting.

std::string ColumnText(const vcl::TListItem* item, int column) {
  // Column 0 is the caption and column n is sub-item n - 1. A row with fewer sub-items gives an
  // empty text.
  if (column == 0) return item->Caption();
  vcl::TStrings* subs = item->SubItems();
  return column - 1 < subs->Count() ? subs->Get(column - 1) : std::string();
}

int CompareColumnTexts(const vcl::TControl* list, const std::string& a, const std::string& b) {
  // The comparison ignores case and follows the locale's collation through
  // QString::localeAwareCompare.
  return QString::localeAwareCompare(list->QtText(a).toLower(), list->QtText(b).toLower());
}

// data carries the panel, as SortByColumn passes it. Equal texts are ordered by column 1 when
// sorting column 0, and by the caption otherwise. A descending sort negates the result, tie-break
// included.
int CompareRows(vcl::TListItem* a, vcl::TListItem* b, intptr_t data) {
  auto* panel = reinterpret_cast<const TSelectPanel*>(data);
  const vcl::TControl* list = panel->ListBox();
  int column = panel->SortColumn();
  int result = CompareColumnTexts(list, ColumnText(a, column), ColumnText(b, column));
  if (result == 0) {
    int tie = column == 0 ? 1 : 0;
    result = CompareColumnTexts(list, ColumnText(a, tie), ColumnText(b, tie));
  }
  return panel->SortAscending() ? result : -result;
}

/* Trims an edit's text of blanks. Under a mask the trimmed text goes back
   only when it still fills the same places: the platform pads the input
   places before each literal, so that a blank or partly typed date keeps
   its blanks instead of sliding into other places. */
void TrimText(TYenMaskEdit* edit) {
  std::string text = edit->Text();
  std::string trimmed = platform::Trim(text);
  if (trimmed == text) return;
  if (edit->IsMasked()) {
    vcl::TEditMaskRules rules(edit->EditMask());
    // The text is formatted through the mask and read back. If that round trip changes the trimmed
    // text, the blanks are positional and the edit keeps its original text.
    if (platform::Trim(rules.Unformat(rules.Format(trimmed))) != trimmed) return;
  }
  edit->SetText(trimmed);
}

// The index is clamped to the last word, so a one-word list answers index 1 with word 0. An empty
// list gives "".
std::string WordAt(const vcl::TStrings* words, int index) {
  if (words->Count() == 0) return {};
  return words->Get(std::min(index, words->Count() - 1));
}

}  // namespace

// Gives year * 10000 + month * 100 + day, so the numbers compare in calendar order. Blank,
// blank-mask, dt_NoneCare and unreadable texts all give 0. A text with a single sign lacks the day
// and gets day 01: Y/M becomes Y/M/01, MM/YYYY becomes MM/01/YYYY for dt_MMDDYYYY, and MM/YYYY
// becomes 01/MM/YYYY for dt_DDMMYYYY.
int ExitDateValue(std::string_view text, TDateType type, std::string_view sign,
                  std::string_view blankText) {
  std::string t = platform::Trim(text);
  if (t.empty() || t == platform::Trim(blankText) || type == dt_NoneCare) return 0;
  std::string s(sign);
  switch (CountOf(t, sign)) {
    case 1:
      // The insertion after the first two characters assumes a two-digit month. The rest of the
      // text still starts with the sign, so the three parts come out in month, day, year order.
      if (type == dt_MMDDYYYY)
        t = t.substr(0, 2) + s + "01" + (t.size() > 2 ? t.substr(2) : std::string());
      else if (type == dt_DDMMYYYY)
        t = "01" + s + t;
      else
        t = t + s + "01";
      break;
    case 2:
      break;
    default:
      // Zero signs, or more than two, cannot be read as a date.
      return 0;
  }
  std::vector<std::string> parts = SplitAt(t, sign);
  if (parts.size() != 3) return 0;
  int p[3];
  for (int i = 0; i < 3; ++i) {
    auto v = platform::TryStrToInt(platform::Trim(parts[static_cast<size_t>(i)]));
    if (!v) return 0;
    p[i] = *v;
  }
  int year = 0, month = 0, day = 0;
  switch (type) {
    case dt_YYYYMMDD:
      year = p[0], month = p[1], day = p[2];
      break;
    case dt_MMDDYYYY:
      year = p[2], month = p[0], day = p[1];
      break;
    case dt_DDMMYYYY:
      year = p[2], month = p[1], day = p[0];
      break;
    case dt_YYMMDD:
    case dt_YYYMMDD:
      // Both short-year types take the first part plus 1911 as the year.
      year = p[0] + 1911, month = p[1], day = p[2];
      break;
    default:
      return 0;
  }
  // The day must lie within the days LibStrs::DaysInMonth gives for that year and month.
  if (year < 1 || year > 9999 || day < 1 || day > LibStrs::DaysInMonth(year, month)) return 0;
  return year * 10000 + month * 100 + day;
}

// Text that SplitDecimal rejects comes back unchanged. Otherwise a comma becomes a dot, a '+' is
// dropped, an empty whole part becomes 0, and a separator with nothing after it is removed. For
// example, ",5" becomes "0.5", "+3,25" becomes "3.25" and "12." becomes "12". The whole digits
// keep any leading zeros.
std::string NormaliseFloatText(std::string_view text) {
  bool negative = false, sep = false;
  std::string whole, fraction;
  if (!SplitDecimal(text, negative, whole, fraction, sep)) return std::string(text);
  std::string out = negative ? "-" : "";
  out += whole.empty() ? "0" : whole;
  if (sep && !fraction.empty()) out += "." + fraction;
  return out;
}

// Different signs decide at once. For two negatives the magnitude order is reversed: "-2" against
// "-10" compares magnitudes as -1, negated to 1, so -2 is the larger.
int CompareFloatTexts(std::string_view a, std::string_view b) {
  Decimal x = ReadDecimal(a), y = ReadDecimal(b);
  if (x.negative != y.negative) return x.negative ? -1 : 1;
  int c = CompareMagnitude(x, y);
  return x.negative ? -c : c;
}

// ---------------------------------------------------------------------------
// Sub-control classes.

const vcl::TClassInfo* TYenMaskEdit::StaticClassInfo() {
  static const vcl::TClassInfo info("TYenMaskEdit", vcl::TMaskEdit::StaticClassInfo());
  return &info;
}

// SetEditMask raises ChangeEventsOff while it rewrites the begin edit's text, so no OnChange fires
// for that rewrite.
void TYenMaskEdit::Change() {
  if (!ChangeEventsOff) vcl::TMaskEdit::Change();
}

const vcl::TClassInfo* TYenCheckBox::StaticClassInfo() {
  static const vcl::TClassInfo info("TYenCheckBox", BtChkBox::TBitCheckBox::StaticClassInfo());
  return &info;
}

const vcl::TClassInfo* TYenListView::StaticClassInfo() {
  static const vcl::TClassInfo info("TYenListView", vcl::TListView::StaticClassInfo());
  return &info;
}

// Missing columns are added and named after the count once added, so the first one added to an
// empty list is "Data1". Every row is then padded to the widest sub-item count, so all rows have
// the same columns.
void TYenListView::AddRow(const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  vcl::TListColumns* columns = Columns();
  vcl::TListItems* items = Items();
  items->BeginUpdate();
  while (columns->Count() < static_cast<int>(texts.size())) {
    vcl::TListColumn* column = columns->Add();
    column->SetCaption("Data" + std::to_string(columns->Count()));
  }
  vcl::TListItem* row = items->Add();
  row->SetCaption(texts[0]);
  for (size_t i = 1; i < texts.size(); ++i) row->SubItems()->Add(texts[i]);
  int widest = 0;
  for (int r = 0; r < items->Count(); ++r)
    widest = std::max(widest, items->Item(r)->SubItems()->Count());
  for (int r = 0; r < items->Count(); ++r) {
    vcl::TStrings* subs = items->Item(r)->SubItems();
    while (subs->Count() < widest) subs->Add("");
  }
  // Closing the bracket sorts a sorted list, so that duplicates meet.
  items->EndUpdate();
  auto* panel = dynamic_cast<TSelectPanel*>(Owner());
  // Duplicates are removed only when the owner is a select panel. Columns are sized when there is
  // no such owner, or when that panel's ColumnsAutoSize is set.
  if (panel) panel->RemoveDuplicates();
  if (!panel || panel->ColumnsAutoSize()) SizeColumnsToTexts();
}

void TYenListView::SizeColumnsToTexts() {
  vcl::TListColumns* columns = Columns();
  vcl::TListItems* items = Items();
  // Each column gets its longest text's size in bytes, caption included, times the width of "W".
  int w = Canvas()->TextWidth("W");
  for (int c = 0; c < columns->Count(); ++c) {
    size_t longest = columns->Items(c)->Caption().size();
    for (int r = 0; r < items->Count(); ++r)
      longest = std::max(longest, ColumnText(items->Item(r), c).size());
    columns->Items(c)->SetWidth(static_cast<int>(longest) * w);
  }
}

// A right or middle press is accepted as it is. A left press first moves the focus to the list.
// The reference notices if focus handlers free the list during that, and the press is accepted
// only when the list still exists and holds the focus.
bool TYenListView::AcceptMousePress(vcl::TMouseButton button, int, int) {
  if (button != vcl::mbLeft) return true;
  const vcl::TComponentRef self(this);
  if (CanFocus() && !Focused()) SetFocus();
  return self.Get() && Focused();
}

// ---------------------------------------------------------------------------
// TSelectPanel.

const vcl::TClassInfo* TSelectPanel::StaticClassInfo() {
  using P = vcl::PropBuilder<TSelectPanel>;
  using S = TSelectPanel;
  // These are the published properties and events of the panel, by name, each with its getter and
  // setter.
  static const vcl::TClassInfo info(
      "TSelectPanel", vcl::TCustomGroupBox::StaticClassInfo(),
      {
          P::Bool<&S::AutoChangeDateSite, &S::SetAutoChangeDateSite>("AutoChangeDateSite"),
          P::Object<&S::BeginWords, &S::SetBeginWords>("BeginWords", "TStrings"),
          P::Bool<&S::ColumnsAutoSize, &S::SetColumnsAutoSize>("ColumnsAutoSize"),
          P::Bool<&S::CanOpenWin, &S::SetCanOpenWin>("CanOpenWin"),
          P::Enum<&S::CheckDuplicate, &S::SetCheckDuplicate>("CheckDuplicate", &CheckDuplicateInfo),
          P::Object<&S::ChildHints, &S::SetChildHints>("ChildHints", "TStrings"),
          P::Object<&S::ColumnCaptions, &S::SetColumnCaptions>("ColumnCaptions", "TStrings"),
          P::Object<&S::Columns, &S::SetColumns>("Columns", "TListColumns"),
          P::Enum<&S::DateType, &S::SetDateType>("DateType", &DateTypeInfo),
          P::String<&S::DateSign, &S::SetDateSign>("DateSign"),
          P::String<&S::Discard, &S::SetDiscard>("Discard"),
          P::String<&S::EditMask, &S::SetEditMask>("EditMask", "TEditMask"),
          P::Object<&S::FinalWords, &S::SetFinalWords>("FinalWords", "TStrings"),
          P::Integer<&S::GlyphIndex, &S::SetGlyphIndex>("GlyphIndex"),
          P::String<&S::HintWord, &S::SetHintWord>("HintWord"),
          P::Bool<&S::HideSelection, &S::SetHideSelection>("HideSelection"),
          P::Object<&S::Items, &S::SetItems>("Items", "TListItems"),
          P::Integer<&S::OtherHeight, &S::SetOtherHeight>("OtherHeight"),
          P::Integer<&S::OtherWidth, &S::SetOtherWidth>("OtherWidth"),
          P::Bool<&S::ShowColumnHeader, &S::SetShowColumnHeader>("ShowColumnHeader"),
          P::Bool<&S::SortListBox, &S::SetSortListBox>("SortListBox"),
          P::Enum<&S::Style, &S::SetStyle>("Style", &SelectStyleInfo),
          P::Bool<&S::UseDiscard, &S::SetUseDiscard>("UseDiscard"),
          P::Bool<&S::UserChoice, &S::SetUserChoice>("UserChoice"),
          P::Bool<&S::UseVertical, &S::SetUseVertical>("UseVertical"),
          P::Enum<&S::ValueType, &S::SetValueType>("ValueType", &ValueTypeInfo),
          P::Event<&S::OnClearClick>("OnClearClick"),
          P::Event<&S::OnDeleteClick>("OnDeleteClick", "TDeleteClickEvent"),
          P::Event<&S::OnItemChange>("OnItemChange", "TLVChangeEvent"),
          P::Event<&S::OnItemChanging>("OnItemChanging", "TLVChangingEvent"),
          P::Event<&S::OnItemSelect>("OnItemSelect", "TItemSelectEvent"),
          P::Event<&S::OnOpenWinClick>("OnOpenWinClick", "TOpenWinEvent"),
          P::Event<&S::OnStyleChange>("OnStyleChange", "TStyleChangeEvent"),
          P::Event<&S::OnStyleChanging>("OnStyleChanging", "TStyleChangingEvent"),
          P::Event<&S::OnTypeClick>("OnTypeClick"),
      });
  return &info;
}

TSelectPanel::TSelectPanel(vcl::TComponent* owner)
    : vcl::TCustomGroupBox(owner),
      beginWords_(std::make_unique<vcl::TStringList>()),
      finalWords_(std::make_unique<vcl::TStringList>()),
      childHints_(std::make_unique<vcl::TStringList>()),
      columnCaptions_(std::make_unique<vcl::TStringList>()),
      hintWord_(kHintWord) {
  // The two word lists hold one word per arrangement: index 0 for the horizontal range, index 1
  // for the vertical range and the user-choice style.
  SetBounds(0, 0, 353, 45);
  beginWords_->SetText("起\n起");
  finalWords_->SetText("止\n止");

  // The parts must exist before the hook is set, because DistributeHints writes to them.
  MakeParts();

  // Every later change of ChildHints passes the hints on to the parts. The nine defaults are added
  // inside an update bracket.
  childHints_->SetChangeHook([this] { DistributeHints(); });
  childHints_->BeginUpdate();
  for (const char* hint : kDefaultChildHints) childHints_->Add(hint);
  childHints_->EndUpdate();

  // Until this point Layout returns at once, so setters run during construction do not lay out
  // half-built parts. This first Layout sees every part.
  constructed_ = true;
  ApplyVisibility(style_);
  Layout();
}

void TSelectPanel::MakeParts() {
  using S = TSelectPanel;
  // K marks a bound that the table leaves as the part already has it.
  constexpr int K = WindowTable::kKeep;
  // The lookup buttons are 23 pixels square, sized after they take their
  // target: a button that follows its target takes the target's height then.
  // Their glyph is the panel's GlyphIndex of a new panel.
  // clang-format off
  static const WindowTable::Part<S> kParts[] = {
      // part, parent, caption, place, hint, settings, handlers
      {&vcl::NewFieldComponent<S, &S::choiceBox_>, "ChoiceBox", "", kHintWord, {16}, nullptr,
       {"Checked=True"}, {VK_ON(S, OnClick, ChoiceBoxClick)}},
      {&vcl::NewFieldComponent<S, &S::rangePanel_>, "RangePanel", "", " ", {}, nullptr,
       {"BevelOuter=bvNone", "BevelInner=bvNone"}},
      {&vcl::NewFieldComponent<S, &S::beginLabel_>, "BeginLabel", "RangePanel", nullptr, {},
       nullptr, {"AutoSize=True"}},
      {&vcl::NewFieldComponent<S, &S::edBegin_>, "edBegin", "RangePanel", nullptr, {K, K, K, 24}},
      {&vcl::NewFieldComponent<S, &S::beginButton_>, "BeginButton", "RangePanel", nullptr, {},
       nullptr, {"F2Control=edBegin", "Flat=True", "GlyphIndex=8", "Width=23", "Height=23"},
       {VK_ON(S, OnClick, OpenWindow)}},
      {&vcl::NewFieldComponent<S, &S::finalLabel_>, "FinalLabel", "RangePanel", nullptr, {},
       nullptr, {"AutoSize=True"}},
      {&vcl::NewFieldComponent<S, &S::edFinal_>, "edFinal", "RangePanel", nullptr, {K, K, K, 24}},
      {&vcl::NewFieldComponent<S, &S::finalButton_>, "FinalButton", "RangePanel", nullptr, {},
       nullptr, {"F2Control=edFinal", "Flat=True", "GlyphIndex=8", "Width=23", "Height=23"},
       {VK_ON(S, OnClick, OpenWindow)}},
      {&vcl::NewFieldComponent<S, &S::listPanel_>, "ListPanel", "", "", {}, nullptr,
       {"BevelOuter=bvNone", "BevelInner=bvNone"}},
      {&vcl::NewFieldComponent<S, &S::listBox_>, "ListBox", "ListPanel", nullptr, {0}, nullptr,
       {"ViewStyle=vsReport", "MultiSelect=True", "RowSelect=True", "ReadOnly=True",
        "ShowColumnHeaders=False", "SortType=stNone", "HideSelection=False",
        "Cursor=crHandPoint"},
       {VK_ON(S, OnColumnClick, ListColumnClick), VK_ON(S, OnSelectItem, ListSelectItem),
        VK_ON(S, OnChange, ListChange), VK_ON(S, OnChanging, ListChanging)}},
      {&vcl::NewFieldComponent<S, &S::listButton_>, "ListButton", "ListPanel", nullptr, {},
       nullptr,
       {"AutoAlign=False", "F2Control=ListBox", "Flat=True", "GlyphIndex=8", "Width=23",
        "Height=23"},
       {VK_ON(S, OnClick, OpenWindow)}},
      {&vcl::NewFieldComponent<S, &S::deleteButton_>, "DeleteButton", "ListPanel", nullptr,
       {0, 0, 23, 23}, nullptr, {"Flat=True", "GlyphIndex=47"},
       {VK_ON(S, OnClick, DeleteButtonClick)}},
      {&vcl::NewFieldComponent<S, &S::clearButton_>, "ClearButton", "ListPanel", nullptr,
       {0, 0, 23, 23}, nullptr, {"Flat=True", "GlyphIndex=4", "NumGlyphs=2"},
       {VK_ON(S, OnClick, ClearButtonClick)}},
  };
  // clang-format on
  WindowTable::Build(*this, kParts);

  // Events of the parts reach the panel's.
  for (vcl::TControl* part : std::initializer_list<vcl::TControl*>{
           choiceBox_, rangePanel_, beginLabel_, edBegin_, beginButton_, finalLabel_, edFinal_,
           finalButton_, listPanel_, listBox_, listButton_, deleteButton_, clearButton_}) {
    // Mouse events of all thirteen parts reach the panel's events through EventSender.
    part->OnMouseDown = vcl::MakeEvent<&TSelectPanel::PartMouseDown>(this);
    part->OnMouseUp = vcl::MakeEvent<&TSelectPanel::PartMouseUp>(this);
    part->OnMouseMove = vcl::MakeEvent<&TSelectPanel::PartMouseMove>(this);
  }
  for (vcl::TControl* part : std::initializer_list<vcl::TControl*>{rangePanel_, listPanel_,
                                                                   edBegin_, edFinal_, listBox_}) {
    // Click and double-click come only from the two sub-panels, the two edits and the list.
    part->OnClick = vcl::MakeEvent<&TSelectPanel::PartClick>(this);
    part->OnDblClick = vcl::MakeEvent<&TSelectPanel::PartDblClick>(this);
  }
  for (vcl::TWinControl* part :
       std::initializer_list<vcl::TWinControl*>{choiceBox_, edBegin_, edFinal_, listBox_}) {
    // Key events come from the controls that take input: the check box, the two edits and the
    // list.
    part->OnKeyDown = vcl::MakeEvent<&TSelectPanel::PartKeyDown>(this);
    part->OnKeyUp = vcl::MakeEvent<&TSelectPanel::PartKeyUp>(this);
    part->OnKeyPress = vcl::MakeEvent<&TSelectPanel::PartKeyPress>(this);
  }
}

// The hook is removed first, so hint changes during teardown do not reach parts that are being
// freed.
TSelectPanel::~TSelectPanel() { childHints_->SetChangeHook(nullptr); }

// --- properties --------------------------------------------------------------

vcl::TStrings* TSelectPanel::BeginWords() const { return beginWords_.get(); }
vcl::TStrings* TSelectPanel::FinalWords() const { return finalWords_.get(); }

void TSelectPanel::SetBeginWords(vcl::TStrings* words) {
  beginWords_->Clear();
  // Only the first two words are copied. A null list leaves the list empty, and the labels then
  // show "".
  for (int i = 0; words && i < std::min(2, words->Count()); ++i) beginWords_->Add(words->Get(i));
  ShowWords();
  Layout();
}

void TSelectPanel::SetFinalWords(vcl::TStrings* words) {
  finalWords_->Clear();
  for (int i = 0; words && i < std::min(2, words->Count()); ++i) finalWords_->Add(words->Get(i));
  ShowWords();
  Layout();
}

void TSelectPanel::ShowWords() {
  // The user-choice style uses the second word of each list, like the vertical range.
  int index = style_ == sp_UserChoice ? 1 : 0;
  beginLabel_->SetCaption(WordAt(beginWords_.get(), index));
  finalLabel_->SetCaption(WordAt(finalWords_.get(), index));
}

void TSelectPanel::SetColumnsAutoSize(bool on) {
  columnsAutoSize_ = on;
  if (on) listBox_->SizeColumnsToTexts();
}

void TSelectPanel::SetCanOpenWin(bool on) {
  canOpenWin_ = on;
  // The three lookup buttons share one visibility, and the layout then gives or takes their room.
  for (F2Button::TF2Button* b : {beginButton_, finalButton_, listButton_}) b->SetVisible(on);
  Layout();
}

void TSelectPanel::SetCheckDuplicate(TCheckDuplicate value) {
  checkDuplicate_ = value;
  if (value == cd_None) return;
  // RemoveDuplicates compares neighbours only, so checking needs a sorted list.
  SetSortListBox(true);
  // In range mode the list is not shown, and its rows are left as they are.
  if (!IsRangeMode()) RemoveDuplicates();
}

vcl::TStrings* TSelectPanel::ChildHints() const { return childHints_.get(); }

void TSelectPanel::SetChildHints(vcl::TStrings* hints) {
  // A null list or the panel's own list is ignored. Assign fires the change hook, which hands the
  // hints to the parts.
  if (hints && hints != childHints_.get()) childHints_->Assign(hints);
}

void TSelectPanel::DistributeHints() {
  if (Disposed()) return;
  vcl::TControl* parts[] = {choiceBox_, edBegin_,    beginButton_,  edFinal_,    finalButton_,
                            listBox_,   listButton_, deleteButton_, clearButton_};
  // Hints beyond nine are ignored. With fewer than nine, the remaining parts keep their current
  // hints.
  for (int i = 0; i < std::min(9, childHints_->Count()); ++i)
    parts[i]->SetHint(childHints_->Get(i));
}

// The list is rebuilt from the columns on each call. Editing the returned list does not change the
// columns.
vcl::TStrings* TSelectPanel::ColumnCaptions() const {
  columnCaptions_->Clear();
  for (int c = 0; c < listBox_->Columns()->Count(); ++c)
    columnCaptions_->Add(listBox_->Columns()->Items(c)->Caption());
  return columnCaptions_.get();
}

void TSelectPanel::SetColumnCaptions(vcl::TStrings* captions) {
  vcl::TListColumns* columns = listBox_->Columns();
  columns->BeginUpdate();
  columns->Clear();
  for (int i = 0; captions && i < captions->Count(); ++i) {
    vcl::TListColumn* column = columns->Add();
    column->SetCaption(captions->Get(i));
    column->SetAutoSize(true);
  }
  columns->EndUpdate();
}

vcl::TListColumns* TSelectPanel::Columns() const { return listBox_->Columns(); }

// Each column is copied by caption, width, alignment and auto-size. A null source or the panel's
// own columns is ignored.
void TSelectPanel::SetColumns(vcl::TListColumns* source) {
  vcl::TListColumns* columns = listBox_->Columns();
  if (!source || source == columns) return;
  columns->BeginUpdate();
  columns->Clear();
  for (int i = 0; i < source->Count(); ++i) {
    vcl::TListColumn* from = source->Items(i);
    vcl::TListColumn* column = columns->Add();
    column->SetCaption(from->Caption());
    column->SetWidth(from->Width());
    column->SetAlignment(from->Alignment());
    column->SetAutoSize(from->AutoSize());
  }
  columns->EndUpdate();
}

// The begin text is saved and the edit emptied, so blankText_ records what an empty edit shows
// under the new mask. ShouldSwap and ExitDateValue use that to recognise blank input. The saved
// text is then put back, with OnChange held off the whole time.
void TSelectPanel::SetEditMask(const std::string& mask) {
  editMask_ = mask;
  edBegin_->ChangeEventsOff = true;
  std::string kept = edBegin_->Text();
  edBegin_->SetText("");
  edBegin_->SetEditMask(mask);
  edFinal_->SetEditMask(mask);
  blankText_ = edBegin_->Text();
  edBegin_->SetText(kept);
  edBegin_->ChangeEventsOff = false;
}

void TSelectPanel::SetGlyphIndex(int index) {
  // If the begin button fails, it has already shown the error. All three buttons are then cleared
  // to index 0, which shows no second dialog, and glyphIndex_ keeps its old value.
  if (!beginButton_->LoadGlyph(index)) {
    for (F2Button::TF2Button* b : {beginButton_, finalButton_, listButton_}) b->LoadGlyph(0);
    return;
  }
  finalButton_->LoadGlyph(index);
  listButton_->LoadGlyph(index);
  glyphIndex_ = index;
}

void TSelectPanel::SetHintWord(const std::string& word) {
  hintWord_ = word;
  choiceBox_->SetCaption(word);
  SizeChoiceBox();
}

bool TSelectPanel::HideSelection() const { return listBox_->HideSelection(); }
void TSelectPanel::SetHideSelection(bool on) { listBox_->SetHideSelection(on); }

vcl::TListItems* TSelectPanel::Items() const { return listBox_->Items(); }

void TSelectPanel::SetItems(vcl::TListItems* source) {
  vcl::TListItems* items = listBox_->Items();
  if (!source || source == items) return;
  items->BeginUpdate();
  items->Clear();
  for (int i = 0; i < source->Count(); ++i) {
    vcl::TListItem* row = items->Add();
    row->SetCaption(source->Item(i)->Caption());
    row->SubItems()->Assign(source->Item(i)->SubItems());
  }
  items->EndUpdate();
}

bool TSelectPanel::ShowColumnHeader() const { return listBox_->ShowColumnHeaders(); }
void TSelectPanel::SetShowColumnHeader(bool on) { listBox_->SetShowColumnHeaders(on); }

void TSelectPanel::SetSortListBox(bool on) {
  sortListBox_ = on;
  listBox_->SetSortType(on ? vcl::stText : vcl::stNone);
}

// A panel being streamed in, or whose parent is, already has its stored size, so style changes
// must not swap it.
bool TSelectPanel::BeingLoaded() const { return Loading() || (Parent() && Parent()->Loading()); }

// The current size and the stored other size are exchanged, so switching the style away and back
// restores the first size.
void TSelectPanel::SwapSize() {
  int w = Width(), h = Height();
  SetBounds(Left(), Top(), otherWidth_, otherHeight_);
  otherWidth_ = w;
  otherHeight_ = h;
}

void TSelectPanel::SetStyle(TSelectStyle style) {
  if (style == style_) return;
  TSelectStyle old = style_;
  bool allow = true;
  // The handler can refuse through allow. The Disposed check covers a handler that freed the
  // panel.
  OnStyleChanging(this, old, allow, style);
  if (!allow || Disposed()) return;
  // Layout reads layoutStyle_, so the new arrangement is drawn while style_ still holds the old
  // value.
  layoutStyle_ = style;
  ApplyVisibility(style);
  // The size is swapped only when crossing into or out of sp_Range in the horizontal arrangement,
  // and not while loading.
  if ((old == sp_Range) != (style == sp_Range) && !useVertical_ && !BeingLoaded()) SwapSize();
  Layout();
  OnStyleChange(this, old, style);
  // style_ changes only after OnStyleChange has run, so during that handler style_ still holds the
  // old value.
  style_ = style;
  layoutStyle_ = style;
}

void TSelectPanel::SetUserChoice(bool on) {
  if (style_ != sp_UserChoice) return;
  choiceBox_->SetChecked(on);
  // This goes through the click handler, so layout, visibility and OnTypeClick follow just as for
  // a click.
  ChoiceBoxClick(choiceBox_);
}

void TSelectPanel::SetUseVertical(bool on) {
  // Only the range style has a vertical arrangement. Setting the current value does nothing, so
  // the size is not swapped twice.
  if (style_ != sp_Range || on == useVertical_) return;
  useVertical_ = on;
  if (!BeingLoaded()) SwapSize();
  Layout();
}

bool TSelectPanel::IsRangeMode() const {
  // Range mode means the range edits are the ones shown.
  return style_ == sp_Range || (style_ == sp_UserChoice && choiceBox_->Checked());
}

// --- layout ------------------------------------------------------------------

void TSelectPanel::ApplyVisibility(TSelectStyle style) {
  bool choice = style == sp_UserChoice;
  choiceBox_->SetVisible(choice);
  bool range = style == sp_Range || (choice && choiceBox_->Checked());
  rangePanel_->SetVisible(range);
  listPanel_->SetVisible(!range);
}

int TSelectPanel::CaptionHeight() const {
  // The panel font is copied into the canvas first, so the caption is measured in the font it is
  // drawn with.
  Canvas()->Font()->Assign(Font());
  return Canvas()->TextHeight(Caption());
}

void TSelectPanel::SizeChoiceBox() {
  vcl::TCanvas* c = Canvas();
  c->Font()->Assign(choiceBox_->Font());
  // The check box gets its text width plus 24 and its text height plus 2.
  choiceBox_->SetBounds(choiceBox_->Left(), choiceBox_->Top(), c->TextWidth(hintWord_) + 24,
                        c->TextHeight(hintWord_) + 2);
}

void TSelectPanel::Layout() {
  // laying_ stops re-entrant calls while the parts are being moved.
  if (!constructed_ || laying_ || Disposed()) return;
  laying_ = true;
  SizeChoiceBox();
  int captionHeight = CaptionHeight();
  int w = Width(), h = Height();
  if (layoutStyle_ == sp_UserChoice) {
    choiceBox_->SetVisible(true);
    choiceBox_->SetBounds(16, captionHeight + 1, choiceBox_->Width(), choiceBox_->Height());
    // The box is its text height plus 2 high.
    int top = choiceBox_->Top() + (choiceBox_->Height() - 2) + 2;
    // Both sub-panels get the same bounds, and the chosen one is brought to the front: the range
    // when userChoice_ is set.
    vcl::TPanel* front = userChoice_ ? rangePanel_ : listPanel_;
    vcl::TPanel* back = userChoice_ ? listPanel_ : rangePanel_;
    // Sub-panels are inset 2 pixels left, right and bottom, hence w - 4.
    front->SetBounds(2, top, w - 4, h - top - 2);
    back->SetBounds(2, top, w - 4, h - top - 2);
    front->BringToFront();
    // In the user-choice style the range is always laid out vertically, whatever useVertical_
    // says.
    LayoutVerticalRange();
    LayoutList();
  } else {
    choiceBox_->SetVisible(false);
    // Without the check box, the sub-panels start 3 pixels below the caption.
    int top = captionHeight + 3;
    rangePanel_->SetBounds(2, top, w - 4, h - top - 2);
    listPanel_->SetBounds(2, top, w - 4, h - top - 2);
    if (layoutStyle_ == sp_Range) {
      rangePanel_->BringToFront();
      if (useVertical_)
        LayoutVerticalRange();
      else
        LayoutHorizontalRange();
    } else {
      listPanel_->BringToFront();
      LayoutList();
    }
  }
  laying_ = false;
}

void TSelectPanel::LayoutHorizontalRange() {
  beginLabel_->SetCaption(WordAt(beginWords_.get(), 0));
  finalLabel_->SetCaption(WordAt(finalWords_.get(), 0));
  int panelWidth = rangePanel_->Width();
  int editHeight = edBegin_->Height();
  int top = (rangePanel_->Height() - editHeight) / 2;
  int labelWidth = beginLabel_->Width(), finalLabelWidth = finalLabel_->Width();
  int buttonWidth = beginButton_->Width();
  beginLabel_->SetBounds(2, top, labelWidth, beginLabel_->Height());
  // For example, a 349-wide panel, 12-wide labels and 23-wide buttons give (349 - 2 - 12 - 46 - 12
  // - 8) / 2 = 134 for each edit. Without buttons only 4 pixels go to gaps.
  int editWidth = canOpenWin_
                      ? (panelWidth - 2 - labelWidth - 2 * buttonWidth - finalLabelWidth - 8) / 2
                      : (panelWidth - 2 - labelWidth - finalLabelWidth - 4) / 2;
  edBegin_->SetBounds(2 + labelWidth + 1, top, editWidth, editHeight);
  int finalLabelLeft = edBegin_->Left() + editWidth + 4;
  if (canOpenWin_) {
    beginButton_->SetBounds(edBegin_->Left() + editWidth + 2, top, buttonWidth,
                            beginButton_->Height());
    finalLabelLeft = beginButton_->Left() + buttonWidth + 2;
  }
  finalLabel_->SetBounds(finalLabelLeft, top, finalLabelWidth, finalLabel_->Height());
  edFinal_->SetBounds(finalLabelLeft + finalLabelWidth + 2, top, editWidth, editHeight);
  // The final button is placed even when hidden. Its visibility comes from SetCanOpenWin.
  finalButton_->SetBounds(edFinal_->Left() + editWidth + 2, top, finalButton_->Width(),
                          finalButton_->Height());
}

void TSelectPanel::LayoutVerticalRange() {
  beginLabel_->SetCaption(WordAt(beginWords_.get(), 1));
  finalLabel_->SetCaption(WordAt(finalWords_.get(), 1));
  int editHeight = edBegin_->Height();
  // a is a third of the height left over by the two edits. For example, height 70 with 24-high
  // edits gives a = 7, so the begin row sits at 7 and the final row at 7 + 7 + 24 = 38.
  int a = (rangePanel_->Height() - 2 * editHeight) / 3;
  beginLabel_->SetBounds(2, a, beginLabel_->Width(), beginLabel_->Height());
  int editLeft = 2 + beginLabel_->Width() + 2;
  int buttonWidth = beginButton_->Width();
  // When the buttons are shown the edit leaves room for one button plus 4 pixels, and otherwise 2.
  int editWidth = rangePanel_->Width() - editLeft - (canOpenWin_ ? buttonWidth + 4 : 2);
  edBegin_->SetBounds(editLeft, a, editWidth, editHeight);
  beginButton_->SetBounds(editLeft + editWidth + 1, a, buttonWidth, beginButton_->Height());
  int finalTop = a + a + editHeight;
  finalLabel_->SetBounds(2, finalTop, finalLabel_->Width(), finalLabel_->Height());
  edFinal_->SetBounds(editLeft, finalTop, editWidth, editHeight);
  finalButton_->SetBounds(beginButton_->Left(), finalTop, finalButton_->Width(),
                          finalButton_->Height());
}

void TSelectPanel::LayoutList() {
  int buttonWidth = listButton_->Width();
  // The list keeps its left from the part table. The buttons stack in a column to its right, 2
  // pixels away.
  int listWidth = listPanel_->Width() - listBox_->Left() - buttonWidth - 3;
  listBox_->SetBounds(listBox_->Left(), 0, listWidth, listPanel_->Height());
  int left = listBox_->Left() + listWidth + 2;
  listButton_->SetBounds(left, 0, buttonWidth, listButton_->Height());
  deleteButton_->SetBounds(left, listButton_->Top() + listButton_->Height(), deleteButton_->Width(),
                           deleteButton_->Height());
  clearButton_->SetBounds(left, deleteButton_->Top() + deleteButton_->Height(),
                          clearButton_->Width(), clearButton_->Height());
}

int TSelectPanel::ListHeightNeeded() const {
  // LayoutList stacks the buttons from the list part's top; Layout leaves
  // 2 pixels under the part.
  return listPanel_->Top() + listButton_->Height() + deleteButton_->Height() +
         clearButton_->Height() + 2;
}

void TSelectPanel::Resize() {
  vcl::TCustomGroupBox::Resize();
  Layout();
}

void TSelectPanel::FontChanged() {
  vcl::TCustomGroupBox::FontChanged();
  Layout();
}

void TSelectPanel::EnabledChanged() {
  vcl::TCustomGroupBox::EnabledChanged();
  if (Disposed()) return;
  bool on = Enabled();
  // The enabled state is pushed to every control at any depth below the panel, walking nested
  // windowed controls through the stack.
  std::vector<vcl::TWinControl*> stack{this};
  while (!stack.empty()) {
    vcl::TWinControl* w = stack.back();
    stack.pop_back();
    for (int i = 0; i < w->ControlCount(); ++i) {
      vcl::TControl* c = w->Controls(i);
      c->SetEnabled(on);
      if (auto* inner = dynamic_cast<vcl::TWinControl*>(c)) stack.push_back(inner);
    }
  }
}

// --- behaviour ---------------------------------------------------------------

void TSelectPanel::SetFocus() {
  vcl::TCustomGroupBox::SetFocus();
  // In list mode the focus moves on to the list, so typing goes straight to it.
  if (!IsRangeMode() && listBox_->CanFocus()) listBox_->SetFocus();
}

void TSelectPanel::OpenWindow(vcl::TObject* button) {
  if (Designing() || Disposed()) return;
  // The begin and final buttons aim at their edits, and any other sender aims at the list.
  vcl::TWinControl* target = button == beginButton_   ? static_cast<vcl::TWinControl*>(edBegin_)
                             : button == finalButton_ ? static_cast<vcl::TWinControl*>(edFinal_)
                                                      : static_cast<vcl::TWinControl*>(listBox_);
  // The lookup message is handled synchronously and may free the panel. The live reference keeps
  // OnOpenWinClick from running in that case.
  const vcl::TLiveRef self(this);
  if (target->CanFocus()) target->SetFocus();
  if (vcl::TControl* window = F2Button::LookupWindow(this))
    vcl::SendMessage(window, F2Button::kLookupMessage, 0, vcl::ComponentParam(target));
  if (self) OnOpenWinClick(this, target);
}

void TSelectPanel::RemoveDuplicates() {
  if (checkDuplicate_ == cd_None) return;
  vcl::TListItems* items = listBox_->Items();
  items->BeginUpdate();
  // This walks from the end, so a deletion never shifts a row not yet visited. Each row is
  // compared with the one before it only.
  for (int i = items->Count() - 1; i >= 1; --i) {
    const std::string& a = items->Item(i)->Caption();
    const std::string& b = items->Item(i - 1)->Caption();
    bool same = checkDuplicate_ == cd_CheckCase ? a == b : platform::AnsiSameText(a, b);
    if (same) items->Delete(i);
  }
  items->EndUpdate();
}

void TSelectPanel::SortByColumn(int column) {
  // Clicking the sorted column again reverses the direction. A new column starts ascending.
  if (column == sortColumn_) {
    sortAscending_ = !sortAscending_;
  } else {
    sortColumn_ = column;
    sortAscending_ = true;
  }
  listBox_->CustomSort(&CompareRows, reinterpret_cast<intptr_t>(this));
}

bool TSelectPanel::ShouldSwap(const std::string& b, const std::string& f) const {
  auto discarded = [this](const std::string& t) {
    return useDiscard_ && platform::Trim(t) == discard_;
  };
  switch (valueType_) {
    case vt_Number:
      // Texts that are not numbers count as 0. For example, begin "10" and final "9" swap, giving
      // 9 to 10.
      return platform::StrToIntDef(platform::Trim(f), 0) <
             platform::StrToIntDef(platform::Trim(b), 0);
    case vt_Date:
      // Dates are swapped only when AutoChangeDateSite is set. Blank-mask and discard texts never
      // swap.
      if (!autoChangeDateSite_ || b == blankText_ || f == blankText_ || discarded(b) ||
          discarded(f))
        return false;
      // Without a date type the texts are compared as plain text. Otherwise they are compared as
      // exit date values, where unreadable dates are 0.
      if (dateType_ == dt_NoneCare) return b > f;
      return ExitDateValue(b, dateType_, dateSign_, blankText_) >
             ExitDateValue(f, dateType_, dateSign_, blankText_);
    case vt_String:
    case vt_Time:
      if (b == blankText_ || f == blankText_ || discarded(b) || discarded(f)) return false;
      return b > f;
    case vt_Float:
      // The pair swaps when final is numerically below begin, reading text that is not a number as
      // 0.
      return CompareFloatTexts(f, b) < 0;
    case vt_OtherMask:
      return false;
  }
  return false;
}

void TSelectPanel::DoExit() {
  if (Disposed()) return;
  const std::string& mask = edBegin_->EditMask();
  // Edits whose mask starts with '!' are not trimmed.
  if (mask.empty() || mask[0] != '!') {
    TrimText(edBegin_);
    TrimText(edFinal_);
  }
  // Decimals are rewritten only when both edits hold text.
  if (valueType_ == vt_Float && !edBegin_->Text().empty() && !edFinal_->Text().empty()) {
    edBegin_->SetText(NormaliseFloatText(edBegin_->Text()));
    edFinal_->SetText(NormaliseFloatText(edFinal_->Text()));
  }
  std::string b = edBegin_->Text(), f = edFinal_->Text();
  if (!b.empty() && !f.empty() && ShouldSwap(b, f)) {
    edBegin_->SetText(f);
    edFinal_->SetText(b);
  }
  // The base DoExit runs last, so OnExit handlers see the trimmed and ordered values.
  vcl::TCustomGroupBox::DoExit();
}

// --- event handlers of the parts ---------------------------------------------

void TSelectPanel::ChoiceBoxClick(vcl::TObject*) {
  if (style_ != sp_UserChoice) return;
  userChoice_ = choiceBox_->Checked();
  // The arrangement is redone for the new check state before the sub-panels' visibility is set
  // from it.
  Layout();
  ApplyVisibility(style_);
  OnTypeClick(this);
}

void TSelectPanel::DeleteButtonClick(vcl::TObject*) {
  bool allow = true;
  // At design time no handler is asked. A handler can cancel the deletion through allow.
  if (!Designing()) OnDeleteClick(this, allow);
  if (!allow || Disposed()) return;
  vcl::TListItems* items = listBox_->Items();
  items->BeginUpdate();
  for (int i = items->Count() - 1; i >= 0; --i)
    if (items->Item(i)->Selected()) items->Delete(i);
  items->EndUpdate();
}

void TSelectPanel::ClearButtonClick(vcl::TObject*) {
  const vcl::TLiveRef self(this);
  listBox_->Items()->Clear();
  if (listBox_->CanFocus()) listBox_->SetFocus();
  // The live reference skips OnClearClick if a focus handler freed the panel.
  if (self && !Designing()) OnClearClick(this);
}

void TSelectPanel::ListColumnClick(vcl::TObject*, vcl::TListColumn* column) {
  if (column) SortByColumn(column->Index());
}

void TSelectPanel::ListSelectItem(vcl::TObject*, vcl::TListItem* item, bool selected) {
  // When there is no item, the index passed is -1.
  OnItemSelect(this, item, selected, item ? item->Index() : -1);
}

void TSelectPanel::ListChange(vcl::TObject*, vcl::TListItem* item, vcl::TItemChange change) {
  OnItemChange(this, item, change);
}

void TSelectPanel::ListChanging(vcl::TObject*, vcl::TListItem* item, vcl::TItemChange change,
                                bool& allow) {
  OnItemChanging(this, item, change, allow);
}

vcl::TObject* TSelectPanel::EventSender(vcl::TObject* part, int& x, int& y) const {
  // The list and the edits report themselves with their own coordinates. Any other part reports
  // the panel, with x and y shifted by each control's left and top up to the panel. For example, a
  // press at 5, 5 on a button at 300, 0 inside a sub-panel at 2, 16 is reported at 307, 21.
  if (part == listBox_ || part == edBegin_ || part == edFinal_) return part;
  for (auto* c = dynamic_cast<vcl::TControl*>(part); c && c != this; c = c->Parent()) {
    x += c->Left();
    y += c->Top();
  }
  return const_cast<TSelectPanel*>(this);
}

void TSelectPanel::PartClick(vcl::TObject* sender) {
  int x = 0, y = 0;
  OnClick(EventSender(sender, x, y));
}

void TSelectPanel::PartDblClick(vcl::TObject* sender) {
  int x = 0, y = 0;
  OnDblClick(EventSender(sender, x, y));
}

void TSelectPanel::PartMouseDown(vcl::TObject* sender, vcl::TMouseButton button,
                                 vcl::TShiftState shift, int x, int y) {
  vcl::TObject* s = EventSender(sender, x, y);
  OnMouseDown(s, button, shift, x, y);
}

void TSelectPanel::PartMouseUp(vcl::TObject* sender, vcl::TMouseButton button,
                               vcl::TShiftState shift, int x, int y) {
  vcl::TObject* s = EventSender(sender, x, y);
  OnMouseUp(s, button, shift, x, y);
}

void TSelectPanel::PartMouseMove(vcl::TObject* sender, vcl::TShiftState shift, int x, int y) {
  vcl::TObject* s = EventSender(sender, x, y);
  OnMouseMove(s, shift, x, y);
}

// Key events keep the part as sender, with no translation.
void TSelectPanel::PartKeyDown(vcl::TObject* sender, vcl::Word& key, vcl::TShiftState shift) {
  OnKeyDown(sender, key, shift);
}

void TSelectPanel::PartKeyUp(vcl::TObject* sender, vcl::Word& key, vcl::TShiftState shift) {
  OnKeyUp(sender, key, shift);
}

void TSelectPanel::PartKeyPress(vcl::TObject* sender, char& key) { OnKeyPress(sender, key); }

}  // namespace SelectPnl
