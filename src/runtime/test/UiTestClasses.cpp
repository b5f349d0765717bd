/*
 * Publishes four test controls to the runtime's property system under the class names the runtime
 * looks up, which differ from their C++ names. Each StaticClassInfo builds a function-local static
 * TClassInfo once, chains it to its VCL base's info, and binds each published property to a getter
 * and, where one exists, a setter. Constructors create the owned string lists, font and collection
 * through unique_ptr. They also create child controls that take the control as both owner and
 * parent. SetBeginWords and SetFinalWords also count their calls in wordSettings, so a test can
 * tell whether the converter assigned those lists.
 */
#include "runtime/test/UiTestClasses.h"

namespace runtime_ui_test {

using vcl::TClassInfo;

namespace {
// The names are listed in the same order as the TTestListBox::TListBoxStyle enumerators, and the
// two lists must keep that order for names and values to match.
const vcl::TEnumInfo kListBoxStyleInfo{"TListBoxStyle",
                                       {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable"}};

// The parent is also the owner, so callers keep only the raw pointer and never delete it. The name
// is set before the button joins its parent.
vcl::TSpeedButton* MakeButton(vcl::TWinControl* parent, const std::string& name) {
  auto* button = new vcl::TSpeedButton(parent);
  button->SetName(name);
  button->SetParent(parent);
  return button;
}
}  // namespace

// Object properties are registered with their setters, so a reader that assigns a TStrings goes
// through SetBeginWords or SetFinalWords and bumps wordSettings. ChildHints has a setter but no
// counter.
const TClassInfo* TTestSelectPanel::StaticClassInfo() {
  using P = vcl::PropBuilder<TTestSelectPanel>;
  static const TClassInfo info(
      "TSelectPanel", vcl::TCustomControl::StaticClassInfo(),
      {
          P::Object<&TTestSelectPanel::BeginWords, &TTestSelectPanel::SetBeginWords>("BeginWords",
                                                                                     "TStrings"),
          P::Object<&TTestSelectPanel::ChildHints, &TTestSelectPanel::SetChildHints>("ChildHints",
                                                                                     "TStrings"),
          P::Object<&TTestSelectPanel::FinalWords, &TTestSelectPanel::SetFinalWords>("FinalWords",
                                                                                     "TStrings"),
          P::String<&TTestSelectPanel::HintWord, &TTestSelectPanel::SetHintWord>("HintWord"),
      });
  return &info;
}

// The three string lists exist before any child is made, so the getters never return null once
// construction ends.
TTestSelectPanel::TTestSelectPanel(vcl::TComponent* owner)
    : vcl::TCustomControl(owner),
      childHints_(std::make_unique<vcl::TStringList>()),
      beginWords_(std::make_unique<vcl::TStringList>()),
      finalWords_(std::make_unique<vcl::TStringList>()) {
  // The child named "ListBox" is a TListView, not a TTestListBox.
  ListBox = new vcl::TListView(this);
  ListBox->SetName("ListBox");
  ListBox->SetParent(this);
  BeginButton = MakeButton(this, "BeginButton");
  FinalButton = MakeButton(this, "FinalButton");
  ListButton = MakeButton(this, "ListButton");
}

TTestSelectPanel::~TTestSelectPanel() = default;

void TTestSelectPanel::SetChildHints(vcl::TStrings* list) { childHints_->Assign(list); }

// Every call counts, even one that assigns identical contents, so two calls give wordSettings 2.
void TTestSelectPanel::SetBeginWords(vcl::TStrings* list) {
  beginWords_->Assign(list);
  ++wordSettings;
}

void TTestSelectPanel::SetFinalWords(vcl::TStrings* list) {
  finalWords_->Assign(list);
  ++wordSettings;
}

// TitleFont has no setter and is read-only. A reader can only change the font it holds, never
// replace the object.
const TClassInfo* TTestListBox::StaticClassInfo() {
  using P = vcl::PropBuilder<TTestListBox>;
  static const TClassInfo info(
      "TListBox", vcl::TWinControl::StaticClassInfo(),
      {
          P::Object<&TTestListBox::Items, &TTestListBox::SetItems>("Items", "TStrings"),
          P::Enum<&TTestListBox::Style, &TTestListBox::SetStyle>("Style", &kListBoxStyleInfo),
          P::Object<&TTestListBox::TitleFont>("TitleFont", "TFont"),
      });
  return &info;
}

TTestListBox::TTestListBox(vcl::TComponent* owner)
    : vcl::TWinControl(owner),
      items_(std::make_unique<vcl::TStringList>()),
      titleFont_(std::make_unique<vcl::TFont>()) {}

TTestListBox::~TTestListBox() = default;

const TClassInfo* TTestStatusPanel::StaticClassInfo() {
  using P = vcl::PropBuilder<TTestStatusPanel>;
  static const TClassInfo info(
      "TStatusPanel", vcl::TCollectionItem::StaticClassInfo(),
      {P::String<&TTestStatusPanel::Text, &TTestStatusPanel::SetText>("Text")});
  return &info;
}

// Panels is published with the type name "TStatusPanels", although the object is a plain
// TCollection.
const TClassInfo* TTestStatusBar::StaticClassInfo() {
  using P = vcl::PropBuilder<TTestStatusBar>;
  static const TClassInfo info("TStatusBar", vcl::TWinControl::StaticClassInfo(),
                               {P::Object<&TTestStatusBar::Panels>("Panels", "TStatusPanels")});
  return &info;
}

TTestStatusBar::TTestStatusBar(vcl::TComponent* owner)
    : vcl::TWinControl(owner), panels_(std::make_unique<vcl::TCollection>()) {}

TTestStatusBar::~TTestStatusBar() = default;

// The collection becomes the panel's owner and keeps it. The returned pointer lets the caller
// inspect the panel.
TTestStatusPanel* TTestStatusBar::AddPanel(const std::string& text) {
  auto* panel = new TTestStatusPanel(panels_.get());
  panel->SetText(text);
  return panel;
}

const TClassInfo* TTestLookupEdit::StaticClassInfo() {
  // This class adds no published properties; only those of TWinControl are visible.
  static const TClassInfo info("TVkBtnDBEdit", vcl::TWinControl::StaticClassInfo());
  return &info;
}

TTestLookupEdit::TTestLookupEdit(vcl::TComponent* owner) : vcl::TWinControl(owner) {
  F2Button = MakeButton(this, "F2Button");
}

}  // namespace runtime_ui_test
