// The program window as the desktop host opens it, measured in one process
// against an empty Qt dialog:
//   - from Execute to the window shown with its first page active and the
//     page-change step done (PVQR82C.dll loaded by path, its controller
//     driven as vkdesk drives it, on a default installation written by
//     scripts/install.sh into a temporary folder, the server object in
//     process);
//   - an empty QDialog made and shown, its events processed, and for scale
//     an empty form of the component layer;
//   - user actions on the open window, each with the messages it causes
//     processed: a key (Enter in the print date, moving the focus), a click
//     (on the scheme list) and a page change (Ctrl+Tab).
// At the end the medians are printed against the goals: window <= 3 x the
// empty dialog; every action under 50 ms.
//
// Usage: window_bench [--compat] [Google Benchmark options]. Headless
// (QT_QPA_PLATFORM=offscreen) unless QT_QPA_PLATFORM is set.

#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QDialog>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/WindowBenchSupport.h"
#include "platform/core/Registry.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Simulate.h"
#include "suite/desktop/DesktopHost/PluginHost.h"
#include "suite/db/test/TestProcesses.h"
#include "suite/server/identity/test/ActAs.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace benchsupport;

struct World {
  std::unique_ptr<suitedb::TDefaultInstallation> installation;
  std::unique_ptr<DesktopHost::TPluginHost> host;
};
World* world = nullptr;

double Max(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Milliseconds of processor time this thread has used: on a busy machine
// the wall time of a run also holds the time other processes had.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Start {
  Clock::time_point wall = Clock::now();
  double cpu = ThreadCpuMs();
};

void Record(benchmark::State& state, const std::string& name, const Start& start) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start.wall).count();
  state.SetIterationTime(seconds);
  Samples()[name].push_back(seconds * 1000);
  Samples()[name + " cpu"].push_back(ThreadCpuMs() - start.cpu);
}

vcl::TCustomForm* Window() { return ProgramWindow(*world->host); }

// The window is up: visible, its page control on the first page, and the
// focus on that page when the page has a control to take it.
bool ShownOnFirstPage(vcl::TCustomForm* form) {
  auto* pages = dynamic_cast<vcl::TPageControl*>(form->FindComponent("pgOption"));
  if (!form->Visible() || !pages || pages->ActivePageIndex() != 0) return false;
  vcl::TTabSheet* first = pages->Pages(0);
  const bool focusable = first->FindNextControl(nullptr, true, true, false) != nullptr;
  return !focusable || (form->ActiveControl() && first->ContainsControl(form->ActiveControl()));
}

void OpenWindow() {
  if (world->host->Execute(5) != 0) throw std::runtime_error("Execute failed");
  world->host->Show(false);
  vcl::Application->ProcessMessages();
}

void CloseWindow() {
  world->host->FreeWindow();
  vcl::Application->ProcessMessages();
}

void BM_WindowShown(benchmark::State& state) {
  for (auto _ : state) {
    const Start start;
    if (world->host->Execute(5) != 0) throw std::runtime_error("Execute failed");
    const auto executed = Clock::now();
    world->host->Show(false);
    vcl::Application->ProcessMessages();
    Record(state, "window", start);
    Samples()["execute"].push_back(
        std::chrono::duration<double, std::milli>(executed - start.wall).count());
    if (!ShownOnFirstPage(Window())) state.SkipWithError("window not on its first page");
    CloseWindow();
  }
}

// The component layer's own share: an empty form made and shown.
void BM_EmptyFormShown(benchmark::State& state) {
  for (auto _ : state) {
    const Start start;
    auto* form = vcl::Create<vcl::TForm>(nullptr);
    form->Show();
    vcl::Application->ProcessMessages();
    Record(state, "form", start);
    form->Free();
    vcl::Application->ProcessMessages();
  }
}

void BM_EmptyDialogShown(benchmark::State& state) {
  for (auto _ : state) {
    const Start start;
    auto dialog = std::make_unique<QDialog>();
    dialog->show();
    QApplication::processEvents();
    Record(state, "dialog", start);
    dialog.reset();
    QApplication::processEvents();
  }
}

// One user action on an open window, with the messages it causes.
template <class Action>
void MeasureAction(benchmark::State& state, const std::string& name, Action action) {
  OpenWindow();
  vcl::TCustomForm* form = Window();
  for (auto _ : state) {
    const Start start;
    action(form);
    vcl::Application->ProcessMessages();
    Record(state, name, start);
  }
  CloseWindow();
}

// Enter in the print date of the system page moves the focus on (the
// window's Enter handling); the focus is put back between runs.
void BM_KeyEnter(benchmark::State& state) {
  OpenWindow();
  vcl::TCustomForm* form = Window();
  auto* pages = dynamic_cast<vcl::TPageControl*>(form->FindComponent("pgOption"));
  auto* date = dynamic_cast<vcl::TWinControl*>(form->FindComponent("edPrintDate"));
  pages->SetActivePage(dynamic_cast<vcl::TTabSheet*>(form->FindComponent("tsOption2")));
  vcl::Application->ProcessMessages();
  for (auto _ : state) {
    date->SetFocus();
    vcl::Application->ProcessMessages();
    const Start start;
    vcl::SimulateKey(date, vcl::VK_RETURN);
    vcl::Application->ProcessMessages();
    Record(state, "key Enter", start);
    if (form->ActiveControl() == date) state.SkipWithError("Enter did not move the focus");
  }
  CloseWindow();
}

void BM_ClickSchemeList(benchmark::State& state) {
  MeasureAction(state, "click", [](vcl::TCustomForm* form) {
    vcl::SimulateClick(dynamic_cast<vcl::TControl*>(form->FindComponent("lstCondition")));
  });
}

void BM_PageChange(benchmark::State& state) {
  MeasureAction(state, "page change", [](vcl::TCustomForm* form) {
    vcl::TWinControl* target = form->ActiveControl() ? form->ActiveControl() : form;
    vcl::SimulateKey(target, vcl::VK_TAB, vcl::ssCtrl);
  });
}

BENCHMARK(BM_EmptyDialogShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_EmptyFormShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_WindowShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
BENCHMARK(BM_KeyEnter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_ClickSchemeList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_PageChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  const bool compat = StartWindowBenchmark(argc, argv);
  World w;
  world = &w;
  try {
    w.installation = std::make_unique<suitedb::TDefaultInstallation>(platform::ProgramFolder(),
                                                                     "vk-window-bench");
    platform::SetRegistryFile(w.installation->RegistryFile());
    // The desktop's user signed in, for the server objects made in process.
    const identity::test::ActAs caller(w.installation->Home() + "vrk.db", "DS");
    w.host = LoadProgram(compat);
    // A first run outside the measurements: libraries, fonts and the
    // database file are loaded once per process.
    OpenWindow();
    CloseWindow();

    benchmark::RunSpecifiedBenchmarks();

    const double window = Median(Samples()["window"]);
    const double dialog = Median(Samples()["dialog"]);
    std::printf("\n%s build, platform %s\n", compat ? "compatibility" : "current",
                qPrintable(QGuiApplication::platformName()));
    std::printf("window shown, Execute to first page : median %8.3f ms\n", window);
    std::printf("empty Qt dialog shown               : median %8.3f ms\n", dialog);
    std::printf("  of which Execute (create, initialise): median %8.3f ms\n",
                Median(Samples()["execute"]));
    std::printf("empty form of the component layer   : median %8.3f ms\n",
                Median(Samples()["form"]));
    std::printf("window / empty dialog               = %8.1f  (goal <= 3.0: %s)\n",
                dialog > 0 ? window / dialog : 0.0,
                dialog > 0 && window / dialog <= 3.0 ? "met" : "missed");
    const double windowCpu = Median(Samples()["window cpu"]);
    const double dialogCpu = Median(Samples()["dialog cpu"]);
    std::printf("processor time: window %.3f ms, empty dialog %.3f ms, ratio %.1f\n", windowCpu,
                dialogCpu, dialogCpu > 0 ? windowCpu / dialogCpu : 0.0);
    for (const char* action : {"key Enter", "click", "page change"}) {
      const auto& samples = Samples()[action];
      std::printf("%-11s median %7.3f ms, max %7.3f ms  (goal < 50 ms: %s)\n", action,
                  Median(samples), Max(samples), Max(samples) < 50 ? "met" : "missed");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_bench: %s\n", DesktopHost::ErrorText(e).c_str());
    return 1;
  }
  w.host.reset();
  vcl::Application->ProcessMessages();
  platform::SetRegistryFile(std::nullopt);
  w.installation.reset();
  benchmark::Shutdown();
  return 0;
}
