/*
 * Drives the save-to-file window, TSaveFile_Form, against a scratch TestDatabase and checks what
 * it writes, reports and refuses. Each test starts in init() with an empty database, a fresh
 * FakeDialogs and a RunState for March 2024. It fills tables with fill(), builds the form with
 * open(), presses the save button with save(), and then reads the controls, the dialogs raised,
 * the files on disk and the RunState the form updates. File opening is routed into m_opened, so
 * exported workbooks are captured instead of launched. Teardown destroys the form before the
 * dialogs and the database it was handed.
 */
#include "CommonFnc.h"
#include "FakeDialogs.h"
#include "GridRoutines.h"
#include "Preview.h"
#include "RunState.h"
#include "SaveFile.h"
#include "SysFolders.h"
#include "TestDatabase.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <QTimer>
#include <QToolButton>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Payer NumT1 1 with a charge and a person that agree with it.
const QString ConsistentPayer = uR"(
INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, DezID, DezVladID, MO, Name1, Name2, Name3, StreetID_BTI,
    HouseNum, FlatNum, ENumlsID, Numls, Mes, TypeOwnID, TypeOccupancyID, PplCntReg, SquareTotal,
    SquareLive, TypeLockID, TypeStoveID, SummaFull, SummaWOBenefit, SummaFullReg, SummaWOBenefitReg)
VALUES (1, 1, 1204, 117, 1, 'Иванов', 'Иван', 'Иванович', 2979652, '5', '12', 1234567890, '100-1',
    '2024-03-01', 1, 1, 1, 4550, 3000, 0, 1, 7534, 7000, 7534, 7000))"_s;
// The charge's sums (7534 and 7000) equal the payer's SummaFull and SummaWOBenefit, and its T1_ID
// links it to payer 1.
const QString ConsistentCharge = uR"(
INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2, ServiceID, PostID, Volume, Tariff, SummaService,
    SummaServiceWOBenefit, SummaServiceReg, SummaServiceWOBenefitReg, TypeNachID)
VALUES (1, 1, 1, 1, 5, 1250, 1390, 7534, 7000, 7534, 7000, 5))"_s;
// The person's SquareShare of 4550 equals the payer's SquareTotal, so this row adds no finding of
// its own.
const QString ConsistentPerson = uR"(
INSERT INTO SvedPotrebRelations_T3 (T1_ID, T3_ID, NumT3, NumberPeople, Name1, Name2, Relation,
    SquareShare, TypeRegID, DateRegStart, PrFactLiveID)
VALUES (1, 1, 1, 1, 'Иванов', 'Иван', 'Сам', 4550, 1, '2000-02-01', 1))"_s;
// Payer NumT1 2 with a person and no charge.
const QString PayerWithoutCharges = uR"(
INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, DezID, DezVladID, MO, Name1, Name2, StreetID_BTI,
    HouseNum, FlatNum, ENumlsID, Numls, Mes, TypeOwnID, TypeOccupancyID, PplCntReg, SquareTotal,
    SquareLive, TypeLockID, TypeStoveID, SummaFull, SummaWOBenefit, SummaFullReg, SummaWOBenefitReg)
VALUES (2, 2, 117, 117, 1, 'Петров', 'Петр', 2979652, '7', '3', 1234567891, '100-2',
    '2024-03-01', 1, 1, 1, 4000, 3000, 0, 1, 100, 100, 100, 100);
INSERT INTO SvedPotrebRelations_T3 (T1_ID, T3_ID, NumT3, NumberPeople, Name1, Name2, Relation,
    SquareShare, TypeRegID, PrFactLiveID)
VALUES (2, 1, 2, 1, 'Петров', 'Петр', 'Сам', 4000, 1, 1))"_s;

// The tests compare these texts exactly against what the form shows in the error grid and in its
// dialogs.
const QString NoChargesMessage = u"Отсутствуют записи о начислениях для потребителя услуг."_s;
// Raised as a notice once all three files have been written; several tests use its absence to
// prove that nothing was written.
const QString WrittenMessage = u"Файлы сформированы."_s;
// Raised as an error after writing when the checks found anything; it goes with the print button
// staying disabled.
const QString LockedMessage =
    u"Сводная ведомость не может быть сформирована из-за наличия ошибок в файлах."_s;

/// An entry of a zip archive, read with the unzip tool.
QByteArray unzipEntry(const QString& archive, const QString& entry)
{
    // The unzip tool must be on the PATH; if it is missing, the result is empty and the caller's
    // check fails.
    QProcess unzip;
    // With -p, unzip prints the named entry's bytes to standard output instead of extracting it.
    unzip.start(u"unzip"_s, {u"-p"_s, archive, entry});
    // A run longer than 10 seconds or a nonzero exit returns an empty array, which
    // errorListToSpreadsheet reports as a missing sheet.
    if (!unzip.waitForFinished(10000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as "<missing>", which differs from every content the
    // tests compare against.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Qt Test runs each private slot as a test, calling init() before it and cleanup() after it; the
// _data slots feed rows to the slot of the same name.
class TestSaveFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void controls();
    void proposedNames_data();
    void proposedNames();
    void chosenNameMovesAllThree_data();
    void chosenNameMovesAllThree();
    void emptyTableRefused();
    void payerWithoutCharges();
    void cleanStatement();
    void summaryStatementInPreview();
    void overwriteQuestions_data();
    void overwriteQuestions();
    void folderGoneSaysSo();
    void aNameThatCannotTakeAFileIsToldBeforeAnyQuestion();
    void warningOnlyWhileChecking();
    void errorListToSpreadsheet();
    void findingRowAsksForItsRecord();
    void closingRefusedDuringRun();

private:
    // Looks a control up by object name anywhere under the form and aborts the whole run if it is
    // absent, so a renamed widget fails loudly instead of crashing on a null pointer.
    template <typename T> T* child(const char* name) const
    {
        T* widget = m_form->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QString text(const char* label) const { return child<QLabel>(label)->text(); }
    // Resolves a name against the scratch database's folder, so every file the tests create or
    // expect lies there.
    QString path(const QString& name) const { return QDir(m_t->directory()).filePath(name); }
    /// Opens the window with the organisation and period given; the names proposed lie in
    /// the test's folder unless the state says otherwise.
    void open(const QVariant& organisation = 117);
    // Runs each statement through the test database, splitting on ';' so one string may carry
    // several inserts; a ';' inside a quoted value would split wrongly. Returns false at the first
    // statement that fails.
    bool fill(const QStringList& statements);
    void save() { child<QPushButton>("SaveFile_BBtn")->click(); }
    // One string per grid row, its cells joined by '|'; an all-empty row of the three columns
    // reads "||".
    QStringList errorRows() const;
    // The three file-name fields, in the order file I, file II, file III.
    QStringList names() const;

    // Recreated for each test; the form is built on its connection and folder.
    std::unique_ptr<TestDatabase> m_t;
    // Holds the scripted answers and the file names the form's dialogs return, and records every
    // dialog text by kind.
    std::unique_ptr<FakeDialogs> m_dialogs;
    // Passed to the form, which writes the chosen file names back into it after a successful save;
    // the tests read it afterwards.
    RunState m_state;
    std::unique_ptr<TSaveFile_Form> m_form;
    // Paths handed to the file opener hook, in call order.
    QStringList m_opened;
};

void TestSaveFile::initTestCase()
{
    // Qt's test mode points standard locations at test-specific directories, so the run leaves the
    // user's own folders alone.
    QStandardPaths::setTestModeEnabled(true);
    // The hook records the path and reports success instead of opening it, letting
    // errorListToSpreadsheet find the workbook that was produced.
    CommonFnc::SetFileOpener([this](const QString& path) {
        m_opened << path;
        return true;
    });
}

void TestSaveFile::init()
{
    m_t = std::make_unique<TestDatabase>();
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
    m_dialogs = std::make_unique<FakeDialogs>();
    // Starts from a default state so names written back by one test do not leak into the next.
    m_state = RunState();
    m_state.accountingPeriod = QDate(2024, 3, 1);
    m_state.fileNameT1 = path(u"P1_earlier.TXT"_s);
    m_opened.clear();
}

void TestSaveFile::cleanup()
{
    // The form goes first because it was built on the database connection and the state, and it
    // may still hold dialogs.
    m_form.reset();
    m_dialogs.reset();
    m_t.reset();
}

void TestSaveFile::open(const QVariant& organisation)
{
    // The organisation name passed here shows up in the summary statement's Dez_Memo, as
    // summaryStatementInPreview checks.
    m_form = std::make_unique<TSaveFile_Form>(m_t->db(), m_state, organisation, u"ООО \"Север\""_s);
}

bool TestSaveFile::fill(const QStringList& statements)
{
    for (const QString& statement : statements) {
        for (const QString& sql : statement.split(u';')) {
            if (!m_t->exec(sql))
                return false;
        }
    }
    return true;
}

QStringList TestSaveFile::errorRows() const
{
    const QAbstractItemModel* model = child<QTableView>("Error_SG")->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList TestSaveFile::names() const
{
    return {child<QLineEdit>("SvedPotreb_FE")->text(), child<QLineEdit>("SvedNach_FE")->text(),
            child<QLineEdit>("SvedPotrebRelations_FE")->text()};
}

void TestSaveFile::controls()
{
    open();
    QCOMPARE(m_form->windowTitle(), u"Сохранение редактируемой информации"_s);
    QVERIFY(m_form->isModal());
    const QList<QPair<const char*, QString>> captions{
        {"Label4", u"Сохранить редактируемую информацию в файлы:"_s},
        {"Label1", u"Файл со сведениями о плательщике за жилищно-коммунальные услуги:"_s},
        {"Label2",
         u"Файл со сведениями о начисленных плате за жилые помещения, коммунальные и прочие услуги:"_s},
        {"Label3", u"Файл со сведениями о лицах, которые учитываются при расчете:"_s},
        {"Label5", u"файл I"_s},
        {"Label6", u"файл II"_s},
        {"Label7", u"файл III"_s},
        {"Label8", u"Количество записей в файлах:"_s},
        {"Label9", u"со сведениями о потребителях: "_s},
        {"Label15", u"со сведениями о начислениях: "_s},
        {"Label10", u"со сведениями о совместно проживающих: "_s},
        {"ColSvedPotreb_Label", u"0"_s},
        {"ColSvedNach_Label", u"0"_s},
        {"ColSvedPotrebRelations_Label", u"0"_s},
        {"Label19", u"Ошибки при создании файлов:"_s},
        {"Label11", u"количество ошибок:"_s},
        {"ErrorCount_Label", u"0"_s},
        {"Warning_Label", u"Данные проверяются ..."_s}};
    // The control name is prefixed to both sides, so a failure shows which label differs.
    for (const auto& [name, caption] : captions)
        QCOMPARE(QString::fromLatin1(name) + u": "_s + text(name),
                 QString::fromLatin1(name) + u": "_s + caption);
    QVERIFY(child<QLabel>("Label4")->font().bold());
    QVERIFY(child<QLabel>("Label8")->font().bold());
    QVERIFY(child<QLabel>("Warning_Label")->font().bold());
    QCOMPARE(child<QPushButton>("SaveFile_BBtn")->text(),
             u" Сохранить редактируемую информацию в файл"_s);
    QCOMPARE(child<QPushButton>("PrintSvodnVed_BBtn")->text(), u" Печать сводной ведомости"_s);
    QVERIFY(!child<QPushButton>("PrintSvodnVed_BBtn")->isEnabled());
    QCOMPARE(child<QToolButton>("ExportErrorToExel_BBbn")->toolTip(),
             u"Экспорт списка ошибок в Excel"_s);
    QVERIFY(child<QWidget>("Warning_Panel")->isHidden());
    QCOMPARE(child<QProgressBar>("SaveFile_ProgressBar")->value(), 0);

    // File I is chosen in the dialog only; files II and III follow it.
    QVERIFY(child<QLineEdit>("SvedPotreb_FE")->isReadOnly());
    // Read-only but enabled, so the name is visible and the dialog button beside it is the only
    // way to change it.
    QVERIFY(child<QLineEdit>("SvedPotreb_FE")->isEnabled());
    QVERIFY(!child<QLineEdit>("SvedNach_FE")->isEnabled());
    QVERIFY(!child<QLineEdit>("SvedPotrebRelations_FE")->isEnabled());
    QVERIFY(child<QLineEdit>("SvedPotrebRelations_FE")->isReadOnly());

    auto* grid = child<QTableView>("Error_SG");
    const QAbstractItemModel* model = grid->model();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), u"Файл"_s);
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), u"Номер строки"_s);
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), u"Сообщение об ошибке"_s);
    // Width 50 for the file column and 1000 for the message column are exact; the row-number
    // column is only held to at least 80.
    QCOMPARE(grid->columnWidth(0), 50);
    QVERIFY(grid->columnWidth(1) >= 80);
    QCOMPARE(grid->columnWidth(2), 1000);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    // Before any run, the grid already shows one empty row.
    QCOMPARE(errorRows(), QStringList{u"||"_s});
}

void TestSaveFile::proposedNames_data()
{
    QTest::addColumn<QString>("lastFile"); ///< RunState::fileNameT1, relative to the test folder
    QTest::addColumn<QVariant>("organisation");
    QTest::addColumn<QDate>("period");
    QTest::addColumn<QString>("folder"); ///< empty: the program's files folder
    QTest::addColumn<QString>("rest");

    // With no earlier file I, the names go to the program's files folder; the rest is "_" +
    // organisation + "_" + month and year as MMyyyy + ".TXT".
    QTest::newRow("nothing written or loaded yet")
        << QString() << QVariant(117) << QDate(2024, 3, 1) << QString() << u"_117_032024.TXT"_s;
    // The folder of "prev/p1_own.txt" is used, but its name part is not: organisation 1204 and
    // December 2026 give "_1204_122026.TXT".
    QTest::newRow("folder of the last file I")
        << u"prev/p1_own.txt"_s << QVariant(1204) << QDate(2026, 12, 1) << u"prev/"_s
        << u"_1204_122026.TXT"_s;
}

void TestSaveFile::proposedNames()
{
    QFETCH(QString, lastFile);
    QFETCH(QVariant, organisation);
    QFETCH(QDate, period);
    QFETCH(QString, folder);
    QFETCH(QString, rest);

    // An expected folder is joined directly to "P1", so SysFolders::FilesFolder() is assumed to
    // end with a separator, as path("prev/") does.
    const QString expectedFolder = folder.isEmpty() ? SysFolders::FilesFolder() : path(folder);
    QDir(expectedFolder).removeRecursively();
    m_state.fileNameT1 = lastFile.isEmpty() ? QString() : path(lastFile);
    m_state.accountingPeriod = period;
    open(organisation);

    QCOMPARE(names(), (QStringList{expectedFolder + u"P1"_s + rest, expectedFolder + u"P2"_s + rest,
                                   expectedFolder + u"P3"_s + rest}));
    // The folder is made when missing.
    QVERIFY(QFileInfo(expectedFolder).isDir());
}

void TestSaveFile::chosenNameMovesAllThree_data()
{
    QTest::addColumn<QString>("chosen"); ///< in the test's folder
    QTest::addColumn<QString>("rest");

    // A name with no P1_ prefix is kept whole and gets P1_, P2_ and P3_ put in front.
    QTest::newRow("abc.txt") << u"abc.txt"_s << u"abc.txt"_s;
    // A leading p1_ is dropped regardless of case, so "p1_x.txt" gives P1_x.txt, P2_x.txt and
    // P3_x.txt.
    QTest::newRow("p1_x.txt") << u"p1_x.txt"_s << u"x.txt"_s;
    QTest::newRow("P1_abc.txt") << u"P1_abc.txt"_s << u"abc.txt"_s;
    // A name typed without an extension gets ".txt" added before the prefixes go on.
    QTest::newRow("typed without extension") << u"abc"_s << u"abc.txt"_s;
}

void TestSaveFile::chosenNameMovesAllThree()
{
    QFETCH(QString, chosen);
    QFETCH(QString, rest);
    // The chosen folder must exist, because the fake dialog returns a path and does not create
    // anything.
    QVERIFY(QDir().mkpath(path(u"other"_s)));
    open();

    // The first button click gets the chosen path and the second gets an empty string, which the
    // form treats as a cancel.
    m_dialogs->fileNames = {path(u"other/"_s + chosen), QString()};
    child<QToolButton>("SvedPotreb_Btn")->click();
    const QString folder = path(u"other/"_s);
    const QStringList expected{folder + u"P1_"_s + rest, folder + u"P2_"_s + rest,
                               folder + u"P3_"_s + rest};
    QCOMPARE(names(), expected);

    // A cancelled dialog keeps the names.
    child<QToolButton>("SvedPotreb_Btn")->click();
    QCOMPARE(names(), expected);
    // Both dialogs, the cancelled one included, were opened with the same title.
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::SaveFile),
             (QStringList{u"Список файлов"_s, u"Список файлов"_s}));
}

void TestSaveFile::emptyTableRefused()
{
    // Payers and charges but no persons: nothing is written, not even asked about.
    QVERIFY(fill({ConsistentPayer, ConsistentCharge}));
    open();
    QFile old(path(u"P1_117_032024.TXT"_s));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old\r\n");
    old.close();
    save();

    QCOMPARE(
        m_dialogs->texts(FakeDialogs::Kind::Error),
        QStringList{
            u"Файлы не могут быть сформированы, так так в каждом из трех файлов должна быть хотя бы одна запись."_s});
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Question), QStringList());
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice), QStringList());
    // The record counts are filled in even though the run stops: one payer, one charge and zero
    // persons.
    QCOMPARE(text("ColSvedPotreb_Label"), u"1"_s);
    QCOMPARE(text("ColSvedNach_Label"), u"1"_s);
    QCOMPARE(text("ColSvedPotrebRelations_Label"), u"0"_s);
    QCOMPARE(readAll(path(u"P1_117_032024.TXT"_s)), QByteArray("old\r\n"));
    QVERIFY(!QFileInfo::exists(path(u"P2_117_032024.TXT"_s)));
    QVERIFY(!child<QPushButton>("PrintSvodnVed_BBtn")->isEnabled());
    QCOMPARE(m_state.fileNameT1, path(u"P1_earlier.TXT"_s));
}

void TestSaveFile::payerWithoutCharges()
{
    // Payer 2 has a person but no charge, which yields exactly one finding.
    QVERIFY(fill({ConsistentPayer, ConsistentCharge, ConsistentPerson, PayerWithoutCharges}));
    open();
    save();

    // Found, listed, and written all the same.
    QCOMPARE(errorRows(), (QStringList{u"1|2|"_s + NoChargesMessage, u"||"_s}));
    QCOMPARE(text("ErrorCount_Label"), u"1"_s);
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice), QStringList{WrittenMessage});
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList{LockedMessage});
    QVERIFY(!child<QPushButton>("PrintSvodnVed_BBtn")->isEnabled());
    QVERIFY(child<QToolButton>("ExportErrorToExel_BBbn")->isEnabled());
    QCOMPARE(text("ColSvedPotreb_Label"), u"2"_s);
    QCOMPARE(text("ColSvedNach_Label"), u"1"_s);
    QCOMPARE(text("ColSvedPotrebRelations_Label"), u"2"_s);
    const QStringList expected{path(u"P1_117_032024.TXT"_s), path(u"P2_117_032024.TXT"_s),
                               path(u"P3_117_032024.TXT"_s)};
    QCOMPARE(names(), expected);
    QCOMPARE((QStringList{m_state.fileNameT1, m_state.fileNameT2, m_state.fileNameT3}), expected);
    // One CRLF-terminated line per record: two payers, one charge and two persons, so the finding
    // does not stop payer 2 from being written.
    QCOMPARE(readAll(expected[0]).count("\r\n"), 2);
    QCOMPARE(readAll(expected[1]).count("\r\n"), 1);
    QCOMPARE(readAll(expected[2]).count("\r\n"), 2);
    // The progress bar is back at 0 once the run finishes.
    QCOMPARE(child<QProgressBar>("SaveFile_ProgressBar")->value(), 0);
}

void TestSaveFile::cleanStatement()
{
    QVERIFY(fill({ConsistentPayer, ConsistentCharge, ConsistentPerson}));
    open();
    // No print or second run while the lines are written.
    QList<int> steps;
    QList<bool> inputsWhileWriting;
    // The lambda runs on every progress change, recording the value and whether either input
    // button was enabled at that moment.
    connect(child<QProgressBar>("SaveFile_ProgressBar"), &QProgressBar::valueChanged, this,
            [&](int value) {
                steps << value;
                inputsWhileWriting << (child<QPushButton>("PrintSvodnVed_BBtn")->isEnabled() ||
                                       child<QPushButton>("SaveFile_BBtn")->isEnabled());
            });
    save();

    // The bar climbs to the last record (the writing thread hands the count over at most
    // every few hundredths of a second, and once at the end), then goes back to 0.
    QVERIFY2(steps.size() >= 2, qPrintable(QString::number(steps.size())));
    QCOMPARE(steps.last(), 0);
    // The value before the reset is 3, the total of one payer, one charge and one person.
    QCOMPARE(steps.at(steps.size() - 2), 3);
    // Every value except the final reset is non-decreasing.
    QVERIFY(std::is_sorted(steps.begin(), steps.end() - 1));
    QCOMPARE(inputsWhileWriting, QList<bool>(steps.size(), false));
    QCOMPARE(errorRows(), QStringList{u"||"_s});
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice), QStringList{WrittenMessage});
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList());
    QVERIFY(child<QPushButton>("PrintSvodnVed_BBtn")->isEnabled());
    // With no findings, export is disabled and printing is enabled.
    QVERIFY(!child<QToolButton>("ExportErrorToExel_BBbn")->isEnabled());

    // Today, the stored owner, the current organisation rather than the stored 1204, and
    // the accounting period.
    const QByteArray payers = readAll(path(u"P1_117_032024.TXT"_s));
    const QByteArray head =
        CommonFnc::DateToDdmmyyyy(QDate::currentDate()).toLatin1() + "\t117\t117\t1\t";
    QVERIFY2(payers.startsWith(head), payers.constData());
    // The stored personal account number 100-1 is followed by the accounting period written as
    // MMyyyy.
    QVERIFY(payers.contains("\t100-1\t032024\t"));
    QVERIFY(payers.endsWith("\r\n"));
}

void TestSaveFile::summaryStatementInPreview()
{
    QVERIFY(fill({ConsistentPayer, ConsistentCharge, ConsistentPerson}));
    open();
    save();
    QVERIFY(child<QPushButton>("PrintSvodnVed_BBtn")->isEnabled());

    QMap<QString, QString> memos;
    int pages = -1;
    // The window lets messages run before the preview opens: wait for it to show.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        // The poll does nothing until the active modal widget is a preview form.
        auto* preview = qobject_cast<TPreview_Form*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        poll.stop();
        // The page count is taken here, then the texts of the first page are collected by name.
        pages = int(preview->report().pages.size());
        for (const Report::PlacedText& text : preview->report().pages.first().texts)
            memos.insert(text.name, text.text());
        preview->reject();
    });
    poll.start(10);
    // The names the main window keeps are not the statement's: it names the files written.
    m_state.fileNameT1 = m_state.fileNameT2 = m_state.fileNameT3 = path(u"other"_s);
    child<QPushButton>("PrintSvodnVed_BBtn")->click();

    QCOMPARE(pages, 1);
    QCOMPARE(memos.value(u"Period_Memo"_s), u"за Март 2024 года"_s);
    QCOMPARE(memos.value(u"Dez_Memo"_s), u"Организация: ООО \"Север\""_s);
    // The files just written, by their bare names, with the working tables' figures.
    const QStringList expected = {u"P1_117_032024.TXT|1|75,34|70,00"_s,
                                  u"P2_117_032024.TXT|1|75,34|70,00"_s, u"P3_117_032024.TXT|1||"_s};
    for (int file = 1; file <= 3; ++file) {
        // Each file's four fields are named with F1_, F2_ or F3_ before Name_Memo, Col_Memo,
        // Sum1_Memo and Sum2_Memo.
        const QString prefix = u"F%1_"_s.arg(file);
        QCOMPARE(QStringList(
                     {memos.value(prefix + u"Name_Memo"_s), memos.value(prefix + u"Col_Memo"_s),
                      memos.value(prefix + u"Sum1_Memo"_s), memos.value(prefix + u"Sum2_Memo"_s)})
                     .join(u'|'),
                 expected.at(file - 1));
    }
    QCOMPARE(memos.value(u"PrintDate_Memo"_s), QDate::currentDate().toString(u"dd.MM.yyyy"_s));
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList());
}

void TestSaveFile::overwriteQuestions_data()
{
    QTest::addColumn<QStringList>("existing"); ///< bare names of files there before
    // Answers to the overwrite questions, consumed in order by the fake dialogs.
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("asked"); ///< bare names asked about
    QTest::addColumn<bool>("written");

    QTest::newRow("file II there, replaced")
        << QStringList{u"P2_117_032024.TXT"_s} << QList<bool>{true}
        << QStringList{u"P2_117_032024.TXT"_s} << true;
    QTest::newRow("file II there, kept")
        << QStringList{u"P2_117_032024.TXT"_s} << QList<bool>{false}
        << QStringList{u"P2_117_032024.TXT"_s} << false;
    // P1 and P3 exist: the first question is answered yes and the second no, so nothing is written
    // at all, P1 included.
    QTest::newRow("No to the second question")
        << QStringList{u"P1_117_032024.TXT"_s, u"P3_117_032024.TXT"_s} << QList<bool>{true, false}
        << QStringList{u"P1_117_032024.TXT"_s, u"P3_117_032024.TXT"_s} << false;
}

void TestSaveFile::overwriteQuestions()
{
    QFETCH(QStringList, existing);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, asked);
    QFETCH(bool, written);
    QVERIFY(fill({ConsistentPayer, ConsistentCharge, ConsistentPerson}));
    // Each QFile closes when it goes out of scope at the end of the loop body, so the contents are
    // flushed before the form opens.
    for (const QString& name : existing) {
        QFile old(path(name));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    open();
    m_dialogs->answers = answers;
    save();

    QStringList questions;
    for (const QString& name : asked)
        questions << u"Файл с именем:\r\n"_s + path(name) +
                         u"\r\nуже существует, он будет удален и создан заново.\r\nПродолжить?"_s;
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Question), questions);
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice),
             written ? QStringList{WrittenMessage} : QStringList());
    for (const QString& name : existing)
        QCOMPARE(readAll(path(name)) == "old\r\n", !written);
    // P2 exists only if the run wrote it or it was there before, so a declined run creates no
    // partial output.
    QCOMPARE(QFileInfo::exists(path(u"P2_117_032024.TXT"_s)),
             written || existing.contains(u"P2_117_032024.TXT"_s));
    QCOMPARE(m_state.fileNameT1,
             written ? path(u"P1_117_032024.TXT"_s) : path(u"P1_earlier.TXT"_s));
    // Set before the questions: declining keeps it enabled after clean checks.
    QVERIFY(child<QPushButton>("PrintSvodnVed_BBtn")->isEnabled());
}

void TestSaveFile::folderGoneSaysSo()
{
    QVERIFY(fill({ConsistentPayer, ConsistentCharge, ConsistentPerson}));
    m_state.fileNameT1 = path(u"gone/P1_earlier.TXT"_s);
    open();
    // The folder is removed after the names have been proposed, so the save targets a folder that
    // no longer exists.
    QVERIFY(QDir(path(u"gone"_s)).removeRecursively());
    save();

    QCOMPARE(
        m_dialogs->texts(FakeDialogs::Kind::Error),
        QStringList{u"Ошибка создания файла, содержащего сведения о плательщике за услуги.\r\n"_s +
                    path(u"gone/P1_117_032024.TXT"_s) + u"\r\nпапка не существует"_s});
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice), QStringList());
    // The form reports the missing folder and does not recreate it.
    QVERIFY(!QFileInfo::exists(path(u"gone"_s)));
    QCOMPARE(m_state.fileNameT1, path(u"gone/P1_earlier.TXT"_s));
    QCOMPARE(child<QProgressBar>("SaveFile_ProgressBar")->value(), 0);
}

void TestSaveFile::aNameThatCannotTakeAFileIsToldBeforeAnyQuestion()
{
    // A FIFO where file III is to go: nothing may be asked about the others first.
    QVERIFY(fill({ConsistentPayer, ConsistentCharge, ConsistentPerson}));
    // mkfifo makes a named pipe at file III's name, a path that exists but cannot be written as a
    // regular file.
    QVERIFY(::mkfifo(QFile::encodeName(path(u"P3_117_032024.TXT"_s)).constData(), 0600) == 0);
    {
        QFile old(path(u"P1_117_032024.TXT"_s));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    open();
    save();
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Question), QStringList());
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error),
             QStringList{u"Файл\r\n"_s + path(u"P3_117_032024.TXT"_s) +
                         u"\r\nне является обычным файлом (это устройство или канал).\r\n"_s +
                         u"Файлы не сформированы."_s});
    QCOMPARE(readAll(path(u"P1_117_032024.TXT"_s)), QByteArray("old\r\n"));
    // The pipe is left in place and never replaced by a regular file.
    QVERIFY(!QFileInfo(path(u"P3_117_032024.TXT"_s)).isFile());
}

void TestSaveFile::warningOnlyWhileChecking()
{
    QVERIFY(fill({ConsistentPayer, ConsistentCharge, ConsistentPerson, PayerWithoutCharges}));
    open();
    // The form must be shown, because isVisible() on its children is false while the window is
    // hidden.
    m_form->show();
    QList<bool> shownWhileListing;
    QList<bool> saveEnabledWhileListing;
    // rowsInserted fires once for each grid row added during the run, recording the panel's
    // visibility and the save button's state at that moment.
    connect(child<QTableView>("Error_SG")->model(), &QAbstractItemModel::rowsInserted, this, [&] {
        shownWhileListing << child<QWidget>("Warning_Panel")->isVisible();
        saveEnabledWhileListing << child<QPushButton>("SaveFile_BBtn")->isEnabled();
    });
    save();

    // The first row is the empty one the run starts with; the finding comes while checking.
    QCOMPARE(shownWhileListing, (QList<bool>{false, true}));
    // The save button stays disabled while rows are listed, so a second run cannot start
    // mid-check.
    QCOMPARE(saveEnabledWhileListing, (QList<bool>{false, false}));
    // After the run the warning panel is hidden again and saving is re-enabled.
    QVERIFY(!child<QWidget>("Warning_Panel")->isVisible());
    QVERIFY(child<QPushButton>("SaveFile_BBtn")->isEnabled());
}

void TestSaveFile::errorListToSpreadsheet()
{
    QVERIFY(fill({ConsistentPayer, ConsistentCharge, ConsistentPerson, PayerWithoutCharges}));
    open();
    // An empty list gives no workbook.
    child<QToolButton>("ExportErrorToExel_BBbn")->click();
    QCOMPARE(m_opened, QStringList());

    save();
    child<QToolButton>("ExportErrorToExel_BBbn")->click();
    // Exactly one workbook was produced, and the hook caught its path instead of opening it.
    QCOMPARE(m_opened.size(), 1);
    // The workbook is read as a zip archive, taking its first worksheet's XML.
    const QString sheet =
        QString::fromUtf8(unzipEntry(m_opened.first(), u"xl/worksheets/sheet1.xml"_s));
    QVERIFY2(!sheet.isEmpty(), "the workbook has no first sheet");
    // Titles on sheet row 2, the one finding on row 3, nothing after it.
    QCOMPARE(sheet.count(u"<row "_s), 2);
    QVERIFY(sheet.contains(u"<row r=\"3\""_s));
    // The workbook is written outside the scratch folder, so it is deleted here.
    QFile::remove(m_opened.first());
}

void TestSaveFile::findingRowAsksForItsRecord()
{
    QVERIFY(fill({ConsistentPayer, ConsistentCharge, ConsistentPerson, PayerWithoutCharges}));
    open();
    m_form->show();
    // The spy records each recordRequested emission with its arguments.
    QSignalSpy asked(m_form.get(), &TSaveFile_Form::recordRequested);
    save();
    auto* grid = child<QTableView>("Error_SG");
    // The finding names payer record 2; the empty row below it names nothing.
    for (int row : {0, 1}) {
        // The view takes a double click only on the row the button went down on.
        const QPoint at = grid->visualRect(grid->model()->index(row, 2)).center();
        // The click selects the row first so the double click that follows lands on it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    }
    // Enter on the finding's row emits a second request, giving two emissions in all, both from
    // row 0.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_Enter);
    QCOMPARE(asked.size(), 2);
    for (const QList<QVariant>& arguments : asked)
        QCOMPARE(arguments, (QList<QVariant>{1, qint64(2)}));
    // Enter stays in the list: the run is not started again.
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice), QStringList{WrittenMessage});
}

void TestSaveFile::closingRefusedDuringRun()
{
    QVERIFY(fill({ConsistentPayer, ConsistentCharge, ConsistentPerson, PayerWithoutCharges}));
    open();
    m_form->show();
    bool visibleAfterClose = false;
    // Runs from the messages the checks let through.
    QTimer::singleShot(0, m_form.get(), [&] {
        m_form->close();
        m_form->reject();
        // Both close() and reject() are tried; the window stays open after either.
        visibleAfterClose = m_form->isVisible();
    });
    save();
    QVERIFY(visibleAfterClose);
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice), QStringList{WrittenMessage});
    // Once the run is over, closing works again.
    m_form->close();
    QVERIFY(!m_form->isVisible());
}

QTEST_MAIN(TestSaveFile)
#include "tst_savefile.moc"
