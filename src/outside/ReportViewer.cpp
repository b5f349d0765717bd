/*
 * Opens a report output file for the user by trying openers in a fixed order: a function installed
 * through SetReportOpener, then the program named in VK_REPORT_OPENER, then a choice by extension
 * (the vkview viewer for ".pdf", OpenUrl for ".xlsx", otherwise the browser object with OpenUrl as
 * fallback). Every branch either returns true at once or leaves a reason, and an empty reason at
 * the end also counts as success.
 */
#include "outside/ReportViewer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <cstdlib>

#include "outside/Automation.h"
#include "platform/core/Launch.h"

namespace Outside {

namespace {
// A function-local static is built on first use, so SetReportOpener works even if it is called
// before other statics exist; it starts out empty.
std::function<bool(const std::string&)>& Opener() {
  static std::function<bool(const std::string&)> opener;
  return opener;
}

// The viewer beside the running program, else on the search path.
QString ViewerProgram() {
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/vkview");
  return QFileInfo(beside).isExecutable() ? beside : QStringLiteral("vkview");
}
}  // namespace

void SetReportOpener(std::function<bool(const std::string&)> opener) {
  Opener() = std::move(opener);
}

bool ShowReportFile(const std::string& path, std::string* why) {
  std::string reason;
  if (Opener()) {
    if (Opener()(path)) return true;
    reason = "no viewer for " + path;
  } else if (const char* program = std::getenv("VK_REPORT_OPENER"); program && *program) {
    // "none" reports success without starting anything.
    if (std::string(program) == "none") return true;
    reason = platform::StartDetached({program, path});
  } else if (QString::fromLocal8Bit(path.c_str())
                 .endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
    reason = platform::StartDetached({ViewerProgram().toLocal8Bit().toStdString(), path});
  } else if (QString::fromLocal8Bit(path.c_str())
                 .endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
    // A workbook is for the desktop's spreadsheet program, not a browser.
    OpenUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(path.c_str())).toString().toStdString(),
            &reason);
  } else {
    // The browser is tried first; its error text is kept so that, if OpenUrl fails too, both
    // reasons reach the user as "browser; opener".
    const std::string url =
        QUrl::fromLocalFile(QString::fromLocal8Bit(path.c_str())).toString().toStdString();
    std::string browser;
    try {
      Navigate(CreateBrowser(), url);
      return true;
    } catch (const std::exception& e) {
      browser = e.what();
    }
    if (OpenUrl(url, &reason)) return true;
    reason = browser + "; " + reason;
  }
  // StartDetached and OpenUrl leave the reason empty when they succeed, so an empty string means a
  // viewer started; the ".xlsx" branch relies on this alone, since OpenUrl's return value is not
  // checked there.
  if (reason.empty()) return true;
  if (why) *why = reason;
  return false;
}

}  // namespace Outside
