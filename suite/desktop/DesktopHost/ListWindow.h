#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

class QTimer;

namespace DesktopHost {

/* A host window listing the user's rows from the server (the reports, the
   messages): a grid with one header row and one row per entry, a bottom bar
   of buttons and a status line. Its parts come from the descendant's window
   table (platform/vcl/WindowTable.h), which makes grRows, pnlBottom and
   lblStatus. The rows are read again every RefreshInterval() ms while the
   window is open and with F5; Enter, Ctrl+Enter and a double click open the current row, Esc
   closes the window, which frees itself. */
class TListWindow : public vcl::TForm {
  VCL_CLASS_INFO()
 public:
  struct TColumn {
    const char* Caption;
    int Width;
  };
  struct TRow {
    std::string Key;                 // the same entry has the same key at every read
    std::vector<std::string> Cells;  // GB texts, one per column
  };

  ~TListWindow() override;

  vcl::TStringGrid* grRows = nullptr;
  vcl::TPanel* pnlBottom = nullptr;
  vcl::TLabel* lblStatus = nullptr;

  /* Reads the rows again and shows them, the current row staying on the
     same entry when it is still there. A failed read keeps the rows shown
     and says why in the status line; when Told (F5, the refresh button) also
     in an error message. */
  void RefreshRows(bool told);
  /* The entry of the current row, -1 when the list is empty. */
  int CurrentIndex() const;

  /* How often open windows read their rows again, in ms (5000; tests
     shorten it). Takes effect for windows made afterwards. */
  static int RefreshInterval();
  static void SetRefreshInterval(int ms);

  void FormKeyDown(vcl::TObject* sender, vcl::Word& key, vcl::TShiftState shift);
  void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);
  void grRowsDblClick(vcl::TObject* sender);
  void btnRefreshClick(vcl::TObject* sender);
  void btnCloseClick(vcl::TObject* sender);

 protected:
  explicit TListWindow(vcl::TComponent* owner);
  /* After the descendant built its parts: the grid's columns, the keys, the
     first read and the timer. */
  void Start(std::span<const TColumn> columns);

  /* The rows as the server has them now; raises with a text for the user. */
  virtual std::vector<TRow> FetchRows() = 0;
  /* The status line after a successful read. */
  virtual std::string Summary() const = 0;
  /* Opens the current entry (Index into the rows read): Alternate for
     Ctrl+Enter. */
  virtual void OpenEntry(int index, bool alternate) = 0;
  /* A key of the descendant's own, seen before the common ones; true when
     it was used. */
  virtual bool OwnKey(vcl::Word /*key*/, vcl::TShiftState /*shift*/) { return false; }

  /* An information or warning message for the user (GB text). */
  void Tell(const std::string& text, bool warning = false);
  size_t RowCount() const { return rows_.size(); }

 private:
  void ShowRows(const std::string& keepKey);
  std::vector<TRow> rows_;
  std::unique_ptr<QTimer> timer_;
};

}  // namespace DesktopHost
