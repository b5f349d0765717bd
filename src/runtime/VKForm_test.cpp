/*
 * Tests TVKForm through a three-level window chain below it and through a window that holds each
 * kind of glyph button. The fixture sets the code pages with Configure before a form is made,
 * records the dialogs shown, and frees each form a test made if it is still alive. The chain tests
 * check which language packages apply and in what order, the font and IME handling on create, the
 * one-time conversion and the language message fallback. The dialog tests answer through the modal
 * hook. The image tests spell bitmaps as rows of letters, so the expected disabled forms can be
 * written out pixel by pixel.
 */
#include "runtime/VKForm.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"
#include "runtime/test/UiTestClasses.h"
#include "runtime/test/UiTestSupport.h"

namespace VKForm {
namespace {

using runtime_ui_test::Big5;
using vcl::TColor;

/* A three-level window chain below TVKForm; the most derived one has a few
   controls. The controller's AfterOpen logs each package applied. */
class TfrmLevel1 : public TVKForm {
  // Each package the controller opens is recorded by name, so tests see which packages applied and
  // in what order.
  VCL_CLASS_INFO()
 public:
  explicit TfrmLevel1(vcl::TComponent* owner) : TVKForm(owner) {
    LangController()->AfterOpen = vcl::MakeEvent<&TfrmLevel1::PackageOpened>(this);
  }
  void PackageOpened(vcl::TObject*) { opened.push_back(LangController()->LangPackageName()); }
  std::vector<std::string> opened;
};

class TfrmLevel2 : public TfrmLevel1 {
  VCL_CLASS_INFO()
 public:
  using TfrmLevel1::TfrmLevel1;
};

// Its label, edit and button are the targets of the conversion, IME and font checks.
class TfrmLevel3 : public TfrmLevel2 {
  VCL_CLASS_INFO()
 public:
  explicit TfrmLevel3(vcl::TComponent* owner) : TfrmLevel2(owner) {
    label = Make<vcl::TLabel>("lblName");
    label->SetCaption("国家");
    edit = Make<vcl::TEdit>("edName");
    edit->SetImeName("Chinese (Simplified) - Microsoft Pinyin");
    button = Make<vcl::TButton>("btnOk");
    button->Font()->SetName("Arial");
  }
  template <class T>
  T* Make(const std::string& name) {
    // Owned and parented by the form, so each control is among the form's components and is freed
    // with it.
    auto* c = new T(this);
    c->SetName(name);
    c->SetParent(this);
    return c;
  }
  vcl::TLabel* label;
  vcl::TEdit* edit;
  vcl::TButton* button;
};

// Each class info names its parent, and that link is the chain ClassChain walks.
const vcl::TClassInfo* TfrmLevel1::StaticClassInfo() {
  static const vcl::TClassInfo info("TfrmLevel1", TVKForm::StaticClassInfo());
  return &info;
}
const vcl::TClassInfo* TfrmLevel2::StaticClassInfo() {
  static const vcl::TClassInfo info("TfrmLevel2", TfrmLevel1::StaticClassInfo());
  return &info;
}
const vcl::TClassInfo* TfrmLevel3::StaticClassInfo() {
  static const vcl::TClassInfo info("TfrmLevel3", TfrmLevel2::StaticClassInfo());
  return &info;
}

class VKFormTest : public runtime_ui_test::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    // Every test starts on the simplified Chinese code page unless it configures another.
    Configure(936, "936", "936");
    vcl::ClearShownDialogs();
  }
  void TearDown() override {
    // Only forms that are still alive are freed.
    for (vcl::TComponent* form : forms_)
      if (vcl::IsLiveComponent(form)) form->Free();
    vcl::Application->SetModalHook({});
    InstallationTest::TearDown();
  }
  template <class T>
  T* MakeForm() {
    // The tests read FormCreate's effects right after this returns.
    T* form = vcl::Create<T>(nullptr);
    forms_.push_back(form);
    return form;
  }
  std::vector<vcl::TComponent*> forms_;
};

TEST_F(VKFormTest, ANewWindowHasTheBaseSettingsAndItsTwoComponents) {
  auto* form = MakeForm<TVKForm>();
  EXPECT_EQ(form->Width(), 400);
  EXPECT_EQ(form->Height(), 191);
  EXPECT_EQ(form->Caption(), "VKForm");
  EXPECT_EQ(form->Font()->Name(), "宋体");
  EXPECT_EQ(form->Font()->Height(), -13);
  // Charset 1 is DEFAULT_CHARSET.
  EXPECT_EQ(form->Font()->Charset(), 1);
  EXPECT_TRUE(form->KeyPreview());
  EXPECT_EQ(form->Position(), vcl::poScreenCenter);
  EXPECT_FALSE(form->Scaled());
  EXPECT_EQ(form->FindComponent("VkConverter"), form->VkConverter());
  EXPECT_EQ(form->FindComponent("LangController"), form->LangController());
  // The controller stays inactive until a package is loaded.
  EXPECT_FALSE(form->LangController()->Active());
  EXPECT_EQ(form->MethodName(form->OnCreate.Method().Code), "FormCreate");
  EXPECT_EQ(form->MethodName(form->OnShow.Method().Code), "FormShow");
  EXPECT_FALSE(form->Converted);
  EXPECT_TRUE(form->LanguageOnShow);
}

TEST_F(VKFormTest, PackagesApplyFromTheBaseClassToTheMostDerivedOne) {
  // No package exists for TfrmLevel1, so it is skipped. The caption ends as the most derived
  // package sets it, the hint as only the base package sets it, and the label as TfrmLevel2 sets
  // it.
  WritePackage("CHS", "TVKForm", "<Root Caption=\"base\" Hint=\"base\"/>");
  WritePackage("CHS", "TfrmLevel2", "<Root Caption=\"two\"><lblName Caption=\"two\"/></Root>");
  WritePackage("CHS", "TfrmLevel3", "<Root Caption=\"three\"/>");
  auto* form = MakeForm<TfrmLevel3>();
  form->Show();
  EXPECT_EQ(form->opened, (std::vector<std::string>{"TVKForm", "TfrmLevel2", "TfrmLevel3"}));
  EXPECT_EQ(form->Caption(), "three");
  EXPECT_EQ(form->Hint(), "base");
  EXPECT_EQ(form->label->Caption(), "two");

  form->opened.clear();
  // belowBase leaves out the TVKForm package.
  form->ApplyLanguageBelowBase(form, true);
  EXPECT_EQ(form->opened, (std::vector<std::string>{"TfrmLevel2", "TfrmLevel3"}));
  // Without the chain only the window's own package applies (the one still loaded).
  form->opened.clear();
  form->SetCaption("changed");
  form->SetHint("changed");
  // Only TfrmLevel3's package is applied: the caption returns to that package's value, while the
  // hint, which that package does not set, keeps the change.
  form->ApplyLanguage(form, false);
  EXPECT_TRUE(form->opened.empty());
  EXPECT_EQ(form->Caption(), "three");
  EXPECT_EQ(form->Hint(), "changed");

  // Every show applies them again, unless the window says otherwise.
  form->Hide();
  form->SetCaption("changed");
  form->Show();
  EXPECT_EQ(form->Caption(), "three");
  form->Hide();
  // With the flag off, a show applies no package, so the changed caption stays.
  form->LanguageOnShow = false;
  form->SetCaption("changed");
  form->Show();
  EXPECT_EQ(form->Caption(), "changed");
}

TEST_F(VKFormTest, AMalformedPackageRaisesFromTheShowHandlerAndAMissingOneIsSkipped) {
  auto* form = MakeForm<TfrmLevel3>();
  // Without any language folder the show handler opens nothing and does not throw.
  form->FormShow(form);  // no language folder at all
  EXPECT_TRUE(form->opened.empty());
  WritePackage("CHS", "TfrmLevel2", "<Root Caption=\"two\">");
  // The root element is never closed.
  EXPECT_THROW(form->FormShow(form), LanguageController::LanguageControllerError);
}

TEST_F(VKFormTest, AnEnglishInterfaceGivesEveryFontTahomaWithTheGBCharset) {
  // Code page 437 is the English interface.
  Configure(437, "437", "936");
  auto* form = MakeForm<TfrmLevel3>();
  for (vcl::TControl* c : std::vector<vcl::TControl*>{form->label, form->edit, form->button}) {
    SCOPED_TRACE(c->Name());
    EXPECT_EQ(c->Font()->Name(), "Tahoma");
    // 134 is GB2312_CHARSET.
    EXPECT_EQ(c->Font()->Charset(), 134);
  }
  EXPECT_EQ(form->edit->ImeName(), "");
  EXPECT_EQ(form->Font()->Name(), "宋体");  // the window's own font is its resource's
}

// On the Chinese interface the button keeps its own font and the default charset, but the IME name
// is still cleared.
TEST_F(VKFormTest, AChineseInterfaceLeavesTheFontsAlone) {
  auto* form = MakeForm<TfrmLevel3>();
  EXPECT_EQ(form->button->Font()->Name(), "Arial");
  EXPECT_EQ(form->button->Font()->Charset(), 1);
  EXPECT_EQ(form->edit->ImeName(), "");
}

TEST_F(VKFormTest, ConvertOnceConvertsTheWindowOnce) {
  // The interface code page 950 makes the conversion give the Big5 form.
  Configure(936, "950", "936");
  auto* form = MakeForm<TfrmLevel3>();
  EXPECT_FALSE(form->Converted);
  form->ConvertOnce();
  EXPECT_TRUE(form->Converted);
  EXPECT_EQ(form->label->Caption(), Big5(u"國家"));
  // The second call changes nothing; the caption is still the text converted once.
  form->ConvertOnce();
  EXPECT_EQ(form->label->Caption(), Big5(u"國家"));
  EXPECT_EQ(form->UIConvertKind(), 2);
  EXPECT_EQ(form->DataConvertKind(), 2);
  EXPECT_EQ(form->UICodePage(), "950");
  EXPECT_EQ(form->SystemCodePage(), "936");
}

// With no package, the default comes back converted to Big5 when asked and unchanged otherwise;
// once the CHT package holds the key, its text wins even when conversion is asked for.
TEST_F(VKFormTest, LanguageTextsFallBackToTheDefaultConvertedWhenAsked) {
  Configure(936, "950", "936");
  auto* form = MakeForm<TVKForm>();
  std::string text;
  form->GetLangMessage("TfrmBaseGene", "sOption", text, true, "选项");
  EXPECT_EQ(text, Big5(u"選項"));
  form->GetLangMessage("TfrmBaseGene", "sOption", text, false, "选项");
  EXPECT_EQ(text, "选项");
  WritePackage("CHT", "TfrmBaseGene", "<Root><sOption Msg=\"Options\"/></Root>");
  form->GetLangMessage("TfrmBaseGene", "sOption", text, true, "选项");
  EXPECT_EQ(text, "Options");
}

// --- The message dialog -----------------------------------------------------------

struct DialogCase {
  // The case's code pages, whether the shown text gets six trailing blanks, the Yes button's
  // caption and the dialog font's charset.
  int system;
  const char* ui;
  bool blanks;
  std::string yes;  // caption of the Yes button
  int charset;
};

// Each case makes a new minimized form with a caption. The dialog restores the form to normal,
// takes its caption as its own, and follows the interface code page: charset 136 for Big5 and 134
// for GB2312.
TEST_F(VKFormTest, TheMessageDialogSpeaksTheInterfacesLanguage) {
  const DialogCase cases[] = {
      {936, "936", true, "是(&Y)", 134}, {936, "950", true, Big5(u"是(&Y)"), 136},
      {950, "936", true, "是(&Y)", 134}, {950, "950", false, Big5(u"是(&Y)"), 136},
      {437, "437", false, "&Yes", 134},
  };
  // Every dialog is answered No, and the call must return that result.
  vcl::Application->SetModalHook([](vcl::TCustomForm& dialog) {
    if (auto* no = dynamic_cast<vcl::TButton*>(dialog.FindComponent("No"))) no->Click();
  });
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(std::string(c.ui) + " on " + std::to_string(c.system));
    Configure(c.system, c.ui, "936");
    auto* form = MakeForm<TVKForm>();
    form->SetCaption("采购单");
    form->SetWindowState(vcl::wsMinimized);
    vcl::ClearShownDialogs();
    EXPECT_EQ(form->ShowMessageDialog("保存吗?", vcl::mtConfirmation,
                                      vcl::MsgDlgButtons({vcl::mbYes, vcl::mbNo})),
              vcl::mrNo);
    EXPECT_EQ(form->WindowState(), vcl::wsNormal);
    ASSERT_EQ(vcl::ShownDialogs().size(), 1u);
    const vcl::TShownDialog& shown = vcl::ShownDialogs()[0];
    // Only the first three cases pad the text with six blanks.
    EXPECT_EQ(shown.Text, c.blanks ? "保存吗?      " : "保存吗?");
    EXPECT_EQ(shown.Caption, "采购单");
    EXPECT_EQ(shown.FontName, "SimSun");
    EXPECT_EQ(shown.FontCharset, c.charset);
    ASSERT_EQ(shown.Buttons.size(), 2u);
    EXPECT_EQ(shown.Buttons[0].Caption, c.yes);
  }
}

TEST_F(VKFormTest, AnEmptyMessageShowsNothing) {
  auto* form = MakeForm<TVKForm>();
  // An empty text returns 0 without showing a dialog.
  EXPECT_EQ(form->ShowMessageDialog("", vcl::mtError, vcl::MsgDlgButtons({vcl::mbOK})), 0);
  EXPECT_TRUE(vcl::ShownDialogs().empty());
}

// --- Disabled images ------------------------------------------------------------------

/* A bitmap from rows of letters, each letter a colour. */
std::unique_ptr<vcl::TBitmap> Picture(const std::vector<std::string>& rows,
                                      const std::map<char, TColor>& colours) {
  // The size comes from the first row, so all rows must be as long; a letter missing from the map
  // makes at() throw.
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      bitmap->SetPixel(static_cast<int>(x), static_cast<int>(y), colours.at(rows[y][x]));
  return bitmap;
}

// T transparent (the bottom-left colour), D dark, L light; F face, H highlight, S shadow.
const std::map<char, TColor> kSource = {
    {'T', vcl::clFuchsia}, {'D', vcl::clNavy}, {'L', vcl::clYellow}};
const std::map<char, TColor> kDisabled = {
    {'F', vcl::clBtnFace}, {'H', vcl::clBtnHighlight}, {'S', vcl::clBtnShadow}};
// Four by three, with the transparent colour only at the bottom-left pixel and one dark pixel at
// column 2, row 1.
const std::vector<std::string> kGlyph = {"LLLL", "LLDL", "TLLL"};

#if !VK_COMPAT_BUILD

// A pixel whose colour matches none of the letters shows as '?', so an unexpected colour fails the
// comparison visibly.
std::vector<std::string> Letters(const vcl::TBitmap& bitmap,
                                 const std::map<char, TColor>& colours) {
  std::vector<std::string> rows;
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::string row;
    for (int x = 0; x < bitmap.Width(); ++x) {
      char letter = '?';
      for (const auto& [l, c] : colours)
        if ((vcl::ColorToRGB(c) & 0xFFFFFF) == (bitmap.Pixel(x, y) & 0xFFFFFF)) letter = l;
      row += letter;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST_F(VKFormTest, TheDisabledImageEngravesDarkPixelsAndTheRim) {
  const auto source = Picture(kGlyph, kSource);
  // The marked pixels are (2,1), which is dark, and (0,1) and (1,2), which are light and beside
  // the transparent (0,2). Each becomes shadow. The highlight for (0,1) lands on the marked (1,2)
  // and loses, the one for (2,1) lands at (3,2), and the one for (1,2) falls outside the image.
  const auto disabled = TVKForm::MakeDisabledImage(source.get());
  EXPECT_EQ(disabled->PixelFormat(), vcl::pf24bit);
  // Marked: the dark pixel and the two light ones beside the transparent
  // corner; each is shadow, with highlight down and right of it unless that
  // is marked too. Light pixels away from the rim stay face.
  EXPECT_EQ(Letters(*disabled, kDisabled), (std::vector<std::string>{"FFFF", "SFSF", "FSFH"}));
  // A transparent colour set on the image counts, wherever it is.
  const auto fixed = Picture({"TLL", "LLL", "LLL"}, kSource);
  // With fuchsia set and sitting at the top-left, the marked pixels are (1,0) and (0,1). Their
  // highlights land at (2,1) and (1,2), and the bottom-left yellow is an ordinary light pixel.
  fixed->SetTransparentColor(vcl::clFuchsia);
  EXPECT_EQ(Letters(*TVKForm::MakeDisabledImage(fixed.get()), kDisabled),
            (std::vector<std::string>{"FSF", "SFH", "FHF"}));
  // Null input gives an empty bitmap.
  EXPECT_TRUE(TVKForm::MakeDisabledImage(nullptr)->Empty());
}

TEST_F(VKFormTest, AddDisabledImagePutsTheDisabledFormBesideTheImage) {
  auto glyph = Picture(kGlyph, kSource);
  // The 4 by 3 glyph becomes 8 by 3: the original on the left and its disabled form on the right.
  TVKForm::AddDisabledImage(glyph.get());
  ASSERT_EQ(glyph->Width(), 8);
  ASSERT_EQ(glyph->Height(), 3);
  std::map<char, TColor> both = kSource;
  both.insert(kDisabled.begin(), kDisabled.end());
  EXPECT_EQ(Letters(*glyph, both), (std::vector<std::string>{"LLLLFFFF", "LLDLSFSF", "TLLLFSFH"}));
  vcl::TBitmap empty;
  // An empty bitmap is left empty, not widened.
  TVKForm::AddDisabledImage(&empty);
  EXPECT_TRUE(empty.Empty());
}

// Windows double the same few pictures again and again: each picture, and
// the same pixels with another transparent colour, still gets its own
// disabled form beside it.
TEST_F(VKFormTest, AddDisabledImageGivesEachPictureAndTransparentColourItsOwnForm) {
  // The cache is keyed by both the pixels and the transparent colour. Repeats hit it, and every
  // result must equal a freshly made disabled form.
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    TColor transparent;  // clDefault: the bottom-left pixel's colour
  };
  const Case cases[] = {
      {"the glyph", kGlyph, vcl::clDefault},
      {"the glyph again", kGlyph, vcl::clDefault},
      {"the glyph, its light colour transparent", kGlyph, vcl::clYellow},
      {"the glyph, its dark colour transparent", kGlyph, vcl::clNavy},
      {"another picture of the same size", {"LLLL", "DDLL", "TLLD"}, vcl::clDefault},
      {"the glyph once more", kGlyph, vcl::clDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto glyph = Picture(c.rows, kSource);
    if (c.transparent != vcl::clDefault) glyph->SetTransparentColor(c.transparent);
    // The expected form is made before AddDisabledImage widens the glyph.
    const auto disabled = TVKForm::MakeDisabledImage(glyph.get());
    vcl::TBitmap before;
    before.Assign(glyph.get());
    TVKForm::AddDisabledImage(glyph.get());
    ASSERT_EQ(glyph->Width(), 2 * before.Width());
    for (int y = 0; y < before.Height(); ++y)
      for (int x = 0; x < before.Width(); ++x) {
        // The left half is unchanged and the right half is the disabled form.
        EXPECT_EQ(glyph->Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
        EXPECT_EQ(glyph->Pixel(before.Width() + x, y), disabled->Pixel(x, y)) << x << "," << y;
      }
  }
}

#endif

/* A window with buttons of every kind that takes a second image. */
class TfrmButtons : public TVKForm {
  VCL_CLASS_INFO()
 public:
  // One button for each branch of GlyphButtons, plus one that already shows two images and one
  // without a glyph.
  explicit TfrmButtons(vcl::TComponent* owner) : TVKForm(owner) {
    oneImage = Make<vcl::TBitBtn>("btnOne");
    oneImage->Glyph()->Assign(Picture(kGlyph, kSource).get());
    twoImages = Make<vcl::TBitBtn>("btnTwo");
    twoImages->Glyph()->Assign(Picture({"LLLLLLLL", "LLDLLLDL", "TLLLTLLL"}, kSource).get());
    // Already two images, eight pixels wide.
    twoImages->SetNumGlyphs(2);
    noImage = Make<vcl::TBitBtn>("btnNone");
    speed = Make<vcl::TSpeedButton>("spSpeed");
    speed->Glyph()->Assign(Picture(kGlyph, kSource).get());
    panel = Make<runtime_ui_test::TTestSelectPanel>("sp01");
    for (vcl::TSpeedButton* b : {panel->BeginButton, panel->FinalButton, panel->ListButton})
      b->Glyph()->Assign(Picture(kGlyph, kSource).get());
    lookup = Make<runtime_ui_test::TTestLookupEdit>("ed01");
    lookup->F2Button->Glyph()->Assign(Picture(kGlyph, kSource).get());
  }
  template <class T>
  T* Make(const std::string& name) {
    auto* c = new T(this);
    c->SetName(name);
    c->SetParent(this);
    return c;
  }
  vcl::TBitBtn* oneImage;
  vcl::TBitBtn* twoImages;
  vcl::TBitBtn* noImage;
  vcl::TSpeedButton* speed;
  runtime_ui_test::TTestSelectPanel* panel;
  runtime_ui_test::TTestLookupEdit* lookup;
};

const vcl::TClassInfo* TfrmButtons::StaticClassInfo() {
  static const vcl::TClassInfo info("TfrmButtons", TVKForm::StaticClassInfo());
  return &info;
}

// With VK_COMPAT_BUILD set, glyphs stay single and 4 pixels wide. Otherwise each is doubled, and
// pixel (6,1), the dark pixel's place in the right half, is shadow.
TEST_F(VKFormTest, ButtonsWithOneImageGetADisabledOneInTheCurrentBuildOnly) {
  auto* form = MakeForm<TfrmButtons>();
  struct Shown {
    const char* what;
    vcl::TComponent* button;
  };
  const Shown oneImageButtons[] = {
      {"bitmap button", form->oneImage},         {"speed button", form->speed},
      {"panel begin", form->panel->BeginButton}, {"panel final", form->panel->FinalButton},
      {"panel list", form->panel->ListButton},   {"lookup edit", form->lookup->F2Button},
  };
  for (const Shown& s : oneImageButtons) {
    SCOPED_TRACE(s.what);
    auto* glyph = static_cast<vcl::TBitmap*>(vcl::GetObjectProp(s.button, "Glyph"));
#if VK_COMPAT_BUILD
    EXPECT_EQ(vcl::GetOrdProp(s.button, "NumGlyphs"), 1);
    EXPECT_EQ(glyph->Width(), 4);
#else
    EXPECT_EQ(vcl::GetOrdProp(s.button, "NumGlyphs"), 2);
    ASSERT_EQ(glyph->Width(), 8);
    EXPECT_EQ((glyph->Pixel(6, 1) & 0xFFFFFF), vcl::ColorToRGB(vcl::clBtnShadow) & 0xFFFFFF);
#endif
  }
  // Two images already, or none at all: nothing to add.
  EXPECT_EQ(form->twoImages->NumGlyphs(), 2);
  EXPECT_EQ(form->twoImages->Glyph()->Width(), 8);
  EXPECT_EQ(form->noImage->NumGlyphs(), 1);
  EXPECT_TRUE(form->noImage->Glyph()->Empty());
}

}  // namespace
}  // namespace VKForm
