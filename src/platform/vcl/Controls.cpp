/*
 * Gives VCL-style controls Qt widgets. TControl keeps its own state (bounds, font, colour, cursor,
 * visibility, text) and creates its QWidget only when Handle is first asked for. InitWidget then
 * pushes that state onto the widget, and each setter updates the state and forwards it to the
 * widget if one exists. TWinControl holds the child list and a tab list, lays out children by
 * their Align value, and gives children widgets inside its client widget. Colours become a palette
 * only when they differ from what the widget already shows. Perform turns messages into mouse
 * calls and clicks, and the painted controls draw through a TCanvas bound to a QPainter.
 */
#include "platform/vcl/Controls.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Internal.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

// ---------------------------------------------------------------------------
// Free functions.

TControl* FindControl(const QObject* widget) {
  // Walks from the object up through its QObject parents and returns the first one registered to a
  // control, so a widget made inside a control's widget resolves to that control; returns nullptr
  // when nothing up the chain is registered.
  for (const QObject* o = widget; o; o = o->parent()) {
    if (TControl* c = internal::RegisteredControl(o)) return c;
    if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow() &&
        !internal::RegisteredControl(o))
      continue;
  }
  return nullptr;
}

// Climbs to the topmost control and returns it only if it is a form, so a form gives itself and a
// control whose top ancestor is not a form gives nullptr.
TCustomForm* GetParentForm(const TControl* control) {
  const TControl* c = control;
  while (c && c->Parent()) c = c->Parent();
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

// Takes the part before the first '|', e.g. "Save|Save the file" gives "Save"; a hint without a
// bar is returned whole.
std::string GetShortHint(const std::string& hint) {
  size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(0, bar);
}

// Takes everything after the first bar, so "a|b|c" gives "b|c"; a hint without a bar is returned
// whole, as in GetShortHint.
std::string GetLongHint(const std::string& hint) {
  size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

// ---------------------------------------------------------------------------
// TControl.

namespace {
const TEnumInfo kAlignInfo{"TAlign",
                           {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}};

// Kept as a function-local static, so the table is built on first use, whatever order the statics
// are initialised in.
const std::vector<std::pair<std::string, int64_t>>& CursorNames() {
  static const std::vector<std::pair<std::string, int64_t>> names = {
      {"crDefault", crDefault},     {"crNone", crNone},           {"crArrow", crArrow},
      {"crCross", crCross},         {"crIBeam", crIBeam},         {"crSizeNESW", crSizeNESW},
      {"crSizeNS", crSizeNS},       {"crSizeNWSE", crSizeNWSE},   {"crSizeWE", crSizeWE},
      {"crUpArrow", crUpArrow},     {"crHourGlass", crHourGlass}, {"crDrag", crDrag},
      {"crNoDrop", crNoDrop},       {"crHSplit", crHSplit},       {"crVSplit", crVSplit},
      {"crMultiDrag", crMultiDrag}, {"crSQLWait", crSQLWait},     {"crNo", crNo},
      {"crAppStart", crAppStart},   {"crHelp", crHelp},           {"crHandPoint", crHandPoint},
      {"crSizeAll", crSizeAll},
  };
  return names;
}
// Registers the cursor names under "TCursor" once, during static initialisation; the lambda runs
// only for that effect, and the bool holds nothing else.
const bool kCursorIdents = [] {
  RegisterIntegerIdents("TCursor", CursorNames());
  return true;
}();

// Several cursors share one Qt shape: the split cursors use the size cursors, crSQLWait uses the
// wait cursor, and crNoDrop and crNo both show forbidden. crDefault, crArrow, crDrag, crMultiDrag
// and any value not listed fall back to the arrow.
Qt::CursorShape QtCursor(TCursor c) {
  switch (c) {
    case crCross:
      return Qt::CrossCursor;
    case crIBeam:
      return Qt::IBeamCursor;
    case crSizeNESW:
      return Qt::SizeBDiagCursor;
    case crSizeNS:
    case crVSplit:
      return Qt::SizeVerCursor;
    case crSizeNWSE:
      return Qt::SizeFDiagCursor;
    case crSizeWE:
    case crHSplit:
      return Qt::SizeHorCursor;
    case crUpArrow:
      return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
      return Qt::WaitCursor;
    case crNoDrop:
    case crNo:
      return Qt::ForbiddenCursor;
    case crAppStart:
      return Qt::BusyCursor;
    case crHelp:
      return Qt::WhatsThisCursor;
    case crHandPoint:
      return Qt::PointingHandCursor;
    case crSizeAll:
      return Qt::SizeAllCursor;
    case crNone:
      return Qt::BlankCursor;
    default:
      return Qt::ArrowCursor;
  }
}
}  // namespace

// A QPointer turns null when Qt deletes the widget itself, for example together with its parent
// widget, so Widget() never hands back a dangling pointer.
struct TControl::WidgetHolder {
  QPointer<QWidget> widget;
};

const TClassInfo* TControl::StaticClassInfo() {
  using P = PropBuilder<TControl>;
  (void)kCursorIdents;
  // Built once as a function-local static and chained to TComponent's info as its base; each entry
  // binds a published name to a getter and setter pair, or to an event member.
  static const TClassInfo info(
      "TControl", TComponent::StaticClassInfo(),
      {
          P::Enum<&TControl::Align, &TControl::SetAlign>("Align", &kAlignInfo),
          P::Integer<&TControl::Color, &TControl::SetColor>("Color", "TColor"),
          P::Integer<&TControl::Cursor, &TControl::SetCursor>("Cursor", "TCursor"),
          P::Bool<&TControl::Enabled, &TControl::SetEnabled>("Enabled"),
          P::Object<&TControl::Font, &TControl::SetFont>("Font", "TFont"),
          P::Integer<&TControl::Height, &TControl::SetHeight>("Height"),
          P::String<&TControl::Hint, &TControl::SetHint>("Hint"),
          P::Integer<&TControl::Left, &TControl::SetLeft>("Left"),
          P::Bool<&TControl::ParentColor, &TControl::SetParentColor>("ParentColor"),
          P::Bool<&TControl::ParentFont, &TControl::SetParentFont>("ParentFont"),
          P::Bool<&TControl::ParentShowHint, &TControl::SetParentShowHint>("ParentShowHint"),
          P::Object<&TControl::PopupMenu, &TControl::SetPopupMenu>("PopupMenu", "TPopupMenu"),
          P::Bool<&TControl::ShowHint, &TControl::SetShowHint>("ShowHint"),
          P::Integer<&TControl::Top, &TControl::SetTop>("Top"),
          P::Bool<&TControl::Visible, &TControl::SetVisible>("Visible"),
          P::Integer<&TControl::Width, &TControl::SetWidth>("Width"),
          P::Event<&TControl::OnClick>("OnClick"),
          P::Event<&TControl::OnDblClick>("OnDblClick"),
          P::Event<&TControl::OnMouseDown>("OnMouseDown", "TMouseEvent"),
          P::Event<&TControl::OnMouseMove>("OnMouseMove", "TMouseMoveEvent"),
          P::Event<&TControl::OnMouseUp>("OnMouseUp", "TMouseEvent"),
      });
  return &info;
}

TControl::TControl(TComponent* owner)
    : TComponent(owner),
      font_(std::make_unique<TFont>()),
      holder_(std::make_unique<WidgetHolder>()) {
  // Every change to font_ comes back through FontChangedInternal, including the Assign made in
  // ParentFontChanged. The hook captures this, and the control owns font_.
  font_->SetChangeHook([this] { FontChangedInternal(); });
}

TControl::~TControl() {
  // A plain delete: let go of the widget without running handlers.
  if (!Disposed()) {
    // Only a control that was not disposed still holds its parent link and widget here; DoDispose
    // has already released both.
    internal::QuietScope quiet;
    if (parent_) parent_->RemoveControl(this);
    DestroyWidget();
  }
}

// Returns null both before the widget is created and after Qt has destroyed it.
QWidget* TControl::Widget() const { return holder_ ? holder_->widget.data() : nullptr; }

bool TControl::HandleAllocated() const { return Widget() != nullptr; }

// Creates the widget lazily, inside the parent's client widget, or as a top-level widget when
// there is no parent; a disposed control never gets one and returns null.
QWidget* TControl::Handle() {
  if (!Widget() && !Disposed()) {
    QWidget* parentWidget = nullptr;
    if (parent_) parentWidget = parent_->ClientWidget();
    CreateWidgetNow(parentWidget);
  }
  return Widget();
}

QWidget* TControl::FocusWidget() { return Handle(); }

void TControl::CreateWidgetNow(QWidget* parentWidget) {
  if (Widget() || Disposed()) return;
  // Registration comes before InitWidget, so events raised while the widget is set up already
  // resolve to this control. The destroyed connection drops the registration when Qt deletes the
  // widget on its own.
  internal::EnsureRouting();
  QWidget* w = CreateWidget(parentWidget);
  holder_->widget = w;
  internal::RegisterWidget(w, this);
  QObject::connect(w, &QObject::destroyed, [w] { internal::UnregisterWidget(w); });
  internal::QuietScope quiet;
  InitWidget();
}

// The base control gets a plain QWidget; PaintWidget below is what the painted controls return
// instead.
QWidget* TControl::CreateWidget(QWidget* parentWidget) { return new QWidget(parentWidget); }

void TControl::InitWidget() {
  QWidget* w = Widget();
  // A new widget shows its parent widget's font already. When that is this
  // control's font and the control follows its parent's, setting it again
  // would only cost a font change pass (a combo box builds its popup list
  // for one); later changes of the parent's font reach the widget both
  // through Qt and through ParentFontChanged.
  const QFont font = font_->ToQFont();
  if (!parentFont_ || w->font() != font) w->setFont(font);
  // Enabling an enabled new widget changes nothing.
  if (!enabled_ || w->testAttribute(Qt::WA_ForceDisabled)) w->setEnabled(enabled_);
  // The cursor is always set, since a new widget shows the arrow whatever cursor_ holds.
  w->setCursor(QtCursor(cursor_));
  ApplyGeometry();
  TextChanged();
  ColorChanged();
  // A new child of a widget not shown yet shows with it; only one made in a
  // shown widget must be shown itself. (Shown one by one, the widgets of a
  // window's pages not shown were all polished at once for nothing.)
  if (parent_ && (!visible_ || (w->parentWidget() && w->parentWidget()->isVisible())))
    w->setVisible(visible_);
}

// The holder is cleared and the widget unregistered before hide and delete, so code reached while
// the widget goes down finds no widget through this control.
void TControl::DestroyWidget() {
  QWidget* w = Widget();
  if (!w) return;
  holder_->widget = nullptr;
  internal::UnregisterWidget(w);
  internal::QuietScope quiet;
  w->hide();
  delete w;
}

// Gives the stored bounds unchanged; ApplyGeometry takes its geometry only through this call.
void TControl::GetWidgetGeometry(int& x, int& y, int& w, int& h) const {
  x = left_;
  y = top_;
  w = width_;
  h = height_;
}

// Negative sizes are clamped for the widget only, so a width_ of -5 gives a widget 0 wide while
// Width() still reports -5.
void TControl::ApplyGeometry() {
  QWidget* wdg = Widget();
  if (!wdg) return;
  int x, y, w, h;
  GetWidgetGeometry(x, y, w, h);
  internal::QuietScope quiet;
  // For a window, move places the frame and resize sizes the client area, while setGeometry would
  // place the client area itself.
  if (wdg->isWindow()) {
    wdg->move(x, y);
    wdg->resize(std::max(0, w), std::max(0, h));
  } else {
    wdg->setGeometry(x, y, std::max(0, w), std::max(0, h));
  }
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  // The parent lists change first, so parent_ already names the new parent when the font and
  // colour are copied from it below.
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
  if (parentFont_) ParentFontChanged();
  if (parentColor_) ParentColorChanged();
  QWidget* w = Widget();
  // Fixes any colours the widget shows by inheritance before it leaves its old parent widget.
  if (w) KeepInheritedColours();
  // When the new parent has a widget, an existing widget moves into its client widget; otherwise
  // one is created. Without a parent widget the control's widget is hidden and detached.
  if (parent_ && parent_->HandleAllocated()) {
    if (w) {
      internal::QuietScope quiet;
      w->setParent(parent_->ClientWidget());
      ApplyGeometry();
      w->setVisible(visible_);
    } else {
      Handle();
    }
  } else if (w) {
    internal::QuietScope quiet;
    w->hide();
    w->setParent(nullptr);
  }
  // Only the new parent is realigned here; RemoveControl realigns the old one when the control was
  // aligned.
  if (parent_ && align_ != alNone) parent_->Realign();
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // An unchanged rectangle returns at once, so neither Resize nor alignment runs again.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  ApplyGeometry();
  // Resize runs only on a size change; a move alone does not fire OnResize.
  if (resized) Resize();
  // aligning_ is checked because AlignControls itself calls SetBounds on each child, which would
  // otherwise start a new pass inside the one running.
  if (parent_ && align_ != alNone && !parent_->aligning_) parent_->AlignControl(this);
}

void TControl::Resize() { OnResize(this); }

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  // Passes this control so that it takes a contested place in the alignment (see AlignControls);
  // setting alNone still runs a pass.
  if (parent_) parent_->AlignControl(this);
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  VisibleChanged();
  // Only aligned controls trigger a realign, because hidden controls drop out of alignment and
  // free their space.
  if (parent_ && align_ != alNone) parent_->Realign();
}

void TControl::VisibleChanged() {
  if (QWidget* w = Widget()) {
    // Windows are left alone here, so hiding a form's control does not hide its widget.
    if (!w->isWindow()) w->setVisible(visible_);
  }
}

// True only when this control and each ancestor are visible; a control with no parent counts as
// not showing.
bool TControl::Showing() const {
  if (!visible_) return false;
  return parent_ ? parent_->Showing() : false;
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  EnabledChanged();
}

void TControl::EnabledChanged() {
  if (QWidget* w = Widget()) w->setEnabled(enabled_);
}

void TControl::SetText(const std::string& text) {
  if (text == GetText()) return;
  SetTextInternal(text);
}

void TControl::SetTextInternal(const std::string& text) {
  text_ = text;
  TextChanged();
}

// Does nothing in the base class; InitWidget and FontChanged call it so subclasses can refresh the
// text their widget shows.
void TControl::TextChanged() {}

void TControl::SetHint(const std::string& hint) { hint_ = hint; }

bool TControl::ShowHint() const {
  // Follows the parent chain for as long as each control has parentShowHint_ set.
  if (parentShowHint_ && parent_) return parent_->ShowHint();
  return showHint_;
}

// An explicit value always ends following the parent.
void TControl::SetShowHint(bool on) {
  showHint_ = on;
  parentShowHint_ = false;
}

void TControl::SetParentFont(bool on) {
  parentFont_ = on;
  if (on) {
    ParentFontChanged();
    return;
  }
  // The widget may show its parent widget's font and colours by inheritance
  // (see InitWidget, ColorChanged): from now on it keeps its own.
  if (QWidget* w = Widget()) {
    // WA_SetFont unset means the widget shows an inherited font, so it gets its own copy here.
    if (!w->testAttribute(Qt::WA_SetFont)) w->setFont(font_->ToQFont());
    ColorChanged();
  }
}

// The flag marks this Assign as inherited, so FontChangedInternal leaves parentFont_ set. Without
// it, copying the parent's font would switch parent-following off.
void TControl::ParentFontChanged() {
  if (!parentFont_ || !parent_) return;
  settingParentFont_ = true;
  font_->Assign(parent_->Font());
  settingParentFont_ = false;
}

// A direct font change clears parentFont_. The children are then told, and each one that follows
// its parent copies the font, which runs its own hook and reaches its children in turn.
void TControl::FontChangedInternal() {
  if (!settingParentFont_) parentFont_ = false;
  FontChanged();
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    for (TControl* c : self->controls_) c->ParentFontChanged();
  }
}

void TControl::FontChanged() {
  if (QWidget* w = Widget()) {
    internal::QuietScope quiet;
    w->setFont(font_->ToQFont());
    TextChanged();
  }
}

void TControl::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  // An explicit colour always ends following the parent's colour.
  parentColor_ = false;
  ColorChanged();
  // Children that follow their parent's colour copy the new one.
  if (auto* self = dynamic_cast<TWinControl*>(this))
    for (TControl* c : self->controls_) c->ParentColorChanged();
}

void TControl::SetParentColor(bool on) {
  parentColor_ = on;
  if (on)
    ParentColorChanged();
  else
    ColorChanged();  // from now on the widget keeps the colours it shows
}

void TControl::ParentColorChanged() {
  if (!parentColor_ || !parent_) return;
  color_ = parent_->Color();
  ColorChanged();
}

void TControl::ColorChanged() { ShowColours(false); }

// own=true always gives the widget a palette. own=false skips the change when the widget already
// shows these exact colours.
void TControl::ShowColours(bool own) {
  QWidget* w = Widget();
  if (!w) return;
  const QColor back = ToQColor(color_), text = ToQColor(font_->Color()),
               grey = ToQColor(clGrayText);
  // The same colours need no palette change pass: most controls show their
  // parent's colours, and a palette of their own (a palette change pass
  // each, and a resolve against the inherited one) was most of the cost of
  // their widgets. A widget that shows them by inheriting them gets them as
  // its own before what it inherits changes (KeepInheritedColours), unless
  // its control follows its parent's colour and font, so that a change
  // there reaches both. (Compared before a palette is made.)
  if (!own) {
    const QPalette& now = w->palette();
    // Counts a role as shown only if its brush is solid and has exactly the given colour.
    auto shows = [&now](QPalette::ColorGroup group, QPalette::ColorRole role, const QColor& c) {
      const QBrush& brush = now.brush(group, role);
      return brush.style() == Qt::SolidPattern && brush.color() == c;
    };
    bool same = true;
    // Checks all three groups. In the disabled group the two text roles are expected in the
    // grey-text colour, e.g. a widget showing the right colours in Active and Inactive, but black
    // disabled text, still gets a new palette.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      const QColor& shown = group == QPalette::Disabled ? grey : text;
      same = same && shows(group, QPalette::Window, back) && shows(group, QPalette::Base, back) &&
             shows(group, QPalette::WindowText, shown) && shows(group, QPalette::Text, shown);
    }
    if (same) return;
    // The palette changes: widgets inside that show theirs through it keep
    // them. (Given as their own, a palette leaves those inside as they are.)
    if (auto* self = dynamic_cast<TWinControl*>(this))
      for (TControl* c : self->controls_) c->KeepInheritedColours();
  }
  // Starts from the current palette, so roles not set here keep their values; setColor without a
  // group sets every group.
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, back);
  pal.setColor(QPalette::Base, back);
  pal.setColor(QPalette::WindowText, text);
  pal.setColor(QPalette::Text, text);
  // A disabled control shows its texts in the grey-text colour, whatever
  // its font's colour.
  pal.setColor(QPalette::Disabled, QPalette::WindowText, grey);
  pal.setColor(QPalette::Disabled, QPalette::Text, grey);
  w->setPalette(pal);
}

void TControl::KeepInheritedColours() {
  QWidget* w = Widget();
  // WA_SetPalette means the widget already has a palette of its own, so nothing it inherits can
  // change under it.
  if (!w || w->testAttribute(Qt::WA_SetPalette)) return;
  // A control that does not follow both its parent's colour and font takes its colours as its own
  // now. One that follows both goes on inheriting, so only its children are checked.
  if (!parentColor_ || !parentFont_) {
    ShowColours(true);
    return;
  }
  if (auto* self = dynamic_cast<TWinControl*>(this))
    for (TControl* c : self->controls_) c->KeepInheritedColours();
}

void TControl::SetCursor(TCursor cursor) {
  // No equality check: the Qt cursor is set again on each call.
  cursor_ = cursor;
  if (QWidget* w = Widget()) w->setCursor(QtCursor(cursor));
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  if (popupMenu_ == menu) return;
  // The free notification lets Notification clear popupMenu_ when the menu is freed, so the
  // pointer never outlives the menu.
  if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
  popupMenu_ = menu;
  if (menu) menu->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == popupMenu_) popupMenu_ = nullptr;
}

QString TControl::QtText(const std::string& bytes) const {
  // Text is kept as bytes in the code page of the control's font and converted at the Qt boundary
  // in both directions.
  return DecodeText(bytes, font_->CodePage());
}

std::string TControl::FromQtText(const QString& text) const {
  return EncodeText(text, font_->CodePage());
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Result starts at 0 and WndProc here never changes it, so a message this class handles still
  // returns 0.
  TMessage m{msg, wParam, lParam, 0};
  WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& m) {
  if (Disposed()) return;
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      mousePressed_ = true;
      MouseDown(mbLeft, ssLeft, LParamX(m.LParam), LParamY(m.LParam));
      break;
    case WM_LBUTTONUP: {
      // Read before MouseUp clears mousePressed_. TLiveRef tells whether a handler freed the
      // control during MouseUp.
      bool wasPressed = mousePressed_;
      const TLiveRef self(this);
      MouseUp(mbLeft, 0, LParamX(m.LParam), LParamY(m.LParam));
      // A press and release sent from code click a button control as they
      // would on the platform (its widget is not involved).
      if (self && wasPressed && !ClickOnMouseUp() && enabled_) MessageClick();
      break;
    }
    case WM_LBUTTONDBLCLK:
      DblClick();
      break;
    // Right-button messages never click; releases always pass an empty shift state.
    case WM_RBUTTONDOWN:
      MouseDown(mbRight, ssRight, LParamX(m.LParam), LParamY(m.LParam));
      break;
    case WM_RBUTTONUP:
      MouseUp(mbRight, 0, LParamX(m.LParam), LParamY(m.LParam));
      break;
    default:
      break;
  }
}

void TControl::Click() { OnClick(this); }
void TControl::DblClick() { OnDblClick(this); }

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // Records a left press so that a later release can count as a click.
  if (button == mbLeft) mousePressed_ = true;
  OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // Decided before OnMouseUp runs, since the handler may change state or free the control.
  bool click = button == mbLeft && mousePressed_ && ClickOnMouseUp() && enabled_;
  if (button == mbLeft) mousePressed_ = false;
  const TLiveRef self(this);
  OnMouseUp(this, button, shift, x, y);
  // Clicks only when the release lies inside the control, e.g. for 80x20, (79,19) clicks and
  // (80,5) does not.
  if (click && self && x >= 0 && y >= 0 && x < width_ && y < height_) Click();
}

void TControl::MouseMove(TShiftState shift, int x, int y) { OnMouseMove(this, shift, x, y); }

TCustomForm* TControl::ParentForm() const { return GetParentForm(this); }

// The base control answers no accelerator keys.
bool TControl::DialogChar(char) { return false; }

// Only the first single '&' counts, and its next character is compared without case. "&&" is a
// literal ampersand and is skipped, so "Fish && &Chips" matches 'c' or 'C'. A trailing '&' is
// never checked.
bool IsAccel(char key, const std::string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return std::toupper(static_cast<unsigned char>(caption[i + 1])) ==
           std::toupper(static_cast<unsigned char>(key));
  }
  return false;
}

// The end of the parent's list is the front, both for the widget stacking and for the tie order in
// alignment.
void TControl::BringToFront() {
  if (parent_) {
    auto& list = parent_->controls_;
    std::erase(list, this);
    list.push_back(this);
  }
  if (QWidget* w = Widget()) w->raise();
}

// Mirror of BringToFront: the control moves to the start of the list and its widget to the bottom.
void TControl::SendToBack() {
  if (parent_) {
    auto& list = parent_->controls_;
    std::erase(list, this);
    list.insert(list.begin(), this);
  }
  if (QWidget* w = Widget()) w->lower();
}

void TControl::Invalidate() {
  if (QWidget* w = Widget()) w->update();
}

// Paints at once; Invalidate and Update both only schedule a paint.
void TControl::Repaint() {
  if (QWidget* w = Widget()) w->repaint();
}

void TControl::Update() {
  if (QWidget* w = Widget()) w->update();
}

void TControl::DoDispose() {
  internal::QuietScope quiet;
  // A form gets itself from GetParentForm, so it is not told about itself.
  if (TCustomForm* form = GetParentForm(this))
    if (form != this) form->ControlGone(this);
  if (parent_) parent_->RemoveControl(this);
  DestroyWidget();
  // Unhooks from the form and parent and drops the widget before the component itself is disposed.
  TComponent::DoDispose();
}

// ---------------------------------------------------------------------------
// TWinControl.

const TClassInfo* TWinControl::StaticClassInfo() {
  using P = PropBuilder<TWinControl>;
  static const TClassInfo info(
      "TWinControl", TControl::StaticClassInfo(),
      {
          P::Integer<&TWinControl::TabOrder, &TWinControl::SetTabOrder>("TabOrder", "TTabOrder"),
          P::Bool<&TWinControl::TabStop, &TWinControl::SetTabStop>("TabStop"),
          P::Event<&TWinControl::OnEnter>("OnEnter"),
          P::Event<&TWinControl::OnExit>("OnExit"),
          P::Event<&TWinControl::OnKeyDown>("OnKeyDown", "TKeyEvent"),
          P::Event<&TWinControl::OnKeyPress>("OnKeyPress", "TKeyPressEvent"),
          P::Event<&TWinControl::OnKeyUp>("OnKeyUp", "TKeyEvent"),
      });
  return &info;
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  if (!Disposed()) {
    internal::QuietScope quiet;
    // Children only lose their parent link here; RemoveControl is not called, so nothing calls
    // back into this half-destroyed control, and the children are not freed.
    for (TControl* c : std::vector<TControl*>(controls_)) c->parent_ = nullptr;
    controls_.clear();
    tabList_.clear();
  }
}

TControl* TWinControl::Controls(int index) const {
  // Out-of-range indexes throw, e.g. index 5 of 3 gives "List index out of bounds (5)".
  if (index < 0 || index >= ControlCount())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return controls_[static_cast<size_t>(index)];
}

bool TWinControl::ContainsControl(const TControl* control) const {
  // A control counts as containing itself.
  for (const TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

void TWinControl::InsertControl(TControl* control) {
  // A new child goes to the end: the front of the stacking order and last in the tab order. Only
  // windowed children enter tabList_.
  controls_.push_back(control);
  control->parent_ = this;
  if (auto* w = dynamic_cast<TWinControl*>(control)) tabList_.push_back(w);
  ControlsChanged();
}

void TWinControl::RemoveControl(TControl* control) {
  std::erase(controls_, control);
  if (auto* w = dynamic_cast<TWinControl*>(control)) std::erase(tabList_, w);
  control->parent_ = nullptr;
  // While the parent is being disposed, neither the change hook nor realignment runs.
  if (!Disposed()) {
    ControlsChanged();
    if (control->Align() != alNone) Realign();
  }
}

int TWinControl::TabOrder() const {
  // -1 when there is no parent or the control is not in the parent's tab list.
  if (!Parent()) return -1;
  auto& list = Parent()->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (!Parent()) return;
  auto& list = Parent()->tabList_;
  std::erase(list, this);
  // Out-of-range orders append, e.g. with three siblings, order 7 or -1 puts the control at index
  // 3.
  if (order < 0 || order >= static_cast<int>(list.size()))
    list.push_back(this);
  else
    list.insert(list.begin() + order, this);
}

// Depth-first, each child followed by its own descendants: panel P holding A and B, then button C,
// gives P, A, B, C.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* c : tabList_) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = static_cast<int>(list.size());
  auto it = std::find(list.begin(), list.end(), current);
  // An unknown current starts at the end going forward, or at index 0 going back, so the first
  // step lands on the first or last entry and all n are tried.
  int start = it == list.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - list.begin());
  int i = start;
  for (int step = 0; step < n; ++step) {
    // Wraps around and stops on reaching current again, e.g. n=4 with current at 2 going forward
    // tries 3, 0, 1.
    i = goForward ? (i + 1) % n : (i - 1 + n) % n;
    TWinControl* c = list[static_cast<size_t>(i)];
    if (c == current) break;
    if ((!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this) && c->CanFocus())
      return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  // Without tab-stop checking, only direct children are candidates.
  TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop);
  if (next) next->SetFocus();
}

bool TWinControl::CanFocus() const {
  TCustomForm* form = GetParentForm(this);
  // The form itself must be visible and enabled; then every control from this one up to the form,
  // the form excluded, must be too.
  if (!form || !form->Visible() || !form->Enabled()) return false;
  for (const TControl* c = this; c && c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const {
  TCustomForm* form = GetParentForm(this);
  // A form is never reported as focused itself.
  return form && form != this && form->ActiveControl() == this;
}

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  // CanFocus fails when there is no form, so form is non-null past this check.
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  form->FocusControl(this);
}

void TWinControl::EnableAlign() {
  // Nested disables count down, and only the last EnableAlign realigns; extra calls at zero do
  // nothing.
  if (alignDisabled_ > 0 && --alignDisabled_ == 0) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* control) {
  // Skipped while alignment is disabled, while a pass is running (children's SetBounds calls land
  // here), or once disposed.
  if (alignDisabled_ > 0 || aligning_ || Disposed()) return;
  TRect rect = ClientRect();
  AdjustClientRect(rect);
  aligning_ = true;
  AlignControls(control, rect);
  aligning_ = false;
}

void TWinControl::AdjustClientRect(TRect&) const {}

void TWinControl::AlignControls(TControl* control, TRect& rect) {
  // Sides are placed in a fixed order, each taking its strip from rect. For a 200x100 client area,
  // a top control 20 high gets (0,0,200,20) and leaves Top=20; a left control 50 wide then gets
  // (0,20,50,80). Every alClient control gets the same remaining rect.
  for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
      if (c->Align() == kind && c->Visible()) list.push_back(c);
    // The position a control keeps its place by: the smaller, the nearer
    // the side it sticks to.
    auto pos = [kind](TControl* c) {
      switch (kind) {
        case alTop:
          return c->Top();
        case alBottom:
          // Negated so that the control whose bottom edge lies lowest sorts first, nearest the
          // bottom.
          return -(c->Top() + c->Height());
        case alLeft:
          return c->Left();
        case alRight:
          return -(c->Left() + c->Width());
        default:
          return 0;
      }
    };
    // A control just moved or aligned onto a place another holds takes it;
    // the stable sort keeps the order in the parent for the other ties.
    std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) {
      const int pa = pos(a), pb = pos(b);
      if (pa != pb) return pa < pb;
      // On equal positions, the control being aligned goes before the others.
      return a == control && b != control;
    });
    for (TControl* c : list) {
      int w = c->Width(), h = c->Height();
      switch (kind) {
        case alTop:
          c->SetBounds(rect.Left, rect.Top, rect.Width(), h);
          rect.Top += h;
          break;
        case alBottom:
          c->SetBounds(rect.Left, rect.Bottom - h, rect.Width(), h);
          rect.Bottom -= h;
          break;
        case alLeft:
          c->SetBounds(rect.Left, rect.Top, w, rect.Height());
          rect.Left += w;
          break;
        case alRight:
          c->SetBounds(rect.Right - w, rect.Top, w, rect.Height());
          rect.Right -= w;
          break;
        case alClient:
          c->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
          break;
        default:
          break;
      }
    }
  }
}

// Realigns first, so OnResize sees the children already placed.
void TWinControl::Resize() {
  Realign();
  TControl::Resize();
}

void TWinControl::EnabledChanged() { TControl::EnabledChanged(); }

// The base client widget is the control's own widget, created on demand.
QWidget* TWinControl::ClientWidget() { return Handle(); }

void TWinControl::CreateParams(TCreateParams& params) {
  params.Caption = GetText();
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
}

void TWinControl::InitWidget() {
  TControl::InitWidget();
  // StrongFocus lets the widget take focus both by Tab and by click.
  Widget()->setFocusPolicy(Qt::StrongFocus);
  // Children get their widgets with the parent's.
  QWidget* client = ClientWidget();
  // Iterates a copy so the loop holds even if creating a child changes controls_. A child that
  // already has a widget elsewhere, such as one lifted out by RecreateWnd, is moved in and placed
  // again.
  for (TControl* c : std::vector<TControl*>(controls_)) {
    if (!c->HandleAllocated())
      c->CreateWidgetNow(client);
    else if (c->Widget()->parentWidget() != client) {
      c->Widget()->setParent(client);
      c->ApplyGeometry();
      c->Widget()->setVisible(c->Visible());
    }
  }
}

void TWinControl::RecreateWnd() {
  // Without a widget there is nothing to rebuild; the next Handle creates one anyway.
  if (!HandleAllocated()) return;
  QWidget* old = Widget();
  QWidget* parentWidget = old->parentWidget();
  bool wasVisible = old->isVisible();
  {
    internal::QuietScope quiet;
    // Children keep their own widgets: lift them out first.
    for (TControl* c : controls_)
      if (c->HandleAllocated()) {
        // Fixes inherited colours before each child's widget is detached, so it keeps the colours
        // it showed.
        c->KeepInheritedColours();
        c->Widget()->setParent(nullptr);
      }
  }
  DestroyWidget();
  // InitWidget of the new widget moves the detached children back in. It is shown explicitly
  // because InitWidget may leave it hidden.
  CreateWidgetNow(parentWidget);
  if (wasVisible) Widget()->setVisible(true);
}

void TWinControl::KeyDown(Word& key, TShiftState shift) { OnKeyDown(this, key, shift); }
void TWinControl::KeyUp(Word& key, TShiftState shift) { OnKeyUp(this, key, shift); }
void TWinControl::KeyPress(char& key) { OnKeyPress(this, key); }

// The base control claims no keys and inserts no typed characters.
bool TWinControl::WantsKey(Word, TShiftState) const { return false; }
void TWinControl::InsertTypedChar(char) {}

void TWinControl::DoEnter() { OnEnter(this); }
void TWinControl::DoExit() { OnExit(this); }

void TWinControl::DoDispose() {
  internal::QuietScope quiet;
  // Controls inside go with their parent, as on the platform.
  while (!controls_.empty()) {
    // Frees from the back. RemoveControl runs first so the child's own DoDispose finds no parent
    // to unhook from, and each pass shrinks controls_ by one.
    TControl* c = controls_.back();
    RemoveControl(c);
    if (IsLiveComponent(c)) c->Free();
  }
  TControl::DoDispose();
}

// ---------------------------------------------------------------------------
// Painted controls.

namespace {
// Forwards each paint event to the owner's PaintWith. Through the TLiveRef, a paint arriving after
// the owner is gone draws nothing.
template <class Owner>
class PaintWidget : public QWidget {
 public:
  PaintWidget(Owner* owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    Owner* owner = owner_.Get();
    if (!owner) return;
    QPainter p(this);
    owner->PaintWith(&p);
  }

 private:
  TLiveRef<Owner> owner_;
};
}  // namespace

// Adds no published properties to TControl's.
const TClassInfo* TGraphicControl::StaticClassInfo() {
  static const TClassInfo info("TGraphicControl", TControl::StaticClassInfo());
  return &info;
}

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), canvas_(std::make_unique<TCanvas>()) {}
TGraphicControl::~TGraphicControl() = default;

QWidget* TGraphicControl::CreateWidget(QWidget* parentWidget) {
  return new PaintWidget<TGraphicControl>(this, parentWidget);
}

// Before each paint the canvas takes the control's current font and colour as its brush; Paint
// then draws between BeginPaint and EndPaint on the widget's painter.
void TGraphicControl::PaintWith(QPainter* painter) {
  canvas_->Font()->Assign(Font());
  canvas_->Brush()->SetColor(Color());
  canvas_->BeginPaint(painter);
  Paint();
  canvas_->EndPaint();
}

// Adds no published properties to TWinControl's.
const TClassInfo* TCustomControl::StaticClassInfo() {
  static const TClassInfo info("TCustomControl", TWinControl::StaticClassInfo());
  return &info;
}

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TCanvas>()) {}
TCustomControl::~TCustomControl() = default;

QWidget* TCustomControl::CreateWidget(QWidget* parentWidget) {
  return new PaintWidget<TCustomControl>(this, parentWidget);
}

// Same steps as TGraphicControl::PaintWith, for a windowed control that can hold children.
void TCustomControl::PaintWith(QPainter* painter) {
  canvas_->Font()->Assign(Font());
  canvas_->Brush()->SetColor(Color());
  canvas_->BeginPaint(painter);
  Paint();
  canvas_->EndPaint();
}

}  // namespace vcl
