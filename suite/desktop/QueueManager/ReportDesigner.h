#pragma once

// The report designer: a window on a job's prepared data in which the user
// chooses and orders the columns of the goods-receipt list, gives them
// captions and widths, names the report, groups the lines and chooses the
// totals, sees the first page of the report file and the web page change as
// they go, and saves the layout for the company or for themselves.

#include <QImage>
#include <QWidget>
#include <functional>
#include <map>

#include "suite/server/PVQR82S/ReportLayout.h"
#include "suite/desktop/QueueManager/DesignJob.h"
#include "suite/db/Database.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTextBrowser;

namespace queuemanager {

class TfrmReportDesigner : public QWidget {
 public:
  /* Opens on Job's prepared data in Db with the layout the job's user now
     gets (their own, else the company's, else the standard one). */
  TfrmReportDesigner(TDesignJob job, suitedb::Database db, QWidget* parent = nullptr);
  ~TfrmReportDesigner() override;

  /* The layout as the controls now say it. */
  const pvqr82s::TReportLayout& Layout() const { return layout_; }
  /* True while the layout differs from what was last loaded or saved. */
  bool Modified() const { return layout_ != saved_; }
  /* Saves the layout for the user (OnlyMe) or the company; false, with
     the reason in the status line, when it could not be saved. The
     company's layout is saved only for a caller (identity::CurrentCaller)
     with the design role; any other is told so and the refusal recorded. */
  bool Save();
  /* Removes the saved layout of the chosen owner and shows the one that
     then applies; the company's, only for a caller with the design role. */
  void RestoreStandard();

  /* The preview of the report file's first page and the web page, made
     from the first kPreviewRows rows of the prepared data. */
  const QImage& PreviewPage() const { return page_; }
  const std::string& PreviewHtml() const { return html_; }
  QString Status() const;
  static constexpr int kPreviewRows = 200;

  /* Asks whether to save a modified layout when the window closes:
     QMessageBox::Yes, No or Cancel. Tests put their answer here. */
  std::function<int()> AskSave;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build();
  void Show(const pvqr82s::TReportLayout& layout);
  void ColumnChosen();
  void Move(int by);
  void Changed();
  void Preview();
  void Say(const QString& text, bool error = false);

  TDesignJob job_;
  suitedb::Database db_;
  pvqr82s::TReportInfo info_;  // the job's header, conditions and footer
  pvqr82s::TReportLayout layout_, saved_;
  std::map<pvqr82s::TField, std::pair<std::string, int>> columnText_;  // caption, width
  bool showing_ = false;  // controls filled by code, not by the user
  QImage page_;
  std::string html_;

  QListWidget* lstColumns = nullptr;
  QPushButton *btnUp = nullptr, *btnDown = nullptr;
  QLineEdit *edCaption = nullptr, *edTitle = nullptr;
  QSpinBox* spWidth = nullptr;
  QComboBox* cbGrouping = nullptr;
  QCheckBox *chkSubtotals = nullptr, *chkTotals = nullptr, *chkWorkbook = nullptr,
            *chkOnlyMe = nullptr;
  QPushButton *btnSave = nullptr, *btnStandard = nullptr, *btnClose = nullptr;
  QLabel *imgPage = nullptr, *lblStatus = nullptr;
  QTextBrowser* txtHtml = nullptr;
};

}  // namespace queuemanager
