#include "suite/desktop/DesktopHost/Screenshot.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace DesktopHost {

namespace {

// The visible top-level windows painted over the screen's background, for
// platforms whose screen cannot be read back.
QImage PaintWindows(QScreen* screen) {
  QImage image(screen->geometry().size(), QImage::Format_RGB32);
  image.fill(QColor(0x3a, 0x6e, 0xa5));
  QPainter painter(&image);
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->isMinimized()) continue;
    painter.drawPixmap(window->geometry().topLeft(), window->grab());
  }
  return image;
}

}  // namespace

bool SaveScreenshot(const std::string& file, std::string& error) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    error = "no screen";
    return false;
  }
  QApplication::processEvents();
  QImage image;
  if (QGuiApplication::platformName() != "offscreen") image = screen->grabWindow(0).toImage();
  if (image.isNull()) image = PaintWindows(screen);
  if (!image.save(QString::fromStdString(file), "PNG")) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}

bool ShownAsDrawn(QWidget* window, bool& checked, std::string& why) {
  checked = false;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !window || QGuiApplication::platformName() == "offscreen") return true;
  checked = true;
  const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint at = window->mapToGlobal(QPoint(0, 0));
  qsizetype differing = 0;
  // Each round lets the window system map, expose and show what was
  // painted; a window that is shown right needs one or two.
  for (int round = 0; round < 20; ++round) {
    QGuiApplication::sync();
    QApplication::processEvents();
    const QImage shown = screen->grabWindow(0, at.x(), at.y(), drawn.width(), drawn.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (shown.size() != drawn.size()) {
      why = "the screen holds no area of the window's size";
      return false;
    }
    // A shade of difference is the pointer hovering a button, not a window
    // left unpainted.
    const auto apart = [](QRgb a, QRgb b) {
      return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                       std::abs(qBlue(a) - qBlue(b))}) > 32;
    };
    differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        if (apart(drawn.pixel(x, y), shown.pixel(x, y))) ++differing;
    if (differing == 0) return true;
  }
  why = std::to_string(differing) + " of " + std::to_string(drawn.width() * drawn.height()) +
        " pixels differ from what the window draws";
  return false;
}

}  // namespace DesktopHost
