/*
 * Sets up a base window that fixes its size, font and placement, owns a code converter and a
 * language controller, and wires its create and show handlers. On create it clears each
 * component's IME name and gives fonts the GB2312 charset on an English interface. When
 * VK_COMPAT_BUILD is not set, it also doubles each single-image glyph button with a disabled form.
 * On show it applies language packages along the class chain, base first, so more derived packages
 * override earlier ones. MakeDisabledImage builds the engraved disabled image, and
 * AddDisabledImage puts it beside the original, reusing results held in a process-wide cache of up
 * to 64 images.
 */
#include "runtime/VKForm.h"

#include <QImage>
#include <algorithm>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Graphics.h"
#include "runtime/LibRTTI.h"

namespace VKForm {

using platform::Variant;

namespace {

/* Classes at which the walk up a window's class chain ends. */
bool EndsClassChain(const std::string& name) {
  // ClassChain stops at the first of these, so framework classes never contribute a package name.
  for (const char* end : {"TForm", "TCustomForm", "TDataModule", "TComponent"})
    if (name == end) return true;
  return false;
}

#if !VK_COMPAT_BUILD

/* The buttons of a component that show glyphs of their own. */
std::vector<vcl::TComponent*> GlyphButtons(vcl::TComponent* c) {
  // Edits with a button give their F2Button, or Button when there is no F2Button. FindPart may
  // give null, which GiveDisabledImage skips, as it skips missing panel parts.
  if (c->InheritsFrom("TVkBtnDBEdit") || c->InheritsFrom("TVkBtnDBCombo")) {
    vcl::TComponent* button = LibRTTI::FindPart(c, "F2Button");
    if (button == nullptr) button = LibRTTI::FindPart(c, "Button");
    return {button};
  }
  // These buttons carry the glyph themselves.
  if (c->InheritsFrom("TSpeedButton") || c->InheritsFrom("TBitBtn") ||
      c->InheritsFrom("TGSpeedButton"))
    return {c};
  if (c->InheritsFrom("TSelectPanel"))
    return {LibRTTI::FindPart(c, "BeginButton"), LibRTTI::FindPart(c, "FinalButton"),
            LibRTTI::FindPart(c, "ListButton")};
  return {};
}

void GiveDisabledImage(vcl::TComponent* button) {
  // Only a button showing exactly one image with a non-empty glyph is changed; once it is set to 2
  // below, a second pass leaves it alone.
  if (button == nullptr || LibRTTI::GetOrdinalProp(button, "NumGlyphs") != 1) return;
  auto* glyph = dynamic_cast<vcl::TBitmap*>(LibRTTI::GetObjectPropValue(button, "Glyph"));
  if (glyph == nullptr || glyph->Empty()) return;
  // The glyph is widened in place to twice its width with the disabled form in the right half, so
  // NumGlyphs 2 makes the button use that half when disabled.
  TVKForm::AddDisabledImage(glyph);
  LibRTTI::SetOrdinalProp(button, "NumGlyphs", 2);
}

#endif

}  // namespace

// FormCreate and FormShow are published by name, so the events set in the constructor resolve back
// to these names through MethodName.
const vcl::TClassInfo* TVKForm::StaticClassInfo() {
  using P = vcl::PropBuilder<TVKForm>;
  static const vcl::TClassInfo info("TVKForm", vcl::TForm::StaticClassInfo(), {},
                                    {
                                        P::PublishedMethod<&TVKForm::FormCreate>("FormCreate"),
                                        P::PublishedMethod<&TVKForm::FormShow>("FormShow"),
                                    });
  return &info;
}

TVKForm::TVKForm(vcl::TComponent* owner) : vcl::TForm(owner) {
  // Left and Top are kept; only the size changes, to 400 by 191.
  SetBounds(Left(), Top(), 400, 191);
  SetCaption("VKForm");
  Font()->SetName("宋体");
  // A negative height gives the character height in pixels, as the VCL font takes it.
  Font()->SetHeight(-13);
  Font()->SetCharset(platform::DEFAULT_CHARSET);
  Font()->SetColor(vcl::clWindowText);
  SetColor(vcl::clBtnFace);
  SetKeyPreview(true);
  SetPosition(vcl::poScreenCenter);
  SetScaled(false);
  SetShowHint(true);

  // Both are owned by the form and named, so FindComponent finds them and they are freed with the
  // form; the converter works on the client side.
  converter_ = new CodeConverter::TCodeConverter(this);
  converter_->SetName("VkConverter");
  converter_->SetDesignType(CodeConverter::dtClient);
  langController_ = new LanguageController::TVkLangController(this);
  langController_->SetName("LangController");

  // Connected in the constructor, so creation runs FormCreate and every show runs FormShow.
  OnCreate = vcl::MakeEvent<&TVKForm::FormCreate>(this);
  OnShow = vcl::MakeEvent<&TVKForm::FormShow>(this);
}

TVKForm::~TVKForm() = default;

void TVKForm::FormCreate(vcl::TObject*) {
  // Each creation resets both flags, so ConvertOnce can convert again and shows apply packages by
  // default.
  Converted = false;
  LanguageOnShow = true;
  // Code page 437 counts as the English interface.
  const bool english = UICodePage() == "437";
  std::vector<vcl::TComponent*> components;
  // The loop below works on a list taken before any property changes.
  for (int i = 0; i < ComponentCount(); ++i) components.push_back(Components(i));
  for (vcl::TComponent* c : components) {
    // Cleared on every interface, not only the English one.
    if (LibRTTI::HasProperty(c, "ImeName")) LibRTTI::SetTextProp(c, "ImeName", "");
    // Chinese data stays readable on an English interface.
    if (english && LibRTTI::HasProperty(c, "Font")) {
      // Only owned components are touched; the form's own font stays as the constructor set it.
      LanguageController::SetPropertyPath(c, "Font.Charset", Variant(platform::GB2312_CHARSET));
      LanguageController::SetPropertyPath(c, "Font.Name", Variant("Tahoma"));
    }
#if !VK_COMPAT_BUILD
    for (vcl::TComponent* button : GlyphButtons(c)) GiveDisabledImage(button);
#endif
  }
}

void TVKForm::FormShow(vcl::TObject*) {
  if (LanguageOnShow) ApplyLanguage(this, true);
}

void TVKForm::ConvertOnce() {
  // Converted is set after the conversion, so a second call leaves the window as it is until
  // FormCreate resets the flag.
  if (!Converted) converter_->ConvertForm(this);
  Converted = true;
}

// Without the chain the list is just the component's class name. With it, the walk goes up the
// parents and inserts each name at the front, so the base comes first; it stops at a framework
// class or, with belowBase, at TVKForm. Example: TfrmLevel3 gives TVKForm, TfrmLevel1, TfrmLevel2,
// TfrmLevel3, and with belowBase the same list without TVKForm.
std::vector<std::string> TVKForm::ClassChain(vcl::TComponent* component, bool byClassChain,
                                             bool belowBase) const {
  std::vector<std::string> names;
  if (!byClassChain) {
    names.push_back(component->ClassName());
    return names;
  }
  for (const vcl::TClassInfo* info = component->ClassInfo(); info != nullptr;
       info = info->Parent()) {
    if (EndsClassChain(info->Name()) || (belowBase && info->Name() == "TVKForm")) break;
    names.insert(names.begin(), info->Name());
  }
  return names;
}

void TVKForm::ApplyPackages(vcl::TComponent* component,
                            const std::vector<std::string>& classNames) {
  // The controller visits each class name's package in list order. A name without a package file
  // is skipped, and each present package is activated and loaded onto the component, so a later,
  // more derived package overrides what an earlier one set.
  langController_->ForEachPackage(classNames, [this, component] {
    if (!platform::FileExists(langController_->PackageFile())) return;
    langController_->SetActive(true);
    langController_->Reader().LoadComponent(component);
  });
}

void TVKForm::ApplyLanguage(vcl::TComponent* component, bool byClassChain) {
  // A null component is ignored.
  if (component != nullptr) ApplyPackages(component, ClassChain(component, byClassChain, false));
}

void TVKForm::ApplyLanguageBelowBase(vcl::TComponent* component, bool byClassChain) {
  if (component != nullptr) ApplyPackages(component, ClassChain(component, byClassChain, true));
}

int TVKForm::ShowMessageDialog(const std::string& text, vcl::TMsgDlgType dialogType,
                               vcl::TMsgDlgButtons buttons) const {
  // The converter shows the dialog, and its result is returned unchanged.
  return converter_->MessageDialog(text, dialogType, buttons);
}

void TVKForm::GetLangMessage(std::string_view package, std::string_view key, std::string& text,
                             bool convertDefault, const std::string& defaultText) const {
  // The default is converted to the interface's code page only when convertDefault is set; a text
  // found in the package replaces it either way.
  const std::string fallback =
      convertDefault ? converter_->TextToUI(Variant(defaultText)).AsString() : defaultText;
  text = LanguageController::GetLangMessage(langController_->DesignType(), package, key, fallback);
}

#if !VK_COMPAT_BUILD

// Null or empty input gives an empty bitmap. Pixels are compared in 24-bit form against the
// image's transparent colour with its top byte cleared.
std::unique_ptr<vcl::TBitmap> TVKForm::MakeDisabledImage(const vcl::TBitmap* image) {
  auto result = std::make_unique<vcl::TBitmap>();
  if (image == nullptr || image->Empty()) return result;
  vcl::TBitmap source;
  source.Assign(image);
  source.SetPixelFormat(vcl::pf24bit);
  const int width = source.Width();
  const int height = source.Height();
  const vcl::TColor transparent = vcl::ColorToRGB(image->TransparentColor()) & 0xFFFFFF;
  // Coordinates are clamped, so a neighbour outside the image is the edge pixel itself, and the
  // border never counts as transparent.
  auto isTransparent = [&](int x, int y) {
    const vcl::TColor c = source.Pixel(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
    return vcl::GetRValue(c) == vcl::GetRValue(transparent) &&
           vcl::GetGValue(c) == vcl::GetGValue(transparent) &&
           vcl::GetBValue(c) == vcl::GetBValue(transparent);
  };

  // The shape: dark pixels, and the rim of the lighter ones.
  vcl::TBitmap& work = *result;
  // Assign gives the work bitmap the source's size and format before every pixel is set to the
  // transparent colour.
  work.Assign(&source);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) work.SetPixel(x, y, transparent);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (isTransparent(x, y)) continue;
      const vcl::TColor c = source.Pixel(x, y);
      // Dark means a channel sum below 384, an average under 128: navy (0,0,128) sums to 128 and
      // is dark, while yellow (255,255,0) sums to 510 and is light.
      const bool dark = vcl::GetRValue(c) + vcl::GetGValue(c) + vcl::GetBValue(c) < 384;
      // A light pixel is marked only when one of its four neighbours is transparent; marked pixels
      // become black.
      if (dark || isTransparent(x, y - 1) || isTransparent(x, y + 1) || isTransparent(x - 1, y) ||
          isTransparent(x + 1, y))
        work.SetPixel(x, y, vcl::clBlack);
    }

  // The one-bit mask: black stays black, everything else turns white.
  vcl::TBitmap mask;
  mask.Assign(&work);
  mask.SetPixelFormat(vcl::pf1bit);
  // Shape pixels are those still black after the one-bit conversion.
  auto inShape = [&](int x, int y) { return (mask.Pixel(x, y) & 0xFFFFFF) == 0; };

  // Engraved: the shape in the highlight colour one pixel down and to the
  // right, then in the shadow colour in place, on the button face.
  const vcl::TColor face = vcl::ColorToRGB(vcl::clBtnFace);
  const vcl::TColor highlight = vcl::ColorToRGB(vcl::clBtnHighlight);
  const vcl::TColor shadow = vcl::ColorToRGB(vcl::clBtnShadow);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) work.SetPixel(x, y, face);
  // The highlight goes to the pixel one down and one to the right, so these loops stop one short
  // of the right and bottom edges.
  for (int y = 0; y + 1 < height; ++y)
    for (int x = 0; x + 1 < width; ++x)
      if (inShape(x, y)) work.SetPixel(x + 1, y + 1, highlight);
  // The shadow pass comes last, so a shape pixel that sits below and to the right of another shows
  // shadow, not highlight.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (inShape(x, y)) work.SetPixel(x, y, shadow);
  // Returned in 24-bit form.
  work.SetPixelFormat(vcl::pf24bit);
  return result;
}

namespace {

// Images doubled with their disabled forms, by what they were made from:
// the image and its transparent colour. A window gives each of its glyph
// buttons its disabled form as it is made, a few thousand pixels worked one
// by one each time, and its glyphs are the same few pictures every time.
struct DoubledImage {
  // The pixels before doubling, the transparent colour as read from the image, and the doubled
  // image that a later match receives.
  QImage source;
  vcl::TColor transparent;
  QImage doubled;
};

// One list for the whole process, shared by every window.
std::vector<DoubledImage>& DoubledImages() {
  static std::vector<DoubledImage> images;
  return images;
}

// When the list is full, the oldest entry is dropped first.
constexpr size_t kDoubledImagesKept = 64;

}  // namespace

void TVKForm::AddDisabledImage(vcl::TBitmap* image) {
  // Null or empty images are left as they are.
  if (image == nullptr || image->Empty()) return;
  const QImage source = image->Image();
  const vcl::TColor transparentColour = image->TransparentColor();
  std::vector<DoubledImage>& made = DoubledImages();
  // A match needs both the same transparent colour and the same pixels; it gets the stored doubled
  // image without any pixel work.
  for (const DoubledImage& d : made)
    if (d.transparent == transparentColour && d.source == source) {
      image->SetImage(d.doubled);
      return;
    }
  const std::unique_ptr<vcl::TBitmap> disabled = MakeDisabledImage(image);
  vcl::TBitmap former;
  former.Assign(image);
  const int width = former.Width();
  const int height = former.Height();
  // The right half falls back to this colour when the disabled form is empty.
  const vcl::TColor transparent = vcl::ColorToRGB(former.TransparentColor());
  vcl::TBitmap doubled;
  doubled.Assign(&former);
  // The width doubles and the height stays: a 4 by 3 glyph becomes 8 by 3, with the original in
  // columns 0 to 3 and its disabled form in columns 4 to 7.
  doubled.SetSize(width * 2, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 2; ++x)
      doubled.SetPixel(x, y,
                       x < width
                           ? former.Pixel(x, y)
                           : (disabled->Empty() ? transparent : disabled->Pixel(x - width, y)));
  image->Assign(&doubled);
  if (made.size() >= kDoubledImagesKept) made.erase(made.begin());
  // The stored image is the one the bitmap holds after Assign, keyed by the pixels it had before.
  made.push_back({source, transparentColour, image->Image()});
}

#endif

}  // namespace VKForm
