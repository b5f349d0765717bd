/*
 * Tests the name-based property access against the platform's real controls: each table row checks
 * a property's kind, type name, writability and case-insensitive lookup. Further tests round-trip
 * values through the Get/Set functions and SetPropValue's text conversions, read 64-bit Tag values
 * through a Variant, refuse handlers of another event type, and check the error paths and class
 * chain order. The PropertyTable fixture makes a fresh form per test and frees it in TearDown, so
 * every component made with Make is owned by that form and freed with it.
 */
#include "platform/vcl/TypInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "platform/core/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {
namespace {

class PropertyTable : public ::testing::Test {
 protected:
  void SetUp() override { form_ = Create<TForm>(nullptr); }
  void TearDown() override { form_->Free(); }
  template <class T>
  T* Make() {
    // Controls also get the form as parent so they sit in it like placed controls; other
    // components such as menu items are only owned. The static_cast to TComponent* lets
    // dynamic_cast test for TControl.
    auto* c = new T(form_);
    if (auto* control = dynamic_cast<TControl*>(static_cast<TComponent*>(c)))
      control->SetParent(form_);
    return c;
  }
  TForm* form_ = nullptr;
};

// One expectation row: the class to look in, the property name, its kind, its TypeName, and
// whether Writable() should be true.
struct PropCase {
  const char* cls;
  const char* property;
  TTypeKind kind;
  const char* typeName;
  bool writable;
};

// What the code-page converter, language packages and option forms look up.
const PropCase kProps[] = {
    {"TEdit", "Text", TTypeKind::tkString, "TCaption", true},
    {"TEdit", "Font", TTypeKind::tkClass, "TFont", true},
    {"TEdit", "ImeName", TTypeKind::tkString, "TImeName", true},
    {"TEdit", "Color", TTypeKind::tkInteger, "TColor", true},
    {"TEdit", "OnExit", TTypeKind::tkMethod, "TNotifyEvent", true},
    {"TEdit", "OnKeyDown", TTypeKind::tkMethod, "TKeyEvent", true},
    {"TEdit", "MaxLength", TTypeKind::tkInteger, "Integer", true},
    {"TEdit", "Enabled", TTypeKind::tkEnumeration, "Boolean", true},
    {"TMemo", "Lines", TTypeKind::tkClass, "TStrings", true},
    {"TComboBox", "Items", TTypeKind::tkClass, "TStrings", true},
    {"TComboBox", "Style", TTypeKind::tkEnumeration, "TComboBoxStyle", true},
    {"TComboBox", "ItemIndex", TTypeKind::tkInteger, "Integer", true},
    {"TCheckBox", "Checked", TTypeKind::tkEnumeration, "Boolean", true},
    {"TCheckBox", "State", TTypeKind::tkEnumeration, "TCheckBoxState", true},
    {"TButton", "Caption", TTypeKind::tkString, "TCaption", true},
    {"TButton", "OnClick", TTypeKind::tkMethod, "TNotifyEvent", true},
    {"TButton", "ModalResult", TTypeKind::tkInteger, "TModalResult", true},
    {"TLabel", "FocusControl", TTypeKind::tkClass, "TWinControl", true},
    {"TPanel", "BevelOuter", TTypeKind::tkEnumeration, "TBevelCut", true},
    {"TForm", "Caption", TTypeKind::tkString, "TCaption", true},
    {"TForm", "ImeName", TTypeKind::tkString, "TImeName", true},
    {"TForm", "KeyPreview", TTypeKind::tkEnumeration, "Boolean", true},
    {"TForm", "BorderIcons", TTypeKind::tkSet, "TBorderIcons", true},
    {"TForm", "PixelsPerInch", TTypeKind::tkInteger, "Integer", false},
    {"TRadioGroup", "Items", TTypeKind::tkClass, "TStrings", true},
    {"TMenuItem", "Caption", TTypeKind::tkString, "TCaption", true},
    {"TPopupMenu", "OwnerDraw", TTypeKind::tkEnumeration, "Boolean", true},
    {"TFont", "Charset", TTypeKind::tkInteger, "TFontCharset", true},
    {"TFont", "Style", TTypeKind::tkSet, "TFontStyles", true},
};

TEST_F(PropertyTable, PublishedPropertiesHaveTheirKindTypeAndAccess) {
  // A font is not owned by the form, so unique_ptr frees it.
  std::unique_ptr<TFont> font = std::make_unique<TFont>();
  std::map<std::string, TObject*> objects = {
      {"TEdit", Make<TEdit>()},
      {"TMemo", Make<TMemo>()},
      {"TComboBox", Make<TComboBox>()},
      {"TCheckBox", Make<TCheckBox>()},
      {"TButton", Make<TButton>()},
      {"TLabel", Make<TLabel>()},
      {"TPanel", Make<TPanel>()},
      {"TForm", form_},
      {"TRadioGroup", Make<TRadioGroup>()},
      {"TMenuItem", Make<TMenuItem>()},
      {"TPopupMenu", Make<TPopupMenu>()},
      {"TFont", font.get()},
  };
  for (const PropCase& c : kProps) {
    SCOPED_TRACE(std::string(c.cls) + "." + c.property);
    TObject* object = objects.at(c.cls);
    // Checks that the object is exactly the named class, so the row tests that class's table and
    // not an ancestor's.
    EXPECT_EQ(object->ClassName(), c.cls);
    const TPropInfo* p = GetPropInfo(object, c.property);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Kind, c.kind);
    EXPECT_EQ(p->TypeName, c.typeName);
    // PixelsPerInch is the one row expected to have no setter.
    EXPECT_EQ(p->Writable(), c.writable);
    // Names are found without regard to case.
    EXPECT_TRUE(IsPublishedProp(object, platform::UpperCase(c.property)));
  }
  // Only edit-like controls and forms have an input-method name.
  EXPECT_FALSE(IsPublishedProp(objects["TButton"], "ImeName"));
  // A label publishes no Text, unlike an edit or a combo box.
  EXPECT_FALSE(IsPublishedProp(objects["TLabel"], "Text"));
  // A memo is read through Lines; it publishes no Text, as on the platform.
  EXPECT_FALSE(IsPublishedProp(objects["TMemo"], "Text"));
  EXPECT_TRUE(IsPublishedProp(objects["TComboBox"], "Text"));
}

TEST_F(PropertyTable, AccessByNameReadsAndWritesTheControls) {
  auto* edit = Make<TEdit>();
  SetStrProp(edit, "Text", "abc");
  EXPECT_EQ(edit->Text(), "abc");
  EXPECT_EQ(GetStrProp(edit, "text"), "abc");
  SetOrdProp(edit, "Color", 0xAFFFFF);
  EXPECT_EQ(edit->Color(), 0xAFFFFF);
  // This relies on "clRed" being registered as an identifier for the type name TColor; the string
  // goes through IdentToInt.
  SetPropValue(edit, "Color", platform::Variant("clRed"));
  EXPECT_EQ(edit->Color(), clRed);
  // A Boolean takes the Variant's AsBoolean, so the text "False" must convert to false.
  SetPropValue(edit, "Enabled", platform::Variant("False"));
  EXPECT_FALSE(edit->Enabled());
  EXPECT_EQ(GetEnumProp(edit, "Enabled"), "False");

  // The getter returns the edit's own font, so the writes below through font show up on
  // edit->Font().
  auto* font = dynamic_cast<TFont*>(GetObjectProp(edit, "Font"));
  ASSERT_EQ(font, edit->Font());
  SetOrdProp(font, "Charset", 136);
  SetStrProp(font, "Name", "SimSun");
  SetSetProp(font, "Style", "[fsBold,fsUnderline]");
  EXPECT_EQ(edit->Font()->Charset(), 136);
  EXPECT_EQ(edit->Font()->Name(), "SimSun");
  // Set text reads back in element order, not in the order it was written.
  EXPECT_EQ(GetSetProp(font, "Style"), "[fsBold,fsUnderline]");

  auto* combo = Make<TComboBox>();
  SetEnumProp(combo, "Style", "csOwnerDrawFixed");
  EXPECT_EQ(combo->Style(), csOwnerDrawFixed);
  // The spaces are trimmed before the value name is looked up.
  SetPropValue(combo, "Style", platform::Variant(" csSimple "));
  EXPECT_EQ(combo->Style(), csSimple);
  auto* items = dynamic_cast<TStrings*>(GetObjectProp(combo, "Items"));
  ASSERT_NE(items, nullptr);
  items->SetText("a\r\nb");
  // With items "a" and "b", index 1 selects "b", which becomes the combo's Text.
  SetOrdProp(combo, "ItemIndex", 1);
  EXPECT_EQ(combo->Text(), "b");
}

// Tag is read as a Variant, which holds an int32 or a double. Values inside 32 bits, including the
// lower edge -2147483648, stay int32, while larger magnitudes come back as exact doubles.
// GetOrdProp returns the full int64 each time.
TEST_F(PropertyTable, IntegersBeyondThirtyTwoBitsKeepTheirValue) {
  auto* edit = Make<TEdit>();
  const struct {
    intptr_t tag;
    platform::Variant read;
  } cases[] = {
      {5, platform::Variant(int32_t{5})},
      {-2147483647 - 1, platform::Variant(int32_t{-2147483647 - 1})},
      {intptr_t{1} << 40, platform::Variant(1099511627776.0)},  // was read as 0
      {-(intptr_t{1} << 33) - 7, platform::Variant(-8589934599.0)},
  };
  for (const auto& c : cases) {
    edit->SetTag(c.tag);
    EXPECT_EQ(GetPropValue(edit, "Tag"), c.read) << c.tag;
    EXPECT_EQ(GetOrdProp(edit, "Tag"), c.tag);
  }
}

// A TMethod carries no type, so FromMethod must check the code against the event type that
// MakeEvent recorded for it.
TEST(EventKinds, AHandlerMadeForAnotherKindOfEventIsRefused) {
  struct TTarget : TObject {
    void Clicked(TObject*) { ++clicks; }
    void KeyPressed(TObject*, char&) {}
    int clicks = 0;
  } target;
  const TNotifyEvent click = MakeEvent<&TTarget::Clicked>(&target);
  const TEvent<TObject*, char&> press = MakeEvent<&TTarget::KeyPressed>(&target);
  // Put back from its untyped form, a handler of its own kind works.
  TNotifyEvent::FromMethod(click.Method())(nullptr);
  EXPECT_EQ(target.clicks, 1);
  // An empty TMethod converts to an unassigned event rather than raising.
  EXPECT_FALSE(TNotifyEvent::FromMethod(TMethod{}).Assigned());
  // One of another kind, or a code no handler was made with, is refused.
  EXPECT_THROW(TNotifyEvent::FromMethod(press.Method()), EInvalidOperation);
  int notCode = 0;
  EXPECT_THROW(TNotifyEvent::FromMethod(TMethod{&notCode, &target}), EInvalidOperation);
}

// Each line takes one failure path: unknown name, wrong kind, read-only, unknown value name and
// null object. The last two show that GetPropInfo answers nullptr instead of raising.
TEST_F(PropertyTable, MisuseRaisesPropertyErrors) {
  auto* edit = Make<TEdit>();
  EXPECT_THROW(GetStrProp(edit, "NoSuchProperty"), EPropertyError);
  EXPECT_THROW(GetStrProp(edit, "Color"), EPropertyError);                // wrong kind
  EXPECT_THROW(SetOrdProp(form_, "PixelsPerInch", 120), EPropertyError);  // read-only
  EXPECT_THROW(SetEnumProp(form_, "WindowState", "wsHuge"), EPropertyError);
  EXPECT_THROW(GetStrProp(nullptr, "Text"), EPropertyError);
  EXPECT_EQ(GetPropInfo(edit, ""), nullptr);
  EXPECT_EQ(GetPropInfo(edit, "Text", {TTypeKind::tkInteger}), nullptr);
}

TEST_F(PropertyTable, ClassChainNamesEveryAncestor) {
  auto* combo = Make<TComboBox>();
  std::vector<std::string> chain;
  // Parent() is null at the root, ending the walk after TObject.
  for (const TClassInfo* c = combo->ClassInfo(); c; c = c->Parent()) chain.push_back(c->Name());
  EXPECT_EQ(chain, (std::vector<std::string>{"TComboBox", "TCustomComboBox", "TWinControl",
                                             "TControl", "TComponent", "TPersistent", "TObject"}));
  // InheritsFrom compares names without regard to case.
  EXPECT_TRUE(combo->InheritsFrom("tcustomcombobox"));
  EXPECT_FALSE(combo->InheritsFrom("TCustomEdit"));
  EXPECT_EQ(form_->ClassParent()->Name(), "TCustomForm");
  // Properties come most basic class first, each once.
  auto props = combo->ClassInfo()->Properties();
  ASSERT_FALSE(props.empty());
  // The first entry of Properties is Name.
  EXPECT_EQ(props.front()->Name, "Name");
  int texts = 0;
  for (auto* p : props) texts += p->Name == "Text";
  // Text is counted to confirm Properties lists it once across the chain.
  EXPECT_EQ(texts, 1);
}

}  // namespace
}  // namespace vcl
