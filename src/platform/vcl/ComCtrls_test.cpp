/*
 * Tests the page control, list view, tool bar and popup menu through the Qt widgets they create.
 * Each test acts either from code or through the widget, by sending Qt events or emitting its
 * signals, then checks the control's state, the fixture's log and the widget's own state.
 * FormFixture supplies form, Add, Create, log and Recorder. Handlers are bound with MakeEvent to
 * member functions of small local structs that record what they were given. Where an editor or
 * focus change completes only once queued events run, the test calls
 * Application->ProcessMessages() before checking.
 */
#include "platform/vcl/ComCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <utility>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/test/CoreTestSupport.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Simulate.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/test/Fixture.h"

namespace vcl {
namespace {

using test::FormFixture;

// Three sheets, tsOption1 to tsOption3, are joined in that order, so their page indices are 0, 1
// and 2. OnChanging logs "changing" and answers with allowChange. OnChange logs through Recorder,
// which the tests below expect as the control's name "pgOption".
class PageControlTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    pages = Add<TPageControl>("pgOption");
    pages->SetBounds(0, 0, 300, 200);
    for (const char* name : {"tsOption1", "tsOption2", "tsOption3"}) {
      auto* sheet = new TTabSheet(form);
      sheet->SetName(name);
      // The sheet is owned by the form, but SetPageControl makes the page control its parent and
      // adds it to the pages.
      sheet->SetPageControl(pages);
      sheet->SetCaption(name);
    }
    pages->OnChanging = MakeEvent<&PageControlTest::Changing>(this);
    pages->OnChange = Recorder();
  }
  // Logs first and then answers, so a refused change still leaves a "changing" entry.
  void Changing(TObject*, bool& allow) {
    log.entries.push_back("changing");
    allow = allowChange;
  }
  // Sends only a press, no release, at the centre of tab Index in the tab bar's own coordinates.
  // The tests below expect that press alone to ask OnChanging and, when allowed, to change the
  // page.
  void ClickTab(int index) {
    auto* tabs = pages->Handle()->findChild<QTabBar*>();
    QPoint p = tabs->tabRect(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, p, tabs->mapToGlobal(p), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tabs, &press);
  }
  TPageControl* pages = nullptr;
  bool allowChange = true;
};

// Setting the index from code makes page 2 the only visible sheet and moves the QTabWidget's
// current index too. The log stays empty because neither OnChanging nor OnChange runs.
TEST_F(PageControlTest, CodeChangesThePageSilently) {
  EXPECT_EQ(pages->PageCount(), 3);
  EXPECT_EQ(pages->ActivePageIndex(), 0);
  pages->SetActivePageIndex(2);
  EXPECT_EQ(pages->ActivePage()->Name(), "tsOption3");
  EXPECT_TRUE(pages->Pages(2)->Visible());
  EXPECT_FALSE(pages->Pages(0)->Visible());
  EXPECT_EQ(qobject_cast<QTabWidget*>(pages->Handle())->currentIndex(), 2);
  EXPECT_TRUE(log.entries.empty());
}

// With allowChange false, the tab click and SelectNextPage(true) each ask OnChanging once and both
// leave page 0, in the control and in the widget. Once allowed, each change logs "changing"
// followed by OnChange's "pgOption". SelectNextPage(false) from page 1 goes back to page 0.
TEST_F(PageControlTest, OnChangingCanRefuseAUsersTabClickAndNextPage) {
  allowChange = false;
  ClickTab(1);
  pages->SelectNextPage(true);
  EXPECT_EQ(pages->ActivePageIndex(), 0);
  EXPECT_EQ(qobject_cast<QTabWidget*>(pages->Handle())->currentIndex(), 0);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"changing", "changing"}));
  allowChange = true;
  log.entries.clear();
  ClickTab(1);
  EXPECT_EQ(pages->ActivePageIndex(), 1);
  pages->SelectNextPage(false);
  EXPECT_EQ(pages->ActivePageIndex(), 0);
  EXPECT_EQ(log.entries,
            (std::vector<std::string>{"changing", "pgOption", "changing", "pgOption"}));
}

// With page 1's tab hidden, going forward from page 0 skips to page 2, and going forward from page
// 2 wraps to page 0. Page 2's TabIndex is 1 because only pages 0 and 2 are counted. The widget
// hides tab 1 as well.
TEST_F(PageControlTest, HiddenTabsAreSkippedAndTabIndexCountsVisibleOnes) {
  pages->Pages(1)->SetTabVisible(false);
  EXPECT_EQ(pages->FindNextPage(pages->Pages(0), true, true), pages->Pages(2));
  EXPECT_EQ(pages->FindNextPage(pages->Pages(2), true, true), pages->Pages(0));  // wraps
  EXPECT_EQ(pages->Pages(2)->TabIndex(), 1);
  EXPECT_EQ(pages->Pages(1)->TabIndex(), -1);
  EXPECT_FALSE(qobject_cast<QTabWidget*>(pages->Handle())->isTabVisible(1));
}

// Owner-drawn tabs: the control draws each tab's frame and gives the
// program the inside of it (an unselected tab's lower than the selected
// one's), so that the program's fills leave the frames in sight.
struct TabDrawings {
  // One entry per DrawTab call, in call order: the rect given and whether that tab was active.
  std::vector<std::pair<TRect, bool>> calls;
  // Fills exactly the given rect with black, so any pixel outside it keeps the style's own
  // drawing.
  void Draw(TCustomTabControl* control, int, const TRect& r, bool active) {
    calls.push_back({r, active});
    control->Canvas()->Brush()->SetColor(clBlack);
    control->Canvas()->FillRect(r);
  }
};

// grab() paints the tab bar, which runs OnDrawTab once for each of the three tabs, and only tab 0
// is active. QRect's right() and bottom() are inclusive, so one is added before comparing them
// with TRect's Right and Bottom. The pixel is masked with 0xFFFFFF to drop alpha before it is
// compared with black.
TEST_F(PageControlTest, OwnerDrawnTabsGetTheInsideOfTheirFrames) {
  TabDrawings drawings;
  pages->SetOwnerDraw(true);
  pages->OnDrawTab = MakeEvent<&TabDrawings::Draw>(&drawings);
  auto* bar = qobject_cast<QTabWidget*>(pages->Handle())->tabBar();
  const QImage image = bar->grab().toImage();
  ASSERT_EQ(drawings.calls.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QRect tab = bar->tabRect(i);
    const TRect& r = drawings.calls[static_cast<size_t>(i)].first;
    EXPECT_EQ(drawings.calls[static_cast<size_t>(i)].second, i == 0);
    EXPECT_GT(r.Left, tab.left());
    EXPECT_LT(r.Right, tab.right() + 1);
    EXPECT_GT(r.Top, tab.top());
    EXPECT_LE(r.Bottom, tab.bottom() + 1);
    // The frame's left edge, half-way down the tab, is not the program's fill.
    EXPECT_NE(image.pixel(tab.left(), (r.Top + r.Bottom) / 2) & 0xFFFFFF, 0u);
  }
  // Tab 1 is not selected, so its inside starts lower than the selected tab 0's.
  EXPECT_GT(drawings.calls[1].first.Top, drawings.calls[0].first.Top);
}

// The edit on page 0 holds the focus. Switching to page 1 must run the edit's OnExit, logged as
// "edPrintDate", before page 0 is hidden.
TEST_F(PageControlTest, LeavingAPageRunsTheExitOfTheControlOnIt) {
  auto* ed = new TEdit(form);
  ed->SetName("edPrintDate");
  ed->SetParent(pages->Pages(0));
  ed->OnExit = Recorder();
  ed->SetFocus();
  // Page 1 has no controls, so Controls(0) raises rather than returning nullptr.
  EXPECT_THROW(pages->Pages(1)->Controls(0), EStringListError);
  pages->SetActivePageIndex(1);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"edPrintDate"}));
  // Controls on a hidden page cannot take the focus.
  EXPECT_FALSE(ed->CanFocus());
}

// Builds a report-style list named lstCondition with the columns Name and Creator. Each caption
// also gets the sub-item "by <caption>" in column 1, for example "pear" gets "by pear".
class ListViewTest : public FormFixture {
 protected:
  TListView* MakeList(std::initializer_list<const char*> captions) {
    auto* lv = Add<TListView>("lstCondition");
    lv->SetViewStyle(vsReport);
    lv->Columns()->Add()->SetCaption("Name");
    lv->Columns()->Add()->SetCaption("Creator");
    for (const char* c : captions) {
      TListItem* item = lv->Items()->Add();
      item->SetCaption(c);
      item->SubItems()->Add(std::string("by ") + c);
    }
    return lv;
  }
  static std::vector<std::string> Captions(TListView* lv) {
    std::vector<std::string> out;
    for (int i = 0; i < lv->Items()->Count(); ++i) out.push_back(lv->Items()->Item(i)->Caption());
    return out;
  }
  // Compares b with a, so the larger caption goes first. For example, Reverse(pear, apple) is
  // negative, so pear comes before apple.
  static int Reverse(TListItem* a, TListItem* b, intptr_t) {
    return b->Caption().compare(a->Caption());
  }
};

TEST_F(ListViewTest, SortingByTextByHandlerAndByFunction) {
  auto* lv = MakeList({"pear", "apple", "mango"});
  lv->AlphaSort();
  EXPECT_EQ(Captions(lv), (std::vector<std::string>{"apple", "mango", "pear"}));
  lv->CustomSort(&Reverse, 0);
  EXPECT_EQ(Captions(lv), (std::vector<std::string>{"pear", "mango", "apple"}));
  struct ByLength {
    void Compare(TObject*, TListItem* a, TListItem* b, int, int& result) {
      result = static_cast<int>(a->Caption().size()) - static_cast<int>(b->Caption().size());
    }
  } byLength;
  // ByLength orders by caption length: pear (4) comes before mango and apple (both 5). The two
  // equal items keep the order the reverse sort left them in, mango then apple.
  lv->OnCompare = MakeEvent<&ByLength::Compare>(&byLength);
  lv->AlphaSort();
  EXPECT_EQ(Captions(lv),
            (std::vector<std::string>{"pear", "mango", "apple"}));  // stable for equal lengths
  // The widget shows the order with the sub-items.
  auto* tree = qobject_cast<QTreeView*>(lv->Handle());
  // Row 1 of the widget's model shows the caption in column 0 and the sub-item in column 1, in the
  // sorted order.
  EXPECT_EQ(tree->model()->index(1, 0).data().toString(), "mango");
  EXPECT_EQ(tree->model()->index(1, 1).data().toString(), "by mango");
}

// Under stText every later change resorts the list. The new item is added with an empty caption
// and moves into place once SetCaption("a") runs. Renaming item 0 to "z" moves it to the end.
TEST_F(ListViewTest, SortTypeTextKeepsTheListSorted) {
  auto* lv = MakeList({"b", "c"});
  lv->SetSortType(stText);
  EXPECT_EQ(Captions(lv), (std::vector<std::string>{"b", "c"}));
  lv->Items()->Add()->SetCaption("a");
  EXPECT_EQ(Captions(lv), (std::vector<std::string>{"a", "b", "c"}));
  lv->Items()->Item(0)->SetCaption("z");
  EXPECT_EQ(Captions(lv), (std::vector<std::string>{"b", "c", "z"}));

  // Items added within an update are sorted at its end, even when the view
  // style changed in between.
  lv->Items()->BeginUpdate();
  // Clearing and the three adds happen inside the update, so no sort runs until EndUpdate, even
  // though both style changes rebuild the widget in between.
  lv->Items()->Clear();
  for (const char* caption : {"m", "d", "k"}) lv->Items()->Add()->SetCaption(caption);
  lv->SetViewStyle(vsList);
  lv->SetViewStyle(vsIcon);
  lv->Items()->EndUpdate();
  EXPECT_EQ(Captions(lv), (std::vector<std::string>{"d", "k", "m"}));

  // Captions sort as the system's locale orders them, whatever the
  // process's own locale: under code page 936 Latin letters first, then
  // Chinese by pinyin (gong, mei, shang; by code point 上 would come first).
  platform::test::ScopedEnv codePage("VRK_CODEPAGE", "936");
  lv->Items()->Clear();
  for (const char16_t* caption : {u"上月", u"美元", u"Beta", u"工厂", u"alpha"})
    lv->Items()->Add()->SetCaption(platform::WideToBytes(caption, 936));
  std::vector<std::string> expected;
  for (const char16_t* caption : {u"alpha", u"Beta", u"工厂", u"美元", u"上月"})
    expected.push_back(platform::WideToBytes(caption, 936));
  EXPECT_EQ(Captions(lv), expected);
}

// OnEditing answers with allow. OnEdited records the text it was given and appends "!", so the
// stored caption differs from what was typed.
TEST_F(ListViewTest, InPlaceEditingRunsOnEditedWhichMayChangeTheText) {
  auto* lv = MakeList({"old"});
  struct Edits {
    std::vector<std::string> seen;
    bool allow = true;
    void Edited(TObject*, TListItem*, std::string& s) {
      seen.push_back(s);
      s += "!";
    }
    void Editing(TObject*, TListItem*, bool& allowEdit) { allowEdit = allow; }
  } edits;
  lv->OnEdited = MakeEvent<&Edits::Edited>(&edits);
  lv->OnEditing = MakeEvent<&Edits::Editing>(&edits);
  TListItem* item = lv->Items()->Item(0);
  lv->SetFocus();
  ASSERT_TRUE(item->EditCaption());
  // While editing, FocusWidget returns the in-place QLineEdit, which the test fills directly.
  auto* editor = qobject_cast<QLineEdit*>(lv->FocusWidget());
  ASSERT_NE(editor, nullptr);
  editor->setText("new");
  SimulateKey(lv, VK_RETURN);
  // The commit happens only after queued events run. After it, OnEdited has seen "new", and both
  // the item and the model show "new!".
  Application->ProcessMessages();  // the editor commits once events run
  EXPECT_FALSE(lv->IsEditing());
  EXPECT_EQ(edits.seen, (std::vector<std::string>{"new"}));
  EXPECT_EQ(item->Caption(), "new!");
  EXPECT_EQ(qobject_cast<QTreeView*>(lv->Handle())->model()->index(0, 0).data().toString(), "new!");
  // OnEditing may refuse, and a read-only list never edits.
  edits.allow = false;
  // EditCaption returns false both when OnEditing refuses and when the list is read-only, so no
  // editor opens.
  EXPECT_FALSE(item->EditCaption());
  edits.allow = true;
  lv->SetReadOnly(true);
  EXPECT_FALSE(item->EditCaption());
}

// Without MultiSelect, selecting c first deselects a, so the events run a+, a-, c+. With
// MultiSelect, selecting b adds to c, giving two selected rows in the widget too.
TEST_F(ListViewTest, SelectionFromCodeRunsOnSelectItemAndKeepsOneWithoutMultiSelect) {
  auto* lv = MakeList({"a", "b", "c"});
  std::vector<std::string> events;
  struct Rec {
    std::vector<std::string>* events;
    void Select(TObject*, TListItem* item, bool selected) {
      events->push_back(item->Caption() + (selected ? "+" : "-"));
    }
  } rec{&events};
  lv->OnSelectItem = MakeEvent<&Rec::Select>(&rec);
  lv->Items()->Item(0)->SetSelected(true);
  lv->Items()->Item(2)->SetSelected(true);
  EXPECT_EQ(events, (std::vector<std::string>{"a+", "a-", "c+"}));
  EXPECT_EQ(lv->Selected(), lv->Items()->Item(2));
  EXPECT_EQ(lv->SelCount(), 1);
  lv->SetMultiSelect(true);
  lv->Items()->Item(1)->SetSelected(true);
  EXPECT_EQ(lv->SelCount(), 2);
  auto* tree = qobject_cast<QTreeView*>(lv->Handle());
  EXPECT_EQ(tree->selectionModel()->selectedRows().size(), 2);
  // The user's selection comes back the same way.
  events.clear();
  // A user-style ClearAndSelect on row 0 reports the deselections of b and c before the selection
  // of a, all through OnSelectItem.
  tree->selectionModel()->select(tree->model()->index(0, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_EQ(lv->SelCount(), 1);
  EXPECT_EQ(lv->Selected()->Caption(), "a");
  EXPECT_EQ(events, (std::vector<std::string>{"b-", "c-", "a+"}));
}

// A list that takes a press only when it really got the focus.
class TFocusFirstList : public TListView {
 public:
  using TListView::TListView;
  // Returning false refuses the press after OnMouseDown has already run, so the click does not
  // select.
  bool AcceptMousePress(TMouseButton, int, int) override { return allow; }
  bool allow = false;
};

// Both clicks run OnMouseDown, but only the second, accepted one selects row b.
TEST_F(ListViewTest, AControlMayRefuseAMousePressAfterOnMouseDown) {
  auto* lv = Add<TFocusFirstList>("ListBox");
  lv->SetViewStyle(vsReport);
  lv->Columns()->Add();
  lv->Items()->Add()->SetCaption("a");
  lv->Items()->Add()->SetCaption("b");
  struct Rec {
    int downs = 0;
    void Down(TObject*, TMouseButton, TShiftState, int, int) { ++downs; }
  } rec;
  lv->OnMouseDown = MakeEvent<&Rec::Down>(&rec);
  auto* tree = qobject_cast<QTreeView*>(lv->Handle());
  QRect row = tree->visualRect(tree->model()->index(1, 0));
  // visualRect is in viewport coordinates, so the row centre is mapped into the tree widget's
  // coordinates before the click.
  QPoint inList = tree->viewport()->mapTo(tree, row.center());
  SimulateClick(lv, inList.x(), inList.y());
  EXPECT_EQ(rec.downs, 1);
  EXPECT_EQ(lv->Selected(), nullptr);
  lv->allow = true;
  SimulateClick(lv, inList.x(), inList.y());
  EXPECT_EQ(rec.downs, 2);
  ASSERT_NE(lv->Selected(), nullptr);
  EXPECT_EQ(lv->Selected()->Caption(), "b");
}

// Emitting sectionClicked(1) runs OnColumnClick with the Creator column. With ColumnClick off, a
// header click runs nothing.
TEST_F(ListViewTest, HeaderClicksAndViewStyles) {
  auto* lv = MakeList({"a"});
  std::vector<TListColumn*> clicked;
  struct Rec {
    std::vector<TListColumn*>* c;
    void Click(TObject*, TListColumn* column) { c->push_back(column); }
  } rec{&clicked};
  lv->OnColumnClick = MakeEvent<&Rec::Click>(&rec);
  auto* tree = qobject_cast<QTreeView*>(lv->Handle());
  emit tree->header()->sectionClicked(1);
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0]->Caption(), "Creator");
  lv->SetColumnClick(false);
  emit tree->header()->sectionClicked(0);
  EXPECT_EQ(clicked.size(), 1u);
  // Another style makes another widget with the same rows.
  lv->SetViewStyle(vsSmallIcon);
  EXPECT_EQ(qobject_cast<QTreeView*>(lv->Handle()), nullptr);
  EXPECT_EQ(lv->Items()->Count(), 1);
  EXPECT_EQ(qobject_cast<QAbstractItemView*>(lv->Handle())->model()->rowCount(), 1);
}

// The column headers show as ShowColumnHeaders says, whatever it said
// before, on a list made while its window is shown and on one made before.
TEST_F(ListViewTest, ColumnHeadersShowAsShowColumnHeadersSays) {
  // Each sequence is a series of ShowColumnHeaders settings; only its last value should decide
  // whether the header shows. Each case is run on a new window that is freed at the end, once with
  // the list made before the window is shown and once after.
  const std::vector<bool> sequences[] = {
      {true}, {false}, {false, true}, {true, false, true}, {false, false}, {true, true, false}};
  for (bool beforeShow : {false, true}) {
    for (const std::vector<bool>& sequence : sequences) {
      SCOPED_TRACE(::testing::Message() << (beforeShow ? "made before the window is shown, "
                                                       : "made on the shown window, ")
                                        << ::testing::PrintToString(sequence));
      auto* window = Create<TForm>(nullptr);
      window->SetBounds(0, 0, 300, 200);
      if (!beforeShow) window->Show();
      auto* lv = new TListView(window);
      lv->SetParent(window);
      lv->SetViewStyle(vsReport);
      lv->Columns()->Add()->SetCaption("Name");
      for (bool on : sequence) lv->SetShowColumnHeaders(on);
      if (beforeShow) window->Show();
      auto* tree = qobject_cast<QTreeView*>(lv->Handle());
      ASSERT_NE(tree, nullptr);
      EXPECT_EQ(tree->header()->isVisible(), sequence.back());
      window->Free();
    }
  }
}

class ToolBarTest : public FormFixture {};

// With a button width of 25, button 0 covers 0 to 25. The separator keeps its own width of 8 (25
// to 33). The drop-down button is 25 + 14 = 39 wide (33 to 72).
TEST_F(ToolBarTest, ButtonsLineUpAndTheDropDownButtonCarriesItsMenu) {
  auto* bar = Add<TToolBar>("ToolBar1");
  bar->SetButtonWidth(25);
  bar->SetButtonHeight(24);
  auto* images = new TImageList(form);
  bar->SetImages(images);
  auto* menu = new TPopupMenu(form);
  menu->SetName("mnList");
  auto* item = new TMenuItem(form);
  item->SetCaption("大型图标(&G)");
  menu->Items()->Add(item);
  std::vector<TToolButton*> buttons;
  for (int i = 0; i < 3; ++i) {
    auto* b = new TToolButton(form);
    b->SetName("btn" + std::to_string(i));
    b->SetParent(bar);
    b->OnClick = Recorder();
    buttons.push_back(b);
  }
  buttons[1]->SetStyle(tbsSeparator);
  buttons[2]->SetStyle(tbsDropDown);
  buttons[2]->SetDropdownMenu(menu);
  EXPECT_EQ(buttons[0]->BoundsRect(), (TRect{0, 0, 25, 24}));
  EXPECT_EQ(buttons[1]->BoundsRect(), (TRect{25, 0, 33, 24}));
  // The drop-down button's arrow comes on top of the button width.
  EXPECT_EQ(buttons[2]->BoundsRect(), (TRect{33, 0, 72, 24}));
  auto* q = qobject_cast<QToolButton*>(buttons[2]->Handle());
  ASSERT_NE(q, nullptr);
  // The drop-down button uses the popup's own QMenu in MenuButtonPopup mode. A click on the
  // QToolButton runs OnClick, logged as "btn2".
  EXPECT_EQ(q->menu(), menu->QtMenu());
  EXPECT_EQ(q->popupMode(), QToolButton::MenuButtonPopup);
  q->click();
  EXPECT_EQ(log.entries, (std::vector<std::string>{"btn2"}));
  EXPECT_EQ(bar->Align(), alTop);
  // Freeing the menu leaves the button without one.
  menu->Free();
  EXPECT_EQ(buttons[2]->DropdownMenu(), nullptr);
}

class MenuTest : public FormFixture {};

// N7, N8 and N9 share group 0, and N10 is in group 1. Checking N8 unchecks N7 but leaves N10
// checked. Click on the disabled N9 runs nothing, so N9 is logged only once.
TEST_F(MenuTest, RadioItemsOfAGroupExcludeEachOtherAndClickRunsOnClick) {
  auto* menu = new TPopupMenu(form);
  std::vector<TMenuItem*> items;
  for (const char* name : {"N7", "N8", "N9", "N10"}) {
    auto* item = new TMenuItem(form);
    item->SetName(name);
    item->SetRadioItem(true);
    item->OnClick = Recorder();
    menu->Items()->Add(item);
    items.push_back(item);
  }
  items[3]->SetGroupIndex(1);
  items[3]->SetChecked(true);
  items[0]->SetChecked(true);
  items[1]->SetChecked(true);
  EXPECT_FALSE(items[0]->Checked());
  EXPECT_TRUE(items[1]->Checked());
  EXPECT_TRUE(items[3]->Checked());  // another group
  items[2]->Click();
  items[2]->SetEnabled(false);
  items[2]->Click();
  EXPECT_EQ(log.entries, (std::vector<std::string>{"N9"}));
  EXPECT_EQ(menu->Items()->Count(), 4);
  EXPECT_EQ(items[1]->MenuIndex(), 1);
  // The Qt menu is built when it opens, and choosing runs the item.
  QMenu* q = menu->QtMenu();
  // Emitting aboutToShow builds one action per item, with their checked states. Triggering an
  // action runs that item's OnClick.
  emit q->aboutToShow();
  ASSERT_EQ(q->actions().size(), 4);
  EXPECT_TRUE(q->actions()[1]->isChecked());
  q->actions()[0]->trigger();
  EXPECT_EQ(log.entries.back(), "N7");
  // Freeing an item takes it out of its menu.
  items[0]->Free();
  EXPECT_EQ(menu->Items()->Count(), 3);
}

// Runs the same key steps in all four styles, each on a fresh list that is freed at the end.
TEST_F(ListViewTest, KeysMoveTheSelectionInEveryViewStyle) {
  // Without a current item the first key goes to the first item (End to
  // the last); then the keys move as the style lays the items out.
  for (TViewStyle style : {vsIcon, vsSmallIcon, vsList, vsReport}) {
    SCOPED_TRACE(static_cast<int>(style));
    auto* lv = MakeList({"a", "b", "c"});
    lv->SetViewStyle(style);
    lv->SetFocus();
    Application->ProcessMessages();
    // In vsList and vsReport the items stand one per line, so Down and Up move between neighbours.
    // The icon styles move with Right and Left instead.
    const bool column = style == vsList || style == vsReport;  // one item a line
    const struct {
      Word key;
      const char* selected;
    } steps[] = {{VK_DOWN, "a"},
                 {VK_END, "c"},
                 {VK_HOME, "a"},
                 {column ? VK_DOWN : VK_RIGHT, "b"},
                 {column ? VK_UP : VK_LEFT, "a"}};
    for (const auto& step : steps) {
      SimulateKey(lv, step.key);
      ASSERT_NE(lv->Selected(), nullptr) << step.key;
      EXPECT_EQ(lv->Selected()->Caption(), step.selected) << step.key;
    }
    // With no selection and no focused item left, End picks the last item, "c".
    lv->ClearSelection();
    lv->SetItemFocused(nullptr);
    SimulateKey(lv, VK_END);
    ASSERT_NE(lv->Selected(), nullptr);
    EXPECT_EQ(lv->Selected()->Caption(), "c");
    lv->Free();
  }
}

TEST_F(ListViewTest, F2EditsTheSelectedCaptionAndTheEditorKeepsItsKeys) {
  auto* lv = MakeList({"a", "b"});
  lv->SetViewStyle(vsIcon);
  std::vector<std::string> edited;
  struct Rec {
    std::vector<std::string>* edited;
    void Edited(TObject*, TListItem*, std::string& s) { edited->push_back(s); }
  } rec{&edited};
  lv->OnEdited = MakeEvent<&Rec::Edited>(&rec);
  lv->SetFocus();
  // F2 with nothing selected opens no editor.
  SimulateKey(lv, VK_F2);  // nothing selected: nothing to edit
  EXPECT_FALSE(lv->IsEditing());
  lv->Items()->Item(1)->SetSelected(true);
  SimulateKey(lv, VK_F2);
  ASSERT_TRUE(lv->IsEditing());
  // Escape ends the editing without a change, and goes no further.
  bool formSawEscape = false;
  form->SetKeyPreview(true);
  struct Preview {
    bool* saw;
    void Down(TObject*, Word& key, TShiftState) {
      if (key == VK_ESCAPE) *saw = true;
    }
  } preview{&formSawEscape};
  form->OnKeyDown = MakeEvent<&Preview::Down>(&preview);
  // Escape closes the editor without running OnEdited. The form, even with KeyPreview on, never
  // sees the key.
  SimulateKey(lv, VK_ESCAPE);
  Application->ProcessMessages();
  EXPECT_FALSE(lv->IsEditing());
  EXPECT_FALSE(formSawEscape);
  EXPECT_TRUE(edited.empty());
  // Again, typed and committed with Enter.
  SimulateKey(lv, VK_F2);
  ASSERT_TRUE(lv->IsEditing());
  qobject_cast<QLineEdit*>(lv->FocusWidget())->setText("bb");
  // Enter commits once queued events run. OnEdited gets "bb" and item 1's caption becomes "bb".
  SimulateKey(lv, VK_RETURN);
  Application->ProcessMessages();
  EXPECT_EQ(edited, std::vector<std::string>{"bb"});
  EXPECT_EQ(lv->Items()->Item(1)->Caption(), "bb");
}

}  // namespace
}  // namespace vcl
