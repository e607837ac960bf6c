// The comparison with last month on one hand-made pair of statements that holds every kind
// of finding: the logic, the window, the printout and orbelon-files compare must list the
// same rows.

#include "Commands.h"
#include "CompareModels.h"
#include "CompareReport.h"
#include "CompareWindow.h"
#include "Comparison.h"
#include "Context.h"
#include "FakeDialogs.h"
#include "Importer.h"
#include "KeyTyping.h"
#include "StatementDigest.h"
#include "TestDatabase.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextStream>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// One line of file I. `payerLine` writes `sum` into all four totals and `area` into both areas.
struct Payer
{
    qint64 code;
    QString account;
    QString name;
    qint64 sum;  ///< kopecks, all four totals
    qint64 area; ///< hundredths, total and living
};

// One line of file II. `volume` and `tariff` are strings so that a line can carry a value that is
// no number.
struct Charge
{
    qint64 code;
    QString account;
    int service;
    QString volume; ///< thousandths as the file writes them (a bad one on purpose)
    QString tariff; ///< kopecks
    qint64 sum;
};

QString payerLine(const Payer& p, const QString& month)
{
    QStringList f = {u"01122026"_s,
                     u"117"_s,
                     u"117"_s,
                     u"1"_s,
                     p.name,
                     u"N"_s,
                     u"P"_s,
                     u"1"_s,
                     u"1"_s,
                     u" "_s,
                     u" "_s,
                     u"1"_s,
                     QString::number(p.code),
                     p.account,
                     month,
                     u"1"_s,
                     u"1"_s,
                     QString::number(p.area),
                     u"1"_s,
                     QString::number(p.area),
                     u"0"_s,
                     u"1"_s};
    for (int i = 0; i < 4; ++i)
        f << QString::number(p.sum);
    f << u"0"_s << u"0"_s << u"0"_s;
    return f.join(u'\t');
}

// Joins one file II line with tabs. Volume and tariff go out exactly as given, and the sum fills
// all four total fields.
QString chargeLine(const Charge& c, const QString& month)
{
    QStringList f = {u"01122026"_s, u"117"_s,
                     c.account,     QString::number(c.code),
                     month,         QString::number(c.service),
                     u"101"_s,      c.volume,
                     c.tariff};
    for (int i = 0; i < 4; ++i)
        f << QString::number(c.sum);
    f << u"1"_s;
    return f.join(u'\t');
}

// One line per person in file III. The comparison counts these lines per payer, so A1's two lines
// last month against three now give +1.
QString personLine(qint64 code, const QString& account, const QString& month)
{
    return QStringList{u"01122026"_s, u"117"_s,  QString::number(code),
                       account,       month,     u"1"_s,
                       u"Name"_s,     u"N"_s,    u"P"_s,
                       u"0"_s,        u" "_s,    u"Other"_s,
                       u"1"_s,        u"1000"_s, u"1"_s,
                       u"0"_s,        u"0"_s,    u"1"_s,
                       u" "_s}
        .join(u'\t');
}

// Writes each line in Latin-1 ending in CRLF. The result is false if the file cannot be opened or
// flushed.
bool writeLines(const QString& path, const QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString& line : lines)
        file.write(line.toLatin1() + "\r\n");
    return file.flush();
}

// Ignores every import callback; `importCurrent` only looks at the outcome.
class NoListener : public Exchange::ImportListener
{
public:
    void linesCounted(qint64, qint64, qint64) override {}
    void linesRead(Exchange::FileKind, qint64) override {}
    void payerLineRead(const QDate&, const QVariant&) override {}
    void errorAdded(int, qint64, const QString&) override {}
    void stepDone(int) override {}
    void failure(const QString&) override {}
};

/// Both statements of the fixture read from their files and compared, as the command does.
std::optional<Compare::Comparison> compareFiles(const std::array<QString, 3>& previous,
                                                const std::array<QString, 3>& current,
                                                QString* error)
{
    // The pair is opened before any file is read. The previous month is read before the current
    // one, `||` stops at the first failure, and the callee has then filled `error`.
    Compare::MonthPair months;
    if (!months.open(error) || !months.readFiles(Compare::Month::Previous, previous, {}, error) ||
        !months.readFiles(Compare::Month::Current, current, {}, error))
        return std::nullopt;
    return Compare::compare(months, {}, error);
}

} // namespace

class TestCompare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void findingsOfEveryKind();
    void windowCommandAndPrintoutAgree();
    void threshold_data();
    void threshold();
    void exitCodes_data();
    void exitCodes();
    void enterOnPayerOpensItsRecord();
    void scratchDatabasesOfKilledRunsAreRemoved();
    void thresholdBoxesTakeNumbersOnly();

private:
    // The file names carry the month in the same form as the month field of the lines.
    std::array<QString, 3> previousFiles() const;
    std::array<QString, 3> currentFiles() const;
    // Loads this month's three files into the test database for the window tests, which open
    // records from it.
    bool importCurrent();
    /// orbelon-files compare with `options` after the six files; its rows and exit code.
    int runCommand(const QStringList& arguments, QStringList* rows);

    std::unique_ptr<TestDatabase> m_t;
    // Recreated in `init`, so no test sees messages captured by another one.
    std::unique_ptr<FakeDialogs> m_dialogs;
};

// The payer code and account match across the months: "b2" last month is " B2 " now.
// Last month: C left, D4 was there twice (so it matches nothing), one charge line has a
// tariff that is no number, one names a payer that file I lacks.
std::array<QString, 3> TestCompare::previousFiles() const
{
    const QString dir = m_t->directory() + u"/prev/"_s;
    return {dir + u"P1_117_112026.TXT"_s, dir + u"P2_117_112026.TXT"_s,
            dir + u"P3_117_112026.TXT"_s};
}

std::array<QString, 3> TestCompare::currentFiles() const
{
    const QString dir = m_t->directory() + u"/now/"_s;
    return {dir + u"P1_117_122026.TXT"_s, dir + u"P2_117_122026.TXT"_s,
            dir + u"P3_117_122026.TXT"_s};
}

void TestCompare::init()
{
    m_t = std::make_unique<TestDatabase>();
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
    m_dialogs = std::make_unique<FakeDialogs>();
    QDir(m_t->directory()).mkpath(u"prev"_s);
    QDir(m_t->directory()).mkpath(u"now"_s);
    const QString was = u"112026"_s;
    const QString now = u"122026"_s;
    const auto prev = previousFiles();
    QVERIFY(writeLines(prev[0], {payerLine({1, u"A1"_s, u"Alpha"_s, 100000, 5000}, was),
                                 payerLine({2, u"b2"_s, u"Beta"_s, 50000, 4000}, was),
                                 payerLine({3, u"C3"_s, u"Gamma"_s, 30000, 3000}, was),
                                 payerLine({4, u"D4"_s, u"Delta"_s, 10000, 2000}, was),
                                 payerLine({4, u"D4"_s, u"Delta"_s, 10000, 2000}, was)}));
    QVERIFY(writeLines(prev[1], {chargeLine({1, u"A1"_s, 1, u"100000"_s, u"1000"_s, 100000}, was),
                                 chargeLine({2, u"b2"_s, 1, u"10000"_s, u"1000"_s, 10000}, was),
                                 chargeLine({2, u"b2"_s, 2, u"10000"_s, u"12,5"_s, 40000}, was),
                                 chargeLine({99, u"Z9"_s, 1, u"10000"_s, u"1000"_s, 10000}, was)}));
    // A1 has two persons last month, b2 one.
    QVERIFY(writeLines(prev[2], {personLine(1, u"A1"_s, was), personLine(1, u"A1"_s, was),
                                 personLine(2, u"b2"_s, was)}));
    const auto cur = currentFiles();
    // A1's totals go from 1000,00 to 1200,00 (+20 %) and its areas from 50,00 to 52,00 (+4 %). "
    // B2 " matches last month's "b2" once trimmed and upper-cased. E5 is new, and D4 now appears
    // once.
    QVERIFY(writeLines(cur[0], {payerLine({1, u"A1"_s, u"Alpha"_s, 120000, 5200}, now),
                                payerLine({2, u" B2 "_s, u"Beta"_s, 50000, 4000}, now),
                                payerLine({4, u"D4"_s, u"Delta"_s, 10000, 2000}, now),
                                payerLine({5, u"E5"_s, u"Epsilon"_s, 20000, 1000}, now)}));
    // A1's service 1 goes from a volume of 100000 to 110000 thousandths (100,000 to 110,000) and a
    // tariff of 1000 to 1100 kopecks (10,00 to 11,00). B2 loses service 2 and gains service 3,
    // each worth 400,00.
    QVERIFY(writeLines(cur[1], {chargeLine({1, u"A1"_s, 1, u"110000"_s, u"1100"_s, 120000}, now),
                                chargeLine({2, u" B2 "_s, 1, u"10000"_s, u"1000"_s, 10000}, now),
                                chargeLine({2, u" B2 "_s, 3, u"10000"_s, u"4000"_s, 40000}, now)}));
    QVERIFY(writeLines(cur[2], {personLine(1, u"A1"_s, now), personLine(1, u"A1"_s, now),
                                personLine(1, u"A1"_s, now), personLine(2, u" B2 "_s, now)}));
}

void TestCompare::cleanup()
{
    m_dialogs.reset();
    m_t.reset();
}

bool TestCompare::importCurrent()
{
    NoListener listener;
    const auto cur = currentFiles();
    // True only when the import ran to completion; every other outcome counts as failure.
    return Exchange::Importer(m_t->db()).run(cur[0], cur[1], cur[2], listener).outcome ==
           Exchange::ImportResult::Outcome::Completed;
}

int TestCompare::runCommand(const QStringList& arguments, QStringList* rows)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // The command writes into the two strings and works in the test's directory.
    Tool::Context context(outStream, errStream, m_t->directory());
    const int code = Tool::cmdCompare(context, arguments);
    // `QTextStream` buffers, so it must be flushed before `out` holds what was written.
    // `SkipEmptyParts` drops the empty piece after the final newline.
    outStream.flush();
    if (rows)
        *rows = out.split(u'\n', Qt::SkipEmptyParts);
    return code;
}

namespace {

/// The rows every front end must show for the fixture, as the command prints them.
const QStringList ExpectedRows = {
    u"Новый плательщик\t0000000005/E5\t\t\t\t\t"_s,
    u"Выбывший плательщик\t0000000003/C3\t\t\t\t\t"_s,
    u"Сумма\t0000000001/A1\tСумма начисленной платы (общая)\t1000,00\t1200,00\t+200,00\t+20,0"_s,
    u"Сумма\t0000000001/A1\tСумма за вычетом льготы (общая)\t1000,00\t1200,00\t+200,00\t+20,0"_s,
    u"Сумма\t0000000001/A1\tСумма начисленной платы (на постоянно зарегистрированных)\t1000,00\t1200,00\t+200,00\t+20,0"_s,
    u"Сумма\t0000000001/A1\tСумма за вычетом льготы (на постоянно зарегистрированных)\t1000,00\t1200,00\t+200,00\t+20,0"_s,
    u"Число лиц\t0000000001/A1\tКоличество человек\t2\t3\t+1\t+50,0"_s,
    u"Площадь\t0000000001/A1\tОбщая площадь\t50,00\t52,00\t+2,00\t+4,0"_s,
    u"Площадь\t0000000001/A1\tЖилая площадь\t50,00\t52,00\t+2,00\t+4,0"_s,
    u"Новая услуга\t0000000002/B2\t3\t\t400,00\t+400,00\t"_s,
    u"Снятая услуга\t0000000002/B2\t2\t400,00\t\t-400,00\t-100,0"_s,
    u"Тариф\t0000000001/A1\t1\t10,00\t11,00\t+1,00\t+10,0"_s,
    u"Объем\t0000000001/A1\t1\t100,000\t110,000\t+10,000\t+10,0"_s,
    u"Повтор кода и счета\t0000000004/D4\tпрошлый месяц, строка 4 файла I\t\t\t\t"_s,
    u"Повтор кода и счета\t0000000004/D4\tпрошлый месяц, строка 5 файла I\t\t\t\t"_s,
    u"Ошибка в строке\t\tпрошлый месяц, файл II, строка 3: Ошибка формата поля \"Ставка/Тариф на услугу\"\t\t\t\t"_s,
    u"Ошибка в строке\t\tпрошлый месяц, файл II, строка 4: Строка не относится ни к одному плательщику файла I\t\t\t\t"_s,
};

// Joins each finding's cells with tabs, the form in which the command prints them, so the list
// compares directly with `ExpectedRows`.
QStringList rowsOf(const std::vector<const Compare::Finding*>& findings)
{
    QStringList rows;
    for (const Compare::Finding* finding : findings)
        rows << Compare::findingCells(*finding).join(u'\t');
    return rows;
}

} // namespace

void TestCompare::findingsOfEveryKind()
{
    QString error;
    const auto compared = compareFiles(previousFiles(), currentFiles(), &error);
    QVERIFY2(compared, qPrintable(error));
    const Compare::Comparison& comparison = *compared;
    // An empty threshold keeps every finding.
    QCOMPARE(rowsOf(comparison.kept({})), ExpectedRows);
    QCOMPARE(comparison.previousMonth, QDate(2026, 11, 1));
    QCOMPARE(comparison.currentMonth, QDate(2026, 12, 1));

    // Service 1: A and B both months; its tariffs moved for A only.
    QCOMPARE(comparison.services.size(), size_t(3));
    // Service 1 has two payers in both months. Its sums are 1000,00 + 100,00 = 1100,00 last month
    // and 1200,00 + 100,00 = 1300,00 now (+200,00). Its tariffs were 10,00 for both payers and now
    // range from 10,00 to 11,00.
    QCOMPARE(Compare::serviceCells(comparison.services[0]),
             (QStringList{u"1"_s, QString(), u"2"_s, u"2"_s, u"1100,00"_s, u"1300,00"_s,
                          u"+200,00"_s, u"10,00"_s, u"10,00 - 11,00"_s}));
}

void TestCompare::windowCommandAndPrintoutAgree()
{
    // The window reads this month from the imported database.
    QVERIFY(importCurrent());
    TCompare_Form window(m_t->db(), {117, u"Org"_s, QDate(2026, 12, 1), currentFiles()[0]});
    // The tester checks the list's model for consistency for as long as the test runs.
    QAbstractItemModelTester tester(window.findChild<QTableView*>(u"Changes_DBG"_s)->model());
    const auto prev = previousFiles();
    window.findChild<QLineEdit*>(u"PrevT1_E"_s)->setText(prev[0]);
    window.findChild<QLineEdit*>(u"PrevT2_E"_s)->setText(prev[1]);
    window.findChild<QLineEdit*>(u"PrevT3_E"_s)->setText(prev[2]);
    // The folder of the current files and last month's names are proposed.
    QCOMPARE(TCompare_Form::proposedFiles({117, {}, QDate(2026, 12, 1), currentFiles()[0]})[1],
             m_t->directory() + u"/now/P2_117_112026.TXT"_s);
    // Runs the comparison directly, without a click; any error would show up as an error dialog.
    window.Compare_BBtnClick();
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList());

    // The window: its rows in list order, as the command prints them.
    const QTableView* list = window.findChild<QTableView*>(u"Changes_DBG"_s);
    QStringList windowRows;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < list->model()->columnCount(); ++column) {
            if (column != 2) // the name, which the command leaves out
                cells << list->model()->index(row, column).data().toString();
        }
        windowRows << cells.join(u'\t');
    }
    // The working tables name the services, so the fields carry their names.
    const auto withoutNames = [](QStringList rows) {
        for (QString& row : rows) {
            QStringList cells = row.split(u'\t');
            if (cells.size() > 2 && !cells[2].isEmpty() && cells[2].front().isDigit())
                cells[2] = cells[2].section(u' ', 0, 0);
            row = cells.join(u'\t');
        }
        return rows;
    };
    QCOMPARE(withoutNames(windowRows), ExpectedRows);

    // The printout: the list of changes, cell by cell.
    const Compare::CompareReport report(*window.comparison(), window.threshold(), u"Org"_s);
    const Report::Prepared prepared = report.prepare();
    QStringList printedRows;
    // Each row of the printout is split across named memos, and the i-th memo of each name belongs
    // to row i. Payer lines are joined with nothing because the code and account wrap; kind and
    // field lines are joined with a blank.
    for (const Report::Page& page : prepared.pages) {
        const auto kinds = page.findAll(u"Kind_Memo");
        const auto payers = page.findAll(u"Payer_Memo");
        const auto fields = page.findAll(u"Field_Memo");
        const auto thens = page.findAll(u"Then_Memo");
        const auto nows = page.findAll(u"Now_Memo");
        const auto differences = page.findAll(u"Difference_Memo");
        const auto percents = page.findAll(u"Percent_Memo");
        for (qsizetype i = 0; i < kinds.size(); ++i)
            printedRows << QStringList{kinds[i]->lines.join(u' '),
                                       payers[i]->lines.join(QString()),
                                       fields[i]->lines.join(u' '),
                                       thens[i]->text(),
                                       nows[i]->text(),
                                       differences[i]->text(),
                                       percents[i]->text()}
                               .join(u'\t');
    }
    QCOMPARE(withoutNames(printedRows), ExpectedRows);
    // The preview at 100 % shows an upright A4 page whole: a landscape page or a column past
    // the right margin was cut off there.
    for (const Report::Page& page : prepared.pages) {
        // Every page must be upright A4, and no text may pass the template's right margin by more
        // than half a unit of rounding.
        QCOMPARE(page.size, Report::a4Page());
        for (const Report::PlacedText& text : page.texts)
            QVERIFY2(text.rect.right() <=
                         page.size.width() - Report::Template().margins.right() + 0.5,
                     qPrintable(text.name));
    }
    QVERIFY(prepared.pages.first().plainText().contains(u"Организация: Org"_s));
    QVERIFY(prepared.pages.first().plainText().contains(u"Прошлый месяц: Ноябрь 2026 г."_s));

    // The command, on the files; its rows end with the summary per service.
    QStringList commandRows;
    const auto cur = currentFiles();
    // Given the six files and the database, the command exits with the findings code.
    QCOMPARE(
        runCommand({prev[0], prev[1], prev[2], cur[0], cur[1], cur[2], u"--db"_s, m_t->filePath()},
                   &commandRows),
        int(Tool::Findings));
    // The first rows are the findings and every row after them is a per-service total.
    QCOMPARE(withoutNames(commandRows.mid(0, ExpectedRows.size())), ExpectedRows);
    QVERIFY(commandRows.mid(ExpectedRows.size()).size() > 0);
    for (const QString& row : commandRows.mid(ExpectedRows.size()))
        QVERIFY2(row.startsWith(u"Итог по услуге\t\t"_s), qPrintable(row));
}

void TestCompare::threshold_data()
{
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QStringList>("kinds");
    const QStringList always = {u"Новый плательщик"_s,    u"Выбывший плательщик"_s,
                                u"Повтор кода и счета"_s, u"Повтор кода и счета"_s,
                                u"Ошибка в строке"_s,     u"Ошибка в строке"_s};
    // Inserts the extra kinds after the two payer kinds (index 2) and flattens the list on '|'.
    // `SkipEmptyParts` means an empty extra adds nothing.
    const auto with = [&](const QStringList& more) {
        QStringList kinds = always;
        kinds.insert(2, more.join(u'|'));
        return kinds.join(u'|').split(u'|', Qt::SkipEmptyParts);
    };
    QTest::newRow("none") << QString() << QString()
                          << with({u"Сумма|Сумма|Сумма|Сумма|Число лиц|Площадь|Площадь|Новая "
                                   "услуга|Снятая услуга|Тариф|Объем"_s});
    // "Above 10 %" leaves out exactly 10 %; a service that came counts as any percent.
    QTest::newRow("10 %") << u"10"_s << QString()
                          << with({u"Сумма|Сумма|Сумма|Сумма|Число лиц|Новая услуга|Снятая "
                                   "услуга"_s});
    // The sums at exactly 20 % drop out, while the +50 % persons and both services stay.
    QTest::newRow("20,0 % with a comma")
        << u"20,0"_s << QString() << with({u"Число лиц|Новая услуга|Снятая услуга"_s});
    // The amount is money: it does not hide persons or areas.
    QTest::newRow("300 rubles") << QString() << u"300"_s
                                << with({u"Число лиц|Площадь|Площадь|Новая услуга|Снятая "
                                         "услуга|Объем"_s});
    // With both limits set, a finding must pass each one. The volume passes the amount (it is not
    // money) but its 10 % fails 30 %, so it drops out.
    QTest::newRow("both") << u"30"_s << u"300"_s
                          << with({u"Число лиц|Новая услуга|Снятая услуга"_s});
}

void TestCompare::threshold()
{
    QFETCH(QString, percent);
    QFETCH(QString, amount);
    QFETCH(QStringList, kinds);
    QString error;
    const auto compared = compareFiles(previousFiles(), currentFiles(), &error);
    QVERIFY2(compared, qPrintable(error));
    const Compare::Comparison& comparison = *compared;
    // An empty text gives a limit that keeps everything, as the "none" row shows.
    const Compare::Threshold limit{Compare::Threshold::parsePercent(percent),
                                   Compare::Threshold::parseAmount(amount)};
    QStringList kept;
    for (const Compare::Finding* finding : comparison.kept(limit))
        kept << Compare::kindText(finding->kind);
    QCOMPARE(kept, kinds);

    // The command's --over and --amount keep the same.
    QStringList arguments;
    for (const auto& files : {previousFiles(), currentFiles()})
        arguments << files[0] << files[1] << files[2];
    if (!percent.isEmpty())
        arguments << u"--over"_s << percent;
    if (!amount.isEmpty())
        arguments << u"--amount"_s << amount;
    QStringList rows;
    runCommand(arguments, &rows);
    QStringList commandKinds;
    // Per-service totals are not findings, so they are left out of the comparison.
    for (const QString& row : rows) {
        if (!row.startsWith(u"Итог по услуге"_s))
            commandKinds << row.section(u'\t', 0, 0);
    }
    QCOMPARE(commandKinds, kinds);
}

void TestCompare::exitCodes_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("code");
    QTest::newRow("a month against itself") << u"same"_s << int(Tool::Clean);
    QTest::newRow("changes") << u"changes"_s << int(Tool::Findings);
    QTest::newRow("a file missing") << u"missing"_s << int(Tool::Failed);
    QTest::newRow("five files") << u"five"_s << int(Tool::Failed);
    QTest::newRow("a percent that is no number") << u"badOver"_s << int(Tool::Failed);
    QTest::newRow("the PDF over an input") << u"pdfOverInput"_s << int(Tool::Failed);
    QTest::newRow("the PDF written page by page") << u"pdf"_s << int(Tool::Findings);
}

void TestCompare::exitCodes()
{
    QFETCH(QString, setup);
    QFETCH(int, code);
    const auto prev = previousFiles();
    const auto cur = currentFiles();
    QStringList arguments = {prev[0], prev[1], prev[2], cur[0], cur[1], cur[2]};
    // The current month compared with itself yields nothing, hence the clean exit code.
    if (setup == u"same"_s)
        arguments = {cur[0], cur[1], cur[2], cur[0], cur[1], cur[2]};
    else if (setup == u"missing"_s)
        arguments[4] = m_t->directory() + u"/now/none.TXT"_s;
    else if (setup == u"five"_s)
        arguments.removeLast();
    else if (setup == u"badOver"_s)
        arguments << u"--over"_s << u"ten"_s;
    else if (setup == u"pdfOverInput"_s)
        arguments << u"--pdf"_s << cur[0];
    const QString pdf = m_t->directory() + u"/compare.pdf"_s;
    if (setup == u"pdf"_s)
        arguments << u"--pdf"_s << pdf;
    QCOMPARE(runCommand(arguments, nullptr), code);
    if (setup == u"pdf"_s) {
        QFile written(pdf);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The output must start with the PDF header bytes.
        QVERIFY(written.read(5) == "%PDF-");
    }
    // Nothing the command reads was overwritten.
    QVERIFY(QFile(cur[0]).size() > 100);
}

void TestCompare::enterOnPayerOpensItsRecord()
{
    QVERIFY(importCurrent());
    TCompare_Form window(m_t->db(), {117, u"Org"_s, QDate(2026, 12, 1), currentFiles()[0]});
    const auto prev = previousFiles();
    window.findChild<QLineEdit*>(u"PrevT1_E"_s)->setText(prev[0]);
    window.findChild<QLineEdit*>(u"PrevT2_E"_s)->setText(prev[1]);
    window.findChild<QLineEdit*>(u"PrevT3_E"_s)->setText(prev[2]);
    window.show();
    window.Compare_BBtnClick();
    // The spy is attached after the comparison, so only the key presses below are counted.
    QSignalSpy asked(&window, &TCompare_Form::recordRequested);
    auto* list = window.findChild<QTableView*>(u"Changes_DBG"_s);
    // Then, now, the difference and its percent stand in sight without scrolling sideways:
    // the name and the field take what the figures leave.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    // Column 7, the percent, must end inside the viewport.
    QVERIFY(list->columnViewportPosition(7) + list->columnWidth(7) <= list->viewport()->width());
    // Sorted by the difference, descending: A's +200,00 sums come before the gone payer.
    list->sortByColumn(6, Qt::DescendingOrder);
    const auto rowOf = [&](const QString& kind) {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (list->model()->index(row, 0).data().toString() == kind)
                return row;
        }
        return -1;
    };
    QCOMPARE(list->model()->index(0, 0).data().toString(), u"Новая услуга"_s);

    list->setCurrentIndex(list->model()->index(rowOf(u"Тариф"_s), 0));
    QTest::keyClick(list, Qt::Key_Return);
    // Return on A's tariff row asks for one record, and both values it carries are 1.
    QCOMPARE(asked.size(), 1);
    // A is line 1 of this month's file I: its record is NumT1 1.
    QCOMPARE(asked.at(0).at(0).toInt(), 1);
    QCOMPARE(asked.at(0).at(1).toLongLong(), 1);

    // A payer that is gone has no record this month.
    list->setCurrentIndex(list->model()->index(rowOf(u"Выбывший плательщик"_s), 0));
    QTest::keyClick(list, Qt::Key_Return);
    // Return on the gone payer's row emits nothing, so the count stays at 1.
    QCOMPARE(asked.size(), 1);
}

void TestCompare::scratchDatabasesOfKilledRunsAreRemoved()
{
    // What a comparison killed midway leaves: its folder with its owner's number and a
    // scratch database that may run to hundreds of megabytes.
    QProcess gone;
    // The process has ended, so its id names an owner that is no longer running. 999999 is used
    // when no id was given.
    gone.start(u"true"_s, {});
    QVERIFY(gone.waitForFinished());
    const QString left = QDir::tempPath() + u"/orbelon-compare-testdead"_s;
    QVERIFY(QDir().mkpath(left));
    {
        QFile owner(left + u"/owner.pid"_s);
        QVERIFY(owner.open(QIODevice::WriteOnly));
        owner.write(QByteArray::number(gone.processId() > 0 ? gone.processId() : 999999));
        QFile db(left + u"/compare.db"_s);
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.write(QByteArray(4096, 'x'));
    }
    QString path;
    {
        Compare::MonthPair months;
        QString error;
        // Opening the pair removes scratch folders whose owner process has ended, as the check on
        // the next line shows.
        QVERIFY2(months.open(&error), qPrintable(error));
        QVERIFY(!QFileInfo::exists(left));
        // The run's own folder names this process as its owner.
        for (const QString& name : QDir::temp().entryList({u"orbelon-compare-*"_s}, QDir::Dirs)) {
            QFile owner(QDir::temp().filePath(name) + u"/owner.pid"_s);
            if (owner.open(QIODevice::ReadOnly) &&
                owner.readAll().toLongLong() == QCoreApplication::applicationPid())
                path = QDir::temp().filePath(name);
        }
        QVERIFY(!path.isEmpty());
    }
    // The run's own folder goes with it.
    QVERIFY(!QFileInfo::exists(path));
}

void TestCompare::thresholdBoxesTakeNumbersOnly()
{
    TCompare_Form window(m_t->db(), {117, u"Org"_s, QDate(2026, 12, 1), currentFiles()[0]});
    auto* percent = window.findChild<QLineEdit*>(u"Percent_E"_s);
    // The letters raise an error message and are dropped, and the point turns into a comma.
    typeText(percent, u"аб5.5"_s);
    // The letters are refused with a word, the point becomes the decimal comma.
    QCOMPARE(percent->text(), u"5,5"_s);
    QVERIFY(!m_dialogs->texts(FakeDialogs::Kind::Error).isEmpty());
}

QTEST_MAIN(TestCompare)
#include "tst_compare.moc"
