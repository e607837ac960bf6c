#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

namespace Report {

/// A TrueType font cut down to the glyphs a document uses, for embedding in a PDF.
struct TrueTypeSubset
{
    /// The font file; empty when the font has no TrueType outlines to cut (a CFF font) or
    /// its tables cannot be read.
    QByteArray font;
    /// The original glyph of each glyph of the subset: the glyphs asked for in their
    /// order, then the glyphs that composite ones among them are built of.
    QList<quint32> glyphs;
};

/// Cuts a font down to `glyphs`, renumbered in the order given (the caller keeps glyph 0,
/// the box for a missing character, first). `table` gives a table of the font by its tag
/// ("glyf"), empty when the font has none. The subset keeps the outlines and metrics a PDF
/// reader needs and nothing else: glyphs lose their hinting instructions.
TrueTypeSubset subsetTrueType(const std::function<QByteArray(const char* tag)>& table,
                              const QList<quint32>& glyphs);

} // namespace Report
