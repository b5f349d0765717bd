/*
 * Shared support for the window benchmarks: a process-wide table of timing samples and their
 * median, the start of a run from the command line, and loading the program into a desktop host
 * and finding the window it shows.
 */
#include "bench/WindowBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "platform/core/SysUtils.h"
#include "suite/desktop/PilgarWorkCenter/WorkCenter.h"

namespace benchsupport {

// The function-local static is built on the first call and kept until exit, so every caller adds
// to and reads the same map.
std::map<std::string, std::vector<double>>& Samples() {
  static std::map<std::string, std::vector<double>> samples;
  return samples;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // With four values 1, 2, 3, 10 the result is (2 + 3) / 2 = 2.5; with three values it is the
  // middle one after sorting.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool StartWindowBenchmark(int& argc, char** argv) {
  bool compat = false;
  int kept = 0;
  // argv[0] is kept; argv is compacted in place, so the remaining arguments keep their order.
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--compat")
      compat = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  // Both variables are set before either initialisation below runs, and a value already in the
  // environment is never overridden.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("VRK_CODEPAGE")) ::setenv("VRK_CODEPAGE", "936", 1);
  // Google Benchmark takes its own flags out of argc and argv, so the application is initialised
  // with what is left.
  benchmark::Initialize(&argc, argv);
  vcl::Application->Initialize(argc, argv);
  return compat;
}

std::unique_ptr<DesktopHost::TPluginHost> LoadProgram(bool compat) {
  auto host = std::make_unique<DesktopHost::TPluginHost>(
      pilgarwc::NewHostObject(), DesktopHost::TLogin{"DS", "VRK", "VRKDEMO"});
  const std::string library =
      platform::ProgramFolder() + (compat ? "compat/PVQR82C.dll" : "PVQR82C.dll");
  if (!host->Load(library)) throw std::runtime_error(host->LastError());
  return host;
}

vcl::TCustomForm* ProgramWindow(DesktopHost::TPluginHost& host) {
  auto* controller = host.Controller();
  if (!controller) return nullptr;
  // The controller's handle is turned into a WId for QWidget::find; dynamic_cast yields nullptr
  // when the control found is not a TCustomForm.
  QWidget* widget = QWidget::find(static_cast<WId>(controller->GetWindowHandle()));
  return dynamic_cast<vcl::TCustomForm*>(vcl::FindControl(widget));
}

}  // namespace benchsupport
