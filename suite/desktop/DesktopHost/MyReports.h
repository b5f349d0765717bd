#pragma once

#include <memory>
#include <string>
#include <vector>

#include "suite/desktop/DesktopHost/ListWindow.h"
#include "suite/desktop/DesktopHost/ReportLink.h"

namespace DesktopHost {

/* "我的报表": the logged-in user's jobs, one row per run, newest first (a
   job without a run yet is one row): 作业 (the job's number), 程序, 提交时间,
   第几次, 预定时间, 状态 (in words), 结束时间, 说明. Enter, a double click or
   打开报表 shows the run's report file (PDF) in the report viewer; Ctrl+Enter
   or 打开网页 its web page (HTML) in the browser, 打开 Excel its workbook
   (.xlsx) in the system's program for it (Outside::ShowReportFile).
   An output whose recorded file is not on this machine (a run of another
   machine sharing the database) is fetched from the server's copy
   (TReportLink::FetchOutput) into a file named after it in the system
   user's own folder under the temporary folder, replacing one there, and
   that file is shown. A run without that output, or whose file the server
   keeps no copy of either, says so in a message.
   暂停/继续 (Alt+P) pauses the series of the current row's periodic job, or
   lets a paused one go on (TReportLink::PauseSeries, ResumeSeries), and
   reads the rows again; the server's refusal is said in a message.
   While something waits, the status line says when no job runner has been
   seen working for kRunnerMissedAfter seconds.
   A run that tells others of its end says in 状态 how many of its notices
   were delivered and how many failed ("完成，2/3 已送达，1 失败");
   重发失败 sends the failed ones of the current run again (the server's
   ResendFailed) and reads the rows again. */
class TfrmMyReports : public TListWindow {
  VCL_CLASS_INFO()
 public:
  TfrmMyReports(vcl::TComponent* owner, std::shared_ptr<TReportLink> link);

  static constexpr int kRunnerMissedAfter = 120;

  vcl::TButton* btnOpen = nullptr;
  vcl::TButton* btnWeb = nullptr;
  vcl::TButton* btnExcel = nullptr;
  vcl::TButton* btnRefresh = nullptr;
  vcl::TButton* btnClose = nullptr;
  vcl::TButton* btnResend = nullptr;
  vcl::TButton* btnPause = nullptr;
  vcl::TButton* btnDeliveries = nullptr;

  void btnOpenClick(vcl::TObject* sender);
  void btnWebClick(vcl::TObject* sender);
  void btnResendClick(vcl::TObject* sender);
  void btnExcelClick(vcl::TObject* sender);
  void btnPauseClick(vcl::TObject* sender);
  void btnDeliveriesClick(vcl::TObject* sender);

 protected:
  std::vector<TRow> FetchRows() override;
  std::string Summary() const override;
  void OpenEntry(int index, bool alternate) override;

 private:
  struct TEntry {
    std::string JobId;
    std::string JobStatus;
    TRunInfo Run;  // RunNo 0: the job has no run yet
  };
  // Shows the run's output of Extension, fetched from the server's copy
  // when it is not on this machine; Missing completes the message when the
  // run has none.
  void OpenOutput(int index, const char* extension, const char* missing);
  std::shared_ptr<TReportLink> link_;
  std::vector<TEntry> entries_;
  size_t jobs_ = 0;
  std::string runnerHint_;  // "" while a runner works or nothing waits
};

}  // namespace DesktopHost
