/*
 * Finds a glyph library beside the module or the program, opens it once, and offers its two entry
 * points through wrappers that answer 0 or false when it is absent. A test hook can replace the
 * entry points. For the library on disk, LoadBmp keeps each successfully drawn picture and hands
 * out copies afterwards. TGSpeedButton turns a glyph number into its caption, glyph and NumGlyphs
 * through these wrappers. Any failed load is recorded and shown in an error dialog, and it leaves
 * the button with no glyph.
 */
#include "controls/GSpdBtn.h"

#include <dlfcn.h>

#include <QImage>
#include <exception>
#include <unordered_map>

#include "platform/core/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/TypInfo.h"
#include "runtime/VkMsg.h"

namespace GSpdBtn {

namespace {

// A candidate counts only when it exports both entry points. Otherwise it is closed and the
// entries are reset, so a half-filled set is never returned. With no usable candidate, both
// pointers are null.
TGlyphLibrary OpenLibrary() {
  TGlyphLibrary entries;
  // The module holding the controls first (a plug-in finds the library
  // beside itself), then the program's own folder.
  std::string here = platform::ExtractFilePath(
      platform::ModuleFileName(reinterpret_cast<const void*>(&OpenLibrary)));
  for (const std::string& folder : {here, platform::ProgramFolder()}) {
    if (folder.empty()) continue;
    std::string path = platform::IncludeTrailingPathDelimiter(folder) + kGlyphLibraryName;
    if (!platform::FileExists(path)) continue;
    // RTLD_NOW resolves the library's symbols while it is opened, so a library with unresolvable
    // references fails here and the next folder is tried. RTLD_LOCAL keeps its symbols out of the
    // global namespace.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) continue;
    entries.LoadBmp = reinterpret_cast<bool (*)(vcl::TBitmap*, int)>(dlsym(handle, "LoadBmp"));
    entries.GetMaxBmpID = reinterpret_cast<int (*)()>(dlsym(handle, "GetMaxBmpID"));
    // On success the handle stays open for the rest of the process, because the returned pointers
    // point into the library.
    if (entries.LoadBmp && entries.GetMaxBmpID) return entries;
    entries = {};
    dlclose(handle);
  }
  return entries;
}

// When not null, this replaces the library's entry points. It is not owned, so whoever sets it
// must keep the struct alive while it is in place.
const TGlyphLibrary* g_override = nullptr;

}  // namespace

const TGlyphLibrary& GlyphLibrary() {
  if (g_override) return *g_override;
  // The function-local static is initialised once, on the first call made without an override.
  // Later calls never search again, even if the file appears afterwards.
  static const TGlyphLibrary loaded = OpenLibrary();
  return loaded;
}

void OverrideGlyphLibrary(const TGlyphLibrary* entries) { g_override = entries; }

int GetMaxBmpID() {
  const TGlyphLibrary& lib = GlyphLibrary();
  return lib.GetMaxBmpID ? lib.GetMaxBmpID() : 0;
}

bool LoadBmp(vcl::TBitmap* bitmap, int number) {
  const TGlyphLibrary& lib = GlyphLibrary();
  if (!lib.LoadBmp) return false;
  // Overridden loaders and a null bitmap go straight to the loader, so the cache below only ever
  // holds pictures from the library on disk.
  if (g_override || !bitmap) return lib.LoadBmp(bitmap, number);
  // The library draws the same picture for a number every time, and every
  // window shows the same few glyphs on many buttons: each is drawn once.
  static std::unordered_map<int, QImage> drawn;
  if (auto it = drawn.find(number); it != drawn.end()) {
    bitmap->SetImage(it->second);
    return true;
  }
  if (!lib.LoadBmp(bitmap, number)) return false;
  drawn.emplace(number, bitmap->Image());
  return true;
}

const vcl::TClassInfo* TGSpeedButton::StaticClassInfo() {
  using P = vcl::PropBuilder<TGSpeedButton>;
  static const vcl::TClassInfo info(
      "TGSpeedButton", vcl::TSpeedButton::StaticClassInfo(),
      {
          P::Integer<&TGSpeedButton::GlyphIndex, &TGSpeedButton::SetGlyphIndex>("GlyphIndex"),
          P::Integer<&TGSpeedButton::HintIndex, &TGSpeedButton::SetHintIndex>("HintIndex"),
      });
  return &info;
}

TGSpeedButton::TGSpeedButton(vcl::TComponent* owner) : vcl::TSpeedButton(owner) {}

void TGSpeedButton::SetGlyphIndex(int index) {
  // An unchanged index does nothing. LoadGlyph is the way to force a reload of the same number.
  if (index == glyphIndex_) return;
  LoadGlyph(index);
}

bool TGSpeedButton::LoadGlyph(int index) {
  glyphIndex_ = index;
  // The number is put in the caption first, so it stays there on the no-glyph path and on every
  // failure path.
  SetCaption(std::to_string(index));
  try {
    // Without the library GetMaxBmpID is 0, so every index takes this branch: no glyph and no
    // error.
    if (index == 0 || index > GetMaxBmpID()) {
      Glyph()->Clear();
      return true;
    }
    vcl::TBitmap bitmap;
    if (!LoadBmp(&bitmap, index) || bitmap.Empty() || bitmap.Height() <= 0)
      throw platform::Exception(kBmpReadError);
    SetGlyph(&bitmap);
    SetCaption("");
    // Images sit side by side, each as wide as the bitmap is high: a 32 x 16 bitmap gives 2.
    SetNumGlyphs(bitmap.Width() / bitmap.Height());
    return true;
  } catch (const std::exception&) {
    VkMsg::RecordCurrentException("loading button image " + std::to_string(index));
    Glyph()->Clear();
    vcl::MessageDlg(kBmpReadError, vcl::mtError, vcl::MsgDlgButtons({vcl::mbOK}));
    return false;
  }
}

}  // namespace GSpdBtn
