/*
 * Implements a page control with tab sheets, a list view with items and columns, a tool bar with
 * tool buttons and an animation control on top of Qt widgets. Each control keeps its own state in
 * fields and pushes it to its widget in one sync routine (SyncTabs, Rebuild with ShowSelection,
 * UpdateButton and ArrangeButtons), run under an internal::QuietScope. Qt signals come back
 * through internal::Guarded lambdas that check a TLiveRef to the control before touching it.
 * Sheets join and leave a page control through SetParent, and list items report changes to their
 * view, which sorts and rebuilds at once or, inside an update bracket, once the bracket closes. A
 * PropBuilder table per class publishes its properties and events by name.
 */
#include "platform/vcl/ComCtrls.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>

#include <unicode/ucol.h>

#include "platform/core/CodePage.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Internal.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

namespace {
// Names for each value of an enumerated property, used by the P::Enum entries in the class tables
// below.
const TEnumInfo kViewStyleInfo{"TViewStyle", {"vsIcon", "vsSmallIcon", "vsList", "vsReport"}};
const TEnumInfo kSortTypeInfo{"TSortType", {"stNone", "stData", "stText", "stBoth"}};
const TEnumInfo kAlignmentInfo{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}};
const TEnumInfo kToolButtonStyleInfo{
    "TToolButtonStyle", {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"}};
const TEnumInfo kCommonAviInfo{
    "TCommonAVI",
    {"aviNone", "aviFindFolder", "aviFindFile", "aviFindComputer", "aviCopyFiles", "aviCopyFile",
     "aviRecycleFile", "aviEmptyRecycle", "aviDeleteFile"}};

// Marked noreturn so callers such as TToolBar::Buttons may end on this call without a return
// statement.
[[noreturn]] void IndexError(int index) {
  throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

// A component counts here only while it is registered as live and not yet disposed;
// TListColumns::Update uses this so column notices do not reach a list view that is being torn
// down.
bool Live(const TComponent* c) { return IsLiveComponent(c) && !c->Disposed(); }
}  // namespace

// ===========================================================================
// Page control.

namespace {

// Tab bar that sends left clicks through the page control, so OnChanging can refuse a switch, and
// lets the program draw tab contents when OwnerDraw is on.
class TabBar : public QTabBar {
 public:
  TabBar(TPageControl* owner, QWidget* parent) : QTabBar(parent), owner_(owner) {
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // If the page control can no longer take events, or the button is not the left one, Qt's own
    // handling runs.
    TPageControl* owner = internal::Deliverable(owner_) ? owner_.Get() : nullptr;
    if (!owner || e->button() != Qt::LeftButton) {
      QTabBar::mousePressEvent(e);
      return;
    }
    // tabAt gives a tab index, which equals the page index because SyncTabs keeps one tab per page
    // in page order and hides tabs instead of removing them.
    int index = tabAt(e->position().toPoint());
    // Qt's own press handling is skipped here, so the tab changes only if UserSelect makes the
    // page active; if OnChanging refuses, UserSelect calls SyncTabs, which puts the current tab
    // back.
    if (index >= 0 && index < owner->PageCount() && owner->Pages(index) != owner->ActivePage())
      owner->UserSelect(owner->Pages(index));
  }

  void paintEvent(QPaintEvent* e) override {
    TPageControl* owner = owner_.Get();
    if (!owner || !owner->OwnerDraw()) {
      QTabBar::paintEvent(e);
      return;
    }
    QPainter p(this);
    // As the platform does for owner-drawn tabs: the control draws each
    // tab's frame, the program draws inside it.
    for (int i = 0; i < count(); ++i) {
      if (!isTabVisible(i)) continue;
      QStyleOptionTab option;
      initStyleOption(&option, i);
      style()->drawControl(QStyle::CE_TabBarTabShape, &option, &p, this);
    }
    // The canvas takes the control's font before each paint, so OnDrawTab handlers draw with it.
    owner->Canvas()->Font()->Assign(owner->Font());
    owner->Canvas()->BeginPaint(&p);
    // Only visible tabs are counted, so DrawTab gets the same number TTabSheet::TabIndex reports:
    // with pages A, B (hidden) and C, C is drawn as tab 1.
    int visible = 0;
    for (int i = 0; i < count(); ++i) {
      if (!isTabVisible(i)) continue;
      const QRect r = OwnerDrawRect(i);
      // QRect's right and bottom are inclusive, so 1 is added to each to give TRect's outer edges.
      owner->DrawTab(visible++, TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1},
                     i == currentIndex());
    }
    owner->Canvas()->EndPaint();
  }

 private:
  // The part of tab I inside the frame the style draws: clear of the
  // outline on the left, right and top; an unselected tab sits lower by
  // the style's shift.
  QRect OwnerDrawRect(int i) const {
    const int frame = 2;
    const int shift = i == currentIndex()
                          ? 0
                          : style()->pixelMetric(QStyle::PM_TabBarTabShiftVertical, nullptr, this);
    return tabRect(i).adjusted(frame, frame + shift, -frame, 0);
  }

  TLiveRef<TPageControl> owner_;
};

class PageWidget : public QTabWidget {
 public:
  PageWidget(TPageControl* owner, QWidget* parent) : QTabWidget(parent) {
    // The custom bar is installed before any tab exists.
    setTabBar(new TabBar(owner, this));
  }
};

}  // namespace

const TClassInfo* TTabSheet::StaticClassInfo() {
  using P = PropBuilder<TTabSheet>;
  static const TClassInfo info(
      "TTabSheet", TWinControl::StaticClassInfo(),
      {
          P::String<&TTabSheet::Caption, &TTabSheet::SetCaption>("Caption", "TCaption"),
          P::Integer<&TTabSheet::ImageIndex, &TTabSheet::SetImageIndex>("ImageIndex",
                                                                        "TImageIndex"),
          P::Object<&TTabSheet::PageControl, &TTabSheet::SetPageControl>("PageControl",
                                                                         "TPageControl"),
          P::Integer<&TTabSheet::PageIndex, &TTabSheet::SetPageIndex>("PageIndex"),
          P::Bool<&TTabSheet::TabVisible, &TTabSheet::SetTabVisible>("TabVisible"),
          P::Event<&TTabSheet::OnHide>("OnHide"),
          P::Event<&TTabSheet::OnShow>("OnShow"),
      });
  return &info;
}

// A sheet starts hidden; ChangeActivePage shows only the active one.
TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) { TControl::SetVisible(false); }

// Setting the PageControl property is setting the parent, so the two change together.
void TTabSheet::SetPageControl(TPageControl* control) { SetParent(control); }

// The sheet leaves the old page control before the base SetParent moves it; pageControl_ is
// cleared first, so during RemovePage the sheet already reports no page control while the old
// control picks a new active page.
void TTabSheet::SetParent(TWinControl* parent) {
  if (pageControl_ && pageControl_ != parent) {
    TPageControl* old = pageControl_;
    pageControl_ = nullptr;
    old->RemovePage(this);
  }
  TWinControl::SetParent(parent);
  // Only a TPageControl parent makes the sheet a page; the pc != pageControl_ test keeps a
  // repeated SetParent to the same control from inserting it twice.
  if (auto* pc = dynamic_cast<TPageControl*>(parent); pc && pc != pageControl_) {
    pageControl_ = pc;
    pc->InsertPage(this);
  }
}

// Position among all pages of the control, hidden tabs included; -1 when the sheet is not on a
// page control.
int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  auto& pages = pageControl_->pages_;
  auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

// The sheet is removed first, then the index is clamped to the list without it: with 3 pages,
// SetPageIndex(10) on page 0 leaves 2 others, clamps to 2 and puts the sheet last.
void TTabSheet::SetPageIndex(int index) {
  if (!pageControl_) return;
  auto& pages = pageControl_->pages_;
  std::erase(pages, this);
  index = std::clamp(index, 0, static_cast<int>(pages.size()));
  pages.insert(pages.begin() + index, this);
  pageControl_->SyncTabs();
}

// Counts only tab-visible pages before this one: with pages A (tab hidden), B and C, C's TabIndex
// is 1; a sheet with its own tab hidden gets -1.
int TTabSheet::TabIndex() const {
  if (!pageControl_ || !tabVisible_) return -1;
  int n = 0;
  for (TTabSheet* p : pageControl_->pages_) {
    if (p == this) return n;
    if (p->tabVisible_) ++n;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool on) {
  tabVisible_ = on;
  if (pageControl_) pageControl_->SyncTabs();
}

// A caption change re-syncs the tab texts.
void TTabSheet::TextChanged() {
  if (pageControl_) pageControl_->SyncTabs();
}

void TTabSheet::ColorChanged() {
  TWinControl::ColorChanged();
  // A plain QWidget paints its palette background only when autoFillBackground is on, so the set
  // color shows.
  if (QWidget* w = Widget()) w->setAutoFillBackground(true);
}

void TTabSheet::VisibleChanged() {
  // On a page control the tab widget's stack shows only the current page widget, so the base
  // handler that would show or hide the widget is skipped.
  if (!pageControl_) TWinControl::VisibleChanged();
}

void TTabSheet::GetWidgetGeometry(int& x, int& y, int& w, int& h) const {
  // Inside a page control the tab widget places the page widget in its own page area, so only the
  // size is handed over, at origin 0,0.
  if (pageControl_) {
    x = 0;
    y = 0;
    w = Width();
    h = Height();
    return;
  }
  TWinControl::GetWidgetGeometry(x, y, w, h);
}

const TClassInfo* TCustomTabControl::StaticClassInfo() {
  using P = PropBuilder<TCustomTabControl>;
  static const TClassInfo info(
      "TCustomTabControl", TWinControl::StaticClassInfo(),
      {
          P::Bool<&TCustomTabControl::OwnerDraw, &TCustomTabControl::SetOwnerDraw>("OwnerDraw"),
          P::Event<&TCustomTabControl::OnDrawTab>("OnDrawTab", "TDrawTabEvent"),
      });
  return &info;
}

TCustomTabControl::TCustomTabControl(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TCanvas>()) {
  // canvas_ serves owner-drawn tabs; the control can take focus with Tab.
  SetTabStop(true);
}
TCustomTabControl::~TCustomTabControl() = default;

void TCustomTabControl::SetOwnerDraw(bool on) {
  ownerDraw_ = on;
  // Invalidate makes the tab bar repaint in the newly chosen mode.
  Invalidate();
}

void TCustomTabControl::DrawTab(int tabIndex, const TRect& rect, bool active) {
  // tabIndex counts visible tabs only, as TabBar::paintEvent passes it.
  OnDrawTab(this, tabIndex, rect, active);
}

const TClassInfo* TPageControl::StaticClassInfo() {
  using P = PropBuilder<TPageControl>;
  static const TClassInfo info(
      "TPageControl", TCustomTabControl::StaticClassInfo(),
      {
          P::Object<&TPageControl::ActivePage, &TPageControl::SetActivePage>("ActivePage",
                                                                             "TTabSheet"),
          P::Bool<&TPageControl::HotTrack, &TPageControl::SetHotTrack>("HotTrack"),
          P::Object<&TPageControl::Images, &TPageControl::SetImages>("Images", "TCustomImageList"),
          P::Bool<&TPageControl::MultiLine, &TPageControl::SetMultiLine>("MultiLine"),
          P::Event<&TPageControl::OnChange>("OnChange"),
          P::Event<&TPageControl::OnChanging>("OnChanging", "TTabChangingEvent"),
      });
  return &info;
}

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {
  SetBounds(0, 0, 289, 193);
}

TTabSheet* TPageControl::Pages(int index) const {
  // Throws EStringListError through IndexError for an index outside 0..PageCount()-1.
  if (index < 0 || index >= PageCount()) IndexError(index);
  return pages_[static_cast<size_t>(index)];
}

int TPageControl::ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int index) {
  // An out-of-range index clears the active page instead of throwing.
  SetActivePage(index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr);
}

int TPageControl::TabIndex() const { return activePage_ ? activePage_->TabIndex() : -1; }

void TPageControl::SetActivePage(TTabSheet* page) {
  // A sheet of another page control is ignored; nullptr is allowed and leaves no active page.
  // Unlike UserSelect, this neither asks OnChanging nor raises OnChange.
  if (page && page->PageControl() != this) return;
  ChangeActivePage(page);
}

void TPageControl::ChangeActivePage(TTabSheet* page) {
  if (page == activePage_) return;
  TCustomForm* form = GetParentForm(this);
  if (form && activePage_ && form->ActiveControl() &&
      activePage_->ContainsControl(form->ActiveControl())) {
    // Leave the page first; a control that keeps the focus keeps the page.
    form->SetFocusedControl(activePage_);
    // The page keeps the focus only if the old active page itself now holds it; otherwise nothing
    // changes, and SyncTabs sets the tab widget's current tab back to the still-active page.
    if (form->ActiveControl() != activePage_) {
      SyncTabs();
      return;
    }
  }
  TTabSheet* old = activePage_;
  // oldRef lets the later steps skip the old page if it is freed while the new page is sized and
  // shown.
  const TLiveRef oldRef(old);
  activePage_ = page;
  if (page) {
    // The new page is sized to the display area before it is shown.
    page->SetBounds(DisplayRect().Left, DisplayRect().Top, DisplayRect().Width(),
                    DisplayRect().Height());
    page->TControl::SetVisible(true);
  }
  if (oldRef) old->TControl::SetVisible(false);
  // Tabs are synced before OnHide and OnShow run, so those handlers see the tab widget already on
  // the new page.
  SyncTabs();
  // OnHide of the old page runs before OnShow of the new one, and each only while the control is
  // showing.
  if (oldRef && Showing()) old->OnHide(old);
  if (page && Showing()) page->OnShow(page);
}

void TPageControl::InsertPage(TTabSheet* page) {
  // A page already listed is not added twice, but is still resized and re-synced.
  if (std::find(pages_.begin(), pages_.end(), page) == pages_.end()) pages_.push_back(page);
  page->SetBounds(DisplayRect().Left, DisplayRect().Top, DisplayRect().Width(),
                  DisplayRect().Height());
  // The first page inserted becomes active by itself; later ones only add a tab.
  if (!activePage_) {
    ChangeActivePage(page);
  } else {
    SyncTabs();
  }
}

void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  TTabSheet* next = nullptr;
  // The successor is found before the erase because FindNextPage needs the page's position; tab
  // visibility is not checked, so a page with a hidden tab may become active.
  if (page == activePage_) next = FindNextPage(page, true, false);
  pages_.erase(it);
  // activePage_ is cleared before ChangeActivePage so it neither returns early nor hides or
  // notifies the removed page. With pages A, B, C and B active, removing B makes C active; with a
  // single page, FindNextPage returns the page itself and nothing is activated.
  if (page == activePage_) {
    activePage_ = nullptr;
    if (next != page) ChangeActivePage(next);
  }
  // Only a page that already has a widget is looked for in the tab widget, so no widget is made
  // just to be removed.
  if (auto* tw = qobject_cast<QTabWidget*>(Widget()); tw && page->HandleAllocated()) {
    internal::QuietScope quiet;
    int i = tw->indexOf(page->Handle());
    if (i >= 0) tw->removeTab(i);
  }
  SyncTabs();
}

void TPageControl::Notification(TComponent* component, TOperation operation) {
  TCustomTabControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == images_) images_ = nullptr;
  // A freed sheet of this control is marked detached before RemovePage, as SetParent does.
  if (auto* page = dynamic_cast<TTabSheet*>(component); page && page->pageControl_ == this) {
    page->pageControl_ = nullptr;
    RemovePage(page);
  }
}

void TPageControl::SetImages(TCustomImageList* images) {
  if (images_ == images) return;
  // Free notice is moved to the new image list so Notification can clear images_ when the list is
  // freed.
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  if (images) images->FreeNotification(this);
  SyncTabs();
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward,
                                      bool checkTabVisible) const {
  int n = PageCount();
  if (n == 0) return nullptr;
  auto it = std::find(pages_.begin(), pages_.end(), current);
  // When current is not a page, the start sits just before the first page in the walk's direction:
  // forward starts at n-1, so the first step lands on 0; backward starts at 0, so the first step
  // lands on n-1.
  int start = it == pages_.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - pages_.begin());
  int i = start;
  // Walks at most n steps, wrapping around: with 3 pages, forward from page 2 tries 0, 1, then 2.
  // The last step comes back to current, so current is returned when it is the only page that
  // qualifies, and nullptr when none does.
  for (int step = 0; step < n; ++step) {
    i = goForward ? (i + 1) % n : (i - 1 + n) % n;
    TTabSheet* p = pages_[static_cast<size_t>(i)];
    if (!checkTabVisible || p->TabVisible()) return p;
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool goForward) {
  TTabSheet* page = FindNextPage(activePage_, goForward, true);
  // OnChanging is asked only when there is another tab-visible page to move to.
  if (page && page != activePage_ && CanChange()) {
    ChangeActivePage(page);
    // OnChange runs only if the page really became active; ChangeActivePage gives up when a
    // focused control keeps the focus.
    if (activePage_ == page) Change();
  }
}

bool TPageControl::CanChange() {
  bool allow = true;
  // A handler can set allow to false to refuse the switch.
  OnChanging(this, allow);
  return allow;
}

void TPageControl::Change() { OnChange(this); }

bool TPageControl::UserSelect(TTabSheet* page) {
  // Returns true when there is nothing to change; clicks and the tab widget's currentChanged
  // signal come through here.
  if (!page || page == activePage_) return true;
  const TLiveRef self(this);
  // self is checked after CanChange because an OnChanging handler may free the control; on refusal
  // SyncTabs puts the tab widget back on the active page.
  if (!CanChange() || !self) {
    SyncTabs();
    return false;
  }
  ChangeActivePage(page);
  if (activePage_ != page) return false;
  Change();
  return true;
}

TRect TPageControl::DisplayRect() const {
  // The max calls keep the right and bottom edges from falling before the left and top ones when
  // the control is small: with Width 6, Right is max(4, 2) = 4, a zero-wide area.
  return {4, 24, std::max(4, Width() - 4), std::max(24, Height() - 4)};
}

QWidget* TPageControl::ClientWidget() { return Handle(); }

QWidget* TPageControl::CreateWidget(QWidget* parentWidget) {
  auto* tw = new PageWidget(this, parentWidget);
  // Tab changes made inside Qt come back through UserSelect; when SyncTabs itself sets the current
  // index to the active page, UserSelect returns early because that page is already active.
  QObject::connect(tw, &QTabWidget::currentChanged, [this, self = TLiveRef(this)](int index) {
    internal::Guarded([&] {
      if (!internal::Deliverable(self)) return;
      if (index >= 0 && index < PageCount()) UserSelect(pages_[static_cast<size_t>(index)]);
    });
  });
  return tw;
}

void TPageControl::InitWidget() {
  // The pages' widgets are made with this one: each new page would sync
  // every tab (and make the widgets of the pages after it inside that
  // sync). The tabs are made once, when all pages have their widgets.
  holdTabs_ = true;
  TCustomTabControl::InitWidget();
  holdTabs_ = false;
  SyncTabs();
}

// Makes tab i hold page i's widget for every page, moving a misplaced one by removing and
// reinserting it, then sets its text, visibility and icon; tabs past the page count are dropped
// and the current tab follows the active page. Nothing happens without a tab widget, while tabs
// are held during InitWidget, or once the control is disposed.
void TPageControl::SyncTabs() {
  auto* tw = qobject_cast<QTabWidget*>(Widget());
  if (!tw || holdTabs_ || Disposed()) return;
  internal::QuietScope quiet;
  for (int i = 0; i < PageCount(); ++i) {
    TTabSheet* page = pages_[static_cast<size_t>(i)];
    QWidget* w = page->Handle();
    int at = tw->indexOf(w);
    if (at != i) {
      if (at >= 0) tw->removeTab(at);
      tw->insertTab(i, w, QString());
    }
    tw->setTabText(i, page->QtText(page->Caption()));
    tw->setTabVisible(i, page->TabVisible());
    if (images_ && page->ImageIndex() >= 0) tw->setTabIcon(i, images_->Icon(page->ImageIndex()));
  }
  while (tw->count() > PageCount()) tw->removeTab(tw->count() - 1);
  int current = ActivePageIndex();
  // With no active page (-1) the current tab is left as it is.
  if (current >= 0) tw->setCurrentIndex(current);
}

void TPageControl::Resize() { TCustomTabControl::Resize(); }

void TPageControl::AlignControls(TControl* control, TRect& rect) {
  TRect r = DisplayRect();
  // Every page gets the display area, shown or not, before the base class aligns the other
  // controls.
  for (TTabSheet* p : pages_) p->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  TCustomTabControl::AlignControls(control, rect);
}

// ===========================================================================
// List view.

const TClassInfo* TListColumn::StaticClassInfo() {
  using P = PropBuilder<TListColumn>;
  static const TClassInfo info(
      "TListColumn", TCollectionItem::StaticClassInfo(),
      {
          P::Enum<&TListColumn::Alignment, &TListColumn::SetAlignment>("Alignment",
                                                                       &kAlignmentInfo),
          P::Bool<&TListColumn::AutoSize, &TListColumn::SetAutoSize>("AutoSize"),
          P::String<&TListColumn::Caption, &TListColumn::SetCaption>("Caption"),
          P::Integer<&TListColumn::ImageIndex, &TListColumn::SetImageIndex>("ImageIndex",
                                                                            "TImageIndex"),
          P::Integer<&TListColumn::Width, &TListColumn::SetWidth>("Width", "TWidth"),
      });
  return &info;
}

TListColumn::TListColumn(TCollection* collection) : TCollectionItem(collection) {}

// Each column setter stores the value and calls Changed, through which the owning view can rebuild
// (see TListColumns::Update).
void TListColumn::SetCaption(const std::string& caption) {
  caption_ = caption;
  Changed();
}
void TListColumn::SetWidth(int width) {
  width_ = width;
  Changed();
}
void TListColumn::SetAlignment(TAlignment a) {
  alignment_ = a;
  Changed();
}
void TListColumn::SetAutoSize(bool on) {
  autoSize_ = on;
  Changed();
}

const TClassInfo* TListColumns::StaticClassInfo() {
  static const TClassInfo info("TListColumns", TCollection::StaticClassInfo());
  return &info;
}

TListColumn* TListColumns::Add() {
  // The new column joins this collection through its constructor; Changed then reports the
  // addition.
  auto* column = new TListColumn(this);
  Changed();
  return column;
}

void TListColumns::Update(TCollectionItem*) {
  // The Live test keeps column changes from reaching a view that is being disposed or destroyed.
  if (owner_ && Live(owner_)) owner_->ColumnsChanged();
}

const TClassInfo* TListItem::StaticClassInfo() {
  using P = PropBuilder<TListItem>;
  static const TClassInfo info(
      "TListItem", TPersistent::StaticClassInfo(),
      {
          P::String<&TListItem::Caption, &TListItem::SetCaption>("Caption"),
          P::Integer<&TListItem::ImageIndex, &TListItem::SetImageIndex>("ImageIndex",
                                                                        "TImageIndex"),
          P::Object<&TListItem::SubItems, &TListItem::SetSubItems>("SubItems", "TStrings"),
      });
  return &info;
}

TListItem::TListItem(TListItems* owner)
    : owner_(owner), subItems_(std::make_unique<TStringList>()) {
  // Any change to the sub-items reports ctText for this item to its view; the hook is removed in
  // the destructor so a later change to the list cannot call into a freed item.
  subItems_->SetChangeHook([this] {
    if (TCustomListView* lv = ListView()) lv->ItemChanged(this, ctText);
  });
}

TListItem::~TListItem() { subItems_->SetChangeHook(nullptr); }

TCustomListView* TListItem::ListView() const { return owner_ ? owner_->Owner() : nullptr; }

void TListItem::SetCaption(const std::string& caption) {
  // An unchanged caption raises no OnChange and no rebuild.
  if (caption == caption_) return;
  caption_ = caption;
  if (TCustomListView* lv = ListView()) lv->ItemChanged(this, ctText);
}

TStrings* TListItem::SubItems() const { return subItems_.get(); }
// The given strings are copied in; the change hook then reports ctText.
void TListItem::SetSubItems(TStrings* items) { subItems_->Assign(items); }

void TListItem::SetImageIndex(int index) {
  if (index == imageIndex_) return;
  imageIndex_ = index;
  if (TCustomListView* lv = ListView()) lv->ItemChanged(this, ctImage);
}

void TListItem::SetSelected(bool on) {
  if (on == selected_) return;
  selected_ = on;
  // The view raises OnSelectItem and OnChange and, in single-select mode, unselects the other
  // items.
  if (TCustomListView* lv = ListView()) lv->ItemSelectedByCode(this, on);
}

bool TListItem::Focused() const {
  TCustomListView* lv = ListView();
  return lv && lv->ItemFocused() == this;
}

void TListItem::SetFocused(bool on) {
  if (TCustomListView* lv = ListView())
    lv->SetItemFocused(on ? this : (Focused() ? nullptr : lv->ItemFocused()));
}

int TListItem::Index() const { return owner_ ? owner_->IndexOf(this) : -1; }

bool TListItem::EditCaption() {
  TCustomListView* lv = ListView();
  return lv && lv->EditItem(this);
}

void TListItem::Delete() {
  if (owner_) owner_->Delete(Index());
}

void TListItem::MakeVisible(bool) {}

const TClassInfo* TListItems::StaticClassInfo() {
  static const TClassInfo info("TListItems", TPersistent::StaticClassInfo());
  return &info;
}

TListItems::~TListItems() = default;

TListItem* TListItems::Item(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return items_[static_cast<size_t>(index)].get();
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int index) {
  // The index is clamped to 0..Count(), so an out-of-range index inserts at the nearest end.
  index = std::clamp(index, 0, Count());
  auto item = std::make_unique<TListItem>(this);
  TListItem* p = item.get();
  items_.insert(items_.begin() + index, std::move(item));
  // ItemsChanged may sort the list, so the new item can end up at another index than the one asked
  // for.
  owner_->ItemsChanged();
  return p;
}

void TListItems::Delete(int index) {
  if (index < 0 || index >= Count()) IndexError(index);
  TListItem* item = items_[static_cast<size_t>(index)].get();
  // The view's focused pointer is cleared before the item is destroyed so it never points at a
  // freed item.
  if (owner_->focused_ == item) owner_->focused_ = nullptr;
  items_.erase(items_.begin() + index);
  owner_->ItemsChanged();
}

void TListItems::Clear() {
  // Clearing an empty list raises no rebuild.
  if (items_.empty()) return;
  owner_->focused_ = nullptr;
  items_.clear();
  owner_->ItemsChanged();
}

int TListItems::IndexOf(const TListItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

// The update count lives on the view, so brackets nest and are shared by all callers.
void TListItems::BeginUpdate() { ++owner_->updateCount_; }

void TListItems::EndUpdate() {
  // Only the outermost EndUpdate acts, and only if some change was held back (dirty_); an
  // EndUpdate without a matching BeginUpdate does nothing.
  if (owner_->updateCount_ > 0 && --owner_->updateCount_ == 0 && owner_->dirty_)
    owner_->ItemsChanged();
}

// --- the list view's widget -------------------------------------------------

namespace {
// Shared base for the report view (QTreeView) and the other styles (QListView), adding the
// keyboard rule below and asking the list view before an in-place edit starts.
template <class Base>
class ListWidget : public Base {
 public:
  ListWidget(TCustomListView* owner, QWidget* parent) : Base(parent), owner_(owner) {}
  bool Editing() const { return this->state() == QAbstractItemView::EditingState; }

 protected:
  // With nothing selected the first key that moves selects the current item
  // (the first without one; End and Page Down the last), in every view
  // style, as the platform's list does; from there the view moves as it
  // lays its items out.
  void keyPressEvent(QKeyEvent* event) override {
    QAbstractItemModel* model = this->model();
    const int key = event->key();
    const bool moves = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left ||
                       key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End ||
                       key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (moves && event->modifiers() == Qt::NoModifier && model && model->rowCount() > 0 &&
        this->state() != QAbstractItemView::EditingState &&
        !this->selectionModel()->hasSelection()) {
      QModelIndex start = this->currentIndex();
      if (key == Qt::Key_Home) start = model->index(0, 0);
      // Page Down picks the last item only when there is no current item; with one, the current
      // item is selected.
      if (key == Qt::Key_End || (key == Qt::Key_PageDown && !start.isValid()))
        start = model->index(model->rowCount() - 1, 0);
      if (!start.isValid()) start = model->index(0, 0);
      // ClearAndSelect with Rows selects the whole row and makes it current, and the event is
      // consumed so the view does not also move.
      this->selectionModel()->setCurrentIndex(
          start, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      event->accept();
      return;
    }
    Base::keyPressEvent(event);
  }
  bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger,
            QEvent* event) override {
    TCustomListView* owner = owner_.Get();
    // Only the caption column of a live, writable list view can be edited.
    if (!index.isValid() || index.column() != 0 || !owner || owner->ReadOnly()) return false;
    bool wanted = trigger == QAbstractItemView::AllEditTriggers || (this->editTriggers() & trigger);
    // A trigger that is not enabled goes to Qt, which refuses it on its own, without asking
    // OnEditing.
    if (!wanted) return Base::edit(index, trigger, event);
    // The public QAbstractItemView::edit(index) passes AllEditTriggers, so EditItem's request also
    // goes through OnEditing here.
    if (!internal::Quiet() && !owner->ViewMayEdit(index.row())) return false;
    return Base::edit(index, trigger, event);
  }

 private:
  TLiveRef<TCustomListView> owner_;
};
using ReportView = ListWidget<QTreeView>;
using IconView = ListWidget<QListView>;
}  // namespace

struct TCustomListView::View {
  // The QPointer becomes null once Qt deletes the view; the model is made as the view's child, so
  // it goes with it.
  QPointer<QAbstractItemView> view;
  QStandardItemModel* model = nullptr;
  // Asks the concrete view whether an editor is open, since Editing is a member of the template
  // rather than of QAbstractItemView.
  std::function<bool()> editing;
};

const TClassInfo* TCustomListView::StaticClassInfo() {
  using P = PropBuilder<TCustomListView>;
  static const TClassInfo info(
      "TCustomListView", TWinControl::StaticClassInfo(),
      {
          P::Bool<&TCustomListView::ColumnClick, &TCustomListView::SetColumnClick>("ColumnClick"),
          P::Object<&TCustomListView::Columns>("Columns", "TListColumns"),
          P::Bool<&TCustomListView::GridLines, &TCustomListView::SetGridLines>("GridLines"),
          P::Bool<&TCustomListView::HideSelection, &TCustomListView::SetHideSelection>(
              "HideSelection"),
          P::Object<&TCustomListView::Items>("Items", "TListItems"),
          P::Object<&TCustomListView::LargeImages, &TCustomListView::SetLargeImages>(
              "LargeImages", "TCustomImageList"),
          P::Bool<&TCustomListView::MultiSelect, &TCustomListView::SetMultiSelect>("MultiSelect"),
          P::Bool<&TCustomListView::ReadOnly, &TCustomListView::SetReadOnly>("ReadOnly"),
          P::Bool<&TCustomListView::RowSelect, &TCustomListView::SetRowSelect>("RowSelect"),
          P::Bool<&TCustomListView::ShowColumnHeaders, &TCustomListView::SetShowColumnHeaders>(
              "ShowColumnHeaders"),
          P::Object<&TCustomListView::SmallImages, &TCustomListView::SetSmallImages>(
              "SmallImages", "TCustomImageList"),
          P::Enum<&TCustomListView::SortType, &TCustomListView::SetSortType>("SortType",
                                                                             &kSortTypeInfo),
          P::Enum<&TCustomListView::ViewStyle, &TCustomListView::SetViewStyle>("ViewStyle",
                                                                               &kViewStyleInfo),
          P::Event<&TCustomListView::OnChange>("OnChange", "TLVChangeEvent"),
          P::Event<&TCustomListView::OnChanging>("OnChanging", "TLVChangingEvent"),
          P::Event<&TCustomListView::OnColumnClick>("OnColumnClick", "TLVColumnClickEvent"),
          P::Event<&TCustomListView::OnCompare>("OnCompare", "TLVCompareEvent"),
          P::Event<&TCustomListView::OnEdited>("OnEdited", "TLVEditedEvent"),
          P::Event<&TCustomListView::OnEditing>("OnEditing", "TLVEditingEvent"),
          P::Event<&TCustomListView::OnSelectItem>("OnSelectItem", "TLVSelectItemEvent"),
      });
  return &info;
}

const TClassInfo* TListView::StaticClassInfo() {
  static const TClassInfo info("TListView", TCustomListView::StaticClassInfo());
  return &info;
}

TCustomListView::TCustomListView(TComponent* owner)
    : TWinControl(owner),
      columns_(std::make_unique<TListColumns>(this)),
      items_(std::make_unique<TListItems>(this)),
      view_(std::make_unique<View>()),
      canvas_(std::make_unique<TCanvas>()) {
  SetBounds(0, 0, 250, 150);
  SetTabStop(true);
  SetColor(clWindow);
}

TCustomListView::~TCustomListView() {
  // Items and columns go first; their notices must not reach a half-gone view.
  items_->items_.clear();
  view_.reset();
}

QWidget* TCustomListView::CreateWidget(QWidget* parentWidget) {
  QAbstractItemView* view = nullptr;
  // The report style uses a flat tree view with a header; every other style uses a list view.
  if (viewStyle_ == vsReport) {
    auto* tree = new ReportView(this, parentWidget);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setItemsExpandable(false);
    view_->editing = [tree] { return tree->Editing(); };
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    QObject::connect(header, &QHeaderView::sectionClicked,
                     [this, self = TLiveRef(this)](int section) {
                       internal::Guarded([&] {
                         if (internal::Deliverable(self)) HeaderClicked(section);
                       });
                     });
    QObject::connect(header, &QHeaderView::sectionResized,
                     [this, self = TLiveRef(this)](int section, int, int size) {
                       internal::Guarded([&] {
                         // A width dragged by the user is stored back into the column; sections
                         // beyond the defined columns are ignored.
                         if (internal::Deliverable(self) && section < columns_->Count())
                           columns_->Items(section)->SetWidthQuietly(size);
                       });
                     });
    view = tree;
  } else {
    auto* list = new IconView(this, parentWidget);
    // vsIcon is Qt's icon mode; vsSmallIcon and vsList are list mode, vsList flowing top to bottom
    // and the others left to right.
    list->setViewMode(viewStyle_ == vsIcon ? QListView::IconMode : QListView::ListMode);
    list->setFlow(viewStyle_ == vsList ? QListView::TopToBottom : QListView::LeftToRight);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    view_->editing = [list] { return list->Editing(); };
    view = list;
  }
  auto* model = new QStandardItemModel(view);
  view->setModel(model);
  view_->view = view;
  view_->model = model;
  QObject::connect(model, &QStandardItemModel::itemChanged,
                   [this, self = TLiveRef(this)](QStandardItem* item) {
                     internal::Guarded([&] {
                       // Only caption edits in column 0 are passed on; Rebuild makes other cells
                       // read-only.
                       if (internal::Deliverable(self) && item->column() == 0)
                         ViewEdited(item->row(), item->text());
                     });
                   });
  QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged,
                   [this, self = TLiveRef(this)] {
                     internal::Guarded([&] {
                       if (internal::Deliverable(self)) ViewSelectionChanged();
                     });
                   });
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged,
                   [this, self = TLiveRef(this)](const QModelIndex& current) {
                     internal::Guarded([&] {
                       if (!internal::Deliverable(self)) return;
                       // Rows follow the order of items_, since Rebuild appends one row per item
                       // in that order.
                       focused_ = current.isValid() && current.row() < items_->Count()
                                      ? items_->Item(current.row())
                                      : nullptr;
                     });
                   });
  return view;
}

void TCustomListView::InitWidget() {
  TWinControl::InitWidget();
  // The model is filled once the widget exists.
  Rebuild();
}

QWidget* TCustomListView::FocusWidget() {
  QWidget* w = Handle();
  // While an item is being edited, focus belongs to the line editor inside the viewport.
  if (IsEditing() && view_->view)
    if (auto* editor = view_->view->viewport()->findChild<QLineEdit*>()) return editor;
  return w;
}

bool TCustomListView::IsEditing() const {
  return view_->view && view_->editing && view_->editing();
}

void TCustomListView::KeyDown(Word& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  // F2 edits the caption of the selected item in place.
  if (key == VK_F2 && shift == 0 && !IsEditing()) {
    // F2 edits the first selected item, or the focused one if none is selected; the key is zeroed
    // only when an editor actually opened.
    TListItem* item = Selected() ? Selected() : focused_;
    if (item && EditItem(item)) key = 0;
  }
}

bool TCustomListView::WantsKey(Word key, TShiftState) const {
  // While editing, the editor keeps Enter, Escape and Tab; otherwise the view keeps the movement
  // keys.
  if (IsEditing()) return key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB;
  return key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT || key == VK_PRIOR ||
         key == VK_NEXT || key == VK_HOME || key == VK_END;
}

void TCustomListView::Rebuild() {
  // Within an update, the end of the update still sorts and shows the items.
  if (updateCount_ == 0) dirty_ = false;
  QStandardItemModel* model = view_->model;
  if (!view_->view || !model) return;
  internal::QuietScope quiet;
  model->clear();
  bool report = viewStyle_ == vsReport;
  // The report style keeps at least one column even with none defined. With 3 columns and an item
  // holding one sub-item, the row is caption, that sub-item, and an empty cell.
  int cols = report ? std::max(1, columns_->Count()) : 1;
  model->setColumnCount(cols);
  if (report) {
    QStringList labels;
    for (int i = 0; i < columns_->Count(); ++i) labels << QtText(columns_->Items(i)->Caption());
    if (!labels.isEmpty()) model->setHorizontalHeaderLabels(labels);
  }
  // vsIcon shows LargeImages; every other style shows SmallImages.
  TCustomImageList* images = viewStyle_ == vsIcon ? largeImages_ : smallImages_;
  for (int r = 0; r < items_->Count(); ++r) {
    TListItem* item = items_->Item(r);
    QList<QStandardItem*> row;
    auto* first = new QStandardItem(QtText(item->Caption()));
    first->setEditable(!readOnly_);
    // Icons are set only for an index inside the image list.
    if (images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count())
      first->setIcon(images->Icon(item->ImageIndex()));
    row << first;
    for (int c = 1; c < cols; ++c) {
      auto* cell = new QStandardItem(
          c - 1 < item->SubItems()->Count() ? QtText(item->SubItems()->Get(c - 1)) : QString());
      cell->setEditable(false);
      row << cell;
    }
    model->appendRow(row);
  }
  if (auto* tree = qobject_cast<QTreeView*>(view_->view.data())) {
    // Showing a header that is not hidden changes nothing, yet makes Qt
    // measure its sections (and load their font) before it is shown.
    if (tree->header()->isHidden() == showColumnHeaders_)
      tree->header()->setVisible(showColumnHeaders_);
    tree->header()->setSectionsClickable(columnClick_);
    for (int i = 0; i < columns_->Count(); ++i)
      tree->setColumnWidth(i, columns_->Items(i)->Width());
    tree->setAllColumnsShowFocus(rowSelect_);
  }
  view_->view->setSelectionMode(multiSelect_ ? QAbstractItemView::ExtendedSelection
                                             : QAbstractItemView::SingleSelection);
  view_->view->setSelectionBehavior(QAbstractItemView::SelectRows);
  // In-place editing starts by clicking a selected item or with the platform edit key, and never
  // on a read-only view.
  view_->view->setEditTriggers(readOnly_ ? QAbstractItemView::NoEditTriggers
                                         : QAbstractItemView::SelectedClicked |
                                               QAbstractItemView::EditKeyPressed);
  if (images) {
    view_->view->setIconSize(QSize(images->Width(), images->Height()));
  }
  // model->clear() dropped the widget's selection, so it is restored from the items.
  ShowSelection();
}

// Copies each item's selected_ flag into the widget and makes the focused item current; NoUpdate
// sets the current row without changing the selection. A focused item no longer in the list
// (IndexOf -1) is skipped.
void TCustomListView::ShowSelection() {
  if (!view_->view || !view_->model) return;
  internal::QuietScope quiet;
  QItemSelectionModel* sel = view_->view->selectionModel();
  sel->clearSelection();
  for (int r = 0; r < items_->Count(); ++r)
    if (items_->Item(r)->selected_)
      sel->select(view_->model->index(r, 0),
                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  int f = focused_ ? items_->IndexOf(focused_) : -1;
  if (f >= 0) sel->setCurrentIndex(view_->model->index(f, 0), QItemSelectionModel::NoUpdate);
}

void TCustomListView::ItemsChanged() {
  if (Disposed()) return;
  // Inside an update bracket the change is only marked; EndUpdate sorts and rebuilds once.
  if (updateCount_ > 0) {
    dirty_ = true;
    return;
  }
  SortIfNeeded();
  Rebuild();
}

void TCustomListView::ItemChanged(TListItem* item, TItemChange change) {
  if (Disposed()) return;
  // OnChange runs at once, even within an update bracket; only the sort and rebuild wait.
  OnChange(this, item, change);
  ItemsChanged();
}

void TCustomListView::ColumnsChanged() { ItemsChanged(); }

void TCustomListView::SortIfNeeded() {
  // Only stText and stBoth sort automatically; sorting_ keeps CustomSort from rebuilding on its
  // own, since ItemsChanged rebuilds right after.
  if ((sortType_ == stText || sortType_ == stBoth) && !sorting_) {
    sorting_ = true;
    CustomSort(nullptr, 0);
    sorting_ = false;
  }
}

TCanvas* TCustomListView::Canvas() const {
  canvas_->Font()->Assign(Font());
  return canvas_.get();
}

namespace {
// Captions sort as the system's locale orders texts, whatever the process's
// locale: under code page 936 Chinese by pinyin, under 950 by stroke; in
// both, as on the platform, Latin letters before Chinese characters.
class CaptionCollator {
 public:
  /* The collator of the system's code page as it is now. */
  static const CaptionCollator& Current() {
    // Each collator is opened once, on the first call; which one is returned is decided on every
    // call.
    static CaptionCollator chinese("zh_CN@collation=pinyin;colReorder=latn-hani");
    static CaptionCollator taiwanese("zh_TW@collation=stroke;colReorder=latn-hani");
    static CaptionCollator english("en_US");
    const int codePage = platform::SystemCodePage();
    return codePage == platform::CP_GBK    ? chinese
           : codePage == platform::CP_BIG5 ? taiwanese
                                           : english;
  }
  int Compare(const QString& a, const QString& b) const {
    // If the collator could not be opened, captions compare by QString::compare instead.
    if (!collator_) return QString::compare(a, b);
    // Lengths are passed explicitly, so the UTF-16 buffers need no terminator.
    return ucol_strcoll(collator_, reinterpret_cast<const UChar*>(a.utf16()), a.size(),
                        reinterpret_cast<const UChar*>(b.utf16()), b.size());
  }

 private:
  explicit CaptionCollator(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(locale, &status);
    // A collator handed back with a failure status is closed, and comparisons use the fallback.
    if (U_FAILURE(status) && collator_) {
      ucol_close(collator_);
      collator_ = nullptr;
    }
  }
  ~CaptionCollator() {
    if (collator_) ucol_close(collator_);
  }
  UCollator* collator_ = nullptr;
};
}  // namespace

// With no compare function, CustomSort uses OnCompare if assigned, else caption collation.
bool TCustomListView::AlphaSort() { return CustomSort(nullptr, 0); }

bool TCustomListView::CustomSort(TLVCompare compare, intptr_t data) {
  auto& v = items_->items_;
  const CaptionCollator& collator = CaptionCollator::Current();  // once a sort
  // A compare function passed in wins over OnCompare, which wins over caption order; a negative
  // result puts a before b.
  auto cmp = [&](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
    int result = 0;
    if (compare) {
      result = compare(a.get(), b.get(), data);
    } else if (OnCompare.Assigned()) {
      OnCompare(this, a.get(), b.get(), static_cast<int>(data), result);
    } else {
      result = collator.Compare(QtText(a->Caption()), QtText(b->Caption()));
    }
    return result < 0;
  };
  // The sort is stable, so items that compare equal keep their order; only the unique_ptrs move,
  // so item pointers such as focused_ stay valid.
  std::stable_sort(v.begin(), v.end(), cmp);
  // Keeping the list sorted happens inside ItemsChanged, which shows it.
  if (!sorting_) {
    // Outside SortIfNeeded a sort is shown at once, or at the end of the current update bracket.
    if (updateCount_ > 0)
      dirty_ = true;
    else
      Rebuild();
  }
  return true;
}

TListItem* TCustomListView::Selected() const {
  for (int i = 0; i < items_->Count(); ++i)
    if (items_->Item(i)->selected_) return items_->Item(i);
  return nullptr;
}

void TCustomListView::SetSelected(TListItem* item) {
  // Every other item is unselected first, each through SetSelected with its events.
  ClearSelection();
  if (item) item->SetSelected(true);
}

int TCustomListView::SelCount() const {
  int n = 0;
  // Each bool adds 0 or 1.
  for (int i = 0; i < items_->Count(); ++i) n += items_->Item(i)->selected_;
  return n;
}

void TCustomListView::SetItemFocused(TListItem* item) {
  focused_ = item;
  ShowSelection();
}

void TCustomListView::ClearSelection() {
  for (int i = 0; i < items_->Count(); ++i) items_->Item(i)->SetSelected(false);
}

void TCustomListView::SelectAll() {
  // Does nothing in single-select mode.
  if (!multiSelect_) return;
  for (int i = 0; i < items_->Count(); ++i) items_->Item(i)->SetSelected(true);
}

void TCustomListView::ItemSelectedByCode(TListItem* item, bool selected) {
  // In single-select mode the other selected items are unselected first, each raising OnSelectItem
  // and OnChange before the events for the item itself.
  if (selected && !multiSelect_) {
    for (int i = 0; i < items_->Count(); ++i) {
      TListItem* other = items_->Item(i);
      if (other != item && other->selected_) {
        other->selected_ = false;
        OnSelectItem(this, other, false);
        OnChange(this, other, ctState);
      }
    }
  }
  OnSelectItem(this, item, selected);
  OnChange(this, item, ctState);
  // The widget is brought in line after all handlers have run.
  ShowSelection();
}

void TCustomListView::ViewSelectionChanged() {
  QItemSelectionModel* sel = view_->view->selectionModel();
  std::vector<std::pair<TListItem*, bool>> changes;
  for (int r = 0; r < items_->Count(); ++r) {
    TListItem* item = items_->Item(r);
    bool now = sel->isRowSelected(r, QModelIndex());
    // Every flag is updated before any handler runs, so handlers see the final selection.
    if (now != item->selected_) {
      item->selected_ = now;
      changes.emplace_back(item, now);
    }
  }
  // Unselections first, as the platform reports them.
  std::stable_sort(changes.begin(), changes.end(),
                   [](auto& a, auto& b) { return !a.second && b.second; });
  const TLiveRef self(this);
  for (auto& [item, now] : changes) {
    // Stops if a handler freed the view.
    if (!self) return;
    OnSelectItem(this, item, now);
    OnChange(this, item, ctState);
  }
}

bool TCustomListView::ViewMayEdit(int row) {
  if (row < 0 || row >= items_->Count()) return false;
  bool allow = true;
  // An OnEditing handler can set allow to false to keep the editor closed.
  OnEditing(this, items_->Item(row), allow);
  return allow;
}

void TCustomListView::ViewEdited(int row, const QString& text) {
  if (row < 0 || row >= items_->Count()) return;
  TListItem* item = items_->Item(row);
  std::string s = FromQtText(text);
  const TLiveRef self(this);
  // OnEdited may change s; it may also free the view or delete the item, hence the checks right
  // after.
  OnEdited(this, item, s);
  if (!self || items_->IndexOf(item) < 0) return;
  // The caption is stored directly rather than through SetCaption, which would rebuild the model
  // while the editor is still open.
  item->caption_ = s;
  OnChange(this, item, ctText);
  // Show what the handler made of the text; resorting waits for the editor
  // to close.
  if (QStandardItem* cell = view_->model ? view_->model->item(row, 0) : nullptr) {
    internal::QuietScope quiet;
    // The cell is rewritten only if the handler changed the text, inside a quiet scope so the
    // write does not come back as another edit.
    if (cell->text() != QtText(s)) cell->setText(QtText(s));
  }
  if (sortType_ == stText || sortType_ == stBoth) {
    QPointer<QAbstractItemView> view = view_->view;
    // The resort is queued to run once control returns to Qt's event loop, and only if both the
    // widget and the view still exist then.
    QMetaObject::invokeMethod(
        view_->view.data(),
        [self, view] {
          if (view && self) self.Get()->ItemsChanged();
        },
        Qt::QueuedConnection);
  }
}

bool TCustomListView::EditItem(TListItem* item) {
  int row = items_->IndexOf(item);
  // An item of another list, or a read-only view, is refused.
  if (row < 0 || readOnly_) return false;
  // Handle() makes the widget if needed, so an item can be edited before the view is first shown.
  Handle();
  if (!view_->view || !view_->model) return false;
  view_->view->edit(view_->model->index(row, 0));
  // Returns whether an editor actually opened; OnEditing may have refused.
  return IsEditing();
}

void TCustomListView::HeaderClicked(int section) {
  // Header clicks raise OnColumnClick only when ColumnClick is on and the section is a defined
  // column.
  if (columnClick_ && section >= 0 && section < columns_->Count())
    OnColumnClick(this, columns_->Items(section));
}

void TCustomListView::SetViewStyle(TViewStyle style) {
  if (style == viewStyle_) return;
  viewStyle_ = style;
  // The styles use different Qt view classes, so the widget is remade and CreateWidget picks the
  // class from viewStyle_.
  RecreateWnd();
}

void TCustomListView::SetMultiSelect(bool on) {
  // Each of these setters stores the value and goes through ItemsChanged, which rebuilds the
  // widget (and sorts, if SortType asks for it) now or at the end of the update bracket.
  multiSelect_ = on;
  ItemsChanged();
}
void TCustomListView::SetRowSelect(bool on) {
  rowSelect_ = on;
  ItemsChanged();
}
void TCustomListView::SetReadOnly(bool on) {
  readOnly_ = on;
  ItemsChanged();
}
void TCustomListView::SetShowColumnHeaders(bool on) {
  showColumnHeaders_ = on;
  ItemsChanged();
}
void TCustomListView::SetSortType(TSortType type) {
  sortType_ = type;
  ItemsChanged();
}

void TCustomListView::SetLargeImages(TCustomImageList* images) {
  if (largeImages_ == images) return;
  // Free notice moves to the new image list so Notification clears the pointer when that list is
  // freed.
  if (largeImages_) largeImages_->RemoveFreeNotification(this);
  largeImages_ = images;
  if (images) images->FreeNotification(this);
  ItemsChanged();
}

void TCustomListView::SetSmallImages(TCustomImageList* images) {
  if (smallImages_ == images) return;
  if (smallImages_) smallImages_->RemoveFreeNotification(this);
  smallImages_ = images;
  if (images) images->FreeNotification(this);
  ItemsChanged();
}

void TCustomListView::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == largeImages_) largeImages_ = nullptr;
  if (component == smallImages_) smallImages_ = nullptr;
}

void TCustomListView::FontChanged() {
  TWinControl::FontChanged();
  // A disposed view is not rebuilt.
  if (!Disposed()) Rebuild();
}

// ===========================================================================
// Tool bar.

const TClassInfo* TToolButton::StaticClassInfo() {
  using P = PropBuilder<TToolButton>;
  static const TClassInfo info(
      "TToolButton", TGraphicControl::StaticClassInfo(),
      {
          P::String<&TToolButton::Caption, &TToolButton::SetCaption>("Caption", "TCaption"),
          P::Bool<&TToolButton::Down, &TToolButton::SetDown>("Down"),
          P::Object<&TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu>("DropdownMenu",
                                                                               "TPopupMenu"),
          P::Bool<&TToolButton::Grouped, &TToolButton::SetGrouped>("Grouped"),
          P::Integer<&TToolButton::ImageIndex, &TToolButton::SetImageIndex>("ImageIndex",
                                                                            "TImageIndex"),
          P::Enum<&TToolButton::Style, &TToolButton::SetStyle>("Style", &kToolButtonStyleInfo),
          P::Bool<&TToolButton::Wrap, &TToolButton::SetWrap>("Wrap"),
      });
  return &info;
}

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 23, 22); }

// nullptr when the parent is not a tool bar.
TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

// Position among the bar's buttons only; other controls on the bar are not counted.
int TToolButton::Index() const {
  TToolBar* bar = ToolBar();
  if (!bar) return -1;
  for (int i = 0; i < bar->ButtonCount(); ++i)
    if (bar->Buttons(i) == this) return i;
  return -1;
}

void TToolButton::SetParent(TWinControl* parent) {
  // The old bar is read before the base class changes the parent, so both the bar left and the bar
  // joined are rearranged.
  TToolBar* old = ToolBar();
  TGraphicControl::SetParent(parent);
  if (old && old != parent) old->ArrangeButtons();
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
  UpdateButton();
}

QWidget* TToolButton::CreateWidget(QWidget* parentWidget) {
  // Separators and dividers get a plain widget, which UpdateButton leaves alone.
  if (style_ == tbsSeparator || style_ == tbsDivider) return new QWidget(parentWidget);
  auto* b = new QToolButton(parentWidget);
  b->setFocusPolicy(Qt::NoFocus);
  QObject::connect(b, &QToolButton::clicked, [this, self = TLiveRef(this)] {
    internal::Guarded([&] {
      if (!internal::Deliverable(self)) return;
      // A check button toggles Down before Click, so OnClick sees the new state.
      if (style_ == tbsCheck) SetDown(!down_);
      Click();
    });
  });
  return b;
}

void TToolButton::InitWidget() {
  TGraphicControl::InitWidget();
  UpdateButton();
}

void TToolButton::UpdateButton() {
  auto* b = qobject_cast<QToolButton*>(Widget());
  // Does nothing for a separator or a button without a widget yet.
  if (!b) return;
  internal::QuietScope quiet;
  TToolBar* bar = ToolBar();
  b->setText(QtText(Caption()));
  QIcon icon;
  if (bar && bar->Images() && imageIndex_ >= 0 && imageIndex_ < bar->Images()->Count())
    icon = bar->Images()->Icon(imageIndex_);
  b->setIcon(icon);
  if (bar && bar->Images()) b->setIconSize(QSize(bar->Images()->Width(), bar->Images()->Height()));
  bool captions = bar && bar->ShowCaptions();
  // No icon gives text only; an icon on a bar with ShowCaptions gives text under the icon;
  // otherwise icon only.
  b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly
                        : captions    ? Qt::ToolButtonTextUnderIcon
                                      : Qt::ToolButtonIconOnly);
  b->setAutoRaise(bar && bar->Flat());
  b->setCheckable(style_ == tbsCheck);
  b->setChecked(down_);
  if (style_ == tbsDropDown && dropdownMenu_) {
    b->setMenu(dropdownMenu_->QtMenu());
    // MenuButtonPopup gives the menu its own arrow section beside the button.
    b->setPopupMode(QToolButton::MenuButtonPopup);
  } else {
    b->setMenu(nullptr);
  }
}

void TToolButton::TextChanged() {
  UpdateButton();
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetStyle(TToolButtonStyle style) {
  if (style == style_) return;
  style_ = style;
  // A separator or divider takes a fixed width, which ArrangeButtons then keeps.
  if (style == tbsSeparator || style == tbsDivider) SetWidth(8);
  // The widget class differs between separators and buttons, so an existing widget is destroyed
  // and made again.
  if (HandleAllocated()) {
    DestroyWidget();
    Handle();
  }
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu) {
  if (dropdownMenu_ == menu) return;
  if (dropdownMenu_) dropdownMenu_->RemoveFreeNotification(this);
  dropdownMenu_ = menu;
  if (menu) menu->FreeNotification(this);
  UpdateButton();
}

void TToolButton::SetImageIndex(int index) {
  imageIndex_ = index;
  UpdateButton();
}

void TToolButton::SetDown(bool down) {
  down_ = down;
  UpdateButton();
}

void TToolButton::Click() { TGraphicControl::Click(); }

void TToolButton::ShowDropdownMenu() {
  if (!dropdownMenu_) return;
  QWidget* w = Handle();
  // The menu pops up below the button's bottom-left corner, in screen coordinates; Handle() makes
  // the widget if needed.
  QPoint p = w->mapToGlobal(QPoint(0, w->height()));
  dropdownMenu_->SetPopupComponent(this);
  dropdownMenu_->Popup(p.x(), p.y());
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == dropdownMenu_) {
    dropdownMenu_ = nullptr;
    // A disposed button's widget is not touched.
    if (!Disposed()) UpdateButton();
  }
}

const TClassInfo* TToolBar::StaticClassInfo() {
  using P = PropBuilder<TToolBar>;
  static const TClassInfo info(
      "TToolBar", TWinControl::StaticClassInfo(),
      {
          P::Integer<&TToolBar::ButtonHeight, &TToolBar::SetButtonHeight>("ButtonHeight"),
          P::Integer<&TToolBar::ButtonWidth, &TToolBar::SetButtonWidth>("ButtonWidth"),
          P::Bool<&TToolBar::Flat, &TToolBar::SetFlat>("Flat"),
          P::Object<&TToolBar::Images, &TToolBar::SetImages>("Images", "TCustomImageList"),
          P::Bool<&TToolBar::ShowCaptions, &TToolBar::SetShowCaptions>("ShowCaptions"),
      });
  return &info;
}

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
}

int TToolBar::ButtonCount() const {
  int n = 0;
  // Counts only children that are tool buttons.
  for (int i = 0; i < ControlCount(); ++i) n += dynamic_cast<TToolButton*>(Controls(i)) != nullptr;
  return n;
}

TToolButton* TToolBar::Buttons(int index) const {
  int n = 0;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TToolButton*>(Controls(i))) {
      if (n == index) return b;
      ++n;
    }
  // Reached only when index is outside 0..ButtonCount()-1; IndexError throws.
  IndexError(index);
}

namespace {
constexpr int kDropDownArrowWidth = 14;
}

void TToolBar::ArrangeButtons() {
  // arranging_ stops re-entry, since SetBounds on a button can lead back here through
  // AlignControls.
  if (arranging_ || Disposed()) return;
  arranging_ = true;
  int x = 0;
  // Visible buttons are laid left to right from x = 0, all ButtonHeight tall; hidden ones take no
  // space. With ButtonWidth 23, a plain button, a separator of width 8 and a drop-down button sit
  // at x 0, 23 and 31 with widths 23, 8 and 37.
  for (int i = 0; i < ButtonCount(); ++i) {
    TToolButton* b = Buttons(i);
    if (!b->Visible()) continue;
    int w = buttonWidth_;
    if (b->Style() == tbsSeparator || b->Style() == tbsDivider) {
      w = b->Width();
    } else if (b->Style() == tbsDropDown) {
      // The arrow has its own section to the right of the button proper.
      w = buttonWidth_ + kDropDownArrowWidth;
    } else if (showCaptions_ && !b->Caption().empty()) {
      // A shown caption widens the button to its text width plus a margin, never below
      // ButtonWidth.
      w = std::max(buttonWidth_, b->Canvas()->TextWidth(b->Caption()) + 12);
    }
    b->SetBounds(x, 0, w, buttonHeight_);
    x += w;
  }
  arranging_ = false;
}

void TToolBar::AlignControls(TControl* control, TRect& rect) {
  TWinControl::AlignControls(control, rect);
  ArrangeButtons();
}

void TToolBar::ControlsChanged() { ArrangeButtons(); }

void TToolBar::SetButtonWidth(int w) {
  buttonWidth_ = w;
  ArrangeButtons();
}

void TToolBar::SetButtonHeight(int h) {
  buttonHeight_ = h;
  ArrangeButtons();
}

void TToolBar::SetImages(TCustomImageList* images) {
  if (images_ == images) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  if (images) images->FreeNotification(this);
  // Each button refreshes its icon from the new list.
  for (int i = 0; i < ButtonCount(); ++i) Buttons(i)->UpdateButton();
}

void TToolBar::SetFlat(bool on) {
  flat_ = on;
  for (int i = 0; i < ButtonCount(); ++i) Buttons(i)->UpdateButton();
}

void TToolBar::SetShowCaptions(bool on) {
  showCaptions_ = on;
  // Captions change both each button's look and its width, so the bar is laid out again.
  for (int i = 0; i < ButtonCount(); ++i) Buttons(i)->UpdateButton();
  ArrangeButtons();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == images_) images_ = nullptr;
}

// ===========================================================================
// Animation.

const TClassInfo* TAnimate::StaticClassInfo() {
  using P = PropBuilder<TAnimate>;
  static const TClassInfo info(
      "TAnimate", TWinControl::StaticClassInfo(),
      {
          P::Bool<&TAnimate::Active, &TAnimate::SetActive>("Active"),
          P::Bool<&TAnimate::Center, &TAnimate::SetCenter>("Center"),
          P::Enum<&TAnimate::CommonAVI, &TAnimate::SetCommonAVI>("CommonAVI", &kCommonAviInfo),
          P::String<&TAnimate::FileName, &TAnimate::SetFileName>("FileName"),
          P::Integer<&TAnimate::Repetitions, &TAnimate::SetRepetitions>("Repetitions"),
          P::Event<&TAnimate::OnStart>("OnStart"),
          P::Event<&TAnimate::OnStop>("OnStop"),
      });
  return &info;
}

TAnimate::TAnimate(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 100, 80); }

void TAnimate::SetActive(bool on) {
  // OnStart and OnStop run only on a real change of state.
  if (on == active_) return;
  active_ = on;
  if (on)
    OnStart(this);
  else
    OnStop(this);
}

// Play ignores its three arguments and only sets Active.
void TAnimate::Play(int, int, int) { SetActive(true); }
void TAnimate::Stop() { SetActive(false); }

}  // namespace vcl
