/*
 * Qt Test cases that check how prepared reports leave the program: PDF files written whole or as a
 * stream, printing with and without a printer, and the preview window's page turning, zoom, saving
 * and background preparation. Most cases build a ListReport or small Templates, run prepare to get
 * pages, send them out, then read the result back with pdfPages, pdfPageSizes and pdfText. A
 * FakeDialogs made inside a case records the notices, questions and save prompts the code would
 * show, and hands out the file names and answers queued on it in order. init gives every case a
 * fresh temporary folder, and cases that save into the program's files folder delete that folder
 * before they end.
 */
#include "FakeDialogs.h"
#include "PagePrinting.h"
#include "PdfText.h"
#include "Preview.h"
#include "ReportData.h"
#include "ReportPainter.h"
#include "ReportPrinter.h"
#include "SysFolders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>

using namespace Qt::Literals::StringLiterals;
using namespace Report;

namespace {

/// A list of `count` numbered payers, 30 px a row, with a page footer: several pages.
struct ListReport
{
    // Fills a one-column table with rows numbered from 1 to count and binds it as "Rows". The
    // MasterData band then repeats once per row because its dataSet names that same binding. With
    // count 0 the table is empty and the band never repeats.
    explicit ListReport(int count)
        : data({u"Name"_s})
        , report(u"Список плательщиков"_s)
    {
        for (int i = 1; i <= count; ++i)
            data.addRow({u"Плательщик №%1"_s.arg(i)});
        // The binding name has to match the band's dataSet below and the "Rows." prefix inside the
        // memo text, or the field cannot be filled.
        report.bind(u"Rows"_s, &data);
        report.addBand(BandKind::ReportTitle, 40);
        report.addText(u"Title_Memo"_s, {40, 0, 700, 30}, u"Список плательщиков за услуги"_s);
        report.addBand(BandKind::MasterData, 30).dataSet = u"Rows"_s;
        // For row 1 this text becomes "1. Плательщик №1": the line number, a dot, then the Name
        // field. The cases search the PDF text for exactly that form.
        report.addText(u"Name_Memo"_s, {40, 0, 400, 28}, u"[LINE#]. [Rows.\"Name\"]"_s).frame =
            Side::All;
        report.addBand(BandKind::PageFooter, 20);
        // The footer repeats on every page, and [PAGE#] gives the page number from 1.
        // pdfHoldsEveryPage expects page N to contain "страница: N".
        report.addText(u"Page_Memo"_s, {600, 0, 150, 18}, u"страница: [PAGE#]"_s);
    }

    // Declared before report because report keeps &data. Members are built in declaration order
    // and destroyed in reverse, so the table exists for the whole life of the template.
    TableData data;
    Template report;
};

} // namespace

// QTEST_MAIN runs each private slot as one test case in declaration order, calling init before
// each.
class TestReportOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void pdfHoldsEveryPage();
    void pdfFailureIsReported();
    void pdfPagesKeepTheirSize();
    void pdfStreamWritesDocumentsInTurn();
    void withoutPrinterTheDocumentGoesIntoAFile();
    void previewTurnsPagesAndZooms();
    void previewSavesPdf();
    void pagesComeAsTheyAreReady();
    void previewShowsPagesWhilePreparing();
    void previewWritesAndStopsOffItsThread();
    void pageJobsStopBetweenPages();
    void previewPrintsOnTheDefaultPrinter();

private:
    // Replaced in every init, so each case writes into its own empty folder. Replacing the pointer
    // destroys the previous QTemporaryDir, which removes that folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestReportOutput::initTestCase()
{
    // Points QStandardPaths at test-only locations for the whole run, so nothing is written where
    // a real user's data lives.
    QStandardPaths::setTestModeEnabled(true);
}

void TestReportOutput::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestReportOutput::pdfHoldsEveryPage()
{
    // With 30 px rows, 70 payers cannot fit on one page, and the check below makes sure the
    // multi-page path is really exercised.
    ListReport list(70);
    const Prepared prepared = prepare(list.report);
    QVERIFY(prepared.pages.size() >= 2);
    const QString path = m_dir->filePath(u"Список.pdf"_s);
    QString error;
    QVERIFY2(writePdf(prepared, path, &error), qPrintable(error));
    QCOMPARE(pdfPages(path), int(prepared.pages.size()));
    // pdfText separates pages with form feeds. SkipEmptyParts drops any empty piece, such as one
    // after a final feed, so that piece count equals page count.
    const QStringList pages = pdfText(path).split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), prepared.pages.size());
    QVERIFY(pages.first().contains(u"Список плательщиков за услуги"_s));
    QVERIFY(pages.first().contains(u"1. Плательщик №1"_s));
    QVERIFY(pages.last().contains(u"70. Плательщик №70"_s));
    for (qsizetype p = 0; p < pages.size(); ++p)
        QVERIFY2(pages.at(p).contains(u"страница: %1"_s.arg(p + 1)), qPrintable(pages.at(p)));
}

void TestReportOutput::pdfFailureIsReported()
{
    ListReport list(3);
    const Prepared prepared = prepare(list.report);
    // A folder that does not exist, and a folder standing where the file should go.
    for (const QString& path : {m_dir->filePath(u"нет/файл.pdf"_s), m_dir->path()}) {
        QString error;
        QVERIFY(!writePdf(prepared, path, &error));
        QVERIFY2(error.startsWith(u"Не удалось записать файл\r\n"_s + path + u"\r\n"_s),
                 qPrintable(error));
    }
    // A document without a page is refused, on paper and in a file, and no file is left.
    const QString empty = m_dir->filePath(u"пусто.pdf"_s);
    QString error;
    // A default Prepared has no pages. Writing it must fail before any file is created, which the
    // exists check below confirms.
    QVERIFY(!writePdf(Prepared(), empty, &error));
    QVERIFY2(error.contains(emptyDocumentMessage()), qPrintable(error));
    QVERIFY(!QFileInfo::exists(empty));
    // A null QPrinterInfo means no printer. An empty document must still be refused with the same
    // message rather than being saved to a file.
    const PrintOutcome none = printTo(Prepared(), QPrinterInfo());
    QCOMPARE(none.kind, PrintOutcome::Kind::Failed);
    QCOMPARE(none.message, emptyDocumentMessage());

    // An existing file is replaced only by a complete document.
    const QString existing = m_dir->filePath(u"old.pdf"_s);
    // The three-row list fits on one page, so a complete write gives a file of exactly one page.
    QVERIFY(writePdf(prepared, existing));
    QCOMPARE(pdfPages(existing), 1);
}

void TestReportOutput::pdfPagesKeepTheirSize()
{
    // A landscape list between two portrait forms, in one job.
    Template portrait(u"Форма"_s);
    portrait.addBand(BandKind::ReportTitle, 40);
    portrait.addText(u"Title_Memo"_s, {40, 0, 700, 30}, u"Книжная"_s);
    Template landscape(u"Список"_s);
    // transposed swaps width and height, which makes this template's page landscape while the
    // other template keeps A4 portrait.
    landscape.pageSize = a4Page().transposed();
    landscape.addBand(BandKind::ReportTitle, 40);
    // x = 900 is past the right edge of the portrait page. The text survives only if the landscape
    // page keeps its own wider size in the file.
    landscape.addText(u"Title_Memo"_s, {900, 0, 200, 30}, u"Альбомная"_s);
    CompositeReport job;
    job.add(&portrait);
    job.add(&landscape);
    // The same template added twice is prepared twice, giving three pages in the order added.
    job.add(&portrait);
    const QString path = m_dir->filePath(u"листы.pdf"_s);
    QVERIFY(writePdf(job.prepare(), path));
    // Sizes are in PDF points, width by height. A4 portrait is 595 x 842, and the middle page must
    // come out swapped.
    QCOMPARE(pdfPageSizes(path), (QStringList{u"595 x 842"_s, u"842 x 595"_s, u"595 x 842"_s}));
    // The text at the landscape page's right is on the page, not cut off.
    QVERIFY(pdfText(path).split(u'\f').at(1).contains(u"Альбомная"_s));
}

void TestReportOutput::pdfStreamWritesDocumentsInTurn()
{
    ListReport three(3);
    ListReport seventy(70);
    const Prepared first = prepare(three.report);
    const Prepared second = prepare(seventy.report);
    const QString path = m_dir->filePath(u"поток.pdf"_s);
    QVERIFY(writePdf(first, path));
    // Byte snapshot of the finished first file, taken so the unfinished streams below can be shown
    // to leave it untouched. If the open fails, the snapshot is an empty array.
    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // Left unfinished, or with nothing in it, the stream leaves the old file alone.
    {
        // Destroyed without finish: the old file must stay as it was, so pages are not written
        // over the target before finish succeeds.
        PdfStream stream(path, u"Поток"_s);
        QVERIFY(stream.add(second));
    }
    {
        PdfStream stream(path, u"Поток"_s);
        // Adding an empty document is accepted, but finish refuses a stream that holds no page at
        // all.
        QVERIFY(stream.add(Prepared()));
        QVERIFY(!stream.finish());
        QCOMPARE(stream.error(), emptyDocumentMessage());
    }
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), before);
    old.close();

    // Finished, it holds every document's pages in the order they came.
    PdfStream stream(path, u"Поток"_s);
    QVERIFY(stream.add(second));
    QVERIFY(stream.add(first));
    QVERIFY2(stream.finish(), qPrintable(stream.error()));
    // pages() counts every page added across documents. Here that is the 70-row list's pages plus
    // the one page of the three-row list.
    QCOMPARE(stream.pages(), second.pages.size() + first.pages.size());
    const QStringList pages = pdfText(path).split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), stream.pages());
    // The last page of the first-added document sits at index second.pages.size() - 1. For
    // example, if the 70-row list made 3 pages, its last row is on index 2 and the three-row list
    // begins on index 3.
    QVERIFY(pages.at(second.pages.size() - 1).contains(u"70. Плательщик №70"_s));
    QVERIFY(pages.last().contains(u"3. Плательщик №3"_s));

    // A place it cannot write to is told at the first document, and nothing follows.
    PdfStream nowhere(m_dir->filePath(u"нет/поток.pdf"_s), u"Поток"_s);
    QVERIFY(!nowhere.add(first));
    QVERIFY2(nowhere.error().startsWith(u"Не удалось записать файл"_s),
             qPrintable(nowhere.error()));
    QVERIFY(!nowhere.add(first));
    QVERIFY(!nowhere.finish());
}

void TestReportOutput::withoutPrinterTheDocumentGoesIntoAFile()
{
    ListReport list(3);
    const Prepared prepared = prepare(list.report);
    FakeDialogs dialogs;
    // With no printer both calls save a PDF instead. The second call, made within the same second,
    // must get a different path.
    const PrintOutcome first = printTo(prepared, QPrinterInfo());
    const PrintOutcome second = printTo(prepared, QPrinterInfo());
    QCOMPARE(first.kind, PrintOutcome::Kind::SavedPdf);
    QCOMPARE(second.kind, PrintOutcome::Kind::SavedPdf);
    // In the program's files folder, named after the document and the time; a second
    // document of the same second does not replace the first.
    QCOMPARE(QFileInfo(first.path).absolutePath() + u'/', SysFolders::FilesFolder());
    // The document title is followed by the timestamp, whose year begins with "20".
    QVERIFY2(QFileInfo(first.path).fileName().startsWith(u"Список плательщиков 20"_s),
             qPrintable(first.path));
    QVERIFY(first.path != second.path);
    QCOMPARE(pdfPages(first.path), 1);
    QVERIFY(pdfText(first.path).contains(u"3. Плательщик №3"_s));
    // tellOutcome reports a SavedPdf outcome with a notice that names the printer situation and
    // the saved path.
    tellOutcome(first);
    QCOMPARE(dialogs.texts(FakeDialogs::Kind::Notice),
             QStringList{u"Принтер не установлен. Документ сохранен в файл:\r\n"_s + first.path});

    // Characters a file name cannot hold are replaced.
    QCOMPARE(documentFileName(u"Акт: 1/2"_s, QDateTime(QDate(2026, 12, 9), QTime(8, 5, 3))),
             u"Акт_ 1_2 2026-12-09 08-05-03.pdf"_s);
    // Deletes what this case saved into the program's files folder.
    QVERIFY(QDir(SysFolders::FilesFolder()).removeRecursively());
}

void TestReportOutput::previewTurnsPagesAndZooms()
{
    ListReport list(70);
    Prepared prepared = prepare(list.report);
    const int pages = int(prepared.pages.size());
    TPreview_Form preview(std::move(prepared));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto* label = preview.findChild<QLabel*>(u"Page_Label"_s);
    QCOMPARE(label->text(), u"Страница 1 из %1"_s.arg(pages));
    // On the first page the previous-page button is disabled, and the label counts pages from 1.
    QVERIFY(!preview.findChild<QToolButton*>(u"PriorPage_BBtn"_s)->isEnabled());

    // The keys reach the preview whichever control has the focus.
    preview.findChild<QPushButton*>(u"Close_BBtn"_s)->setFocus();
    QTest::keyClick(&preview, Qt::Key_PageDown);
    QCOMPARE(preview.currentPage(), 1);
    QTest::keyClick(&preview, Qt::Key_End);
    QCOMPARE(preview.currentPage(), pages - 1);
    // PageDown on the last page is ignored: the index is clamped at pages - 1 and the next-page
    // button is disabled.
    QTest::keyClick(&preview, Qt::Key_PageDown);
    QCOMPARE(preview.currentPage(), pages - 1);
    QVERIFY(!preview.findChild<QToolButton*>(u"NextPage_BBtn"_s)->isEnabled());
    QTest::keyClick(&preview, Qt::Key_PageUp);
    QCOMPARE(preview.currentPage(), pages - 2);
    QTest::keyClick(&preview, Qt::Key_Home);
    QCOMPARE(label->text(), u"Страница 1 из %1"_s.arg(pages));

    auto* zoom = preview.findChild<QLabel*>(u"Zoom_Label"_s);
    QCOMPARE(zoom->text(), u"100 %"_s);
    // Each Ctrl+Plus or Ctrl+Minus moves zoom by 25 points. The sequence goes 100 → 125 → 100 → 75
    // → 50.
    QTest::keyClick(&preview, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(zoom->text(), u"125 %"_s);
    QTest::keyClick(&preview, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(&preview, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(zoom->text(), u"75 %"_s);
    // From a zoom at which the whole page shows, so that the scroll bar comes with the fit.
    QTest::keyClick(&preview, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(zoom->text(), u"50 %"_s);
    auto* view = preview.findChild<QWidget*>(u"Page_View"_s);
    const int width50 = view->width();
    // Fit-to-width widens the page view beyond its 50 % width.
    preview.findChild<QToolButton*>(u"FitWidth_BBtn"_s)->click();
    QVERIFY(view->width() > width50);
    // The page fits the width: nothing to scroll sideways.
    QCoreApplication::processEvents();
    QCOMPARE(preview.findChild<QScrollArea*>(u"Page_SB"_s)->horizontalScrollBar()->maximum(), 0);

    // Escape closes the preview, so it is no longer visible.
    QTest::keyClick(&preview, Qt::Key_Escape);
    QVERIFY(!preview.isVisible());
}

void TestReportOutput::previewSavesPdf()
{
    ListReport list(70);
    Prepared prepared = prepare(list.report);
    const int pages = int(prepared.pages.size());
    TPreview_Form preview(std::move(prepared));
    FakeDialogs dialogs;
    const QString path = m_dir->filePath(u"список"_s);
    // Queued names are handed to save dialogs one at a time in order.
    dialogs.fileNames << path << QString();
    // The name has no extension, so the file is written as path + ".pdf", and the notice names
    // that full path.
    preview.findChild<QPushButton*>(u"SavePdf_BBtn"_s)->click();
    // A name without an extension gets ".pdf".
    QCOMPARE(pdfPages(path + u".pdf"_s), pages);
    QCOMPARE(dialogs.texts(FakeDialogs::Kind::Notice),
             QStringList{u"Документ сохранен в файл:\r\n"_s + path + u".pdf"_s});
    // The name the extension was added to exists now: replacing it is asked first.
    dialogs.clear();
    dialogs.fileNames << path;
    // A false answer declines the replace question, so nothing is written and no notice follows.
    dialogs.answers << false;
    preview.findChild<QPushButton*>(u"SavePdf_BBtn"_s)->click();
    QCOMPARE(
        dialogs.texts(FakeDialogs::Kind::Question),
        QStringList{u"Файл с именем:\r\n"_s + path + u".pdf\r\nуже существует. Заменить его?"_s});
    QCOMPARE(dialogs.texts(FakeDialogs::Kind::Notice), QStringList());

    // Cancelling the dialog writes nothing and says nothing.
    dialogs.clear();
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // Ctrl+S opens the save dialog. With no name queued it is cancelled, so the only message
    // recorded is the dialog itself with its caption.
    QTest::keyClick(&preview, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages.first().kind, FakeDialogs::Kind::SaveFile);
    QCOMPARE(dialogs.messages.first().text, u"Сохранить как PDF"_s);
}

void TestReportOutput::pagesComeAsTheyAreReady()
{
    // 200 rows give more than three pages, enough room for the stop check below to cut preparation
    // short.
    ListReport list(200);
    const Prepared whole = prepare(list.report);
    QVERIFY(whole.pages.size() > 3);
    PrepareOptions options;
    QStringList ready;
    // Called once per finished page, in order. Reading the footer shows both the count of calls
    // and that page numbers run from 1 up to the last.
    options.pageReady = [&](const Page& page) {
        ready << page.find(u"Page_Memo")->text();
    };
    const Prepared again = prepare(list.report, options);
    QCOMPARE(again.pages.size(), whole.pages.size());
    QCOMPARE(ready.size(), whole.pages.size());
    QCOMPARE(ready.first(), u"страница: 1"_s);
    QCOMPARE(ready.last(), u"страница: %1"_s.arg(whole.pages.size()));
    // Asked to stop, it stops where it stands.
    ready.clear();
    // ready reaches 2 after the second page is reported. The page already begun is still finished,
    // so preparation stops with 3 pages instead of the full count.
    options.cancelled = [&] {
        return ready.size() >= 2;
    };
    QCOMPARE(prepare(list.report, options).pages.size(), 3);
}

void TestReportOutput::previewShowsPagesWhilePreparing()
{
    FakeDialogs dialogs;
    ListReport list(200);
    int pagesShown = -1;
    bool readyAtTheEnd = false;
    bool printWhilePreparing = true;
    bool progressShown = false;
    bool openAfterStoppedSave = false;
    QString label;
    QStringList squeezed;
    QString error;
    // The preparation runs on a thread of its own: it waits after its first page until the
    // window has been looked at, then goes on.
    QSemaphore looked;
    // Polls every 5 ms for the modal preview that showPreparing opens, and acts on it from the
    // window's thread.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* preview = qobject_cast<TPreview_Form*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        // First stage, once the first page arrives: record the controls' state while preparation
        // is still running, then release the preparation thread.
        if (pagesShown < 0 && preview->pageCount() > 0) {
            pagesShown = int(preview->pageCount());
            printWhilePreparing = preview->findChild<QPushButton*>(u"Print_BBtn"_s)->isEnabled();
            label = preview->findChild<QLabel*>(u"Page_Label"_s)->text();
            progressShown = preview->findChild<QWidget*>(u"Progress_Panel"_s)->isVisible();
            // The longer label of a preparation leaves the tools their captions.
            preview->layout()->activate();
            // Lists every visible button or label narrower than its size hint, meaning its caption
            // would be cut off. The expected list is empty.
            for (QWidget* tool : preview->findChildren<QWidget*>()) {
                if ((qobject_cast<QAbstractButton*>(tool) || qobject_cast<QLabel*>(tool)) &&
                    tool->isVisible() && tool->width() < tool->sizeHint().width())
                    squeezed << tool->objectName();
            }
            looked.release();
        } else if (pagesShown > 0 && !preview->isPreparing() && !readyAtTheEnd) {
            readyAtTheEnd = preview->findChild<QPushButton*>(u"Print_BBtn"_s)->isEnabled() &&
                            preview->pageCount() > 3 && preview->page(0).find(u"Title_Memo") &&
                            !preview->findChild<QWidget*>(u"Progress_Panel"_s)->isVisible();
            // Saving it stopped midway leaves the prepared preview open.
            dialogs.fileNames << m_dir->filePath(u"остановлен.pdf"_s);
            // A zero timer fires only when control returns to an event loop, which here is inside
            // the save below. That is how the Stop click lands while the save is running.
            QTimer::singleShot(0, preview, [preview] {
                preview->findChild<QPushButton*>(u"Stop_BBtn"_s)->click();
            });
            preview->SavePdf_BBtnClick();
            openAfterStoppedSave = preview->isVisible() && preview->pageCount() > 3;
            // Closing the window makes showPreparing return.
            preview->reject();
        }
    });
    watch.start();
    // showPreparing runs the given function off the window's thread, with options whose pageReady
    // feeds pages to the window. The wrapper below passes each page on, then blocks after the
    // first one until the watcher has looked.
    const bool shown = TPreview_Form::showPreparing(
        u"Список плательщиков"_s,
        [&](const PrepareOptions& options, QString*) -> std::optional<Prepared> {
            PrepareOptions watched = options;
            int laid = 0;
            watched.pageReady = [&](const Page& page) {
                options.pageReady(page);
                if (++laid == 1)
                    looked.acquire();
            };
            return prepare(list.report, watched);
        },
        nullptr, &error);
    QVERIFY(shown);
    QVERIFY(readyAtTheEnd);
    QVERIFY(openAfterStoppedSave);
    QCOMPARE(dialogs.texts(FakeDialogs::Kind::Error), QStringList());
    // Only one page was out when the watcher looked, because preparation was held after that page.
    QCOMPARE(pagesShown, 1);
    QVERIFY(!printWhilePreparing);
    QVERIFY(progressShown);
    // While preparing, the label counts only the pages ready so far and adds a preparing note.
    QCOMPARE(label, u"Страница 1 из 1 (подготовка ...)"_s);
    QCOMPARE(squeezed, QStringList());
    watch.stop();
    watch.disconnect();

    // Closed while it prepares, whether its first page is out or it is still reading: the
    // window stays until the preparation has stopped, and it stops there.
    for (const bool beforeFirstPage : {false, true}) {
        QSemaphore mayGoOn;
        std::atomic<int> laid = 0;
        bool openWhileStopping = false;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* preview = qobject_cast<TPreview_Form*>(QApplication::activeModalWidget());
            // The "closed" property marks a window already handled, so Close is clicked only once
            // per run.
            if (!preview || !preview->isVisible() || preview->property("closed").toBool())
                return;
            if (!beforeFirstPage && preview->pageCount() == 0)
                return;
            preview->setProperty("closed", true);
            preview->findChild<QPushButton*>(u"Close_BBtn"_s)->click();
            // Right after Close, the window must still be open and showing the stopping label. It
            // closes only once preparation has actually stopped.
            openWhileStopping =
                preview->isVisible() &&
                preview->findChild<QLabel*>(u"Progress_Label"_s)->text() == u"Остановка ..."_s;
            mayGoOn.release();
        });
        watch.start();
        QVERIFY(TPreview_Form::showPreparing(
            u"Список"_s,
            [&](const PrepareOptions& options, QString*) -> std::optional<Prepared> {
                // The reading before the first row, which no row check interrupts.
                if (beforeFirstPage)
                    mayGoOn.acquire();
                PrepareOptions watched = options;
                watched.pageReady = [&](const Page& page) {
                    options.pageReady(page);
                    // laid is atomic because it is written on the preparation thread and read on
                    // this one after showPreparing returns.
                    if (++laid == 1 && !beforeFirstPage)
                        mayGoOn.acquire();
                };
                return prepare(list.report, watched);
            },
            nullptr, &error));
        watch.stop();
        watch.disconnect();
        QVERIFY(openWhileStopping);
        // The page in hand is finished, no more.
        QVERIFY(laid <= (beforeFirstPage ? 1 : 2));
    }

    // When the preparing function returns nullopt, showPreparing returns false and passes the
    // function's failure text out through error.
    QVERIFY(!TPreview_Form::showPreparing(
        u"Список"_s,
        [](const PrepareOptions&, QString* failure) -> std::optional<Prepared> {
            *failure = u"нет данных"_s;
            return std::nullopt;
        },
        nullptr, &error));
    QCOMPARE(error, u"нет данных"_s);
}

void TestReportOutput::previewWritesAndStopsOffItsThread()
{
    FakeDialogs dialogs;
    // 3000 rows make writing long enough that the zero timers below fire while it is still
    // running.
    ListReport list(3000);
    Prepared prepared = prepare(list.report);
    const int pages = int(prepared.pages.size());
    TPreview_Form preview(std::move(prepared));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const QString path = m_dir->filePath(u"длинный.pdf"_s);

    // Stopped midway: the file is not made, nothing is said, and the window stays.
    dialogs.fileNames << path;
    bool busy = false;
    // Runs inside the save's event loop. It checks that the window shows it is busy, then clicks
    // Stop.
    QTimer::singleShot(0, &preview, [&] {
        busy = preview.isBusy() &&
               !preview.findChild<QPushButton*>(u"SavePdf_BBtn"_s)->isEnabled() &&
               preview.findChild<QWidget*>(u"Progress_Panel"_s)->isVisible();
        preview.findChild<QPushButton*>(u"Stop_BBtn"_s)->click();
    });
    preview.findChild<QPushButton*>(u"SavePdf_BBtn"_s)->click();
    QVERIFY(busy);
    QVERIFY(!QFileInfo::exists(path));
    // Only the save dialog was recorded: a stopped save gives neither a notice nor an error.
    QCOMPARE(dialogs.messages.size(), 1); // the file dialog only
    QVERIFY(preview.isVisible());
    QVERIFY(!preview.isBusy());
    QVERIFY(!preview.findChild<QWidget*>(u"Progress_Panel"_s)->isVisible());

    // Esc while it writes closes the window once the writing has stopped.
    dialogs.clear();
    dialogs.fileNames << path;
    bool openWhileStopping = false;
    // Escape during writing must first stop the writing. Right after the key press, the window is
    // still visible.
    QTimer::singleShot(0, &preview, [&] {
        QTest::keyClick(&preview, Qt::Key_Escape);
        openWhileStopping = preview.isVisible();
    });
    preview.findChild<QPushButton*>(u"SavePdf_BBtn"_s)->click();
    QVERIFY(openWhileStopping);
    QVERIFY(!preview.isVisible());
    QVERIFY(!QFileInfo::exists(path));

    // Left alone, it writes every page and says where.
    dialogs.clear();
    dialogs.fileNames << path;
    // Escape hid the window in the step above, so it is shown again before the full save.
    preview.show();
    preview.findChild<QPushButton*>(u"SavePdf_BBtn"_s)->click();
    QCOMPARE(pdfPages(path), pages);
    QCOMPARE(dialogs.texts(FakeDialogs::Kind::Notice),
             QStringList{u"Документ сохранен в файл:\r\n"_s + path});
}

void TestReportOutput::pageJobsStopBetweenPages()
{
    ListReport list(300);
    const Prepared prepared = prepare(list.report);
    // PageSource hands out pages on demand by index, and count says how many there are.
    PageSource source;
    source.title = prepared.title;
    source.count = prepared.pages.size();
    source.page = [&](qsizetype index) {
        return prepared.pages.at(index);
    };
    QList<qsizetype> told;
    PageJobControl control;
    // Called with done running from 1 up to total as pages are written.
    control.progress = [&](qsizetype done, qsizetype total) {
        QCOMPARE(total, source.count);
        told << done;
    };
    control.stopped = [&] {
        return told.size() >= 2;
    };
    const QString path = m_dir->filePath(u"остановлен.pdf"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    // Starting with "?" shows that a stopped write clears error to empty rather than leaving it
    // unset.
    QString error = u"?"_s;
    QVERIFY(!writePdfPages(source, path, control, &error));
    QCOMPARE(error, QString());
    // Stopped after two pages. The existing file keeps its old three bytes.
    QCOMPARE(told, (QList<qsizetype>{1, 2}));
    // The file before stays as it was.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    old.close();

    told.clear();
    // An empty stopped function means the job never stops.
    control.stopped = {};
    QVERIFY(writePdfPages(source, path, control, &error));
    QCOMPARE(told.size(), source.count);
    QCOMPARE(pdfPages(path), int(source.count));

    // Without a printer the pages go into the files folder, stopped or not.
    told.clear();
    control.stopped = [&] {
        return told.size() >= 1;
    };
    // Stopped while saving without a printer, the outcome is Failed with an empty message.
    const PrintOutcome stopped = printPages(source, QPrinterInfo(), control);
    QCOMPARE(stopped.kind, PrintOutcome::Kind::Failed);
    QCOMPARE(stopped.message, QString());
    control.stopped = {};
    const PrintOutcome saved = printPages(source, QPrinterInfo(), control);
    QCOMPARE(saved.kind, PrintOutcome::Kind::SavedPdf);
    QCOMPARE(pdfPages(saved.path), int(source.count));
    QVERIFY(QDir(SysFolders::FilesFolder()).removeRecursively());
}

void TestReportOutput::previewPrintsOnTheDefaultPrinter()
{
    // Printed for real off the window's thread: through CUPS to its default queue, which
    // .ci/run sets up as a PDF printer writing into the folder ORBELON_PRINT_OUT names.
    const QString out = qEnvironmentVariable("ORBELON_PRINT_OUT");
    // Real printing is checked only when the output-folder variable is set and a default printer
    // exists. Otherwise the case is skipped.
    if (out.isEmpty())
        QSKIP("no CUPS PDF queue was set up (ORBELON_PRINT_OUT is empty): real printing is not "
              "tested");
    if (QPrinterInfo::defaultPrinter().isNull())
        QSKIP("CUPS has no default printer: real printing is not tested");
    FakeDialogs dialogs;
    ListReport list(70);
    Prepared prepared = prepare(list.report);
    const int pages = int(prepared.pages.size());
    // The queue names its files after the job; a name of this run's own finds its pages.
    const QString job = u"orbelon-preview-test-%1"_s.arg(QCoreApplication::applicationPid());
    prepared.title = job;
    TPreview_Form preview(std::move(prepared));
    preview.findChild<QPushButton*>(u"Print_BBtn"_s)->click();
    // Printing on the default printer must show no dialog at all.
    QCOMPARE(dialogs.messages.size(), 0);

    // The queue writes files named job_<number>-<title>.pdf. Only this run's title matches.
    const QRegularExpression name(u"^job_\\d+-"_s + QRegularExpression::escape(job) + u"\\.pdf$"_s);
    QString printed;
    QDeadlineTimer deadline(60000);
    while (printed.isEmpty() && !deadline.hasExpired()) {
        for (const QString& file : QDir(out).entryList(QDir::Files)) {
            QFile pdf(QDir(out).filePath(file));
            // A file counts as printed only once it ends with "%%EOF". A file still being written
            // is skipped and the loop keeps polling.
            if (name.match(file).hasMatch() && pdf.open(QIODevice::ReadOnly) &&
                pdf.readAll().trimmed().endsWith("%%EOF"))
                printed = pdf.fileName();
        }
        // Waits 50 ms between folder scans, up to the 60-second deadline.
        if (printed.isEmpty())
            QTest::qWait(50);
    }
    QVERIFY2(!printed.isEmpty(), qPrintable(u"no page of job "_s + job + u" in "_s + out));
    QCOMPARE(pdfPages(printed), pages);
    // The printed file is kept only when the keep variable is set.
    if (qEnvironmentVariableIsEmpty("ORBELON_KEEP_PRINTED"))
        QFile::remove(printed);
}

QTEST_MAIN(TestReportOutput)
#include "tst_reportoutput.moc"
