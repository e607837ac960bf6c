/*
 * Cuts a TrueType font down to a list of glyphs and rebuilds it as a standalone file with six
 * tables. subsetTrueType reads head, hhea, maxp, loca, glyf and hmtx through the caller's lookup.
 * It copies each requested glyph's outline without its hinting and renumbers the components of
 * composite glyphs into the subset, appending any glyph they draw. It then writes a fresh loca
 * with one offset per glyph and a fresh hmtx with one long metric per glyph. The table directory
 * is built last, and the head's checksum adjustment is filled in once the whole file exists.
 */
#include "TrueTypeSubset.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace Report {

namespace {

// Reads a big-endian 16-bit field. A field that runs past the end reads as 0, so a truncated table
// yields zero counts and offsets instead of a read outside the array.
quint16 u16(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 2 > data.size())
        return 0;
    return quint16(uchar(data[at]) << 8 | uchar(data[at + 1]));
}

// Two 16-bit reads; if only the low half runs past the end, that half reads as 0.
quint32 u32(const QByteArray& data, qsizetype at)
{
    return quint32(u16(data, at)) << 16 | u16(data, at + 2);
}

// The caller keeps at + 1 within the array. The writes in this file go either to head, hhea and
// maxp offsets covered by the size checks in subsetTrueType, or to component offsets that
// componentIndexes found inside the glyph.
void put16(QByteArray& data, qsizetype at, quint16 value)
{
    data[at] = char(value >> 8);
    data[at + 1] = char(value & 0xff);
}

void put32(QByteArray& data, qsizetype at, quint32 value)
{
    put16(data, at, quint16(value >> 16));
    put16(data, at + 2, quint16(value & 0xffff));
}

void append16(QByteArray& data, quint16 value)
{
    data.append(char(value >> 8));
    data.append(char(value & 0xff));
}

void append32(QByteArray& data, quint32 value)
{
    append16(data, quint16(value >> 16));
    append16(data, quint16(value & 0xffff));
}

void padTo4(QByteArray& data)
{
    while (data.size() % 4 != 0)
        data.append('\0');
}

// Sums the data as big-endian 32-bit words, wrapping modulo 2^32, and pads a short tail with
// zeros: the five bytes 01 02 03 04 05 sum to 0x01020304 + 0x05000000.
quint32 checksum(const QByteArray& data)
{
    quint32 sum = 0;
    for (qsizetype at = 0; at < data.size(); at += 4) {
        quint32 word = 0;
        for (int i = 0; i < 4; ++i)
            word = word << 8 | (at + i < data.size() ? uchar(data[at + i]) : 0);
        sum += word;
    }
    return sum;
}

// Composite glyph component flags.
constexpr quint16 ArgsAreWords = 0x0001;
constexpr quint16 HaveScale = 0x0008;
constexpr quint16 MoreComponents = 0x0020;
constexpr quint16 HaveXYScale = 0x0040;
constexpr quint16 HaveTwoByTwo = 0x0080;
constexpr quint16 HaveInstructions = 0x0100;

/// Where each component's glyph index stands in a composite glyph's data.
QList<qsizetype> componentIndexes(const QByteArray& glyph)
{
    QList<qsizetype> at;
    // A negative contour count marks a composite glyph, whose components follow the 10-byte
    // header. Each component is flags, a glyph index, two arguments of a byte or a word each, then
    // a transform of 2, 4 or 8 bytes. With ArgsAreWords and HaveScale a component takes 2+2+4+2 =
    // 10 bytes. The walk stops at the first component without MoreComponents, or when fewer than
    // four bytes remain.
    if (glyph.size() < 10 || qint16(u16(glyph, 0)) >= 0)
        return at;
    qsizetype p = 10;
    while (p + 4 <= glyph.size()) {
        const quint16 flags = u16(glyph, p);
        at.append(p + 2);
        p += 4 + ((flags & ArgsAreWords) ? 4 : 2);
        if (flags & HaveScale)
            p += 2;
        else if (flags & HaveXYScale)
            p += 4;
        else if (flags & HaveTwoByTwo)
            p += 8;
        if (!(flags & MoreComponents))
            break;
    }
    return at;
}

/// The glyph without its hinting instructions. A PDF is drawn at the reader's resolution,
/// where hints matter little, and a subset without them needs none of the font's hinting
/// programs: half the bytes of a small document's fonts.
QByteArray withoutInstructions(const QByteArray& glyph)
{
    if (glyph.size() < 10)
        return glyph;
    const qint16 contours = qint16(u16(glyph, 0));
    // In a simple glyph the instruction length follows the contour end points, 2 bytes each; it is
    // zeroed and the instructions are cut, so a 3-contour glyph keeps bytes 0..15, gets a zero
    // length, and resumes after the instructions. A length overrunning the glyph leaves it
    // unchanged.
    if (contours >= 0) {
        const qsizetype at = 10 + 2 * qsizetype(contours);
        const qsizetype length = u16(glyph, at);
        if (at + 2 + length > glyph.size())
            return glyph;
        return glyph.left(at) + QByteArray(2, '\0') + glyph.mid(at + 2 + length);
    }
    const QList<qsizetype> components = componentIndexes(glyph);
    if (components.isEmpty())
        return glyph;
    // In a composite glyph the instructions follow the last component and are flagged on it. The
    // glyph is cut right after that component's arguments and transform, and the flag is cleared
    // so that a reader expects no instructions.
    const qsizetype lastFlags = components.last() - 2;
    const quint16 flags = u16(glyph, lastFlags);
    if (!(flags & HaveInstructions))
        return glyph;
    qsizetype end = components.last() + 2 + ((flags & ArgsAreWords) ? 4 : 2);
    if (flags & HaveScale)
        end += 2;
    else if (flags & HaveXYScale)
        end += 4;
    else if (flags & HaveTwoByTwo)
        end += 8;
    QByteArray result = glyph.left(end);
    put16(result, lastFlags, flags & ~HaveInstructions);
    return result;
}

} // namespace

TrueTypeSubset subsetTrueType(const std::function<QByteArray(const char* tag)>& table,
                              const QList<quint32>& glyphs)
{
    const QByteArray head = table("head");
    const QByteArray hhea = table("hhea");
    const QByteArray maxp = table("maxp");
    const QByteArray loca = table("loca");
    const QByteArray glyf = table("glyf");
    const QByteArray hmtx = table("hmtx");
    if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || loca.isEmpty() ||
        glyf.isEmpty() || hmtx.isEmpty())
        return {};
    const quint32 glyphCount = u16(maxp, 4);
    // A head value of 1 selects 32-bit loca offsets; 16-bit offsets are stored halved, which is
    // why glyphData doubles them.
    const bool longOffsets = u16(head, 50) == 1;
    const quint32 metricCount = u16(hhea, 34);
    if (metricCount == 0)
        return {};

    // A glyph past the font's count, or whose loca range is empty or runs past glyf, yields no
    // bytes and is written as an empty glyph.
    const auto glyphData = [&](quint32 glyph) -> QByteArray {
        if (glyph >= glyphCount)
            return {};
        const qsizetype start =
            longOffsets ? qsizetype(u32(loca, 4 * glyph)) : 2 * qsizetype(u16(loca, 2 * glyph));
        const qsizetype end = longOffsets ? qsizetype(u32(loca, 4 * glyph + 4))
                                          : 2 * qsizetype(u16(loca, 2 * glyph + 2));
        if (end <= start || end > glyf.size())
            return {};
        return glyf.mid(start, end - start);
    };
    // From metricCount on, glyphs share the last advance and read their bearing from the array
    // after the long metrics: with metricCount 3, glyph 5 takes its advance at byte 8 and its
    // bearing at byte 12 + 2*2 = 16.
    const auto metric = [&](quint32 glyph) -> std::pair<quint16, quint16> {
        if (glyph < metricCount)
            return {u16(hmtx, 4 * glyph), u16(hmtx, 4 * glyph + 2)};
        return {u16(hmtx, 4 * (metricCount - 1)),
                u16(hmtx, 4 * metricCount + 2 * (glyph - metricCount))};
    };

    TrueTypeSubset subset;
    subset.glyphs = glyphs;
    // Maps an original glyph to its number in the subset, so each glyph asked for keeps its place
    // in the list.
    QHash<quint32, quint16> renumbered;
    for (qsizetype i = 0; i < subset.glyphs.size(); ++i)
        renumbered.insert(subset.glyphs.at(i), quint16(i));
    // A composite glyph draws others: they come along, after the ones asked for.
    QList<QByteArray> outlines;
    // subset.glyphs grows while this loop runs, so the components appended here are visited too
    // and their own components are pulled in. The 0xffff bound keeps every subset number within 16
    // bits.
    for (qsizetype i = 0; i < subset.glyphs.size() && i < 0xffff; ++i) {
        QByteArray outline = withoutInstructions(glyphData(subset.glyphs.at(i)));
        for (const qsizetype at : componentIndexes(outline)) {
            const quint32 component = u16(outline, at);
            auto known = renumbered.constFind(component);
            if (known == renumbered.constEnd()) {
                // A component that is not yet in the subset takes the next number. Either way, its
                // index in the outline is rewritten to the subset number.
                known = renumbered.insert(component, quint16(subset.glyphs.size()));
                subset.glyphs.append(component);
            }
            put16(outline, at, *known);
        }
        outlines.append(outline);
    }

    QByteArray newGlyf;
    QByteArray newLoca;
    QByteArray newHmtx;
    // Each glyph gets a long loca offset aligned to 4 and a full advance and bearing pair, so the
    // hhea metric count equals the glyph count. The extra loca entry after the loop marks the end
    // of the last glyph.
    for (qsizetype i = 0; i < outlines.size(); ++i) {
        append32(newLoca, quint32(newGlyf.size()));
        newGlyf.append(outlines.at(i));
        padTo4(newGlyf);
        const auto [advance, bearing] = metric(subset.glyphs.at(i));
        append16(newHmtx, advance);
        append16(newHmtx, bearing);
    }
    append32(newLoca, quint32(newGlyf.size()));
    const quint16 count = quint16(outlines.size());

    QByteArray newHead = head;
    put32(newHead, 8, 0); // checkSumAdjustment, set once the whole font is known
    put16(newHead, 50, 1);
    QByteArray newHhea = hhea;
    put16(newHhea, 34, count);
    QByteArray newMaxp = maxp;
    put16(newMaxp, 4, count);

    // Sorted by tag, as the table directory must be.
    std::vector<std::pair<QByteArray, QByteArray>> tables = {
        {"glyf", newGlyf}, {"head", newHead}, {"hhea", newHhea},
        {"hmtx", newHmtx}, {"loca", newLoca}, {"maxp", newMaxp},
    };
    std::sort(tables.begin(), tables.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    const quint16 tableCount = quint16(tables.size());
    // The selector is the exponent of the largest power of two not above the table count. With six
    // tables the loop stops at 2, since 2<<2 = 8 > 6; that gives a search range of 64 and a range
    // shift of 6*16 - 64 = 32.
    quint16 selector = 0;
    while ((2u << selector) <= tableCount)
        ++selector;
    const quint16 searchRange = quint16(16u << selector);
    QByteArray font;
    append32(font, 0x00010000);
    append16(font, tableCount);
    append16(font, searchRange);
    append16(font, selector);
    append16(font, quint16(tableCount * 16 - searchRange));
    // Table data begins after the 12-byte header and 16 bytes of directory entry per table. Each
    // offset then advances by the table's length rounded up to 4, matching the padding written
    // below.
    qsizetype offset = 12 + 16 * tableCount;
    qsizetype headAt = -1;
    for (const auto& [tag, data] : tables) {
        font.append(tag);
        append32(font, checksum(data));
        append32(font, quint32(offset));
        append32(font, quint32(data.size()));
        if (tag == "head")
            headAt = offset;
        offset += (data.size() + 3) / 4 * 4;
    }
    for (const auto& entry : tables) {
        font.append(entry.second);
        padTo4(font);
    }
    // The head's adjustment field is still 0 while the whole file is summed. The stored difference
    // makes the file's total checksum come out to the constant the TrueType format fixes.
    put32(font, headAt + 8, 0xB1B0AFBAu - checksum(font));
    subset.font = font;
    return subset;
}

} // namespace Report
