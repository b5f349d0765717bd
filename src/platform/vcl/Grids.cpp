/*
 * Runs a grid control over a QTableWidget. TCustomGrid owns the counts, fixed counts, current
 * cell, sizes and options, and RefreshCells pushes all of them into the table, while ShowCurrent
 * and ShowCell push single changes. A CellDelegate installed on the table sends painting to
 * OnDrawCell through the grid canvas. It builds editors through the grid's overridable
 * CreateCellEditor, WriteCellEditor and ReadCellEditor, and tracks the one that is open. Changes
 * made in the table come back through ViewCurrentChanged and ViewEdited, which go through MoveTo
 * and SetEditText so that OnSelectCell and OnSetEditText fire. TStringGrid adds per-cell text and
 * object storage that grows on write and is trimmed on resize.
 */
#include "platform/vcl/Grids.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "platform/vcl/Internal.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

namespace {
// Names of the TGridOptions set members, used by the Options property registered in
// TCustomGrid::StaticClassInfo.
const TEnumInfo kGridOptionInfo{
    "TGridOption",
    {"goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect",
     "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving", "goEditing",
     "goTabs", "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"}};

// Exposes the protected state() and closeEditor() of the view, so the grid can ask whether an
// editor is open and close one without a hint.
class GridWidget : public QTableWidget {
 public:
  GridWidget(QWidget* parent) : QTableWidget(parent) {}
  bool Editing() const { return state() == QAbstractItemView::EditingState; }
  void Close(QWidget* editor) { closeEditor(editor, QAbstractItemDelegate::NoHint); }
};

// Draws cells through the grid's OnDrawCell and makes the editors the grid
// asks for; it knows the editor that is open.
class CellDelegate : public QStyledItemDelegate {
 public:
  CellDelegate(TCustomGrid* grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The grid is held through a TLiveRef, and every delegate method checks Get() for null before
    // using it.
    TCustomGrid* grid = grid_.Get();
    if (!grid || !grid->OnDrawCell.Assigned()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    TGridDrawState state = 0;
    if (option.state & QStyle::State_Selected) state |= gdSelected;
    if (index.column() == grid->Col() && index.row() == grid->Row()) state |= gdFocused;
    if (index.column() < grid->FixedCols() || index.row() < grid->FixedRows()) state |= gdFixed;
    // The canvas font and brush are reset from the grid for each cell, so one cell's handler
    // settings do not leak into the next. QRect right and bottom are inclusive and TRect's are
    // exclusive, hence +1: a 64-pixel cell at x 0 has r.right() 63 and is passed Right 64.
    QRect r = option.rect;
    grid->Canvas()->Font()->Assign(grid->Font());
    grid->Canvas()->Brush()->SetColor(grid->Color());
    grid->Canvas()->BeginPaint(painter);
    grid->DrawCell(index.column(), index.row(),
                   TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, state);
    grid->Canvas()->EndPaint();
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    TCustomGrid* grid = grid_.Get();
    QWidget* editor = grid ? grid->CreateCellEditor(parent, index.column(), index.row()) : nullptr;
    // own_ records whether the grid made the editor; setEditorData and setModelData use the grid's
    // read and write hooks only for such editors.
    own_ = editor != nullptr;
    if (!editor) editor = QStyledItemDelegate::createEditor(parent, option, index);
    editor_ = editor;
    cell_ = index;
    // The filter goes on the line edits found inside the editor, which is where eventFilter looks
    // for arrow keys.
    for (QLineEdit* edit : editor->findChildren<QLineEdit*>())
      edit->installEventFilter(const_cast<CellDelegate*>(this));
    return editor;
  }

  // Left at the start of the text and Right at its end (or with the whole
  // text selected) move to the cell beside, as in the platform's grid.
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* edit = qobject_cast<QLineEdit*>(object);
    TCustomGrid* grid = grid_.Get();
    if (edit && event->type() == QEvent::KeyPress && cell_.isValid() && grid) {
      auto* ke = static_cast<QKeyEvent*>(event);
      const bool left = ke->key() == Qt::Key_Left, right = ke->key() == Qt::Key_Right;
      // For text "abc" with the cursor at 3 and nothing selected, start = end = 3 = length, so
      // Right is at the edge. With all of "abc" selected (0 to 3), both keys are. The key is
      // consumed even when MoveTo refuses the neighbouring cell.
      if ((left || right) && ke->modifiers() == Qt::NoModifier) {
        const int length = static_cast<int>(edit->text().size());
        const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        const int end = edit->hasSelectedText() ? edit->selectionEnd() : start;
        const bool atEdge = right ? (start == 0 || end == start) && end == length
                                  : start == 0 && (end == 0 || end == length);
        if (atEdge) {
          grid->MoveTo(cell_.column() + (right ? 1 : -1), cell_.row());
          return true;
        }
      }
    }
    // Only the editor widget itself goes through the base delegate's filter; events on its inner
    // line edits pass on unfiltered.
    return object == editor_ ? QStyledItemDelegate::eventFilter(object, event) : false;
  }
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    // Clears the pointer at once, so Reload, Commit and Chosen stop using an editor that is being
    // destroyed.
    if (editor_ == editor) editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    TCustomGrid* grid = grid_.Get();
    if (own_ && editor == editor_ && grid)
      grid->WriteCellEditor(editor, grid->FromQtText(index.data(Qt::EditRole).toString()));
    else
      QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    TCustomGrid* grid = grid_.Get();
    if (own_ && editor == editor_ && grid)
      model->setData(index, grid->QtText(grid->ReadCellEditor(editor)), Qt::EditRole);
    else
      QStyledItemDelegate::setModelData(editor, model, index);
  }

  /* The open editor shows the cell's value again. */
  void Reload(int col, int row) {
    // Only reloads when the open editor sits on that very cell.
    if (editor_ && cell_.isValid() && cell_.column() == col && cell_.row() == row)
      setEditorData(editor_, cell_);
  }
  void Commit() {
    // commitData makes the view call setModelData, which writes into the item; the item's
    // itemChanged signal then reaches ViewEdited.
    if (editor_) emit commitData(editor_);
  }
  QWidget* Editor() const { return editor_; }
  void Chosen(QWidget* editor) {
    // A stale editor's choice is ignored; only the open one is committed.
    if (editor == editor_) emit commitData(editor);
  }

 private:
  TLiveRef<TCustomGrid> grid_;
  mutable QPointer<QWidget> editor_;
  mutable QPersistentModelIndex cell_;
  mutable bool own_ = false;
};

QTableWidget* Table(QWidget* w) { return qobject_cast<QTableWidget*>(w); }
CellDelegate* DelegateOf(QWidget* w) {
  QTableWidget* t = Table(w);
  return t ? dynamic_cast<CellDelegate*>(t->itemDelegate()) : nullptr;
}
}  // namespace

// FixedColor is an integer property with the type name "TColor", so it streams through the colour
// identifiers.
const TClassInfo* TCustomGrid::StaticClassInfo() {
  using P = PropBuilder<TCustomGrid>;
  static const TClassInfo info(
      "TCustomGrid", TCustomControl::StaticClassInfo(),
      {
          P::Integer<&TCustomGrid::ColCount, &TCustomGrid::SetColCount>("ColCount"),
          P::Integer<&TCustomGrid::DefaultColWidth, &TCustomGrid::SetDefaultColWidth>(
              "DefaultColWidth"),
          P::Integer<&TCustomGrid::DefaultRowHeight, &TCustomGrid::SetDefaultRowHeight>(
              "DefaultRowHeight"),
          P::Integer<&TCustomGrid::FixedColor, &TCustomGrid::SetFixedColor>("FixedColor", "TColor"),
          P::Integer<&TCustomGrid::FixedCols, &TCustomGrid::SetFixedCols>("FixedCols"),
          P::Integer<&TCustomGrid::FixedRows, &TCustomGrid::SetFixedRows>("FixedRows"),
          P::SetOf<&TCustomGrid::Options, &TCustomGrid::SetOptions>("Options", "TGridOptions",
                                                                    &kGridOptionInfo),
          P::Integer<&TCustomGrid::RowCount, &TCustomGrid::SetRowCount>("RowCount"),
          P::Event<&TCustomGrid::OnDrawCell>("OnDrawCell", "TDrawCellEvent"),
          P::Event<&TCustomGrid::OnGetEditText>("OnGetEditText", "TGetEditEvent"),
          P::Event<&TCustomGrid::OnSelectCell>("OnSelectCell", "TSelectCellEvent"),
          P::Event<&TCustomGrid::OnSetEditText>("OnSetEditText", "TSetEditEvent"),
      });
  return &info;
}

const TClassInfo* TCustomDrawGrid::StaticClassInfo() {
  static const TClassInfo info("TCustomDrawGrid", TCustomGrid::StaticClassInfo());
  return &info;
}

const TClassInfo* TDrawGrid::StaticClassInfo() {
  static const TClassInfo info("TDrawGrid", TCustomDrawGrid::StaticClassInfo());
  return &info;
}

const TClassInfo* TStringGrid::StaticClassInfo() {
  static const TClassInfo info("TStringGrid", TDrawGrid::StaticClassInfo());
  return &info;
}

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
  // Defaults: 320x120 bounds, a tab stop and the window colour.
  SetBounds(0, 0, 320, 120);
  SetTabStop(true);
  SetColor(clWindow);
}

void TCustomGrid::SetColCount(int n) {
  // The count is clamped to at least 1, and the fixed-count check throws before any state changes:
  // with 1 fixed column, SetColCount(0) clamps to 1 and throws. New columns get -1, which means
  // the default width.
  n = std::max(1, n);
  if (n == colCount_) return;
  if (fixedCols_ >= n)
    throw EInvalidGridOperation("Fixed column count must be less than column count");
  int old = colCount_;
  colCount_ = n;
  colWidths_.resize(static_cast<size_t>(n), -1);
  if (col_ >= n) col_ = n - 1;
  // SizeChanged receives the old counts, then the table is rebuilt.
  SizeChanged(old, rowCount_);
  RefreshCells();
}

void TCustomGrid::SetRowCount(int n) {
  n = std::max(1, n);
  if (n == rowCount_) return;
  if (fixedRows_ >= n) throw EInvalidGridOperation("Fixed row count must be less than row count");
  int old = rowCount_;
  rowCount_ = n;
  rowHeights_.resize(static_cast<size_t>(n), -1);
  if (row_ >= n) row_ = n - 1;
  SizeChanged(colCount_, old);
  RefreshCells();
}

void TCustomGrid::SetFixedCols(int n) {
  // This keeps fixed columns strictly fewer than columns. The current column is pushed out of the
  // fixed area directly, without MoveTo, so OnSelectCell does not run.
  if (n < 0 || n >= colCount_)
    throw EInvalidGridOperation("Fixed column count must be less than column count");
  fixedCols_ = n;
  if (col_ < n) col_ = n;
  RefreshCells();
}

void TCustomGrid::SetFixedRows(int n) {
  if (n < 0 || n >= rowCount_)
    throw EInvalidGridOperation("Fixed row count must be less than row count");
  fixedRows_ = n;
  if (row_ < n) row_ = n;
  RefreshCells();
}

bool TCustomGrid::SelectCell(int col, int row) {
  // can starts true, so a handler that leaves it alone allows the move.
  bool can = true;
  OnSelectCell(this, col, row, can);
  return can;
}

bool TCustomGrid::MoveTo(int col, int row) {
  // Fixed or out-of-range cells are refused without calling OnSelectCell; the current cell is
  // accepted without it.
  if (col < fixedCols_ || row < fixedRows_ || col >= colCount_ || row >= rowCount_) return false;
  if (col == col_ && row == row_) return true;
  const TLiveRef self(this);
  // On a veto, ShowCurrent puts the table back on col_ and row_, undoing a move the table had
  // already made.
  if (!SelectCell(col, row) || !self) {
    ShowCurrent();
    return false;
  }
  col_ = col;
  row_ = row;
  ShowCurrent();
  return true;
}

// Both go through MoveTo, so invalid or vetoed targets are silently ignored.
void TCustomGrid::SetCol(int col) { MoveTo(col, row_); }
void TCustomGrid::SetRow(int row) { MoveTo(col_, row); }

void TCustomGrid::SetOptions(TGridOptions options) {
  options_ = options;
  RefreshCells();
}

void TCustomGrid::SetDefaultColWidth(int w) {
  defaultColWidth_ = w;
  RefreshCells();
}

void TCustomGrid::SetDefaultRowHeight(int h) {
  defaultRowHeight_ = h;
  RefreshCells();
}

int TCustomGrid::ColWidths(int col) const {
  if (col < 0 || col >= colCount_) return 0;
  // A missing entry or -1 means the default: with a default of 64, a column set to 100 reads 100
  // and an unset one reads 64. Out-of-range columns read 0.
  int w = col < static_cast<int>(colWidths_.size()) ? colWidths_[static_cast<size_t>(col)] : -1;
  return w < 0 ? defaultColWidth_ : w;
}

void TCustomGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= colCount_) return;
  // Resizing ensures the vector covers every column before writing. Only this column of the table
  // is updated, not the whole grid.
  colWidths_.resize(static_cast<size_t>(colCount_), -1);
  colWidths_[static_cast<size_t>(col)] = width;
  if (QTableWidget* t = Table(Widget())) t->setColumnWidth(col, width);
}

int TCustomGrid::RowHeights(int row) const {
  if (row < 0 || row >= rowCount_) return 0;
  int h = row < static_cast<int>(rowHeights_.size()) ? rowHeights_[static_cast<size_t>(row)] : -1;
  return h < 0 ? defaultRowHeight_ : h;
}

void TCustomGrid::SetRowHeights(int row, int height) {
  // Same rules as SetColWidths, applied to rows.
  if (row < 0 || row >= rowCount_) return;
  rowHeights_.resize(static_cast<size_t>(rowCount_), -1);
  rowHeights_[static_cast<size_t>(row)] = height;
  if (QTableWidget* t = Table(Widget())) t->setRowHeight(row, height);
}

void TCustomGrid::SetFixedColor(TColor c) {
  fixedColor_ = c;
  RefreshCells();
}

bool TCustomGrid::EditorMode() const {
  // False before the widget exists, or when it is not a GridWidget.
  auto* t = dynamic_cast<GridWidget*>(Widget());
  return t && t->Editing();
}

void TCustomGrid::SetEditorMode(bool on) {
  QTableWidget* t = Table(Handle());
  // Does nothing without a table or without goEditing.
  if (!t || !(options_ & GridOption(goEditing))) return;
  if (on) {
    if (QTableWidgetItem* item = t->item(row_, col_)) t->editItem(item);
  } else if (EditorMode()) {
    // The value is committed before the editor is closed, so closing does not lose it.
    CommitEditor();
    if (CellDelegate* d = DelegateOf(t); d && d->Editor())
      static_cast<GridWidget*>(t)->Close(d->Editor());
  }
}

std::string TCustomGrid::GetEditText(int col, int row) {
  // Starts from the cell's text, and the handler may replace it.
  std::string value = CellText(col, row);
  OnGetEditText(this, col, row, value);
  return value;
}

void TCustomGrid::SetEditText(int col, int row, const std::string& value) {
  OnSetEditText(this, col, row, value);
}

void TCustomGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  OnDrawCell(this, col, row, rect, state);
}

// The base grid stores no text; TStringGrid overrides this.
std::string TCustomGrid::CellText(int, int) const { return {}; }

bool TCustomGrid::WantsKey(Word key, TShiftState) const {
  // Tab is claimed only with goTabs. While an editor is open only Return and Escape are claimed;
  // otherwise the navigation keys are.
  if (key == VK_TAB) return (options_ & GridOption(goTabs)) != 0;
  if (EditorMode()) return key == VK_RETURN || key == VK_ESCAPE;
  return key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT || key == VK_PRIOR ||
         key == VK_NEXT || key == VK_HOME || key == VK_END;
}

QWidget* TCustomGrid::FocusWidget() {
  QWidget* w = Handle();
  // While editing, the focused editor child is the focus target instead of the table.
  if (EditorMode())
    if (QWidget* editor = w->focusWidget(); editor && editor != w) return editor;
  return w;
}

QWidget* TCustomGrid::CreateWidget(QWidget* parentWidget) {
  auto* t = new GridWidget(parentWidget);
  // The delegate is parented to the table and goes with it. Headers are hidden, because fixed rows
  // and columns are drawn as ordinary cells.
  t->setItemDelegate(new CellDelegate(this, t));
  t->horizontalHeader()->setVisible(false);
  t->setTextElideMode(Qt::ElideNone);  // cells clip their text
  t->setWordWrap(false);
  t->verticalHeader()->setVisible(false);
  QObject::connect(t, &QTableWidget::currentCellChanged,
                   [this, self = TLiveRef(this)](int row, int col, int, int) {
                     internal::Guarded([&] {
                       if (internal::Deliverable(self)) ViewCurrentChanged(col, row);
                     });
                   });
  QObject::connect(t, &QTableWidget::itemChanged,
                   [this, self = TLiveRef(this)](QTableWidgetItem* item) {
                     internal::Guarded([&] {
                       if (internal::Deliverable(self))
                         ViewEdited(item->column(), item->row(), ItemValue(item));
                     });
                   });
  return t;
}

void TCustomGrid::InitWidget() {
  TCustomControl::InitWidget();
  // Runs after the base init, so the new table gets the counts, sizes and options.
  RefreshCells();
}

void TCustomGrid::FontChanged() {
  TCustomControl::FontChanged();
  RefreshCells();
}

void TCustomGrid::RefreshCells() {
  QTableWidget* t = Table(Widget());
  // Nothing to update before the widget exists or after disposal.
  if (!t || Disposed()) return;
  internal::QuietScope quiet;
  t->setRowCount(rowCount_);
  t->setColumnCount(colCount_);
  bool editing = options_ & GridOption(goEditing);
  for (int r = 0; r < rowCount_; ++r) {
    for (int c = 0; c < colCount_; ++c) {
      // Items are created only where missing and then reused, but every call resets each item's
      // flags, background and text, so the cost is rows × columns.
      QTableWidgetItem* item = t->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        t->setItem(r, c, item);
      }
      bool fixed = c < fixedCols_ || r < fixedRows_;
      // Fixed cells are not selectable, but their text is drawn as any other.
      Qt::ItemFlags flags = fixed ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      if (!fixed && editing) flags |= Qt::ItemIsEditable;
      item->setFlags(flags);
      item->setBackground(fixed ? QBrush(ToQColor(fixedColor_)) : QBrush());
      ShowItem(item, c, r);
    }
  }
  for (int c = 0; c < colCount_; ++c) t->setColumnWidth(c, ColWidths(c));
  for (int r = 0; r < rowCount_; ++r) t->setRowHeight(r, RowHeights(r));
  // One setting shows grid lines when either goVertLine or goHorzLine is set.
  t->setShowGrid((options_ & (GridOption(goVertLine) | GridOption(goHorzLine))) != 0);
  QAbstractItemView::EditTriggers triggers = QAbstractItemView::NoEditTriggers;
  if (editing)
    triggers = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
               QAbstractItemView::AnyKeyPressed;
  // goAlwaysShowEditor adds CurrentChanged, so moving to a cell opens its editor.
  if (editing && (options_ & GridOption(goAlwaysShowEditor)))
    triggers |= QAbstractItemView::CurrentChanged;
  t->setEditTriggers(triggers);
  t->setSelectionBehavior((options_ & GridOption(goRowSelect)) ? QAbstractItemView::SelectRows
                                                               : QAbstractItemView::SelectItems);
  t->setSelectionMode((options_ & GridOption(goRangeSelect))
                          ? QAbstractItemView::ContiguousSelection
                          : QAbstractItemView::SingleSelection);
  // Runs last, because setRowCount and setColumnCount may have moved the table's current cell.
  ShowCurrent();
}

void TCustomGrid::ShowCurrent() {
  QTableWidget* t = Table(Widget());
  if (!t) return;
  // What the open editor holds is the cell's before the editor goes.
  const TLiveRef self(this);
  // Committing first writes the editor's value into the cell it was opened on. Commit can run
  // OnSetEditText, so the liveness check follows.
  if (t->currentRow() != row_ || t->currentColumn() != col_) CommitEditor();
  if (!self) return;
  internal::QuietScope quiet;
  if (t->currentRow() != row_ || t->currentColumn() != col_) t->setCurrentCell(row_, col_);
}

void TCustomGrid::DoEnter() {
  const TLiveRef self(this);
  TCustomControl::DoEnter();
  // Opens the editor on entry only if the grid survived DoEnter's handlers.
  if ((options_ & GridOption(goAlwaysShowEditor)) && self && !EditorMode()) SetEditorMode(true);
}

void TCustomGrid::ShowItem(QTableWidgetItem* item, int col, int row) const {
  item->setText(QtText(CellText(col, row)));
}

std::string TCustomGrid::ItemValue(const QTableWidgetItem* item) const {
  return FromQtText(item->text());
}

// The defaults make no editor, so the delegate falls back to its own editor and own_ stays false.
QWidget* TCustomGrid::CreateCellEditor(QWidget*, int, int) { return nullptr; }
void TCustomGrid::WriteCellEditor(QWidget*, const std::string&) {}
std::string TCustomGrid::ReadCellEditor(const QWidget*) const { return {}; }

void TCustomGrid::ShowCell(int col, int row) {
  QTableWidget* t = Table(Widget());
  if (!t) return;
  internal::QuietScope quiet;
  // Refreshes the one item, and then an editor open on that cell.
  if (QTableWidgetItem* item = t->item(row, col)) ShowItem(item, col, row);
  if (CellDelegate* d = DelegateOf(t)) d->Reload(col, row);
}

void TCustomGrid::CommitEditor() {
  if (CellDelegate* d = DelegateOf(Widget())) d->Commit();
}

void TCustomGrid::EditorValueChosen(QWidget* editor) {
  if (CellDelegate* d = DelegateOf(Widget())) d->Chosen(editor);
}

void TCustomGrid::ViewCurrentChanged(int col, int row) {
  // Negative indexes, which the table reports when it has no current cell, and the cell already
  // current are ignored.
  if (col < 0 || row < 0 || (col == col_ && row == row_)) return;
  // Clicking a fixed cell makes MoveTo return false without calling ShowCurrent, so the table is
  // put back here.
  if (!MoveTo(col, row)) ShowCurrent();
}

void TCustomGrid::ViewEdited(int col, int row, const std::string& value) {
  // Edits reported for fixed cells are dropped.
  if (col < fixedCols_ || row < fixedRows_) return;
  SetEditText(col, row, value);
}

// --- TStringGrid -----------------------------------------------------------

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner) {}

TStringGrid::Cell* TStringGrid::At(int col, int row) {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return nullptr;
  // Storage grows only as far as the cell written, so rows can have different lengths.
  if (static_cast<int>(cells_.size()) <= row) cells_.resize(static_cast<size_t>(row) + 1);
  auto& line = cells_[static_cast<size_t>(row)];
  if (static_cast<int>(line.size()) <= col) line.resize(static_cast<size_t>(col) + 1);
  return &line[static_cast<size_t>(col)];
}

const TStringGrid::Cell* TStringGrid::At(int col, int row) const {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return nullptr;
  // The const lookup never grows storage; cells never written give null, so Cells returns an empty
  // string.
  if (row >= static_cast<int>(cells_.size())) return nullptr;
  auto& line = cells_[static_cast<size_t>(row)];
  if (col >= static_cast<int>(line.size())) return nullptr;
  return &line[static_cast<size_t>(col)];
}

std::string TStringGrid::Cells(int col, int row) const {
  const Cell* c = At(col, row);
  return c ? c->text : std::string();
}

void TStringGrid::SetCells(int col, int row, const std::string& text) {
  Cell* c = At(col, row);
  // Out-of-range cells are ignored. ShowCell updates the item and any editor open on that cell.
  if (!c) return;
  c->text = text;
  ShowCell(col, row);
}

TObject* TStringGrid::Objects(int col, int row) const {
  const Cell* c = At(col, row);
  return c ? c->object : nullptr;
}

void TStringGrid::SetObjects(int col, int row, TObject* object) {
  // Only the pointer is stored, and the display is not touched.
  if (Cell* c = At(col, row)) c->object = object;
}

std::vector<std::string> TStringGrid::Rows(int row) const {
  std::vector<std::string> out;
  // One entry per column, empty for cells never written.
  for (int c = 0; c < ColCount(); ++c) out.push_back(Cells(c, row));
  return out;
}

std::vector<std::string> TStringGrid::Cols(int col) const {
  std::vector<std::string> out;
  for (int r = 0; r < RowCount(); ++r) out.push_back(Cells(col, r));
  return out;
}

std::string TStringGrid::GetEditText(int col, int row) {
  std::string value = Cells(col, row);
  OnGetEditText(this, col, row, value);
  return value;
}

void TStringGrid::SetEditText(int col, int row, const std::string& value) {
  // The text is stored before the base fires OnSetEditText, so the handler already sees it in
  // Cells.
  if (Cell* c = At(col, row)) c->text = value;
  TDrawGrid::SetEditText(col, row, value);
}

std::string TStringGrid::CellText(int col, int row) const { return Cells(col, row); }

void TStringGrid::SizeChanged(int, int) {
  // Text past the new counts is dropped: shrinking from 5 rows to 3 and growing back leaves rows 3
  // and 4 empty.
  if (static_cast<int>(cells_.size()) > RowCount()) cells_.resize(static_cast<size_t>(RowCount()));
  for (auto& line : cells_)
    if (static_cast<int>(line.size()) > ColCount()) line.resize(static_cast<size_t>(ColCount()));
}

}  // namespace vcl
