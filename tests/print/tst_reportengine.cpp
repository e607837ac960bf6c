/*
 * Qt Test cases that build report templates in code, bind them to in-memory tables, run prepare or
 * CompositeReport::prepare, and check the placed texts page by page. Helpers at the top build a
 * paged list template, insert a house grouping into it, generate numbered payer rows, and flatten
 * prepared pages into strings so that two runs can be compared. A fixed date goes in through the
 * prepare options, so date expressions give the same text on every run. ForwardData wraps a table
 * so that rows can be read only forward and only a window of them read again, which lets one test
 * check that the engine lays identical pages without rereading dropped rows. Each _data slot feeds
 * rows to the test slot of the same name.
 */
#include "ReportData.h"
#include "ReportEngine.h"
#include "ReportFormat.h"

#include <QFontMetricsF>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace Report;

namespace {

// Fixed "today" given to each prepare call, so [DATE] expands to the same day on every run; the
// expected "9 декабря 2026" in namedObjectsAndUnknownExpressions depends on it.
const QDate Today(2026, 12, 9);

// Every test starts from these options; pagesHandedOnAreNotKept copies them and changes only
// keepPages and pageReady, so both of its runs share the date.
PrepareOptions options()
{
    PrepareOptions o;
    o.today = Today;
    return o;
}

/// A list: title, page header, column header, one line per row with its number, name
/// and sum, a summary with the total, a page footer with the page number.
Template listTemplate(const TableData& rows, double rowHeight = 20)
{
    Template report(u"Список"_s);
    // The table is bound by pointer, so callers keep it in a local that outlives both the template
    // and the prepare call.
    report.bind(u"Rows"_s, &rows);
    // Bands in the order added: ReportTitle 0, PageHeader 1, ColumnHeader 2, MasterData 3,
    // ReportSummary 4, PageFooter 5; addHouseGroup inserts by these indices, and each addText
    // follows the band it belongs to.
    report.addBand(BandKind::ReportTitle, 40);
    report.addText(u"Title_Memo"_s, {40, 0, 600, 30}, u"Список плательщиков"_s);
    report.addBand(BandKind::PageHeader, 20);
    report.addText(u"Head_Memo"_s, {40, 0, 600, 18}, u"Организация"_s);
    report.addBand(BandKind::ColumnHeader, 24);
    report.addText(u"ColNo_Memo"_s, {40, 0, 40, 20}, u"№"_s);
    report.addText(u"ColName_Memo"_s, {80, 0, 300, 20}, u"Фамилия"_s);
    // The data band and its three texts share rowHeight, so a taller row moves every text of the
    // row by the same step; groupsAcrossPages varies it to shift where page breaks fall.
    Band& data = report.addBand(BandKind::MasterData, rowHeight);
    data.dataSet = u"Rows"_s;
    // The row number is what the tests read back to follow row order across pages.
    report.addText(u"No_Memo"_s, {40, 0, 40, rowHeight}, u"[LINE#]"_s);
    report.addText(u"Name_Memo"_s, {80, 0, 300, rowHeight}, u"[Rows.\"Name\"]"_s);
    // With rows() storing i·100, row 1 prints as "1,00" and row 2 as "2,00", as
    // longListBreaksIntoPages expects.
    report.addText(u"Sum_Memo"_s, {380, 0, 120, rowHeight}, u"[Rows.\"SummaFull\"]"_s).format =
        u"# ##0.00"_s;
    report.addBand(BandKind::ReportSummary, 30);
    // For rows(120) the stored sum is 100·(1+…+120) = 726000, printed "Итого: 7 260,00".
    report.addText(u"Total_Memo"_s, {380, 0, 200, 20}, u"Итого: [SUM([Rows.\"SummaFull\"])]"_s)
        .format = u"# ##0.00"_s;
    report.addBand(BandKind::PageFooter, 20);
    report.addText(u"PageNo_Memo"_s, {600, 0, 150, 18}, u"страница: [PAGE#]"_s);
    return report;
}

/// A group on the house between the column header and the rows, with its footer after
/// them summing the rows' SummaFull.
void addHouseGroup(Template& report)
{
    // The header's groupExpression is the row's house, so a new group starts whenever that text
    // differs from the previous row's.
    Band header;
    header.kind = BandKind::GroupHeader;
    header.height = 20;
    header.groupExpression = u"[Rows.\"House\"]"_s;
    TextItem houseText;
    houseText.name = u"House_Memo"_s;
    houseText.rect = {40, 0, 300, 18};
    houseText.text = u"[Rows.\"House\"]"_s;
    header.texts.append(houseText);
    Band footer;
    footer.kind = BandKind::GroupFooter;
    footer.height = 20;
    TextItem sumText;
    sumText.name = u"HouseSum_Memo"_s;
    sumText.rect = {40, 0, 400, 18};
    // The footer mixes the group's sum with the House field, and the tests expect that field to
    // read the group's own house, e.g. "(Дом 1)" after rows 1–3.
    sumText.text = u"Итого по дому: [SUM([Rows.\"SummaFull\"])] ([Rows.\"House\"])"_s;
    sumText.format = u"# ##0.00"_s;
    footer.texts.append(sumText);
    // Inserting at 3 puts the header before MasterData, which moves to 4; the footer then goes in
    // at 5, after MasterData and before ReportSummary: title, page header, column header, group
    // header, data, group footer, summary, page footer.
    report.bands.insert(3, header);
    report.bands.insert(5, footer);
}

/// Payers 1..count in houses of `perHouse` payers each.
TableData rows(int count, int perHouse = 3)
{
    // Row i gets SummaFull i·100 and house (i−1)/perHouse+1; with perHouse 3, rows 1–3 are house
    // 1, rows 4–6 house 2 and row 7 house 3.
    TableData data({u"Name"_s, u"SummaFull"_s, u"House"_s});
    for (int i = 1; i <= count; ++i)
        data.addRow(
            {u"Плательщик %1"_s.arg(i), qint64(i) * 100, u"Дом %1"_s.arg((i - 1) / perHouse + 1)});
    return data;
}

/// The texts of a page between its headers and its footer, in the order placed.
QList<const PlacedText*> body(const Page& page)
{
    // Holds pointers into page.texts, so the page must outlive the returned list.
    QList<const PlacedText*> texts;
    for (const PlacedText& text : page.texts) {
        if (text.band != BandKind::PageHeader && text.band != BandKind::ColumnHeader &&
            text.band != BandKind::PageFooter)
            texts.append(&text);
    }
    return texts;
}

// Collects across pages in page order, then in placement order within a page, so the result
// compares against the whole report's sequence of a text.
QStringList textsOf(const Prepared& report, const QString& name)
{
    QStringList texts;
    for (const Page& page : report.pages) {
        for (const PlacedText* text : page.findAll(name))
            texts.append(text->text());
    }
    return texts;
}

double measuredWidth(const PlacedText& text, const QString& line)
{
    // As the engine measures: at a fine resolution, converted to report pixels.
    QImage device(1, 1, QImage::Format_ARGB32);
    // 47244 dots per metre is 1200 per inch, which is why the advance is divided by 1200 and
    // scaled to PixelsPerInch.
    device.setDotsPerMeterX(47244);
    device.setDotsPerMeterY(47244);
    // Measures at the placed text's own point size, so a text that shrank is checked at the size
    // it was printed with.
    const QFontMetricsF metrics(qtFont(text.font, text.font.pointSize), &device);
    return metrics.horizontalAdvance(line) * PixelsPerInch / 1200;
}

/// The rows of a table read forward, as a query's cursor reads them (QueryData): only the
/// last `window` rows can be read again. A read of a row already gone is counted.
class ForwardData final : public DataSet
{
public:
    // Keeps a reference to the table, which must outlive this wrapper and any prepare that uses
    // it.
    ForwardData(const TableData& rows, int window)
        : m_rows(rows)
        , m_window(window)
    {}

    // Reports only the rows read so far, so the engine cannot learn the length of the set ahead of
    // reading it.
    int rowCount() const override { return m_read; }
    // Reading moves m_read up to row+1 or to the table's end; asking for row 5 of a 3-row table
    // leaves m_read at 3 and returns false.
    bool hasRow(int row) const override
    {
        while (row >= m_read && m_read < m_rows.rowCount())
            ++m_read;
        return row >= 0 && row < m_read;
    }
    bool isSequential() const override { return true; }
    // With a window of 2 and 10 rows read, firstKept is 8: only rows 8 and 9 can still be read.
    int firstKept() const override { return qMax(0, m_read - m_window); }
    int fieldIndex(QStringView name) const override { return m_rows.fieldIndex(name); }
    QVariant value(int row, int field) const override
    {
        // firstKept is checked with the cursor as it stands before hasRow may read further; either
        // failure counts a miss and yields a null QVariant.
        if (row < firstKept() || !hasRow(row)) {
            ++misses;
            return {};
        }
        return m_rows.value(row, field);
    }
    int scale(int field) const override { return m_rows.scale(field); }

    // Mutable because value() is const; the forward-read test expects it to stay 0.
    mutable int misses = 0;

private:
    const TableData& m_rows;
    int m_window;
    // Mutable so the const hasRow can move the cursor forward.
    mutable int m_read = 0;
};

/// Every text of the pages with its place, one page a line.
QStringList layout(const Prepared& report)
{
    // Coordinates are printed with one decimal, so two layouts compare equal when positions differ
    // by less than that rounding.
    QStringList pages;
    for (const Page& page : report.pages) {
        QString line;
        for (const PlacedText& text : page.texts) {
            line += u"%1@%2,%3:%4|"_s.arg(text.name)
                        .arg(text.rect.left(), 0, 'f', 1)
                        .arg(text.rect.top(), 0, 'f', 1)
                        .arg(text.text());
        }
        pages.append(line);
    }
    return pages;
}

} // namespace

// Each private slot is run by QTest as one test; a slot ending in _data supplies the rows its
// same-named slot fetches with QFETCH.
class TestReportEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formats_data();
    void formats();
    void longListBreaksIntoPages();
    void groupsSumTheirRows();
    void detailLinesRestartPerMaster();
    void compositeTwoToASheet();
    void compositeFootersBelongToTheirSheets_data();
    void compositeFootersBelongToTheirSheets();
    void groupFooterSumsItsDetailRows();
    void groupHeaderStaysWithItsFirstRow();
    void groupsAcrossPages_data();
    void groupsAcrossPages();
    void detailRowsStayWithTheirMaster();
    void titlesBreakBetweenWordsOnly_data();
    void titlesBreakBetweenWordsOnly();
    void namesWrapRatherThanShrinkUnreadably_data();
    void namesWrapRatherThanShrinkUnreadably();
    void lineEndsAndNarrowItems();
    void textsStayInsideTheirItems();
    void namedObjectsAndUnknownExpressions();
    void dataReadForwardLayTheSamePages_data();
    void dataReadForwardLayTheSamePages();
    void pagesHandedOnAreNotKept();
};

void TestReportEngine::formats_data()
{
    // value is the raw stored value; for integers scale is the count of implied decimals, e.g.
    // 123450 at scale 2 is 1234.50.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    // A format without grouping prints the decimal comma only: "1234,50".
    QTest::newRow("comma, 2 decimals")
        << QVariant(qint64(123450)) << 2 << u"0.00"_s << u"1234,50"_s;
    QTest::newRow("thousands") << QVariant(qint64(123450)) << 2 << u"# ##0.00"_s << u"1 234,50"_s;
    // A longer grouping pattern groups every three digits with a space: 123456789 at scale 2 gives
    // "1 234 567,89".
    QTest::newRow("check sum") << QVariant(qint64(123456789)) << 2 << u"### ### ##0.00"_s
                               << u"1 234 567,89"_s;
    QTest::newRow("negative grouped")
        << QVariant(qint64(-123456789)) << 2 << u"# ##0.00"_s << u"-1 234 567,89"_s;
    // 5 at scale 2 is 0.05; the format's leading 0 keeps the zero before the comma and no
    // separator appears below a thousand.
    QTest::newRow("below a thousand") << QVariant(qint64(5)) << 2 << u"# ##0.00"_s << u"0,05"_s;
    // 1255 at scale 3 is 1.255; cut to two decimals it rounds half up to "1,26".
    QTest::newRow("volume to 2 decimals, half up")
        << QVariant(qint64(1255)) << 3 << u"0.00"_s << u"1,26"_s;
    // At scale 0 the value 12 is whole, and the format still adds two decimals: "12,00".
    QTest::newRow("whole number") << QVariant(qint64(12)) << 0 << u"# ##0.00"_s << u"12,00"_s;
    // An empty format prints the value at its own scale.
    QTest::newRow("as stored") << QVariant(qint64(123450)) << 2 << QString() << u"1234,50"_s;
    // Text that is not a number passes through unchanged even with a numeric format.
    QTest::newRow("text is not a number") << QVariant(u"нет"_s) << 0 << u"0.00"_s << u"нет"_s;
    // A null value prints as an empty string, not "0,00".
    QTest::newRow("null") << QVariant() << 2 << u"0.00"_s << QString();
    // A date stored as ISO text is parsed; the month name takes a different form after a day than
    // standing alone, as this row and the next show.
    QTest::newRow("day month year")
        << QVariant(u"2026-12-09"_s) << 0 << u"d mmmm yyyy"_s << u"9 декабря 2026"_s;
    QTest::newRow("month year") << QVariant(QDate(2026, 12, 1)) << 0 << u"mmmm yyyy г."_s
                                << u"Декабрь 2026 г."_s;
    QTest::newRow("short date") << QVariant(u"2026-03-05"_s) << 0 << u"dd.mm.yyyy"_s
                                << u"05.03.2026"_s;
    // A date with no format prints as dd.mm.yyyy.
    QTest::newRow("date as stored")
        << QVariant(QDate(2026, 3, 5)) << 0 << QString() << u"05.03.2026"_s;
}

void TestReportEngine::formats()
{
    QFETCH(QVariant, value);
    QFETCH(int, scale);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(formatValue(value, scale, format), expected);
}

void TestReportEngine::longListBreaksIntoPages()
{
    // 120 rows of 20 cannot fit one page; the check only asks for at least three pages.
    const TableData data = rows(120);
    const Template report = listTemplate(data);
    const Prepared prepared = prepare(report, options());

    QVERIFY2(prepared.pages.size() >= 3, qPrintable(QString::number(prepared.pages.size())));
    // The footer band, 20 high, stands against the page's bottom margin, so its top is the page
    // height less that margin and 20.
    const double footerTop = a4Page().height() - report.margins.bottom() - 20;
    // Counts rows across all pages, so numbering must carry on from page to page rather than
    // restart.
    int line = 0;
    for (qsizetype p = 0; p < prepared.pages.size(); ++p) {
        const Page& page = prepared.pages.at(p);
        // Title once; page header, column header and footer on every page.
        QCOMPARE(page.findAll(u"Title_Memo").size(), p == 0 ? 1 : 0);
        QCOMPARE(page.findAll(u"Head_Memo").size(), 1);
        QCOMPARE(page.findAll(u"ColName_Memo").size(), 1);
        const PlacedText* footer = page.find(u"PageNo_Memo");
        QVERIFY(footer);
        QCOMPARE(footer->text(), u"страница: %1"_s.arg(p + 1));
        QCOMPARE(footer->rect.top(), footerTop);
        // The column header comes before the rows; no row reaches into the footer, and
        // each row's three texts stay together on one page.
        const double headerBottom = page.find(u"ColName_Memo")->rect.bottom();
        const QList<const PlacedText*> numbers = page.findAll(u"No_Memo");
        const QList<const PlacedText*> names = page.findAll(u"Name_Memo");
        QCOMPARE(names.size(), numbers.size());
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            ++line;
            QCOMPARE(numbers.at(i)->text(), QString::number(line));
            QCOMPARE(names.at(i)->text(), u"Плательщик %1"_s.arg(line));
            QVERIFY(numbers.at(i)->rect.top() >= headerBottom);
            // The 0.01 allows for floating-point error in positions built by adding band heights.
            QVERIFY(numbers.at(i)->rect.bottom() <= footerTop + 0.01);
        }
    }
    QCOMPARE(line, 120);
    // The summary follows the last row, on the last page, with the sum of all rows.
    const Page& last = prepared.pages.last();
    const PlacedText* total = last.find(u"Total_Memo");
    QVERIFY(total);
    QCOMPARE(total->text(), u"Итого: 7 260,00"_s);
    QVERIFY(total->rect.top() >= last.findAll(u"No_Memo").last()->rect.bottom());

    // Rows that fill a page exactly leave the summary for a new page, never below the
    // footer.
    const TableData few = rows(2);
    // Two rows leave the table well inside one page; the stored 100 and 200 print as "1,00" and
    // "2,00".
    const Prepared short_ = prepare(listTemplate(few), options());
    QCOMPARE(short_.pages.size(), 1);
    QCOMPARE(textsOf(short_, u"Sum_Memo"_s), (QStringList{u"1,00"_s, u"2,00"_s}));

    // A table without rows still shows its columns, above its total.
    const TableData none = rows(0);
    // value(0) gives a default page rather than indexing an empty list.
    const Page empty = prepare(listTemplate(none), options()).pages.value(0);
    QVERIFY(empty.find(u"ColName_Memo"));
    QVERIFY(empty.find(u"ColName_Memo")->rect.bottom() <= empty.find(u"Total_Memo")->rect.top());
}

void TestReportEngine::groupsSumTheirRows()
{
    const TableData data = rows(7); // houses 1, 1, 1, 2, 2, 2, 3
    Template report = listTemplate(data);
    addHouseGroup(report);

    const Prepared prepared = prepare(report, options());
    QCOMPARE(textsOf(prepared, u"House_Memo"_s), (QStringList{u"Дом 1"_s, u"Дом 2"_s, u"Дом 3"_s}));
    // House 1 sums 100+200+300 = 600 stored, printed "6,00"; house 2 sums 1500 to "15,00"; house 3
    // is row 7 alone, "7,00".
    QCOMPARE(textsOf(prepared, u"HouseSum_Memo"_s),
             (QStringList{u"Итого по дому: 6,00 (Дом 1)"_s, u"Итого по дому: 15,00 (Дом 2)"_s,
                          u"Итого по дому: 7,00 (Дом 3)"_s}));
    // The summary sums all seven rows: 2800 stored, "28,00", independent of the group sums.
    QCOMPARE(prepared.pages.first().find(u"Total_Memo")->text(), u"Итого: 28,00"_s);

    // Header, its rows, then its footer, in that order on the page.
    const Page& page = prepared.pages.first();
    // Each token is two letters of the name and the text's first letter: "HoД" a group header,
    // "HoИ" a group footer (both names begin "Ho"), "No1" row 1.
    QStringList order;
    for (const PlacedText& text : page.texts) {
        if (text.name == u"House_Memo"_s || text.name == u"No_Memo"_s ||
            text.name == u"HouseSum_Memo"_s)
            order.append(text.name.left(2) + text.text().left(1));
    }
    QCOMPARE(order.join(u' '), u"HoД No1 No2 No3 HoИ HoД No4 No5 No6 HoИ HoД No7 HoИ"_s);
}

void TestReportEngine::detailLinesRestartPerMaster()
{
    // Payers and persons are linked by T1_ID; Петров (2) has no persons.
    TableData payers({u"T1_ID"_s, u"Name"_s});
    payers.addRow({1, u"Иванов"_s});
    payers.addRow({2, u"Петров"_s});
    payers.addRow({3, u"Сидоров"_s});
    TableData persons({u"T1_ID"_s, u"Name1"_s});
    persons.addRow({1, u"Иванова"_s});
    persons.addRow({1, u"Иванов мл."_s});
    persons.addRow({3, u"Сидорова"_s});

    Template report(u"Список лиц"_s);
    report.bind(u"Payers"_s, &payers);
    report.bind(u"Persons"_s, &persons);
    report.addBand(BandKind::MasterData, 20).dataSet = u"Payers"_s;
    report.addText(u"Payer_Memo"_s, {40, 0, 300, 18}, u"[LINE#]. [Payers.\"Name\"]"_s);
    Band& detail = report.addBand(BandKind::DetailData, 20);
    detail.dataSet = u"Persons"_s;
    detail.masterField = u"T1_ID"_s;
    detail.detailField = u"T1_ID"_s;
    // The detail text also reads the master's Name, so the current master row must still be
    // readable while its details print.
    report.addText(u"Person_Memo"_s, {60, 0, 300, 18},
                   u"[LINE#]) [Persons.\"Name1\"] ([Payers.\"Name\"])"_s);

    const Prepared prepared = prepare(report, options());
    QCOMPARE(textsOf(prepared, u"Payer_Memo"_s),
             (QStringList{u"1. Иванов"_s, u"2. Петров"_s, u"3. Сидоров"_s}));
    // [LINE#] in the detail band restarts for each master: Иванов's two persons are 1) and 2),
    // Петров prints none, Сидоров's one is 1) again.
    QCOMPARE(textsOf(prepared, u"Person_Memo"_s),
             (QStringList{u"1) Иванова (Иванов)"_s, u"2) Иванов мл. (Иванов)"_s,
                          u"1) Сидорова (Сидоров)"_s}));
}

void TestReportEngine::compositeTwoToASheet()
{
    // 152075 + 31000 = 183075 stored, printed "1 830,75" in each receipt's total.
    TableData charges({u"ServiceName"_s, u"SummaService"_s});
    charges.addRow({u"Отопление"_s, qint64(152075)});
    charges.addRow({u"Вода"_s, qint64(31000)});
    // A receipt: half a sheet high, continuing the previous template's sheet.
    const auto receipt = [&](const QString& payer) {
        Template report(u"Извещение"_s);
        report.continuesPreviousPage = true;
        report.bind(u"Charges"_s, &charges);
        report.addBand(BandKind::ReportTitle, 200);
        report.addText(u"FIO_Memo"_s, {40, 10, 400, 20}, payer);
        report.addBand(BandKind::MasterData, 20).dataSet = u"Charges"_s;
        report.addText(u"Service_Memo"_s, {40, 0, 200, 18}, u"[Charges.\"ServiceName\"]"_s);
        report.addBand(BandKind::ReportSummary, 200);
        report
            .addText(u"Total_Memo"_s, {40, 0, 300, 18},
                     u"Итого: [SUM([Charges.\"SummaService\"])]"_s)
            .format = u"# ##0.00"_s;
        return report;
    };
    const Template first = receipt(u"Иванов"_s);
    const Template second = receipt(u"Петров"_s);
    const Template third = receipt(u"Сидоров"_s);
    // The composite keeps pointers to templates, which must outlive its prepare.
    CompositeReport composite;
    composite.add(&first);
    composite.add(&second);
    composite.add(&third);
    const Prepared prepared = composite.prepare(options());

    QCOMPARE(prepared.pages.size(), 2);
    const QList<const PlacedText*> sheet1 = prepared.pages.at(0).findAll(u"FIO_Memo");
    QCOMPARE(sheet1.size(), 2);
    QCOMPARE(sheet1.at(0)->text(), u"Иванов"_s);
    QCOMPARE(sheet1.at(1)->text(), u"Петров"_s);
    // The second receipt starts below the first's total on the same sheet.
    QVERIFY(sheet1.at(1)->rect.top() >
            prepared.pages.at(0).findAll(u"Total_Memo").first()->rect.bottom());
    QCOMPARE(prepared.pages.at(1).find(u"FIO_Memo")->text(), u"Сидоров"_s);
    // The third starts a new sheet at the top margin plus its item's own 10.
    QCOMPARE(prepared.pages.at(1).find(u"FIO_Memo")->rect.top(), first.margins.top() + 10);
    // Bands stand at the page's left margin, as they stand below its top one.
    QCOMPARE(prepared.pages.at(1).find(u"FIO_Memo")->rect.left(), first.margins.left() + 40);
    QCOMPARE(textsOf(prepared, u"Total_Memo"_s), QStringList(3, u"Итого: 1 830,75"_s));

    // A template that does not continue the sheet starts its own.
    Template own = receipt(u"Кузнецов"_s);
    // The same receipt with continuesPreviousPage off; after clear() only first and own are
    // prepared, giving one sheet each.
    own.continuesPreviousPage = false;
    composite.clear();
    composite.add(&first);
    composite.add(&own);
    QCOMPARE(composite.prepare(options()).pages.size(), 2);
}

void TestReportEngine::compositeFootersBelongToTheirSheets_data()
{
    // Templates A and B have page footers, C has none; each page reads as the titles on
    // it, then "|" and its footer.
    QTest::addColumn<bool>("bContinues");
    QTest::addColumn<bool>("cContinues");
    QTest::addColumn<QStringList>("pages");
    // A and B each start a sheet, so each page shows its own footer, and C's page none.
    QTest::newRow("a sheet each") << false << false
                                  << QStringList{u"A|A-footer"_s, u"B|B-footer"_s, u"C|"_s};
    // B shares A's sheet and the sheet keeps A's footer only; B's footer is not placed.
    QTest::newRow("B below A") << true << false << QStringList{u"A B|A-footer"_s, u"C|"_s};
    QTest::newRow("C below B") << false << true << QStringList{u"A|A-footer"_s, u"B C|B-footer"_s};
    // All three share one sheet, which carries A's footer alone.
    QTest::newRow("all on one") << true << true << QStringList{u"A B C|A-footer"_s};
}

void TestReportEngine::compositeFootersBelongToTheirSheets()
{
    QFETCH(bool, bContinues);
    QFETCH(bool, cContinues);
    QFETCH(QStringList, pages);
    const auto make = [](const QString& name, bool continues, bool footer) {
        Template report(name);
        report.continuesPreviousPage = continues;
        report.addBand(BandKind::ReportTitle, 100);
        report.addText(u"Title_Memo"_s, {40, 0, 300, 20}, name);
        if (footer) {
            report.addBand(BandKind::PageFooter, 20);
            report.addText(u"Footer_Memo"_s, {40, 0, 300, 18}, name + u"-footer"_s);
        }
        return report;
    };
    const Template a = make(u"A"_s, false, true);
    const Template b = make(u"B"_s, bContinues, true);
    const Template c = make(u"C"_s, cContinues, false);
    CompositeReport composite;
    composite.add(&a);
    composite.add(&b);
    composite.add(&c);
    QStringList actual;
    // Each page is reduced to its titles in placement order, "|", then its footers.
    for (const Page& page : composite.prepare(options()).pages) {
        QStringList titles;
        for (const PlacedText* title : page.findAll(u"Title_Memo"))
            titles << title->text();
        QStringList footers;
        for (const PlacedText* footer : page.findAll(u"Footer_Memo"))
            footers << footer->text();
        actual << titles.join(u' ') + u'|' + footers.join(u' ');
    }
    QCOMPARE(actual, pages);
}

void TestReportEngine::groupFooterSumsItsDetailRows()
{
    TableData payers({u"T1_ID"_s, u"House"_s});
    payers.addRow({1, u"a"_s});
    payers.addRow({2, u"a"_s});
    payers.addRow({3, u"b"_s});
    TableData charges({u"T1_ID"_s, u"SummaService"_s});
    // Charges per payer: 1 has 1000 and 2000, 2 has 500, 3 has 700 and 800.
    for (const auto& [payer, sum] : {std::pair{1, 1000}, {1, 2000}, {2, 500}, {3, 700}, {3, 800}})
        charges.addRow({payer, qint64(sum)});
    Template report(u"Акт"_s);
    report.bind(u"Payers"_s, &payers);
    report.bind(u"Charges"_s, &charges);
    // The group is on the master's House, but its footer sums the detail rows of every payer in
    // the group.
    report.addBand(BandKind::GroupHeader, 20).groupExpression = u"[Payers.\"House\"]"_s;
    report.addBand(BandKind::MasterData, 20).dataSet = u"Payers"_s;
    Band& detail = report.addBand(BandKind::DetailData, 20);
    detail.dataSet = u"Charges"_s;
    detail.masterField = u"T1_ID"_s;
    detail.detailField = u"T1_ID"_s;
    report.addBand(BandKind::GroupFooter, 20);
    report.addText(u"HouseSum_Memo"_s, {40, 0, 300, 18}, u"[SUM([Charges.\"SummaService\"])]"_s);
    report.addBand(BandKind::ReportSummary, 20);
    report.addText(u"Total_Memo"_s, {40, 0, 300, 18}, u"[SUM([Charges.\"SummaService\"])]"_s);
    const Prepared prepared = prepare(report, options());
    // House a is payers 1 and 2: 1000+2000+500 = 3500, "35,00"; house b is payer 3: 1500, "15,00";
    // the summary is 5000, "50,00".
    QCOMPARE(textsOf(prepared, u"HouseSum_Memo"_s), (QStringList{u"35,00"_s, u"15,00"_s}));
    QCOMPARE(textsOf(prepared, u"Total_Memo"_s), QStringList{u"50,00"_s});
}

void TestReportEngine::groupHeaderStaysWithItsFirstRow()
{
    // 200 rows at three a house give 67 groups and at least four pages, so many page breaks fall
    // near a group header.
    const TableData data = rows(200);
    Template report = listTemplate(data);
    addHouseGroup(report);
    const Prepared prepared = prepare(report, options());
    QVERIFY(prepared.pages.size() >= 4);
    for (const Page& page : prepared.pages) {
        // The last text above the footer is a row's or a group footer's, never a header's.
        QString last;
        // Finds the last text placed above the page footer; a page must not end with a group
        // header or the column header.
        for (const PlacedText& text : page.texts) {
            if (text.band != BandKind::PageFooter)
                last = text.name;
        }
        QVERIFY2(last != u"House_Memo"_s && last != u"ColName_Memo"_s, qPrintable(last));
    }
}

void TestReportEngine::groupsAcrossPages_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("perHouse");
    QTest::addColumn<double>("rowHeight");
    // Sizes that put group starts, group ends and the last row at every place of a page.
    QTest::newRow("two rows a house") << 150 << 2 << 20.0;
    QTest::newRow("seven rows a house") << 200 << 7 << 20.0;
    QTest::newRow("seven rows, taller") << 200 << 7 << 23.0;
    QTest::newRow("forty rows a house") << 160 << 40 << 21.0;
    // A single house longer than a page must name itself again on each page it continues onto.
    QTest::newRow("a house longer than a page") << 120 << 120 << 20.0;
}

void TestReportEngine::groupsAcrossPages()
{
    QFETCH(int, count);
    QFETCH(int, perHouse);
    QFETCH(double, rowHeight);
    const TableData data = rows(count, perHouse);
    Template report = listTemplate(data, rowHeight);
    addHouseGroup(report);
    const Prepared prepared = prepare(report, options());
    QVERIFY(prepared.pages.size() > 1);
    // Derives a row's house from its number: with perHouse 7, row 8 is (8−1)/7+1 = house 2.
    const auto houseOf = [&](const PlacedText* row) {
        return u"Дом %1"_s.arg((row->text().toInt() - 1) / perHouse + 1);
    };
    int rowsSeen = 0;
    for (qsizetype p = 0; p < prepared.pages.size(); ++p) {
        const QList<const PlacedText*> texts = body(prepared.pages.at(p));
        QVERIFY(!texts.isEmpty());
        // Reset on each page, so a house continuing from the previous page passes only if its
        // title is printed again.
        QString title; // the house title last placed on this page
        const PlacedText* lastRow = nullptr;
        for (const PlacedText* text : texts) {
            if (text->name == u"House_Memo"_s) {
                title = text->text();
            } else if (text->name == u"No_Memo"_s) {
                ++rowsSeen;
                QCOMPARE(text->text(), QString::number(rowsSeen));
                // Every row stands under its house's title on its own page: a house that
                // goes on onto a new page names itself again.
                QVERIFY2(title == houseOf(text),
                         qPrintable(u"page %1, row %2 under \"%3\""_s.arg(p + 1).arg(text->text(),
                                                                                     title)));
                lastRow = text;
            } else if (text->name == u"HouseSum_Memo"_s) {
                // A house's total stands below a row of that house on the same page.
                QVERIFY2(lastRow && text->text().endsWith(u'(' + houseOf(lastRow) + u')'),
                         qPrintable(u"page %1: %2"_s.arg(p + 1).arg(text->text())));
            } else if (text->name == u"Total_Memo"_s) {
                // The report total must not stand alone on a page without any row before it.
                QVERIFY2(lastRow, qPrintable(u"the total alone on page %1"_s.arg(p + 1)));
            }
        }
        // A title never ends a page: its first row goes with it.
        QVERIFY2(texts.last()->name != u"House_Memo"_s, qPrintable(QString::number(p + 1)));
    }
    QCOMPARE(rowsSeen, count);
    // One group footer per house, rounding up: 200 rows at 7 a house give (200+6)/7 = 29.
    QCOMPARE(textsOf(prepared, u"HouseSum_Memo"_s).size(), (count + perHouse - 1) / perHouse);
}

void TestReportEngine::detailRowsStayWithTheirMaster()
{
    // Payers with up to six persons each, and one with more than a page holds.
    TableData payers({u"T1_ID"_s, u"Name"_s});
    TableData persons({u"T1_ID"_s, u"Name1"_s});
    for (int payer = 1; payer <= 90; ++payer) {
        payers.addRow({payer, u"Плательщик %1"_s.arg(payer)});
        // payer % 7 gives 0 to 6 persons; payer 70 gets 80, which at 18 per row is more than a
        // page holds.
        const int many = payer == 70 ? 80 : payer % 7;
        for (int person = 1; person <= many; ++person)
            persons.addRow({payer, u"Жилец %1"_s.arg(person)});
    }
    Template report(u"Список лиц"_s);
    report.bind(u"Payers"_s, &payers);
    report.bind(u"Persons"_s, &persons);
    report.addBand(BandKind::ColumnHeader, 20);
    report.addText(u"Col_Memo"_s, {40, 0, 300, 18}, u"Плательщик"_s);
    report.addBand(BandKind::MasterData, 30).dataSet = u"Payers"_s;
    report.addText(u"Payer_Memo"_s, {40, 0, 300, 18}, u"[Payers.\"Name\"]"_s);
    Band& detail = report.addBand(BandKind::DetailData, 18);
    detail.dataSet = u"Persons"_s;
    detail.masterField = u"T1_ID"_s;
    detail.detailField = u"T1_ID"_s;
    report.addText(u"Person_Memo"_s, {60, 0, 400, 18},
                   u"[LINE#]) [Persons.\"Name1\"] ([Payers.\"Name\"])"_s);
    const Prepared prepared = prepare(report, options());

    QVERIFY(prepared.pages.size() > 3);
    int people = 0;
    for (const Page& page : prepared.pages) {
        QSet<QString> payersHere;
        for (const PlacedText* text : body(page)) {
            if (text->name == u"Payer_Memo"_s) {
                payersHere.insert(text->text());
                continue;
            }
            ++people;
            // The payer's name is the text after "(" with the closing ")" cut: "1) Жилец 1
            // (Плательщик 3)" gives "Плательщик 3".
            const QString payer = text->text().section(u'(', 1).chopped(1);
            // Only the persons of a payer longer than a page go on without it.
            QVERIFY2(payersHere.contains(payer) || payer == u"Плательщик 70"_s,
                     qPrintable(text->text()));
        }
    }
    // The total count of persons printed must match the detail table, so none are dropped or
    // repeated.
    QCOMPARE(people, persons.rowCount());
    // The long one begins on a page with its payer at least.
    for (const Page& page : prepared.pages) {
        // Finds the page where payer 70's first person is the first person placed; payer 70 must
        // be the last payer on that page.
        if (const PlacedText* first = page.find(u"Person_Memo");
            first && first->text().endsWith(u"(Плательщик 70)"_s) &&
            first->text().startsWith(u"1) "_s))
            QVERIFY(page.findAll(u"Payer_Memo").last()->text() == u"Плательщик 70"_s);
    }
}

void TestReportEngine::titlesBreakBetweenWordsOnly_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    // One word that cannot break: a box 70 wide and 32 high for two lines, where the word must fit
    // on one line.
    QTest::newRow("one word") << u"Количество"_s << 70.0 << 32.0;
    QTest::newRow("one word, one line") << u"Количество"_s << 62.0 << 18.0;
    QTest::newRow("words over two lines") << u"Сумма за вычетом льготы"_s << 120.0 << 32.0;
    QTest::newRow("a long word among short") << u"Начислено по тарифу"_s << 70.0 << 32.0;
    QTest::newRow("a narrow column") << u"Код услуги"_s << 44.0 << 32.0;
}

void TestReportEngine::titlesBreakBetweenWordsOnly()
{
    QFETCH(QString, title);
    QFETCH(double, width);
    QFETCH(double, height);
    Template report(u"Заголовки"_s);
    report.addBand(BandKind::ColumnHeader, height);
    Font bold;
    bold.pointSize = 8.5;
    bold.bold = true;
    report.addText(u"Header_Memo"_s, {0, 0, width, height}, title, bold, Qt::AlignCenter);
    report.addBand(BandKind::ReportTitle, 20);
    report.addText(u"Title_Memo"_s, {0, 0, 300, 18}, u"Заголовок"_s);
    // Moves the ReportTitle, added second, in front of the ColumnHeader.
    report.bands.move(1, 0);
    // The band names the set before the table is bound; binding happens before prepare, and the
    // test expects that order to work.
    report.addBand(BandKind::MasterData, 18).dataSet = u"Rows"_s;
    const TableData data = rows(1);
    report.bind(u"Rows"_s, &data);
    const Page page = prepare(report, options()).pages.value(0);
    const PlacedText* header = page.find(u"Header_Memo");
    QVERIFY(header);
    // Lines are whole words: joined again they read as the title.
    QCOMPARE(header->lines.join(u' '), title);
    for (const QString& line : header->lines)
        QVERIFY(measuredWidth(*header, line) <= width - 2 * TextPaddingX + 0.05);
    QVERIFY(header->lines.size() * header->lineHeight <= height - 2 * TextPaddingY + 0.05);
}

void TestReportEngine::namesWrapRatherThanShrinkUnreadably_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lines");
    // The size it may print at: its own (10), smaller, never below 7.
    QTest::addColumn<double>("smallest");
    QTest::addColumn<double>("largest");
    QTest::newRow("fits") << u"Иванов Иван Иванович"_s << 1 << 10.0 << 10.0;
    QTest::newRow("a little too long, shrinks")
        << u"Константинопольская-Водопьянова Александра Вениаминовна"_s << 1 << 7.0 << 9.5;
    QTest::newRow("far too long, two lines")
        << u"Общество с ограниченной ответственностью \"Управляющая компания Северного "
           u"административного округа\""_s
        << 2 << 7.0 << 10.0;
}

void TestReportEngine::namesWrapRatherThanShrinkUnreadably()
{
    QFETCH(QString, name);
    QFETCH(int, lines);
    QFETCH(double, smallest);
    QFETCH(double, largest);
    Template report(u"Имена"_s);
    report.addBand(BandKind::ReportTitle, 60);
    Font font;
    font.pointSize = 10;
    TextItem& item = report.addText(u"Name_Memo"_s, {0, 0, 300, 18}, name, font,
                                    Qt::AlignLeft | Qt::AlignVCenter);
    // Shrinking may not go below ReadablePointSize; a name that would need a smaller size wraps
    // instead.
    item.fit = Fit::Shrink;
    item.minPointSize = ReadablePointSize;
    report.addText(u"Beside_Memo"_s, {300, 0, 100, 18}, u"рядом"_s);
    report.addText(u"Below_Memo"_s, {0, 20, 300, 18}, u"Адрес"_s);
    // A framed cell that reaches the band's foot, and a rule along the foot.
    report.addText(u"Cell_Memo"_s, {400, 0, 100, 60}, u"ячейка"_s).frame = Side::All;
    // A rule along the band's foot at y 60.
    report.addLine({0, 60, 500, 60});
    report.addBand(BandKind::ReportSummary, 20);
    report.addText(u"Next_Memo"_s, {0, 0, 300, 18}, u"дальше"_s);

    const Page page = prepare(report, options()).pages.value(0);
    const PlacedText* placed = page.find(u"Name_Memo");
    QVERIFY(placed);
    QCOMPARE(placed->lines.size(), lines);
    QCOMPARE(placed->lines.join(u' '), name);
    QVERIFY2(placed->font.pointSize >= smallest && placed->font.pointSize <= largest,
             qPrintable(QString::number(placed->font.pointSize)));
    for (const QString& line : placed->lines)
        QVERIFY(measuredWidth(*placed, line) <= placed->rect.width() - 2 * TextPaddingX + 0.05);
    QVERIFY(placed->lines.size() * placed->lineHeight <=
            placed->rect.height() - 2 * TextPaddingY + 0.05);
    // What stands below the name moves down with it; the cell and the rule at the band's
    // foot follow the foot, and the next band begins below.
    const double grown = placed->rect.height() - 18;
    QCOMPARE(grown > 0, lines > 1);
    QVERIFY(page.find(u"Below_Memo")->rect.top() >= placed->rect.bottom() - 0.01);
    QCOMPARE(page.find(u"Beside_Memo")->rect.top(), placed->rect.top());
    // The cell grows by the same amount: if the name grows to 36, grown is 18 and the cell is 78.
    QCOMPARE(page.find(u"Cell_Memo")->rect.height(), 60 + grown);
    // The rule moves down with the band's foot to the cell's new bottom.
    QCOMPARE(page.lines.first().line.y1(), page.find(u"Cell_Memo")->rect.bottom());
    QVERIFY(page.find(u"Next_Memo")->rect.top() >= page.find(u"Cell_Memo")->rect.bottom() - 0.01);
}

void TestReportEngine::lineEndsAndNarrowItems()
{
    Template report(u"Строки"_s);
    report.addBand(BandKind::ReportTitle, 200);
    // CR-LF splits into two lines with no empty line between them.
    report.addText(u"CrLf_Memo"_s, {40, 0, 300, 40}, u"Строка один\r\nдва"_s);
    // A trailing newline adds no empty line, so the text needs no shrinking and keeps its 10
    // points.
    report.addText(u"Trailing_Memo"_s, {40, 50, 300, 18}, u"Итого\n"_s);
    // At 12 wide no word of this text fits, even at the smallest size.
    report.addText(u"Narrow_Memo"_s, {400, 0, 12, 18}, u"Задолженность отсутствует"_s);
    report.addText(u"Next_Memo"_s, {40, 70, 300, 18}, u"дальше"_s);
    report.addBand(BandKind::ReportSummary, 20);
    report.addText(u"After_Memo"_s, {40, 0, 300, 18}, u"после"_s);
    const Prepared prepared = prepare(report, options());
    const Page& page = prepared.pages.first();
    QCOMPARE(page.find(u"CrLf_Memo")->lines, (QStringList{u"Строка один"_s, u"два"_s}));
    QCOMPARE(page.find(u"Trailing_Memo")->lines, QStringList{u"Итого"_s});
    QCOMPARE(page.find(u"Trailing_Memo")->font.pointSize, 10.0);
    // Even at the smallest size the narrow text needs many lines: the item and its band
    // grow to hold them all, and the next band moves down.
    const PlacedText* narrow = page.find(u"Narrow_Memo");
    // Joined with nothing, the lines give the text without its space: the break at the space drops
    // it, and each word is cut into pieces.
    QCOMPARE(narrow->lines.join(QString()), u"Задолженностьотсутствует"_s);
    QVERIFY(narrow->lines.size() * narrow->lineHeight <=
            narrow->rect.height() - 2 * TextPaddingY + 0.01);
    QVERIFY(page.find(u"After_Memo")->rect.top() >= narrow->rect.bottom() - 0.01);
}

void TestReportEngine::textsStayInsideTheirItems()
{
    TableData data({u"Name"_s, u"SummaService"_s});
    // The first row's long name needs several lines; the second row is short.
    data.addRow({u"Техническое обслуживание внутридомового газового оборудования и систем "
                 u"вентиляции многоквартирного дома"_s,
                 qint64(0)});
    data.addRow({u"Вода"_s, qint64(1250)});
    Template report(u"Проверка"_s);
    report.bind(u"Rows"_s, &data);
    Band& band = report.addBand(BandKind::MasterData, 20);
    band.dataSet = u"Rows"_s;
    TextItem& grows = report.addText(u"Grow_Memo"_s, {40, 0, 160, 20}, u"[Rows.\"Name\"]"_s);
    // Only this item may grow; the row's band grows with it.
    grows.canGrow = true;
    // Without canGrow this item must fit the wrapped text within its own height, so it shrinks.
    report.addText(u"Wrap_Memo"_s, {210, 0, 100, 20}, u"[Rows.\"Name\"]"_s);
    // Shrinks on the first row, fits as it is on the second.
    report
        .addText(u"Shrink_Memo"_s, {320, 0, 200, 20},
                 u"Техническое обслуживание газового оборудования"_s)
        .fit = Fit::Shrink;
    TextItem& debt =
        report.addText(u"Debt_Memo"_s, {530, 0, 230, 20}, u"[Rows.\"SummaService\"]"_s);
    debt.format = u"0.00"_s;
    // The hook receives the already formatted text; a zero debt, formatted "0,00", is replaced
    // with words.
    debt.hook = [](const QString& text, const ItemContext&) {
        return text == u"0,00"_s ? u"задолженность отсутствует"_s : text;
    };
    // A vertical rule from the top of the band to its foot, between the first two columns.
    report.addLine({205, 0, 205, 20});

    const Prepared prepared = prepare(report, options());
    const Page& page = prepared.pages.first();
    for (const PlacedText& text : page.texts) {
        for (const QString& line : text.lines) {
            QVERIFY2(measuredWidth(text, line) <= text.rect.width() - 2 * TextPaddingX + 0.05,
                     qPrintable(text.name + u": "_s + line));
        }
        // A single line is exempt from the height check.
        QVERIFY2(text.lines.size() <= 1 || text.lines.size() * text.lineHeight <=
                                               text.rect.height() - 2 * TextPaddingY + 0.05,
                 qPrintable(text.name));
    }
    const QList<const PlacedText*> grown = page.findAll(u"Grow_Memo");
    QVERIFY(grown.at(0)->lines.size() >= 3);
    QCOMPARE(grown.at(0)->font.pointSize, 10.0);
    // The row grew: the next row starts below the tall text, and the column rule that
    // reached the band's foot follows it.
    QVERIFY(grown.at(1)->rect.top() >= grown.at(0)->rect.bottom() - 0.01);
    // The rule's lower end follows the band's foot to the bottom of the tallest text.
    QCOMPARE(page.lines.first().line.y2(), grown.at(0)->rect.bottom());
    // The wrapped text too tall for its item shrank; the single line shrank to its width.
    QVERIFY(page.findAll(u"Wrap_Memo").at(0)->font.pointSize < 10.0);
    QCOMPARE(page.findAll(u"Shrink_Memo").at(0)->lines.size(), 1);
    QVERIFY(page.findAll(u"Shrink_Memo").at(0)->font.pointSize < 10.0);
    QVERIFY(page.findAll(u"Shrink_Memo").at(0)->font.pointSize > MinPointSize);
    // 0 formats to "0,00" and the hook replaces it; 1250 at two decimals is "12,50" and passes
    // through.
    QCOMPARE(textsOf(prepared, u"Debt_Memo"_s),
             (QStringList{u"задолженность отсутствует"_s, u"12,50"_s}));
}

void TestReportEngine::namedObjectsAndUnknownExpressions()
{
    Template report(u"Акт"_s);
    report.addBand(BandKind::ReportTitle, 100);
    // Created empty; its text is set by name below.
    report.addText(u"Dez_Memo"_s, {40, 0, 600, 20}, {});
    report
        .addText(u"Odd_Memo"_s, {40, 20, 600, 20},
                 u"[Nowhere.\"Field\"] [LINE] дата: [DATE] [открыто"_s)
        .format = u"d mmmm yyyy"_s;
    // setText matches names regardless of case and returns false for a name not in the template.
    QVERIFY(report.setText(u"dez_memo", u"Организация: ЖЭУ-5"_s));
    QVERIFY(!report.setText(u"Absent_Memo", u"x"_s));
    const Prepared prepared = prepare(report, options());
    QCOMPARE(prepared.pages.size(), 1);
    QCOMPARE(prepared.pages.first().find(u"DEZ_MEMO")->text(), u"Организация: ЖЭУ-5"_s);
    // An unknown data set, [LINE] without #, and the unclosed bracket stay as written; only [DATE]
    // expands, using Today and the item's format.
    QCOMPARE(prepared.pages.first().find(u"Odd_Memo")->text(),
             u"[Nowhere.\"Field\"] [LINE] дата: 9 декабря 2026 [открыто"_s);
}

void TestReportEngine::dataReadForwardLayTheSamePages_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("perGroup");
    QTest::addColumn<int>("window");
    // Groups longer than the rows kept: their titles on later pages and their sums cannot
    // be read back from the rows.
    QTest::newRow("houses of seven, two rows kept") << u"groups"_s << 200 << 7 << 2;
    QTest::newRow("a house over pages, few kept") << u"groups"_s << 150 << 120 << 5;
    // A window of 4096 exceeds all rows, so nothing is ever dropped.
    QTest::newRow("houses of two, many kept") << u"groups"_s << 90 << 2 << 4096;
    // Persons read beside their payers, one payer with more than a page of them.
    QTest::newRow("payers and persons") << u"details"_s << 90 << 7 << 100;
    QTest::newRow("house sums of detail rows") << u"detail sums"_s << 60 << 4 << 6;
}

void TestReportEngine::dataReadForwardLayTheSamePages()
{
    QFETCH(QString, shape);
    QFETCH(int, count);
    QFETCH(int, perGroup);
    QFETCH(int, window);
    TableData masters = rows(count, perGroup);
    TableData details({u"T1_ID"_s, u"Name1"_s, u"SummaService"_s});
    TableData payers({u"T1_ID"_s, u"Name"_s, u"House"_s, u"SummaFull"_s});
    // Payer n has SummaFull n and n % 5 persons, except payer 70 with 80; each person's sum is
    // person·10+payer.
    for (int payer = 1; payer <= count; ++payer) {
        payers.addRow({payer, u"Плательщик %1"_s.arg(payer),
                       u"Дом %1"_s.arg((payer - 1) / perGroup + 1), qint64(payer)});
        const int many = payer == 70 ? 80 : payer % 5;
        for (int person = 1; person <= many; ++person)
            details.addRow({payer, u"Жилец %1"_s.arg(person), qint64(person * 10 + payer)});
    }
    // Builds the same template over either the plain tables or their forward wrappers, so only the
    // way rows are read differs between the two prepares.
    const auto build = [&](const DataSet& master, const DataSet& detail) {
        if (shape == u"groups"_s) {
            Template report = listTemplate(masters);
            addHouseGroup(report);
            // Rebinding "Rows" replaces the binding listTemplate made to masters.
            report.bind(u"Rows"_s, &master);
            return report;
        }
        Template report(u"Список лиц"_s);
        report.bind(u"Payers"_s, &master);
        report.bind(u"Persons"_s, &detail);
        report.addBand(BandKind::ColumnHeader, 20);
        report.addText(u"Col_Memo"_s, {40, 0, 300, 18}, u"Плательщик"_s);
        if (shape == u"detail sums"_s) {
            report.addBand(BandKind::GroupHeader, 20).groupExpression = u"[Payers.\"House\"]"_s;
            report.addText(u"House_Memo"_s, {40, 0, 300, 18}, u"[Payers.\"House\"]"_s);
        }
        report.addBand(BandKind::MasterData, 30).dataSet = u"Payers"_s;
        report.addText(u"Payer_Memo"_s, {40, 0, 300, 18}, u"[LINE#] [Payers.\"Name\"]"_s);
        Band& band = report.addBand(BandKind::DetailData, 18);
        band.dataSet = u"Persons"_s;
        band.masterField = u"T1_ID"_s;
        band.detailField = u"T1_ID"_s;
        report.addText(u"Person_Memo"_s, {60, 0, 400, 18},
                       u"[LINE#]) [Persons.\"Name1\"] ([Payers.\"Name\"])"_s);
        if (shape == u"detail sums"_s) {
            report.addBand(BandKind::GroupFooter, 20);
            report.addText(u"HouseSum_Memo"_s, {40, 0, 300, 18},
                           u"[SUM([Persons.\"SummaService\"])] [SUM([Payers.\"SummaFull\"])]"_s);
        }
        report.addBand(BandKind::ReportSummary, 20);
        report.addText(u"Total_Memo"_s, {40, 0, 300, 18},
                       u"[SUM([Persons.\"SummaService\"])] [SUM([Payers.\"SummaFull\"])]"_s);
        report.addBand(BandKind::PageFooter, 20);
        report.addText(u"PageNo_Memo"_s, {600, 0, 150, 18}, u"страница: [PAGE#]"_s);
        return report;
    };
    // The groups shape reads the generated rows; the other shapes read payers with their persons.
    const TableData& master = shape == u"groups"_s ? masters : payers;
    const Prepared whole = prepare(build(master, details), options());
    // Each set gets its own wrapper, with its own cursor and miss count.
    const ForwardData forwardMaster(master, window);
    const ForwardData forwardDetail(details, window);
    const Prepared forward = prepare(build(forwardMaster, forwardDetail), options());
    QVERIFY(whole.pages.size() > 2);
    // Every text, position and page must match the run over the full tables.
    QCOMPARE(layout(forward), layout(whole));
    // Nothing was asked of a row once it was gone.
    QCOMPARE(forwardMaster.misses, 0);
    QCOMPARE(forwardDetail.misses, 0);
}

void TestReportEngine::pagesHandedOnAreNotKept()
{
    // 300 rows give many pages to hand on.
    const TableData data = rows(300);
    const Template report = listTemplate(data);
    const Prepared kept = prepare(report, options());
    PrepareOptions handOn = options();
    handOn.keepPages = false;
    QStringList handed;
    // Each page is captured as plain text when it is handed over.
    handOn.pageReady = [&](const Page& page) {
        handed << page.plainText();
    };
    const Prepared prepared = prepare(report, handOn);
    // With keepPages off no pages are kept, but the title is still filled from the template's
    // name.
    QCOMPARE(prepared.pages.size(), 0);
    QCOMPARE(prepared.title, report.name());
    QCOMPARE(handed.size(), kept.pages.size());
    // Pages arrive in order and read the same as the kept run's pages.
    for (qsizetype i = 0; i < handed.size(); ++i)
        QCOMPARE(handed.at(i), kept.pages.at(i).plainText());
}

// QTEST_MAIN provides main() for this test class; the moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
