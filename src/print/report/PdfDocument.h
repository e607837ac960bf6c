#pragma once

#include "ReportEngine.h"

#include <QString>

#include <memory>

class QIODevice;

namespace Report {

/// A PDF written onto an open device page by page, as the pages come. Texts stay text
/// (searchable and copyable): each font is embedded once, cut down to the glyphs the
/// document uses, and a line of text is one string of glyphs. Frames and lines are strokes,
/// the shared edges of a table's cells drawn once. Each page is written and compressed when
/// it is added; the writer keeps only where its objects begin and the glyphs in use, so a
/// document of any length takes the memory of one page. Every page gets paper of its own
/// size. Works on any thread.
class PdfDocument
{
public:
    /// `title` names the document inside the PDF. Nothing is written before the first page.
    PdfDocument(QIODevice& device, const QString& title);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    /// Writes the page after those before; false with error() when the device refused it,
    /// after which nothing more is written.
    bool addPage(const Page& page);
    /// Pages written so far.
    qsizetype pages() const;
    /// Writes the fonts and the index that end the document; false with error() when the
    /// device refused them, or when no page came (emptyDocumentMessage()).
    bool finish();
    /// The device's reason for what failed.
    QString error() const;

private:
    struct Writer;
    std::unique_ptr<Writer> d;
};

} // namespace Report
