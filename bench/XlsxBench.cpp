// The goods-receipt list as a workbook over a generated database of many
// receipt lines (every line selected, in the report's order):
//   - WriteXlsx against a plain libxlsxwriter program that reads the same
//     rows through the same cursor and writes the same cells (the
//     conditions, a head per receipt in the same words, its lines' eight
//     cells as numbers and texts with fixed number formats, a subtotal per
//     receipt, a total per currency) in constant memory; the two alternate over the rounds, each in
//     a child process of its own. Printed: min and median seconds, rows a second and peak resident
//     memory of each, and the ratio of WriteXlsx to the plain program (goals: ratio <= 1.3, >=
//     50,000 lines/s, peak < 64 MB);
//   - two million lines through WriteXlsx: the lines go on in a second
//     sheet once the first holds 1,048,576 rows.
//
//   xlsx_bench [--lines N] [--rounds R] [--folder DIR] [--no-two-million]
//   (N default 1000000, R default 3)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/ReportBenchSupport.h"
#include "suite/db/Seed.h"
#include "suite/server/PVQR82S/ReceiptJob.h"
#include "suite/server/PVQR82S/ReceiptWorkbook.h"

namespace {

using Clock = std::chrono::steady_clock;

using namespace reportbench;

int WriteXlsx(const std::string& db, const std::string& out) {
  suitedb::Database database = suitedb::Database::Open(db);
  const pvqr82s::TReceiptConditions c = Everything();
  pvqr82s::WriteXlsx(out, Info(c), c, database);
  return 0;
}

// A yyyymmdd date as yyyy/mm/dd.
std::string Slashed(const std::string& ymd) {
  return ymd.size() == 8 ? ymd.substr(0, 4) + "/" + ymd.substr(4, 2) + "/" + ymd.substr(6, 2) : ymd;
}

// The same cells written straight through libxlsxwriter: the conditions'
// sheet, the title and headings, each receipt's head with the same words,
// its lines, its subtotal, and the totals per currency.
int WritePlain(const std::string& db, const std::string& out) {
  suitedb::Database database = suitedb::Database::Open(db);
  const pvqr82s::TReceiptConditions c = Everything();
  const pvqr82s::TReportInfo info = Info(c);
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(out.c_str(), &options);
  lxw_worksheet* first = workbook_add_worksheet(book, nullptr);
  lxw_row_t r = 0;
  for (const auto& [caption, words] : info.Conditions) {
    worksheet_write_string(first, r, 0, caption.c_str(), nullptr);
    worksheet_write_string(first, r++, 1, words.c_str(), nullptr);
  }
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  lxw_format* whole = workbook_add_format(book);
  format_set_num_format(whole, "0");
  lxw_format* quantity = workbook_add_format(book);
  format_set_num_format(quantity, "0.###");
  lxw_format* price = workbook_add_format(book);
  format_set_num_format(price, "0.00##");
  lxw_format* amount = workbook_add_format(book);
  format_set_num_format(amount, "#,##0.00");
  const pvqr82s::TCaptions words;
  const std::string headings[] = {words.LineNo, words.Item,  words.ItemName, words.Quantity,
                                  words.Unit,   words.Price, words.Amount,   words.Order};
  lxw_worksheet* sheet = nullptr;
  // A sheet's rows as the workbook has them: the lines go on in a new sheet
  // under the same title and headings once one is full.
  const auto newSheet = [&] {
    if (sheet) worksheet_autofilter(sheet, 2, 0, LXW_ROW_MAX - 1, 7);
    sheet = workbook_add_worksheet(book, nullptr);
    r = 0;
    worksheet_write_string(sheet, r++, 0, info.Company.c_str(), bold);
    worksheet_write_string(sheet, r++, 0, info.Title.c_str(), bold);
    for (lxw_col_t i = 0; i < 8; ++i)
      worksheet_write_string(sheet, r, i, headings[i].c_str(), bold);
    worksheet_freeze_panes(sheet, r + 1, 0);
    ++r;
  };
  newSheet();
  const auto place = [&] {
    if (r == LXW_ROW_MAX) newSheet();
    return r++;
  };
  pvqr82s::TReceiptCursor rows(database, c);
  pvqr82s::TReceiptRow row;
  std::string receipt;
  double subQuantity = 0, subAmount = 0;
  std::map<std::string, std::tuple<long, double, double>> totals;
  bool any = false;
  auto subtotal = [&] {
    const lxw_row_t at = place();
    worksheet_write_string(sheet, at, 2, words.Subtotal.c_str(), nullptr);
    worksheet_write_number(sheet, at, 3, subQuantity, quantity);
    worksheet_write_number(sheet, at, 6, subAmount, amount);
  };
  while (rows.Next(row)) {
    const std::string key = row.DocType + "-" + row.DocNo;
    if (!any || key != receipt) {
      if (any) subtotal();
      receipt = key;
      std::string head = words.Receipt + key + words.DocDate + Slashed(row.DocDate) +
                         words.AcceptDate + Slashed(row.AcceptDate) + words.Supplier +
                         row.Supplier + " " + row.SupplierName + words.Plant + row.Plant +
                         words.Currency + row.Currency + words.Statuses;
      head += (row.Approval == 'Y'   ? words.Approved
               : row.Approval == 'N' ? words.NotApproved
                                     : words.Void) +
              " " + (row.Closing == 'Y' ? words.Closed : words.Open);
      if (row.PaymentHold == 'Y') head += words.PaymentHeld;
      if (r + 2 > LXW_ROW_MAX) newSheet();  // a head with its first line
      worksheet_write_string(sheet, place(), 0, head.c_str(), bold);
      subQuantity = subAmount = 0;
      any = true;
    }
    const lxw_row_t at = place();
    worksheet_write_number(sheet, at, 0, row.LineNo, whole);
    worksheet_write_string(sheet, at, 1, row.ItemCode.c_str(), nullptr);
    worksheet_write_string(sheet, at, 2, row.ItemName.c_str(), nullptr);
    worksheet_write_number(sheet, at, 3, row.Quantity, quantity);
    worksheet_write_string(sheet, at, 4, row.Unit.c_str(), nullptr);
    worksheet_write_number(sheet, at, 5, row.UnitPrice, price);
    worksheet_write_number(sheet, at, 6, row.Amount, amount);
    if (!row.PoNo.empty()) {
      std::string order = row.PoType + "-" + row.PoNo;
      if (row.PoLine) order += "-" + std::to_string(*row.PoLine);
      worksheet_write_string(sheet, at, 7, order.c_str(), nullptr);
    }
    subQuantity += row.Quantity;
    subAmount += row.Amount;
    auto& [lines, q, a] = totals[row.Currency];
    ++lines;
    q += row.Quantity;
    a += row.Amount;
  }
  if (any) subtotal();
  for (const auto& [currency, total] : totals) {
    const auto& [lines, q, a] = total;
    const lxw_row_t at = place();
    worksheet_write_string(sheet, at, 1, (words.Total + currency).c_str(), bold);
    worksheet_write_string(sheet, at, 2, (std::to_string(lines) + words.LinesUnit).c_str(), bold);
    worksheet_write_number(sheet, at, 3, q, quantity);
    worksheet_write_number(sheet, at, 6, a, amount);
  }
  worksheet_autofilter(sheet, 2, 0, r - 1, 7);
  return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The worksheets' parts of a workbook and the range the first lines'
// sheet declares, as the zip's listing and the sheet's opening say.
std::string Sheets(const std::string& path) {
  const std::string command = "unzip -l '" + path +
                              "' | grep -o 'xl/worksheets/sheet[0-9]*.xml' | tr '\\n' ' '; " +
                              "unzip -p '" + path + "' xl/worksheets/sheet2.xml | head -c 600 | " +
                              "grep -o '<dimension ref=\"[^\"]*\"'";
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  long lines = 1000000;
  int rounds = 3;
  bool twoMillion = true;
  std::string folder = std::filesystem::temp_directory_path() / "vk-report-bench";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-two-million") twoMillion = false;
    if (i + 1 == argc) break;
    if (arg == "--lines") lines = std::atol(argv[++i]);
    if (arg == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
    if (arg == "--folder") folder = argv[++i];
  }
  std::filesystem::create_directories(folder);
  const std::string db = Database(folder, lines);
  const long dbLines = CountLines(db);

  std::vector<double> ours, plain;
  long oursPeak = 0, plainPeak = 0;
  for (int round = 0; round < rounds; ++round) {
    // Alternate which goes first, so that neither always finds the cache warm.
    TRun a, b;
    if (round % 2 == 0) {
      a = InChild([&] { return WriteXlsx(db, folder + "/report.xlsx"); });
      b = InChild([&] { return WritePlain(db, folder + "/plain.xlsx"); });
    } else {
      b = InChild([&] { return WritePlain(db, folder + "/plain.xlsx"); });
      a = InChild([&] { return WriteXlsx(db, folder + "/report.xlsx"); });
    }
    if (!a.Ok || !b.Ok) {
      std::printf("a run failed (WriteXlsx %d, plain %d)\n", a.Ok, b.Ok);
      return 1;
    }
    ours.push_back(a.Seconds);
    plain.push_back(b.Seconds);
    oursPeak = std::max(oursPeak, a.PeakKb);
    plainPeak = std::max(plainPeak, b.PeakKb);
    std::printf("round %d: WriteXlsx %.2f s, plain %.2f s\n", round + 1, a.Seconds, b.Seconds);
  }
  const double minOurs = *std::min_element(ours.begin(), ours.end());
  const double minPlain = *std::min_element(plain.begin(), plain.end());
  const double medOurs = Median(ours), medPlain = Median(plain);
  const double ratio = minOurs / minPlain, medRatio = medOurs / medPlain;
  const double rate = dbLines / minOurs;
  std::printf(
      "workbook, %ld lines, %d rounds:\n"
      "  WriteXlsx  min %.2f s, median %.2f s, %.0f lines/s (goal >= 50000) %s; peak %ld MB "
      "(goal < 64) %s\n"
      "  plain      min %.2f s, median %.2f s, %.0f lines/s; peak %ld MB\n"
      "  ratio      min %.2f, median %.2f (goal <= 1.3) %s\n",
      dbLines, rounds, minOurs, medOurs, rate, rate >= 50000 ? "met" : "NOT MET", oursPeak / 1024,
      oursPeak < 64 * 1024 ? "met" : "NOT MET", minPlain, medPlain, dbLines / minPlain,
      plainPeak / 1024, ratio, medRatio, ratio <= 1.3 ? "met" : "NOT MET");
  std::printf("  files: WriteXlsx %.1f MB, plain %.1f MB\n",
              std::filesystem::file_size(folder + "/report.xlsx") / 1048576.0,
              std::filesystem::file_size(folder + "/plain.xlsx") / 1048576.0);

  if (twoMillion) {
    const std::string big = Database(folder, 2000000);
    const long bigLines = CountLines(big);
    const std::string out = folder + "/report-2m.xlsx";
    const TRun run = InChild([&] { return WriteXlsx(big, out); });
    if (!run.Ok) {
      std::printf("the two-million-line workbook failed\n");
      return 1;
    }
    std::printf("workbook, %ld lines: %.2f s, %.0f lines/s, peak %ld MB; sheets: %s\n", bigLines,
                run.Seconds, bigLines / run.Seconds, run.PeakKb / 1024, Sheets(out).c_str());
  }
  return 0;
}
