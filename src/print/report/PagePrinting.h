#pragma once

#include "ReportEngine.h"
#include "ReportPrinter.h"

#include <QPrinterInfo>
#include <QString>

#include <functional>

namespace Report {

/// The pages of a document for a job that goes through them in turn: their number and
/// each page on request. `page` may be called from a worker thread.
struct PageSource
{
    QString title;
    qsizetype count = 0;
    std::function<Page(qsizetype index)> page;
};

/// How a long job over pages is watched: told after each page, and asked between pages
/// whether to stop. Both are called on the job's thread.
struct PageJobControl
{
    std::function<void(qsizetype done, qsizetype total)> progress;
    std::function<bool()> stopped;
};

/// Writes the pages into the PDF file `path` page by page, replacing the file only with
/// the whole document (PdfStream). False with `error` when it failed, and false with an
/// empty `error` when it was stopped: the file then stays as it was.
bool writePdfPages(const PageSource& pages, const QString& path, const PageJobControl& control,
                   QString* error);

/// Prints the pages on `printer` page by page, one copy, without a dialog; where no
/// printer is installed (a null one) they go into a PDF in the program's files folder, as
/// printTo() does. A stopped job is cancelled at the printer (or leaves no file) and
/// reports Failed with an empty message.
PrintOutcome printPages(const PageSource& pages, const QPrinterInfo& printer,
                        const PageJobControl& control);

} // namespace Report
