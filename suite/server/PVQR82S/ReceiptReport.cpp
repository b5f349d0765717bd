/*
 * Builds a goods-receipt report from a stream of rows, either as an HTML page or as pages painted
 * with a QPainter, with its words in simplified Chinese, traditional Chinese or English. The free
 * functions and TCaptions make the texts, and TReportFormat turns each row, subtotal and
 * per-currency total into one string per layout column. TReportRun reads the rows one at a time
 * and calls a writer's Begin, GroupHead, Line, Subtotal, NoData, Totals and End in that order,
 * tracking receipt and supplier changes and the totals for each currency. THtmlWriter and
 * TPageWriter receive those calls, and both ask TPager where page breaks fall, so the two outputs
 * break after the same rows. TPageWriter's Impl works out fonts, column positions and wrapped
 * blocks once, then draws rows as glyph runs when it can.
 */
#include "suite/server/PVQR82S/ReceiptReport.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>

#include "platform/core/SysUtils.h"
#include "suite/server/PVQR82S/TextGlyphs.h"

namespace pvqr82s {

// ---------------------------------------------------------------------------
// Texts.

std::string DisplayDate(const std::string& ymd, int dateType, const std::string& separator) {
  // Any value that is not exactly eight characters long, an empty one included, is returned
  // unchanged; otherwise it is read as four year digits, two month digits and two day digits.
  if (ymd.size() != 8) return ymd;
  const std::string year = ymd.substr(0, 4), month = ymd.substr(4, 2), day = ymd.substr(6, 2);
  // Only the separator's first character is used, and an empty separator joins the parts with
  // nothing between them.
  const std::string sep = separator.substr(0, 1);
  auto minguo = [&](int width) {
    // The year minus 1911, zero-padded to at least Width digits (a difference of 5 gives "05" at
    // width 2 and "005" at width 3); a longer number keeps all its digits.
    const int y = std::atoi(year.c_str()) - 1911;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.*d", width, y);
    return std::string(buffer);
  };
  // 2 gives month-day-year, 3 gives day-month-year, 4 and 5 give the offset year with two or three
  // digits, and any other value gives year-month-day.
  switch (dateType) {
    case 2:
      return month + sep + day + sep + year;
    case 3:
      return day + sep + month + sep + year;
    case 4:
      return minguo(2) + sep + month + sep + day;
    case 5:
      return minguo(3) + sep + month + sep + day;
    default:
      return year + sep + month + sep + day;
  }
}

// Code page 950 gives traditional, 437 gives English, and every other value, an empty one
// included, gives simplified.
TLanguage LanguageOfCodePage(const std::string& codePage) {
  if (codePage == "950") return TLanguage::Traditional;
  if (codePage == "437") return TLanguage::English;
  return TLanguage::Simplified;
}

namespace {

// The words of the conditions block, by language: simplified, traditional
// (Taiwan's forms), English. Every line is built from one column, so that
// it never mixes scripts or code pages.
enum WordId {
  // The enumerators index kWords in order, and kWordCount sizes it, so a new word must go in at
  // the same position in both.
  kReceipts,
  kDateKind,
  kDates,
  kSuppliers,
  kPlant,
  kCurrency,
  kApproval,
  kClosing,
  kOnlyHeld,
  kOnlyWithoutOrder,
  kPrintPrices,
  kAll,
  kFrom,
  kTo,
  kBetween,
  kListSeparator,
  kYes,
  kNo,
  kDocumentDate,
  kAcceptanceDate,
  kApproved,
  kNotApproved,
  kVoid,
  kOpen,
  kClosed,
  kWordCount
};

// The Chinese columns are char8_t literals and are turned into std::string through U8 when read;
// the English column is plain char.
struct Words {
  const char8_t* Simplified;
  const char8_t* Traditional;
  const char* English;
};

// Rows follow WordId's order exactly, since Word indexes this array by the enumerator.
const Words kWords[kWordCount] = {
    {u8"选择进货单号", u8"選擇進貨單號", "Receipt numbers"},
    {u8"日期选择", u8"日期選擇", "Date kind"},
    {u8"选择日期", u8"選擇日期", "Dates"},
    {u8"选择供应商编号", u8"選擇供應商編號", "Supplier codes"},
    {u8"选择进货工厂", u8"選擇進貨工廠", "Receiving plant"},
    {u8"选择币种", u8"選擇幣種", "Currency"},
    {u8"选择审核状态", u8"選擇審核狀態", "Approval status"},
    {u8"选择结账状态", u8"選擇結賬狀態", "Closing status"},
    {u8"仅打印暂不付款者", u8"僅打印暫不付款者", "Only receipts with payment held"},
    {u8"仅打印无采购单者", u8"僅打印無採購單者", "Only lines without purchase order"},
    {u8"打印单价金额", u8"打印單價金額", "Print unit prices and amounts"},
    {u8"全部", u8"全部", "All"},
    {u8"%1 起", u8"%1 起", "From %1"},
    {u8"至 %1", u8"至 %1", "To %1"},
    {u8"%1 ～ %2", u8"%1 ～ %2", "%1 to %2"},
    {u8"、", u8"、", ", "},
    {u8"是", u8"是", "Yes"},
    {u8"否", u8"否", "No"},
    {u8"单据日", u8"單據日", "Document date"},
    {u8"验收日", u8"驗收日", "Acceptance date"},
    {u8"已审核", u8"已審核", "Approved"},
    {u8"未审核", u8"未審核", "Not approved"},
    {u8"作废", u8"作廢", "Void"},
    {u8"未结账", u8"未結賬", "Open"},
    {u8"已结账", u8"已結賬", "Closed"},
};

// Any language other than traditional or English reads the simplified column.
std::string Word(WordId id, TLanguage language) {
  switch (language) {
    case TLanguage::Traditional:
      return U8(kWords[id].Traditional);
    case TLanguage::English:
      return kWords[id].English;
    default:
      return U8(kWords[id].Simplified);
  }
}

// Word with %1 (and %2) replaced.
std::string Filled(WordId id, TLanguage language, const std::string& first,
                   const std::string& second = "") {
  // Only the first %1 is replaced, and then the first %2 in the result.
  std::string text = Word(id, language);
  if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, first);
  if (const size_t at = text.find("%2"); at != std::string::npos) text.replace(at, 2, second);
  return text;
}

// An empty bound means the range is open on that side: both empty gives "All", only From gives
// "From x", only To gives "To y", and both give "x to y".
std::string Range(const std::string& from, const std::string& to, TLanguage language) {
  if (from.empty() && to.empty()) return Word(kAll, language);
  if (to.empty()) return Filled(kFrom, language, from);
  if (from.empty()) return Filled(kTo, language, to);
  return Filled(kBetween, language, from, to);
}

// A list joins its picks with the language's separator ("、" or ", "); an empty list gives an empty
// string, not "All".
std::string CodeWords(const TCodeCondition& c, TLanguage language) {
  if (!c.IsList) return Range(c.From, c.To, language);
  std::string text;
  for (const std::string& pick : c.Picks)
    text += (text.empty() ? "" : Word(kListSeparator, language)) + pick;
  return text;
}

// to_chars writes no terminator, so the text appended runs from the buffer's start up to
// result.ptr.
void Append(std::string& out, double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  out.append(buffer, result.ptr);
}

// Fixed decimals, at least Keep of them, trailing zeros beyond dropped.
std::string Trimmed(double value, int decimals, int keep) {
  std::string text;
  Append(text, value, decimals);
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return text;
  size_t end = text.size();
  while (end > dot + 1 + static_cast<size_t>(keep) && text[end - 1] == '0') --end;
  // With Keep at 0, all decimals can go and leave a bare dot, which is dropped too: 4.0 with three
  // decimals goes "4.000" → "4." → "4".
  if (end == dot + 1) --end;
  text.resize(end);
  return text;
}

}  // namespace

// Returns eleven caption–value pairs in a fixed order for the report's conditions block. Date
// bounds go through DisplayDate before Range, and DisplayDate returns an empty string unchanged,
// so an empty bound still reads as open.
std::vector<std::pair<std::string, std::string>> ConditionWords(const TReceiptConditions& c,
                                                                const std::string& separator,
                                                                TLanguage language) {
  auto date = [&](const std::string& ymd) { return DisplayDate(ymd, c.DateType, separator); };
  auto word = [language](WordId id) { return Word(id, language); };
  auto yesNo = [&](bool on) { return word(on ? kYes : kNo); };
  auto orAll = [&](const std::string& code) { return code.empty() ? word(kAll) : code; };
  // Approval 1–4 and Closing 1–3 pick from these arrays; values outside the range are clamped, so
  // 0 reads as the first word and 9 as "All".
  static constexpr WordId kApprovals[] = {kApproved, kNotApproved, kVoid, kAll};
  static constexpr WordId kClosings[] = {kOpen, kClosed, kAll};
  return {
      {word(kReceipts), CodeWords(c.Receipts, language)},
      {word(kDateKind), word(c.AcceptanceDate ? kAcceptanceDate : kDocumentDate)},
      {word(kDates), Range(date(c.DateFrom), date(c.DateTo), language)},
      {word(kSuppliers), CodeWords(c.Suppliers, language)},
      {word(kPlant), orAll(c.Plant)},
      {word(kCurrency), orAll(c.Currency)},
      {word(kApproval), word(kApprovals[std::clamp(c.Approval, 1, 4) - 1])},
      {word(kClosing), word(kClosings[std::clamp(c.Closing, 1, 3) - 1])},
      {word(kOnlyHeld), yesNo(c.OnlyPaymentHeld)},
      {word(kOnlyWithoutOrder), yesNo(c.OnlyWithoutOrder)},
      {word(kPrintPrices), yesNo(c.PrintPrices)},
  };
}

namespace {

// The report's own words, by language as the conditions' words are: one
// column per language, every caption read from the same one.
struct CaptionWords {
  // Member pointer to the TCaptions string this row fills, which lets the constructor and Mapped
  // walk one table.
  std::string TCaptions::*Field;
  const char8_t* Simplified;
  const char8_t* Traditional;
  const char* English;
};

// The leading ideographic or ASCII spaces and the trailing spaces are part of the captions,
// because GroupHead concatenates them straight onto values; Statuses holds only spacing.
const CaptionWords kCaptionWords[] = {
    {&TCaptions::Language, u8"zh-CN", u8"zh-TW", "en"},
    {&TCaptions::LineNo, u8"序号", u8"序號", "No."},
    {&TCaptions::Item, u8"品号", u8"品號", "Item"},
    {&TCaptions::ItemName, u8"品名", u8"品名", "Description"},
    {&TCaptions::Quantity, u8"数量", u8"數量", "Quantity"},
    {&TCaptions::Unit, u8"单位", u8"單位", "Unit"},
    {&TCaptions::Price, u8"单价", u8"單價", "Unit price"},
    {&TCaptions::Amount, u8"金额", u8"金額", "Amount"},
    {&TCaptions::Order, u8"采购单", u8"採購單", "Purchase order"},
    {&TCaptions::SupplierName, u8"供应商名称", u8"供應商名稱", "Supplier name"},
    {&TCaptions::Receipt, u8"进货单号 ", u8"進貨單號 ", "Receipt "},
    {&TCaptions::DocDate, u8"　单据日 ", u8"　單據日 ", "  Date "},
    {&TCaptions::AcceptDate, u8"　验收日 ", u8"　驗收日 ", "  Accepted "},
    {&TCaptions::Supplier, u8"　供应商 ", u8"　供應商 ", "  Supplier "},
    {&TCaptions::Plant, u8"　工厂 ", u8"　工廠 ", "  Plant "},
    {&TCaptions::Currency, u8"　币种 ", u8"　幣種 ", "  Currency "},
    {&TCaptions::Statuses, u8"　", u8"　", "  "},
    {&TCaptions::Approved, u8"已审核", u8"已審核", "Approved"},
    {&TCaptions::NotApproved, u8"未审核", u8"未審核", "Not approved"},
    {&TCaptions::Void, u8"作废", u8"作廢", "Void"},
    {&TCaptions::Closed, u8"已结账", u8"已結賬", "Closed"},
    {&TCaptions::Open, u8"未结账", u8"未結賬", "Open"},
    {&TCaptions::PaymentHeld, u8" 暂不付款", u8" 暫不付款", " Payment held"},
    {&TCaptions::Subtotal, u8"小计", u8"小計", "Subtotal"},
    {&TCaptions::Total, u8"合计 ", u8"合計 ", "Total "},
    {&TCaptions::LinesUnit, u8" 笔", u8" 筆", " lines"},
    {&TCaptions::PrintDate, u8"打印日期", u8"打印日期", "Printed on"},
    {&TCaptions::PageLine, u8"第 %1 页，共 %2 页", u8"第 %1 頁，共 %2 頁", "Page %1 of %2"},
    {&TCaptions::NoData, u8"无资料", u8"無資料", "No data"},
    {&TCaptions::Colon, u8"：", u8"：", ": "},
};

}  // namespace

// Every field named in kCaptionWords is set from the one column matching the language; traditional
// and English are matched, and any other language takes simplified.
TCaptions::TCaptions(TLanguage language) {
  for (const CaptionWords& w : kCaptionWords)
    this->*w.Field = language == TLanguage::Traditional ? U8(w.Traditional)
                     : language == TLanguage::English   ? std::string(w.English)
                                                        : U8(w.Simplified);
}

// Returns a copy in which Map has been applied to every listed caption except Language, which is
// the HTML lang code, and Colon; the object itself is unchanged.
TCaptions TCaptions::Mapped(const std::function<std::string(const std::string&)>& map) const {
  TCaptions c = *this;
  for (const CaptionWords& w : kCaptionWords)
    if (w.Field != &TCaptions::Language && w.Field != &TCaptions::Colon)
      c.*w.Field = map(c.*w.Field);
  return c;
}

// The first %1 becomes the page number and the first %2 the page count: "Page %1 of %2" with 3 and
// 7 gives "Page 3 of 7".
std::string PageLine(const TCaptions& captions, int page, int pages) {
  std::string text = captions.PageLine;
  if (const size_t at = text.find("%1"); at != std::string::npos)
    text.replace(at, 2, std::to_string(page));
  if (const size_t at = text.find("%2"); at != std::string::npos)
    text.replace(at, 2, std::to_string(pages));
  return text;
}

// Up to three decimals with trailing zeros dropped: 2.5 gives "2.5" and 4.0 gives "4".
std::string TReportFormat::Quantity(double value) { return Trimmed(value, 3, 0); }
// Four decimals with at least two kept: 7.1 gives "7.10".
std::string TReportFormat::Price(double value) { return Trimmed(value, 4, 2); }

// Formats the absolute value with two decimals, then puts in separators and a sign.
std::string TReportFormat::Amount(double value) {
  std::string digits;
  Append(digits, std::fabs(value), 2);
  // Thousands separators in the whole part.
  const size_t dot = digits.find('.');
  // The minus sign is added only when the value still rounds to a nonzero cent, so -0.004 prints
  // "0.00", not "-0.00".
  std::string text = value < 0 && std::fabs(value) >= 0.005 ? "-" : "";
  for (size_t i = 0; i < dot; ++i) {
    // A comma goes before each digit whose distance to the dot is a multiple of three:
    // "1234567.00" gives "1,234,567.00".
    if (i > 0 && (dot - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  // Appends the dot and the two decimals unchanged.
  text.append(digits, dot, std::string::npos);
  return text;
}

// Columns keep the layout's order. Price columns are left out when prices are off, and a layout
// caption overrides the field's default caption.
TReportFormat::TReportFormat(const TReportInfo& info) : info_(info) {
  for (const TLayoutColumn& column : info_.Layout.Columns) {
    if (FieldInfo(column.Field).Price && !info_.Prices) continue;
    columns_.push_back(column.Field);
    headers_.push_back(column.Caption.empty() ? FieldCaption(column.Field, info_.Captions)
                                              : column.Caption);
  }
  // If no column is left, a single item column is used, so every table and cell vector has at
  // least one column.
  if (columns_.empty()) {
    columns_.push_back(TField::Item);
    headers_.push_back(info_.Captions.Item);
  }
  // The subtotal's word stands left of the first summed column, the total's
  // two words (currency, lines) left of that.
  int firstSummed = static_cast<int>(columns_.size());
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
    if (columns_[i] == TField::Quantity) quantityAt_ = i;
    if (columns_[i] == TField::Amount) amountAt_ = i;
    if (FieldInfo(columns_[i]).Summed) firstSummed = std::min(firstSummed, i);
  }
  // If the first column is summed, no column stands to its left, so the label goes to the first
  // unsummed column; if every column is summed, labelAt_ stays -1.
  labelAt_ = firstSummed > 0 ? firstSummed - 1 : -1;
  if (labelAt_ < 0)
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
      if (!FieldInfo(columns_[i]).Summed) {
        labelAt_ = i;
        break;
      }
  // totalAt_ differs from labelAt_ only when the label sits right before the first summed column
  // and is not column 0; otherwise the two are equal, and TotalCells joins both words in one cell.
  totalAt_ = labelAt_ > 0 && labelAt_ == firstSummed - 1 ? labelAt_ - 1 : labelAt_;
}

// Each column takes its layout width when positive, or else the field's default width. The last
// column with no width of its own takes any spare room, and if the total is too wide, every column
// shrinks in proportion. Example: 100 and 200 (the second unset) on 400 gives 100 and 300; 300 and
// 200 on 400 gives 240 and 160.
std::vector<double> TReportFormat::Widths(double usable) const {
  std::vector<double> widths;
  int stretch = -1;  // the last column without a width of its own
  for (size_t i = 0; i < columns_.size(); ++i) {
    int own = 0;
    for (const TLayoutColumn& c : info_.Layout.Columns)
      if (c.Field == columns_[i]) own = c.Width;
    widths.push_back(own > 0 ? own : FieldInfo(columns_[i]).Width);
    if (own == 0) stretch = static_cast<int>(i);
  }
  double used = 0;
  for (double w : widths) used += w;
  if (stretch >= 0 && used < usable) widths[stretch] += usable - used;
  if (used > usable)
    for (double& w : widths) w *= usable / used;
  return widths;
}

// True when any layout column has a width; the HTML output then fixes the table layout and writes
// a colgroup.
bool TReportFormat::HasWidths() const {
  return std::any_of(info_.Layout.Columns.begin(), info_.Layout.Columns.end(),
                     [](const TLayoutColumn& c) { return c.Width > 0; });
}

// Under supplier grouping, the head is the supplier caption, code and name. Otherwise it lists the
// receipt's fields one after another, relying on the captions' own spacing.
std::string TReportFormat::GroupHead(const TReceiptRow& row) const {
  const TCaptions& c = info_.Captions;
  if (info_.Layout.Grouping == TGrouping::Supplier)
    return FieldCaption(TField::Supplier, c) + " " + row.Supplier + " " + row.SupplierName;
  std::string text = c.Receipt + row.DocType + "-" + row.DocNo;
  text += c.DocDate + DisplayDate(row.DocDate, info_.DateType, info_.Separator);
  text += c.AcceptDate + DisplayDate(row.AcceptDate, info_.DateType, info_.Separator);
  text += c.Supplier + row.Supplier + " " + row.SupplierName;
  text += c.Plant + row.Plant + c.Currency + row.Currency + c.Statuses;
  // Approval 'Y', 'N' and 'V' map to their captions, and any other value gives an empty word;
  // closing is "Closed" only for 'Y', and payment held is appended only for 'Y'.
  text += (row.Approval == 'Y'   ? c.Approved
           : row.Approval == 'N' ? c.NotApproved
           : row.Approval == 'V' ? c.Void
                                 : std::string()) +
          " ";
  text += row.Closing == 'Y' ? c.Closed : c.Open;
  if (row.PaymentHold == 'Y') text += c.PaymentHeld;
  return text;
}

// Fills Cells, cleared first, with one string per column in columns_ order, so the cells line up
// with Headers.
void TReportFormat::LineCells(const TReceiptRow& row, std::vector<std::string>& cells) const {
  cells.clear();
  for (const TField field : columns_) {
    switch (field) {
      case TField::LineNo:
        cells.push_back(std::to_string(row.LineNo));
        break;
      case TField::Item:
        cells.push_back(row.ItemCode);
        break;
      case TField::ItemName:
        cells.push_back(row.ItemName);
        break;
      case TField::Quantity:
        cells.push_back(Quantity(row.Quantity));
        break;
      case TField::Unit:
        cells.push_back(row.Unit);
        break;
      case TField::Price:
        cells.push_back(Price(row.UnitPrice));
        break;
      case TField::Amount:
        cells.push_back(Amount(row.Amount));
        break;
      case TField::Order:
        // The purchase order reads type-number, plus -line when a line is present, and is empty
        // when the order number is empty.
        cells.push_back(row.PoNo.empty()
                            ? std::string()
                            : row.PoType + "-" + row.PoNo +
                                  (row.PoLine ? "-" + std::to_string(*row.PoLine) : ""));
        break;
      case TField::Receipt:
        cells.push_back(row.DocType + "-" + row.DocNo);
        break;
      case TField::DocDate:
        cells.push_back(DisplayDate(row.DocDate, info_.DateType, info_.Separator));
        break;
      case TField::AcceptDate:
        cells.push_back(DisplayDate(row.AcceptDate, info_.DateType, info_.Separator));
        break;
      case TField::Supplier:
        cells.push_back(row.Supplier);
        break;
      case TField::SupplierName:
        cells.push_back(row.SupplierName);
        break;
      case TField::Plant:
        cells.push_back(row.Plant);
        break;
      case TField::Currency:
        cells.push_back(row.Currency);
        break;
    }
  }
}

// Every cell is empty except the subtotal caption, the quantity and the amount, and each of these
// is written only when its column exists.
void TReportFormat::SubtotalCells(double quantity, double amount,
                                  std::vector<std::string>& cells) const {
  cells.assign(Headers().size(), std::string());
  if (labelAt_ >= 0) cells[labelAt_] = info_.Captions.Subtotal;
  if (quantityAt_ >= 0) cells[quantityAt_] = Quantity(quantity);
  if (amountAt_ >= 0) cells[amountAt_] = Amount(amount);
}

// With two label cells, the total word plus currency (e.g. "Total USD") and the line count (e.g.
// "12 lines") go in separate cells; with one, they share labelAt_ joined by a space; with none,
// only the sums are written.
void TReportFormat::TotalCells(const TCurrencyTotal& total, std::vector<std::string>& cells) const {
  cells.assign(Headers().size(), std::string());
  const std::string currency = info_.Captions.Total + total.Currency;
  const std::string lines = std::to_string(total.Lines) + info_.Captions.LinesUnit;
  if (totalAt_ >= 0 && totalAt_ != labelAt_) {
    cells[totalAt_] = currency;
    cells[labelAt_] = lines;
  } else if (labelAt_ >= 0) {
    cells[labelAt_] = currency + " " + lines;
  }
  if (quantityAt_ >= 0) cells[quantityAt_] = Quantity(total.Quantity);
  if (amountAt_ >= 0) cells[amountAt_] = Amount(total.Amount);
}

// ---------------------------------------------------------------------------
// The pass over the rows.

TReportRun::TReportRun(TRowSource& rows, TReportWriter& writer, const TReportLayout& layout)
    : rows_(rows), writer_(writer), layout_(layout) {}

// The first call only begins the output. Each later call takes one row, and the call after the
// last row finishes the output; from then on every call returns false. A source of N rows
// therefore gives N + 2 true results.
bool TReportRun::Step() {
  if (ended_) return false;
  const bool grouped = layout_.Grouping != TGrouping::None;
  if (!begun_) {
    writer_.Begin();
    begun_ = true;
    return true;
  }
  if (rows_.Next(row_)) {
    const TReceiptRow& row = row_;
    // A receipt starts with the first row or when the document number or type changes, so rows
    // must arrive sorted by receipt (and by supplier when grouping by supplier); otherwise one
    // receipt is counted and headed more than once.
    const bool newReceipt = !any_ || row.DocNo != number_ || row.DocType != type_;
    const bool newGroup =
        layout_.Grouping == TGrouping::Supplier ? !any_ || row.Supplier != supplier_ : newReceipt;
    // The previous group's subtotal is written before the new head, and only once a group has been
    // opened; the group sums then restart from zero.
    if (grouped && newGroup) {
      if (open_ && layout_.Subtotals) writer_.Subtotal(quantity_, amount_);
      writer_.GroupHead(row);
      quantity_ = amount_ = 0;
      open_ = true;
    }
    // Counts changes of receipt between consecutive rows, not distinct receipts.
    if (newReceipt) ++summary_.Receipts;
    type_ = row.DocType;
    number_ = row.DocNo;
    supplier_ = row.Supplier;
    any_ = true;
    writer_.Line(row);
    ++summary_.Lines;
    quantity_ += row.Quantity;
    amount_ += row.Amount;
    // One entry per currency code, created on the currency's first row.
    TCurrencyTotal& total = totals_[row.Currency];
    total.Currency = row.Currency;
    ++total.Lines;
    total.Quantity += row.Quantity;
    total.Amount += row.Amount;
    return true;
  }
  // After the last row, the last group's subtotal is written, then the no-data line if no row came
  // at all.
  if (open_ && layout_.Subtotals) writer_.Subtotal(quantity_, amount_);
  if (!any_) writer_.NoData();
  // The summary always gets the currency totals; the writer gets them only when the layout asks
  // for totals, and otherwise gets an empty list, so Totals is always called once.
  for (auto& [code, total] : totals_) summary_.Totals.push_back(total);
  if (layout_.Totals)
    writer_.Totals(summary_.Totals);
  else
    writer_.Totals({});
  writer_.End();
  ended_ = true;
  return true;
}

// Runs Step until it returns false, then returns the counts and per-currency totals.
TReportSummary RunReport(TRowSource& cursor, TReportWriter& writer, const TReportLayout& layout) {
  TReportRun run(cursor, writer, layout);
  while (run.Step()) {
  }
  return run.Summary();
}

// ---------------------------------------------------------------------------
// HTML.

THtmlWriter::THtmlWriter(const TReportFormat& format, std::FILE* out, bool pageBreaks,
                         bool alignedCells)
    : format_(format),
      out_(out),
      pager_(pageBreaks ? std::make_unique<TPager>(format.Info(), TPageWriter::RowsPerPage())
                        : nullptr),
      alignedCells_(alignedCells) {}

THtmlWriter::~THtmlWriter() = default;

// Takes Place's result. When a row has started page 2 or later, a new tbody of class "page" is
// opened, which the style breaks before; page 1 stays in the first tbody.
void THtmlWriter::Paginate(bool placed) {
  if (placed && pager_->Page() > 1) Put("</tbody>\n<tbody class=\"page\">\n");
}

// Writes the text as given, with no escaping.
void THtmlWriter::Put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), out_); }

// Writes runs of characters that HtmlEntity leaves alone straight through, and writes the entity
// in place of each character it returns one for.
void THtmlWriter::Escaped(const std::string& text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = platform::HtmlEntity(text[i]);
    if (!entity) continue;
    std::fwrite(text.data() + start, 1, i - start, out_);
    std::fputs(entity, out_);
    start = i + 1;
  }
  std::fwrite(text.data() + start, 1, text.size() - start, out_);
}

// RowClass is the opening row tag, plain "<tr>" when null. Cells are not closed, which HTML
// allows; a cell is right-aligned only when alignment is on and its column is numeric.
void THtmlWriter::Cells(const std::vector<std::string>& cells, const char* rowClass) {
  std::fputs(rowClass ? rowClass : "<tr>", out_);
  for (size_t i = 0; i < cells.size(); ++i) {
    const bool right =
        alignedCells_ && i < format_.Columns().size() && FieldInfo(format_.Columns()[i]).Numeric;
    std::fputs(right ? "<td align=\"right\">" : "<td>", out_);
    Escaped(cells[i]);
  }
  std::fputs("\n", out_);
}

void THtmlWriter::Begin() {
  const TReportInfo& info = format_.Info();
  Put("<!DOCTYPE html>\n<html lang=\"");
  Escaped(info.Captions.Language);
  Put("\"><head><meta charset=\"utf-8\"><title>");
  Escaped(info.Title);
  Put("</title>\n<style>body{font-family:sans-serif;font-size:13px}"
      "table{border-collapse:collapse}td,th{padding:1px 6px;white-space:nowrap}"
      "tr.h td{padding-top:6px;font-weight:bold}tr.s td,tr.t td{border-top:1px solid #888}");
  // Headings over their columns: numbers to the right, by their columns'
  // places, texts to the left.
  Put("table.lines th{text-align:left}");
  std::string numeric;
  // nth-child counts from 1: numeric columns at indexes 2 and 4 give "table.lines
  // td:nth-child(3),table.lines th:nth-child(3),…nth-child(5)".
  for (size_t i = 0; i < format_.Columns().size(); ++i)
    if (FieldInfo(format_.Columns()[i]).Numeric)
      for (const char* cell : {"td", "th"})
        numeric += (numeric.empty() ? "" : ",") + std::string("table.lines ") + cell +
                   ":nth-child(" + std::to_string(i + 1) + ")";
  if (!numeric.empty()) Put(numeric + "{text-align:right}");
  if (format_.HasWidths()) Put("table.lines{table-layout:fixed}td{overflow:hidden}");
  if (pager_) {
    Put("tbody.page{break-before:page}div.page{break-before:page}");
    // Starts page 1 before any row, so later placements count from the header rows, as
    // TPageWriter::Begin does.
    pager_->Place(0);
  }
  Put("</style></head>\n<body>\n<h1>");
  Escaped(info.Company);
  Put("</h1>\n<h2>");
  Escaped(info.Title);
  Put("</h2>\n<table class=\"conditions\">\n");
  for (const auto& [caption, words] : info.Conditions) {
    Put("<tr><th>");
    Escaped(caption);
    Put("<td>");
    Escaped(words);
    Put("\n");
  }
  Put("<tr><th>");
  Escaped(info.Captions.PrintDate);
  Put("<td>");
  Escaped(info.PrintDate);
  Put("\n</table>\n");
  // The navigation text stands both above and below the line table.
  Put(navigation_);
  Put(info.Prices ? "<table class=\"lines prices\">\n" : "<table class=\"lines\">\n");
  if (format_.HasWidths()) {
    // The designed widths, in pixels as the report file's points.
    Put("<colgroup>");
    // The widths are worked out against the printed page's usable width and truncated to whole
    // pixels.
    for (const double width : format_.Widths(TPageWriter::UsableWidth()))
      std::fprintf(out_, "<col style=\"width:%dpx\">", static_cast<int>(width));
    Put("</colgroup>\n");
  }
  Put("<thead><tr>");
  // Columns and Headers have the same length by construction, so indexing Columns by a header's
  // index stays in range.
  for (size_t i = 0; i < format_.Headers().size(); ++i) {
    if (!alignedCells_)
      Put("<th>");
    else
      Put(FieldInfo(format_.Columns()[i]).Numeric ? "<th align=\"right\">" : "<th align=\"left\">");
    Escaped(format_.Headers()[i]);
  }
  Put("</thead>\n<tbody>\n");
}

void THtmlWriter::GroupHead(const TReceiptRow& row) {
  // Keep 1 makes a group head move to a new page unless the line after it also fits, so a head is
  // never left alone at a page's foot.
  if (pager_) Paginate(pager_->Place(1, 1));
  std::fprintf(out_, "<tr class=\"h\"><td colspan=\"%zu\">", format_.Headers().size());
  Escaped(format_.GroupHead(row));
  std::fputs("\n", out_);
}

void THtmlWriter::Line(const TReceiptRow& row) {
  if (pager_) Paginate(pager_->Place(1));
  format_.LineCells(row, cells_);
  Cells(cells_, nullptr);
}

void THtmlWriter::Subtotal(double quantity, double amount) {
  if (pager_) Paginate(pager_->Place(1));
  format_.SubtotalCells(quantity, amount, cells_);
  Cells(cells_, "<tr class=\"s\">");
}

// One row per currency, each placed as one row; an empty list writes nothing.
void THtmlWriter::Totals(const std::vector<TCurrencyTotal>& totals) {
  for (const TCurrencyTotal& total : totals) {
    if (pager_) Paginate(pager_->Place(1));
    format_.TotalCells(total, cells_);
    Cells(cells_, "<tr class=\"t\">");
  }
}

void THtmlWriter::NoData() {
  if (pager_) Paginate(pager_->Place(1));
  std::fprintf(out_, "<tr class=\"n\"><td colspan=\"%zu\">", format_.Headers().size());
  Escaped(format_.Info().Captions.NoData);
  std::fputs("\n", out_);
}

void THtmlWriter::End() {
  const TReportInfo& info = format_.Info();
  Put("</tbody>\n</table>\n");
  Put(navigation_);
  // The blocks printed once at the end may start a page of their own.
  if (pager_ && pager_->PlaceEnd()) Put("<div class=\"page\"></div>\n");
  // The HTML shows each non-empty block once, at the end, whatever its EveryPage setting; empty
  // lines are skipped, and each line becomes a span.
  for (const TTextBlock* block : {&info.Footer, &info.SignOff}) {
    if (block->Empty()) continue;
    Put(block == &info.Footer ? "<div class=\"footer\">" : "<div class=\"signoff\">");
    for (const std::string& line : block->Lines) {
      if (line.empty()) continue;
      Put("<span>");
      Escaped(line);
      Put("</span> ");
    }
    Put("</div>\n");
  }
  Put("</body></html>\n");
}

// The format and the writer are both locals here, so the format outlives the writer that holds a
// reference to it.
TReportSummary RenderHtml(std::FILE* out, const TReportInfo& info, TRowSource& rows,
                          bool pageBreaks, bool alignedCells) {
  const TReportFormat format(info);
  THtmlWriter writer(format, out, pageBreaks, alignedCells);
  return RunReport(rows, writer, info.Layout);
}

// ---------------------------------------------------------------------------
// Pages.

namespace {
// Rows every page header takes before the conditions and the line table.
constexpr int kTitleRows = 3;       // company, report name, page and print date
constexpr int kColumnHeadRows = 1;  // the line table's headers
constexpr int kConditionColumns = 2;
// A4 landscape in points.
constexpr double kPageWidth = 842, kPageHeight = 595, kMargin = 30, kRowHeight = 13.5;

QFont BodyFont() {
  QFont body(QStringLiteral("WenQuanYi Micro Hei"));
  body.setPointSizeF(8.5);
  return body;
}

// The room between the sign-off's thirds.
constexpr double kSignOffGap = 6;

// (842 − 60) / 3 ≈ 260.7 points.
double ThirdWidth() { return (kPageWidth - 2 * kMargin) / 3; }

// Line as rows no wider than Width in the body font: whole characters, at
// least one a row, broken at a space where one stands in a row's latter
// half.
std::vector<std::string> Wrapped(const std::string& line, double width) {
  // Measures with the body font. The text is walked in UTF-16, and a surrogate pair is stepped
  // over as one character, so no piece cuts one in half.
  const QFontMetricsF metrics(BodyFont());
  const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  std::vector<std::string> rows;
  qsizetype start = 0;
  while (start < text.size()) {
    // The longest piece that fits, whole characters only; at least one.
    qsizetype end = start, space = -1;
    while (end < text.size()) {
      const qsizetype next = end + (text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1);
      // The first character of each piece is always taken, even when it is wider than Width, so
      // every pass moves forward.
      if (end > start && metrics.horizontalAdvance(text.mid(start, next - start)) > width) break;
      if (text[end] == QLatin1Char(' ')) space = end;
      end = next;
    }
    // A break at a space when one stands in the piece's latter half.
    qsizetype cut = end;
    // A space past the middle of the piece moves the cut to just after it; a space earlier than
    // that is ignored, and the piece breaks mid-word. Each row is trimmed, and the spaces at the
    // next row's start are skipped.
    if (end < text.size() && space > start + (end - start) / 2) cut = space + 1;
    rows.push_back(text.mid(start, cut - start).trimmed().toStdString());
    start = cut;
    while (start < text.size() && text[start] == QLatin1Char(' ')) ++start;
  }
  return rows;
}

// The footer's rows, its lines one under another; the sign-off's three
// lines stand side by side, as many rows as the longest of them takes.
int BlockRows(const TTextBlock& block, bool footer) {
  // An empty block takes no rows. The footer's rows are the sum over its lines; the sign-off takes
  // the row count of its tallest line, and at least one row.
  if (block.Empty()) return 0;
  int rows = footer ? 0 : 1;
  for (const std::string& line : block.Lines) {
    if (line.empty()) continue;
    const int lineRows =
        static_cast<int>(footer ? FooterRows(line).size() : SignOffRows(line).size());
    rows = footer ? rows + lineRows : std::max(rows, lineRows);
  }
  return rows;
}
}  // namespace

std::vector<std::string> FooterRows(const std::string& line) {
  return Wrapped(line, kPageWidth - 2 * kMargin);
}

std::vector<std::string> SignOffRows(const std::string& line) {
  return Wrapped(line, ThirdWidth() - kSignOffGap);
}

TPager::TPager(const TReportInfo& info, int rowsPerPage)
    : info_(info),
      rowsPerPage_(rowsPerPage),
      footerRows_(BlockRows(info.Footer, true)),
      signOffRows_(BlockRows(info.SignOff, false)) {}

// On page 1 the conditions stand two to a row, rounded up: eleven conditions take 6 rows, making 3
// + 1 + 6 = 10 header rows.
int TPager::HeaderRows(int page) const {
  int rows = kTitleRows + kColumnHeadRows;
  if (page == 1)
    rows += (static_cast<int>(info_.Conditions.size()) + kConditionColumns - 1) / kConditionColumns;
  return rows;
}

// Rows every page reserves at its foot, for the blocks printed on every page.
int TPager::FootRows() const {
  return (info_.Footer.EveryPage ? footerRows_ : 0) + (info_.SignOff.EveryPage ? signOffRows_ : 0);
}

// Rows of the blocks printed only once, after the last line.
int TPager::EndRows() const {
  return (info_.Footer.EveryPage ? 0 : footerRows_) + (info_.SignOff.EveryPage ? 0 : signOffRows_);
}

// Starts a page on the first call, or when the page already holds something below its header and
// Rows plus Keep would run into the foot. With 39 rows, 2 foot rows and row_ at 36, placing 1 row
// with keep 1 needs 38 > 37, so a new page starts. A page with nothing below its header takes the
// rows even when they overflow, so no call loops.
bool TPager::Place(int rows, int keep) {
  bool started = false;
  if (page_ == 0 || (row_ > HeaderRows(page_) && row_ + rows + keep > rowsPerPage_ - FootRows())) {
    ++page_;
    row_ = HeaderRows(page_);
    started = true;
  }
  row_ += rows;
  return started;
}

// False when there are no end rows or when they fit on the current page.
bool TPager::PlaceEnd() {
  const int rows = EndRows();
  return rows > 0 && Place(rows);
}

// Moves the pager one row per currency total, as both writers place one row each.
void TPageCounter::Totals(const std::vector<TCurrencyTotal>& totals) {
  for (size_t i = 0; i < totals.size(); ++i) pager_.Place(1);
}

struct TPageWriter::Impl {
  Impl(const TReportFormat& f, QPainter& p, int total, std::function<void()> next)
      : format(f),
        info(f.Info()),
        painter(p),
        pages(total),
        newPage(std::move(next)),
        pager(f.Info(), RowsPerPage()),
        body(BodyFont()),
        bold(body),
        title(body),
        bodyMetrics(body) {
    bodyMetrics = QFontMetricsF(body);
    rawBody = QRawFont::fromFont(body);
    // The bold font has the body's size; the title is 13 points and bold.
    bold.setPointSizeF(8.5);
    bold.setBold(true);
    rawBold = QRawFont::fromFont(bold);
    title.setPointSizeF(13);
    title.setBold(true);
    // Column lefts and widths over the usable width, by the layout.
    const std::vector<double> widths = format.Widths(UsableWidth());
    double left = kMargin;
    for (size_t i = 0; i < widths.size(); ++i) {
      columns.push_back({left, widths[i], FieldInfo(format.Columns()[i]).Numeric});
      left += widths[i];
    }
    // What every page's header and foot show but the page line, placed
    // once: the titles centred and the numbers' headers right-aligned by
    // the metrics they always were, the blocks' lines wrapped.
    const QFontMetricsF titleMetrics(title), boldMetrics(bold);
    // The company and title are centred across the whole page width.
    companyX =
        (kPageWidth - titleMetrics.horizontalAdvance(QString::fromStdString(info.Company))) / 2;
    nameX = (kPageWidth - titleMetrics.horizontalAdvance(QString::fromStdString(info.Title))) / 2;
    for (size_t i = 0; i < format.Headers().size() && i < columns.size(); ++i) {
      const Column& c = columns[i];
      const std::string& header = format.Headers()[i];
      // Numeric headers end 4 points inside their column's right edge and the others start 2
      // points inside its left edge, the same offsets the cells use, so both line up.
      headers.push_back({c.Right ? c.Left + c.Width - 4 -
                                       boldMetrics.horizontalAdvance(QString::fromStdString(header))
                                 : c.Left + 2,
                         header});
    }
    // Only the first three lines of each block are wrapped and kept.
    for (int i = 0; i < 3; ++i) {
      if (!info.Footer.Lines[i].empty()) footerRows[i] = FooterRows(info.Footer.Lines[i]);
      if (!info.SignOff.Lines[i].empty()) signOffRows[i] = SignOffRows(info.SignOff.Lines[i]);
    }
    // The fonts as the painter holds them for the page, with their glyphs.
    const QFont before = painter.font();
    shapes.reserve(3);
    for (QFont* font : {&body, &bold, &title}) {
      painter.setFont(*font);
      shapes.emplace_back(painter.font());
    }
    painter.setFont(before);
  }

  struct Column {
    double Left, Width;
    bool Right;
  };

  // Row 0's top is at the margin; the baseline is 3.5 points above the next row's top, so row 2's
  // baseline is 30 + 27 + 10 = 67.
  double Y(int row) const { return kMargin + row * kRowHeight; }
  double Baseline(int row) const { return Y(row) + kRowHeight - 3.5; }

  // The painter's font and the glyphs its texts are drawn with.
  void SetFont(const QFont& font) {
    painter.setFont(font);
    // The shape is chosen by the font object's address: body gives 0, bold gives 1, and any other
    // object, a copy of body included, gives the title's.
    shape = &shapes[&font == &body ? 0 : &font == &bold ? 1 : 2];
  }

  // Text with its left at X on the baseline Y, in the painter's font: the
  // glyphs the painter would draw, where it would draw them, without
  // shaping the text again when its characters need none.
  void Draw(double x, double y, std::string_view text) {
    // The fast path is taken only when a shape is set, the text converts to code points and the
    // shape places them; otherwise drawText lays the text out itself.
    glyphs.clear();
    positions.clear();
    if (shape && CodePoints(text, points) && shape->Place(points, x, glyphs, positions)) {
      if (!glyphs.isEmpty()) DrawRun(shape->Raw(), y);
      return;
    }
    painter.drawText(QPointF(x, y),
                     QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }

  void Text(double x, int row, std::string_view text) { Draw(x, Baseline(row), text); }

  // Glyph x positions are absolute and y is relative to the baseline, so the run is drawn at x 0
  // on that baseline.
  void DrawRun(const QRawFont& raw, double baseline) {
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(0, baseline), run);
  }

  // A row's cells as one run of glyphs of the painter's font, each glyph placed
  // here (the report's texts need no shaping beyond one glyph per
  // character): one piece of text per row for the page, instead of one per
  // cell. False when the font lacks a character (the row is then drawn
  // cell by cell).
  bool CellsAsOneRun(const std::vector<std::string>& cells, int row) {
    // The raw font and glyph cache follow the painter's current bold flag, so callers set the font
    // before drawing cells.
    const bool strong = painter.font().bold();
    const QRawFont& raw = strong ? rawBold : rawBody;
    TCellGlyphs& glyphOf = strong ? boldGlyphs : bodyGlyphs;
    if (!raw.isValid()) return false;
    glyphs.clear();
    positions.clear();
    for (size_t i = 0; i < cells.size() && i < columns.size(); ++i) {
      if (cells[i].empty()) continue;
      // Cells whose code points CodePoints cannot read go through QString's UCS-4 conversion
      // instead.
      if (!CodePoints(cells[i], points)) {
        const QString text =
            QString::fromUtf8(cells[i].data(), static_cast<qsizetype>(cells[i].size()));
        const QList<uint> ucs4 = text.toUcs4();
        points.assign(ucs4.begin(), ucs4.end());
      }
      const qsizetype first = glyphs.size();
      double width = 0;
      for (const char32_t c : points) {
        const TCellGlyph& glyph = glyphOf.Of(c, raw);
        // A single character the font lacks drops the whole row before anything is drawn, and
        // Cells then draws it cell by cell with drawText.
        if (glyph.Index == 0) return false;
        glyphs.push_back(glyph.Index);
        positions.push_back(QPointF(width, 0));
        width += glyph.Advance;
      }
      const Column& c = columns[i];
      // The same alignment offsets as the column headers.
      const double x = c.Right ? c.Left + c.Width - 4 - width : c.Left + 2;
      for (qsizetype g = first; g < positions.size(); ++g) positions[g].rx() += x;
    }
    if (!glyphs.isEmpty()) DrawRun(raw, Baseline(row));
    return true;
  }

  // Tries one glyph run for the row first; in the fallback, right-aligned cells are measured with
  // the body metrics.
  void Cells(const std::vector<std::string>& cells, int row) {
    if (CellsAsOneRun(cells, row)) return;
    for (size_t i = 0; i < cells.size() && i < columns.size(); ++i) {
      if (cells[i].empty()) continue;
      const Column& c = columns[i];
      Text(c.Right ? c.Left + c.Width - 4 -
                         bodyMetrics.horizontalAdvance(QString::fromUtf8(
                             cells[i].data(), static_cast<qsizetype>(cells[i].size())))
                   : c.Left + 2,
           row, cells[i]);
    }
  }

  // A horizontal line across the margins at the top of Row; the 0.5-point pen is set in Begin.
  void Rule(int row) {
    painter.drawLine(QPointF(kMargin, Y(row)), QPointF(kPageWidth - kMargin, Y(row)));
  }

  // The company and title are drawn centred on rows 0 and 1, lowered 2 and 4 points. Row 2 has the
  // print date on the left and the page line right-aligned. Page 1 adds the conditions in two
  // columns, and then come the bold column headers with a rule under them. The rows used match
  // TPager::HeaderRows.
  void Header() {
    const int page = pager.Page();
    SetFont(title);
    Draw(companyX, Baseline(0) + 2, info.Company);
    Draw(nameX, Baseline(1) + 4, info.Title);
    SetFont(body);
    const TCaptions& words = info.Captions;
    Text(kMargin, 2, words.PrintDate + words.Colon + info.PrintDate);
    const std::string pageText = PageLine(words, page, pages);
    Text(kPageWidth - kMargin - bodyMetrics.horizontalAdvance(QString::fromStdString(pageText)), 2,
         pageText);
    int row = kTitleRows;
    if (page == 1) {
      const double half = (kPageWidth - 2 * kMargin) / kConditionColumns;
      for (size_t i = 0; i < info.Conditions.size(); ++i) {
        const auto& [caption, words] = info.Conditions[i];
        Text(kMargin + (i % kConditionColumns) * half,
             row + static_cast<int>(i / kConditionColumns), caption + info.Captions.Colon + words);
      }
      row += (static_cast<int>(info.Conditions.size()) + kConditionColumns - 1) / kConditionColumns;
    }
    SetFont(bold);
    for (const auto& [x, header] : headers) Text(x, row, header);
    Rule(row + 1);
    SetFont(body);
  }

  // The sign-off puts its three wrapped lines side by side, one per third, and advances Row by the
  // tallest of them, at least one row. The footer writes each wrapped piece on its own row. Both
  // read the rows wrapped in the constructor; Block itself only checks whether it is empty.
  void Block(const TTextBlock& block, bool footer, int& row) {
    if (block.Empty()) return;
    if (!footer) {
      // Each line within its third, wrapped there; the rows the longest takes.
      int rows = 1;
      for (int i = 0; i < 3; ++i) {
        const std::vector<std::string>& pieces = signOffRows[i];
        for (size_t k = 0; k < pieces.size(); ++k)
          Text(kMargin + i * ThirdWidth(), row + static_cast<int>(k), pieces[k]);
        rows = std::max(rows, static_cast<int>(pieces.size()));
      }
      row += rows;
      return;
    }
    for (const std::vector<std::string>& pieces : footerRows)
      for (const std::string& piece : pieces) Text(kMargin, row++, piece);
  }

  // The blocks printed on every page, at its foot.
  void Foot() {
    // Starts at the first of the rows the pager reserves at each page's foot.
    int row = pager.RowsPerPage() - pager.FootRows();
    if (info.Footer.EveryPage) Block(info.Footer, true, row);
    if (info.SignOff.EveryPage) Block(info.SignOff, false, row);
  }

  // Places Rows rows; a new page is finished and begun when needed. The
  // first row's index on the page.
  int Place(int rows, int keep = 0) {
    const int before = pager.Page();
    if (pager.Place(rows, keep) && before > 0) {
      Foot();
      newPage();
      Header();
    }
    return pager.Row() - rows;
  }

  // The cells' glyphs by character, with their advances, in a raw font.
  struct TCellGlyph {
    bool Known = false;
    quint32 Index = 0;  // 0: the font lacks the character
    double Advance = 0;
  };
  struct TCellGlyphs {
    const TCellGlyph& Of(char32_t c, const QRawFont& raw) {
      // Characters below 128 are kept in the array and the rest in the map, so each character is
      // looked up in the raw font only once.
      TCellGlyph& glyph = c < ascii.size() ? ascii[c] : others[c];
      if (!glyph.Known) {
        const QList<quint32> index = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
        glyph.Known = true;
        // A character that maps to anything other than exactly one glyph counts as missing.
        glyph.Index = index.size() == 1 ? index[0] : 0;
        glyph.Advance = glyph.Index ? raw.advancesForGlyphIndexes(index)[0].x() : 0;
      }
      return glyph;
    }
    std::array<TCellGlyph, 128> ascii{};
    std::unordered_map<char32_t, TCellGlyph> others;
  };

  const TReportFormat& format;
  const TReportInfo& info;
  QPainter& painter;
  int pages;
  std::function<void()> newPage;
  TPager pager;
  QFont body, bold, title;
  QFontMetricsF bodyMetrics;
  std::vector<Column> columns;
  double companyX = 0, nameX = 0;
  std::vector<std::pair<double, std::string>> headers;  // left, text
  // The first three footer and sign-off lines, already wrapped, indexed by line.
  std::vector<std::string> footerRows[3], signOffRows[3];
  std::vector<std::string> cells;
  // The body, bold and title fonts as the painter holds them; the one set.
  std::vector<TTextGlyphs> shapes;
  // Null until the first SetFont; Draw uses drawText while it is null.
  TTextGlyphs* shape = nullptr;
  // The body and bold fonts' glyphs for the cells.
  QRawFont rawBody, rawBold;
  TCellGlyphs bodyGlyphs, boldGlyphs;
  std::vector<char32_t> points;
  QList<quint32> glyphs;
  QList<QPointF> positions;
};

// Pages is printed as the page total in every header, so it must be known before painting starts;
// NewPage is called between pages.
TPageWriter::TPageWriter(const TReportFormat& format, QPainter& painter, int pages,
                         std::function<void()> newPage)
    : impl_(std::make_unique<Impl>(format, painter, pages, std::move(newPage))) {}

TPageWriter::~TPageWriter() = default;

// 842 − 60 = 782 points.
double TPageWriter::UsableWidth() { return kPageWidth - 2 * kMargin; }

int TPageWriter::RowsPerPage() {
  return static_cast<int>((kPageHeight - 2 * kMargin) / kRowHeight);
}

// Place(0) starts page 1 with the row set below the header before Header runs, because Header
// reads the page number from the pager.
void TPageWriter::Begin() {
  impl_->pager.Place(0);
  impl_->painter.setPen(QPen(Qt::black, 0.5));
  impl_->Header();
}

// Keep 1 keeps the head on the same page as the line after it.
void TPageWriter::GroupHead(const TReceiptRow& row) {
  const int at = impl_->Place(1, 1);
  impl_->SetFont(impl_->bold);
  impl_->Text(kMargin, at, impl_->format.GroupHead(row));
  impl_->SetFont(impl_->body);
}

void TPageWriter::Line(const TReceiptRow& row) {
  const int at = impl_->Place(1);
  impl_->format.LineCells(row, impl_->cells);
  impl_->Cells(impl_->cells, at);
}

void TPageWriter::Subtotal(double quantity, double amount) {
  const int at = impl_->Place(1);
  impl_->format.SubtotalCells(quantity, amount, impl_->cells);
  impl_->Cells(impl_->cells, at);
}

// A rule over the first total separates the totals from the lines, and the totals are drawn in
// bold.
void TPageWriter::Totals(const std::vector<TCurrencyTotal>& totals) {
  for (const TCurrencyTotal& total : totals) {
    const int at = impl_->Place(1);
    // Compares addresses to find the list's first element.
    if (&total == &totals.front()) impl_->Rule(at);
    impl_->format.TotalCells(total, impl_->cells);
    impl_->SetFont(impl_->bold);
    impl_->Cells(impl_->cells, at);
    impl_->SetFont(impl_->body);
  }
}

// The no-data caption is drawn 2 points in from the margin.
void TPageWriter::NoData() {
  const int at = impl_->Place(1);
  impl_->Text(kMargin + 2, at, impl_->info.Captions.NoData);
}

// The blocks printed once are placed as one unit and may start a new page, with its foot and
// header drawn through Place. The footer comes first, and Row, passed by reference, puts the
// sign-off under it; then the last page's own foot is drawn.
void TPageWriter::End() {
  const int rows = impl_->pager.EndRows();
  if (rows > 0) {
    int row = impl_->Place(rows);
    if (!impl_->info.Footer.EveryPage) impl_->Block(impl_->info.Footer, true, row);
    if (!impl_->info.SignOff.EveryPage) impl_->Block(impl_->info.SignOff, false, row);
  }
  impl_->Foot();
}

}  // namespace pvqr82s
