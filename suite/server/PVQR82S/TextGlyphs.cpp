#include "suite/server/PVQR82S/TextGlyphs.h"

#include <QChar>
#include <QGlyphRun>
#include <QTextLayout>

namespace pvqr82s {

namespace {

// Scripts whose characters the painter's shaping places one glyph each,
// left to right, nothing between neighbours but what a pair of them shows.
bool SimpleScript(char32_t c) {
  switch (QChar::script(c)) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
      break;
    default:
      return false;
  }
  switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirNSM:
    case QChar::DirBN:
    case QChar::DirS:
    case QChar::DirB:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
      return false;
    default:
      break;
  }
  const QChar::Category category = QChar::category(c);
  return category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
         category != QChar::Mark_Enclosing && category != QChar::Other_Control &&
         category != QChar::Other_Format && category != QChar::Other_Surrogate &&
         category != QChar::Other_PrivateUse && category != QChar::Other_NotAssigned &&
         category != QChar::Separator_Line && category != QChar::Separator_Paragraph;
}

// Whether Raw's layout tables place a text as its characters' glyphs side
// by side, moved only by the kerning of neighbouring pairs and alike in
// every script: no substitutions, no positioning but by pairs, one set of
// features for all scripts (the Latin script's or the default, which
// shaping falls back to for the others), no tables of other kinds.
bool PairwiseFont(const QRawFont& raw) {
  for (const char* other : {"morx", "mort", "kerx", "kern"})
    if (!raw.fontTable(other).isEmpty()) return false;
  auto u16 = [](const QByteArray& table, int at) {
    return at >= 0 && at + 2 <= table.size() ? static_cast<int>(static_cast<uchar>(table[at]) << 8 |
                                                                static_cast<uchar>(table[at + 1]))
                                             : -1;
  };
  const QByteArray gsub = raw.fontTable("GSUB"), gpos = raw.fontTable("GPOS");
  if (!gsub.isEmpty() && u16(gsub, u16(gsub, 8)) != 0) return false;
  if (gpos.isEmpty()) return true;
  // Version 1.1 may vary its features by condition.
  if (u16(gpos, 2) != 0 && (u16(gpos, 10) != 0 || u16(gpos, 12) != 0)) return false;
  const int scripts = u16(gpos, 4);
  const int scriptCount = u16(gpos, scripts);
  if (scriptCount < 0 || scriptCount > 1) return false;
  const QByteArray tag = gpos.mid(scripts + 2, 4);
  if (scriptCount == 1 && tag != "latn" && tag != "DFLT") return false;
  const int lookups = u16(gpos, 8);
  const int lookupCount = u16(gpos, lookups);
  if (lookupCount < 0) return false;
  for (int i = 0; i < lookupCount; ++i) {
    const int offset = u16(gpos, lookups + 2 + 2 * i);
    if (offset < 0) return false;
    const int lookup = lookups + offset;
    const int type = u16(gpos, lookup);
    if (type == 2) continue;  // pair adjustment
    if (type != 9) return false;
    // Extensions: each subtable says the type it holds.
    const int subtables = u16(gpos, lookup + 4);
    if (subtables < 0) return false;
    for (int k = 0; k < subtables; ++k) {
      const int subtable = u16(gpos, lookup + 6 + 2 * k);
      if (subtable < 0 || u16(gpos, lookup + subtable + 2) != 2) return false;
    }
  }
  return true;
}

// The painter's shaping works a run of one script at a time, of at most so
// many characters.
constexpr size_t kLongestRun = 4096;

}  // namespace

bool CodePoints(std::string_view text, std::vector<char32_t>& out) {
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      out.push_back(c);
      ++p;
      continue;
    }
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    if (c < 0xC2 || c > 0xF4 || end - p <= more) return false;
    char32_t point = c & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      point = point << 6 | (p[k] & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (point < kLeast[more] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) ||
        point == 0xFEFF)
      return false;
    out.push_back(point);
    p += more + 1;
  }
  return true;
}

// A text as the painter's shaping lays it out on one line.
struct TTextGlyphs::TShaped {
  std::vector<std::pair<quint32, double>> Glyphs;  // each with its left
  double Advance = 0;
  QRawFont Raw;
};

TTextGlyphs::TTextGlyphs(const QFont& font) : font_(font) {
  // The font's own glyphs: those its digits are drawn with.
  TShaped digit;
  if (Shape(QStringLiteral("0"), digit, true) && PairwiseFont(digit.Raw)) raw_ = digit.Raw;
}

bool TTextGlyphs::Place(const std::vector<char32_t>& text, double x, QList<quint32>& glyphs,
                        QList<QPointF>& positions) {
  // Characters of no script of their own go with the run they stand in;
  // kerning applies within a run only.
  if (!raw_.isValid() || text.size() >= kLongestRun) return false;
  const qsizetype first = glyphs.size();
  QChar::Script run = QChar::Script_Common;
  for (size_t i = 0; i < text.size(); ++i) {
    const TGlyph& glyph = Of(text[i]);
    if (!glyph.Plain) break;
    const QChar::Script script = QChar::script(text[i]);
    if (i > 0) {
      const bool sameRun =
          script <= QChar::Script_Common || run <= QChar::Script_Common || script == run;
      const std::optional<double> step =
          sameRun ? Step(text[i - 1], text[i]) : std::optional<double>(Of(text[i - 1]).Advance);
      if (!step) break;
      x += *step;
    }
    if (script > QChar::Script_Common) run = script;
    glyphs.push_back(glyph.Index);
    positions.push_back(QPointF(x, 0));
  }
  if (glyphs.size() - first == static_cast<qsizetype>(text.size())) return true;
  glyphs.resize(first);
  positions.resize(first);
  return false;
}

// Text shaped, all of it in one font on one baseline: the font's own, or
// with Any the one its first glyph is in.
bool TTextGlyphs::Shape(const QString& text, TShaped& shaped, bool any) const {
  QTextLayout layout(text, font_);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return false;
  shaped.Advance = line.horizontalAdvance();
  std::optional<double> baseline;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    if (any && shaped.Glyphs.empty()) shaped.Raw = run.rawFont();
    if (!(run.rawFont() == (any ? shaped.Raw : raw_))) return false;
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> at = run.positions();
    for (qsizetype i = 0; i < indexes.size(); ++i) {
      if (baseline.value_or(at[i].y()) != at[i].y()) return false;
      baseline = at[i].y();
      shaped.Glyphs.emplace_back(indexes[i], at[i].x());
    }
  }
  return true;
}

// C's glyph and advance when it is drawn as one glyph of the font's own.
const TTextGlyphs::TGlyph& TTextGlyphs::Of(char32_t c) {
  TGlyph& glyph = c < ascii_.size() ? ascii_[c] : others_[c];
  if (glyph.Known) return glyph;
  glyph.Known = true;
  TShaped shaped;
  if (!SimpleScript(c) || !Shape(QString::fromUcs4(&c, 1), shaped) || shaped.Glyphs.size() != 1 ||
      shaped.Glyphs[0].second != 0 || shaped.Glyphs[0].first == 0)
    return glyph;
  glyph.Plain = true;
  glyph.Index = shaped.Glyphs[0].first;
  glyph.Advance = shaped.Advance;
  return glyph;
}

// From A's glyph to B's when B follows A in a run; none when the pair is
// shaped otherwise than as their two glyphs, the first's advance kerned.
std::optional<double> TTextGlyphs::Step(char32_t a, char32_t b) {
  const auto [at, added] = steps_.try_emplace(uint64_t{a} << 32 | b);
  if (!added) return at->second;
  const char32_t both[] = {a, b};
  const TGlyph &first = Of(a), &second = Of(b);
  TShaped shaped;
  if (Shape(QString::fromUcs4(both, 2), shaped) && shaped.Glyphs.size() == 2 &&
      shaped.Glyphs[0] == std::make_pair(first.Index, 0.0) &&
      shaped.Glyphs[1].first == second.Index &&
      shaped.Advance == shaped.Glyphs[1].second + second.Advance)
    at->second = shaped.Glyphs[1].second;
  return at->second;
}

}  // namespace pvqr82s
