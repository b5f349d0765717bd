/*
 * Provides a PDF viewer window built on QPdfDocument and QPdfView. It has toolbar actions for
 * save-as, print, page stepping, zoom and find. Every page change goes through the view's page
 * navigator. Its currentPageChanged signal drives UpdatePageBox, so the 1-based page box always
 * matches the 0-based current page. Open resets the find state, FindNext keeps lastFind_ and
 * lastHit_ between calls to continue searching, and SaveAs and Print both work from path_ and the
 * loaded document.
 */
#include "suite/desktop/ReportViewer/ReportViewer.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>

namespace reportviewer {

namespace {
// Each zoom step multiplies or divides the factor by 1.25, so zooming in once and then out once
// returns exactly to the start.
constexpr qreal kZoomStep = 1.25;
// What a window manager's frame may add around the window: borders and a
// title bar.
const QSize kFrameAllowance(16, 40);
}

TReportViewer::TReportViewer(QWidget* parent)
    : QMainWindow(parent),
      document_(new QPdfDocument(this)),
      view_(new QPdfView(this)),
      pageBox_(new QSpinBox(this)),
      pageCount_(new QLabel(this)),
      findBox_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("报表查看"));
  view_->setDocument(document_);
  view_->setPageMode(QPdfView::PageMode::MultiPage);
  view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  setCentralWidget(view_);

  QToolBar* bar = addToolBar(QStringLiteral("报表"));
  bar->setObjectName(QStringLiteral("tools"));
  QAction* save = bar->addAction(QStringLiteral("另存为"), this, [this] {
    const QString target = QFileDialog::getSaveFileName(
        this, QStringLiteral("另存为"), QFileInfo(path_).fileName(), QStringLiteral("PDF (*.pdf)"));
    if (!target.isEmpty()) SaveAs(target);
  });
  save->setShortcut(QKeySequence::SaveAs);
  QAction* print = bar->addAction(QStringLiteral("打印"), this, [this] { Print(true); });
  print->setShortcut(QKeySequence::Print);
  bar->addSeparator();
  QAction* previous =
      bar->addAction(QStringLiteral("上一页"), this, [this] { GoToPage(CurrentPage() - 1); });
  previous->setShortcut(QKeySequence(Qt::Key_PageUp));
  pageBox_->setMinimum(1);
  pageBox_->setAccessibleName(QStringLiteral("页"));
  bar->addWidget(pageBox_);
  bar->addWidget(pageCount_);
  QAction* next =
      bar->addAction(QStringLiteral("下一页"), this, [this] { GoToPage(CurrentPage() + 1); });
  next->setShortcut(QKeySequence(Qt::Key_PageDown));
  // The page box is 1-based and GoToPage is 0-based, hence the - 1.
  connect(pageBox_, &QSpinBox::editingFinished, this, [this] { GoToPage(pageBox_->value() - 1); });
  bar->addSeparator();
  zoomOut_ = bar->addAction(QStringLiteral("缩小"), this, [this] {
    // The view is switched to Custom mode first; in FitToWidth mode the view sets the factor
    // itself, so a factor set by the user would not stick.
    view_->setZoomMode(QPdfView::ZoomMode::Custom);
    view_->setZoomFactor(view_->zoomFactor() / kZoomStep);
  });
  zoomOut_->setShortcut(QKeySequence::ZoomOut);
  zoomIn_ = bar->addAction(QStringLiteral("放大"), this, [this] {
    view_->setZoomMode(QPdfView::ZoomMode::Custom);
    view_->setZoomFactor(view_->zoomFactor() * kZoomStep);
  });
  zoomIn_->setShortcut(QKeySequence::ZoomIn);
  bar->addAction(QStringLiteral("适合宽度"), this,
                 [this] { view_->setZoomMode(QPdfView::ZoomMode::FitToWidth); });
  bar->addSeparator();
  findBox_->setPlaceholderText(QStringLiteral("查找"));
  findBox_->setClearButtonEnabled(true);
  findBox_->setMaximumWidth(180);
  bar->addWidget(findBox_);
  connect(findBox_, &QLineEdit::returnPressed, this, [this] {
    const int page = FindNext(findBox_->text());
    statusBar()->showMessage(page < 0 ? QStringLiteral("找不到“%1”").arg(findBox_->text())
                                      : QStringLiteral("第 %1 页").arg(page + 1));
  });
  QAction* find = new QAction(this);
  find->setShortcut(QKeySequence::Find);
  connect(find, &QAction::triggered, this, [this] {
    findBox_->setFocus();
    findBox_->selectAll();
  });
  addAction(find);
  connect(view_->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
          [this] { UpdatePageBox(); });
  // The status line is there from the start, so that the first message
  // does not shrink the pages under the reader's eyes; the window keeps to
  // the screen, frame included, on a screen smaller than its usual size.
  statusBar()->setSizeGripEnabled(true);
  QSize size(1000, 720);
  // Example: an available area of 1280×720 minus the 16×40 allowance gives 1264×680, which bounds
  // the 1000×720 default to 1000×680.
  if (const QScreen* screen = this->screen())
    size = size.boundedTo(screen->availableGeometry().size() - kFrameAllowance);
  resize(size);
}

TReportViewer::~TReportViewer() {
  // The document closes as a child of the window, after this object is gone:
  // nothing of it may call back here.
  disconnect(view_->pageNavigator(), nullptr, this, nullptr);
  view_->setDocument(nullptr);
}

bool TReportViewer::Open(const QString& path) {
  const QPdfDocument::Error error = document_->load(path);
  if (error != QPdfDocument::Error::None) {
    statusBar()->showMessage(QStringLiteral("无法打开 %1").arg(path));
    return false;
  }
  path_ = path;
  // Find state belongs to the previous file; clearing it makes the next search start from the
  // current page.
  lastFind_.clear();
  lastHit_ = -1;
  setWindowTitle(QStringLiteral("%1 - 报表查看").arg(QFileInfo(path).fileName()));
  // The box's minimum is 1, so an empty document still gets a maximum of 1.
  pageBox_->setMaximum(std::max(1, document_->pageCount()));
  pageCount_->setText(QStringLiteral(" / %1 ").arg(document_->pageCount()));
  UpdatePageBox();
  return true;
}

int TReportViewer::PageCount() const { return document_->pageCount(); }

int TReportViewer::CurrentPage() const { return view_->pageNavigator()->currentPage(); }

void TReportViewer::GoToPage(int page) {
  if (document_->pageCount() == 0) return;
  // Example: with 5 pages, 9 becomes 4 and -1 becomes 0. The jump keeps the current zoom.
  page = std::clamp(page, 0, document_->pageCount() - 1);
  view_->pageNavigator()->jump(page, QPointF(), view_->pageNavigator()->currentZoom());
  UpdatePageBox();
}

void TReportViewer::UpdatePageBox() {
  // Blocks the box's signals while code sets the value, so only the user's edits act as
  // navigation.
  const QSignalBlocker block(pageBox_);
  pageBox_->setValue(CurrentPage() + 1);
}

int TReportViewer::FindNext(const QString& text) {
  const int count = document_->pageCount();
  if (text.isEmpty() || count == 0) return -1;
  // From the page after the last hit of the same text (else the current
  // page), page by page, wrapping round once.
  const int start = text == lastFind_ && lastHit_ >= 0 ? lastHit_ + 1 : CurrentPage();
  lastFind_ = text;
  for (int i = 0; i < count; ++i) {
    const int page = (start + i) % count;
    if (!document_->getAllText(page).text().contains(text, Qt::CaseInsensitive)) continue;
    lastHit_ = page;
    GoToPage(page);
    return page;
  }
  // A miss clears the last hit, so the next search for that text starts from the current page
  // again.
  lastHit_ = -1;
  return -1;
}

bool TReportViewer::SaveAs(const QString& path) {
  // The target is removed first because QFile::copy does not overwrite an existing file.
  QFile::remove(path);
  const bool saved = QFile::copy(path_, path);
  statusBar()->showMessage(saved ? QStringLiteral("已存为 %1").arg(path)
                                 : QStringLiteral("无法存为 %1").arg(path));
  return saved;
}

bool TReportViewer::Print(bool ask) {
  QPrinter printer(QPrinter::HighResolution);
  // Landscape is set before the dialog, so the user sees it as the default and can still change
  // it.
  printer.setPageOrientation(QPageLayout::Landscape);
  printer.setDocName(QFileInfo(path_).fileName());
  if (ask) {
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return false;
  }
  QPainter painter;
  if (!painter.begin(&printer)) {
    statusBar()->showMessage(QStringLiteral("无法打印：没有可用的打印机"));
    return false;
  }
  for (int page = 0; page < document_->pageCount(); ++page) {
    if (page > 0) printer.newPage();
    const QRect target = painter.viewport();
    const QSizeF points = document_->pagePointSize(page);
    // Each page is fitted into the printer's viewport keeping its aspect ratio, then rendered at
    // exactly that pixel size and drawn from the top-left corner.
    const QSize size = points.scaled(target.size(), Qt::KeepAspectRatio).toSize();
    painter.drawImage(QRect(target.topLeft(), size), document_->render(page, size));
  }
  painter.end();
  return true;
}

}  // namespace reportviewer
