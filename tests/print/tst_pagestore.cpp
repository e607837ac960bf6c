/*
 * Checks that PageStore gives back each appended page with every field it was laid out with, even
 * while another thread is still appending, and that QueryData reads a query forward, keeping only
 * a window of rows. samplePage builds a page with each kind of content, its title carrying the
 * page number so that pages differ; dump turns a page into text so that QCOMPARE shows the first
 * field that differs.
 */
#include "PageStore.h"
#include "ReportData.h"
#include "TestDatabase.h"

#include <QTest>
#include <QThread>

using namespace Qt::Literals::StringLiterals;
using namespace Report;

namespace {

/// A page with something of every kind a page holds.
Page samplePage(int number)
{
    Page page{QSizeF(793.7, 1122.5), {}, {}};
    PlacedText title;
    title.name = u"Title_Memo"_s;
    title.band = BandKind::ReportTitle;
    title.rect = QRectF(38, 38.25, 718, 22.5);
    title.lines = {u"Сводные данные по услугам"_s, u"страница %1"_s.arg(number)};
    title.font.pointSize = 12.5;
    title.font.bold = true;
    title.lineHeight = 19.3;
    title.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    page.texts.append(title);
    PlacedText cell;
    cell.name = u"SummaService_Memo"_s;
    cell.band = BandKind::MasterData;
    cell.rect = QRectF(516, 90, 120, 18);
    cell.lines = {u"1 234,50"_s};
    cell.font.family = u"Liberation Sans"_s;
    cell.font.italic = true;
    cell.font.underline = true;
    cell.lineHeight = 14.1;
    cell.alignment = Qt::AlignRight | Qt::AlignVCenter;
    cell.frame = Side::Left | Side::Bottom;
    page.texts.append(cell);
    // A text with one empty line and a default rect and font, the edge case of a text holding
    // nothing.
    PlacedText empty;
    empty.name = u"Empty_Memo"_s;
    empty.band = BandKind::PageFooter;
    empty.lines = {QString()};
    page.texts.append(empty);
    page.lines.append({BandKind::GroupFooter, QLineF(38, 100.5, 756, 100.5), 0.5});
    return page;
}

/// Everything a page carries, as text, to compare two pages by.
QString dump(const Page& page)
{
    QString out = u"%1x%2\n"_s.arg(page.size.width()).arg(page.size.height());
    for (const PlacedText& text : page.texts) {
        // Lines and family are passed in one arg call, which fills %7 and %8 together; the three
        // font flags %10 to %12 print back to back.
        out += u"%1 %2 %3,%4,%5,%6 [%7] %8 %9 %10%11%12 %13 %14 %15\n"_s.arg(text.name)
                   .arg(int(text.band))
                   .arg(text.rect.x())
                   .arg(text.rect.y())
                   .arg(text.rect.width())
                   .arg(text.rect.height())
                   .arg(text.lines.join(u'|'), text.font.family)
                   .arg(text.font.pointSize)
                   .arg(text.font.bold)
                   .arg(text.font.italic)
                   .arg(text.font.underline)
                   .arg(text.lineHeight)
                   .arg(text.alignment.toInt())
                   .arg(text.frame.toInt());
    }
    for (const PlacedLine& line : page.lines) {
        out += u"line %1 %2,%3-%4,%5 %6\n"_s.arg(int(line.band))
                   .arg(line.line.x1())
                   .arg(line.line.y1())
                   .arg(line.line.x2())
                   .arg(line.line.y2())
                   .arg(line.width);
    }
    return out;
}

} // namespace

class TestPageStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesComeBackAsLaidOut();
    void pagesReadWhileOthersAreAdded();
    void queryReadForwardInAWindow();
};

void TestPageStore::pagesComeBackAsLaidOut()
{
    PageStore store;
    QCOMPARE(store.count(), 0);
    for (int i = 1; i <= 3; ++i)
        QVERIFY(store.append(samplePage(i)));
    QCOMPARE(store.count(), 3);
    // Pages are read out of order, so an index must select its page rather than the next one.
    QCOMPARE(dump(store.page(1)), dump(samplePage(2)));
    QCOMPARE(dump(store.page(0)), dump(samplePage(1)));
    QCOMPARE(dump(store.page(2)), dump(samplePage(3)));
    // Outside the document: an empty page, no failure.
    QVERIFY(store.page(3).texts.isEmpty());
    QVERIFY(store.page(-1).texts.isEmpty());
    // A page of a list is kept in a fraction of what it holds in memory.
    QVERIFY(PageStore::pack(samplePage(1)).size() < 400);
}

void TestPageStore::pagesReadWhileOthersAreAdded()
{
    PageStore store;
    constexpr int Pages = 400;
    std::unique_ptr<QThread> writer(QThread::create([&store] {
        for (int i = 1; i <= Pages; ++i)
            store.append(samplePage(i));
    }));
    writer->start();
    // The preview turns pages while the preparation adds more.
    int checked = 0;
    // Reads until the writer is done and at least Pages reads were made; checked % count cycles
    // over the pages present, and each must equal its sample in full.
    while (!writer->isFinished() || checked < Pages) {
        const qsizetype count = store.count();
        // Nothing appended yet: poll again.
        if (count == 0)
            continue;
        const int index = checked % int(count);
        QCOMPARE(dump(store.page(index)), dump(samplePage(index + 1)));
        ++checked;
    }
    writer->wait();
    QCOMPARE(store.count(), Pages);
    QCOMPARE(dump(store.page(Pages - 1)), dump(samplePage(Pages)));
}

void TestPageStore::queryReadForwardInAWindow()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    QVERIFY(t.exec(uR"(INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Name1, Numls, SummaFull) VALUES
        (1, 1, 'Петров', '1', 100), (2, 2, NULL, '2', 250), (3, 3, 'Сомов', '3', NULL),
        (4, 4, 'Лесков', '4', 7), (5, 5, 'Белова', '5', 9))"_s));
    // The last argument 2 is the window, the number of rows kept at a time.
    QueryData rows(t.db(), u"SELECT T1_ID, Name1, SummaFull FROM SvedPotreb_T1 ORDER BY T1_ID"_s,
                   2);
    QVERIFY2(rows.isValid(), qPrintable(rows.errorString()));
    QVERIFY(rows.isSequential());
    QCOMPARE(rows.rowCount(), 0);
    // Field names match regardless of case.
    QCOMPARE(rows.fieldIndex(u"name1"), 1);
    QCOMPARE(rows.scale(rows.fieldIndex(u"SummaFull")), 2);
    // Asking for a row reads as far as that row.
    QVERIFY(rows.hasRow(1));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 0), QVariant(qlonglong(1)));
    QVERIFY(rows.value(1, 1).isNull());
    // Reading row 2 pushes row 0 out of the window of two.
    QCOMPARE(rows.value(2, 1).toString(), u"Сомов"_s);
    // Two rows are kept: the first is gone now.
    QCOMPARE(rows.firstKept(), 1);
    // A row that has left the window gives an invalid QVariant.
    QVERIFY(!rows.value(0, 0).isValid());
    QCOMPARE(rows.value(1, 2), QVariant(qlonglong(250)));
    QVERIFY(rows.value(2, 2).isNull());
    QVERIFY(rows.hasRow(4));
    // Five rows exist, so index 5 is past the end, and rowCount is then the full count.
    QVERIFY(!rows.hasRow(5));
    QCOMPARE(rows.rowCount(), 5);
    QVERIFY(rows.isValid());

    // A query naming an unknown column is invalid, names that column in its error and has no rows.
    const QueryData wrong(t.db(), u"SELECT Nothing FROM SvedPotreb_T1"_s);
    QVERIFY(!wrong.isValid());
    QVERIFY(wrong.errorString().contains(u"Nothing"_s));
    QVERIFY(!wrong.hasRow(0));
}

QTEST_MAIN(TestPageStore)
#include "tst_pagestore.moc"
