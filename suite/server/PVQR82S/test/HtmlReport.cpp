/*
 * Reads the goods-receipt list's HTML back into comparable strings, and builds the same strings
 * from the database, so a test can compare the two. Cells and Headers pick texts out of single
 * tags. ParseHtml walks the table body one line at a time, carrying the receipt number of the last
 * head row into each detail row after it. ExpectedReport queries receipt and receipt_line directly
 * and formats through TReportFormat, so numbers on both sides read alike. ParseHtml relies on each
 * table row starting a line of its own.
 */
#include "suite/server/PVQR82S/test/HtmlReport.h"

#include <sstream>

#include "suite/server/PVQR82S/ReceiptReport.h"

namespace pvqr82s::test {

// Each cell runs from the '>' of its "<td" tag up to the next "<td" or the row's end, so whatever
// follows the text stays in it: "<tr><td>1<td>2" gives "1" and "2".
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  size_t at = row.find("<td");
  while (at != std::string::npos) {
    const size_t start = row.find('>', at) + 1;
    const size_t next = row.find("<td", start);
    cells.push_back(row.substr(start, (next == std::string::npos ? row.size() : next) - start));
    at = next;
  }
  return cells;
}

std::vector<std::string> Headers(const std::string& html) {
  std::vector<std::string> headers;
  // A heading's cell with or without its alignment.
  const size_t end = html.find("</thead>");
  const size_t head = html.find("<thead>");
  if (head == std::string::npos) return headers;
  // Starting 7 bytes past "<thead>" skips that tag's own "<th"; each heading's text ends at the
  // first '<' or newline.
  for (size_t at = html.find("<th", head + 7); at < end; at = html.find("<th", at + 3)) {
    const size_t start = html.find('>', at) + 1;
    headers.push_back(html.substr(start, html.find_first_of("<\n", start) - start));
  }
  return headers;
}

THtmlReport ParseHtml(const std::string& html, bool prices) {
  THtmlReport report;
  report.Text = html;
  const size_t body = html.find("<tbody>");
  // Without a table body only Text is filled.
  if (body == std::string::npos) return report;
  std::istringstream in(html.substr(body));
  std::string row, receipt;
  const std::string head = U8(u8"进货单号 ");
  while (std::getline(in, row)) {
    // rfind at position 0 tests whether the line starts with the tag.
    if (row.rfind("<tr class=\"h\">", 0) == 0) {
      const size_t at = row.find(head) + head.size();
      // The receipt number lies between "进货单号 " and the next ideographic space.
      receipt = row.substr(at, row.find(U8(u8"　"), at) - at);
    } else if (row.rfind("<tr><td>", 0) == 0) {
      const std::vector<std::string> c = Cells(row);
      // Detail cells 0, 3 and 6 hold the line number, quantity and amount.
      report.Lines.push_back(receipt + "|" + c[0] + "|" + c[3] + "|" + (prices ? c[6] : "-"));
    } else if (row.rfind("<tr class=\"t\">", 0) == 0) {
      const std::vector<std::string> c = Cells(row);
      // Total cells 1 to 3 hold the currency label, the count and the quantity, and cell 6 the
      // amount.
      report.Totals.push_back(c[1] + "|" + c[2] + "|" + c[3] + "|" + (prices ? c[6] : "-"));
    }
  }
  return report;
}

// Where and Date are pasted into the SQL text, so they must be SQL fragments: a condition on r and
// l, and a column of r.
THtmlReport ExpectedReport(suitedb::Database& db, const std::string& where, const std::string& date,
                           bool prices) {
  THtmlReport report;
  suitedb::Statement rows = db.Prepare(
      "SELECT r.doc_type || '-' || r.doc_no, l.line_no, l.quantity, l.amount FROM receipt r, "
      "receipt_line l WHERE l.doc_type = r.doc_type AND l.doc_no = r.doc_no AND " +
      where + " ORDER BY r." + date + ", r.doc_type, r.doc_no, l.line_no");
  while (rows.Step())
    report.Lines.push_back(rows.ColumnText(0) + "|" + rows.ColumnText(1) + "|" +
                           TReportFormat::Quantity(rows.ColumnDouble(2)) + "|" +
                           (prices ? TReportFormat::Amount(rows.ColumnDouble(3)) : "-"));
  // count(*) counts joined rows, so a total's "N 笔" is the number of lines per currency.
  suitedb::Statement sums = db.Prepare(
      "SELECT r.currency, count(*), sum(l.quantity), sum(l.amount) FROM receipt r, "
      "receipt_line l WHERE l.doc_type = r.doc_type AND l.doc_no = r.doc_no AND " +
      where + " GROUP BY r.currency ORDER BY r.currency");
  while (sums.Step())
    report.Totals.push_back(U8(u8"合计 ") + sums.ColumnText(0) + "|" + sums.ColumnText(1) +
                            U8(u8" 笔") + "|" + TReportFormat::Quantity(sums.ColumnDouble(2)) +
                            "|" + (prices ? TReportFormat::Amount(sums.ColumnDouble(3)) : "-"));
  return report;
}

}  // namespace pvqr82s::test
