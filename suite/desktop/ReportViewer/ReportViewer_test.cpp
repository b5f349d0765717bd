// The report viewer on a goods-receipt list written by the work library:
// pages, find, zoom and save-as.

#include "suite/desktop/ReportViewer/ReportViewer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QPdfView>
#include <QScreen>
#include <QStatusBar>

#include "suite/server/PVQR82S/ReceiptJob.h"
#include "suite/db/test/TestInstallation.h"

namespace reportviewer {
namespace {

TEST(ReportViewerTest, ShowsTheReportsPagesFindsTextZoomsAndSavesACopy) {
  suitedb::TestInstallation install(VK_BIN_DIR);
  suitedb::Database db = install.Open();
  pvqr82s::TReceiptConditions conditions;
  conditions.Approval = 4;
  conditions.Closing = 3;
  pvqr82s::TReportInfo info;
  info.Company = "Demo";
  info.Title = "Goods receipts";
  info.Conditions = pvqr82s::ConditionWords(conditions, "/");
  const std::string path = install.Folder() + "report.pdf";
  const int pages = pvqr82s::WritePdf(path, info, conditions, db);
  ASSERT_GT(pages, 2);

  TReportViewer viewer;
  // Whatever the screen, the window and its status line fit on it whole.
  const QRect screen = viewer.screen()->availableGeometry();
  EXPECT_LE(viewer.width(), screen.width());
  EXPECT_LE(viewer.height(), screen.height());
  EXPECT_FALSE(viewer.Open(QString::fromStdString(install.Folder() + "missing.pdf")));
  ASSERT_TRUE(viewer.Open(QString::fromStdString(path)));
  viewer.show();
  EXPECT_TRUE(viewer.statusBar()->isVisible());
  EXPECT_GE(viewer.statusBar()->height(), viewer.statusBar()->sizeHint().height());
  EXPECT_LE(viewer.statusBar()->geometry().bottom(), viewer.rect().bottom());
  EXPECT_EQ(viewer.PageCount(), pages);
  EXPECT_EQ(viewer.CurrentPage(), 0);
  viewer.GoToPage(2);
  EXPECT_EQ(viewer.CurrentPage(), 2);
  viewer.GoToPage(pages + 5);  // past the end: the last page
  EXPECT_EQ(viewer.CurrentPage(), pages - 1);

  // The currency totals are on the last page; a text nowhere is not found.
  viewer.GoToPage(0);
  EXPECT_EQ(viewer.FindNext(QStringLiteral("合计")), pages - 1);
  EXPECT_EQ(viewer.CurrentPage(), pages - 1);
  EXPECT_EQ(viewer.FindNext(QStringLiteral("no such text")), -1);

  const qreal before = viewer.View()->zoomFactor();
  viewer.ZoomInAction()->trigger();
  EXPECT_GT(viewer.View()->zoomFactor(), before);

  const QString copy = QString::fromStdString(install.Folder() + "copy.pdf");
  ASSERT_TRUE(viewer.SaveAs(copy));
  QFile a(QString::fromStdString(path)), b(copy);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
}

}  // namespace
}  // namespace reportviewer
