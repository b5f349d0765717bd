// The goods-receipt list over a generated database of many receipt lines
// (every line selected, in the report's order):
//   - HTML output against `sqlite3 -html` running the same query into a
//     file, side by side in one run (goal: at most 1.33 times);
//   - the same HTML from the same data on a PostgreSQL server of the
//     measurement's own against from the SQLite file, side by side in one
//     run (goal: at most 1.2 times);
//   - the report file (PDF): lines a second (goal: at least 30,000) and the
//     peak resident memory of the process that writes it (goal: under
//     64 MB);
//   - the PDF at a tenth of the lines against all of them (goal: ten times
//     the lines take at most 10.5 times as long).
// Each output is written by a child process of its own, so that its time
// and peak memory are its own. The outputs take turns within each round
// (HTML, sqlite3 -html, PDF, PDF of a tenth), so that a machine busy with
// something else for a while slows all of them alike; the figures are the
// minimum and the median over the rounds, and each ratio is taken of both.
//
//   report_bench [--lines N] [--rounds R] [--folder DIR] [--no-postgres]
//   (N default 1000000, R default 3)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/ReportBenchSupport.h"
#include "suite/db/Seed.h"
#include "suite/db/test/PgCluster.h"
#include "suite/server/PVQR82S/ReceiptJob.h"

namespace {

using Clock = std::chrono::steady_clock;

using namespace reportbench;

// The times of one output over the rounds, and its highest peak memory.
struct TTimes {
  std::vector<double> Seconds;
  long PeakKb = 0;

  void Add(const TRun& run) {
    Seconds.push_back(run.Seconds);
    PeakKb = std::max(PeakKb, run.PeakKb);
  }
  double Min() const { return *std::min_element(Seconds.begin(), Seconds.end()); }
  double Median() const {
    std::vector<double> sorted = Seconds;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
};

const char* Met(bool met) { return met ? "met" : "NOT MET"; }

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
  int rounds = 3;
  std::string folder = std::filesystem::temp_directory_path() / "vk-report-bench";
  bool postgres = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-postgres") postgres = false;
    if (i + 1 == argc) break;
    if (arg == "--lines") lines = std::atol(argv[i + 1]);
    if (arg == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (arg == "--folder") folder = argv[i + 1];
  }
  std::filesystem::create_directories(folder);
  const std::string big = Database(folder, lines);
  const std::string small = Database(folder, lines / 10);
  const long bigLines = CountLines(big), smallLines = CountLines(small);

  // HTML against sqlite3 -html, the same query, each into a file; the PDF
  // of all the lines and of a tenth of them, in the same rounds.
  const std::string sql = pvqr82s::BuildSelection(Everything(), suitedb::Engine::SQLite).Sql;
  const std::string sqlFile = folder + "/query.sql";
  if (std::FILE* f = std::fopen(sqlFile.c_str(), "w")) {
    std::fprintf(f, "%s;\n", sql.c_str());
    std::fclose(f);
  }
  const std::string command =
      "sqlite3 -html " + big + " < " + sqlFile + " > " + folder + "/sqlite3.html";
  TTimes html, cli, pdf, pdfSmall;
  for (int round = 0; round < rounds; ++round) {
    const TRun h = InChild([&] { return WriteHtml(big, folder + "/report.html"); });
    const TRun c = InChild([&] { return std::system(command.c_str()) == 0 ? 0 : 1; });
    const TRun p = InChild([&] { return WritePdf(big, folder + "/report.pdf"); });
    const TRun s = InChild([&] { return WritePdf(small, folder + "/report-small.pdf"); });
    if (!h.Ok || !c.Ok || !p.Ok || !s.Ok) {
      std::printf("a run failed (report HTML %d, sqlite3 %d, PDF %d, PDF of a tenth %d)\n", h.Ok,
                  c.Ok, p.Ok, s.Ok);
      return 1;
    }
    html.Add(h);
    cli.Add(c);
    pdf.Add(p);
    pdfSmall.Add(s);
  }
  std::printf("%d rounds; each figure min / median\n", rounds);
  const double htmlMin = html.Min() / cli.Min(), htmlMedian = html.Median() / cli.Median();
  std::printf(
      "HTML, %ld lines: report %.2f / %.2f s, sqlite3 -html %.2f / %.2f s: ratio %.2f / %.2f "
      "(goal <= 1.33) %s; peak %ld MB\n",
      bigLines, html.Min(), html.Median(), cli.Min(), cli.Median(), htmlMin, htmlMedian,
      Met(htmlMedian <= 1.33), html.PeakKb / 1024);
  const double rateMin = bigLines / pdf.Min(), rateMedian = bigLines / pdf.Median();
  std::printf(
      "PDF, %ld lines: %.2f / %.2f s, %.0f / %.0f lines/s (goal >= 30000) %s; peak %ld MB "
      "(goal < 64) %s\n",
      bigLines, pdf.Min(), pdf.Median(), rateMin, rateMedian, Met(rateMedian >= 30000),
      pdf.PeakKb / 1024, Met(pdf.PeakKb < 64 * 1024));
  const double scale = static_cast<double>(bigLines) / smallLines;
  const double growthMin = pdf.Min() / pdfSmall.Min() / scale * 10;
  const double growthMedian = pdf.Median() / pdfSmall.Median() / scale * 10;
  std::printf(
      "PDF, %ld lines: %.2f / %.2f s; %.1f times the lines took %.2f / %.2f times as long, "
      "%.2f / %.2f per tenfold (goal <= 10.5) %s\n",
      smallLines, pdfSmall.Min(), pdfSmall.Median(), scale, pdf.Min() / pdfSmall.Min(),
      pdf.Median() / pdfSmall.Median(), growthMin, growthMedian, Met(growthMedian <= 10.5));
  std::fflush(stdout);

  // The same report from the same data on PostgreSQL.
  if (postgres) {
    const std::string target = PgDatabase(lines);
    TTimes onPg, onFile;
    for (int round = 0; round < rounds; ++round) {
      const TRun pg = InChild([&] { return WriteHtml(target, folder + "/report-pg.html"); });
      const TRun file = InChild([&] { return WriteHtml(big, folder + "/report.html"); });
      if (!pg.Ok || !file.Ok) {
        std::printf("an HTML run failed (PostgreSQL %d, SQLite %d)\n", pg.Ok, file.Ok);
        return 1;
      }
      onPg.Add(pg);
      onFile.Add(file);
    }
    const bool same = std::filesystem::file_size(folder + "/report-pg.html") ==
                      std::filesystem::file_size(folder + "/report.html");
    const double ratioMin = onPg.Min() / onFile.Min(), ratioMedian = onPg.Median() / onFile.Median();
    std::printf(
        "HTML, %ld lines: on PostgreSQL %.2f / %.2f s, on SQLite %.2f / %.2f s: ratio %.2f / %.2f "
        "(goal <= 1.2) %s; peak %ld MB and %ld MB%s\n",
        bigLines, onPg.Min(), onPg.Median(), onFile.Min(), onFile.Median(), ratioMin, ratioMedian,
        Met(ratioMedian <= 1.2), onPg.PeakKb / 1024, onFile.PeakKb / 1024,
        same ? "" : "; the two pages differ in size");
  }
  return 0;
}
