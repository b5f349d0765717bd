/*
 * Keeps per-column settings (editor kind, alignment, pick-list items, checked and unchecked
 * values) in columns_ and per-cell hints in hints_, stored as rows of columns. Setters grow
 * columns_ through ColumnAt and then call RefreshCells. Getters read through FindColumn, which
 * never grows it and falls back to Column's defaults. ShowItem and ItemValue convert check-box
 * cells between the cell's text and the Qt item's check state. CreateCellEditor, WriteCellEditor
 * and ReadCellEditor build the button and list editors and move text through them. HintAt finds
 * the cell under a point and passes it to CellHintShown, which lets OnShowHintCell change or
 * suppress the hint.
 */
#include "platform/vcl/AlignGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

#include "platform/vcl/Internal.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

namespace {

// A line edit with the cell's button at its right; the button takes no
// focus, so the text being edited stays where it is.
class ButtonEditor : public QWidget {
 public:
  explicit ButtonEditor(QWidget* parent) : QWidget(parent) {
    edit = new QLineEdit(this);
    edit->setFrame(false);
    button = new QToolButton(this);
    button->setText(QStringLiteral("..."));
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(18);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    // Focus given to the composite goes to the line edit, and the filled background keeps the cell
    // painted beneath from showing through.
    setFocusProxy(edit);
    setAutoFillBackground(true);
  }
  QLineEdit* edit;
  QToolButton* button;
};

// A drop-down list whose Up and Down go to the grid (moving between rows);
// Alt+Down and F4 open the list.
class ListEditor : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  // An ignored key event propagates to the parent grid, which moves between rows; Up or Down with
  // Alt, and F4, go to QComboBox, which opens the list.
  void keyPressEvent(QKeyEvent* e) override {
    if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) &&
        !(e->modifiers() & Qt::AltModifier)) {
      e->ignore();
      return;
    }
    QComboBox::keyPressEvent(e);
  }
};

// Any value other than caCenter or caRight maps to left; every cell is centred vertically.
Qt::Alignment QtAlignment(TCellAlignment a) {
  const Qt::Alignment h = a == caCenter  ? Qt::AlignHCenter
                          : a == caRight ? Qt::AlignRight
                                         : Qt::AlignLeft;
  return h | Qt::AlignVCenter;
}

// Null when the widget is not a QTableWidget; HintAt then falls back to the grid's hint.
QTableWidget* Table(QWidget* w) { return qobject_cast<QTableWidget*>(w); }

}  // namespace

const TClassInfo* TStringAlignGrid::StaticClassInfo() {
  using P = PropBuilder<TStringAlignGrid>;
  static const TClassInfo info(
      "TStringAlignGrid", TStringGrid::StaticClassInfo(),
      {
          P::Event<&TStringAlignGrid::OnEditButtonClick>("OnEditButtonClick", "TNotifyEvent"),
          P::Event<&TStringAlignGrid::OnShowHintCell>("OnShowHintCell", "TShowHintCellEvent"),
      });
  return &info;
}

TStringAlignGrid::TStringAlignGrid(TComponent* owner) : TStringGrid(owner) {}
TStringAlignGrid::~TStringAlignGrid() = default;

// Callers must pass col >= 0. New columns take Column's defaults, and a second call for the same
// col does not resize. Growing may reallocate, so earlier Column references and FindColumn
// pointers must not be kept.
TStringAlignGrid::Column& TStringAlignGrid::ColumnAt(int col) {
  if (static_cast<int>(columns_.size()) <= col) columns_.resize(static_cast<size_t>(col) + 1);
  return columns_[static_cast<size_t>(col)];
}

// Returns null for negative or never-set columns, so getters answer with defaults without
// allocating.
const TStringAlignGrid::Column* TStringAlignGrid::FindColumn(int col) const {
  if (col < 0 || col >= static_cast<int>(columns_.size())) return nullptr;
  return &columns_[static_cast<size_t>(col)];
}

TCellEditor TStringAlignGrid::ColEditor(int col) const {
  const Column* c = FindColumn(col);
  return c ? c->editor : ceText;
}

void TStringAlignGrid::SetColEditor(int col, TCellEditor editor) {
  if (col < 0) return;
  ColumnAt(col).editor = editor;
  RefreshCells();
}

// Non-const because it creates the column. The returned list is held by unique_ptr, so the pointer
// stays valid when columns_ later reallocates.
TStrings* TStringAlignGrid::PickList(int col) {
  return col < 0 ? nullptr : ColumnAt(col).pickList.get();
}

std::string TStringAlignGrid::CheckedValue(int col) const {
  const Column* c = FindColumn(col);
  // "Y" and "N" match Column's initializers, so set and unset columns agree.
  return c ? c->checked : "Y";
}

std::string TStringAlignGrid::UncheckedValue(int col) const {
  const Column* c = FindColumn(col);
  return c ? c->unchecked : "N";
}

void TStringAlignGrid::SetCheckValues(int col, const std::string& checked,
                                      const std::string& unchecked) {
  if (col < 0) return;
  ColumnAt(col).checked = checked;
  ColumnAt(col).unchecked = unchecked;
  RefreshCells();
}

TCellAlignment TStringAlignGrid::AlignCol(int col) const {
  const Column* c = FindColumn(col);
  return c ? c->alignment : caLeft;
}

void TStringAlignGrid::SetAlignCol(int col, TCellAlignment alignment) {
  if (col < 0) return;
  ColumnAt(col).alignment = alignment;
  RefreshCells();
}

std::string TStringAlignGrid::HintCell(int col, int row) const {
  // Any out-of-range row or column, including one past a shorter hint row, gives an empty hint.
  if (row < 0 || col < 0 || row >= static_cast<int>(hints_.size())) return {};
  const auto& line = hints_[static_cast<size_t>(row)];
  return col < static_cast<int>(line.size()) ? line[static_cast<size_t>(col)] : std::string();
}

void TStringAlignGrid::SetHintCell(int col, int row, const std::string& hint) {
  // Cells outside the current grid are ignored, so hints_ never exceeds the grid's size. Rows grow
  // only up to the given row and column.
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return;
  if (static_cast<int>(hints_.size()) <= row) hints_.resize(static_cast<size_t>(row) + 1);
  auto& line = hints_[static_cast<size_t>(row)];
  if (static_cast<int>(line.size()) <= col) line.resize(static_cast<size_t>(col) + 1);
  line[static_cast<size_t>(col)] = hint;
}

std::string TStringAlignGrid::CellHintShown(int col, int row) {
  std::string hint = HintCell(col, row);
  if (hint.empty()) hint = Hint();
  // The handler receives the fallback hint and may rewrite it or clear canShow; the test's column
  // 2 turns "the grid" into "checked: the grid".
  bool canShow = true;
  OnShowHintCell(this, col, row, hint, canShow);
  return canShow ? hint : std::string();
}

std::string TStringAlignGrid::HintAt(int x, int y) {
  QTableWidget* t = Table(Widget());
  if (!t) return Hint();
  // indexAt takes viewport coordinates while x and y are the table's, hence mapFrom. Points over
  // headers or empty space give an invalid index and the grid's hint.
  const QModelIndex index = t->indexAt(t->viewport()->mapFrom(t, QPoint(x, y)));
  if (!index.isValid()) return Hint();
  return CellHintShown(index.column(), index.row());
}

bool TStringAlignGrid::CellChecked(int col, int row) const {
  // Only an exact match with the checked value counts; any other text, not just the unchecked
  // value, shows unchecked.
  return Cells(col, row) == CheckedValue(col);
}

void TStringAlignGrid::EditButtonClick() { OnEditButtonClick(this); }

bool TStringAlignGrid::EditsAsCheckBox(int col, int row) const {
  // Fixed rows and columns stay plain text even in a check-box column, like the "Msg" header in
  // the test.
  return col >= FixedCols() && row >= FixedRows() && ColEditor(col) == ceCheckBox;
}

void TStringAlignGrid::ShowItem(QTableWidgetItem* item, int col, int row) const {
  item->setTextAlignment(QtAlignment(AlignCol(col)));
  if (!EditsAsCheckBox(col, row)) {
    TStringGrid::ShowItem(item, col, row);
    return;
  }
  // Removing ItemIsEditable keeps a text editor from opening on the box; with goEditing off, the
  // box still shows its state but cannot be toggled.
  Qt::ItemFlags flags = item->flags() & ~Qt::ItemIsEditable;
  if (Options() & GridOption(goEditing))
    flags |= Qt::ItemIsUserCheckable;
  else
    flags &= ~Qt::ItemIsUserCheckable;
  item->setFlags(flags);
  // The text is cleared so only the box shows; the cell's value is still read by CellChecked.
  item->setText(QString());
  item->setCheckState(CellChecked(col, row) ? Qt::Checked : Qt::Unchecked);
}

std::string TStringAlignGrid::ItemValue(const QTableWidgetItem* item) const {
  const int col = item->column(), row = item->row();
  if (!EditsAsCheckBox(col, row)) return TStringGrid::ItemValue(item);
  // The reverse of ShowItem: a toggled box stores the column's checked or unchecked string.
  return item->checkState() == Qt::Checked ? CheckedValue(col) : UncheckedValue(col);
}

QWidget* TStringAlignGrid::CreateCellEditor(QWidget* parent, int col, int row) {
  // Fixed cells, and ceText or ceCheckBox columns, get no custom editor (nullptr).
  if (row < FixedRows() || col < FixedCols()) return nullptr;
  switch (ColEditor(col)) {
    case ceEditButton: {
      auto* editor = new ButtonEditor(parent);
      editor->edit->setFont(Font()->ToQFont());
      QObject::connect(editor->button, &QToolButton::clicked, [self = TLiveRef(this)] {
        internal::Guarded([&] {
          if (TStringAlignGrid* grid = self.Get()) grid->EditButtonClick();
        });
      });
      return editor;
    }
    case cePickList: {
      auto* editor = new ListEditor(parent);
      editor->setFont(Font()->ToQFont());
      const TStrings* items = PickList(col);
      // col is at least FixedCols and so non-negative here, hence PickList creates the column if
      // needed and does not return null.
      for (int i = 0; i < items->Count(); ++i) editor->addItem(QtText(items->Get(i)));
      // activated is emitted on the user's choice, not by WriteCellEditor's setCurrentIndex, so a
      // programmatic change is not reported back as a choice.
      QObject::connect(editor, &QComboBox::activated, [self = TLiveRef(this), editor] {
        internal::Guarded([&] {
          if (TStringAlignGrid* grid = self.Get()) grid->EditorValueChosen(editor);
        });
      });
      return editor;
    }
    default:
      return nullptr;
  }
}

void TStringAlignGrid::WriteCellEditor(QWidget* editor, const std::string& value) {
  if (auto* e = dynamic_cast<ButtonEditor*>(editor)) {
    e->edit->setText(QtText(value));
  } else if (auto* list = dynamic_cast<QComboBox*>(editor)) {
    // Blocks the list's signals while the value is written. A value not among the items gives
    // index -1, and the list shows nothing selected.
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(list->findText(QtText(value)));
  }
}

std::string TStringAlignGrid::ReadCellEditor(const QWidget* editor) const {
  // ButtonEditor is tested first; ListEditor matches as a QComboBox; any other widget reads as "".
  if (auto* e = dynamic_cast<const ButtonEditor*>(editor)) return FromQtText(e->edit->text());
  if (auto* list = dynamic_cast<const QComboBox*>(editor)) return FromQtText(list->currentText());
  return {};
}

void TStringAlignGrid::SizeChanged(int oldCols, int oldRows) {
  // The base runs first so RowCount and ColCount report the new size. Hints outside it are
  // dropped, so shrinking and growing back leaves those cells without hints.
  TStringGrid::SizeChanged(oldCols, oldRows);
  if (static_cast<int>(hints_.size()) > RowCount()) hints_.resize(static_cast<size_t>(RowCount()));
  for (auto& line : hints_)
    if (static_cast<int>(line.size()) > ColCount()) line.resize(static_cast<size_t>(ColCount()));
}

}  // namespace vcl
