/*
 * Sends prepared reports to a printer or, when there is no printer, saves them as a PDF in the
 * program's files folder, then tells the operator how it went. printTo paints each page at the
 * printer's resolution and gives each page its own paper layout. When the printer info is null, it
 * saves the document instead. PrintSpool runs several jobs as one. While toPrinter() holds, each
 * job is printed on its own. Otherwise every job is added to one PdfStream, which the first send
 * opens and finish closes. tellOutcome turns a PrintOutcome into a notice, an error or nothing.
 */
#include "ReportPrinter.h"

#include "Dialogs.h"
#include "ReportPainter.h"
#include "SysFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

using namespace Qt::Literals::StringLiterals;

namespace Report {

namespace {

PrintOutcome failed(const QString& printer, const QString& message)
{
    PrintOutcome outcome;
    outcome.kind = PrintOutcome::Kind::Failed;
    outcome.printer = printer;
    outcome.message = message;
    return outcome;
}

/// A new file in the program's files folder for a document without a printer, named after
/// the document and the moment; a second one of the same second goes beside the first.
/// Empty, with `failure` telling why, when the folder cannot be had.
QString newFileInFilesFolder(const QString& title, PrintOutcome& failure)
{
    QString folder;
    try {
        folder = SysFolders::FilesFolder();
    } catch (const SysFolders::FolderError& error) {
        failure =
            failed({}, u"Принтер не установлен, а документ негде сохранить: "_s + error.message());
        return {};
    }
    if (!QDir().mkpath(folder)) {
        failure = failed(
            {}, u"Принтер не установлен, а папку для документа создать не удалось:\r\n"_s + folder);
        return {};
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The moment is read once, so every candidate shares one base name; copies count from 2,
    // giving names such as "Name … (2).pdf", then "(3)".
    QString path = folder + documentFileName(title, now);
    for (int copy = 2; QFileInfo::exists(path); ++copy) {
        QString name = documentFileName(title, now);
        // The number goes just before the four characters of ".pdf", which documentFileName always
        // ends with.
        name.insert(name.size() - 4, u" (%1)"_s.arg(copy));
        path = folder + name;
    }
    return path;
}

PrintOutcome saveInFilesFolder(const Prepared& report)
{
    PrintOutcome outcome;
    const QString path = newFileInFilesFolder(report.title, outcome);
    if (path.isEmpty())
        return outcome;
    QString error;
    if (!writePdf(report, path, &error))
        return failed({}, error);
    outcome.kind = PrintOutcome::Kind::SavedPdf;
    outcome.path = path;
    return outcome;
}

} // namespace

QString documentFileName(const QString& title, const QDateTime& when)
{
    // A blank title becomes "Документ". Control characters and each listed character are replaced
    // by '_' so the title can be part of a file name.
    QString name = title.trimmed().isEmpty() ? u"Документ"_s : title.trimmed();
    for (QChar& ch : name) {
        if (ch < u' ' || QStringView(u"/\\:*?\"<>|").contains(ch))
            ch = u'_';
    }
    return name + u' ' + when.toString(u"yyyy-MM-dd HH-mm-ss"_s) + u".pdf"_s;
}

PrintOutcome printTo(const Prepared& report, const QPrinterInfo& info)
{
    // No blank sheet and no empty file stand for a document.
    if (report.pages.isEmpty())
        return failed(info.printerName(), emptyDocumentMessage());
    if (info.isNull())
        return saveInFilesFolder(report);
    const QString name = info.printerName();
    // setFullPage makes the painter's origin the paper's corner, because pageLayout gives no
    // margins and each page lays out its own.
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(report.title);
    printer.setCopyCount(1);
    printer.setFullPage(true);
    printer.setPageLayout(
        pageLayout(report.pages.isEmpty() ? a4Page() : report.pages.first().size));
    const QString cannot = u"Не удалось напечатать документ на принтере \""_s + name + u"\"."_s;
    QPainter painter;
    if (!painter.begin(&printer))
        return failed(name, cannot);
    // Device pixels per report pixel: a 600 dpi printer gives 600 / 96 = 6.25.
    const double scale = printer.resolution() / PixelsPerInch;
    for (qsizetype i = 0; i < report.pages.size(); ++i) {
        // Each page after the first sets its own layout before its sheet starts, so portrait and
        // landscape pages can share one job.
        if (i > 0 &&
            (!printer.setPageLayout(pageLayout(report.pages.at(i).size)) || !printer.newPage())) {
            // Aborting drops the pages already sent rather than printing part of the document.
            printer.abort();
            painter.end();
            return failed(name, cannot);
        }
        paintPage(painter, report.pages.at(i), scale);
    }
    // A painter can end without complaint while the printer itself reports an error, so both are
    // checked.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return failed(name, cannot);
    PrintOutcome outcome;
    outcome.kind = PrintOutcome::Kind::Printed;
    outcome.printer = name;
    return outcome;
}

PrintOutcome printToDefault(const Prepared& report)
{
    return printTo(report, QPrinterInfo::defaultPrinter());
}

PrintSpool::PrintSpool(const QString& title, const QPrinterInfo& printer)
    : m_printer(printer)
    , m_title(title)
{
    // The spool starts as a success, so finishing a run in which every job printed returns Printed
    // for this printer.
    m_last.kind = PrintOutcome::Kind::Printed;
    m_last.printer = printer.printerName();
}

PrintSpool::~PrintSpool() = default;

bool PrintSpool::send(const Prepared& job)
{
    ++m_jobs;
    if (toPrinter()) {
        m_last = printTo(job, m_printer);
        return m_last.kind == PrintOutcome::Kind::Printed;
    }
    // Once the folder or the PDF has failed, later jobs do nothing, and the first message is kept
    // for finish.
    if (m_last.kind == PrintOutcome::Kind::Failed)
        return false;
    if (!m_pdf) {
        // On failure this writes the reason into m_last.
        m_path = newFileInFilesFolder(m_title, m_last);
        if (m_path.isEmpty())
            return false;
        m_pdf = std::make_unique<PdfStream>(m_path, m_title);
    }
    if (!m_pdf->add(job)) {
        m_last = failed({}, m_pdf->error());
        return false;
    }
    return true;
}

PrintOutcome PrintSpool::finish()
{
    if (m_pdf && m_last.kind != PrintOutcome::Kind::Failed) {
        if (m_pdf->pages() == 0) {
            // Jobs without a page leave no empty file behind.
            m_pdf.reset();
            return m_last;
        }
        if (m_pdf->finish()) {
            m_last.kind = PrintOutcome::Kind::SavedPdf;
            m_last.path = m_path;
        } else {
            m_last = failed({}, m_pdf->error());
        }
    }
    // Resetting an unfinished stream cancels its file, so after a failure the old file stays as it
    // was.
    m_pdf.reset();
    return m_last;
}

void tellOutcome(const PrintOutcome& outcome)
{
    switch (outcome.kind) {
    case PrintOutcome::Kind::Printed:
        return;
    case PrintOutcome::Kind::SavedPdf:
        Dialogs::current().notice(u"Принтер не установлен. Документ сохранен в файл:\r\n"_s +
                                  outcome.path);
        return;
    case PrintOutcome::Kind::Failed:
        Dialogs::current().error(outcome.message);
        return;
    }
}

} // namespace Report
