#include "suite/desktop/DesktopHost/MyReports.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "outside/ReportViewer.h"
#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/WindowTable.h"

namespace DesktopHost {

namespace {

using F = TfrmMyReports;

// clang-format off
const WindowTable::Part<F> kParts[] = {
    // part, parent, caption, place, hint, settings, handlers, tab order
    {VK_PART(F, pnlBottom), "", nullptr, {0, 0, 780, 60}, nullptr,
     {"Align=alBottom", "BevelOuter=bvNone"}},
    {VK_PART(F, btnOpen), "pnlBottom", "打开报表(Enter)", {8, 7, 112, 25}, nullptr, {},
     {VK_ON(F, OnClick, btnOpenClick)}, 1},
    {VK_PART(F, btnWeb), "pnlBottom", "打开网页(Ctrl+Enter)", {126, 7, 136, 25}, nullptr, {},
     {VK_ON(F, OnClick, btnWebClick)}, 2},
    {VK_PART(F, btnExcel), "pnlBottom", "打开 Excel", {268, 7, 90, 25}, nullptr, {},
     {VK_ON(F, OnClick, btnExcelClick)}, 3},
    {VK_PART(F, btnRefresh), "pnlBottom", "刷新(F5)", {364, 7, 80, 25}, nullptr, {},
     {VK_ON(F, OnClick, btnRefreshClick)}, 4},
    {VK_PART(F, btnClose), "pnlBottom", "关闭(Esc)", {450, 7, 80, 25}, nullptr, {},
     {VK_ON(F, OnClick, btnCloseClick)}, 5},
    {VK_PART(F, btnResend), "pnlBottom", "重发失败", {536, 7, 80, 25}, nullptr, {},
     {VK_ON(F, OnClick, btnResendClick)}, 6},
    {VK_PART(F, btnPause), "pnlBottom", "暂停/继续(&P)", {622, 7, 92, 25}, nullptr, {},
     {VK_ON(F, OnClick, btnPauseClick)}, 7},
    {VK_PART(F, btnDeliveries), "pnlBottom", "投递(&D)", {720, 7, 56, 25}, nullptr, {},
     {VK_ON(F, OnClick, btnDeliveriesClick)}, 8},
    {VK_PART(F, lblStatus), "pnlBottom", "", {8, 38, 768, 16}},
    {VK_PART(F, grRows), "", nullptr, {}, nullptr, {"Align=alClient"},
     {VK_ON(F, OnDblClick, grRowsDblClick)}, 0},
};

const TListWindow::TColumn kColumns[] = {
    {"作业", 70},      {"程序", 140}, {"提交时间", 118}, {"第几次", 46},
    {"预定时间", 118}, {"状态", 150}, {"结束时间", 118}, {"说明", 120},
};
// clang-format on

// A run's status in words, with how its notices went when it has any.
std::string RunStatusText(const TRunInfo& run) {
  std::string text = RunStatusWord(run.Status);
  if (run.Notices == 0) return text;
  text += "，" + std::to_string(run.Delivered) + "/" + std::to_string(run.Notices) + " 已送达";
  if (run.FailedNotices > 0) text += "，" + std::to_string(run.FailedNotices) + " 失败";
  return text;
}

// A moment to the minute: "yyyy-mm-dd hh:nn".
std::string Minute(const std::string& moment) { return moment.substr(0, 16); }

// A system's text (UTF-8) as the window shows it (GB).
std::string GbText(const std::string& utf8) {
  return platform::WideToBytes(platform::Utf8ToWide(utf8), platform::CP_GBK);
}

}  // namespace

const vcl::TClassInfo* TfrmMyReports::StaticClassInfo() {
  using P = vcl::PropBuilder<TfrmMyReports>;
  static const vcl::TClassInfo info(
      "TfrmMyReports", TListWindow::StaticClassInfo(), {},
      {
          P::PublishedMethod<&TfrmMyReports::btnOpenClick>("btnOpenClick"),
          P::PublishedMethod<&TfrmMyReports::btnWebClick>("btnWebClick"),
          P::PublishedMethod<&TfrmMyReports::btnResendClick>("btnResendClick"),
          P::PublishedMethod<&TfrmMyReports::btnExcelClick>("btnExcelClick"),
          P::PublishedMethod<&TfrmMyReports::btnPauseClick>("btnPauseClick"),
          P::PublishedMethod<&TfrmMyReports::btnDeliveriesClick>("btnDeliveriesClick"),
      });
  return &info;
}

TfrmMyReports::TfrmMyReports(vcl::TComponent* owner, std::shared_ptr<TReportLink> link)
    : TListWindow(owner), link_(std::move(link)) {
  SetName("frmMyReports");
  SetCaption("我的报表");
  SetBounds(10, 96, 800, 420);
  WindowTable::Build(*this, kParts);
  Start(kColumns);
}

std::vector<TListWindow::TRow> TfrmMyReports::FetchRows() {
  const std::vector<TJobInfo> jobs = link_->Jobs();
  std::vector<TEntry> entries;
  std::vector<TRow> rows;
  for (const TJobInfo& job : jobs) {
    const std::string program = job.ProgramCode + " " + job.ProgramName;
    const std::string number = job.JobId.substr(0, 8);
    if (job.Runs.empty()) {
      entries.push_back({job.JobId, job.Status, TRunInfo{}});
      rows.push_back(
          {job.JobId,
           {number, program, Minute(job.CreatedAt), "", "", JobStatusWord(job.Status), "", ""}});
      continue;
    }
    for (const TRunInfo& run : job.Runs) {
      entries.push_back({job.JobId, job.Status, run});
      rows.push_back({job.JobId + "#" + std::to_string(run.RunNo),
                      {number, program, Minute(job.CreatedAt), std::to_string(run.RunNo),
                       Minute(run.DueAt), RunStatusText(run), Minute(run.EndedAt), run.Message}});
    }
  }
  entries_ = std::move(entries);
  jobs_ = jobs.size();
  runnerHint_.clear();
  const bool waiting = std::any_of(jobs.begin(), jobs.end(), [](const TJobInfo& job) {
    return job.Runs.empty() ? job.Status == "Q"
                            : std::any_of(job.Runs.begin(), job.Runs.end(),
                                          [](const TRunInfo& run) { return run.Status == "W"; });
  });
  if (waiting) {
    // What waits runs only while a runner works; a server that cannot say
    // gives no hint.
    int silence = 0;
    try {
      silence = link_->RunnerSilence();
    } catch (const std::exception&) {
      silence = 0;
    }
    if (silence < 0)
      runnerHint_ = "没有见过作业执行程序运行";
    else if (silence >= kRunnerMissedAfter)
      runnerHint_ = "作业执行程序已 " + std::to_string(silence / 60) + " 分钟没有运行";
  }
  return rows;
}

std::string TfrmMyReports::Summary() const {
  const std::string count = jobs_ == 0 ? "没有作业" : std::to_string(jobs_) + " 个作业";
  return runnerHint_.empty() ? count : count + "；" + runnerHint_;
}

void TfrmMyReports::OpenEntry(int index, bool alternate) {
  if (alternate)
    OpenOutput(index, ".html", "没有网页 (HTML) 文件。");
  else
    OpenOutput(index, ".pdf", "没有报表 (PDF) 文件。");
}

void TfrmMyReports::OpenOutput(int index, const char* extension, const char* missing) {
  const TEntry& entry = entries_[static_cast<size_t>(index)];
  const std::string which = "作业 " + entry.JobId.substr(0, 8);
  if (entry.Run.RunNo == 0) return Tell(which + " 还没有执行。");
  const std::string run = which + " 第 " + std::to_string(entry.Run.RunNo) + " 次执行";
  if (entry.Run.Outputs.empty()) return Tell(run + "没有输出文件。");
  const std::optional<std::string> file = OutputWithExtension(entry.Run, extension);
  if (!file) return Tell(run + missing);
  std::string why;
  const std::optional<std::string> local =
      link_->OutputHere(entry.JobId, entry.Run.RunNo, *file, why);
  if (!local) return Tell(why, true);
  if (!Outside::ShowReportFile(*local, &why))
    Tell("无法打开：" + *file + "\r\n" + GbText(why), true);
}

void TfrmMyReports::btnOpenClick(vcl::TObject*) {
  const int index = CurrentIndex();
  if (index >= 0) OpenEntry(index, false);
}

void TfrmMyReports::btnWebClick(vcl::TObject*) {
  const int index = CurrentIndex();
  if (index >= 0) OpenEntry(index, true);
}

void TfrmMyReports::btnResendClick(vcl::TObject*) {
  const int index = CurrentIndex();
  if (index < 0) return;
  const TEntry& entry = entries_[static_cast<size_t>(index)];
  const std::string run =
      "作业 " + entry.JobId.substr(0, 8) + " 第 " + std::to_string(entry.Run.RunNo) + " 次执行";
  if (entry.Run.RunNo == 0 || entry.Run.FailedNotices == 0)
    return Tell((entry.Run.RunNo == 0 ? "作业 " + entry.JobId.substr(0, 8) : run) +
                "没有发送失败的通知。");
  int count = 0;
  try {
    count = link_->ResendFailed(entry.JobId, entry.Run.RunNo);
  } catch (const std::exception& e) {
    return Tell("无法重发通知：" + run + "\r\n" + e.what(), true);
  }
  RefreshRows(false);
  Tell(run + "的 " + std::to_string(count) + " 个通知将重新发送。");
}

void TfrmMyReports::btnExcelClick(vcl::TObject*) {
  const int index = CurrentIndex();
  if (index >= 0) OpenOutput(index, ".xlsx", "没有 Excel 工作簿 (.xlsx)。");
}

void TfrmMyReports::btnPauseClick(vcl::TObject*) {
  const int index = CurrentIndex();
  if (index < 0) return;
  const TEntry entry = entries_[static_cast<size_t>(index)];
  std::string refused;
  try {
    refused =
        entry.JobStatus == "P" ? link_->ResumeSeries(entry.JobId) : link_->PauseSeries(entry.JobId);
  } catch (const std::exception& e) {
    refused = std::string("无法连接服务器：") + e.what();
  }
  if (!refused.empty()) Tell(refused, true);
  RefreshRows(false);
}

void TfrmMyReports::btnDeliveriesClick(vcl::TObject*) {
  const int index = CurrentIndex();
  if (index < 0) return;
  const TEntry& entry = entries_[static_cast<size_t>(index)];
  const std::string run =
      "作业 " + entry.JobId.substr(0, 8) + " 第 " + std::to_string(entry.Run.RunNo) + " 次执行";
  if (entry.Run.RunNo == 0 || entry.Run.Notices == 0)
    return Tell((entry.Run.RunNo == 0 ? "作业 " + entry.JobId.substr(0, 8) + " 还没有执行" : run) +
                "没有通知。");
  std::string text = run + "的通知：";
  try {
    for (const std::string& line : link_->Deliveries(entry.JobId, entry.Run.RunNo))
      text += "\r\n" + line;
  } catch (const std::exception& e) {
    return Tell("无法读取通知：" + run + "\r\n" + e.what(), true);
  }
  Tell(text);
}

}  // namespace DesktopHost
