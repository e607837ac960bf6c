#pragma once

#include "ReportEngine.h"

#include <QPainter>
#include <QString>

#include <memory>

class QIODevice;
class QPdfWriter;

namespace Report {

/// Paints pages into a PDF on an open device one at a time, as a report is laid out, so
/// that a document of any length is written in the memory of a page. Each page gets paper
/// of its own size. Works on any thread.
class PdfPageWriter
{
public:
    /// `title` names the document inside the PDF.
    PdfPageWriter(QIODevice& device, const QString& title);
    ~PdfPageWriter();
    PdfPageWriter(const PdfPageWriter&) = delete;
    PdfPageWriter& operator=(const PdfPageWriter&) = delete;

    /// Paints the page after the ones before; false with error() when the device refused
    /// it, after which nothing more is written.
    bool add(const Page& page);
    /// Pages written so far.
    qsizetype pages() const { return m_pages; }
    /// Ends the document; false with error() when its last bytes could not be written, or
    /// when no page came (emptyDocumentMessage()).
    bool finish();
    /// The system's reason for what failed.
    QString error() const { return m_error; }

private:
    bool fail();

    QIODevice& m_device;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    qsizetype m_pages = 0;
    bool m_failed = false;
    QString m_error;
};

} // namespace Report
