#include "suite/server/PVQR82S/ReceiptJob.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "outside/ServerModule.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/Text.h"
#include "suite/server/PVQR82S/OutputFile.h"
#include "suite/server/PVQR82S/ReceiptWorkbook.h"
#include "suite/server/identity/Rules.h"

namespace pvqr82s {

using platform::Variant;

namespace {

constexpr char kProgramCode[] = "PVQR82";

using JobRequest::TWorkCall;

std::string ArgText(const Variant& value, TWorkCall::TElement element) {
  if (value.IsArray())
    throw EBadCondition("argument " + std::to_string(element) +
                        " of the run is an array, not a text");
  return platform::Trim(suitedb::FromClient(value));
}

std::string One(suitedb::Database& db, const std::string& sql,
                const std::vector<suitedb::SqlValue>& values) {
  return db.QueryText(sql, values).value_or("");
}

// Whether the job's user may see prices and amounts: the rights of the user
// who stored the job, whatever user the run's arguments name; for a run of
// no stored job, the arguments' user.
bool JobMaySeePrices(const TJobArgs& args, suitedb::Database& db) {
  const std::string owner =
      args.JobId.empty() ? args.UserId
                         : db.QueryText("SELECT user_id FROM job WHERE job_id = ?", {args.JobId})
                               .value_or(args.UserId);
  return identity::MaySeePrices(db, owner, kProgramCode);
}

bool BySupplier(const TReportInfo& info) { return info.Layout.Grouping == TGrouping::Supplier; }

constexpr char kPreparedConditionTable[] =
    "CREATE TABLE IF NOT EXISTS prepared_condition ("
    " table_name       TEXT PRIMARY KEY,"
    " condition_values TEXT NOT NULL)";  // the job's values, tagged JSON

// Paints the report on a device that pages through NewPage; the pages.
int Paint(QPainter& painter, const TReportInfo& info, const TReceiptConditions& conditions,
          suitedb::Database& db, const std::function<void()>& newPage, TReportSummary* summary) {
  // The page count first, over the same rows, so that every page can say
  // "n of m".
  TPageCounter counter(info, TPageWriter::RowsPerPage());
  {
    TReceiptCursor keys(db, conditions, true, BySupplier(info));
    RunReport(keys, counter, info.Layout);
  }
  const TReportFormat format(info);
  TPageWriter writer(format, painter, counter.Pages(), newPage);
  TReceiptCursor rows(db, conditions, false, BySupplier(info));
  *summary = RunReport(rows, writer, info.Layout);
  return counter.Pages();
}

}  // namespace

TJobArgs ReadJobArgs(const Variant& args) {
  TWorkCall call;
  try {
    call = TWorkCall::FromVariant(args);
  } catch (const platform::EConvertError& e) {
    throw EBadCondition(e.what());
  }
  TJobArgs a;
  a.JobId = ArgText(call.JobId, TWorkCall::kJobId);
  a.DataType = ArgText(call.DataType, TWorkCall::kDataType);
  a.CompanyId = ArgText(call.CompanyId, TWorkCall::kCompanyId);
  a.UserId = ArgText(call.UserId, TWorkCall::kUserId);
  a.DbName = ArgText(call.DbName, TWorkCall::kDbName);
  a.Values = call.Values;
  a.Kind = ArgText(call.Kind, TWorkCall::kKind);
  a.JobKey = ArgText(call.JobKey, TWorkCall::kJobKey);
  a.Outputs = call.Outputs & JobRequest::kAllOutputs;
  if (a.Outputs == 0) a.Outputs = kReportFile;
  a.Generate = call.Generate;
  a.UICodePage = ArgText(call.UICodePage, TWorkCall::kUICodePage);
  a.NoPriceCopy = (call.Outputs & JobRequest::kNoPriceCopy) != 0;
  return a;
}

std::optional<TReceiptConditions> PreparedConditions(suitedb::Database& db,
                                                     const std::string& table) {
  if (!db.HasTable("prepared_condition")) return std::nullopt;
  const std::optional<std::string> values = db.QueryText(
      "SELECT condition_values FROM prepared_condition WHERE table_name = ?1", {table});
  if (!values) return std::nullopt;
  Variant parsed;
  try {
    parsed = suitedb::JsonTextToVariant(*values);
  } catch (const std::exception& e) {
    throw EBadCondition("the recorded conditions of " + table + " cannot be read: " + e.what());
  }
  return ReadConditions(parsed);
}

TReportInfo ReportInfo(const std::string& companyId, const std::string& userId,
                       const std::string& printDate, suitedb::Database& db) {
  TReportInfo info;
  info.Company = One(db, "SELECT name FROM company WHERE company_id = ?", {companyId});
  info.Title = One(db, "SELECT name FROM program WHERE code = ?", {std::string(kProgramCode)});
  if (info.Title.empty()) info.Title = kProgramCode;
  // Prices only for a user who may see them (the user's rights alone).
  info.Prices = identity::MaySeePrices(db, userId, kProgramCode);
  info.Separator = One(db,
                       "SELECT value FROM sys_setting WHERE name = 'Sys002' AND company_id IN "
                       "(?1, '*') ORDER BY company_id = '*' LIMIT 1",
                       {companyId});
  if (info.Separator.empty()) info.Separator = "/";
  info.PrintDate = DisplayDate(
      printDate.empty() ? platform::FormatDateTime("yyyymmdd", platform::Now()) : printDate,
      info.DateType, info.Separator);
  // The layout the user or the company saved; a stored one that cannot be
  // read leaves the standard one, and the run says so.
  try {
    if (auto layout = LoadLayout(db, {kProgramCode, companyId, userId})) info.Layout = *layout;
  } catch (const EBadLayout& e) {
    info.LayoutNote = U8(u8"保存的版面无法使用（") + e.what() + U8(u8"），已用标准版面");
  }
  if (!info.Layout.Title.empty()) info.Title = info.Layout.Title;
  return info;
}

TReportInfo JobInfo(const TJobArgs& args, const TReceiptConditions& conditions,
                    suitedb::Database& db) {
  TReportInfo info = ReportInfo(args.CompanyId, args.UserId, "", db);
  const bool priceRight = !args.WithoutPrices && JobMaySeePrices(args, db);
  // Prices only when asked for, too.
  info.Prices = conditions.PrintPrices && priceRight;
  info.DateType = conditions.DateType;
  std::string printDate = conditions.PrintDate;
  if (printDate.empty()) printDate = platform::FormatDateTime("yyyymmdd", platform::Now());
  info.PrintDate = DisplayDate(printDate, info.DateType, info.Separator);
  const TLanguage language = LanguageOfCodePage(args.UICodePage);
  TReceiptConditions shown = conditions;
  shown.PrintPrices = info.Prices;
  info.Conditions = ConditionWords(shown, info.Separator, language);
  info.Captions.ForRun(language);
  // The program's English name for an English run, unless a designed
  // layout names the report itself; other names stay as the database holds
  // them.
  if (language == TLanguage::English && info.Layout.Title.empty()) {
    const std::string english =
        One(db, "SELECT name_en FROM program WHERE code = ?", {std::string(kProgramCode)});
    if (!english.empty()) info.Title = english;
  }
  info.Footer = conditions.Footer;
  info.SignOff = conditions.SignOff;
  return info;
}

int WritePdf(const std::string& path, const TReportInfo& info, const TReceiptConditions& conditions,
             suitedb::Database& db, int64_t* receipts, int64_t* lines) {
  TOutputFile file(path);
  TReportSummary summary;
  int pages = 0;
  {
    QPdfWriter pdf(QString::fromStdString(file.Temp()));
    pdf.setResolution(72);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                  QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    pdf.setTitle(QString::fromStdString(info.Title));
    pdf.setCreator(QStringLiteral("PVQR82S"));
    QPainter painter;
    if (!painter.begin(&pdf)) throw platform::Exception("cannot write the report file " + path);
    pages = Paint(
        painter, info, conditions, db, [&] { pdf.newPage(); }, &summary);
    painter.end();
  }
  file.Commit();
  if (receipts) *receipts = summary.Receipts;
  if (lines) *lines = summary.Lines;
  return pages;
}

TReportSummary WriteHtml(const std::string& path, const TReportInfo& info,
                         const TReceiptConditions& conditions, suitedb::Database& db) {
  TOutputFile file(path);
  std::FILE* out = std::fopen(file.Temp().c_str(), "wb");
  if (!out) throw platform::Exception("cannot write the HTML file " + path);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(out, std::fclose);
  std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
  TReceiptCursor rows(db, conditions, false, BySupplier(info));
  const TReportSummary summary = RenderHtml(out, info, rows);
  if (std::fclose(closer.release()) != 0)
    throw platform::Exception("cannot write the HTML file " + path);
  file.Commit();
  return summary;
}

namespace {

// The default printer's name, or "" when none is configured.
std::string Print(const TReportInfo& info, const TReceiptConditions& conditions,
                  suitedb::Database& db) {
  const QPrinterInfo printerInfo = QPrinterInfo::defaultPrinter();
  if (printerInfo.isNull()) return "";
  QPrinter printer(printerInfo, QPrinter::HighResolution);
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                    QMarginsF(0, 0, 0, 0), QPageLayout::Point));
  printer.setDocName(QString::fromStdString(info.Title));
  QPainter painter;
  if (!painter.begin(&printer))
    throw platform::Exception("the printer " + printerInfo.printerName().toStdString() +
                              " cannot print");
  painter.scale(printer.resolution() / 72.0, printer.resolution() / 72.0);
  TReportSummary summary;
  Paint(
      painter, info, conditions, db, [&] { printer.newPage(); }, &summary);
  painter.end();
  return printerInfo.printerName().toStdString();
}

// The name of the table of prepared data: program code, job identifier, job
// key and data type; only letters and digits (the web report's site takes
// no other).
std::string PreparedTableName(const TJobArgs& args) {
  const std::string name = std::string(kProgramCode) + args.JobId + args.JobKey + args.DataType;
  if (!IsPreparedTableName(name))
    throw EBadCondition(
        "the job identifier, key or data type holds a character that a table "
        "name cannot, or is too long (\"" +
        name + "\")");
  return name;
}

}  // namespace

TJobResult RunJob(const TJobArgs& args, suitedb::Database& db, const std::string& folder) {
  const TReceiptConditions conditions = ReadConditions(args.Values);
  const TReportInfo info = JobInfo(args, conditions, db);
  TJobResult result;
  if (!args.Generate) {
    result.PreparedTable = PreparedTableName(args);
    const TSelection selection = BuildSelection(conditions, db.Kind());
    suitedb::WriterTurn turn(db);
    db.Execute("DROP TABLE IF EXISTS \"" + result.PreparedTable + "\"");
    db.Execute("CREATE TABLE \"" + result.PreparedTable + "\" AS " + selection.Sql,
               selection.Parameters);
    result.Lines = std::stoll(One(db, "SELECT count(*) FROM \"" + result.PreparedTable + "\"", {}));
    // The conditions beside the rows, for the pages shown from them.
    db.Execute(kPreparedConditionTable);
    db.Execute(
        "INSERT INTO prepared_condition (table_name, condition_values) VALUES (?1, ?2) ON CONFLICT "
        "(table_name) DO UPDATE SET condition_values = excluded.condition_values",
        {result.PreparedTable, suitedb::VariantToJsonText(args.Values)});
    result.Message = info.Title + U8(u8"：已准备 ") + std::to_string(result.Lines) +
                     U8(u8" 笔明细，数据表 ") + result.PreparedTable;
    if ((args.Outputs & kExcel) || info.Layout.Workbook) {
      // The workbook of the same rows, for the web report to offer.
      result.XlsxFile =
          Outside::ReportOutputPath(folder, kProgramCode, args.JobKey, args.UserId, ".xlsx");
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      TPreparedCursor rows(db, result.PreparedTable, BySupplier(info));
      WriteXlsx(result.XlsxFile, info, rows);
      result.Message += U8(u8"；Excel 工作簿 ") + result.XlsxFile;
    }
    return result;
  }
  // Checked before anything is made: the user and the key name the files.
  const std::string base =
      Outside::ReportOutputPath(folder, kProgramCode, args.JobKey, args.UserId, "");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    throw platform::Exception("cannot create the report folder " + folder + ": " + error.message());
  std::string outputs;
  if (args.Outputs & kReportFile) {
    result.PdfFile = base + ".pdf";
    result.Pages = WritePdf(result.PdfFile, info, conditions, db, &result.Receipts, &result.Lines);
    outputs += U8(u8"；报表档 ") + result.PdfFile;
  }
  if (args.Outputs & kHtml) {
    result.HtmlFile = base + ".html";
    const TReportSummary summary = WriteHtml(result.HtmlFile, info, conditions, db);
    result.Receipts = summary.Receipts;
    result.Lines = summary.Lines;
    outputs += U8(u8"；网页 ") + result.HtmlFile;
  }
  // A layout may ask for the workbook with every run.
  const bool workbook = (args.Outputs & kExcel) || info.Layout.Workbook;
  if (workbook) {
    result.XlsxFile = base + ".xlsx";
    const TReportSummary summary = WriteXlsx(result.XlsxFile, info, conditions, db);
    result.Receipts = summary.Receipts;
    result.Lines = summary.Lines;
    outputs += U8(u8"；Excel 工作簿 ") + result.XlsxFile;
  }
  if (args.NoPriceCopy && info.Prices) {
    // The same report without prices and amounts, for the recipients who
    // may not see them: the columns and the condition words as a user
    // without the right gets them.
    TJobArgs bare = args;
    bare.WithoutPrices = true;
    const TReportInfo plain = JobInfo(bare, conditions, db);
    const std::string noPrice = base + JobRequest::kNoPriceSuffix;
    if (args.Outputs & kReportFile) {
      result.NoPricePdf = noPrice + ".pdf";
      WritePdf(result.NoPricePdf, plain, conditions, db);
    }
    if (args.Outputs & kHtml) {
      result.NoPriceHtml = noPrice + ".html";
      WriteHtml(result.NoPriceHtml, plain, conditions, db);
    }
    if (workbook) {
      result.NoPriceXlsx = noPrice + ".xlsx";
      WriteXlsx(result.NoPriceXlsx, plain, conditions, db);
    }
    // Named in the message by what they are, not where: the message goes
    // to every recipient, each given their own set.
    outputs += U8(u8"；另有不含单价金额的一套，给无权看单价的收件人");
  }
  if (args.Outputs & kPrint) {
    result.Printer = Print(info, conditions, db);
    outputs += result.Printer.empty() ? U8(u8"；没有设定打印机，未直接打印")
                                      : U8(u8"；已送打印机 ") + result.Printer;
  }
  if (!(args.Outputs & (kReportFile | kHtml)) && !workbook) {
    // The counts when only printing.
    TReceiptCursor rows(db, conditions, true);
    struct TCount : TReportWriter {
      void Begin() override {}
      void GroupHead(const TReceiptRow&) override {}
      void Line(const TReceiptRow&) override {}
      void Subtotal(double, double) override {}
      void Totals(const std::vector<TCurrencyTotal>&) override {}
      void End() override {}
    } count;
    const TReportSummary summary = RunReport(rows, count);
    result.Receipts = summary.Receipts;
    result.Lines = summary.Lines;
  }
  result.Message = info.Title + U8(u8"：") + std::to_string(result.Receipts) + U8(u8" 张进货单，") +
                   std::to_string(result.Lines) + U8(u8" 笔明细") +
                   (result.Pages ? U8(u8"，") + std::to_string(result.Pages) + U8(u8" 页") : "") +
                   outputs + (info.LayoutNote.empty() ? "" : U8(u8"；") + info.LayoutNote);
  return result;
}

}  // namespace pvqr82s
