// vkview FILE [--page N] [--screenshot PNG]: the suite's report viewer. With
// --screenshot the window is shown on page N, saved as a picture and
// closed (for documentation).

#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "suite/desktop/ReportViewer/ReportViewer.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = QApplication::arguments();
  args.removeFirst();
  QString file, screenshot;
  int page = 1;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--screenshot") && i + 1 < args.size())
      screenshot = args[++i];
    else if (args[i] == QStringLiteral("--page") && i + 1 < args.size())
      page = args[++i].toInt();
    else
      file = args[i];
  }
  if (file.isEmpty()) {
    std::fprintf(stderr, "usage: vkview FILE.pdf [--page N] [--screenshot PNG]\n");
    return 2;
  }
  reportviewer::TReportViewer viewer;
  if (!viewer.Open(file)) {
    std::fprintf(stderr, "vkview: cannot open %s\n", file.toLocal8Bit().constData());
    return 1;
  }
  viewer.show();
  viewer.GoToPage(page - 1);
  if (!screenshot.isEmpty()) {
    QTimer::singleShot(800, &viewer, [&] {
      viewer.grab().save(screenshot);
      QApplication::quit();
    });
  }
  return QApplication::exec();
}
