// The preview of the runs to come on the job window's periodic page: one
// refresh of 20 runs of a weekly series with 4 date-range conditions that
// move with each run (the list and its end line made afresh from the page,
// RefreshPreview), against computing the same runs and moved dates
// directly (the series read from the same request, its first run and
// PeriodSeries::Upcoming; no page read, no list filled). The two take turns
// in each round, so that load on the machine falls on both alike. At the
// end the minimum and median of each and the ratio of the medians are
// printed; the goal is a refresh within 50 ms.
//
// Usage: preview_bench [--rounds N] (default 200). Headless
// (QT_QPA_PLATFORM=offscreen) unless QT_QPA_PLATFORM is set. The window is
// made without a host or a server: the page computes alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/BtChkBox.h"
#include "controls/SelectPnl.h"
#include "controls/VkSpin.h"
#include "jobs/BaseOpt.h"
#include "platform/core/DateTime.h"
#include "platform/vcl/Forms.h"
#include "runtime/JobRequest.h"
#include "runtime/PeriodDates.h"
#include "runtime/PeriodSeries.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::VarArrayOf;
using platform::Variant;

constexpr int kConditions = 4;
constexpr int kRuns = 20;

// A job window with four date ranges on its first page.
class TBenchWindow : public BaseOpt::TfrmBaseOpt {
 public:
  explicit TBenchWindow(vcl::TComponent* owner) : TfrmBaseOpt(owner) {
    SetName("frmPvqBench");
    for (int i = 0; i < kConditions; ++i) {
      SelectPnl::TSelectPanel* panel =
          vcl::MakeControl<SelectPnl::TSelectPanel>(this, Name(i), tsOption1);
      panel->SetBounds(8, 8 + 50 * i, 353, 45);
      panel->SetTabOrder(i);
      panel->edBegin()->SetText("2024/01/01");
      panel->edFinal()->SetText("2024/01/31");
      panels_.push_back(panel);
    }
  }
  static std::string Name(int i) { return "sp0" + std::to_string(i + 1); }

  void RegisterFields() override {
    TfrmBaseOpt::RegisterFields();
    std::string names;
    for (int i = 0; i < kConditions; ++i) names += (i ? "," : "") + Name(i);
    RegisterDateFields(names);
    SetConditionCount(kConditions);
  }
  bool FillConditionCaptions(Variant& captions, int own) override {
    for (int i = 0; i < kConditions; ++i)
      captions[i + 1] = VarArrayOf({Variant("日期 " + std::to_string(i + 1)), Variant(Name(i))});
    return TfrmBaseOpt::FillConditionCaptions(captions, own);
  }
  bool FillConditionValues(Variant& values, int own) override {
    for (int i = 0; i < kConditions; ++i)
      DateRangeValue(panels_[i]->edBegin()->Text(), panels_[i]->edFinal()->Text(), values, i + 1);
    return TfrmBaseOpt::FillConditionValues(values, own);
  }

  /* Periodic mode on, weekly on Monday without end, each range over the
     week before the run. */
  void Prepare() {
    // As Initialize leaves it: the print date is the one condition of the
    // framework's own.
    ReservedConditions = 1;
    RegisterFields();
    PeriodPageFresh = true;
    btnPeriod->SetDown(true);
    btnPeriodClick(btnPeriod);
    rdoEveryWeek->SetChecked(true);
    cboDayofWeek->SetItemIndex(1);
    sePreviewCount->SetValue(kRuns);
    for (int i = 0; i < kConditions; ++i) {
      cbocondition->SetItemIndex(i);
      cboconditionChange(cbocondition);
      spChangeDate_B->Click();
      seDay_B1Enter(seDay_B2);
      seDay_B2->SetText("-7");
      spChangeDate_E->Click();
      seDay_E2->SetText("-1");
    }
  }

  using TfrmBaseOpt::PreviewRequest;
  using TfrmBaseOpt::RefreshPreview;

 private:
  std::vector<SelectPnl::TSelectPanel*> panels_;
};

struct Samples {
  std::vector<double> ms;
  double Min() const { return *std::min_element(ms.begin(), ms.end()); }
  double Median() const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

template <class F>
double Time(F&& f) {
  const Clock::time_point start = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 200;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: preview_bench [--rounds N]\n");
      return 2;
    }
  }
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  vcl::Application->Initialize(qtArgc, argv);
  try {
    TBenchWindow* window = vcl::Create<TBenchWindow>(nullptr);
    window->Prepare();
    // The same series computed directly: from the request the page makes,
    // once, outside the measurement.
    const Variant request = window->PreviewRequest();
    window->RefreshPreview();
    if (window->lvPreview->Items()->Count() != kRuns) {
      std::fprintf(stderr, "preview_bench: the preview shows %d runs, not %d (%s)\n",
                   window->lvPreview->Items()->Count(), kRuns,
                   window->lblPreviewEnd->Caption().c_str());
      return 1;
    }
    Samples refresh, direct;
    size_t made = 0;
    for (int round = 0; round < rounds; ++round) {
      refresh.ms.push_back(Time([&] { window->RefreshPreview(); }));
      direct.ms.push_back(Time([&] {
        const std::optional<PeriodSeries::TSeries> series = PeriodSeries::ReadSeries(request);
        const std::string firstDate =
            PeriodDates::NextPeriodDate(series->StartDate, series->Schedule);
        const PeriodSeries::TUpcoming upcoming =
            PeriodSeries::Upcoming(*series, *PeriodSeries::FirstRun(*series, firstDate, 0),
                                   request[JobRequest::kValues], kRuns);
        made += upcoming.Runs.size();
      }));
    }
    if (made != static_cast<size_t>(rounds) * kRuns) {
      std::fprintf(stderr, "preview_bench: the direct computation made %zu runs\n", made);
      return 1;
    }
    std::printf("preview refresh, %d runs, %d moving conditions (%d rounds)\n", kRuns, kConditions,
                rounds);
    std::printf("  refresh:  min %.3f ms, median %.3f ms\n", refresh.Min(), refresh.Median());
    std::printf("  direct:   min %.3f ms, median %.3f ms\n", direct.Min(), direct.Median());
    std::printf("  ratio of the medians (refresh / direct): %.2f\n",
                refresh.Median() / direct.Median());
    std::printf("  goal: refresh within 50 ms: %s\n", refresh.Median() <= 50 ? "met" : "NOT met");
    window->Release();
    vcl::Application->ProcessMessages();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "preview_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
