/*
 * Supports the receipt-report measurements by giving them a seeded database file, the
 * whole-selection conditions with the report header built from them, and a timed child process.
 * InChild forks, runs the work only in the child, and reaps it with wait4, so its time and peak
 * memory cover that one child.
 */
#include "bench/ReportBenchSupport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "suite/db/Seed.h"

namespace reportbench {

TRun InChild(const std::function<int()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  // The child leaves through _exit with work's return value, so parent exit handlers and stdio
  // flushes never run there.
  if (pid == 0) _exit(work());
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  TRun run;
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakKb = usage.ru_maxrss;
  // A child killed by a signal, or one that exits nonzero, counts as not Ok.
  run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

pvqr82s::TReceiptConditions Everything() {
  pvqr82s::TReceiptConditions c;
  c.Approval = 4;  // all
  c.Closing = 3;   // all
  c.DateKindText = "doc";
  return c;
}

pvqr82s::TReportInfo Info(const pvqr82s::TReceiptConditions& c) {
  pvqr82s::TReportInfo info;
  info.Company = pvqr82s::U8(u8"维瑞克示范股份有限公司");
  info.Title = pvqr82s::U8(u8"进货单明细表");
  info.PrintDate = "2026/12/13";
  info.Conditions = pvqr82s::ConditionWords(c, "/");
  info.Footer.EveryPage = true;
  info.Footer.Lines[0] = pvqr82s::U8(u8"本报表仅供内部使用");
  info.SignOff.Lines[0] = pvqr82s::U8(u8"制表：");
  return info;
}

std::string Database(const std::string& folder, long lines) {
  const std::string path = folder + "/receipts-" + std::to_string(lines) + ".db";
  // An existing file is reused without checking its contents, so each line count is generated
  // once.
  if (std::filesystem::exists(path)) return path;
  std::printf("generating %s ...\n", path.c_str());
  std::fflush(stdout);
  suitedb::SeedOptions options;
  // Seeding scales by Factor; lines of twice kReceiptLinesPerFactor gives Factor 2.
  options.Factor = static_cast<double>(lines) / suitedb::kReceiptLinesPerFactor;
  const suitedb::SeedCounts counts = suitedb::CreateDatabase(path, options);
  std::printf("  %d receipts, %d lines\n", counts.Receipts, counts.ReceiptLines);
  return path;
}

long CountLines(const std::string& path) {
  suitedb::Database db = suitedb::Database::Open(path);
  return std::stol(*db.QueryText("SELECT count(*) FROM receipt_line", {}));
}

}  // namespace reportbench
