/*
 * Writes a receipt report as an xlsx workbook through libxlsxwriter in constant-memory mode: a
 * conditions sheet first, then one or more lines' sheets, each opening with company, title and
 * frozen, filtered heading rows. RunReport drives TWorkbookWriter: Begin first, then GroupHead,
 * Line, Subtotal, Totals or NoData for each row, and End last. Every row is placed through Place,
 * which starts a new lines' sheet when the current one would pass its row limit. Write errors are
 * held as the first failure and thrown only when End closes the workbook. WriteXlsx writes into
 * the output file's temporary path and commits it only after the writer is gone and the run
 * returned.
 */
#include "suite/server/PVQR82S/ReceiptWorkbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include "platform/core/Exception.h"
#include "suite/server/PVQR82S/OutputFile.h"

namespace pvqr82s {

namespace {

// The heading rows of a lines' sheet: company, title, column headings.
constexpr lxw_row_t kCompanyRow = 0, kTitleRow = 1, kHeadingRow = 2;
// Three heading rows, so the first line of a sheet goes in row 3.
constexpr int64_t kHeadingRows = kHeadingRow + 1;

// A column's width in characters of the sheet's default font for a width
// in points (a character of 7 pixels at 96 pixels an inch).
double Characters(double points) { return points * 96 / 72 / 7; }

// The decimals a number shows in the report's text of it.
int Decimals(const std::string& shown) {
  // For example "1,234.50" has its dot at 5 of 8 characters, giving 2 decimals; a text with no dot
  // gives 0.
  const size_t dot = shown.find('.');
  return dot == std::string::npos ? 0 : static_cast<int>(shown.size() - dot - 1);
}

// A yyyymmdd text as a date; false for any other text.
bool AsDate(const std::string& ymd, lxw_datetime& date) {
  // Only exactly eight digits go on to be read as year, month and day.
  if (ymd.size() != 8 || ymd.find_first_not_of("0123456789") != std::string::npos) return false;
  date = {std::atoi(ymd.substr(0, 4).c_str()),
          std::atoi(ymd.substr(4, 2).c_str()),
          std::atoi(ymd.substr(6, 2).c_str()),
          0,
          0,
          0};
  // The day is only checked against 31, not against its month's length; a month of 13 or a year
  // before 1900 gives false.
  return date.year >= 1900 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= 31;
}

// The number format of a date in date type 1..3 with Separator, its
// separator shown as it is whatever the reader's own.
std::string DateFormat(int dateType, const std::string& separator) {
  // Only the separator's first character is used, quoted as a literal; an empty separator gives an
  // empty literal, so the parts run together. For example type 2 with "/" gives mm"/"dd"/"yyyy.
  const std::string sep = "\"" + separator.substr(0, 1) + "\"";
  switch (dateType) {
    case 2:
      return "mm" + sep + "dd" + sep + "yyyy";
    case 3:
      return "dd" + sep + "mm" + sep + "yyyy";
    default:
      // Type 1 and any type not listed fall here, year first.
      return "yyyy" + sep + "mm" + sep + "dd";
  }
}

}  // namespace

// The writer's state: the workbook, the current lines' sheet and its next row, the cell formats,
// and the first write error.
struct TWorkbookWriter::Impl {
  Impl(const TReportFormat& f, const std::string& file, int64_t rows)
      : path(file),
        format(f),
        info(f.Info()),
        sheetRows(std::clamp<int64_t>(rows, kHeadingRows + 2, kSheetRows)) {
    lxw_workbook_options options{};
    // In this mode every sheet's rows must be written in rising order; each method here writes at
    // or below the row Place last gave.
    options.constant_memory = LXW_TRUE;
    workbook = workbook_new_opt(file.c_str(), &options);
    if (!workbook) throw platform::Exception("cannot write the workbook " + path);
    // Minguo years are shown as text: no date format shows them.
    datesAsText = info.DateType == 4 || info.DateType == 5;
    // The formats of the lines' numbers and dates, looked up once.
    static const char* const kQuantities[] = {"0", "0.0", "0.00", "0.000"};
    static const char* const kPrices[] = {"0.00", "0.000", "0.0000"};
    // Index 0 is the plain format, 1 the bold one used on totals.
    for (int bold = 0; bold < 2; ++bold) {
      for (int d = 0; d < 4; ++d) quantityFormats[bold][d] = Format(kQuantities[d], bold);
      amountFormats[bold] = Format("#,##0.00", bold);
    }
    for (int d = 0; d < 3; ++d) priceFormats[d] = Format(kPrices[d]);
    wholeFormat = Format("0");
    dateFormat = Format(DateFormat(info.DateType, info.Separator));
  }

  ~Impl() {
    // A workbook not closed by End (a failed run) is given up unwritten.
    if (workbook) lxw_workbook_free(workbook);
  }

  // The format of a cell: its number format ("" general), bold, a
  // heading's (a rule below, Right: right-aligned), a font size (0 the
  // sheet's); made once.
  lxw_format* Format(const std::string& number, bool bold = false, bool heading = false,
                     bool right = false, double size = 0) {
    // Keyed by every argument, so each distinct combination makes one workbook format and later
    // calls reuse it.
    auto& slot = formats[{number, bold, heading, right, size}];
    if (!slot) {
      slot = workbook_add_format(workbook);
      if (!number.empty()) format_set_num_format(slot, number.c_str());
      if (bold) format_set_bold(slot);
      if (heading) format_set_bottom(slot, LXW_BORDER_THIN);
      if (right) format_set_align(slot, LXW_ALIGN_RIGHT);
      if (size > 0) format_set_font_size(slot, size);
    }
    return slot;
  }

  lxw_format* QuantityFormat(const std::string& shown, bool bold) {
    // The report's text decides the decimals shown, kept to 0..3; for example "2.5000" has 4 and
    // gets "0.000".
    return quantityFormats[bold][std::clamp(Decimals(shown), 0, 3)];
  }

  lxw_format* PriceFormat(const std::string& shown) {
    // Prices show 2..4 decimals; for example "12.5" has 1, raised to 2, giving index 0, "0.00".
    return priceFormats[std::clamp(Decimals(shown), 2, 4) - 2];
  }

  void Check(lxw_error error) {
    // Only the first error is kept, so End reports the earliest failure rather than a later
    // consequence of it.
    if (error != LXW_NO_ERROR && failure == LXW_NO_ERROR) failure = error;
  }

  void Text(lxw_row_t r, lxw_col_t c, const std::string& text, lxw_format* f = nullptr) {
    // An empty text writes no cell at all, leaving it blank.
    if (!text.empty()) Check(worksheet_write_string(sheet, r, c, text.c_str(), f));
  }

  // Added before any lines' sheet so it is the first tab; sheet is swapped for the duration so
  // Text writes here, then restored.
  void Conditions() {
    lxw_worksheet* first =
        workbook_add_worksheet(workbook, reinterpret_cast<const char*>(kConditionSheet));
    lxw_worksheet* saved = sheet;
    sheet = first;
    worksheet_set_column(first, 0, 0, 28, nullptr);
    worksheet_set_column(first, 1, 2, 60, nullptr);
    lxw_row_t r = 0;
    Text(r++, 0, info.Company, Format("", true, false, false, 13));
    Text(r++, 0, info.Title, Format("", true, false, false, 13));
    Text(r, 0, info.Captions.PrintDate);
    Text(r++, 1, info.PrintDate);
    // A blank row between the print date and the conditions, one row each below.
    ++r;
    for (const auto& [caption, words] : info.Conditions) {
      Text(r, 0, caption);
      Text(r++, 1, words);
    }
    if (!info.Footer.Empty()) {
      ++r;
      for (const std::string& line : info.Footer.Lines)
        if (!line.empty()) Text(r++, 0, line);
    }
    if (!info.SignOff.Empty()) {
      ++r;
      // The sign-off's three lines go across the first three columns of one row.
      for (int i = 0; i < 3; ++i) Text(r, i, info.SignOff.Lines[i]);
    }
    sheet = saved;
  }

  // Ends the current lines' sheet: the auto-filter over its headings and
  // the rows below them.
  void CloseSheet() {
    // Nothing to close before the first lines' sheet exists.
    if (!sheet) return;
    const lxw_col_t last = static_cast<lxw_col_t>(format.Headers().size() - 1);
    Check(worksheet_autofilter(sheet, kHeadingRow, 0,
                               static_cast<lxw_row_t>(std::max<int64_t>(row - 1, kHeadingRow)),
                               last));
  }

  void NewSheet() {
    CloseSheet();
    ++sheets;
    std::string name = reinterpret_cast<const char*>(kLineSheet);
    // The first sheet keeps the plain name; later ones get " (2)", " (3)" and so on.
    if (sheets > 1) name += " (" + std::to_string(sheets) + ")";
    sheet = workbook_add_worksheet(workbook, name.c_str());
    if (!sheet) throw platform::Exception("cannot add the sheet " + name);
    // Column widths come from the printed page's usable width, so the sheet keeps the report
    // file's proportions.
    const std::vector<double> widths = format.Widths(TPageWriter::UsableWidth());
    for (size_t i = 0; i < widths.size(); ++i)
      worksheet_set_column(sheet, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i),
                           Characters(widths[i]), nullptr);
    Text(kCompanyRow, 0, info.Company, Format("", true, false, false, 13));
    Text(kTitleRow, 0, info.Title, Format("", true, false, false, 13));
    const std::vector<std::string>& headers = format.Headers();
    for (size_t i = 0; i < headers.size(); ++i) {
      // Headings of numeric columns are right-aligned to sit over their numbers.
      const bool right = FieldInfo(format.Columns()[i]).Numeric;
      Text(kHeadingRow, static_cast<lxw_col_t>(i), headers[i], Format("", true, true, right));
    }
    // Freezes the company, title and heading rows above the lines.
    worksheet_freeze_panes(sheet, kHeadingRow + 1, 0);
    // Printed as the report file is: across, the columns on one page's
    // width, the headings again on every page.
    worksheet_set_landscape(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);
    Check(worksheet_repeat_rows(sheet, kHeadingRow, kHeadingRow));
    // The next row is the first below the headings.
    row = kHeadingRows;
  }

  // The row for the next Rows rows (with Keep rows that must follow on the
  // same sheet); a new sheet when this one has no room.
  lxw_row_t Place(int rows = 1, int keep = 0) {
    // For example with 100 rows a sheet and row at 99, a group head (1 row, keep 1) needs 101, so
    // it moves to a new sheet with its first line. A sheet still holding only its headings takes
    // the rows anyway, so no run of empty sheets can start.
    if (row + rows + keep > sheetRows && row > kHeadingRows) NewSheet();
    const lxw_row_t at = static_cast<lxw_row_t>(row);
    row += rows;
    return at;
  }

  void Date(lxw_row_t r, lxw_col_t c, const std::string& ymd, const std::string& shown) {
    lxw_datetime date;
    // Minguo dates and any text that is not a valid yyyymmdd are written as the report's shown
    // text instead.
    if (!datesAsText && AsDate(ymd, date)) {
      Check(worksheet_write_datetime(sheet, r, c, &date, dateFormat));
    } else {
      Text(r, c, shown);
    }
  }

  // The summed columns of a subtotal or total row as numbers, the rest as
  // the report's texts.
  void SumCells(lxw_row_t r, double quantity, double amount, bool bold) {
    const std::vector<TField>& columns = format.Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
      const lxw_col_t c = static_cast<lxw_col_t>(i);
      if (columns[i] == TField::Quantity)
        Check(worksheet_write_number(sheet, r, c, quantity, QuantityFormat(cells[i], bold)));
      else if (columns[i] == TField::Amount)
        Check(worksheet_write_number(sheet, r, c, amount, amountFormats[bold]));
      else
        Text(r, c, cells[i], bold ? Format("", true) : nullptr);
    }
  }

  const std::string path;
  const TReportFormat& format;
  const TReportInfo& info;
  const int64_t sheetRows;
  // Set to null by End once closed, so the destructor frees only a workbook never closed.
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  int64_t row = 0;
  int sheets = 0;
  bool datesAsText = false;
  lxw_format *quantityFormats[2][4], *priceFormats[3], *amountFormats[2];
  lxw_format *wholeFormat = nullptr, *dateFormat = nullptr;
  // One text per column of the row being written, refilled by the report format for each line,
  // subtotal and total.
  std::vector<std::string> cells;
  std::map<std::tuple<std::string, bool, bool, bool, double>, lxw_format*> formats;
  lxw_error failure = LXW_NO_ERROR;
};

TWorkbookWriter::TWorkbookWriter(const TReportFormat& format, const std::string& path,
                                 int64_t sheetRows)
    : impl_(std::make_unique<Impl>(format, path, sheetRows)) {}

TWorkbookWriter::~TWorkbookWriter() = default;

// Must come before any row: it also creates the first lines' sheet that Place and the writes use.
void TWorkbookWriter::Begin() {
  impl_->Conditions();
  impl_->NewSheet();
}

void TWorkbookWriter::GroupHead(const TReceiptRow& row) {
  // Keep 1 holds the group head on the same sheet as the line that follows it.
  impl_->Text(impl_->Place(1, 1), 0, impl_->format.GroupHead(row), impl_->Format("", true));
}

void TWorkbookWriter::Line(const TReceiptRow& row) {
  Impl& m = *impl_;
  const lxw_row_t r = m.Place();
  // The report's texts are filled before writing, since numbers take their decimals from them and
  // text columns are written from them.
  m.format.LineCells(row, m.cells);
  const std::vector<TField>& columns = m.format.Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    const lxw_col_t c = static_cast<lxw_col_t>(i);
    switch (columns[i]) {
      case TField::LineNo:
        // Numeric fields are written as numbers, not as the report's text, so the sheet can sum
        // and filter them.
        m.Check(worksheet_write_number(m.sheet, r, c, row.LineNo, m.wholeFormat));
        break;
      case TField::Quantity:
        m.Check(worksheet_write_number(m.sheet, r, c, row.Quantity,
                                       m.QuantityFormat(m.cells[i], false)));
        break;
      case TField::Price:
        m.Check(worksheet_write_number(m.sheet, r, c, row.UnitPrice, m.PriceFormat(m.cells[i])));
        break;
      case TField::Amount:
        m.Check(worksheet_write_number(m.sheet, r, c, row.Amount, m.amountFormats[0]));
        break;
      case TField::DocDate:
        m.Date(r, c, row.DocDate, m.cells[i]);
        break;
      case TField::AcceptDate:
        m.Date(r, c, row.AcceptDate, m.cells[i]);
        break;
      default:
        m.Text(r, c, m.cells[i]);
    }
  }
}

void TWorkbookWriter::Subtotal(double quantity, double amount) {
  Impl& m = *impl_;
  // Cells are filled before SumCells reads them.
  m.format.SubtotalCells(quantity, amount, m.cells);
  m.SumCells(m.Place(), quantity, amount, false);
}

void TWorkbookWriter::Totals(const std::vector<TCurrencyTotal>& totals) {
  Impl& m = *impl_;
  // One bold row for each currency's total, in the given order.
  for (const TCurrencyTotal& total : totals) {
    m.format.TotalCells(total, m.cells);
    m.SumCells(m.Place(), total.Quantity, total.Amount, true);
  }
}

void TWorkbookWriter::NoData() { impl_->Text(impl_->Place(), 0, impl_->info.Captions.NoData); }

void TWorkbookWriter::End() {
  Impl& m = *impl_;
  m.CloseSheet();
  // Closing writes the file and releases the workbook whether or not it succeeds, so the pointer
  // is cleared before anything can throw.
  const lxw_error closed = workbook_close(m.workbook);
  m.workbook = nullptr;
  // An earlier write failure takes precedence over the close's own result.
  const lxw_error error = m.failure != LXW_NO_ERROR ? m.failure : closed;
  if (error != LXW_NO_ERROR)
    throw platform::Exception("cannot write the workbook " + m.path + ": " + lxw_strerror(error));
}

TReportSummary WriteXlsx(const std::string& path, const TReportInfo& info, TRowSource& rows,
                         int64_t sheetRows) {
  TOutputFile file(path);
  TReportSummary summary;
  {
    const TReportFormat format(info);
    TWorkbookWriter writer(format, file.Temp(), sheetRows);
    summary = RunReport(rows, writer, info.Layout);
  }
  file.Commit();
  return summary;
}

TReportSummary WriteXlsx(const std::string& path, const TReportInfo& info,
                         const TReceiptConditions& conditions, suitedb::Database& db,
                         int64_t sheetRows) {
  // Rows are grouped by supplier only when the layout groups by supplier.
  TReceiptCursor rows(db, conditions, false, info.Layout.Grouping == TGrouping::Supplier);
  return WriteXlsx(path, info, rows, sheetRows);
}

}  // namespace pvqr82s
