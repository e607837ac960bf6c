// orbelon-files run as a process, as offices and the receiving side run it: its exit codes,
// the exact rows on standard output, the files it writes, and the working database left
// byte for byte as it was.

#include "ActReports.h"
#include "CommonFnc.h"
#include "Exporter.h"
#include "Importer.h"
#include "PdfText.h"
#include "Recalculation.h"
#include "TestDatabase.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

/// The lines of files I, II and III, each split into its fields.
using Statement = std::array<QList<QStringList>, 3>;
/// A change made to the demo statement before the run.
using Edit = std::function<void(Statement&)>;

const QString DemoNames[] = {u"P1_117_122026.TXT"_s, u"P2_117_122026.TXT"_s,
                             u"P3_117_122026.TXT"_s};

// code stays -1 when the process timed out or did not exit normally, and err then holds QProcess's
// error text instead of the tool's standard error.
struct RunResult
{
    int code = -1;
    QString out;
    QString err;
};

// An unopenable or missing file reads as an empty array, which tests use to tell a written file
// from a missing one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hashes the whole content; a missing file hashes as empty content, so a file missing both before
// and after counts as unchanged.
QByteArray sha256(const QString& path)
{
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256);
}

// Splits on LF, drops a trailing CR and skips empty lines, so the final CR LF adds no line. Each
// line goes from code page 866 to a QString through OemToAnsi and is split on tabs into fields.
QList<QStringList> readLines(const QString& path)
{
    QList<QStringList> lines;
    for (const QByteArray& raw : readAll(path).split('\n')) {
        if (raw.isEmpty())
            continue;
        lines << CommonFnc::OemToAnsi(raw.endsWith('\r') ? raw.chopped(1) : raw).split(u'\t');
    }
    return lines;
}

// Reads the three demo files from the folder compiled in as ORBELON_SAMPLES_DIR; each call reads
// them afresh, so edits to one copy never reach another.
Statement demoStatement()
{
    Statement statement;
    for (size_t i = 0; i < statement.size(); ++i)
        statement[i] = readLines(QStringLiteral(ORBELON_SAMPLES_DIR) + u'/' + DemoNames[i]);
    return statement;
}

/// Field `number` (from 1) of a line.
QString& field(QStringList& line, int number)
{
    // QList's operator[] is used, so number must lie between 1 and the line's field count.
    return line[number - 1];
}

/// Line numbers (from 1) of the charges (file II) or persons (file III) of the payer on
/// line `payerLine` of file I, found by its payer code.
QList<int> linesOfPayer(Statement& statement, int payerLine, int file)
{
    // The payer code sits in field 13 of file I, field 4 of file II and field 3 of file III, and
    // any file other than 2 is read as file III. Lines come back in ascending order, which callers
    // rely on when they remove them from the end.
    const QString code = field(statement[0][payerLine - 1], 13);
    const int codeField = file == 2 ? 4 : 3;
    QList<int> lines;
    for (qsizetype i = 0; i < statement[size_t(file - 1)].size(); ++i) {
        if (field(statement[size_t(file - 1)][i], codeField) == code)
            lines << int(i + 1);
    }
    return lines;
}

// Each line is ended by LF, as the tool prints rows; an empty list gives an empty string, the
// output expected of a clean run.
QString rows(std::initializer_list<QString> lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + u'\n';
    return text;
}

// Dates in the files are written as ddMMyyyy, so 1 December 2026 becomes 01122026.
QString ddmmyyyy(const QDate& date)
{
    return date.toString(u"ddMMyyyy"_s);
}

} // namespace

// Registers Edit with the meta-type system so that QTest::addColumn<Edit> and QFETCH can carry a
// std::function in a data row.
Q_DECLARE_METATYPE(Edit)

class TestOrbelonFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void checkRows_data();
    void checkRows();
    void convertRewritesTheDemoExactly();
    void convertStampsOrganisationPeriodAndToday();
    void convertWritesDespiteFindings();
    void convertRefusesAnEmptyTable();
    void summaryPrintsTheStatementFigures();
    void summaryWritesTheStatementAsPdf();
    void summaryWritesNoPdfAfterFindings();
    void receiptsOfOneHouseAndOfAll();
    void receiptsOnePdfAHouse();
    void receiptsPerHouseStopAtAFileThatCannotBeWritten();
    void actsWriteTheSixReports();
    void recalcGivesTheWindowsResult();
    void recalcRefusesMissingTariffs();
    void recalcNamesChargesPricedZero();
    void outputsThatMustNotBeWritten_data();
    void outputsThatMustNotBeWritten();
    void aSymlinkAsTheOutputIsReplacedItself();
    void aFileInAnotherCodePageIsRefused();
    void anInterruptedWriteIntoTheFolderIsPutBack();
    void qtKeepsItsWarnings();
    void cannotRun_data();
    void cannotRun();
    void help();
    void readsChangesStillInTheLog();
    void leavesNoFilesBesideTheDatabase();

private:
    /// Writes `statement` as files P1.txt, P2.txt, P3.txt into a new folder.
    QStringList writeStatement(const Statement& statement);
    // Paths of the demo files themselves, not copies. Runs given these paths only read them, and
    // tests that expect a refusal to write over an input use copies instead.
    QStringList demoFiles();
    /// The demo statement with the charges of payer 3 taken out: check 5 finds it.
    static Statement demoWithoutChargesOfPayer3();
    /// Runs the tool in `workingDir` (the test database's folder when empty) and notes
    /// whether the database changed, in its file or through a commit.
    RunResult run(const QStringList& arguments, const QString& workingDir = {});
    // Makes set1, set2 and so on inside m_work. init does not reset the counter, but each test
    // gets a new m_work, so names never clash.
    QString newFolder();

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_work;
    int m_folders = 0;
    // Set by run when the database file or its data_version changed during a run; cleanup fails
    // the test on it.
    bool m_databaseChanged = false;
};

void TestOrbelonFiles::init()
{
    // Each test function and each data row gets its own database and its own temporary work
    // folder, so the outputs of one row never meet the next.
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    m_databaseChanged = false;
}

void TestOrbelonFiles::cleanup()
{
    // A failing QVERIFY returns from cleanup before the resets, but init's make_unique replaces
    // both objects anyway.
    QVERIFY2(!m_databaseChanged, "the tool changed the working database");
    m_work.reset();
    m_db.reset();
}

QString TestOrbelonFiles::newFolder()
{
    // Pre-increment makes the first folder set1.
    const QString folder = m_work->filePath(u"set%1"_s.arg(++m_folders));
    QDir().mkpath(folder);
    return folder;
}

// Writes each line as tab-joined fields converted back to code page 866, ended by CR LF, the form
// the tool reads. Returns an empty list as soon as a file cannot be opened, which callers catch by
// checking for three paths.
QStringList TestOrbelonFiles::writeStatement(const Statement& statement)
{
    const QString folder = newFolder();
    QStringList paths;
    for (size_t i = 0; i < statement.size(); ++i) {
        const QString path = folder + u"/P%1.txt"_s.arg(i + 1);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        for (const QStringList& line : statement[i])
            file.write(CommonFnc::AnsiToOem(line.join(u'\t')) + "\r\n");
        paths << path;
    }
    return paths;
}

Statement TestOrbelonFiles::demoWithoutChargesOfPayer3()
{
    // Charges are removed from the last line backwards, so that removing one does not shift the
    // line numbers of those still to go.
    Statement statement = demoStatement();
    const QList<int> charges = linesOfPayer(statement, 3, 2);
    for (qsizetype i = charges.size() - 1; i >= 0; --i)
        statement[1].removeAt(charges[i] - 1);
    return statement;
}

QStringList TestOrbelonFiles::demoFiles()
{
    QStringList paths;
    for (const QString& name : DemoNames)
        paths << QStringLiteral(ORBELON_SAMPLES_DIR) + u'/' + name;
    return paths;
}

RunResult TestOrbelonFiles::run(const QStringList& arguments, const QString& workingDir)
{
    // Hashing the file before and after the run catches any write to the main database file.
    const QByteArray before = sha256(m_db->filePath());
    // Another connection's commit shows in data_version even while it sits in the log.
    const bool open = m_db->db().isOpen();
    const QVariant version = open ? m_db->scalar(u"PRAGMA data_version"_s) : QVariant();
    QProcess process;
    // The tool's default database path is relative, so the working directory decides which
    // database a run without --db opens.
    process.setWorkingDirectory(workingDir.isEmpty() ? m_db->directory() : workingDir);
    process.start(QStringLiteral(ORBELON_FILES_PATH), arguments);
    RunResult result;
    // Waits up to 120000 ms, two minutes. On a timeout or a crash the result keeps code -1, the
    // process is killed and the database check is skipped.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        result.err = process.errorString();
        process.kill();
        return result;
    }
    result.code = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    if (sha256(m_db->filePath()) != before ||
        (open && m_db->scalar(u"PRAGMA data_version"_s) != version))
        m_databaseChanged = true;
    return result;
}

void TestOrbelonFiles::checkRows_data()
{
    // edit may be empty for the unchanged demo. code is the expected exit code, and rows is the
    // exact standard output: one row per finding, giving the file number, line number and message
    // separated by tabs.
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("rows");

    const QString incomplete =
        u"Не заполнено одно из обязательных полей в сведениях о потребителе услуг."_s;
    QTest::newRow("demo statement") << Edit() << 0 << QString();
    QTest::newRow("area not a number")
        << Edit([](Statement& s) { field(s[0][6], 18) = u"45,5"_s; }) << 1
        << rows({u"1\t7\tОшибка формата поля \"Общая площадь\""_s, u"1\t7\t"_s + incomplete});
    QTest::newRow("payer without charges") << Edit([](Statement& s) {
        const QList<int> charges = linesOfPayer(s, 3, 2);
        for (qsizetype i = charges.size() - 1; i >= 0; --i)
            s[1].removeAt(charges[i] - 1);
    }) << 1 << rows({u"1\t3\tОтсутствуют записи о начислениях для потребителя услуг."_s});
    // Field 10 of payer 3's first charge goes up by 1 in the integer sums, so the charges no
    // longer add up to the payer's total.
    QTest::newRow("charge a kopeck off its payer's total") << Edit([](Statement& s) {
        QString& sum = field(s[1][linesOfPayer(s, 3, 2).first() - 1], 10);
        sum = QString::number(sum.toLongLong() + 1);
    }) << 1 << rows({u"1\t3\tСумма (суммы) общая не совпадает с суммой по услугам."_s});
    QTest::newRow("registration a month ahead") << Edit([](Statement& s) {
        field(s[2][4], 16) = ddmmyyyy(QDate::currentDate().addMonths(1));
    }) << 0 << QString();
    QTest::newRow("registration a month and a day ahead") << Edit([](Statement& s) {
        field(s[2][4], 16) = ddmmyyyy(QDate::currentDate().addMonths(1).addDays(1));
    }) << 1 << rows({u"3\t5\tДата регистрации превышает текущую дату более чем на месяц."_s});
    // Import rows come first in the import's own order (lines, then its cross-record
    // checks), then the export checks in theirs; a row without a line has an empty cell.
    QTest::newRow("faults in all files")
        << Edit([](Statement& s) {
               field(s[0][6], 18) = u"45,5"_s;
               field(s[0][1], 3) = u"1204"_s;
               field(s[1][0], 6) = u"999"_s;
           })
        << 1
        << rows({u"1\t7\tОшибка формата поля \"Общая площадь\""_s,
                 u"1\t\tФайл содержит сведения по нескольким организациям"_s,
                 u"2\t1\tУслуги №999 нет в справочнике"_s, u"1\t7\t"_s + incomplete,
                 u"2\t1\tУслуга №999 отсутствует в справочнике услуг."_s});
}

void TestOrbelonFiles::checkRows()
{
    QFETCH(Edit, edit);
    QFETCH(int, code);
    QFETCH(QString, rows);

    Statement statement = demoStatement();
    // The demo has 50 payer lines, the figure that standard error must report.
    QCOMPARE(statement[0].size(), 50);
    if (edit)
        edit(statement);
    const QStringList files = writeStatement(statement);
    QCOMPARE(files.size(), 3);

    // check takes just the three files; its findings go to standard output and its counts to
    // standard error.
    const RunResult result = run(QStringList{u"check"_s} + files);
    QCOMPARE(result.out, rows);
    QCOMPARE(result.code, code);
    // The counts of the load go to standard error, apart from the rows.
    QVERIFY2(result.err.contains(u"прочитано 50"_s), qPrintable(result.err));
}

void TestOrbelonFiles::convertRewritesTheDemoExactly()
{
    // out/first does not exist yet, so convert must create the folder.
    const QString out1 = m_work->filePath(u"out/first"_s);
    const RunResult first =
        run(QStringList{u"convert"_s} + demoFiles() +
            QStringList{out1, u"--org"_s, u"117"_s, u"--period"_s, u"122026"_s});
    QCOMPARE(first.out, QString());
    QCOMPARE(first.code, 0);
    // Exactly three files, under the standard names made from --org 117 and --period 122026.
    QCOMPARE(QDir(out1).entryList(QDir::Files),
             QStringList(std::begin(DemoNames), std::end(DemoNames)));

    const QString today = ddmmyyyy(QDate::currentDate());
    QStringList written;
    for (size_t i = 0; i < 3; ++i) {
        const QString path = out1 + u'/' + DemoNames[i];
        written << path;
        const QByteArray bytes = readAll(path);
        // CP866 with CR LF: the demo is exactly such a file, so with the date of writing
        // in field 1 every byte must match it.
        QByteArray expected;
        // The expected bytes are the demo's own lines with field 1 replaced by today, re-encoded
        // to code page 866 with CR LF.
        for (QStringList line : readLines(demoFiles().at(qsizetype(i)))) {
            line[0] = today;
            expected += CommonFnc::AnsiToOem(line.join(u'\t')) + "\r\n";
        }
        QCOMPARE(bytes, expected);
        // No line may end in an empty field, and every LF must be part of a CR LF pair.
        QVERIFY(!bytes.contains("\t\r\n"));
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    }

    // Loading what was written and writing it again changes nothing.
    const QString out2 = m_work->filePath(u"out/second"_s);
    // The second run reads the first run's output; identical bytes show that writing and reading
    // agree.
    const RunResult second =
        run(QStringList{u"convert"_s} + written +
            QStringList{out2, u"--org"_s, u"117"_s, u"--period"_s, u"122026"_s});
    QCOMPARE(second.code, 0);
    for (const QString& name : DemoNames)
        QCOMPARE(readAll(out2 + u'/' + name), readAll(out1 + u'/' + name));
}

void TestOrbelonFiles::convertStampsOrganisationPeriodAndToday()
{
    const QString out = m_work->filePath(u"stamped"_s);
    const RunResult result = run(QStringList{u"convert"_s} + demoFiles() +
                                 QStringList{out, u"--org=1204"_s, u"--period=032024"_s});
    QCOMPARE(result.code, 0);
    // The names follow the stamp, here organisation 1204 and period 032024.
    const QStringList names = {u"P1_1204_032024.TXT"_s, u"P2_1204_032024.TXT"_s,
                               u"P3_1204_032024.TXT"_s};
    QCOMPARE(QDir(out).entryList(QDir::Files), names);

    const QString today = ddmmyyyy(QDate::currentDate());
    const int monthField[] = {15, 5, 5};
    for (int i = 0; i < 3; ++i) {
        const QList<QStringList> lines = readLines(out + u'/' + names[i]);
        // Line counts must equal the demo's: stamping changes fields, never the number of lines.
        QCOMPARE(lines.size(), demoStatement()[size_t(i)].size());
        for (const QStringList& line : lines) {
            QCOMPARE(line.at(0), today);
            QCOMPARE(line.at(monthField[i] - 1), u"032024"_s);
            if (i == 0)
                QCOMPARE(line.at(2), u"1204"_s);
        }
    }
}

void TestOrbelonFiles::convertWritesDespiteFindings()
{
    // Payer 3 has no charges, a finding that convert reports but does not stop at.
    const Statement statement = demoWithoutChargesOfPayer3();
    const QString out = m_work->filePath(u"out"_s);
    const RunResult result =
        run(QStringList{u"convert"_s} + writeStatement(statement) +
            QStringList{out, u"--org"_s, u"117"_s, u"--period"_s, u"122026"_s});
    QCOMPARE(result.out,
             rows({u"1\t3\tОтсутствуют записи о начислениях для потребителя услуг."_s}));
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains(
                 u"Сводная ведомость не может быть сформирована из-за наличия ошибок в файлах."_s),
             qPrintable(result.err));
    QCOMPARE(readLines(out + u"/P1_117_122026.TXT"_s).size(), 50);
    QCOMPARE(readLines(out + u"/P2_117_122026.TXT"_s).size(), statement[1].size());
}

void TestOrbelonFiles::convertRefusesAnEmptyTable()
{
    Statement statement = demoStatement();
    // File III is emptied, which convert refuses outright with code 2.
    statement[2].clear();
    const QString out = m_work->filePath(u"out"_s);
    const RunResult result =
        run(QStringList{u"convert"_s} + writeStatement(statement) +
            QStringList{out, u"--org"_s, u"117"_s, u"--period"_s, u"122026"_s});
    QCOMPARE(result.code, 2);
    // The refusal is the first row; the checks still list every payer without persons.
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    // One refusal row plus one finding for each of the 50 payers, none of whom has a person left;
    // the refusal row has empty file and line cells.
    QCOMPARE(lines.size(), 1 + 50);
    QCOMPARE(
        lines.first(),
        u"\t\tФайлы не могут быть сформированы, так так в каждом из трех файлов должна быть хотя бы одна запись."_s);
    QCOMPARE(lines.at(1),
             u"1\t1\tОтсутствуют записи о лицах, совместно проживающих с потребителем услуг."_s);
    QVERIFY2(result.err.contains(u"Файлы не сформированы."_s), qPrintable(result.err));
    // A refused convert writes nothing into the folder.
    QVERIFY(QDir(out).entryList(QDir::Files).isEmpty());
}

void TestOrbelonFiles::summaryPrintsTheStatementFigures()
{
    // summary prints one row per file: its name, its line count and two sums, with spaces grouping
    // thousands and a decimal comma. File III carries no sums, so its last two cells are empty.
    const RunResult result = run(QStringList{u"summary"_s} + demoFiles());
    QCOMPARE(result.code, 0);
    // The demo's payer totals equal the sums of their charges.
    QCOMPARE(result.out, rows({u"P1_117_122026.TXT\t50\t548 083,21\t517 210,91"_s,
                               u"P2_117_122026.TXT\t550\t548 083,21\t517 210,91"_s,
                               u"P3_117_122026.TXT\t134\t\t"_s}));
}

void TestOrbelonFiles::summaryWritesTheStatementAsPdf()
{
    const QString pdf = m_work->filePath(u"Сводная.pdf"_s);
    const RunResult result =
        run(QStringList{u"summary"_s} + demoFiles() + QStringList{u"--pdf"_s, pdf});
    // With --pdf the standard output stays the same as without it, and the PDF holds one page.
    QCOMPARE(result.code, 0);
    const RunResult figures = run(QStringList{u"summary"_s} + demoFiles());
    QCOMPARE(result.out, figures.out);
    QCOMPARE(pdfPages(pdf), 1);

    // The page reads row by row as the figures do, with the organisation that file I
    // names and its month.
    const QString text = squeezed(pdfText(pdf));
    // The organisation's name comes from the catalogue row for code 117, the code in the demo's
    // file I; the emptiness check keeps the contains test below from passing on an empty name.
    const QString organisation =
        m_db->scalar(u"SELECT DezName FROM Sprav_Dez WHERE DezID = 117"_s).toString();
    QVERIFY(!organisation.isEmpty());
    for (const QString& expected :
         QStringList{u"Сводная ведомость передаваемой информации"_s, u"за Декабрь 2026 года"_s,
                     u"(отчетный период)"_s, u"Организация: "_s + organisation,
                     u"Информацию сдал:"_s, u"Информацию принял:"_s,
                     u"Дата печати сводной ведомости: "_s +
                         QDate::currentDate().toString(u"dd.MM.yyyy"_s)}) {
        QVERIFY2(text.contains(expected), qPrintable(expected + u"\n---\n"_s + text));
    }
    for (const QString& row : figures.out.split(u'\n', Qt::SkipEmptyParts)) {
        // Each printed row, with tabs turned to spaces, must appear in the PDF text with its cells
        // in the same order.
        const QString cells = squeezed(QString(row).replace(u'\t', u' '));
        QVERIFY2(text.contains(cells), qPrintable(cells + u"\n---\n"_s + text));
    }

    // Organisation and period given on the command line win over file I's.
    const QString other = m_work->filePath(u"other.pdf"_s);
    QCOMPARE(run(QStringList{u"summary"_s} + demoFiles() +
                 QStringList{u"--pdf"_s, other, u"--org"_s, u"99999"_s, u"--period"_s, u"032024"_s})
                 .code,
             0);
    const QString otherText = squeezed(pdfText(other));
    // The two pieces may be laid out next to each other or apart; either passes.
    QVERIFY2(otherText.contains(u"за Март 2024 года Организация: 99999"_s) ||
                 (otherText.contains(u"за Март 2024 года"_s) &&
                  otherText.contains(u"Организация: 99999"_s)),
             qPrintable(otherText));
}

void TestOrbelonFiles::summaryWritesNoPdfAfterFindings()
{
    // The same finding as in convertWritesDespiteFindings, but summary exits 1 and writes no PDF.
    const Statement statement = demoWithoutChargesOfPayer3();
    const QString pdf = m_work->filePath(u"summary.pdf"_s);
    const RunResult result =
        run(QStringList{u"summary"_s} + writeStatement(statement) + QStringList{u"--pdf"_s, pdf});
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains(
                 u"Сводная ведомость не может быть сформирована из-за наличия ошибок в файлах."_s),
             qPrintable(result.err));
    // The PDF path must not exist at all, not even as an empty file.
    QVERIFY(!QFileInfo::exists(pdf));
}

namespace {

/// Runs the import into `db` with nobody listening: the window's road to a loaded statement.
bool importInto(Database& db, const QStringList& files)
{
    // Every callback is ignored; the function needs at least three paths and returns true only
    // when the import completes.
    struct Quiet final : Exchange::ImportListener
    {
        void linesCounted(qint64, qint64, qint64) override {}
        void linesRead(Exchange::FileKind, qint64) override {}
        void payerLineRead(const QDate&, const QVariant&) override {}
        void errorAdded(int, qint64, const QString&) override {}
        void stepDone(int) override {}
        void failure(const QString&) override {}
    } quiet;
    return Exchange::Importer(db).run(files[0], files[1], files[2], quiet).outcome ==
           Exchange::ImportResult::Outcome::Completed;
}

} // namespace

void TestOrbelonFiles::receiptsOfOneHouseAndOfAll()
{
    // Five payers moved into house 99 of the first payer's street, flats given out of order.
    Statement statement = demoStatement();
    // Field 8 holds the street code, field 9 the house and field 12 the flat; fields 10 and 11 are
    // cleared so that the five payers share one address.
    const QString street = field(statement[0][0], 8);
    const QStringList flats = {u"10"_s, u"2"_s, u"1"_s, u"7"_s, u"5"_s};
    for (int i = 0; i < flats.size(); ++i) {
        QStringList& payer = statement[0][i];
        field(payer, 8) = street;
        field(payer, 9) = u"99"_s;
        field(payer, 10) = QString();
        field(payer, 11) = QString();
        field(payer, 12) = flats[i];
    }
    const QStringList files = writeStatement(statement);
    // The files carry the street's BTI code, by which the house is chosen.
    const QString bti = street;
    const QString house = m_work->filePath(u"house.pdf"_s);
    const RunResult one =
        run(QStringList{u"receipts"_s} + files + QStringList{house, u"--house"_s, bti + u"/99"_s});
    QCOMPARE(one.code, 0);
    QCOMPARE(one.out, QString());
    // Two receipts a sheet: 2 + 2 + 1, flats by their numbers' value.
    QCOMPARE(pdfPages(house), 3);
    QList<int> order;
    // Reads flat numbers in the order they appear in the PDF text. 1, 2, 5, 7, 10 is numeric
    // order, whereas text order would put 10 right after 1.
    const QRegularExpression flat(u"д\\. 99, кв\\.(\\d+)"_s);
    for (auto it = flat.globalMatch(pdfText(house)); it.hasNext();)
        order << it.next().captured(1).toInt();
    QCOMPARE(order, (QList<int>{1, 2, 5, 7, 10}));

    // Every house of the statement, each starting a sheet of its own.
    QHash<QString, int> payersOfHouse;
    // Groups payers by fields 8 to 11, trimmed and joined with '/'. A house with n payers needs (n
    // + 1) / 2 sheets, so 5 payers take 3 sheets and 1 payer takes 1.
    for (QStringList line : statement[0]) {
        QStringList address;
        for (int number : {8, 9, 10, 11})
            address << field(line, number).trimmed();
        ++payersOfHouse[address.join(u'/')];
    }
    int sheets = 0;
    for (const int payers : std::as_const(payersOfHouse))
        sheets += (payers + 1) / 2;
    const QString all = m_work->filePath(u"all.pdf"_s);
    const RunResult every = run(QStringList{u"receipts"_s} + files + QStringList{all});
    QCOMPARE(every.code, 0);
    QCOMPARE(pdfPages(all), sheets);
    // Standard error reports the receipt count, one per payer line, followed by a comma.
    QVERIFY2(every.err.contains(u"Извещений: "_s + QString::number(statement[0].size()) + u','),
             qPrintable(every.err));
    QVERIFY(pdfText(all).contains(u"Расчет платежей за Декабрь 2026 г."_s));
}

void TestOrbelonFiles::receiptsOnePdfAHouse()
{
    const QString all = m_work->filePath(u"all.pdf"_s);
    // A single PDF of every house, the reference that the per-house files are compared against.
    QCOMPARE(run(QStringList{u"receipts"_s} + demoFiles() + QStringList{all}).code, 0);
    const QString folder = m_work->filePath(u"по домам"_s);
    const RunResult result =
        run(QStringList{u"receipts"_s} + demoFiles() + QStringList{u"--per-house"_s, folder});
    QCOMPARE(result.code, 0);
    QCOMPARE(result.out, QString());

    // A file a house, named by the places of its street and of the house in the run, so
    // that they sort as the one PDF runs; read in that order they are that PDF, sheet by
    // sheet.
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    // 12 houses give 12 files; the first, 0001-0001, is the first house of the first street.
    QCOMPARE(names.size(), 12);
    QCOMPARE(names.first(), u"0001-0001 б-р Юбилейный, дом 1.pdf"_s);
    QVERIFY(names.contains(u"0001-0003 б-р Юбилейный, дом 3, корпус 1.pdf"_s));
    QVERIFY(names.contains(u"0004-0002 ул. Ленина, дом 13, строение 1.pdf"_s));
    QStringList sheets;
    for (const QString& name : names) {
        const QString text = pdfText(QDir(folder).filePath(name));
        // Each file holds its own house only.
        const QString house = name.section(u' ', 1).chopped(4).section(u", дом "_s, 1);
        QVERIFY2(text.contains(u"д. "_s + house.section(u',', 0, 0)), qPrintable(name));
        // Sheets are split on form feeds; joined in file-name order, they must equal the sheets of
        // the single PDF.
        sheets += text.split(u'\f', Qt::SkipEmptyParts);
    }
    QCOMPARE(sheets, pdfText(all).split(u'\f', Qt::SkipEmptyParts));
    // 50 receipts, 26 sheets and 12 files: the per-house run must report all three counts.
    QVERIFY2(result.err.contains(u"Извещений: 50, листов: 26, файлов: 12; записаны в папку "_s),
             qPrintable(result.err));

    // One house asked for: its file alone; a second run replaces the files in place.
    const QString one = m_work->filePath(u"один"_s);
    // House 1 of the first payer's street is the house of the first file, so that file alone is
    // expected.
    const QString bti = field(demoStatement()[0][0], 8).trimmed();
    QCOMPARE(run(QStringList{u"receipts"_s} + demoFiles() +
                 QStringList{u"--per-house"_s, one, u"--house"_s, bti + u"/1"_s})
                 .code,
             0);
    QCOMPARE(QDir(one).entryList(QDir::Files), QStringList{names.first()});
    QCOMPARE(
        run(QStringList{u"receipts"_s} + demoFiles() + QStringList{u"--per-house"_s, folder}).code,
        0);
    // Hidden files are listed too, so a rerun over existing files must leave the same names and no
    // temporary files beside them.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);

    // Without the folder, with a PDF as well, or a file under the folder's name.
    const RunResult pdfToo =
        run(QStringList{u"receipts"_s} + demoFiles() + QStringList{all, u"--per-house"_s, folder});
    // A PDF path given together with --per-house is refused with code 2, as is a --per-house
    // folder that is an existing file.
    QCOMPARE(pdfToo.code, 2);
    QVERIFY2(pdfToo.err.contains(u"с --per-house нужны три файла и папка"_s),
             qPrintable(pdfToo.err));
    const RunResult onAFile =
        run(QStringList{u"receipts"_s} + demoFiles() + QStringList{u"--per-house"_s, all});
    QCOMPARE(onAFile.code, 2);
    QVERIFY2(onAFile.err.contains(u"уже есть файл"_s), qPrintable(onAFile.err));
}

void TestOrbelonFiles::receiptsPerHouseStopAtAFileThatCannotBeWritten()
{
    // A folder stands where the third house's file should go: the two houses before it are
    // written whole, the run stops there and says so, and nothing half-written is left.
    const QString folder = m_work->filePath(u"по домам"_s);
    // The directory takes the third house's file name, so writing that file fails.
    QVERIFY(QDir().mkpath(folder + u"/0001-0003 б-р Юбилейный, дом 3, корпус 1.pdf"_s));
    const RunResult result =
        run(QStringList{u"receipts"_s} + demoFiles() + QStringList{u"--per-house"_s, folder});
    // Code 2, and the message names the file, says it is a folder and counts the 2 files written.
    QCOMPARE(result.code, 2);
    QVERIFY2(result.err.contains(u"0001-0003 б-р Юбилейный, дом 3, корпус 1.pdf"_s) &&
                 result.err.contains(u"является папкой"_s) && result.err.contains(u"файлов 2"_s),
             qPrintable(result.err));
    // Hidden entries are listed, so no partly written file for the third house may be left, and
    // each of the two written files must have pages.
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QCOMPARE(files, (QStringList{u"0001-0001 б-р Юбилейный, дом 1.pdf"_s,
                                 u"0001-0002 б-р Юбилейный, дом 2.pdf"_s}));
    for (const QString& name : files)
        QVERIFY(pdfPages(QDir(folder).filePath(name)) > 0);
}

void TestOrbelonFiles::actsWriteTheSixReports()
{
    const QString folder = m_work->filePath(u"acts"_s);
    const RunResult result = run(QStringList{u"acts"_s} + demoFiles() + QStringList{folder});
    QCOMPARE(result.code, 0);
    const QString organisation =
        m_db->scalar(u"SELECT DezName FROM Sprav_Dez WHERE DezID = 117"_s).toString();
    QStringList names;
    // Six kinds in their order; each act's file name starts with the kind's number plus 1,
    // followed by a space.
    for (const Acts::Kind kind :
         {Acts::Kind::Services, Acts::Kind::HousesServices, Acts::Kind::HousesFlatsServices,
          Acts::Kind::EnteredData, Acts::Kind::Payers, Acts::Kind::PayersWithPersons}) {
        names << QDir(folder).entryList({QString::number(int(kind) + 1) + u" *.pdf"_s});
        // names grows on each pass, so its size equals int(kind) + 1 only if each pattern matched
        // exactly one file and the kinds are numbered 0 to 5 in this order.
        QCOMPARE(names.size(), int(kind) + 1);
        // Each act must show its title and the organisation's name, both compared after squeezed.
        const QString text = squeezed(pdfText(QDir(folder).filePath(names.last())));
        // Each names what it is, whose it is and which month; their layout is the windows'.
        for (const QString& expected : {squeezed(Acts::title(kind)), organisation})
            QVERIFY2(text.contains(expected), qPrintable(names.last() + u": "_s + expected));
    }
    // Exactly six files, so nothing else was written into the folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 6);
    QVERIFY(names.contains(u"5 Список плательщиков.pdf"_s));
}

void TestOrbelonFiles::recalcGivesTheWindowsResult()
{
    // Every tariff of the bank goes up by 1,37: each charge of the demo changes.
    QVERIFY(m_db->exec(u"UPDATE TariffBank SET SummaT = SummaT + 137"_s));
    // The tool's output goes into its own folder and is compared below with the in-process result.
    const QString tool = newFolder();
    const RunResult result =
        run(QStringList{u"recalc"_s} + demoFiles() +
            QStringList{tool, u"--org"_s, u"117"_s, u"--period"_s, u"122026"_s});
    QCOMPARE(result.code, 0);
    // 550 charges and 50 payers, the demo's counts, must all be recalculated.
    QVERIFY2(result.err.contains(u"Перерасчет произведен: начислений 550, плательщиков 50."_s),
             qPrintable(result.err));

    // The window's road on the same bank: load, recalculate, save with the same stamp.
    QVERIFY(importInto(m_db->db(), demoFiles()));
    // The recalculation's progress is ignored.
    struct Silent final : Bulk::RecalculationListener
    {
        void phaseStarted(Phase, qint64) override {}
        void recordDone(qint64) override {}
    } silent;
    // December 2026 is the demo's period; the stamp below repeats the tool's: organisation 117,
    // that period and today.
    const QDate december(2026, 12, 1);
    QCOMPARE(int(Bulk::recalculate(m_db->db(), december, silent).outcome),
             int(Bulk::RecalculationResult::Outcome::Done));
    const QString window = newFolder();
    const Exchange::ExchangeFileNames names =
        Exchange::standardFileNames(CommonFnc::WithTrailingBackslash(window), 117, december);
    Exchange::ExportStamp stamp;
    stamp.organisation = 117;
    stamp.period = december;
    stamp.today = QDate::currentDate();
    // Findings are not heard; only the outcome is compared.
    struct Unheard final : Exchange::ExportListener
    {
        void checkFinding(int, qint64, const QString&) override {}
    } unheard;
    // The in-process write goes to the standard names in its own folder, and each file must match
    // the tool's file byte for byte.
    QCOMPARE(int(Exchange::Exporter(m_db->db()).write(names, stamp, unheard).outcome),
             int(Exchange::WriteResult::Outcome::Written));
    for (const QString& name : DemoNames) {
        const QByteArray ours = readAll(QDir(tool).filePath(name));
        QVERIFY(!ours.isEmpty());
        QVERIFY2(ours == readAll(QDir(window).filePath(name)), qPrintable(name));
    }
    // File II must differ from the demo's, which shows that the raised tariffs changed the
    // charges.
    QVERIFY(readAll(QDir(tool).filePath(DemoNames[1])) !=
            readAll(QStringLiteral(ORBELON_SAMPLES_DIR) + u'/' + DemoNames[1]));

    // What it wrote passes the nine checks.
    QStringList written;
    for (const QString& name : DemoNames)
        written << QDir(tool).filePath(name);
    // The recalculated files pass check with no findings.
    const RunResult checked = run(QStringList{u"check"_s} + written);
    QCOMPARE(checked.code, 0);
    QCOMPARE(checked.out, QString());
}

void TestOrbelonFiles::recalcRefusesMissingTariffs()
{
    // The refuse collection (service 8) has no tariff at all.
    QVERIFY(m_db->exec(u"DELETE FROM TariffBank WHERE ServiceTotalID IN "
                       "(SELECT ServiceTotalID FROM Sprav_Services WHERE ServiceID = 8)"_s));
    // folder does not exist yet, and the refused run must not create it.
    const QString folder = m_work->filePath(u"out"_s);
    const RunResult result =
        run(QStringList{u"recalc"_s} + demoFiles() +
            QStringList{folder, u"--org"_s, u"117"_s, u"--period"_s, u"122026"_s});
    // Exit 1 with nothing on standard output; standard error names the service that has no tariff,
    // on a line of its own indented by two spaces.
    QCOMPARE(result.code, 1);
    QCOMPARE(result.out, QString());
    QVERIFY2(result.err.contains(u"ставки/тарифы за указанный период"_s), qPrintable(result.err));
    QVERIFY2(result.err.contains(u"\n  Обращение с твердыми коммунальными отходами\n"_s),
             qPrintable(result.err));
    QVERIFY(!QFileInfo::exists(folder));
}

void TestOrbelonFiles::recalcNamesChargesPricedZero()
{
    // Electricity has no catalogue row for gas stoves now: those charges get tariff and
    // sums 0. With no one to ask, the tool names them and goes on; its files are new ones.
    QVERIFY(m_db->exec(u"DELETE FROM Sprav_Services WHERE ServiceID = 27 AND ServiceWideID = 1"_s));
    const QString folder = newFolder();
    const RunResult result =
        run(QStringList{u"recalc"_s} + demoFiles() +
            QStringList{folder, u"--org"_s, u"117"_s, u"--period"_s, u"122026"_s});
    // Exit 0. The zero-priced charges are listed on standard error under service 27 and the stove
    // type, before the report that the recalculation is done, and file II is still written.
    QCOMPARE(result.code, 0);
    QVERIFY2(result.err.contains(u"\n  27. Электроснабжение, тип плиты «Газовая» — начислений: "_s),
             qPrintable(result.err));
    QVERIFY(result.err.indexOf(u"нет услуги или ее варианта"_s) <
            result.err.indexOf(u"Перерасчет произведен"_s));
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(DemoNames[1])));
}

void TestOrbelonFiles::cannotRun_data()
{
    // "@1".."@3" stand for the demo files, "@empty" for a folder without a database,
    // "@text" for a file that is no database, "@bare" for a database without tables.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Every row must end with exit code 2 and nothing on standard output, as cannotRun checks.
    const QStringList demo = {u"@1"_s, u"@2"_s, u"@3"_s};
    QTest::newRow("no arguments") << QStringList() << u"Использование:"_s;
    QTest::newRow("unknown command")
        << QStringList{u"send"_s} + demo << u"неизвестная команда \"send\""_s;
    QTest::newRow("two files") << QStringList{u"check"_s, u"@1"_s, u"@2"_s} << u"нужны три файла"_s;
    QTest::newRow("convert without a folder")
        << QStringList{u"convert"_s} + demo +
               QStringList{u"--org"_s, u"117"_s, u"--period"_s, u"122026"_s}
        << u"нужны три файла и папка"_s;
    QTest::newRow("convert without a period")
        << QStringList{u"convert"_s} + demo + QStringList{u"out"_s, u"--org"_s, u"117"_s}
        << u"--period"_s;
    QTest::newRow("month 13") << QStringList{u"convert"_s} + demo +
                                     QStringList{u"out"_s, u"--org"_s, u"117"_s, u"--period"_s,
                                                 u"132026"_s}
                              << u"неверный отчетный период"_s;
    QTest::newRow("organisation not a number")
        << QStringList{u"convert"_s} + demo +
               QStringList{u"out"_s, u"--org"_s, u"11a"_s, u"--period"_s, u"122026"_s}
        << u"неверный код организации"_s;
    QTest::newRow("option of another command")
        << QStringList{u"check"_s} + demo + QStringList{u"--org"_s, u"117"_s}
        << u"неизвестный параметр \"--org\""_s;
    QTest::newRow("summary period without a PDF")
        << QStringList{u"summary"_s} + demo + QStringList{u"--period"_s, u"122026"_s} << u"--pdf"_s;
    QTest::newRow("PDF into a missing folder")
        << QStringList{u"summary"_s} + demo + QStringList{u"--pdf"_s, u"@empty/нет/сводная.pdf"_s}
        << u"Не удалось записать файл"_s;
    QTest::newRow("receipts without their PDF")
        << QStringList{u"receipts"_s} + demo << u"нужны три файла и файл PDF"_s;
    // --house needs code/house; a bare BTI code is refused.
    QTest::newRow("house without its number")
        << QStringList{u"receipts"_s} + demo + QStringList{u"r.pdf"_s, u"--house"_s, u"8500069"_s}
        << u"неверный дом \"8500069\""_s;
    // BTI code 1 with house 1 matches no street of the demo.
    QTest::newRow("house on no street of the statement")
        << QStringList{u"receipts"_s} + demo + QStringList{u"r.pdf"_s, u"--house"_s, u"1/1"_s}
        << u"Дом не найден в сведениях: улица с кодом БТИ 1, дом 1."_s;
    // 99999 is not in the organisation catalogue, so the receipts cannot name an organisation.
    QTest::newRow("receipts of an organisation the book lacks")
        << QStringList{u"receipts"_s} + demo + QStringList{u"r.pdf"_s, u"--org"_s, u"99999"_s}
        << u"Не указана организация."_s;
    QTest::newRow("acts without a folder")
        << QStringList{u"acts"_s} + demo << u"нужны три файла и папка для актов"_s;
    QTest::newRow("recalc without an organisation")
        << QStringList{u"recalc"_s} + demo + QStringList{u"out"_s, u"--period"_s, u"122026"_s}
        << u"команде recalc нужны код организации (--org)"_s;
    QTest::newRow("--db without a value") << QStringList{u"check"_s} + demo + QStringList{u"--db"_s}
                                          << u"после --db нужно значение"_s;
    // The path and the message are separated by newlines, as in the other messages that name a
    // file.
    QTest::newRow("missing file") << QStringList{u"check"_s, u"@1"_s, u"nothere.txt"_s, u"@3"_s}
                                  << u"Файл\nnothere.txt\nне существует."_s;
    // What is there but is no file is told for what it is.
    QTest::newRow("a folder") << QStringList{u"check"_s, u"@1"_s, u"@empty"_s, u"@3"_s}
                              << u"является папкой, а не файлом."_s;
    QTest::newRow("a device")
        << QStringList{u"check"_s, u"@1"_s, u"/dev/null"_s, u"@3"_s}
        << u"/dev/null\nне является обычным файлом (это устройство или канал)."_s;
    // The --db path lies in a folder without a database; @text is a plain text file, and @bare
    // holds only a table named Other.
    QTest::newRow("no database") << QStringList{u"check"_s} + demo +
                                        QStringList{u"--db"_s, u"@empty/Base/Dude.b"_s}
                                 << u"Не найдена база данных"_s;
    QTest::newRow("not a database")
        << QStringList{u"check"_s} + demo + QStringList{u"--db"_s, u"@text"_s}
        << u"Невозможно прочитать базу данных"_s;
    QTest::newRow("database without the tables")
        << QStringList{u"check"_s} + demo + QStringList{u"--db"_s, u"@bare"_s}
        << u"в ней нет таблиц: SvedPotreb_T1"_s;
}

void TestOrbelonFiles::cannotRun()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    // The fixtures are rebuilt for each row inside that row's work folder.
    const QString empty = newFolder();
    const QString text = m_work->filePath(u"text.b"_s);
    {
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a database\n");
    }
    const QString bare = m_work->filePath(u"bare.b"_s);
    {
        // The connection has its own name and is removed only after the QSqlDatabase handle has
        // gone out of scope, since removeDatabase warns while a handle to the connection still
        // exists.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bare"_s);
        db.setDatabaseName(bare);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(u"CREATE TABLE Other (a INTEGER)"_s));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"bare"_s);

    const QStringList demo = demoFiles();
    // Placeholders are replaced inside each argument, so '@empty/нет/сводная.pdf' becomes a path
    // under the empty folder.
    for (QString& argument : arguments) {
        argument.replace(u"@1"_s, demo[0]).replace(u"@2"_s, demo[1]).replace(u"@3"_s, demo[2]);
        argument.replace(u"@empty"_s, empty).replace(u"@text"_s, text).replace(u"@bare"_s, bare);
    }
    // Run in the test database's folder, so that only the arguments can be at fault.
    const RunResult result = run(arguments);
    QCOMPARE(result.code, 2);
    QCOMPARE(result.out, QString());
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // Opening the text file as a database must not have written into it.
    QCOMPARE(readAll(text), QByteArray("not a database\n"));
}

void TestOrbelonFiles::outputsThatMustNotBeWritten_data()
{
    // "@1".."@3" stand for the run's files I-III (copies under their standard names in
    // "@in"), "@db" for the working database, "@fifo" for a FIFO, "@folder" for a folder,
    // "@link" for a hard link to the database, "@acts" for a folder whose first act is a
    // FIFO.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("refusal");

    const QStringList in = {u"@1"_s, u"@2"_s, u"@3"_s};
    const QString input = u"нельзя заменить: из этого файла читаются сведения."_s;
    const QString database = u"нельзя заменить: это рабочая база данных программы."_s;
    const QString device = u"не является обычным файлом (это устройство или канал)."_s;
    // Writing over file I, over the working database, over a copy given by --db or over a hard
    // link to the database is refused.
    QTest::newRow("receipts over file I")
        << QStringList{u"receipts"_s} + in + QStringList{u"@1"_s} << input;
    QTest::newRow("receipts over the database")
        << QStringList{u"receipts"_s} + in + QStringList{u"@db"_s} << database;
    QTest::newRow("receipts over the database given by --db")
        << QStringList{u"receipts"_s} + in + QStringList{u"@in/X.b"_s, u"--db"_s, u"@in/X.b"_s}
        << database;
    QTest::newRow("receipts over a hard link to the database")
        << QStringList{u"receipts"_s} + in + QStringList{u"@link"_s} << database;
    // A FIFO or a folder as the PDF path, a convert into the folder of its own inputs, and an acts
    // folder with a FIFO among the act names are refused too.
    QTest::newRow("summary into a FIFO")
        << QStringList{u"summary"_s} + in + QStringList{u"--pdf"_s, u"@fifo"_s} << device;
    QTest::newRow("summary over a folder")
        << QStringList{u"summary"_s} + in + QStringList{u"--pdf"_s, u"@folder"_s}
        << u"является папкой, а не файлом."_s;
    QTest::newRow("convert over its own files")
        << QStringList{u"convert"_s} + in +
               QStringList{u"@in"_s, u"--org"_s, u"117"_s, u"--period"_s, u"122026"_s}
        << input;
    QTest::newRow("acts with a FIFO among them")
        << QStringList{u"acts"_s} + in + QStringList{u"@acts"_s} << device;
}

void TestOrbelonFiles::outputsThatMustNotBeWritten()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, refusal);

    // Copies of the demo files under their standard names, so a convert into this folder would
    // replace its own inputs.
    const QString in = newFolder();
    QStringList inputs;
    for (const QString& name : DemoNames) {
        QVERIFY(QFile::copy(QStringLiteral(ORBELON_SAMPLES_DIR) + u'/' + name, in + u'/' + name));
        inputs << in + u'/' + name;
    }
    // X.b, a copy of the working database, is the database given by --db in one row.
    QVERIFY(QFile::copy(m_db->filePath(), in + u"/X.b"_s));
    const QString fifo = m_work->filePath(u"fifo"_s);
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString folder = newFolder();
    const QString link = m_work->filePath(u"link.pdf"_s);
    // A hard link gives the working database a second name, link.pdf, unlike the database's own
    // name.
    QVERIFY(::link(QFile::encodeName(m_db->filePath()).constData(),
                   QFile::encodeName(link).constData()) == 0);
    const QString acts = newFolder();
    // A FIFO takes the first act's name, and acts must refuse on it before reading the statement.
    QVERIFY(::mkfifo(QFile::encodeName(acts + u"/1 Сводные данные по услугам.pdf"_s).constData(),
                     0600) == 0);
    // The hashes of the inputs and of X.b are compared after the run; run itself watches the
    // working database.
    QHash<QString, QByteArray> before;
    for (const QString& file : inputs + QStringList{in + u"/X.b"_s})
        before.insert(file, sha256(file));

    for (QString& argument : arguments) {
        argument.replace(u"@1"_s, inputs[0])
            .replace(u"@2"_s, inputs[1])
            .replace(u"@3"_s, inputs[2]);
        argument.replace(u"@in"_s, in).replace(u"@db"_s, m_db->filePath());
        argument.replace(u"@fifo"_s, fifo).replace(u"@folder"_s, folder);
        argument.replace(u"@link"_s, link).replace(u"@acts"_s, acts);
    }
    const RunResult result = run(arguments);
    QCOMPARE(result.code, 2);
    QVERIFY2(result.err.contains(refusal), qPrintable(result.err));
    // Refused before the files were even read: no load figures.
    QVERIFY2(!result.err.contains(u"всего строк"_s), qPrintable(result.err));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(sha256(it.key()), it.value());
    // The FIFO still exists and is still not a regular file, the folder is still a folder, and the
    // input folder still holds its four files.
    QVERIFY(!QFileInfo(fifo).isFile() && QFileInfo::exists(fifo));
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(QDir(in).entryList(QDir::Files).size(), 4);
}

void TestOrbelonFiles::aSymlinkAsTheOutputIsReplacedItself()
{
    // target holds other content, which a write through the link would overwrite.
    const QString target = m_work->filePath(u"target.pdf"_s);
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("someone else's file");
    }
    const QString link = m_work->filePath(u"receipts.pdf"_s);
    QVERIFY(QFile::link(target, link));
    const RunResult result = run(QStringList{u"receipts"_s} + demoFiles() + QStringList{link});
    QCOMPARE(result.code, 0);
    // target is unchanged, and the link has become a regular file holding a PDF.
    QCOMPARE(readAll(target), QByteArray("someone else's file"));
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(readAll(link).startsWith("%PDF-"));
}

void TestOrbelonFiles::aFileInAnotherCodePageIsRefused()
{
    // A file I that a text editor saved in UTF-8: its names would load garbled.
    const QStringList files = writeStatement(demoStatement());
    // The bytes are read as code page 866, turned into text and written back as UTF-8.
    QByteArray bytes = readAll(files[0]);
    {
        QFile file(files[0]);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(CommonFnc::OemToAnsi(bytes).toUtf8());
    }
    const QString out = newFolder();
    const RunResult result =
        run(QStringList{u"convert"_s} + files +
            QStringList{out, u"--org"_s, u"117"_s, u"--period"_s, u"122026"_s});
    QCOMPARE(result.code, 2);
    QVERIFY2(result.err.contains(files[0] + u"\nпо-видимому, в кодировке UTF-8, а нужна 866."_s),
             qPrintable(result.err));
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList());
}

void TestOrbelonFiles::anInterruptedWriteIntoTheFolderIsPutBack()
{
    // What a convert killed among its renames leaves: the November files replaced by new
    // ones, the old ones under their second names, and the journal of the replacement.
    const QString out = newFolder();
    // The November names for organisation 117, in the same folder the December run will write
    // into.
    const Exchange::ExchangeFileNames november =
        Exchange::standardFileNames(out + u'/', 117, QDate(2026, 11, 1));
    QByteArray journal = "orbelon file set replacement\n";
    // For each file, the new content sits under the final name and the old content under that name
    // plus .orbelon-old. The journal lists each final path after '+', percent-encoded with '/'
    // kept, and ends with 'end'.
    for (const QString& final : {november.payers, november.charges, november.persons}) {
        QFile newer(final);
        QFile older(final + u".orbelon-old"_s);
        QVERIFY(newer.open(QIODevice::WriteOnly) && older.open(QIODevice::WriteOnly));
        newer.write("new");
        older.write("old");
        journal += '+' + QUrl::toPercentEncoding(final, "/") + '\n';
    }
    journal += "end\n";
    {
        // The journal lies beside file I, under file I's name plus .orbelon-journal.
        QFile file(november.payers + u".orbelon-journal"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(journal);
    }
    // The next run into the folder, for another month, puts the November set back first.
    const RunResult result =
        run(QStringList{u"convert"_s} + demoFiles() +
            QStringList{out, u"--org"_s, u"117"_s, u"--period"_s, u"122026"_s});
    QCOMPARE(result.code, 0);
    QVERIFY2(result.err.contains(
                 u"Прежняя запись файлов была прервана и отменена.\nВозвращены прежние файлы:\n"_s +
                 november.payers),
             qPrintable(result.err));
    // Each November file holds its old content again.
    for (const QString& final : {november.payers, november.charges, november.persons})
        QCOMPARE(readAll(final), QByteArray("old"));
    // Three November files and three December files: the .orbelon-old copies and the journal are
    // gone.
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 6);
}

void TestOrbelonFiles::qtKeepsItsWarnings()
{
    // Run from a plain shell without a session's runtime folder, Qt warns about it; the
    // operator's notes stay the tool's own.
    QProcess process;
    // The process is started directly because run takes no environment, so this run gets no
    // database check.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"XDG_RUNTIME_DIR"_s);
    environment.remove(u"ORBELON_QT_MESSAGES"_s);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_db->directory());
    const QString pdf = m_work->filePath(u"r.pdf"_s);
    process.start(QStringLiteral(ORBELON_FILES_PATH),
                  QStringList{u"receipts"_s} + demoFiles() + QStringList{pdf});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Standard error must carry no QStandardPaths warning and no mention of XDG_RUNTIME_DIR.
    QVERIFY2(!err.contains(u"QStandardPaths"_s) && !err.contains(u"XDG_RUNTIME_DIR"_s),
             qPrintable(err));
}

void TestOrbelonFiles::help()
{
    // --help alone and -h after a command both print the usage to standard output, exit 0 and
    // leave standard error empty.
    for (const QStringList& arguments :
         {QStringList{u"--help"_s}, QStringList{u"check"_s, u"-h"_s}}) {
        const RunResult result = run(arguments);
        QCOMPARE(result.code, 0);
        QVERIFY(result.out.startsWith(u"Использование:"_s));
        QVERIFY(result.out.contains(
            u"orbelon-files convert ФАЙЛ_I ФАЙЛ_II ФАЙЛ_III ПАПКА --org КОД --period ММГГГГ"_s));
        QCOMPARE(result.err, QString());
    }
    // Without --db the database is ./Base/Dude.b; elsewhere the tool cannot run.
    const RunResult elsewhere = run(QStringList{u"check"_s} + demoFiles(), newFolder());
    QCOMPARE(elsewhere.code, 2);
    QVERIFY2(elsewhere.err.contains(u"Base/Dude.b"_s), qPrintable(elsewhere.err));
}

void TestOrbelonFiles::readsChangesStillInTheLog()
{
    // Regression guard: a copy of the main file alone misses what the program committed
    // into the write-ahead log and has not yet moved into the file.
    QVERIFY(m_db->exec(
        u"INSERT INTO Sprav_Services (ServiceID, ServiceName) VALUES (999, 'Новая услуга')"_s));
    // If the insert went straight into the main file, the log holds nothing to test and the test
    // is skipped.
    if (QFileInfo(m_db->filePath() + u"-wal"_s).size() == 0)
        QSKIP("the insert went straight into the database file");

    Statement statement = demoStatement();
    field(statement[1][0], 6) = u"999"_s;
    const RunResult result = run(QStringList{u"check"_s} + writeStatement(statement));
    QCOMPARE(result.out, QString());
    QCOMPARE(result.code, 0);
}

void TestOrbelonFiles::leavesNoFilesBesideTheDatabase()
{
    // With the program closed, the tool must not leave journal files in its folder.
    m_db->db().close();
    // The folder's files are listed with the test connection closed, and the list must be the same
    // after the run.
    const QDir base(QFileInfo(m_db->filePath()).absolutePath());
    const QStringList before = base.entryList(QDir::Files);
    const RunResult result = run(QStringList{u"check"_s} + demoFiles());
    QCOMPARE(result.code, 0);
    QCOMPARE(base.entryList(QDir::Files), before);
}

// QTEST_GUILESS_MAIN builds a main around a QCoreApplication; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestOrbelonFiles)
#include "tst_orbelonfiles.moc"
