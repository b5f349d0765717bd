// The program window as the desktop host opens it, measured in one process
// against a replica of it made of plain Qt widgets:
//   - the window: from Execute to the window shown with its first page
//     active and the page-change step done (PVQR82C.dll loaded by path, its
//     controller driven as vkdesk drives it, on a default installation
//     written by scripts/install.sh into a temporary folder, the server
//     object in process);
//   - the replica: a QDialog with the same tree of widgets of Qt's own
//     classes (the nearest class Qt provides for each widget), with the same
//     places, texts, items, pages and fonts, built and shown the same way
//     (shown, each tab widget on the window's page, the focus where the
//     window has it, events processed). It is generated from the window as
//     it opens in this run (its record is written beside the program as
//     window_bench-current.widgets or -compat.widgets), so it follows the
//     window as it changes; both must have the same number of widgets.
// The two open in turns (A B A B ...) over several rounds, so that load on
// the machine falls on both alike; for each the min and the median of the
// round medians are printed, wall and this thread's processor time, for the
// whole open and for its two steps (building: Execute or the replica's
// construction; showing: the show with the events it causes), and the ratio
// window / replica against the goal <= 1.3 (median), judged on wall and on
// processor time.
// Then user actions on the open window, each with the messages it causes
// processed: a key (Enter in the print date, moving the focus), a click (on
// the scheme list) and a page change (Ctrl+Tab); goal: each under 50 ms.
//
// Usage: window_bench [--compat] [--rounds R] [--opens N] [Google Benchmark
// options] (5 rounds of 20 opens each by default). Headless
// (QT_QPA_PLATFORM=offscreen) unless QT_QPA_PLATFORM is set.

#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QDialog>
#include <QPixmapCache>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/WindowBenchSupport.h"
#include "bench/WindowReplica.h"
#include "platform/core/Registry.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Simulate.h"
#include "suite/db/test/TestProcesses.h"
#include "suite/desktop/DesktopHost/PluginHost.h"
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

// The steps of one kind of open, each run's milliseconds.
struct Steps {
  std::vector<double> total, totalCpu, build, buildCpu, show, showCpu;
};

void Note(Steps& steps, const Start& start, const Start& built) {
  const Start end;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  steps.total.push_back(ms(start.wall, end.wall));
  steps.totalCpu.push_back(end.cpu - start.cpu);
  steps.build.push_back(ms(start.wall, built.wall));
  steps.buildCpu.push_back(built.cpu - start.cpu);
  steps.show.push_back(ms(built.wall, end.wall));
  steps.showCpu.push_back(end.cpu - built.cpu);
}

int WindowWidgets() { return CountWidgets(Window()->Handle()); }

// The measured parts of each open, kept out of line so that a profiler can
// collect by their names (valgrind --toggle-collect='*OpenedWindow*').
[[gnu::noinline]] void OpenedWindow(Steps& steps) {
  const Start start;
  if (world->host->Execute(5) != 0) throw std::runtime_error("Execute failed");
  const Start built;
  world->host->Show(false);
  vcl::Application->ProcessMessages();
  Note(steps, start, built);
}

void OpenWindowMeasured(Steps& steps, int widgets) {
  OpenedWindow(steps);
  if (!ShownOnFirstPage(Window())) throw std::runtime_error("window not on its first page");
  if (WindowWidgets() != widgets)
    throw std::runtime_error("the window has " + std::to_string(WindowWidgets()) +
                             " widgets, its record " + std::to_string(widgets));
  CloseWindow();
}

// What ProcessMessages does, in Qt's own calls.
void ProcessEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents();
}

[[gnu::noinline]] Replica OpenedReplica(const WidgetDump& dump, Steps& steps) {
  const Start start;
  Replica replica = BuildReplica(dump);
  const Start built;
  ShowReplica(replica, dump);
  ProcessEvents();
  Note(steps, start, built);
  return replica;
}

// The component layer turns Qt's pixmap cache off for the whole process;
// a program of plain Qt widgets has it, and the style's group box frames
// (a picture read from Qt's resources) would be read again at every paint
// without it.
constexpr int kQtPixmapCacheLimit = 10240;  // Qt's own default, in kilobytes

void OpenReplicaMeasured(const WidgetDump& dump, Steps& steps) {
  const int layerLimit = QPixmapCache::cacheLimit();
  QPixmapCache::setCacheLimit(kQtPixmapCacheLimit);
  Replica replica = OpenedReplica(dump, steps);
  if (const int widgets = CountWidgets(replica.window.get()); widgets != dump.widgetCount)
    throw std::runtime_error("the replica has " + std::to_string(widgets) +
                             " widgets, the window " + std::to_string(dump.widgetCount));
  replica.window.reset();
  ProcessEvents();
  QPixmapCache::setCacheLimit(layerLimit);
}

// Min and median of the rounds' medians.
struct Spread {
  double min = 0, median = 0;
};

Spread OfRounds(const std::vector<std::vector<double>>& rounds) {
  std::vector<double> medians;
  for (const auto& round : rounds) medians.push_back(Median(round));
  return {medians.empty() ? 0 : *std::min_element(medians.begin(), medians.end()), Median(medians)};
}

struct Rounds {
  std::vector<std::vector<double>> total, totalCpu, build, buildCpu, show, showCpu;
  void Add(const Steps& s) {
    total.push_back(s.total);
    totalCpu.push_back(s.totalCpu);
    build.push_back(s.build);
    buildCpu.push_back(s.buildCpu);
    show.push_back(s.show);
    showCpu.push_back(s.showCpu);
  }
};

void PrintLine(const char* what, const std::vector<std::vector<double>>& wall,
               const std::vector<std::vector<double>>& cpu) {
  const Spread w = OfRounds(wall), c = OfRounds(cpu);
  std::printf("%-34s %9.3f %9.3f %9.3f %9.3f\n", what, w.min, w.median, c.min, c.median);
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

// The window and its replica, opened in turns.
void CompareWithReplica(const WidgetDump& dump, int rounds, int opens) {
  Rounds window, replica;
  for (int round = 0; round < rounds; ++round) {
    Steps a, b;
    for (int i = 0; i < opens; ++i) {
      OpenWindowMeasured(a, dump.widgetCount);
      OpenReplicaMeasured(dump, b);
    }
    window.Add(a);
    replica.Add(b);
  }
  std::printf("%d rounds of %d opens each, window and replica in turns; ms, of the round medians\n",
              rounds, opens);
  std::printf("%-34s %9s %9s %9s %9s\n", "", "wall min", "median", "cpu min", "median");
  PrintLine("window, Execute to first page", window.total, window.totalCpu);
  PrintLine("  building (Execute)", window.build, window.buildCpu);
  PrintLine("  showing, events", window.show, window.showCpu);
  PrintLine("replica of plain Qt widgets", replica.total, replica.totalCpu);
  PrintLine("  building", replica.build, replica.buildCpu);
  PrintLine("  showing, events", replica.show, replica.showCpu);
  const Spread w = OfRounds(window.total), r = OfRounds(replica.total);
  const Spread wc = OfRounds(window.totalCpu), rc = OfRounds(replica.totalCpu);
  // Wall time also holds what other processes took of the core; processor
  // time does not, and is the steadier of the two on a busy machine.
  const double ratio = Ratio(w.median, r.median), cpuRatio = Ratio(wc.median, rc.median);
  auto verdict = [](double x) { return x > 0 && x <= 1.3 ? "met" : "missed"; };
  std::printf("%-34s %9.2f %9.2f %9.2f %9.2f  (goal <= 1.3, median: wall %s, cpu %s)\n",
              "window / replica", Ratio(w.min, r.min), ratio, Ratio(wc.min, rc.min), cpuRatio,
              verdict(ratio), verdict(cpuRatio));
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

BENCHMARK(BM_KeyEnter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_ClickSchemeList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_PageChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// The value of "--name N" among the arguments; Fallback without one.
int Option(int argc, char** argv, std::string_view name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == name) return std::max(1, std::atoi(argv[i + 1]));
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const bool compat = StartWindowBenchmark(argc, argv);
  const int rounds = Option(argc, argv, "--rounds", 5);
  const int opens = Option(argc, argv, "--opens", 20);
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
    // database file are loaded once per process. The replica is read from
    // that window.
    OpenWindow();
    const WidgetDump dump = DumpWidgetTree(Window()->Handle());
    CloseWindow();
    WriteWidgetDump(dump, platform::ProgramFolder() + "window_bench-" +
                              (compat ? "compat" : "current") + ".widgets");
    {
      Steps warm;
      OpenReplicaMeasured(dump, warm);
    }

    benchmark::RunSpecifiedBenchmarks();

    std::printf("\n%s build, platform %s; widgets: window %d, replica %d\n",
                compat ? "compatibility" : "current", qPrintable(QGuiApplication::platformName()),
                dump.widgetCount, dump.widgetCount);
    CompareWithReplica(dump, rounds, opens);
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
