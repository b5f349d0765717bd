#pragma once

// One run of the goods-receipt list: the argument array of a run read and
// checked, the report's outputs written (or its data prepared for design
// and web report), and the text of what happened.

#include <optional>
#include <string>

#include "platform/core/Variant.h"
#include "runtime/JobRequest.h"
#include "suite/db/Database.h"
#include "suite/server/PVQR82S/ReceiptQuery.h"
#include "suite/server/PVQR82S/ReceiptReport.h"

namespace pvqr82s {

/* Output bits of a run (the report window's output flags). */
using JobRequest::kExcel;
using JobRequest::kHtml;
using JobRequest::kPrint;
using JobRequest::kReportFile;

/* The argument array of a run (JobRequest::TWorkCall), texts in UTF-8. */
struct TJobArgs {
  std::string JobId, DataType, CompanyId, UserId, DbName;
  platform::Variant Values;
  std::string Kind, JobKey;
  int Outputs = kReportFile;       // the output bits, 0 = the report file
  bool Generate = true;            // false: prepare the data only
  std::string UICodePage = "936";  // the window's interface code page: the run's language
  // The runner's ask (JobRequest::kNoPriceCopy): outputs that show prices
  // are written a second time without them, for recipients who may not see
  // them.
  bool NoPriceCopy = false;
  bool WithoutPrices = false;  // this set shows no prices, whatever the rights
};

/* Raises EBadCondition for an array of another shape. */
TJobArgs ReadJobArgs(const platform::Variant& args);

/* What a run made. */
struct TJobResult {
  int64_t Receipts = 0, Lines = 0;
  int Pages = 0;
  std::string PdfFile, HtmlFile, XlsxFile, PreparedTable, Printer;
  // The set without prices (TJobArgs::NoPriceCopy), "" when not written.
  std::string NoPricePdf, NoPriceHtml, NoPriceXlsx;
  std::string Message;  // for the run's message text
};

/* Runs the report on Db. Outputs go to Folder (ending in "/"), named
   Outside::ReportOutputPath, which refuses a user or key that cannot name
   a file before anything is written. With Args.NoPriceCopy, outputs that
   show prices are written again without them (base name +
   JobRequest::kNoPriceSuffix). Raises on failure (EBadCondition for bad
   conditions, platform::Exception otherwise). */
TJobResult RunJob(const TJobArgs& args, suitedb::Database& db, const std::string& folder);

/* The report's header information that the database alone gives, for a
   company and user: company and report names, Prices as the user's price
   right, the date separator and PrintDate (yyyymmdd, "" = today) in date
   type 1. No conditions, footer or sign-off. */
TReportInfo ReportInfo(const std::string& companyId, const std::string& userId,
                       const std::string& printDate, suitedb::Database& db);

/* The report's header information for a job: company and report names,
   date separator and print date, and prices when the conditions ask for
   them and the user who stored the job (Args.JobId; the arguments' user
   for a run of no stored job) may see them (identity::MaySeePrices),
   whatever user the arguments name; never with Args.WithoutPrices. */
TReportInfo JobInfo(const TJobArgs& args, const TReceiptConditions& conditions,
                    suitedb::Database& db);

/* The condition values of the job whose data Table holds, as its run
   recorded them when it prepared the data; nullopt for a table prepared
   without them. Raises EBadCondition when the recorded values cannot be
   read. */
std::optional<TReceiptConditions> PreparedConditions(suitedb::Database& db,
                                                     const std::string& table);

/* Writes the report file (PDF) at Path; the number of pages. */
int WritePdf(const std::string& path, const TReportInfo& info, const TReceiptConditions& conditions,
             suitedb::Database& db, int64_t* receipts = nullptr, int64_t* lines = nullptr);
/* Writes the HTML of the selection at Path (RenderHtml); what it held. */
TReportSummary WriteHtml(const std::string& path, const TReportInfo& info,
                         const TReceiptConditions& conditions, suitedb::Database& db);

}  // namespace pvqr82s
