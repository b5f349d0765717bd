#include "suite/desktop/DesktopHost/MyMessages.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "outside/ReportViewer.h"
#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/WindowTable.h"
#include "suite/desktop/DesktopHost/PluginHost.h"

namespace DesktopHost {

namespace {

using F = TfrmMyMessages;

// clang-format off
const WindowTable::Part<F> kParts[] = {
    // part, parent, caption, place, hint, settings, handlers, tab order
    {VK_PART(F, pnlBottom), "", nullptr, {0, 0, 780, 38}, nullptr,
     {"Align=alBottom", "BevelOuter=bvNone"}},
    {VK_PART(F, btnOpen), "pnlBottom", "打开(Enter)", {8, 7, 100, 25}, nullptr, {},
     {VK_ON(F, OnClick, btnOpenClick)}, 1},
    {VK_PART(F, btnRead), "pnlBottom", "标为已读(&R)", {114, 7, 100, 25}, nullptr, {},
     {VK_ON(F, OnClick, btnReadClick)}, 2},
    {VK_PART(F, btnRefresh), "pnlBottom", "刷新(F5)", {220, 7, 80, 25}, nullptr, {},
     {VK_ON(F, OnClick, btnRefreshClick)}, 3},
    {VK_PART(F, btnClose), "pnlBottom", "关闭(Esc)", {306, 7, 80, 25}, nullptr, {},
     {VK_ON(F, OnClick, btnCloseClick)}, 4},
    {VK_PART(F, lblStatus), "pnlBottom", "", {398, 12, 380, 16}},
    {VK_PART(F, grRows), "", nullptr, {}, nullptr, {"Align=alClient"},
     {VK_ON(F, OnDblClick, grRowsDblClick)}, 0},
};

const TListWindow::TColumn kColumns[] = {
    {"状态", 44}, {"时间", 118}, {"标题", 200}, {"内容", 260}, {"作业", 70}, {"第几次", 46},
};
// clang-format on

// A system's text (UTF-8) as the window shows it (GB).
std::string GbText(const std::string& utf8) {
  return platform::WideToBytes(platform::Utf8ToWide(utf8), platform::CP_GBK);
}

}  // namespace

const vcl::TClassInfo* TfrmMyMessages::StaticClassInfo() {
  using P = vcl::PropBuilder<TfrmMyMessages>;
  static const vcl::TClassInfo info(
      "TfrmMyMessages", TListWindow::StaticClassInfo(), {},
      {
          P::PublishedMethod<&TfrmMyMessages::btnOpenClick>("btnOpenClick"),
          P::PublishedMethod<&TfrmMyMessages::btnReadClick>("btnReadClick"),
      });
  return &info;
}

TfrmMyMessages::TfrmMyMessages(vcl::TComponent* owner, std::shared_ptr<TReportLink> link)
    : TListWindow(owner), link_(std::move(link)) {
  SetName("frmMyMessages");
  SetCaption("我的消息");
  SetBounds(30, 110, 760, 380);
  WindowTable::Build(*this, kParts);
  Start(kColumns);
}

std::vector<TListWindow::TRow> TfrmMyMessages::FetchRows() {
  std::vector<TMessageInfo> messages = link_->Messages();
  std::vector<TRow> rows;
  for (const TMessageInfo& m : messages)
    rows.push_back({std::to_string(m.Seq),
                    {m.Read ? "已读" : "未读", m.CreatedAt.substr(0, 16), m.Title, m.Body,
                     m.JobId.substr(0, 8), m.RunNo > 0 ? std::to_string(m.RunNo) : ""}});
  messages_ = std::move(messages);
  return rows;
}

std::string TfrmMyMessages::Summary() const {
  if (messages_.empty()) return "没有消息";
  const auto unread =
      std::count_if(messages_.begin(), messages_.end(), [](const auto& m) { return !m.Read; });
  return "未读 " + std::to_string(unread) + " 条，共 " + std::to_string(messages_.size()) + " 条";
}

bool TfrmMyMessages::MarkRead(const TMessageInfo& message) {
  if (message.Read) return true;
  std::string refusal;
  try {
    refusal = link_->MarkRead(message.Seq);
  } catch (const std::exception& e) {
    refusal = ErrorText(e);
  }
  if (!refusal.empty()) {
    Tell("无法标为已读：" + refusal, true);
    return false;
  }
  RefreshRows(false);
  if (OnRead) OnRead();
  return true;
}

void TfrmMyMessages::OpenEntry(int index, bool /*alternate*/) {
  // Copied: marking it read reads the list anew.
  const TMessageInfo message = messages_[static_cast<size_t>(index)];
  MarkRead(message);
  if (message.Link.empty()) {
    Tell(message.Title + (message.Body.empty() ? "" : "\r\n\r\n" + message.Body));
    return;
  }
  std::string why;
  const std::optional<std::string> local =
      link_->OutputHere(message.JobId, message.RunNo, message.Link, why);
  if (!local) return Tell(why, true);
  if (!Outside::ShowReportFile(*local, &why))
    Tell("无法打开：" + message.Link + "\r\n" + GbText(why), true);
}

bool TfrmMyMessages::OwnKey(vcl::Word key, vcl::TShiftState shift) {
  if (key != 'R' || shift != vcl::ssAlt) return false;
  btnReadClick(btnRead);
  return true;
}

void TfrmMyMessages::btnOpenClick(vcl::TObject*) {
  const int index = CurrentIndex();
  if (index >= 0) OpenEntry(index, false);
}

void TfrmMyMessages::btnReadClick(vcl::TObject*) {
  const int index = CurrentIndex();
  if (index < 0) return;
  const TMessageInfo message = messages_[static_cast<size_t>(index)];
  MarkRead(message);
}

}  // namespace DesktopHost
