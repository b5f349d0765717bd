#pragma once

// The goods-receipt list as a workbook: the conditions, footer and sign-off
// on a first sheet, the lines on the next with the designed layout's
// columns, group heads, subtotals and totals; numbers as numbers and dates
// as dates, shown as the report file shows them. Rows are written as they
// come (constant memory), so a workbook of millions of lines takes no more
// memory than one of ten.

#include <cstdint>
#include <memory>
#include <string>

#include "suite/db/Database.h"
#include "suite/server/PVQR82S/ReceiptQuery.h"
#include "suite/server/PVQR82S/ReceiptReport.h"

namespace pvqr82s {

/* The rows one sheet holds at most. */
inline constexpr int64_t kSheetRows = 1048576;

/* The sheets' names: the conditions' and the lines' (a sheet after the
   first of the lines gets " (n)" added). */
inline constexpr char8_t kConditionSheet[] = u8"条件";
inline constexpr char8_t kLineSheet[] = u8"明细";

/* Writes the workbook at Path as the rows come. The lines' sheet starts
   with the title and the column headings (the headings' row frozen, the
   auto-filter over the headings and the lines below them); when a sheet
   has SheetRows rows, the lines go on in a new sheet under the same title
   and headings. A group's head is never the last row of a sheet. */
class TWorkbookWriter : public TReportWriter {
 public:
  TWorkbookWriter(const TReportFormat& format, const std::string& path,
                  int64_t sheetRows = kSheetRows);
  ~TWorkbookWriter() override;
  void Begin() override;
  void GroupHead(const TReceiptRow& row) override;
  void Line(const TReceiptRow& row) override;
  void Subtotal(double quantity, double amount) override;
  void Totals(const std::vector<TCurrencyTotal>& totals) override;
  void NoData() override;
  /* Closes the workbook; raises platform::Exception when it cannot be
     written. */
  void End() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/* Writes the workbook of Rows at Path (through a temporary file beside
   it); what it held. */
TReportSummary WriteXlsx(const std::string& path, const TReportInfo& info, TRowSource& rows,
                         int64_t sheetRows = kSheetRows);
/* The same of the selection. */
TReportSummary WriteXlsx(const std::string& path, const TReportInfo& info,
                         const TReceiptConditions& conditions, suitedb::Database& db,
                         int64_t sheetRows = kSheetRows);

}  // namespace pvqr82s
