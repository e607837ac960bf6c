/*
 * Drives a QPdfWriter through one QPainter that stays open across all pages. The first add() sets
 * the page layout and then begins painting. Each later add() switches the layout and starts a new
 * page. finish() ends the painter, which writes the last bytes of the file. Any failure sets
 * m_failed, and from then on add() and finish() return false without touching the device again.
 */
#include "PdfPageWriter.h"

#include "ReportPainter.h"

#include <QIODevice>
#include <QPdfWriter>

using namespace Qt::Literals::StringLiterals;

namespace Report {

PdfPageWriter::PdfPageWriter(QIODevice& device, const QString& title)
    : m_device(device)
    , m_writer(std::make_unique<QPdfWriter>(&device))
{
    m_writer->setTitle(title);
    m_writer->setCreator(u"Орбелон"_s);
}

PdfPageWriter::~PdfPageWriter()
{
    if (m_painter.isActive())
        m_painter.end();
}

bool PdfPageWriter::fail()
{
    m_failed = true;
    // The reason is taken from the device, so a refusal by QPdfWriter itself, with no device
    // error, leaves whatever the device last reported.
    m_error = m_device.errorString();
    return false;
}

bool PdfPageWriter::add(const Page& page)
{
    if (m_failed)
        return false;
    if (m_pages == 0) {
        // The writer's first page takes the layout set before painting begins.
        m_writer->setPageLayout(pageLayout(page.size));
        if (!m_painter.begin(m_writer.get()))
            return fail();
    } else if (!m_writer->setPageLayout(pageLayout(page.size)) || !m_writer->newPage()) {
        return fail();
    }
    // Report pixels are scaled to the writer's resolution, so a page keeps its real size whatever
    // resolution the writer uses.
    paintPage(m_painter, page, m_writer->resolution() / PixelsPerInch);
    ++m_pages;
    return true;
}

bool PdfPageWriter::finish()
{
    if (m_failed)
        return false;
    if (m_pages == 0) {
        m_failed = true;
        m_error = emptyDocumentMessage();
        return false;
    }
    if (!m_painter.end())
        return fail();
    return true;
}

} // namespace Report
