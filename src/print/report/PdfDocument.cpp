/*
 * Writes a PDF 1.4 file straight to a device as pages arrive. addPage() paints a page's texts and
 * strokes into a compressed content stream and writes it with its page object at once, so only
 * offsets, page object numbers and font data stay in memory. Objects 1 to 4 have fixed numbers:
 * the catalog and information go out with the first page, and finish() writes each font used, the
 * shared resources, the page tree, the cross-reference table and the trailer. Fonts gives each
 * face's glyphs two-byte identifiers in order of first use, drawn through Identity-H Type0 fonts
 * that are embedded as TrueType subsets where possible.
 */
#include "PdfDocument.h"

#include "ReportPainter.h"
#include "TrueTypeSubset.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFontDatabase>
#include <QHash>
#include <QIODevice>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace Report {

namespace {

/// Report pixels to PDF points.
constexpr double PointsPerPixel = 72.0 / PixelsPerInch;

// Objects every document has, at fixed numbers; pages and fonts follow.
constexpr int CatalogObject = 1;
constexpr int PageTreeObject = 2;
constexpr int InfoObject = 3;
constexpr int ResourcesObject = 4;

/// A number with at most two decimals, as short as it reads: a hundredth of a point is
/// far below what paper shows, and the digits are most of a page's bytes.
void appendNumber(QByteArray& out, double value)
{
    // The value is rounded to hundredths, then printed without trailing zeros: 12.345 gives 1235
    // and "12.35", 3.1 gives "3.1", 5 gives "5", and -0.004 rounds to 0 and prints "0" with no
    // sign.
    qint64 hundredths = std::llround(value * 100);
    if (hundredths < 0) {
        out.append('-');
        hundredths = -hundredths;
    }
    char digits[24];
    int count = 0;
    qint64 whole = hundredths / 100;
    do {
        digits[count++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (count > 0)
        out.append(digits[--count]);
    // When the hundredths digit is zero only one decimal is written: a rest of 50 prints ".5".
    if (const qint64 rest = hundredths % 100) {
        out.append('.');
        out.append(char('0' + rest / 10));
        if (rest % 10)
            out.append(char('0' + rest % 10));
    }
}

void appendHex4(QByteArray& out, quint32 value)
{
    // Writes four hex digits of the low 16 bits, most significant first: 0x41 gives "0041".
    static constexpr char Digits[] = "0123456789ABCDEF";
    out.append(Digits[(value >> 12) & 15]);
    out.append(Digits[(value >> 8) & 15]);
    out.append(Digits[(value >> 4) & 15]);
    out.append(Digits[value & 15]);
}

/// A character as UTF-16BE hex digits.
void appendUtf16Hex(QByteArray& out, char32_t character)
{
    // A character beyond the Basic Multilingual Plane is written as a surrogate pair, eight
    // digits.
    if (character > 0xffff) {
        appendHex4(out, QChar::highSurrogate(character));
        appendHex4(out, QChar::lowSurrogate(character));
    } else {
        appendHex4(out, character);
    }
}

/// A text string of the document's information: UTF-16BE with its byte order mark.
QByteArray textString(const QString& text)
{
    QByteArray out("<FEFF");
    // A QString already holds UTF-16 units, so surrogate pairs pass through one unit at a time.
    for (const QChar ch : text)
        appendHex4(out, ch.unicode());
    out.append('>');
    return out;
}

qint16 s16(const QByteArray& data, qsizetype at)
{
    // Reads a big-endian signed 16-bit value, the byte order of TrueType tables. It gives 0 when
    // the bytes lie beyond the data, so a missing table reads as zeros.
    if (at < 0 || at + 2 > data.size())
        return 0;
    return qint16(quint16(uchar(data[at]) << 8 | uchar(data[at + 1])));
}

/// A face of a font as the document uses it: the glyphs in use are numbered (the
/// character identifiers of the pages) in the order they first appear.
struct Face
{
    QRawFont raw; ///< at a pixel size of its units per em: metrics in font units
    double unitsPerEm = 1000;
    QByteArray name; ///< "LiberationSans-Bold"
    bool fakeBold = false;
    bool fakeItalic = false;
    int number = 0; ///< "/F<number>" in the pages; 0 until the face is first drawn
    int object = 0; ///< its font object, once drawn
    QHash<quint32, quint16> idOfGlyph;
    QList<quint32> glyphs{0}; ///< the font's glyph of each identifier, the missing box first
    QList<char32_t> text{0};  ///< the character each identifier stands for
    QList<int> widths;        ///< the advance of each identifier, thousandths of an em

    // Converts font units to thousandths of an em: an advance of 1139 units in a 2048-unit font
    // gives about 556.
    double toThousandths(double fontUnits) const { return fontUnits * 1000 / unitsPerEm; }
};

struct Glyph
{
    Face* face = nullptr;
    quint16 id = 0;
    int width = 0; ///< thousandths of an em
};

/// A font's name as PDF names may spell it: letters, digits and hyphens.
QByteArray postScriptName(const QRawFont& raw)
{
    QString name = raw.familyName();
    const QString style = raw.styleName();
    if (!style.isEmpty() && style.compare(u"Regular"_s, Qt::CaseInsensitive) != 0)
        name += u'-' + style;
    QByteArray out;
    for (const QChar ch : name) {
        if ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') ||
            (ch >= u'0' && ch <= u'9') || ch == u'-')
            out.append(char(ch.unicode()));
    }
    return out.isEmpty() ? QByteArray("Font") : out;
}

/// The faces of a document and the glyph of each character in them. A character the
/// face of its text lacks is taken from a face of a wide family that has it.
class Fonts
{
public:
    // Returns the face of an earlier request with the same family, bold and italic; otherwise it
    // resolves the font once and records the request.
    Face* face(const Font& font)
    {
        for (const Primary& known : m_primaries) {
            if (known.bold == font.bold && known.italic == font.italic &&
                known.family == font.family)
                return known.face;
        }
        Face* face = faceOf(QRawFont::fromFont(qtFont(font, 12)), font.bold, font.italic);
        m_primaries.push_back({font.family, font.bold, font.italic, face});
        return face;
    }

    Glyph glyph(Face* face, char32_t character)
    {
        // Results are cached per face and character, misses included, so each character is
        // resolved at most once per face.
        QHash<char32_t, Glyph>& known = m_glyphs[face];
        if (const auto found = known.constFind(character); found != known.constEnd())
            return *found;
        Glyph glyph = glyphIn(face, character);
        // Spaces and control characters never go to fallbacks. Any other character missing from
        // the face is taken from the first fallback that has a glyph for it, and the returned
        // glyph then names that fallback face.
        if (glyph.id == 0 && character > u' ') {
            for (Face* fallback : fallbacks(face)) {
                if (fallback->raw.supportsCharacter(character)) {
                    const Glyph other = glyphIn(fallback, character);
                    if (other.id != 0) {
                        glyph = other;
                        break;
                    }
                }
            }
        }
        known.insert(character, glyph);
        return glyph;
    }

    /// Faces in the order first drawn.
    const std::vector<Face*>& drawn() const { return m_drawn; }
    void setDrawn(Face* face) { m_drawn.push_back(face); }

private:
    struct Primary
    {
        QString family;
        bool bold = false;
        bool italic = false;
        Face* face = nullptr;
    };

    Face* faceOf(QRawFont raw, bool bold, bool italic)
    {
        // A font that cannot be read is replaced by the default application font.
        if (!raw.isValid())
            raw = QRawFont::fromFont(QFont());
        // Synthetic styles are used only when the resolved face lacks them: bold asked of a face
        // lighter than DemiBold, or italic asked of an upright face.
        const bool fakeBold = bold && raw.weight() < QFont::DemiBold;
        const bool fakeItalic = italic && raw.style() == QFont::StyleNormal;
        // The key joins family, style name and synthetic flags. Requests that resolve to the same
        // face share one Face and its identifiers, while that face drawn with synthetic bold gets
        // a Face of its own.
        const QString key = raw.familyName() + u'|' + raw.styleName() + u'|' +
                            QString::number(int(fakeBold) | int(fakeItalic) << 1);
        if (Face* known = m_faces.value(key))
            return known;
        auto face = std::make_unique<Face>();
        face->unitsPerEm = raw.unitsPerEm() > 0 ? raw.unitsPerEm() : 1000;
        // With the pixel size set to the units per em, QRawFont's metrics come out in font units.
        raw.setPixelSize(face->unitsPerEm);
        face->raw = raw;
        face->name = postScriptName(raw);
        face->fakeBold = fakeBold;
        face->fakeItalic = fakeItalic;
        // The first width is that of glyph 0, matching identifier 0.
        face->widths.append(qRound(face->toThousandths(
            raw.advancesForGlyphIndexes(QList<quint32>{0}, QRawFont::UseDesignMetrics)
                .value(0)
                .x())));
        Face* result = face.get();
        m_faces.insert(key, result);
        m_owned.push_back(std::move(face));
        return result;
    }

    const std::vector<Face*>& fallbacks(Face* face)
    {
        auto& list = m_fallbacks[face];
        // Only installed families are taken, in the listed order.
        if (!list.empty())
            return list;
        // Fallbacks match the face's weight and slant, real or synthetic.
        const bool bold = face->raw.weight() >= QFont::DemiBold || face->fakeBold;
        const bool italic = face->raw.style() != QFont::StyleNormal || face->fakeItalic;
        for (const QString& family :
             {u"DejaVu Sans"_s, u"Liberation Sans"_s, u"FreeSans"_s, u"Noto Sans"_s}) {
            if (!QFontDatabase::hasFamily(family))
                continue;
            QFont font(family);
            font.setBold(bold);
            font.setItalic(italic);
            Face* fallback = faceOf(QRawFont::fromFont(font), bold, italic);
            // The face itself is left out, so a face lacking a character does not try itself
            // again.
            if (fallback != face)
                list.push_back(fallback);
        }
        return list;
    }

    static Glyph glyphIn(Face* face, char32_t character)
    {
        const QList<quint32> indexes =
            face->raw.glyphIndexesForString(QString::fromUcs4(&character, 1));
        const quint32 index = indexes.value(0);
        // Glyph index 0 means the font has no glyph, so identifier 0 and its width are returned.
        if (index == 0)
            return {face, 0, face->widths.first()};
        // A glyph that already has an identifier keeps it, even when it is reached through another
        // character.
        if (const auto known = face->idOfGlyph.constFind(index); known != face->idOfGlyph.cend())
            return {face, *known, face->widths.at(*known)};
        const quint16 id = quint16(face->glyphs.size());
        // Identifiers are written as four hex digits and stop at 0xfffe; any new glyph after that
        // draws as the missing box.
        if (id == 0xffff)
            return {face, 0, face->widths.first()};
        const int width = qRound(face->toThousandths(
            face->raw.advancesForGlyphIndexes(QList<quint32>{index}, QRawFont::UseDesignMetrics)
                .value(0)
                .x()));
        // The four lists grow together, so one identifier indexes glyphs, text and widths alike.
        face->idOfGlyph.insert(index, id);
        face->glyphs.append(index);
        face->text.append(character);
        face->widths.append(width);
        return {face, id, width};
    }

    std::vector<std::unique_ptr<Face>> m_owned;
    QHash<QString, Face*> m_faces;
    std::vector<Primary> m_primaries;
    QHash<Face*, QHash<char32_t, Glyph>> m_glyphs;
    QHash<Face*, std::vector<Face*>> m_fallbacks;
    std::vector<Face*> m_drawn;
};

} // namespace

// Holds what must outlive a page: the device, the error state, object offsets, page object numbers
// and fonts. content and underlines are reused for each page.
struct PdfDocument::Writer
{
    Writer(QIODevice& device, const QString& title)
        : device(device)
        , title(title)
    {}

    QIODevice& device;
    QString title;
    QString error;
    bool failed = false;
    // Bytes written so far, which is each object's offset when it starts.
    qint64 written = 0;
    /// Where each object begins, by its number (0 unused).
    std::vector<qint64> offsets = std::vector<qint64>(5, -1);
    std::vector<int> pageObjects;
    Fonts fonts;
    QByteArray content;
    QList<PageStroke> underlines;

    int allocate()
    {
        // Numbers are handed out after the fixed ones in order of need; an offset stays -1 until
        // its object is written.
        offsets.push_back(-1);
        return int(offsets.size() - 1);
    }

    bool write(const QByteArray& bytes)
    {
        // A failure is sticky: every later write returns false, and error keeps the first device
        // error.
        if (failed)
            return false;
        if (device.write(bytes) != bytes.size()) {
            failed = true;
            error = device.errorString();
            return false;
        }
        written += bytes.size();
        return true;
    }

    bool writeObject(int number, const QByteArray& body)
    {
        // The offset is taken before the object's bytes go out, because the cross-reference table
        // needs where each object starts.
        offsets[number] = written;
        return write(QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n");
    }

    /// A stream object; `dictionary` holds its entries but the length and the filter.
    bool writeStream(int number, const QByteArray& dictionary, const QByteArray& data)
    {
        // qCompress puts the length in front of the zlib stream that FlateDecode reads.
        const QByteArray packed = qCompress(data, 6).mid(4);
        offsets[number] = written;
        return write(QByteArray::number(number) + " 0 obj\n<< /Length " +
                     QByteArray::number(packed.size()) + " /Filter /FlateDecode " + dictionary +
                     ">>\nstream\n") &&
               write(packed) && write("\nendstream\nendobj\n");
    }

    bool begin();
    void paintText(const PlacedText& text, double pageHeight);
    bool addPage(const Page& page);
    bool writeFont(Face& face);
    bool finish();

    // The text state of the page being written, to set only what changes.
    Face* currentFace = nullptr;
    double currentSize = -1;
    double currentScale = 100;
    bool currentBold = false;
    bool currentSkew = false;
    double lineX = 0;
    double lineY = 0;
};

// Writes the header, the catalog pointing at page tree object 2 (which finish() writes) and the
// information dictionary; addPage() calls it only for the first page.
bool PdfDocument::Writer::begin()
{
    // The creation date is in UTC, which is why the date string ends in Z.
    QByteArray info = "<< /Title " + textString(title) + " /Creator " + textString(u"Орбелон"_s) +
                      " /Producer " + textString(u"Орбелон"_s) + " /CreationDate (D:" +
                      QDateTime::currentDateTimeUtc().toString(u"yyyyMMddHHmmss"_s).toLatin1() +
                      "Z) >>";
    // The binary comment tells transfer programs that the file is not text.
    return write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") &&
           writeObject(CatalogObject, "<< /Type /Catalog /Pages 2 0 R >>") &&
           writeObject(InfoObject, info);
}

void PdfDocument::Writer::paintText(const PlacedText& text, double pageHeight)
{
    const QRectF& rect = text.rect;
    // A text with no lines, or with a single empty line, writes nothing.
    if (text.lines.isEmpty() || (text.lines.size() == 1 && text.lines.first().isEmpty()))
        return;

    Face* primary = fonts.face(text.font);
    const double size = text.font.pointSize; // points: a report pixel is 3/4 of a point
    // Converts points to report pixels: 9 points are 12 pixels.
    const double pixels = size / PointsPerPixel;
    // The raw ascent is in font units, so dividing by the units per em and multiplying by the
    // pixel size gives the ascent at this size, which puts the first baseline below the top.
    const double ascent = primary->raw.ascent() / primary->unitsPerEm * pixels;
    const double block = text.lineHeight * text.lines.size();
    double top = rect.top() + TextPaddingY;
    // Vertical alignment places the block of all lines: centred within the whole rect,
    // bottom-aligned against the padded bottom, or else from the padded top.
    if (text.alignment & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - block) / 2;
    else if (text.alignment & Qt::AlignBottom)
        top = rect.bottom() - TextPaddingY - block;
    const double inner = rect.width() - 2 * TextPaddingX;

    struct Run
    {
        Face* face;
        QByteArray ids;
    };
    std::vector<Run> runs;
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const QString& line = text.lines.at(i);
        if (line.isEmpty())
            continue;
        runs.clear();
        qint64 thousandths = 0;
        // Characters are read as code points, joining surrogate pairs. Consecutive glyphs from one
        // face form a run, because each face change needs its own Tf.
        for (qsizetype at = 0; at < line.size(); ++at) {
            char32_t character = line.at(at).unicode();
            if (QChar::isHighSurrogate(character) && at + 1 < line.size() &&
                line.at(at + 1).isLowSurrogate()) {
                character = QChar::surrogateToUcs4(line.at(at), line.at(at + 1));
                ++at;
            }
            const Glyph glyph = fonts.glyph(primary, character);
            if (runs.empty() || runs.back().face != glyph.face)
                runs.push_back({glyph.face, {}});
            appendHex4(runs.back().ids, glyph.id);
            thousandths += glyph.width;
        }
        // A line measured a little narrower than the font draws it is narrowed to its
        // item rather than run over the frame.
        const double natural = thousandths / 1000.0 * pixels;
        const double width = std::min(natural, inner);
        // A line wider than the inner width is compressed horizontally: 5000 thousandths at 12
        // pixels is 60 pixels, so in an inner width of 50 the scale is 0.8333 and Tz gets 83.33.
        const double scale = natural > inner && inner > 0 ? inner / natural : 1;
        double x = rect.left() + TextPaddingX;
        if (text.alignment & Qt::AlignRight)
            x += inner - width;
        else if (text.alignment & Qt::AlignHCenter)
            x += (inner - width) / 2;
        const double baseline = top + i * text.lineHeight + ascent;

        const double percent = std::round(scale * 10000) / 100;
        // Tz stays in force across lines of the text object, so it is written only when it
        // changes.
        if (percent != currentScale) {
            appendNumber(content, percent);
            content.append(" Tz\n");
            currentScale = percent;
        }
        // PDF y counts up from the page bottom, hence the flip against the page height. Positions
        // are rounded to hundredths, like every number written, so the relative moves add up to
        // them.
        const double px = std::round(x * PointsPerPixel * 100) / 100;
        const double py = std::round((pageHeight - baseline * PointsPerPixel) * 100) / 100;
        const bool skew = runs.front().face->fakeItalic;
        // A line's slant follows its first run's face. Other lines move with Td relative to the
        // previous line's start, which is 0,0 at the start of a page's text object.
        if (skew || currentSkew) {
            // A slanted line sets its matrix whole; so does the line after it.
            content.append(skew ? "1 0 0.2 1 " : "1 0 0 1 ");
            appendNumber(content, px);
            content.append(' ');
            appendNumber(content, py);
            content.append(" Tm\n");
            currentSkew = skew;
        } else {
            appendNumber(content, px - lineX);
            content.append(' ');
            appendNumber(content, py - lineY);
            content.append(" Td\n");
        }
        lineX = px;
        lineY = py;
        for (const Run& run : runs) {
            if (run.face != currentFace || size != currentSize) {
                // A face gets its resource number and font object number when it is first drawn;
                // finish() writes the font under that object.
                if (run.face->number == 0) {
                    fonts.setDrawn(run.face);
                    run.face->number = int(fonts.drawn().size());
                    run.face->object = allocate();
                }
                content.append("/F" + QByteArray::number(run.face->number) + ' ');
                appendNumber(content, size);
                content.append(" Tf\n");
                currentFace = run.face;
                currentSize = size;
            }
            if (run.face->fakeBold != currentBold) {
                // A family without a bold face: the outlines are stroked as well as filled.
                if (run.face->fakeBold) {
                    // The stroke width is a thirtieth of the size, 0.3 points for 9-point text; 2
                    // Tr fills and strokes the glyphs, and 0 Tr goes back to filling only.
                    appendNumber(content, size / 30);
                    content.append(" w 2 Tr\n");
                } else {
                    content.append("0 Tr\n");
                }
                currentBold = run.face->fakeBold;
            }
            content.append('<');
            content.append(run.ids);
            content.append("> Tj\n");
        }
        // Underlines are stroked after the text object ends, because paths cannot be painted
        // between BT and ET. Their thickness is at least half a pixel.
        if (text.font.underline) {
            const double below = primary->raw.underlinePosition() / primary->unitsPerEm * pixels;
            const double thickness =
                std::max(0.5, primary->raw.lineThickness() / primary->unitsPerEm * pixels);
            const double y = baseline + below;
            underlines.append({QLineF(x, y, x + width, y), thickness});
        }
    }
}

bool PdfDocument::Writer::addPage(const Page& page)
{
    if (failed)
        return false;
    // The header objects are written with the first page, so a document that never gets a page
    // writes nothing.
    if (pageObjects.empty() && !begin())
        return false;
    const QRect paper = pageLayout(page.size).fullRectPoints();
    const double height = paper.height();

    // Each content stream starts from the default state, so the remembered text state is reset to
    // match.
    content.clear();
    underlines.clear();
    currentFace = nullptr;
    currentSize = -1;
    currentScale = 100;
    currentBold = false;
    currentSkew = false;
    lineX = lineY = 0;
    content.append("BT\n");
    for (const PlacedText& text : page.texts)
        paintText(text, height);
    content.append("ET\n");

    // Square ends close the corners where a frame's lines meet, as the screen draws them.
    content.append("2 J\n");
    double width = -1;
    // Strokes are grouped by width, and the path is stroked before each change because a width
    // applies to the whole path when it is stroked. Underlines follow the page's own strokes.
    for (const PageStroke& stroke : pageStrokes(page) + underlines) {
        if (stroke.width != width) {
            if (width >= 0)
                content.append("S\n");
            appendNumber(content, stroke.width * PointsPerPixel);
            content.append(" w\n");
            width = stroke.width;
        }
        const QLineF& line = stroke.line;
        appendNumber(content, line.x1() * PointsPerPixel);
        content.append(' ');
        appendNumber(content, height - line.y1() * PointsPerPixel);
        content.append(" m ");
        appendNumber(content, line.x2() * PointsPerPixel);
        content.append(' ');
        appendNumber(content, height - line.y2() * PointsPerPixel);
        content.append(" l\n");
    }
    if (width >= 0)
        content.append("S\n");

    const int contents = allocate();
    const int pageObject = allocate();
    // Every page uses resources object 4 and parent 2, which finish() writes, so a page can go out
    // before the fonts are known.
    QByteArray dictionary = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                            QByteArray::number(paper.width()) + ' ' +
                            QByteArray::number(paper.height()) + "] /Resources 4 0 R /Contents " +
                            QByteArray::number(contents) + " 0 R >>";
    if (!writeStream(contents, {}, content) || !writeObject(pageObject, dictionary))
        return false;
    pageObjects.push_back(pageObject);
    return true;
}

bool PdfDocument::Writer::writeFont(Face& face)
{
    const QRawFont& raw = face.raw;
    // The subset gets the glyphs in identifier order. An embedded subset is used with an Identity
    // CIDToGIDMap, so its glyph at each position serves the identifier of that position.
    const TrueTypeSubset subset =
        subsetTrueType([&raw](const char* tag) { return raw.fontTable(tag); }, face.glyphs);
    const int descendant = allocate();
    const int descriptor = allocate();
    const int unicode = allocate();
    const int file = subset.font.isEmpty() ? 0 : allocate();
    // A font that cannot be cut down (no TrueType outlines) is named, not embedded: the
    // reader's copy of it is told the font's own glyph of each identifier.
    const int glyphMap = file == 0 ? allocate() : 0;

    // A subset is named with a tag of six capitals of its own.
    QByteArray tag;
    // The six letters are face.number in base 26 with the last digit rightmost: number 1 gives
    // AAAAAB, and 27 gives AAAABB.
    for (int n = face.number, i = 0; i < 6; ++i, n /= 26)
        tag.prepend(char('A' + n % 26));
    const QByteArray name = '/' + tag + '+' + face.name;

    // The widths start at identifier 1; identifier 0 takes /DW, glyph 0's width. A line break
    // every 16 entries keeps lines short.
    QByteArray widths = "[1 [";
    for (qsizetype id = 1; id < face.widths.size(); ++id) {
        widths.append(QByteArray::number(face.widths.at(id)));
        widths.append(id % 16 == 0 ? '\n' : ' ');
    }
    widths.append("]]");

    const QByteArray head = raw.fontTable("head");
    const QByteArray hhea = raw.fontTable("hhea");
    const QByteArray os2 = raw.fontTable("OS/2");
    const auto units = [&face](int value) {
        return QByteArray::number(qRound(face.toThousandths(value)));
    };
    // The ascender and descender come from hhea offsets 4 and 6, falling back to QRawFont's values
    // when zero. The cap height comes from OS/2 offset 88 when that table is long enough, and the
    // box from head offsets 36 to 42, all converted to thousandths of an em.
    const int ascent = s16(hhea, 4) != 0 ? s16(hhea, 4) : int(raw.ascent());
    const int descent = s16(hhea, 6) != 0 ? s16(hhea, 6) : -int(raw.descent());
    const int capHeight = os2.size() >= 90 && s16(os2, 88) > 0 ? s16(os2, 88) : ascent;
    const bool italic = raw.style() != QFont::StyleNormal || face.fakeItalic;
    const bool bold = raw.weight() >= QFont::DemiBold || face.fakeBold;
    QByteArray fontDescriptor =
        "<< /Type /FontDescriptor /FontName " + name + " /Flags " +
        QByteArray::number(4 | (italic ? 64 : 0)) + " /FontBBox [" + units(s16(head, 36)) + ' ' +
        units(s16(head, 38)) + ' ' + units(s16(head, 40)) + ' ' + units(s16(head, 42)) +
        "] /ItalicAngle " + (italic ? "-12" : "0") + " /Ascent " + units(ascent) + " /Descent " +
        units(descent) + " /CapHeight " + units(capHeight) + " /StemV " + (bold ? "120" : "80");
    if (file != 0)
        fontDescriptor += " /FontFile2 " + QByteArray::number(file) + " 0 R";
    fontDescriptor += " >>";

    // What each glyph stands for, so that the text can be searched and copied.
    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Mappings go out in bfchar blocks of at most 100 entries. Identifier 0, the missing box, maps
    // to no text.
    for (qsizetype from = 1; from < face.text.size(); from += 100) {
        const qsizetype to = std::min(face.text.size(), from + 100);
        cmap += QByteArray::number(to - from) + " beginbfchar\n";
        for (qsizetype id = from; id < to; ++id) {
            cmap += '<';
            appendHex4(cmap, quint32(id));
            cmap += "> <";
            appendUtf16Hex(cmap, face.text.at(id));
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

    const QByteArray font = "<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                            " /Encoding /Identity-H /DescendantFonts [" +
                            QByteArray::number(descendant) + " 0 R] /ToUnicode " +
                            QByteArray::number(unicode) + " 0 R >>";
    const QByteArray cidFont =
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
        " /FontDescriptor " +
        QByteArray::number(descriptor) + " 0 R /DW " + QByteArray::number(face.widths.first()) +
        " /W " + widths + " /CIDToGIDMap " +
        (file != 0 ? QByteArray("/Identity") : QByteArray::number(glyphMap) + " 0 R") + " >>";
    // For a font that is named but not embedded, each identifier gets two big-endian bytes giving
    // the font's own glyph index.
    QByteArray glyphs;
    for (const quint32 glyph : face.glyphs) {
        glyphs.append(char(glyph >> 8 & 0xff));
        glyphs.append(char(glyph & 0xff));
    }
    // Writes the Type0 font under the number given when the face was first drawn, then the
    // descendant, descriptor and ToUnicode map, and either the font file or the glyph map.
    return writeObject(face.object, font) && writeObject(descendant, cidFont) &&
           writeObject(descriptor, fontDescriptor) && writeStream(unicode, {}, cmap) &&
           (file != 0
                ? writeStream(file, "/Length1 " + QByteArray::number(subset.font.size()) + ' ',
                              subset.font)
                : writeStream(glyphMap, {}, glyphs));
}

bool PdfDocument::Writer::finish()
{
    if (failed)
        return false;
    QByteArray resources = "<< /Font <<";
    // Fonts are written only now, when every glyph in use is known, in the order their faces were
    // first drawn.
    for (Face* face : fonts.drawn()) {
        if (!writeFont(*face))
            return false;
        resources += " /F" + QByteArray::number(face->number) + ' ' +
                     QByteArray::number(face->object) + " 0 R";
    }
    resources += " >> >>";
    if (!writeObject(ResourcesObject, resources))
        return false;

    // The page tree is written by hand so that thousands of kids can go out in pieces of about
    // 60000 bytes; its offset is recorded before its first byte.
    offsets[PageTreeObject] = written;
    QByteArray tree = "2 0 obj\n<< /Type /Pages /Count " +
                      QByteArray::number(qsizetype(pageObjects.size())) + " /Kids [";
    for (size_t i = 0; i < pageObjects.size(); ++i) {
        // Kids are written ten to a line.
        tree += QByteArray::number(pageObjects[i]) + " 0 R" + (i % 10 == 9 ? '\n' : ' ');
        if (tree.size() > 60000) {
            if (!write(tree))
                return false;
            tree.clear();
        }
    }
    tree += "] >>\nendobj\n";
    if (!write(tree))
        return false;

    // Where the table starts, written after startxref.
    const qint64 index = written;
    QByteArray xref =
        "xref\n0 " + QByteArray::number(qsizetype(offsets.size())) + "\n0000000000 65535 f \n";
    // Each entry is a ten-digit offset, generation zero and "n", twenty bytes with the line end;
    // entry 0 heads the free list.
    for (size_t number = 1; number < offsets.size(); ++number) {
        xref += QByteArray::number(offsets[number]).rightJustified(10, '0') + " 00000 n \n";
        if (xref.size() > 60000) {
            if (!write(xref))
                return false;
            xref.clear();
        }
    }
    // An MD5 of the title, the bytes written and the time serves as both halves of the file
    // identifier.
    const QByteArray id = QCryptographicHash::hash(
                              QByteArray(title.toUtf8() + QByteArray::number(written) +
                                         QByteArray::number(QDateTime::currentMSecsSinceEpoch())),
                              QCryptographicHash::Md5)
                              .toHex();
    xref += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size())) +
            " /Root 1 0 R /Info 3 0 R /ID [<" + id + "> <" + id + ">] >>\nstartxref\n" +
            QByteArray::number(index) + "\n%%EOF\n";
    return write(xref);
}

PdfDocument::PdfDocument(QIODevice& device, const QString& title)
    : d(std::make_unique<Writer>(device, title))
{}

PdfDocument::~PdfDocument() = default;

bool PdfDocument::addPage(const Page& page)
{
    return d->addPage(page);
}

qsizetype PdfDocument::pages() const
{
    return qsizetype(d->pageObjects.size());
}

bool PdfDocument::finish()
{
    // A document without pages fails. The message is set only when nothing failed before, so an
    // earlier device error is kept, and the inner finish() then returns false.
    if (!d->failed && d->pageObjects.empty()) {
        d->failed = true;
        d->error = emptyDocumentMessage();
    }
    return d->finish();
}

QString PdfDocument::error() const
{
    return d->error;
}

} // namespace Report
