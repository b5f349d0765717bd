/*
 * Implements the Qt side of colour values, byte-string text, fonts, brushes, pens, canvases and
 * bitmaps. Colour values are resolved to plain RGB through ColorToRGB before reaching Qt. Text
 * bytes become QStrings through DecodeText in a font's code page. TFont builds its QFont lazily
 * and shares one per distinct set of values. TCanvas draws either through a painter given between
 * BeginPaint and EndPaint or, failing that, onto the QImage a TBitmap attaches, which the bitmap
 * keeps mostly in 32-bit RGB and re-attaches after every replacement. Setters and Assign report
 * changes through OnChange and an optional hook.
 */
#include "platform/vcl/Graphics.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/core/CodePage.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

namespace {

// The classic desktop scheme, as (red, green, blue).
constexpr int kSysColors[][3] = {
    {212, 208, 200}, {58, 110, 165},  {10, 36, 106},   {128, 128, 128}, {212, 208, 200},
    {255, 255, 255}, {0, 0, 0},       {0, 0, 0},       {0, 0, 0},       {255, 255, 255},
    {212, 208, 200}, {212, 208, 200}, {128, 128, 128}, {10, 36, 106},   {255, 255, 255},
    {212, 208, 200}, {128, 128, 128}, {128, 128, 128}, {0, 0, 0},       {212, 208, 200},
    {255, 255, 255}, {64, 64, 64},    {212, 208, 200}, {0, 0, 0},       {255, 255, 225},
};

// Built once on first call; ColorToIdent scans it in this order, so if two names ever shared a
// value the earlier one would be returned.
const std::vector<std::pair<std::string, int64_t>>& ColorNames() {
  static const std::vector<std::pair<std::string, int64_t>> names = {
      {"clBlack", clBlack},
      {"clMaroon", clMaroon},
      {"clGreen", clGreen},
      {"clOlive", clOlive},
      {"clNavy", clNavy},
      {"clPurple", clPurple},
      {"clTeal", clTeal},
      {"clGray", clGray},
      {"clSilver", clSilver},
      {"clRed", clRed},
      {"clLime", clLime},
      {"clYellow", clYellow},
      {"clBlue", clBlue},
      {"clFuchsia", clFuchsia},
      {"clAqua", clAqua},
      {"clWhite", clWhite},
      {"clScrollBar", clScrollBar},
      {"clBackground", clBackground},
      {"clActiveCaption", clActiveCaption},
      {"clInactiveCaption", clInactiveCaption},
      {"clMenu", clMenu},
      {"clWindow", clWindow},
      {"clWindowFrame", clWindowFrame},
      {"clMenuText", clMenuText},
      {"clWindowText", clWindowText},
      {"clCaptionText", clCaptionText},
      {"clActiveBorder", clActiveBorder},
      {"clInactiveBorder", clInactiveBorder},
      {"clAppWorkSpace", clAppWorkSpace},
      {"clHighlight", clHighlight},
      {"clHighlightText", clHighlightText},
      {"clBtnFace", clBtnFace},
      {"clBtnShadow", clBtnShadow},
      {"clGrayText", clGrayText},
      {"clBtnText", clBtnText},
      {"clInactiveCaptionText", clInactiveCaptionText},
      {"clBtnHighlight", clBtnHighlight},
      {"cl3DDkShadow", cl3DDkShadow},
      {"cl3DLight", cl3DLight},
      {"clInfoText", clInfoText},
      {"clInfoBk", clInfoBk},
      {"clNone", clNone},
      {"clDefault", clDefault},
  };
  return names;
}

// Runs while this file's statics are initialised, making the "TColor" names known to IdentToInt;
// IdentToColor refers to the flag so the registration is tied to any lookup.
const bool kColorIdentsRegistered = [] {
  RegisterIntegerIdents("TColor", ColorNames());
  return true;
}();

// Type names and value names used by the Enum and SetOf properties in the class tables below.
const TEnumInfo kFontStyleInfo{"TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}};
const TEnumInfo kFontPitchInfo{"TFontPitch", {"fpDefault", "fpVariable", "fpFixed"}};
const TEnumInfo kBrushStyleInfo{"TBrushStyle",
                                {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal",
                                 "bsBDiagonal", "bsCross", "bsDiagCross"}};
const TEnumInfo kPenStyleInfo{
    "TPenStyle",
    {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"}};
const TEnumInfo kPixelFormatInfo{
    "TPixelFormat",
    {"pfDevice", "pf1bit", "pf4bit", "pf8bit", "pf15bit", "pf16bit", "pf24bit", "pf32bit"}};

// System and special colours are resolved first; qRgb yields an opaque value (alpha 255).
QRgb ToRgb(TColor c) {
  TColor v = ColorToRGB(c);
  return qRgb(GetRValue(v), GetGValue(v), GetBValue(v));
}

// The alpha channel is dropped; only red, green and blue survive.
TColor FromRgb(QRgb rgb) { return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

}  // namespace

// clNone and clDefault are tested first, so they never reach the system table and both paint as
// white. Negative values are system colours whose low byte indexes the 25-entry table, e.g. low
// byte 5 gives its sixth entry, and 30 gives black. Other values lose their top byte, e.g.
// 0x02FF0000 becomes 0xFF0000.
TColor ColorToRGB(TColor color) {
  if (color == clNone || color == clDefault) return clWhite;
  if (color < 0) {
    int index = color & 0xFF;
    if (index < 0 || index >= static_cast<int>(std::size(kSysColors))) return clBlack;
    return RGB(kSysColors[index][0], kSysColors[index][1], kSysColors[index][2]);
  }
  return color & 0xFFFFFF;
}

QColor ToQColor(TColor color) {
  TColor v = ColorToRGB(color);
  return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
}

// Alpha is ignored, so a translucent QColor comes back as its opaque RGB.
TColor FromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

// Exact value match only; ident is left untouched when false is returned.
bool ColorToIdent(TColor color, std::string& ident) {
  for (auto& [name, value] : ColorNames())
    if (value == color) {
      ident = name;
      return true;
    }
  return false;
}

// Looks the name up in the registered "TColor" idents; color is written only on success.
bool IdentToColor(std::string_view ident, TColor& color) {
  int64_t v = 0;
  (void)kColorIdentsRegistered;
  if (!IdentToInt("TColor", ident, v)) return false;
  color = static_cast<TColor>(v);
  return true;
}

// An empty input returns a null QString without touching the cache.
QString DecodeText(const std::string& bytes, int codePage) {
  if (bytes.empty()) return QString();
  // Windows show the same captions every time they are made, and decode
  // each several times on the way (sizing, the widget, its font): texts
  // decoded in a given code page are kept (not those in the system's, which
  // may change under them).
  static std::map<int, std::unordered_map<std::string, QString>> kept;
  // The system code page gets no slot, so those texts are decoded afresh on each call.
  std::unordered_map<std::string, QString>* slot =
      codePage == platform::CP_SYSTEM ? nullptr : &kept[codePage];
  if (slot) {
    if (auto it = slot->find(bytes); it != slot->end()) return it->second;
  }
  std::u16string wide = platform::BytesToWide(bytes, codePage);
  QString text = QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
  // Only texts up to 256 bytes are kept; when a code page's map reaches 4096 entries it is emptied
  // whole rather than trimmed.
  if (slot && bytes.size() <= 256) {
    if (slot->size() >= 4096) slot->clear();
    slot->emplace(bytes, text);
  }
  return text;
}

// QString stores UTF-16, so its buffer is read as char16_t with size in code units, not
// characters.
std::string EncodeText(const QString& text, int codePage) {
  std::u16string wide(reinterpret_cast<const char16_t*>(text.utf16()),
                      static_cast<size_t>(text.size()));
  return platform::WideToBytes(wide, codePage);
}

// --- TFont -----------------------------------------------------------------

const TClassInfo* TFont::StaticClassInfo() {
  using P = PropBuilder<TFont>;
  // Size and Height both read and write height_, so a stream setting either gives the same font.
  static const TClassInfo info(
      "TFont", TPersistent::StaticClassInfo(),
      {
          P::Integer<&TFont::Charset, &TFont::SetCharset>("Charset", "TFontCharset"),
          P::Integer<&TFont::Color, &TFont::SetColor>("Color", "TColor"),
          P::Integer<&TFont::Height, &TFont::SetHeight>("Height"),
          P::String<&TFont::Name, &TFont::SetName>("Name", "TFontName"),
          P::Enum<&TFont::Pitch, &TFont::SetPitch>("Pitch", &kFontPitchInfo),
          P::Integer<&TFont::Size, &TFont::SetSize>("Size"),
          P::SetOf<&TFont::Style, &TFont::SetStyle>("Style", "TFontStyles", &kFontStyleInfo),
      });
  return &info;
}

// Shared between fonts of equal values and not changed after creation, except Height, which
// LineHeight fills on first ask. CodePage records what the family name was decoded in, so QtFont
// can see when the entry is stale.
struct TFont::QtFontCache {
  int CodePage = 0;
  QFont Font;
  QString Key;      // Font.key()
  int Height = -1;  // of a line; -1 until asked for
};

TFont::TFont() : name_("MS Sans Serif") {}
TFont::~TFont() = default;

// Drops this font's pointer to the shared QFont so the next use looks it up again; every setter
// calls this only when a value actually changes.
void TFont::Changed() {
  qtFont_.reset();
  OnChange(this);
  if (hook_) hook_();
}

// An empty name is ignored, so the font always keeps a family.
void TFont::SetName(const std::string& name) {
  if (name.empty() || name == name_) return;
  name_ = name;
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

// Converts a negative pixel height to points, e.g. height -16 at 96 pixels per inch gives
// -lround(-12.0) = 12.
int TFont::Size() const {
  // MulDiv rounding, as the platform converts between height and points.
  return -static_cast<int>(std::lround(static_cast<double>(height_) * 72.0 / PixelsPerInch()));
}

// Stores a negative height, e.g. size 8 at 96 pixels per inch gives -lround(10.67) = -11; through
// SetHeight, so an equal result changes nothing.
void TFont::SetSize(int size) {
  SetHeight(-static_cast<int>(std::lround(static_cast<double>(size) * PixelsPerInch() / 72.0)));
}

void TFont::SetCharset(int charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}

// Compares all six stored values; the cached QFont plays no part.
bool TFont::SameAs(const TFont& o) const {
  return name_ == o.name_ && height_ == o.height_ && charset_ == o.charset_ && style_ == o.style_ &&
         color_ == o.color_ && pitch_ == o.pitch_;
}

// Copies the fields directly rather than through the setters, so listeners hear one Changed
// instead of one per field, and none when the fonts already match.
void TFont::Assign(const TPersistent* source) {
  if (auto* f = dynamic_cast<const TFont*>(source)) {
    if (SameAs(*f)) return;
    name_ = f->name_;
    height_ = f->height_;
    charset_ = f->charset_;
    style_ = f->style_;
    color_ = f->color_;
    pitch_ = f->pitch_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

// Worked out from the charset on every call, since the result for the default charset follows the
// system.
int TFont::CodePage() const { return platform::CodePageOfCharset(charset_); }

QFont TFont::ToQFont() const { return QtFont().Font; }

QString TFont::QtFontKey() const { return QtFont().Key; }

// Measured texts by font and text: windows measure the same captions in
// the same few fonts every time they are made and painted, and the
// measuring (shaping the text) costs more than the rest of the work.
int TFont::TextWidth(const QString& text) const {
  static QHash<QString, int> widths;
  const QtFontCache& cache = QtFont();
  const QString key = cache.Key + QChar(0) + text;
  if (auto it = widths.constFind(key); it != widths.constEnd()) return *it;
  if (widths.size() >= 4096) widths.clear();
  const int width = QFontMetrics(cache.Font).horizontalAdvance(text);
  widths.insert(key, width);
  return width;
}

int TFont::LineHeight() const {
  const QtFontCache& cache = QtFont();
  // The first ask stores the height in the shared entry, so every font sharing it reuses the
  // measure.
  if (cache.Height < 0) const_cast<QtFontCache&>(cache).Height = QFontMetrics(cache.Font).height();
  return cache.Height;
}

// The QFont of a font's values, shared by all fonts of the same values:
// every control has a font of its own, and nearly all show the same few.
// The family's name is decoded in the code page of the charset, which for
// the default charset is the system's and may change under the font.
const TFont::QtFontCache& TFont::QtFont() const {
  const int codePage = CodePage();
  // Fast path while this font's entry was made for the current code page; a changed system code
  // page falls through to a lookup under the new one.
  if (qtFont_ && qtFont_->CodePage == codePage) return *qtFont_;
  using Values = std::tuple<std::string, int, TFontStyles, TFontPitch, int>;
  // Colour and charset are not part of the key: colour does not affect the QFont, and charset
  // matters only through the code page.
  static std::map<Values, std::shared_ptr<const QtFontCache>> made;
  Values values{name_, height_, style_, pitch_, codePage};
  if (auto it = made.find(values); it != made.end()) {
    qtFont_ = it->second;
    return *qtFont_;
  }
  QFont f;
  f.setFamily(DecodeText(name_, codePage));
  // A negative height is the pixel size itself; a positive one is a cell height, e.g. 16 gives
  // 16*13/16 = 13 pixels, never below 1; zero leaves Qt's default size.
  if (height_ < 0)
    f.setPixelSize(-height_);
  else if (height_ > 0)
    f.setPixelSize(std::max(1, height_ * 13 / 16));  // cell height: leave the leading out
  f.setBold(style_ & FontStyle(fsBold));
  f.setItalic(style_ & FontStyle(fsItalic));
  f.setUnderline(style_ & FontStyle(fsUnderline));
  f.setStrikeOut(style_ & FontStyle(fsStrikeOut));
  if (pitch_ == fpFixed) f.setFixedPitch(true);
  // Clearing the map does not free entries still held by fonts through their shared pointers.
  if (made.size() >= 256) made.clear();
  // Height stays -1 until LineHeight measures it.
  qtFont_ = std::make_shared<const QtFontCache>(QtFontCache{codePage, f, f.key()});
  made.emplace(std::move(values), qtFont_);
  return *qtFont_;
}

// --- TBrush, TPen ----------------------------------------------------------

const TClassInfo* TBrush::StaticClassInfo() {
  using P = PropBuilder<TBrush>;
  static const TClassInfo info(
      "TBrush", TPersistent::StaticClassInfo(),
      {
          P::Integer<&TBrush::Color, &TBrush::SetColor>("Color", "TColor"),
          P::Enum<&TBrush::Style, &TBrush::SetStyle>("Style", &kBrushStyleInfo),
      });
  return &info;
}

// Copies colour and style straight into the fields without going through the setters.
void TBrush::Assign(const TPersistent* source) {
  if (auto* b = dynamic_cast<const TBrush*>(source)) {
    color_ = b->color_;
    style_ = b->style_;
    return;
  }
  TPersistent::Assign(source);
}

const TClassInfo* TPen::StaticClassInfo() {
  using P = PropBuilder<TPen>;
  static const TClassInfo info("TPen", TPersistent::StaticClassInfo(),
                               {
                                   P::Integer<&TPen::Color, &TPen::SetColor>("Color", "TColor"),
                                   P::Enum<&TPen::Style, &TPen::SetStyle>("Style", &kPenStyleInfo),
                                   P::Integer<&TPen::Width, &TPen::SetWidth>("Width"),
                               });
  return &info;
}

// Copies colour, width and style straight into the fields without going through the setters.
void TPen::Assign(const TPersistent* source) {
  if (auto* p = dynamic_cast<const TPen*>(source)) {
    color_ = p->color_;
    width_ = p->width_;
    style_ = p->style_;
    return;
  }
  TPersistent::Assign(source);
}

// --- TCanvas ---------------------------------------------------------------

const TClassInfo* TCanvas::StaticClassInfo() {
  // No published properties of its own.
  static const TClassInfo info("TCanvas", TPersistent::StaticClassInfo());
  return &info;
}

// Each canvas owns its own font, brush and pen.
TCanvas::TCanvas()
    : font_(std::make_unique<TFont>()),
      brush_(std::make_unique<TBrush>()),
      pen_(std::make_unique<TPen>()) {}

TCanvas::~TCanvas() = default;

// The painter is borrowed: all drawing goes through it until EndPaint, and the caller keeps
// ownership.
void TCanvas::BeginPaint(QPainter* painter) { painter_ = painter; }
void TCanvas::EndPaint() { painter_ = nullptr; }

// An active painter wins; otherwise a painter is opened on the attached image for this one call.
// With neither, or a null image, the drawing is silently dropped.
template <class F>
void TCanvas::WithPainter(F&& f) {
  if (painter_) {
    f(*painter_);
    return;
  }
  if (image_ && !image_->isNull()) {
    QPainter p(image_);
    f(p);
  }
}

// bsClear draws nothing; every other brush style fills solid in the brush colour.
void TCanvas::FillRect(const TRect& r) {
  if (brush_->Style() == bsClear) return;
  WithPainter([&](QPainter& p) {
    p.fillRect(r.Left, r.Top, r.Width(), r.Height(), ToQColor(brush_->Color()));
  });
}

// Outlines in the brush colour. A one-pixel QPainter rectangle covers width+1 pixels, so a rect
// from 0 to 10 is drawn as drawRect(0,0,9,9), covering pixels 0 to 9.
void TCanvas::FrameRect(const TRect& r) {
  WithPainter([&](QPainter& p) {
    p.setPen(ToQColor(brush_->Color()));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
  });
}

// Right and bottom are exclusive, e.g. x1 0 and x2 10 give an outline over pixels 0 to 9; psClear
// leaves no outline and bsClear no fill.
void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  WithPainter([&](QPainter& p) {
    p.setPen(pen_->Style() == psClear ? QPen(Qt::NoPen)
                                      : QPen(ToQColor(pen_->Color()), pen_->Width()));
    if (brush_->Style() == bsClear)
      p.setBrush(Qt::NoBrush);
    else
      p.setBrush(ToQColor(brush_->Color()));
    p.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
  });
}

void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

// Draws from the current pen position, then moves the pen to the end point, so consecutive calls
// chain into a polyline.
void TCanvas::LineTo(int x, int y) {
  WithPainter([&](QPainter& p) {
    p.setPen(QPen(ToQColor(pen_->Color()), pen_->Width()));
    p.drawLine(penPos_.X, penPos_.Y, x, y);
  });
  penPos_ = {x, y};
}

// y is the top of the text: the baseline goes at y plus the ascent, and the background fills text
// width by line height unless the brush is bsClear.
void TCanvas::TextOut(int x, int y, const std::string& text) {
  WithPainter([&](QPainter& p) {
    QFont f = font_->ToQFont();
    p.setFont(f);
    QFontMetrics fm(f);
    const QString shown = DecodeText(text, font_->CodePage());
    if (brush_->Style() != bsClear)
      p.fillRect(x, y, font_->TextWidth(shown), fm.height(), ToQColor(brush_->Color()));
    p.setPen(ToQColor(font_->Color()));
    p.drawText(x, y + fm.ascent(), shown);
  });
  // The pen moves past the text even when there was nothing to draw on.
  penPos_ = {x + TextWidth(text), y};
}

// The clip is set inside save and restore so it does not stay on a shared painter. The whole
// rectangle is filled, not just the text.
void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  WithPainter([&](QPainter& p) {
    p.save();
    p.setClipRect(r.Left, r.Top, r.Width(), r.Height());
    QFont f = font_->ToQFont();
    p.setFont(f);
    QFontMetrics fm(f);
    if (brush_->Style() != bsClear)
      p.fillRect(r.Left, r.Top, r.Width(), r.Height(), ToQColor(brush_->Color()));
    p.setPen(ToQColor(font_->Color()));
    p.drawText(x, y + fm.ascent(), DecodeText(text, font_->CodePage()));
    p.restore();
  });
}

// Without a Qt application there are no font metrics, so width is estimated at 7 pixels per byte,
// e.g. 5 bytes give 35.
int TCanvas::TextWidth(const std::string& text) const {
  if (!QGuiApplication::instance()) return static_cast<int>(text.size()) * 7;
  return font_->TextWidth(DecodeText(text, font_->CodePage()));
}

int TCanvas::TextHeight(const std::string&) const {
  // Estimate without Qt: height -11 gives 13.
  if (!QGuiApplication::instance()) return -font_->Height() + 2;
  return font_->LineHeight();
}

namespace {
// Every pixel whose RGB equals the transparent colour becomes fully transparent (all bits 0);
// alpha is ignored in the comparison.
QImage TransparentCopy(const TBitmap* bitmap) {
  QImage img = bitmap->Image().convertToFormat(QImage::Format_ARGB32);
  if (bitmap->Transparent()) {
    QRgb key = ToRgb(bitmap->TransparentColor()) & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x)
        if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
  }
  return img;
}
}  // namespace

// A null or empty bitmap draws nothing; the transparent copy is rebuilt on each call.
void TCanvas::Draw(int x, int y, const TBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return;
  QImage img = TransparentCopy(bitmap);
  WithPainter([&](QPainter& p) { p.drawImage(x, y, img); });
}

void TCanvas::StretchDraw(const TRect& r, const TBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return;
  QImage img = TransparentCopy(bitmap);
  WithPainter([&](QPainter& p) { p.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), img); });
}

// Always black and dotted, whatever the pen and brush are, and with the same exclusive right and
// bottom as FrameRect.
void TCanvas::DrawFocusRect(const TRect& r) {
  WithPainter([&](QPainter& p) {
    QPen pen(Qt::black);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
  });
}

// Reads only an attached image, so a canvas drawing through a painter alone answers clNone.
TColor TCanvas::Pixel(int x, int y) const {
  if (image_ && image_->valid(x, y)) return FromRgb(image_->pixel(x, y));
  return clNone;
}

// Out-of-range points and canvases without an image are ignored.
void TCanvas::SetPixel(int x, int y, TColor color) {
  if (image_ && image_->valid(x, y)) image_->setPixel(x, y, ToRgb(color));
}

// --- TBitmap ---------------------------------------------------------------

const TClassInfo* TBitmap::StaticClassInfo() {
  using P = PropBuilder<TBitmap>;
  static const TClassInfo info(
      "TBitmap", TPersistent::StaticClassInfo(),
      {
          P::Integer<&TBitmap::Height, &TBitmap::SetHeight>("Height"),
          P::Enum<&TBitmap::PixelFormat, &TBitmap::SetPixelFormat>("PixelFormat",
                                                                   &kPixelFormatInfo),
          P::Bool<&TBitmap::Transparent, &TBitmap::SetTransparent>("Transparent"),
          P::Integer<&TBitmap::TransparentColor, &TBitmap::SetTransparentColor>("TransparentColor",
                                                                                "TColor"),
          P::Integer<&TBitmap::Width, &TBitmap::SetWidth>("Width"),
      });
  return &info;
}

// The image starts null, so a new bitmap is Empty with size 0 by 0.
TBitmap::TBitmap() : image_(std::make_unique<QImage>()) {}
TBitmap::~TBitmap() = default;

void TBitmap::Changed() {
  OnChange(this);
  if (hook_) hook_();
}

int TBitmap::Width() const { return image_->width(); }
int TBitmap::Height() const { return image_->height(); }
// A null image and one with a zero side both count as empty.
bool TBitmap::Empty() const {
  return image_->isNull() || image_->width() == 0 || image_->height() == 0;
}

// Negative sizes clamp to 0, and a zero side gives a null image. Otherwise a new white 32-bit
// image gets the old content at the top-left, cropped when shrinking. An unchanged size returns
// early with no notification.
void TBitmap::SetSize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == Width() && height == Height()) return;
  if (width == 0 || height == 0) {
    *image_ = QImage();
  } else {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    if (!image_->isNull()) {
      QPainter p(&img);
      p.drawImage(0, 0, *image_);
    }
    *image_ = img;
  }
  if (canvas_) canvas_->SetImage(image_.get());
  Changed();
}

void TBitmap::SetWidth(int width) { SetSize(width, Height()); }
void TBitmap::SetHeight(int height) { SetSize(Width(), height); }

// The format is stored even for a null image, which then gets no conversion and no Changed. pf1bit
// keeps pure black and turns every other colour white; other formats only bring the image to
// 32-bit RGB.
void TBitmap::SetPixelFormat(TPixelFormat format) {
  pixelFormat_ = format;
  if (image_->isNull()) return;
  if (format == pf1bit) {
    QImage img = image_->convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x)
        line[x] = (line[x] & 0xFFFFFF) == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    *image_ = img;
  } else if (image_->format() != QImage::Format_RGB32) {
    *image_ = image_->convertToFormat(QImage::Format_RGB32);
  }
  Changed();
}

// A fixed colour other than clDefault wins; otherwise the bottom-left pixel is used, e.g. (0,15)
// in a 16-pixel-high bitmap, and an empty bitmap gives clNone.
TColor TBitmap::TransparentColor() const {
  if (transparentMode_ == tmFixed && transparentColor_ != clDefault) return transparentColor_;
  if (Empty()) return clNone;
  return FromRgb(image_->pixel(0, Height() - 1));
}

// clDefault switches back to taking the colour from the image.
void TBitmap::SetTransparentColor(TColor color) {
  transparentColor_ = color;
  transparentMode_ = color == clDefault ? tmAuto : tmFixed;
}

// Pixel and SetPixel run once per pixel in image loops: 32-bit images (all
// but those set from outside keep that format) are read and written on
// their scan lines directly.
TColor TBitmap::Pixel(int x, int y) const {
  if (!image_->valid(x, y)) return clNone;
  const QImage::Format format = image_->format();
  if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32)
    return FromRgb(reinterpret_cast<const QRgb*>(image_->constScanLine(y))[x]);
  return FromRgb(image_->pixel(x, y));
}

// A non-32-bit image is converted once, so later calls take the direct path. No change
// notification is sent per pixel.
void TBitmap::SetPixel(int x, int y, TColor color) {
  if (!image_->valid(x, y)) return;
  if (image_->format() != QImage::Format_RGB32 && image_->format() != QImage::Format_ARGB32)
    *image_ = image_->convertToFormat(QImage::Format_RGB32);
  // ToRgb is opaque, as both formats store an opaque colour.
  reinterpret_cast<QRgb*>(image_->scanLine(y))[x] = ToRgb(color);
}

// Made on first use. Each call converts the image to 32-bit RGB if needed and re-attaches it, so
// canvas pixel access and painting see the current image.
TCanvas* TBitmap::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TCanvas>();
  if (!image_->isNull() && image_->format() != QImage::Format_RGB32 &&
      image_->format() != QImage::Format_ARGB32)
    *image_ = image_->convertToFormat(QImage::Format_RGB32);
  canvas_->SetImage(image_.get());
  return canvas_.get();
}

// On failure the exception is thrown before anything changes. The stored image is always 32-bit
// RGB; the recorded format follows the file's depth: 1 gives pf1bit, 32 gives pf32bit and any
// other depth pf24bit.
void TBitmap::LoadFromFile(const std::string& fileName) {
  QImage img;
  if (!img.load(QString::fromUtf8(fileName.c_str())))
    throw platform::Exception("Bitmap image is not valid: " + fileName);
  *image_ = img.convertToFormat(QImage::Format_RGB32);
  pixelFormat_ = img.depth() == 1 ? pf1bit : img.depth() == 32 ? pf32bit : pf24bit;
  if (canvas_) canvas_->SetImage(image_.get());
  Changed();
}

// Qt picks the file format from the name's suffix; failure throws.
void TBitmap::SaveToFile(const std::string& fileName) const {
  if (!image_->save(QString::fromUtf8(fileName.c_str())))
    throw platform::Exception("Cannot write " + fileName);
}

// A null source clears the bitmap and self-assignment does nothing. Otherwise the image and all
// transparency settings are copied, followed by one notification.
void TBitmap::Assign(const TPersistent* source) {
  if (source == nullptr) {
    Clear();
    return;
  }
  if (auto* b = dynamic_cast<const TBitmap*>(source)) {
    if (b == this) return;
    *image_ = *b->image_;
    pixelFormat_ = b->pixelFormat_;
    transparent_ = b->transparent_;
    transparentMode_ = b->transparentMode_;
    transparentColor_ = b->transparentColor_;
    if (canvas_) canvas_->SetImage(image_.get());
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

// An already null image returns without notifying.
void TBitmap::Clear() {
  if (image_->isNull()) return;
  *image_ = QImage();
  Changed();
}

// The reference stays valid, but its content is replaced by later SetSize, Assign, load and
// SetImage calls.
const QImage& TBitmap::Image() const { return *image_; }

// Any non-null image is stored as 32-bit RGB, and the canvas, if made, is re-attached.
void TBitmap::SetImage(const QImage& image) {
  *image_ = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
  if (canvas_) canvas_->SetImage(image_.get());
  Changed();
}

}  // namespace vcl
