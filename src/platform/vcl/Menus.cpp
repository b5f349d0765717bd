/*
 * TMenuItem builds a tree in which each item lists its children in items_ and points back through
 * parent_; Insert, Remove, the destructor and DoDispose keep both sides in step. TMenu owns a root
 * item whose menu_ points back, so GetParentMenu climbs from any item to its menu. The Qt menu is
 * created once and rebuilt from the item tree each time it is about to show, so item changes take
 * effect at the next popup. Triggered actions reach TMenuItem::Click through live references.
 */
#include "platform/vcl/Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <algorithm>

#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Internal.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

// A single "&" is dropped and "&&" yields one "&": "&File && Edit" gives "File & Edit"; a trailing
// "&" is dropped.
std::string StripHotkey(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

// --- TMenuItem -------------------------------------------------------------

const TClassInfo* TMenuItem::StaticClassInfo() {
  using P = PropBuilder<TMenuItem>;
  static const TClassInfo info(
      "TMenuItem", TComponent::StaticClassInfo(),
      {
          P::String<&TMenuItem::Caption, &TMenuItem::SetCaption>("Caption", "TCaption"),
          P::Bool<&TMenuItem::Checked, &TMenuItem::SetChecked>("Checked"),
          P::Bool<&TMenuItem::Default, &TMenuItem::SetDefault>("Default"),
          P::Bool<&TMenuItem::Enabled, &TMenuItem::SetEnabled>("Enabled"),
          P::Integer<&TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex>("GroupIndex", "Byte"),
          P::String<&TMenuItem::Hint, &TMenuItem::SetHint>("Hint"),
          P::Integer<&TMenuItem::ImageIndex, &TMenuItem::SetImageIndex>("ImageIndex",
                                                                        "TImageIndex"),
          P::Bool<&TMenuItem::RadioItem, &TMenuItem::SetRadioItem>("RadioItem"),
          P::Integer<&TMenuItem::ShortCut, &TMenuItem::SetShortCut>("ShortCut", "TShortCut"),
          P::Bool<&TMenuItem::Visible, &TMenuItem::SetVisible>("Visible"),
          P::Event<&TMenuItem::OnClick>("OnClick"),
      });
  return &info;
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}
// Detaches from the parent and orphans the children without freeing them.
TMenuItem::~TMenuItem() {
  if (parent_) std::erase(parent_->items_, this);
  for (TMenuItem* item : items_) item->parent_ = nullptr;
}

void TMenuItem::SetChecked(bool on) {
  checked_ = on;
  // Only turning a radio item on unchecks siblings: those under the same parent that are radio
  // items with the same GroupIndex, by setting their field directly.
  if (on && radioItem_ && parent_) {
    for (TMenuItem* sibling : parent_->items_)
      if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_)
        sibling->checked_ = false;
  }
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<size_t>(index)];
}

int TMenuItem::MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  // An item can have one parent only; a null item is ignored.
  if (item->parent_) throw EInvalidOperation("Menu inserted twice");
  // Out-of-range indexes are clamped: -5 inserts first, 99 appends.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item) {
  int i = IndexOf(item);
  // An item that is not a child is ignored; removal never frees it.
  if (i < 0) return;
  items_.erase(items_.begin() + i);
  item->parent_ = nullptr;
}

void TMenuItem::Delete(int index) { Remove(Items(index)); }

// Removes from the back and frees each child.
void TMenuItem::Clear() {
  while (!items_.empty()) {
    TMenuItem* item = items_.back();
    Remove(item);
    item->Free();
  }
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->parent_) item = item->parent_;
  return item->menu_;
}

void TMenuItem::Click() {
  // A disabled item ignores clicks.
  if (enabled_) OnClick(this);
}

void TMenuItem::DoDispose() {
  if (parent_) parent_->Remove(this);
  while (!items_.empty()) {
    TMenuItem* item = items_.back();
    Remove(item);
    // Children already not live are only detached, not freed again.
    if (IsLiveComponent(item)) item->Free();
  }
  TComponent::DoDispose();
}

// --- TMenu -----------------------------------------------------------------

const TClassInfo* TMenu::StaticClassInfo() {
  using P = PropBuilder<TMenu>;
  static const TClassInfo info(
      "TMenu", TComponent::StaticClassInfo(),
      {
          P::Object<&TMenu::Images, &TMenu::SetImages>("Images", "TCustomImageList"),
          P::Object<&TMenu::Items>("Items", "TMenuItem"),
          P::Bool<&TMenu::OwnerDraw, &TMenu::SetOwnerDraw>("OwnerDraw"),
      });
  return &info;
}

// The root item is owned by the menu, and its menu_ lets GetParentMenu find the menu from any
// descendant.
TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(this)) {
  items_->menu_ = this;
}

TMenu::~TMenu() = default;

void TMenu::SetImages(TCustomImageList* images) {
  if (images_ == images) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  // The free notification lets Notification clear images_ when the image list goes away.
  if (images) images->FreeNotification(this);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == images_) images_ = nullptr;
}

void TMenu::DoDispose() {
  qtMenu_.reset();
  TComponent::DoDispose();
}

void TMenu::Build(QMenu* menu, TMenuItem* item) {
  QActionGroup* group = nullptr;
  int groupIndex = -1;
  for (TMenuItem* child : item->items_) {
    // A hidden item is skipped with its whole subtree; a caption of "-" becomes a separator.
    if (!child->Visible()) continue;
    if (child->Caption() == "-") {
      menu->addSeparator();
      continue;
    }
    // Item texts: bytes in the system code page; "&" marks stay accelerators.
    QString text = DecodeText(child->Caption(), ownerDraw_ ? Screen->MenuFont()->CodePage() : 0);
    // An item with children becomes a submenu; its own Enabled, Checked and image are not applied.
    if (!child->items_.empty()) {
      QMenu* sub = menu->addMenu(text);
      Build(sub, child);
      continue;
    }
    QAction* action = menu->addAction(text);
    action->setEnabled(child->Enabled());
    action->setCheckable(child->Checked() || child->RadioItem());
    action->setChecked(child->Checked());
    if (child->RadioItem()) {
      // A new group starts whenever a radio item's GroupIndex differs from the previous radio
      // item's; plain items in between do not end a group.
      if (!group || groupIndex != child->GroupIndex()) {
        group = new QActionGroup(menu);
        groupIndex = child->GroupIndex();
      }
      group->addAction(action);
    }
    // An image is set only when the list exists and the index is within it.
    if (images_ && child->ImageIndex() >= 0 && child->ImageIndex() < images_->Count())
      action->setIcon(images_->Icon(child->ImageIndex()));
    QObject::connect(action, &QAction::triggered, [item = TLiveRef(child)] {
      if (TMenuItem* live = item.Get()) internal::Guarded([live] { live->Click(); });
    });
  }
}

QMenu* TMenu::QtMenu() {
  if (!qtMenu_) {
    // Created without a parent and kept for the menu's lifetime until DoDispose resets it.
    qtMenu_ = std::make_unique<QMenu>();
    QObject::connect(qtMenu_.get(), &QMenu::aboutToShow, [self = TLiveRef(this)] {
      internal::Guarded([&] {
        TMenu* menu = self.Get();
        if (!menu) return;
        // Each show discards the previous actions and rebuilds from the root item.
        menu->qtMenu_->clear();
        if (menu->ownerDraw_) menu->qtMenu_->setFont(Screen->MenuFont()->ToQFont());
        menu->Build(menu->qtMenu_.get(), menu->items_);
      });
    });
  }
  return qtMenu_.get();
}

// --- TPopupMenu ------------------------------------------------------------

const TClassInfo* TPopupMenu::StaticClassInfo() {
  using P = PropBuilder<TPopupMenu>;
  static const TClassInfo info(
      "TPopupMenu", TMenu::StaticClassInfo(),
      {
          P::Bool<&TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup>("AutoPopup"),
          P::Event<&TPopupMenu::OnPopup>("OnPopup"),
      });
  return &info;
}

const TClassInfo* TMainMenu::StaticClassInfo() {
  static const TClassInfo info("TMainMenu", TMenu::StaticClassInfo());
  return &info;
}

void TPopupMenu::Popup(int x, int y) {
  const TLiveRef self(this);
  // OnPopup runs before showing so a handler can change the items; if it destroyed the menu,
  // nothing is shown.
  OnPopup(this);
  if (!self) return;
  QtMenu()->popup(QPoint(x, y));
}

}  // namespace vcl
