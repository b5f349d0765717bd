#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "suite/desktop/DesktopHost/ListWindow.h"
#include "suite/desktop/DesktopHost/ReportLink.h"

namespace DesktopHost {

/* "我的消息": the logged-in user's messages, newest first: 状态 (未读 or
   已读), 时间, 标题, 内容, 作业, 第几次; the status line counts the unread.
   Enter, a double click or 打开 opens the message's link (the run's output,
   through Outside::ShowReportFile; a message without one shows its text)
   and marks it read; 标为已读 (Alt+R) only marks it. OnRead runs after a message
   was marked read. */
class TfrmMyMessages : public TListWindow {
  VCL_CLASS_INFO()
 public:
  TfrmMyMessages(vcl::TComponent* owner, std::shared_ptr<TReportLink> link);

  vcl::TButton* btnOpen = nullptr;
  vcl::TButton* btnRead = nullptr;
  vcl::TButton* btnRefresh = nullptr;
  vcl::TButton* btnClose = nullptr;

  std::function<void()> OnRead;

  void btnOpenClick(vcl::TObject* sender);
  void btnReadClick(vcl::TObject* sender);

 protected:
  std::vector<TRow> FetchRows() override;
  std::string Summary() const override;
  void OpenEntry(int index, bool alternate) override;
  /* Alt+R: 标为已读 (the button's accelerator, also where the key does not
     reach the button first). */
  bool OwnKey(vcl::Word key, vcl::TShiftState shift) override;

 private:
  /* Marks the message read at the server and shows it; false (said in a
     message) when the server refused. */
  bool MarkRead(const TMessageInfo& message);
  std::shared_ptr<TReportLink> link_;
  std::vector<TMessageInfo> messages_;
};

}  // namespace DesktopHost
