#include "outside/ReportViewer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <cstdlib>

namespace Outside {

namespace {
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

bool ShowReportFile(const std::string& path) {
  if (Opener()) return Opener()(path);
  const QString file = QString::fromLocal8Bit(path.c_str());
  if (const char* program = std::getenv("VK_REPORT_OPENER"); program && *program) {
    if (std::string(program) == "none") return true;
    return QProcess::startDetached(QString::fromLocal8Bit(program), {file});
  }
  if (file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
    return QProcess::startDetached(ViewerProgram(), {file});
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

}  // namespace Outside
