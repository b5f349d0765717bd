#pragma once

// The goods-receipt list's HTML read back for tests, and what an
// independent query of the database says it must hold.

#include <string>
#include <vector>

#include "suite/db/Database.h"

namespace pvqr82s::test {

/* One entry per detail line, "receipt|line|quantity|amount", and per
   currency total, "合计 CUR|N 笔|quantity|amount"; the amount is "-" when
   the report shows no prices. */
struct THtmlReport {
  std::vector<std::string> Lines, Totals;
  std::string Text;  // the whole HTML
};

/* The cells of one table row of the HTML. */
std::vector<std::string> Cells(const std::string& row);
/* The header cells of the report's line table. */
std::vector<std::string> Headers(const std::string& html);

THtmlReport ParseHtml(const std::string& html, bool prices);

/* The lines and totals of the rows of receipt r and receipt_line l that
   Where selects, ordered by r.Date, receipt and line. */
THtmlReport ExpectedReport(suitedb::Database& db, const std::string& where, const std::string& date,
                           bool prices);

}  // namespace pvqr82s::test
