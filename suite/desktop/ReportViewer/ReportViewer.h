#pragma once

// The suite's report viewer: a report file (PDF) shown page by page, with
// page navigation, zoom, find, print and save-as.

#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QPdfDocument;
class QPdfView;
class QSpinBox;

namespace reportviewer {

class TReportViewer : public QMainWindow {
 public:
  explicit TReportViewer(QWidget* parent = nullptr);
  ~TReportViewer() override;

  /* Opens a report file; false (and the reason in the status bar) when it
     cannot be read. */
  bool Open(const QString& path);

  int PageCount() const;
  int CurrentPage() const;  // 0-based
  void GoToPage(int page);
  /* Shows the next page holding Text (ignoring case), from the page after
     the last hit, wrapping round; the page, or -1 when no page holds it. */
  int FindNext(const QString& text);
  /* Writes a copy of the open file to Path. */
  bool SaveAs(const QString& path);
  /* Prints every page on the printer (through its dialog when Ask). */
  bool Print(bool ask);

  QPdfView* View() const { return view_; }
  QAction* ZoomInAction() const { return zoomIn_; }
  QAction* ZoomOutAction() const { return zoomOut_; }

 private:
  void UpdatePageBox();
  QPdfDocument* document_;
  QPdfView* view_;
  QSpinBox* pageBox_;
  QLabel* pageCount_;
  QLineEdit* findBox_;
  QAction *zoomIn_, *zoomOut_;
  QString path_, lastFind_;
  int lastHit_ = -1;
};

}  // namespace reportviewer
