/*
 * Tests the PDF writer and its helpers by building pages of placed text items, writing them with
 * writePdf into a fresh temporary directory, and reading the result back. The checks use poppler's
 * pdftotext and pdffonts, the stroke list from pageStrokes, and QRawFont for the TrueType subset.
 * They cover text extraction, one embedding per face, narrowing of over-wide lines, shared table
 * edges and glyph outlines. init must run before write, because write puts its file in m_dir.
 * Tests that need a particular installed face skip when it is absent.
 */
#include "PdfDocument.h"
#include "PdfText.h"
#include "ReportPainter.h"
#include "TrueTypeSubset.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainterPath>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace Report;

namespace {

PlacedText placed(const QString& text, const QRectF& rect, double pointSize = 10,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    PlacedText item;
    item.name = u"Text_Memo"_s;
    item.rect = rect;
    item.lines = text.split(u'\n');
    item.font.pointSize = pointSize;
    // Line height is the point size in pixels at 96 per inch times 1.15, so 10 pt gives 10 * 96 /
    // 72 * 1.15 ≈ 15.33 px.
    item.lineHeight = pointSize * 96 / 72 * 1.15;
    item.alignment = alignment;
    return item;
}

/// The output of one of poppler's tools over a file; empty when it fails.
QString tool(const QString& name, const QStringList& arguments)
{
    QProcess process;
    process.start(name, arguments);
    // A timeout after 30 seconds or a nonzero exit returns an empty string, so a missing tool
    // shows up as empty results in the caller's comparisons.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// The right edge of every word pdftotext finds on the first page, by the word.
QHash<QString, double> wordRightEdges(const QString& path)
{
    QHash<QString, double> edges;
    const QString html = tool(u"pdftotext"_s, {u"-bbox"_s, path, u"-"_s});
    // Captures each word's xMax attribute and its text from the -bbox HTML output.
    static const QRegularExpression word(uR"re(xMax="([0-9.]+)"[^>]*>([^<]+)</word>)re"_s);
    for (auto match = word.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // A repeated word keeps only its last edge, because insert replaces the earlier value.
        edges.insert(found.captured(2), found.captured(1).toDouble());
    }
    return edges;
}

} // namespace

class TestPdfDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void textStaysText_data();
    void textStaysText();
    void fontsAreEmbeddedOnceAsSubsets();
    void overWideLinesAreNarrowedToTheirItem();
    void tableEdgesAreDrawnOnce();
    void subsetKeepsEveryGlyphsOutline();

private:
    QString write(const QList<Page>& pages);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPdfDocument::init()
{
    // Each test gets a new directory, and replacing the pointer removes the previous one with its
    // file.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestPdfDocument::write(const QList<Page>& pages)
{
    const QString path = m_dir->filePath(u"документ.pdf"_s);
    Prepared document;
    document.title = u"Проба"_s;
    document.pages = pages;
    QString error;
    // A failed write only logs the error, and the path is still returned, so the test's later
    // checks on the file are what fail.
    if (!writePdf(document, path, &error))
        qWarning() << error;
    return path;
}

void TestPdfDocument::textStaysText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("underline");
    QTest::newRow("Cyrillic with ё and й, made of two glyphs each")
        << u"Сумма к оплате: ёлка, Йошкар-Ола"_s << false << false;
    QTest::newRow("bold with the number sign") << u"ИТОГО № 12: 1 017,44"_s << true << false;
    QTest::newRow("underlined Latin") << u"Office 5/2, flat 12a"_s << false << true;
    // A character the report's font lacks comes from a face that has it.
    QTest::newRow("a character of another face") << u"Оплачено ✓ полностью"_s << false << false;
    QTest::newRow("a line of a box drawing") << u"Итог ──── 5"_s << false << false;
}

void TestPdfDocument::textStaysText()
{
    QFETCH(QString, text);
    QFETCH(bool, bold);
    QFETCH(bool, underline);
    // Only this row depends on an installed face that has the check mark.
    if (text.contains(u'✓') && !QFontDatabase::hasFamily(u"DejaVu Sans"_s))
        QSKIP("no installed face has the check mark");
    Page page;
    page.size = a4Page();
    PlacedText item = placed(text, {40, 40, 600, 24});
    item.font.bold = bold;
    item.font.underline = underline;
    page.texts << item;
    const QString path = write({page});
    QCOMPARE(pdfPages(path), 1);
    // The extracted text must equal the input, so every glyph, including the two-glyph letters,
    // maps back to its character.
    QCOMPARE(squeezed(pdfText(path)), text);
}

void TestPdfDocument::fontsAreEmbeddedOnceAsSubsets()
{
    // Fifty pages of two faces: each face once in the file, cut to the glyphs in use, with
    // what each glyph stands for.
    QList<Page> pages;
    for (int i = 1; i <= 50; ++i) {
        Page page;
        page.size = a4Page();
        page.texts << placed(u"Лист %1: Петров Пётр Петрович"_s.arg(i), {40, 40, 600, 24});
        PlacedText bold = placed(u"ИТОГО: %1,00"_s.arg(i * 7), {40, 80, 600, 24});
        bold.font.bold = true;
        page.texts << bold;
        pages << page;
    }
    const QString path = write(pages);
    // pdffonts prints two header lines before one row per font, and mid(2) drops them. Two rows
    // for fifty pages means each face is embedded once.
    QStringList fonts = tool(u"pdffonts"_s, {path}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    QCOMPARE(fonts.size(), 2);
    for (const QString& font : fonts) {
        const QStringList columns = font.simplified().split(u' ');
        // name, type (two words), encoding, emb, sub, uni
        QVERIFY2(columns.size() >= 7, qPrintable(font));
        // The type takes two words, so columns 4 to 6 are emb, sub and uni.
        QCOMPARE(columns.mid(4, 3), (QStringList{u"yes"_s, u"yes"_s, u"yes"_s}));
    }
    // pdftotext ends each page with a form feed.
    const QStringList texts = pdfText(path).split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(texts.size(), 50);
    // The last page is i = 50, so its total is 50 * 7 = 350.
    QCOMPARE(squeezed(texts.at(49)), u"Лист 50: Петров Пётр Петрович ИТОГО: 350,00"_s);
    // The glyphs of a face are few: the file holds far less than one whole font.
    QVERIFY2(QFileInfo(path).size() < 60000, qPrintable(QString::number(QFileInfo(path).size())));
}

void TestPdfDocument::overWideLinesAreNarrowedToTheirItem()
{
    // Measured narrower than the font draws it (or squeezed by a template), a line keeps
    // within its item: the words stay whole and short of the item's right edge; a number
    // at the right still ends at it.
    Page page;
    page.size = a4Page();
    page.texts << placed(u"Электроснабжение по дневной зоне суток"_s, {40, 40, 120, 20}, 10);
    page.texts << placed(u"1017,44"_s, {40, 80, 30, 20}, 10, Qt::AlignRight | Qt::AlignVCenter);
    const QString path = write({page});
    const QHash<QString, double> edges = wordRightEdges(path);
    QCOMPARE(QSet<QString>(edges.keyBegin(), edges.keyEnd()),
             (QSet<QString>{u"Электроснабжение"_s, u"по"_s, u"дневной"_s, u"зоне"_s, u"суток"_s,
                            u"1017,44"_s}));
    // Item coordinates are pixels at 96 per inch and pdftotext reports points. For example, the
    // first item's right edge of 40 + 120 = 160 px, less the padding, times 0.75 is its limit in
    // points.
    const double points = 72.0 / 96;
    for (auto edge = edges.cbegin(); edge != edges.cend(); ++edge) {
        // 70 is the number item's right edge (40 + 30), and 160 is the long line's.
        const double right = (edge.key() == u"1017,44"_s ? 70 : 160) - TextPaddingX;
        QVERIFY2(edge.value() <= right * points + 0.5 && edge.value() > 40 * points,
                 qPrintable(edge.key() + u' ' + QString::number(edge.value())));
    }
    // The right-aligned number must end within one point of its limit, not just inside it.
    QVERIFY(edges.value(u"1017,44"_s) > (70 - TextPaddingX) * points - 1);
    QVERIFY(edges.value(u"суток"_s) > (160 - TextPaddingX) * points - 1);
}

void TestPdfDocument::tableEdgesAreDrawnOnce()
{
    // Three rows of three framed cells: four rules across and four down, each one line.
    Page page;
    page.size = a4Page();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            PlacedText cell = placed(u"x"_s, {40.0 + 100 * column, 40.0 + 20 * row, 100, 20});
            cell.frame = Side::All;
            page.texts << cell;
        }
    }
    page.lines << PlacedLine{BandKind::ReportSummary, QLineF(40, 200, 340, 200), 2};
    // Nine framed 100 × 20 cells share their inner edges. Each expected rule spans the whole
    // table: horizontals top to bottom, then verticals left to right, then the page's own line
    // with its width 2.
    const QList<PageStroke> strokes = pageStrokes(page);
    QStringList drawn;
    for (const PageStroke& stroke : strokes) {
        drawn << u"%1,%2-%3,%4/%5"_s.arg(stroke.line.x1())
                     .arg(stroke.line.y1())
                     .arg(stroke.line.x2())
                     .arg(stroke.line.y2())
                     .arg(stroke.width);
    }
    QCOMPARE(drawn,
             (QStringList{u"40,40-340,40/1"_s, u"40,60-340,60/1"_s, u"40,80-340,80/1"_s,
                          u"40,100-340,100/1"_s, u"40,40-40,100/1"_s, u"140,40-140,100/1"_s,
                          u"240,40-240,100/1"_s, u"340,40-340,100/1"_s, u"40,200-340,200/2"_s}));
}

void TestPdfDocument::subsetKeepsEveryGlyphsOutline()
{
    QFont font(u"Liberation Sans"_s);
    if (!QFontDatabase::hasFamily(u"Liberation Sans"_s))
        QSKIP("Liberation Sans is not installed");
    font.setPixelSize(100);
    const QRawFont original = QRawFont::fromFont(font);
    // "й" and "Ё" are drawn from other glyphs: those come along and are renumbered.
    QList<quint32> glyphs{0};
    glyphs += original.glyphIndexesForString(u"АБВйЁ№,1"_s);
    const TrueTypeSubset subset =
        subsetTrueType([&](const char* tag) { return original.fontTable(tag); }, glyphs);
    QVERIFY(!subset.font.isEmpty());
    // subset.glyphs maps each new index to its original glyph. The requested ones keep their order
    // at the front, and glyphs pulled in as components follow after them.
    QCOMPARE(subset.glyphs.mid(0, glyphs.size()), glyphs);
    QVERIFY(subset.glyphs.size() > glyphs.size());
    const QRawFont cut(subset.font, 100);
    QVERIFY(cut.isValid());
    // Starts at 1 to skip glyph 0. Bounding boxes must agree to 0.01 px at 100 px, and advances
    // must match exactly.
    for (qsizetype i = 1; i < glyphs.size(); ++i) {
        const QRectF was = original.pathForGlyph(glyphs.at(i)).boundingRect();
        const QRectF is = cut.pathForGlyph(quint32(i)).boundingRect();
        QVERIFY2(!is.isEmpty() && qAbs(was.left() - is.left()) < 0.01 &&
                     qAbs(was.right() - is.right()) < 0.01 && qAbs(was.top() - is.top()) < 0.01 &&
                     qAbs(was.bottom() - is.bottom()) < 0.01,
                 qPrintable(u"glyph %1"_s.arg(i)));
        QCOMPARE(cut.advancesForGlyphIndexes(QList<quint32>{quint32(i)}).value(0).x(),
                 original.advancesForGlyphIndexes(QList<quint32>{glyphs.at(i)}).value(0).x());
    }
    // Nothing to cut without TrueType outlines.
    QVERIFY(subsetTrueType([](const char*) { return QByteArray(); }, glyphs).font.isEmpty());
}

QTEST_MAIN(TestPdfDocument)
#include "tst_pdfdocument.moc"
