// The goods-receipt list over a generated database of many receipt lines
// (every line selected, in the report's order):
//   - HTML output against `sqlite3 -html` running the same query into a
//     file, side by side in one run (goal: at most 1.33 times);
//   - the same HTML from the same data on a PostgreSQL server of the
//     measurement's own against from the SQLite file, side by side in one
//     run (goal: at most 1.2 times);
//   - the report file (PDF): lines a second (goal: at least 20,000) and the
//     peak resident memory of the process that writes it (goal: under
//     64 MB);
//   - the PDF at a tenth of the lines against all of them (goal: ten times
//     the lines take at most eleven times as long).
// Each output is written by a child process of its own, so that its time
// and peak memory are its own.
//
//   report_bench [--lines N] [--folder DIR] [--no-postgres]   (N default 1000000)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/ReportBenchSupport.h"
#include "suite/db/Seed.h"
#include "suite/db/test/PgCluster.h"
#include "suite/server/PVQR82S/ReceiptJob.h"

namespace {

using Clock = std::chrono::steady_clock;

using namespace reportbench;

// The same data as Database(Folder, Lines) makes, on the measurement's own
// PostgreSQL server; its connection string.
std::string PgDatabase(long lines) {
  std::printf("generating %ld lines on PostgreSQL ...\n", lines);
  std::fflush(stdout);
  suitedb::SeedOptions options;
  options.Factor = static_cast<double>(lines) / suitedb::kReceiptLinesPerFactor;
  const std::string target = suitedb::test::PgCluster::Get().NewDatabase("report_bench");
  suitedb::CreateDatabase(target, options);
  return target;
}

int WritePdf(const std::string& db, const std::string& out) {
  int argc = 1;
  char name[] = "report_bench";
  char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  suitedb::Database database = suitedb::Database::Open(db);
  const pvqr82s::TReceiptConditions c = Everything();
  pvqr82s::WritePdf(out, Info(c), c, database);
  return 0;
}

int WriteHtml(const std::string& db, const std::string& out) {
  suitedb::Database database = suitedb::Database::Open(db);
  const pvqr82s::TReceiptConditions c = Everything();
  pvqr82s::WriteHtml(out, Info(c), c, database);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  long lines = 1000000;
  std::string folder = std::filesystem::temp_directory_path() / "vk-report-bench";
  bool postgres = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-postgres") postgres = false;
    if (i + 1 == argc) break;
    if (arg == "--lines") lines = std::atol(argv[i + 1]);
    if (arg == "--folder") folder = argv[i + 1];
  }
  std::filesystem::create_directories(folder);
  const std::string big = Database(folder, lines);
  const std::string small = Database(folder, lines / 10);
  const long bigLines = CountLines(big), smallLines = CountLines(small);

  // HTML against sqlite3 -html, the same query, each into a file.
  const std::string sql = pvqr82s::BuildSelection(Everything(), suitedb::Engine::SQLite).Sql;
  const std::string sqlFile = folder + "/query.sql";
  if (std::FILE* f = std::fopen(sqlFile.c_str(), "w")) {
    std::fprintf(f, "%s;\n", sql.c_str());
    std::fclose(f);
  }
  const std::string command =
      "sqlite3 -html " + big + " < " + sqlFile + " > " + folder + "/sqlite3.html";
  double bestSqlite = 1e9, bestHtml = 1e9;
  long htmlPeak = 0;
  for (int round = 0; round < 3; ++round) {
    const TRun cli = InChild([&] { return std::system(command.c_str()) == 0 ? 0 : 1; });
    const TRun html = InChild([&] { return WriteHtml(big, folder + "/report.html"); });
    if (!cli.Ok || !html.Ok) {
      std::printf("a run failed (sqlite3 %d, report %d)\n", cli.Ok, html.Ok);
      return 1;
    }
    bestSqlite = std::min(bestSqlite, cli.Seconds);
    bestHtml = std::min(bestHtml, html.Seconds);
    htmlPeak = std::max(htmlPeak, html.PeakKb);
  }
  const double htmlRatio = bestHtml / bestSqlite;
  std::printf(
      "HTML, %ld lines: report %.2f s, sqlite3 -html %.2f s: ratio %.2f (goal <= 1.33) %s; "
      "peak %ld MB\n",
      bigLines, bestHtml, bestSqlite, htmlRatio, htmlRatio <= 1.33 ? "met" : "NOT MET",
      htmlPeak / 1024);

  // The same report from the same data on PostgreSQL.
  if (postgres) {
    const std::string target = PgDatabase(lines);
    double bestOnPg = 1e9, bestOnFile = 1e9;
    long peakOnPg = 0, peakOnFile = 0;
    for (int round = 0; round < 3; ++round) {
      const TRun onPg = InChild([&] { return WriteHtml(target, folder + "/report-pg.html"); });
      const TRun onFile = InChild([&] { return WriteHtml(big, folder + "/report.html"); });
      if (!onPg.Ok || !onFile.Ok) {
        std::printf("an HTML run failed (PostgreSQL %d, SQLite %d)\n", onPg.Ok, onFile.Ok);
        return 1;
      }
      bestOnPg = std::min(bestOnPg, onPg.Seconds);
      bestOnFile = std::min(bestOnFile, onFile.Seconds);
      peakOnPg = std::max(peakOnPg, onPg.PeakKb);
      peakOnFile = std::max(peakOnFile, onFile.PeakKb);
    }
    const bool same = std::filesystem::file_size(folder + "/report-pg.html") ==
                      std::filesystem::file_size(folder + "/report.html");
    const double ratio = bestOnPg / bestOnFile;
    std::printf(
        "HTML, %ld lines: on PostgreSQL %.2f s, on SQLite %.2f s: ratio %.2f (goal <= 1.2) %s; "
        "peak %ld MB and %ld MB%s\n",
        bigLines, bestOnPg, bestOnFile, ratio, ratio <= 1.2 ? "met" : "NOT MET", peakOnPg / 1024,
        peakOnFile / 1024, same ? "" : "; the two pages differ in size");
  }

  // The report file.
  const TRun pdf = InChild([&] { return WritePdf(big, folder + "/report.pdf"); });
  const TRun pdfSmall = InChild([&] { return WritePdf(small, folder + "/report-small.pdf"); });
  if (!pdf.Ok || !pdfSmall.Ok) {
    std::printf("a PDF run failed\n");
    return 1;
  }
  const double rate = bigLines / pdf.Seconds;
  std::printf(
      "PDF, %ld lines: %.2f s, %.0f lines/s (goal >= 20000) %s; peak %ld MB (goal < 64) %s\n",
      bigLines, pdf.Seconds, rate, rate >= 20000 ? "met" : "NOT MET", pdf.PeakKb / 1024,
      pdf.PeakKb < 64 * 1024 ? "met" : "NOT MET");
  const double growth = (pdf.Seconds / bigLines) / (pdfSmall.Seconds / smallLines) * 10;
  std::printf(
      "PDF, %ld lines: %.2f s; %.1f times the lines took %.2f times as long, %.2f per tenfold "
      "(goal <= 11) %s\n",
      smallLines, pdfSmall.Seconds, static_cast<double>(bigLines) / smallLines,
      pdf.Seconds / pdfSmall.Seconds, growth, growth <= 11 ? "met" : "NOT MET");
  return 0;
}
