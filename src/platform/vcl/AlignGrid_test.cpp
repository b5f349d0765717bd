#include "platform/vcl/AlignGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

#include "platform/vcl/Simulate.h"
#include "platform/vcl/test/Fixture.h"

namespace vcl {
namespace {

// A grid of three columns - a code with a button, a type from a list, a
// check box - with one header row, edited with the editor always shown.
class AlignGridTest : public test::FormFixture {
 public:
  void ButtonClicked(TObject*) {
    ++clicks;
    grid->SetCells(0, grid->Row(), "picked");
  }
  void Edited(TObject*, int col, int row, const std::string& value) {
    edits.push_back(std::to_string(col) + "," + std::to_string(row) + "=" + value);
  }
  void HintOfCell(TObject*, int col, int, std::string& hint, bool& canShow) {
    if (col == 1) canShow = false;
    if (col == 2) hint = "checked: " + hint;
  }

 protected:
  void SetUp() override {
    FormFixture::SetUp();
    grid = Add<TStringAlignGrid>("grid");
    grid->SetColCount(3);
    grid->SetRowCount(3);
    grid->SetFixedCols(0);
    grid->SetOptions(grid->Options() | GridOption(goEditing) | GridOption(goAlwaysShowEditor));
    grid->SetColEditor(0, ceEditButton);
    grid->PickList(1)->SetText("1.one\n5.five");
    grid->SetColEditor(1, cePickList);
    grid->SetColEditor(2, ceCheckBox);
    grid->SetCells(2, 0, "Msg");
    grid->OnEditButtonClick = MakeEvent<&AlignGridTest::ButtonClicked>(this);
    grid->OnSetEditText = MakeEvent<&AlignGridTest::Edited>(this);
    table = qobject_cast<QTableWidget*>(grid->Handle());
  }
  // The open editor's widget of the given kind, or nullptr.
  template <class W>
  W* Editor() {
    for (W* w : table->viewport()->findChildren<W*>())
      if (w->isVisible()) return w;
    return nullptr;
  }

  TStringAlignGrid* grid = nullptr;
  QTableWidget* table = nullptr;
  int clicks = 0;
  std::vector<std::string> edits;
};

TEST_F(AlignGridTest, CheckBoxCellsHoldTheColumnsValues) {
  grid->SetCells(2, 1, "Y");
  grid->SetCells(2, 2, "N");
  EXPECT_EQ(table->item(1, 2)->checkState(), Qt::Checked);
  EXPECT_EQ(table->item(2, 2)->checkState(), Qt::Unchecked);
  EXPECT_EQ(table->item(1, 2)->text(), "");
  EXPECT_EQ(table->item(0, 2)->text(), "Msg");  // the header row is text
  EXPECT_FALSE(table->item(1, 2)->flags() & Qt::ItemIsEditable);

  // Space toggles the current cell; the value goes to the cell and the
  // edit event.
  grid->SetFocus();
  ASSERT_TRUE(grid->MoveTo(2, 2));
  SimulateKey(grid, VK_SPACE);
  EXPECT_EQ(grid->Cells(2, 2), "Y");
  SimulateKey(grid, VK_SPACE);
  EXPECT_EQ(grid->Cells(2, 2), "N");
  EXPECT_EQ(edits, (std::vector<std::string>{"2,2=Y", "2,2=N"}));

  grid->SetCheckValues(2, "on", "off");
  EXPECT_EQ(table->item(1, 2)->checkState(), Qt::Unchecked);  // "Y" is no longer checked
  grid->SetCells(2, 1, "on");
  EXPECT_TRUE(grid->CellChecked(2, 1));

  // Without editing the box shows but does not toggle.
  grid->SetOptions(grid->Options() & ~GridOption(goEditing));
  EXPECT_EQ(table->item(1, 2)->checkState(), Qt::Checked);
  EXPECT_FALSE(table->item(1, 2)->flags() & Qt::ItemIsUserCheckable);
}

TEST_F(AlignGridTest, TheEditButtonsChoiceIsNotUndoneByTheOpenEditor) {
  ASSERT_TRUE(grid->MoveTo(0, 1));
  grid->SetFocus();  // the editor is always shown: it opens on entering
  ASSERT_TRUE(grid->EditorMode());
  auto* button = Editor<QToolButton>();
  ASSERT_NE(button, nullptr);
  SimulateText(grid, "abc");
  button->click();
  EXPECT_EQ(clicks, 1);
  // The cell and the open editor show what the button chose; leaving the
  // cell keeps it.
  EXPECT_EQ(Editor<QLineEdit>()->text(), "picked");
  grid->SetRow(2);
  EXPECT_EQ(grid->Cells(0, 1), "picked");

  // What is typed goes to the cell when code moves the current cell.
  SimulateText(grid, "xyz");
  grid->SetRow(1);
  EXPECT_EQ(grid->Cells(0, 2), "xyz");
  EXPECT_EQ(edits.back(), "0,2=xyz");

  grid->EditButtonClick();  // code clicks as the button does
  EXPECT_EQ(clicks, 2);
}

TEST_F(AlignGridTest, ArrowsAtTheEdgesOfTheTextMoveBetweenCells) {
  grid->SetCells(0, 1, "abc");
  ASSERT_TRUE(grid->MoveTo(0, 1));
  grid->SetFocus();
  QLineEdit* edit = Editor<QLineEdit>();
  ASSERT_NE(edit, nullptr);
  edit->setCursorPosition(1);
  SimulateKey(grid, VK_RIGHT);  // inside the text: the caret moves
  EXPECT_EQ(grid->Col(), 0);
  EXPECT_EQ(edit->cursorPosition(), 2);
  SimulateKey(grid, VK_LEFT);
  SimulateKey(grid, VK_LEFT);
  SimulateKey(grid, VK_LEFT);  // at the start of the first column: nowhere to go
  EXPECT_EQ(grid->Col(), 0);
  edit->selectAll();
  SimulateKey(grid, VK_RIGHT);  // the whole text selected: to the next cell
  EXPECT_EQ(grid->Col(), 1);
  SimulateKey(grid, VK_RIGHT);  // the list passes it on
  EXPECT_EQ(grid->Col(), 2);
  SimulateKey(grid, VK_LEFT);
  SimulateKey(grid, VK_LEFT);
  EXPECT_EQ(grid->Col(), 0);
  EXPECT_EQ(grid->Cells(0, 1), "abc");
}

TEST_F(AlignGridTest, APickListOffersItsItemsAndLeavesUpAndDownToTheGrid) {
  grid->SetFocus();
  ASSERT_TRUE(grid->MoveTo(1, 1));
  auto* list = Editor<QComboBox>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(1), "5.five");
  list->setCurrentIndex(1);
  emit list->activated(1);
  EXPECT_EQ(grid->Cells(1, 1), "5.five");
  SimulateKey(grid, VK_DOWN);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->Cells(1, 1), "5.five");
}

TEST_F(AlignGridTest, CellHintsFallBackToTheGridsAndMayBeHidden) {
  grid->SetHint("the grid");
  grid->SetHintCell(0, 1, "[F2] pick");
  EXPECT_EQ(grid->CellHintShown(0, 1), "[F2] pick");
  EXPECT_EQ(grid->CellHintShown(0, 2), "the grid");
  grid->OnShowHintCell = MakeEvent<&AlignGridTest::HintOfCell>(this);
  EXPECT_EQ(grid->CellHintShown(1, 1), "");
  EXPECT_EQ(grid->CellHintShown(2, 1), "checked: the grid");
  // The hint at a point is the hint of the cell there.
  const QRect cell = table->visualRect(table->model()->index(1, 0));
  const QPoint at = table->viewport()->mapTo(table, cell.center());
  EXPECT_EQ(grid->HintAt(at.x(), at.y()), "[F2] pick");
  // Hints go with their rows.
  grid->SetHintCell(0, 2, "last row");
  grid->SetRowCount(2);
  grid->SetRowCount(3);
  EXPECT_EQ(grid->HintCell(0, 1), "[F2] pick");
  EXPECT_EQ(grid->HintCell(0, 2), "");
}

}  // namespace
}  // namespace vcl
