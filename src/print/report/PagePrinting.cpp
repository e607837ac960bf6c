/*
 * Sends a document's pages, fetched one at a time from a PageSource, either to a PDF file or to a
 * printer, so only the current page is held in memory. Both paths check the stop request before
 * each page and report progress after it. printPages saves a PDF in the program's files folder
 * when the printer info is null.
 */
#include "PagePrinting.h"

#include "ReportPainter.h"
#include "SysFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

using namespace Qt::Literals::StringLiterals;

namespace Report {

namespace {

bool stopRequested(const PageJobControl& control)
{
    // An unset stop function means the job is never stopped.
    return control.stopped && control.stopped();
}

void tell(const PageJobControl& control, qsizetype done, qsizetype total)
{
    if (control.progress)
        control.progress(done, total);
}

PrintOutcome failed(const QString& printer, const QString& message)
{
    PrintOutcome outcome;
    outcome.kind = PrintOutcome::Kind::Failed;
    outcome.printer = printer;
    outcome.message = message;
    return outcome;
}

/// Where no printer is installed: a PDF named after the document and the moment in the
/// program's files folder, a second one of the same second beside the first.
PrintOutcome saveInFilesFolder(const PageSource& pages, const PageJobControl& control)
{
    QString folder;
    try {
        // FilesFolder reports a missing folder by throwing; here that becomes a Failed outcome
        // with no printer name.
        folder = SysFolders::FilesFolder();
    } catch (const SysFolders::FolderError& error) {
        return failed({},
                      u"Принтер не установлен, а документ негде сохранить: "_s + error.message());
    }
    if (!QDir().mkpath(folder))
        return failed(
            {}, u"Принтер не установлен, а папку для документа создать не удалось:\r\n"_s + folder);
    const QDateTime now = QDateTime::currentDateTime();
    QString path = folder + documentFileName(pages.title, now);
    // Both names come from the same moment, so a clash gets a copy number inserted before the last
    // four characters (the extension for a ".pdf" name): "… (2).pdf", then "(3)" and so on until a
    // free name is found.
    for (int copy = 2; QFileInfo::exists(path); ++copy) {
        QString name = documentFileName(pages.title, now);
        name.insert(name.size() - 4, u" (%1)"_s.arg(copy));
        path = folder + name;
    }
    QString error;
    if (!writePdfPages(pages, path, control, &error))
        return failed({}, error);
    PrintOutcome outcome;
    outcome.kind = PrintOutcome::Kind::SavedPdf;
    outcome.path = path;
    return outcome;
}

} // namespace

bool writePdfPages(const PageSource& pages, const QString& path, const PageJobControl& control,
                   QString* error)
{
    if (error)
        error->clear();
    if (pages.count == 0) {
        if (error)
            *error = emptyDocumentMessage();
        return false;
    }
    PdfStream pdf(path, pages.title);
    for (qsizetype i = 0; i < pages.count; ++i) {
        // Stopped, the unfinished document never takes the file's place.
        if (stopRequested(control))
            return false;
        // Each page goes to the stream as its own one-page Prepared, so only that page is in
        // memory at a time.
        Prepared one;
        one.title = pages.title;
        one.pages.append(pages.page(i));
        if (!pdf.add(one)) {
            if (error)
                *error = pdf.error();
            return false;
        }
        tell(control, i + 1, pages.count);
    }
    if (!pdf.finish()) {
        if (error)
            *error = pdf.error();
        return false;
    }
    return true;
}

PrintOutcome printPages(const PageSource& pages, const QPrinterInfo& info,
                        const PageJobControl& control)
{
    if (pages.count == 0)
        return failed(info.printerName(), emptyDocumentMessage());
    if (info.isNull())
        return saveInFilesFolder(pages, control);
    const QString name = info.printerName();
    const QString cannot = u"Не удалось напечатать документ на принтере \""_s + name + u"\"."_s;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(pages.title);
    printer.setCopyCount(1);
    printer.setFullPage(true);
    // The first page is fetched before painting starts because its layout must be on the printer
    // before QPainter::begin opens the job; later pages set theirs before newPage().
    Page page = pages.page(0);
    printer.setPageLayout(pageLayout(page.size));
    QPainter painter;
    if (!painter.begin(&printer))
        return failed(name, cannot);
    // Report pixels to printer dots: at 600 dpi, with 96 report pixels to the inch (a pixel is 3/4
    // of a point), one pixel is 6.25 dots.
    const double scale = printer.resolution() / PixelsPerInch;
    for (qsizetype i = 0; i < pages.count; ++i) {
        if (stopRequested(control)) {
            // Aborting before ending the painter discards what was spooled; the empty message
            // marks a stop rather than a failure.
            printer.abort();
            painter.end();
            return failed(name, {});
        }
        if (i > 0) {
            page = pages.page(i);
            if (!printer.setPageLayout(pageLayout(page.size)) || !printer.newPage()) {
                printer.abort();
                painter.end();
                return failed(name, cannot);
            }
        }
        paintPage(painter, page, scale);
        tell(control, i + 1, pages.count);
    }
    // A failed page output may only show when the painter ends or in the printer's state, so both
    // are checked before Printed is reported.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return failed(name, cannot);
    PrintOutcome outcome;
    outcome.kind = PrintOutcome::Kind::Printed;
    outcome.printer = name;
    return outcome;
}

} // namespace Report
