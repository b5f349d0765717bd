#include "suite/desktop/DesktopHost/ListWindow.h"

#include <QTimer>
#include <algorithm>
#include <exception>

#include "platform/core/CodePage.h"
#include "platform/vcl/Dialogs.h"
#include "suite/desktop/DesktopHost/PluginHost.h"

namespace DesktopHost {

namespace {
int g_refreshInterval = 5000;
}  // namespace

const vcl::TClassInfo* TListWindow::StaticClassInfo() {
  using P = vcl::PropBuilder<TListWindow>;
  static const vcl::TClassInfo info(
      "TListWindow", vcl::TForm::StaticClassInfo(), {},
      {
          P::PublishedMethod<&TListWindow::FormKeyDown>("FormKeyDown"),
          P::PublishedMethod<&TListWindow::FormClose>("FormClose"),
          P::PublishedMethod<&TListWindow::grRowsDblClick>("grRowsDblClick"),
          P::PublishedMethod<&TListWindow::btnRefreshClick>("btnRefreshClick"),
          P::PublishedMethod<&TListWindow::btnCloseClick>("btnCloseClick"),
      });
  return &info;
}

int TListWindow::RefreshInterval() { return g_refreshInterval; }
void TListWindow::SetRefreshInterval(int ms) { g_refreshInterval = std::max(1, ms); }

TListWindow::TListWindow(vcl::TComponent* owner) : TForm(owner) {
  // Texts are GB bytes whatever the system code page is.
  Font()->SetCharset(platform::GB2312_CHARSET);
  Font()->SetHeight(-12);
  SetKeyPreview(true);
  OnKeyDown = vcl::MakeEvent<&TListWindow::FormKeyDown>(this);
  OnClose = vcl::MakeEvent<&TListWindow::FormClose>(this);
}

TListWindow::~TListWindow() = default;

void TListWindow::Start(std::span<const TColumn> columns) {
  grRows->SetColCount(static_cast<int>(columns.size()));
  grRows->SetFixedCols(0);
  grRows->SetRowCount(2);
  grRows->SetFixedRows(1);
  grRows->SetDefaultRowHeight(20);
  grRows->SetOptions(vcl::GridOption(vcl::goFixedVertLine) | vcl::GridOption(vcl::goFixedHorzLine) |
                     vcl::GridOption(vcl::goVertLine) | vcl::GridOption(vcl::goHorzLine) |
                     vcl::GridOption(vcl::goRowSelect));
  for (size_t c = 0; c < columns.size(); ++c) {
    grRows->SetCells(static_cast<int>(c), 0, columns[c].Caption);
    grRows->SetColWidths(static_cast<int>(c), columns[c].Width);
  }
  SetActiveControl(grRows);
  RefreshRows(false);
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(g_refreshInterval);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] {
    // A window on its way out reads nothing more.
    if (vcl::IsLiveComponent(this) && !Disposed()) RefreshRows(false);
  });
  timer_->start();
}

void TListWindow::Tell(const std::string& text, bool warning) {
  vcl::MessageDlg(text, warning ? vcl::mtWarning : vcl::mtInformation,
                  vcl::MsgDlgButtons({vcl::mbOK}));
}

void TListWindow::RefreshRows(bool told) {
  std::vector<TRow> rows;
  try {
    rows = FetchRows();
  } catch (const std::exception& e) {
    const std::string reason = "无法读取：" + ErrorText(e);
    lblStatus->SetCaption(reason);
    if (told) vcl::MessageDlg(reason, vcl::mtError, vcl::MsgDlgButtons({vcl::mbOK}));
    return;
  }
  const int current = CurrentIndex();
  const std::string key = current >= 0 ? rows_[static_cast<size_t>(current)].Key : "";
  rows_ = std::move(rows);
  ShowRows(key);
  lblStatus->SetCaption(Summary());
}

void TListWindow::ShowRows(const std::string& keepKey) {
  const int columns = grRows->ColCount();
  // A grid keeps one row below its header: an empty list shows it blank.
  grRows->SetRowCount(std::max<int>(2, static_cast<int>(rows_.size()) + 1));
  for (int c = 0; c < columns; ++c) grRows->SetCells(c, 1, "");
  int keep = -1;
  for (size_t r = 0; r < rows_.size(); ++r) {
    const TRow& row = rows_[r];
    for (int c = 0; c < columns; ++c)
      grRows->SetCells(c, static_cast<int>(r) + 1,
                       c < static_cast<int>(row.Cells.size()) ? row.Cells[static_cast<size_t>(c)]
                                                              : std::string());
    if (!keepKey.empty() && row.Key == keepKey) keep = static_cast<int>(r);
  }
  if (keep >= 0) grRows->SetRow(keep + 1);
}

int TListWindow::CurrentIndex() const {
  if (rows_.empty()) return -1;
  return std::clamp(grRows->Row() - 1, 0, static_cast<int>(rows_.size()) - 1);
}

void TListWindow::FormKeyDown(vcl::TObject*, vcl::Word& key, vcl::TShiftState shift) {
  if (OwnKey(key, shift)) {
    key = 0;
  } else if (key == vcl::VK_F5 && shift == 0) {
    key = 0;
    RefreshRows(true);
  } else if (key == vcl::VK_ESCAPE && shift == 0) {
    key = 0;
    Close();
  } else if (key == vcl::VK_RETURN && (shift == 0 || shift == vcl::ssCtrl) &&
             ActiveControl() == grRows) {
    key = 0;
    const int index = CurrentIndex();
    if (index >= 0) OpenEntry(index, shift == vcl::ssCtrl);
  }
}

void TListWindow::grRowsDblClick(vcl::TObject*) {
  const int index = CurrentIndex();
  if (index >= 0) OpenEntry(index, false);
}

void TListWindow::btnRefreshClick(vcl::TObject*) { RefreshRows(true); }

void TListWindow::btnCloseClick(vcl::TObject*) { Close(); }

void TListWindow::FormClose(vcl::TObject*, vcl::TCloseAction& action) {
  if (timer_) timer_->stop();
  action = vcl::caFree;
}

}  // namespace DesktopHost
