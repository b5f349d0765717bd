#pragma once

// The report's texts as glyphs for a painter: placed where the painter's
// own text drawing would place them, without shaping each text again.
// Shaping a text (finding its runs of scripts, its glyphs and the kerning
// between them) costs far more than drawing its glyphs; the report's pages
// repeat few characters in many texts.

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pvqr82s {

/* The code points of UTF-8 Text into Out, as QString::fromUtf8 reads them;
   false (Out undefined) when Text is not valid UTF-8 or holds a byte order
   mark, which Qt reads its own way. */
bool CodePoints(std::string_view text, std::vector<char32_t>& out);

/* A font as a painter holds it (QPainter::font() after setFont, at the
   device's resolution), with what its texts are drawn with: each
   character's glyph and advance, and the step from a character to its
   neighbour within a run of one script, kerning included, each found once
   by shaping as the painter shapes. Only for fonts whose layout tables
   place a text as its glyphs side by side, moved by the kerning of pairs
   alone, and only for characters that need no shaping with others. */
class TTextGlyphs {
 public:
  explicit TTextGlyphs(const QFont& font);

  /* Appends the glyphs of Text (code points), the first placed at X and
     every glyph where QPainter::drawText would place it, to Glyphs and
     Positions (x only; y 0); false, with nothing appended, when the font
     or a character or pair of the text needs shaping of its own (then the
     caller draws it with drawText). */
  bool Place(const std::vector<char32_t>& text, double x, QList<quint32>& glyphs,
             QList<QPointF>& positions);

  /* The font the glyphs are of; invalid when no text can be placed. */
  const QRawFont& Raw() const { return raw_; }

 private:
  struct TGlyph {
    bool Known = false, Plain = false;
    quint32 Index = 0;
    double Advance = 0;
  };
  struct TShaped;

  bool Shape(const QString& text, TShaped& shaped, bool any = false) const;
  const TGlyph& Of(char32_t c);
  std::optional<double> Step(char32_t a, char32_t b);

  QFont font_;
  QRawFont raw_;
  std::array<TGlyph, 128> ascii_{};
  std::unordered_map<char32_t, TGlyph> others_;
  std::unordered_map<uint64_t, std::optional<double>> steps_;
};

}  // namespace pvqr82s
