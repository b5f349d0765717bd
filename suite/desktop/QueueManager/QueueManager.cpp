/*
 * Opens the report designer window for an OpenReport call and exposes that call through a dispatch
 * object. OpenDesigner needs a QApplication, opens the server database, resolves the job with
 * FindDesignJob, and hands both to a new TfrmReportDesigner that deletes itself when closed. The
 * window is then fitted to its screen. TQueueManager wraps OpenDesigner: it turns each EOpenReport
 * into its numeric code and keeps the reason for the LastError property until the next call.
 */
#include "suite/desktop/QueueManager/QueueManager.h"

#include <QApplication>
#include <QScreen>
#include <algorithm>
#include <iostream>

#include "suite/desktop/QueueManager/DesignJob.h"
#include "suite/desktop/QueueManager/ReportDesigner.h"
#include "suite/db/ServerConfig.h"
#include "suite/db/Text.h"

namespace queuemanager {

using platform::Variant;
using suitedb::U8;

namespace {

// The window, once shown, within the available area of its screen: its
// designed size is larger than a small screen, whose edges would hide the
// title bar's close button and the bottom row of buttons.
void FitToScreen(QWidget* window) {
  // Without a screen or with an empty available area, the window is left as placed.
  const QScreen* screen = window->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  if (area.isEmpty()) return;
  // The difference between frame and client sizes is the decorations, which the shrunk client size
  // must leave room for.
  const QSize frame = window->frameGeometry().size() - window->size();
  const QSize size = window->size().boundedTo(area.size() - frame);
  if (size != window->size()) window->resize(size);
  const QRect placed = window->frameGeometry();
  // Each coordinate is clamped so the whole frame lies inside the area: with area left 0 and width
  // 1280, a 1000-wide frame at x 500 moves to x 280.
  window->move(std::clamp(placed.x(), area.left(), area.left() + area.width() - placed.width()),
               std::clamp(placed.y(), area.top(), area.top() + area.height() - placed.height()));
}

}  // namespace

TfrmReportDesigner* OpenDesigner(const Variant& args) {
  // The cast gives null when the instance is only a core or GUI application, so no widget could be
  // shown.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw EOpenReport(kNoDesktop, U8(u8"这个程序没有可以显示报表设计的桌面"));
  // The optional lets the database be opened inside the try, so only opening failures become
  // kNoDatabase; FindDesignJob's refusals pass through with their own codes.
  std::optional<suitedb::Database> db;
  try {
    db.emplace(suitedb::OpenServerDatabase());
  } catch (const std::exception& e) {
    throw EOpenReport(kNoDatabase, U8(u8"无法开启数据库：") + e.what());
  }
  TDesignJob job = FindDesignJob(*db, args);
  // The database moves into the window, which keeps it for its lifetime.
  auto* window = new TfrmReportDesigner(std::move(job), std::move(*db));
  // Once closed, the window deletes itself, so the returned pointer must not be kept past its
  // close.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
  // Fitting comes after show, since the frame geometry includes decorations only once the window
  // is shown.
  FitToScreen(window);
  window->raise();
  window->activateWindow();
  return window;
}

namespace {

class TQueueManager : public platform::AutoObject {
 public:
  TQueueManager() : AutoObject("QueueManagerC.Class1") {
    AddMethod("OpenReport", 1, 1, [this](std::vector<Variant>& a) {
      // Cleared first so that LastError always describes the latest call, empty after a success.
      error_.clear();
      try {
        OpenDesigner(a[0]);
        return Variant(int32_t{kOpened});
      } catch (const EOpenReport& e) {
        error_ = e.what();
        std::cerr << "QueueManagerC: OpenReport: " << error_ << "\n";
        return Variant(int32_t{e.Code});
      }
    });
    // The stored UTF-8 reason is converted to the client's text each time it is read.
    AddProperty(
        "LastError", [this] { return suitedb::ToClient(error_); }, nullptr);
  }

 private:
  std::string error_;  // UTF-8
};

}  // namespace

platform::DispatchPtr NewQueueManager() { return std::make_shared<TQueueManager>(); }

}  // namespace queuemanager
