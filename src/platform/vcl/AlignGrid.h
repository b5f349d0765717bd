#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Grids.h"

namespace vcl {

/* How a column's cells are edited. */
enum TCellEditor : uint8_t {
  ceText,        // a line edit
  ceEditButton,  // a line edit with a button at its right (OnEditButtonClick)
  cePickList,    // a drop-down list of the column's PickList
  ceCheckBox     // a check box; the cell holds CheckedValue or UncheckedValue
};

enum TCellAlignment : uint8_t { caLeft, caCenter, caRight };

/* Asked for the hint of a cell under the mouse: Hint starts as the cell's
   own hint (or the grid's); CanShow false shows none. */
using TShowHintCellEvent =
    TEvent<TObject*, int /*ACol*/, int /*ARow*/, std::string& /*Hint*/, bool& /*CanShow*/>;

/* A string grid with per-column editors, alignments and item lists, and
   per-cell hints. Editors apply to the cells of non-fixed rows while
   goEditing is set. A check-box cell shows a box checked when its text is
   the column's checked value; the user toggles it with a click or Space,
   which stores the checked or unchecked value (and calls OnSetEditText).
   OnEditButtonClick runs for the button of an edit-button cell, and when
   code calls EditButtonClick. */
class TStringAlignGrid : public TStringGrid {
  VCL_CLASS_INFO()
 public:
  explicit TStringAlignGrid(TComponent* owner);
  ~TStringAlignGrid() override;

  TCellEditor ColEditor(int col) const;
  void SetColEditor(int col, TCellEditor editor);
  /* The items of a column's drop-down list (assign them, then
     SetColEditor(col, cePickList)). */
  TStrings* PickList(int col);
  std::string CheckedValue(int col) const;
  std::string UncheckedValue(int col) const;
  void SetCheckValues(int col, const std::string& checked, const std::string& unchecked);
  TCellAlignment AlignCol(int col) const;
  void SetAlignCol(int col, TCellAlignment alignment);
  /* A cell's own hint ("" when it has none). */
  std::string HintCell(int col, int row) const;
  void SetHintCell(int col, int row, const std::string& hint);
  /* The hint shown for a cell: its own, else the grid's, as
     OnShowHintCell leaves it; "" when none is shown. */
  std::string CellHintShown(int col, int row);
  /* Whether a check-box cell is checked (its text is the checked value). */
  bool CellChecked(int col, int row) const;
  /* Runs OnEditButtonClick as the button of the current cell does. */
  void EditButtonClick();

  TNotifyEvent OnEditButtonClick;
  TShowHintCellEvent OnShowHintCell;

  QWidget* CreateCellEditor(QWidget* parent, int col, int row) override;
  void WriteCellEditor(QWidget* editor, const std::string& value) override;
  std::string ReadCellEditor(const QWidget* editor) const override;
  std::string HintAt(int x, int y) override;

 protected:
  void ShowItem(QTableWidgetItem* item, int col, int row) const override;
  std::string ItemValue(const QTableWidgetItem* item) const override;
  void SizeChanged(int oldCols, int oldRows) override;

 private:
  struct Column {
    TCellEditor editor = ceText;
    TCellAlignment alignment = caLeft;
    std::unique_ptr<TStringList> pickList = std::make_unique<TStringList>();
    std::string checked = "Y";
    std::string unchecked = "N";
  };
  Column& ColumnAt(int col);
  const Column* FindColumn(int col) const;
  bool EditsAsCheckBox(int col, int row) const;

  std::vector<Column> columns_;
  std::vector<std::vector<std::string>> hints_;  // [row][col]
};

}  // namespace vcl
