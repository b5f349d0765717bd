// 预计笔数 on the whole seeded database: the report server's CountRows (the
// caller's request checked, the program's work library asked to count what
// its conditions select) against the same count as one SELECT run directly
// on the database, alternating over the rounds in one run. Printed: min and
// median of each and the ratio of the medians (goal: at most 1.2).
//
//   count_bench [--rounds R] [--factor F]   (R default 15, F default 1: the
//   run command's database, 44,000 receipt lines)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"
#include "suite/db/Database.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/server/PVQR82S/test/JobValues.h"
#include "suite/server/ReportCounterS/test/SampleRequest.h"
#include "suite/server/identity/test/ActAs.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Variant;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  double factor = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (arg == "--factor") factor = std::atof(argv[i + 1]);
  }
  suitedb::TestInstallation install(
      platform::ExcludeTrailingPathDelimiter(platform::ProgramFolder()), factor);
  const identity::test::ActAs caller(install.DatabaseFile(), "U001");
  reportcounter::test::TSampleRequest shape;
  shape.Conditions = 15;
  Variant request = reportcounter::test::SampleJobRequest(shape);
  request[2] = pvqr82s::test::AllReceiptsValues("19000101", "29991231");
  const Variant server(platform::CreateOleObject("ReportCounterS.dmReportCounter"));
  suitedb::Database db = install.Open();
  const char* direct =
      "SELECT COUNT(DISTINCT r.doc_type || '/' || r.doc_no), COUNT(*) FROM receipt r JOIN "
      "receipt_line l ON l.doc_type = r.doc_type AND l.doc_no = r.doc_no WHERE r.doc_date BETWEEN "
      "'19000101' AND '29991231'";

  std::vector<double> counted, selected;
  int64_t lines = 0, directLines = 0;
  for (int round = 0; round <= rounds; ++round) {  // round 0 warms both up
    auto start = Clock::now();
    const Variant answer = platform::CallMethod(server, "CountRows", {request, Variant(60000)});
    const double a = std::chrono::duration<double>(Clock::now() - start).count();
    if (answer[0].AsInteger() != 0) {
      std::printf("the server did not count: %s\n", platform::VarToStr(answer[4]).c_str());
      return 1;
    }
    lines = static_cast<int64_t>(answer[2].AsDouble());
    start = Clock::now();
    suitedb::Statement q = db.Prepare(direct);
    q.Step();
    directLines = q.ColumnInt(1);
    const double b = std::chrono::duration<double>(Clock::now() - start).count();
    if (round == 0) continue;
    counted.push_back(a);
    selected.push_back(b);
  }
  if (lines != directLines) {
    std::printf("the counts differ: the server %lld lines, the SELECT %lld\n",
                static_cast<long long>(lines), static_cast<long long>(directLines));
    return 1;
  }
  const double ratio = Median(counted) / Median(selected);
  std::printf(
      "count of %lld lines, %d rounds: CountRows min %.2f ms, median %.2f ms; the SELECT min "
      "%.2f ms, median %.2f ms; ratio of medians %.2f (goal <= 1.2) %s\n",
      static_cast<long long>(lines), rounds, *std::min_element(counted.begin(), counted.end()) * 1e3,
      Median(counted) * 1e3, *std::min_element(selected.begin(), selected.end()) * 1e3,
      Median(selected) * 1e3, ratio, ratio <= 1.2 ? "met" : "NOT MET");
  return 0;
}
