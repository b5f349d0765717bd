#pragma once

// The goods-receipt list laid out: one pass over the selected lines drives
// writers (HTML, painted pages for PDF and printers, a page counter), all
// fed the same events and the same cell texts.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "suite/server/PVQR82S/ReceiptQuery.h"
#include "suite/server/PVQR82S/ReportLayout.h"

class QPainter;

namespace pvqr82s {

class TPager;

/* The language a run's own words are in, by the interface code page it was
   asked from: "950" traditional Chinese, "437" English, any other
   simplified Chinese. */
enum class TLanguage { Simplified, Traditional, English };
TLanguage LanguageOfCodePage(const std::string& codePage);

/* The report's own words on its pages besides the conditions: column
   headers, a receipt's heading, statuses, subtotal and total rows, the
   print date's caption and the page line. Each language has its own
   (simplified Chinese unless one is named); the web report maps them to
   its own languages too. Texts UTF-8; the heading parts carry their
   separators. */
struct TCaptions {
  TCaptions() : TCaptions(TLanguage::Simplified) {}
  explicit TCaptions(TLanguage language);

  std::string Language;  // of the HTML page
  std::string LineNo, Item, ItemName, Quantity, Unit, Price, Amount, Order, SupplierName;
  std::string Receipt, DocDate, AcceptDate, Supplier, Plant, Currency, Statuses;
  std::string Approved, NotApproved, Void, Closed, Open, PaymentHeld;
  std::string Subtotal, Total, LinesUnit;
  std::string PrintDate;
  std::string PageLine;  // "page %1 of %2"
  std::string NoData;    // in place of the lines when none was selected
  std::string Colon;     // between a caption (a condition's, the print date's) and its words

  /* The words a run in Language shows: all of them, in that language. */
  void ForRun(TLanguage language) { *this = TCaptions(language); }

  /* Every text but Language and Colon passed through Map (a change of
     script). */
  TCaptions Mapped(const std::function<std::string(const std::string&)>& map) const;
  /* The report's words in English. */
  static TCaptions English() { return TCaptions(TLanguage::English); }
};

/* The page line of page Page of Pages in the captions' words. */
std::string PageLine(const TCaptions& captions, int page, int pages);

/* What the report's header and end show besides the lines. Texts UTF-8. */
struct TReportInfo {
  std::string Company;                                          // the company's name
  std::string Title;                                            // the report's name
  std::string PrintDate;                                        // as displayed
  std::vector<std::pair<std::string, std::string>> Conditions;  // caption, value in words
  bool Prices = true;                                           // unit prices and amounts shown
  int DateType = 1;                                             // 1..5
  std::string Separator = "/";                                  // of displayed dates
  TTextBlock Footer, SignOff;
  TCaptions Captions;
  TReportLayout Layout = TReportLayout::Standard();
  std::string LayoutNote;  // why a saved layout was not used ("" when none was refused)
};

/* A yyyymmdd text in date type 1..5 (Minguo years for 4 and 5); "" stays "". */
std::string DisplayDate(const std::string& ymd, int dateType, const std::string& separator);

/* The conditions in words, with the report's own captions, all in
   Language; the chosen date kind and statuses are said by their choices,
   whatever texts the window sent beside them. */
std::vector<std::pair<std::string, std::string>> ConditionWords(
    const TReceiptConditions& c, const std::string& separator,
    TLanguage language = TLanguage::Simplified);

struct TCurrencyTotal {
  std::string Currency;
  int64_t Lines = 0;
  double Quantity = 0, Amount = 0;
};

/* The texts of the report's rows, shared by every writer, laid out as the
   info's layout says. */
class TReportFormat {
 public:
  explicit TReportFormat(const TReportInfo& info);
  /* The line table's columns: the layout's, without price and amount for a
     report without prices (a layout that keeps no column falls back to the
     item's code). */
  const std::vector<TField>& Columns() const { return columns_; }
  /* Their headers: the layout's captions, else the report's own. */
  const std::vector<std::string>& Headers() const { return headers_; }
  /* Their widths in points over Usable: the layout's or the field's own,
     the last column without a width of its own taking what is left, all
     narrowed alike when they do not fit. */
  std::vector<double> Widths(double usable) const;
  /* True when the layout gives any column a width. */
  bool HasWidths() const;
  /* A group's heading: for a receipt its number, dates, supplier, plant,
     currency and statuses; for a supplier its code and name. */
  std::string GroupHead(const TReceiptRow& row) const;
  /* A line's cells, in the order of Headers. */
  void LineCells(const TReceiptRow& row, std::vector<std::string>& cells) const;
  /* The cells of a receipt's subtotal and of a currency's total. */
  void SubtotalCells(double quantity, double amount, std::vector<std::string>& cells) const;
  void TotalCells(const TCurrencyTotal& total, std::vector<std::string>& cells) const;
  /* Numbers as the report shows them. */
  static std::string Quantity(double value);
  static std::string Price(double value);
  static std::string Amount(double value);
  const TReportInfo& Info() const { return info_; }

 private:
  const TReportInfo& info_;
  std::vector<TField> columns_;
  std::vector<std::string> headers_;
  int quantityAt_ = -1, amountAt_ = -1;  // columns of the summed fields
  int labelAt_ = -1, totalAt_ = -1;      // columns of the subtotal's and total's words
};

/* Receives the report's events in order. */
class TReportWriter {
 public:
  virtual ~TReportWriter() = default;
  virtual void Begin() = 0;
  /* A group begins (the layout's grouping; never without one). */
  virtual void GroupHead(const TReceiptRow& row) = 0;
  virtual void Line(const TReceiptRow& row) = 0;
  virtual void Subtotal(double quantity, double amount) = 0;
  virtual void Totals(const std::vector<TCurrencyTotal>& totals) = 0;
  /* No row was selected: said once, before the totals. */
  virtual void NoData() {}
  virtual void End() = 0;
};

struct TReportSummary {
  int64_t Receipts = 0, Lines = 0;
  std::vector<TCurrencyTotal> Totals;  // by currency code
};

/* Reads the rows to their end and drives the writer: group heads and
   subtotals by Layout's grouping, totals when it shows them. The rows
   come grouped (OrderFor). Receipts counts receipts whatever the grouping. */
TReportSummary RunReport(TRowSource& rows, TReportWriter& writer,
                         const TReportLayout& layout = TReportLayout::Standard());

/* RunReport a step at a time, for a writer whose output is taken away as
   it comes (the web report's page, sent while it is written): each Step
   does the report's beginning, one row, or its end; a Step after the end
   does nothing and is false. */
class TReportRun {
 public:
  TReportRun(TRowSource& rows, TReportWriter& writer,
             const TReportLayout& layout = TReportLayout::Standard());
  bool Step();
  /* What the rows held; the totals once the end has been written. */
  const TReportSummary& Summary() const { return summary_; }

 private:
  TRowSource& rows_;
  TReportWriter& writer_;
  const TReportLayout layout_;
  TReportSummary summary_;
  std::map<std::string, TCurrencyTotal> totals_;
  TReceiptRow row_;
  std::string type_, number_, supplier_;
  double quantity_ = 0, amount_ = 0;
  bool begun_ = false, ended_ = false, open_ = false, any_ = false;
};

/* HTML for web browsing, written as the rows come (UTF-8). */
class THtmlWriter : public TReportWriter {
 public:
  /* PageBreaks: the line table is split where the report file starts a
     new page (a tbody of class "page", which prints on a new sheet), by
     the same rows and header as TPageCounter counts for the format's
     info. AlignedCells: every header and number cell carries its
     alignment itself, for viewers that do not place cells by the style
     sheet's column rules (Qt's rich text). */
  THtmlWriter(const TReportFormat& format, std::FILE* out, bool pageBreaks = false,
              bool alignedCells = false);
  ~THtmlWriter() override;
  void Begin() override;
  void GroupHead(const TReceiptRow& row) override;
  void Line(const TReceiptRow& row) override;
  void Subtotal(double quantity, double amount) override;
  void Totals(const std::vector<TCurrencyTotal>& totals) override;
  void NoData() override;
  void End() override;
  /* HTML written above and below the line table (the web report's links
     to its other pages), as it is; none unless set. */
  void SetNavigation(std::string html) { navigation_ = std::move(html); }

 private:
  void Cells(const std::vector<std::string>& cells, const char* rowClass);
  void Put(const std::string& text);
  void Escaped(const std::string& text);
  // Starts a new tbody when Placed says the report file starts a page.
  void Paginate(bool placed);
  const TReportFormat& format_;
  std::FILE* out_;
  std::vector<std::string> cells_;
  std::unique_ptr<TPager> pager_;  // with page breaks only
  bool alignedCells_;
  std::string navigation_;
};

/* The report's HTML for Rows written to Out: what WriteHtml writes, for
   the web report as for the report's file (AlignedCells as THtmlWriter's).
   Returns what it held. */
TReportSummary RenderHtml(std::FILE* out, const TReportInfo& info, TRowSource& rows,
                          bool pageBreaks = false, bool alignedCells = false);

/* Where the rows of a page go: page n of m, by rows of equal height. The
   counter and the painter share it, so both break pages alike. */
class TPager {
 public:
  TPager(const TReportInfo& info, int rowsPerPage);
  /* Makes room for Rows rows (plus Keep rows that must follow on the same
     page); true when that starts a new page. */
  bool Place(int rows, int keep = 0);
  /* Room for the blocks printed only on the last page; true when that
     starts a new page. */
  bool PlaceEnd();
  int Page() const { return page_; }
  int Row() const { return row_; }
  /* Rows of the page header on page n (the conditions on the first). */
  int HeaderRows(int page) const;
  /* Rows kept at the foot of every page for blocks printed on each page. */
  int FootRows() const;
  /* Rows of the blocks printed once, at the end. */
  int EndRows() const;
  int RowsPerPage() const { return rowsPerPage_; }

 private:
  const TReportInfo& info_;
  int rowsPerPage_;
  int footerRows_;   // the footer's lines as wrapped within the page
  int signOffRows_;  // the sign-off's, each line wrapped within its third
  int page_ = 0;
  int row_ = 0;  // rows used on the current page, header included
};

/* A footer line as the pages print it: wrapped, at a space where one is
   near, within the line table's width in the body font. */
std::vector<std::string> FooterRows(const std::string& line);
/* A sign-off line as the pages print it: wrapped alike within its third of
   the line table's width (less a little room beside the next). */
std::vector<std::string> SignOffRows(const std::string& line);

/* Counts the pages the painter will make. */
class TPageCounter : public TReportWriter {
 public:
  TPageCounter(const TReportInfo& info, int rowsPerPage) : pager_(info, rowsPerPage) {}
  void Begin() override { pager_.Place(0); }
  void GroupHead(const TReceiptRow&) override { pager_.Place(1, 1); }
  void Line(const TReceiptRow&) override { pager_.Place(1); }
  void Subtotal(double, double) override { pager_.Place(1); }
  void Totals(const std::vector<TCurrencyTotal>& totals) override;
  void NoData() override { pager_.Place(1); }
  void End() override { pager_.PlaceEnd(); }
  int Pages() const { return pager_.Page(); }

 private:
  TPager pager_;
};

/* Paints the pages on a painter whose device pages through NewPage: a PDF
   writer or a printer. */
class TPageWriter : public TReportWriter {
 public:
  /* Pages: the total from a TPageCounter over the same rows. NewPage
     starts the next page of the device. */
  TPageWriter(const TReportFormat& format, QPainter& painter, int pages,
              std::function<void()> newPage);
  ~TPageWriter() override;
  static int RowsPerPage();
  /* The width the line table spreads over, in points. */
  static double UsableWidth();
  void Begin() override;
  void GroupHead(const TReceiptRow& row) override;
  void Line(const TReceiptRow& row) override;
  void Subtotal(double quantity, double amount) override;
  void Totals(const std::vector<TCurrencyTotal>& totals) override;
  void NoData() override;
  void End() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pvqr82s
