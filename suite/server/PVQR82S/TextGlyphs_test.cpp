// The report's texts placed as glyphs from what single characters and
// pairs of them shape to, held against the painter's own shaping and
// drawing of the whole texts.

#include "suite/server/PVQR82S/TextGlyphs.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTextLayout>

namespace pvqr82s {
namespace {

TEST(TextGlyphsTest, CodePointsAreReadAsQtReadsThemOrRefused) {
  const struct {
    const char* name;
    std::string text;
    bool read;
  } cases[] = {
      {"empty", "", true},
      {"ASCII", "DS-20240105 P01", true},
      {"two-byte", "\xC3\xA9\xCE\xA9", true},
      {"three-byte", "\xE8\xBF\x9B\xE8\xB4\xA7\xE3\x80\x80", true},
      {"four-byte", "a\xF0\x9F\x98\x80z", true},
      {"the last code point", "\xF4\x8F\xBF\xBF", true},
      {"a continuation byte alone", "a\x80z", false},
      {"overlong", "\xC0\xAF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"beyond the last code point", "\xF4\x90\x80\x80", false},
      {"cut short", "\xE8\xBF", false},
      {"a lead byte where a continuation belongs", "\xE8\xC3\xA9", false},
      {"a byte order mark", "\xEF\xBB\xBFok", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char32_t> points = {U'x'};
    ASSERT_EQ(CodePoints(c.text, points), c.read);
    if (!c.read) continue;
    const QList<uint> qt =
        QString::fromUtf8(c.text.data(), static_cast<qsizetype>(c.text.size())).toUcs4();
    EXPECT_EQ(points, std::vector<char32_t>(qt.begin(), qt.end()));
  }
}

// The report's body font as the report file's painter holds it.
class TextGlyphsPageTest : public ::testing::Test {
 protected:
  TextGlyphsPageTest() : pdf_(&buffer_) {
    buffer_.open(QIODevice::WriteOnly);
    pdf_.setResolution(72);
    painter_.begin(&pdf_);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSizeF(8.5);
    painter_.setFont(font);
  }

  // The glyphs and their lefts the painter's shaping gives the whole of
  // Text, when they are all in Raw.
  std::vector<std::pair<quint32, double>> Shaped(const QString& text, const QRawFont& raw) {
    QTextLayout layout(text, painter_.font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<std::pair<quint32, double>> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns()) {
      EXPECT_TRUE(run.rawFont() == raw);
      for (qsizetype i = 0; i < run.glyphIndexes().size(); ++i)
        glyphs.emplace_back(run.glyphIndexes()[i], run.positions()[i].x());
    }
    return glyphs;
  }

  QBuffer buffer_;
  QPdfWriter pdf_;
  QPainter painter_;
};

TEST_F(TextGlyphsPageTest, TextsArePlacedAndDrawnAsThePainterDrawsThemKerningIncluded) {
  // A receipt's head (this font kerns "P0"), Latin kerning within a run
  // and none across runs of other scripts, characters of no script of
  // their own going with the run before them, or after them at the start.
  const QString texts[] = {
      QStringLiteral("进货单号 DS-20240105　单据日 2024/01/05　验收日 2024/01/06　供应商 S0001 "
                     "华北五金　工厂 P01　币种 RMB　已审核 未结账 暂不付款"),
      QStringLiteral("Receipt DS-20240105  Date 2024/01/05  Plant P01 AVATAR To Ty Wa LT"),
      QStringLiteral("第 12 页，共 345 页"),
      QStringLiteral("AV中AV中To"),
      QStringLiteral("1AV P0 (P0) “To” 10.Ta"),
      QStringLiteral("中1AV 工厂P01"),
      QStringLiteral("Ωμέγα Привет AV"),
      QStringLiteral(" leading and trailing  "),
  };
  TTextGlyphs placer(painter_.font());
  ASSERT_TRUE(placer.Raw().isValid());
  // Each text drawn twice, by the painter and from the placed glyphs, on
  // two pages alike.
  std::vector<std::pair<QList<quint32>, QList<QPointF>>> placed;
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    const QList<uint> ucs4 = text.toUcs4();
    QList<quint32> glyphs;
    QList<QPointF> positions;
    ASSERT_TRUE(placer.Place({ucs4.begin(), ucs4.end()}, 30, glyphs, positions));
    std::vector<std::pair<quint32, double>> mine;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      EXPECT_EQ(positions[i].y(), 0);
      mine.emplace_back(glyphs[i], positions[i].x() - 30);
    }
    EXPECT_EQ(mine, Shaped(text, placer.Raw()));
    placed.emplace_back(glyphs, positions);
  }
  for (size_t i = 0; i < std::size(texts); ++i)
    painter_.drawText(QPointF(30, 40 + 20 * i), texts[i]);
  pdf_.newPage();
  for (size_t i = 0; i < placed.size(); ++i) {
    QGlyphRun run;
    run.setRawFont(placer.Raw());
    run.setGlyphIndexes(placed[i].first);
    run.setPositions(placed[i].second);
    painter_.drawGlyphRun(QPointF(0, 40 + 20 * i), run);
  }
  painter_.end();
  buffer_.close();
  QPdfDocument document;
  buffer_.open(QIODevice::ReadOnly);
  document.load(&buffer_);
  ASSERT_EQ(document.pageCount(), 2);
  const QSize size = (document.pagePointSize(0) * 4).toSize();
  EXPECT_TRUE(document.render(0, size) == document.render(1, size));
  EXPECT_EQ(document.getAllText(0).text(), document.getAllText(1).text());
}

TEST_F(TextGlyphsPageTest, TextsThatNeedShapingOfTheirOwnAreLeftToThePainter) {
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"Arabic", QStringLiteral("مرحبا")},
      {"a combining mark", QStringLiteral("e\u0301")},
      {"a tab", QStringLiteral("a\tb")},
      {"a format character", QStringLiteral("a\u200Bb")},
      {"Thai", QStringLiteral("สวัสดี")},
      {"Hangul", QStringLiteral("한국")},
      {"a line separator", QStringLiteral("a\u2028b")},
      {"a character the font lacks", QStringLiteral("ok 😀")},
      {"a run longer than shaping takes at once", QString(4096, QLatin1Char('x'))},
  };
  TTextGlyphs placer(painter_.font());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<uint> ucs4 = c.text.toUcs4();
    QList<quint32> glyphs = {7};
    QList<QPointF> positions = {QPointF(1, 2)};
    EXPECT_FALSE(placer.Place({ucs4.begin(), ucs4.end()}, 30, glyphs, positions));
    EXPECT_EQ(glyphs, QList<quint32>{7});
    EXPECT_EQ(positions, QList<QPointF>{QPointF(1, 2)});
  }
}

}  // namespace
}  // namespace pvqr82s
