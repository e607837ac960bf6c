/*
 * Tests the working-data layer against a fresh test database for each test. It covers opening the
 * working database below a directory and refusing writes to it while open. It covers emptying the
 * three statement tables in one transaction, setting and reading the organisation code on payers,
 * and summarising a statement left in the tables. It also checks that StatementChanges watches
 * only its own connection, and that a month index and year map to an accounting period. Most tests
 * first seed two payers, two charges and one person through fillStatement.
 */
#include "OutputFile.h"
#include "Query.h"
#include "StatementChanges.h"
#include "TestDatabase.h"
#include "WorkingData.h"
#include "WorkingStatement.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestWorkingData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void openFindsOnlyAWorkingDatabase();
    void clearEmptiesAllThree();
    void clearRollsBackWhenADeleteFails();
    void organisationOnPayers();
    void currentDezId();
    void leftStatement();
    void changesFollowTheConnection_data();
    void changesFollowTheConnection();
    void accountingPeriod_data();
    void accountingPeriod();

private:
    bool fillStatement();
    // Counts the rows of a table through the test database's scalar query; the table name is
    // pasted into the SQL, so only fixed table names are passed.
    int count(const QString& table)
    {
        return m_t->scalar(u"SELECT count(*) FROM "_s + table).toInt();
    }
    std::unique_ptr<TestDatabase> m_t;
};

void TestWorkingData::init()
{
    // A new database for every test function and every data row, so rows seeded by one test never
    // reach the next.
    m_t = std::make_unique<TestDatabase>();
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
}

void TestWorkingData::cleanup()
{
    // Dropping the database here, before the next init, keeps each test's database apart from the
    // next.
    m_t.reset();
}

bool TestWorkingData::fillStatement()
{
    // Seeds payers 1 and 2 (both with DezID 55), one charge for each and one person on payer 1.
    // The && chain stops at the first failed insert and returns false, so callers wrap it in
    // QVERIFY.
    return m_t->exec(
               u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, DezID) VALUES (1, 1, 55), (2, 2, 55)"_s) &&
           m_t->exec(
               u"INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2) VALUES (1, 1, 1), (2, 2, 2)"_s) &&
           m_t->exec(
               u"INSERT INTO SvedPotrebRelations_T3 (T1_ID, T3_ID, NumT3) VALUES (1, 1, 1)"_s);
}

void TestWorkingData::openFindsOnlyAWorkingDatabase()
{
    Database db;
    QCOMPARE(WorkingData::open(db, m_t->directory()), WorkingData::OpenResult::Opened);
    // While it is open, nothing the operator writes may replace it.
    const QString path = WorkingData::databasePath(m_t->directory());
    // A non-empty refusal text means the open database file may not be chosen as an output target;
    // once closed, the text is empty again.
    QVERIFY(!OutputFile::refusal(path).isEmpty());
    db.close();
    QCOMPARE(OutputFile::refusal(path), QString());

    // The database is looked for below the given directory, not beside it.
    QCOMPARE(WorkingData::open(db, QDir(m_t->directory()).filePath(u"Base"_s)),
             WorkingData::OpenResult::Missing);

    // A Base subdirectory holding 4096 bytes of 'x' at the database path: the file exists, so the
    // result is Unusable rather than Missing, and db must be left closed.
    QTemporaryDir broken;
    QVERIFY(QDir(broken.path()).mkdir(u"Base"_s));
    QFile garbage(WorkingData::databasePath(broken.path()));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    QCOMPARE(WorkingData::open(db, broken.path()), WorkingData::OpenResult::Unusable);
    QVERIFY(!db.isOpen());

    // A valid SQLite file without the program's tables is not a working database either.
    QTemporaryDir empty;
    QVERIFY(QDir(empty.path()).mkdir(u"Base"_s));
    {
        // The block ends other's lifetime before WorkingData::open looks at the same file.
        Database other;
        // The empty file has to exist at the database path, inside the Base directory made above,
        // before other opens it and adds an unrelated table.
        QFile create(WorkingData::databasePath(empty.path()));
        QVERIFY(create.open(QIODevice::WriteOnly));
        create.close();
        QVERIFY2(other.open(create.fileName()), qPrintable(other.errorString()));
        QVERIFY(other.execute(u"CREATE TABLE Something (x INTEGER)"_s));
    }
    QCOMPARE(WorkingData::open(db, empty.path()), WorkingData::OpenResult::Unusable);
    // The error names the first table the program expects, showing why the file was rejected.
    QVERIFY(db.errorString().contains(u"SvedPotreb_T1"_s));
    QVERIFY(!db.isOpen());
}

void TestWorkingData::clearEmptiesAllThree()
{
    QVERIFY(fillStatement());
    // A reference table is counted before and after, to show that clearing touches only the three
    // statement tables.
    const int streets = count(u"Sprav_Streets"_s);
    QVERIFY(WorkingStatement::clearWorkingTables(m_t->db()));
    QCOMPARE(count(u"SvedPotreb_T1"_s), 0);
    QCOMPARE(count(u"SvedNach_T2"_s), 0);
    QCOMPARE(count(u"SvedPotrebRelations_T3"_s), 0);
    QCOMPARE(count(u"Sprav_Streets"_s), streets);
    // Clearing must end its own transaction, leaving none open on the shared connection.
    QVERIFY(!m_t->db().inTransaction());
}

void TestWorkingData::clearRollsBackWhenADeleteFails()
{
    QVERIFY(fillStatement());
    // The payer table is emptied last; a refusal there must bring back the persons and
    // charges deleted before it.
    QVERIFY(m_t->exec(uR"(CREATE TRIGGER refuse BEFORE DELETE ON SvedPotreb_T1
                          BEGIN SELECT RAISE(ABORT, 'refused'); END)"_s));
    // The trigger makes every delete from the payer table abort. Clearing then returns false, the
    // error carries the trigger's text, and the counts are back to the 2, 2 and 1 rows
    // fillStatement wrote.
    QVERIFY(!WorkingStatement::clearWorkingTables(m_t->db()));
    QVERIFY(m_t->db().errorString().contains(u"refused"_s));
    QVERIFY(!m_t->db().inTransaction());
    QCOMPARE(count(u"SvedPotreb_T1"_s), 2);
    QCOMPARE(count(u"SvedNach_T2"_s), 2);
    QCOMPARE(count(u"SvedPotrebRelations_T3"_s), 1);
}

void TestWorkingData::organisationOnPayers()
{
    QVERIFY(fillStatement());
    // Both seeded payers move from 55 to 77.
    QVERIFY(WorkingData::setOrganisation(m_t->db(), 77));
    QCOMPARE(m_t->scalar(u"SELECT count(*) FROM SvedPotreb_T1 WHERE DezID = 77"_s).toInt(), 2);
    // Closing the list without a choice keeps what the rows carry.
    QVERIFY(WorkingData::setOrganisation(m_t->db(), QVariant()));
    QCOMPARE(m_t->scalar(u"SELECT count(*) FROM SvedPotreb_T1 WHERE DezID = 77"_s).toInt(), 2);
}

void TestWorkingData::currentDezId()
{
    // With no payers the code is 0; after seeding it is the 55 the payers carry; with every DezID
    // NULL it is 0 again.
    QCOMPARE(WorkingData::currentDezId(m_t->db()), 0);
    QVERIFY(fillStatement());
    QCOMPARE(WorkingData::currentDezId(m_t->db()), 55);
    QVERIFY(m_t->exec(u"UPDATE SvedPotreb_T1 SET DezID = NULL"_s));
    QCOMPARE(WorkingData::currentDezId(m_t->db()), 0);
    // The organisation list still has entries while no payer carries a code.
    QVERIFY(!WorkingData::organisations(m_t->db()).isEmpty());
}

void TestWorkingData::leftStatement()
{
    // Nothing seeded, so nothing is left.
    QVERIFY(WorkingData::leftStatement(m_t->db()).isEmpty());
    QVERIFY(fillStatement());
    // One payer of another month and organisation: the statement is what most carry.
    QVERIFY(m_t->exec(u"UPDATE SvedPotreb_T1 SET Mes = '2025-03-01'"_s));
    // A third payer with DezID 8 and April against two with 55 and March. The totals count all
    // three payers, while the code and month come from the two that agree.
    QVERIFY(m_t->exec(u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, DezID, Mes) "
                      "VALUES (3, 3, 8, '2025-04-01')"_s));
    const WorkingData::LeftStatement left = WorkingData::leftStatement(m_t->db());
    QVERIFY(!left.isEmpty());
    QCOMPARE(left.payers, 3);
    QCOMPARE(left.charges, 2);
    QCOMPARE(left.persons, 1);
    QCOMPARE(left.dezId.toInt(), 55);
    QCOMPARE(left.month, QDate(2025, 3, 1));

    // Rows without a code or a month name neither.
    QVERIFY(m_t->exec(u"UPDATE SvedPotreb_T1 SET DezID = NULL, Mes = NULL"_s));
    // With every code and month NULL, dezId is a null variant and month an invalid date.
    const WorkingData::LeftStatement bare = WorkingData::leftStatement(m_t->db());
    QVERIFY(bare.dezId.isNull());
    QVERIFY(!bare.month.isValid());
    // Charges left without their payers still count as something left.
    QVERIFY(m_t->exec(u"DELETE FROM SvedPotreb_T1"_s));
    // The charges and the person rows remain after their payers go, so the summary is not empty.
    QVERIFY(!WorkingData::leftStatement(m_t->db()).isEmpty());
}

void TestWorkingData::changesFollowTheConnection_data()
{
    // Each row lists SQL run on the watched connection and whether the watcher should then report
    // a change.
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("changed");
    QTest::newRow("payer added") << QStringList{u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1) "
                                                "VALUES (9, 9)"_s}
                                 << true;
    QTest::newRow("payer edited") << QStringList{u"UPDATE SvedPotreb_T1 SET Name1 = 'Б' "
                                                 "WHERE T1_ID = 1"_s}
                                  << true;
    QTest::newRow("charge deleted")
        << QStringList{u"DELETE FROM SvedNach_T2 WHERE T2_ID = 1"_s} << true;
    QTest::newRow("person edited")
        << QStringList{u"UPDATE SvedPotrebRelations_T3 SET Name1 = 'В'"_s} << true;
    // A change made inside a committed transaction counts, the same as one made outside it.
    QTest::newRow("in a committed transaction")
        << QStringList{u"BEGIN"_s, u"UPDATE SvedNach_T2 SET NumT2 = NumT2 + 10"_s, u"COMMIT"_s}
        << true;
    // A save that failed leaves the rows as they were.
    QTest::newRow("rolled back") << QStringList{u"BEGIN"_s,
                                                u"DELETE FROM SvedPotreb_T1 WHERE T1_ID = 1"_s,
                                                u"ROLLBACK"_s}
                                 << false;
    // A statement that touches no row is not a change, and neither is a write to a reference table
    // such as Sprav_Dez.
    QTest::newRow("update of no row")
        << QStringList{u"UPDATE SvedPotreb_T1 SET DezID = 1 WHERE T1_ID = 99"_s} << false;
    QTest::newRow("reference book")
        << QStringList{u"INSERT INTO Sprav_Dez (DezID, DezName) VALUES (556, 'ЖЭУ')"_s} << false;
}

void TestWorkingData::changesFollowTheConnection()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, changed);
    QVERIFY(fillStatement());
    // The watcher starts after the seeding, so fillStatement's inserts never count as changes.
    StatementChanges changes(m_t->db());
    QVERIFY(!changes.isChanged());
    for (const QString& sql : statements)
        QVERIFY2(m_t->exec(sql), qPrintable(sql));
    QCOMPARE(changes.isChanged(), changed);
    // markSaved clears the flag, whatever caused it.
    changes.markSaved();
    QVERIFY(!changes.isChanged());

    // Another connection's work (an import, an export) is told, not watched.
    Database other;
    // A second connection on the same file; its delete is not seen by the watcher.
    QVERIFY(other.open(m_t->filePath()));
    QVERIFY(other.execute(u"DELETE FROM SvedNach_T2"_s));
    QVERIFY(!changes.isChanged());
    // Once stopped, the connection can close without the watcher.
    changes.stop();
    QVERIFY(m_t->exec(u"DELETE FROM SvedPotreb_T1 WHERE T1_ID = 2"_s));
    QVERIFY(!changes.isChanged());
}

void TestWorkingData::accountingPeriod_data()
{
    // The month index is zero-based: 0 gives January and 11 gives December. The years 1999 and
    // 2100 are the lowest and highest the rows try.
    QTest::addColumn<int>("monthIndex");
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("January") << 0 << 2026 << QDate(2026, 1, 1);
    QTest::newRow("December") << 11 << 2030 << QDate(2030, 12, 1);
    QTest::newRow("lowest year") << 5 << 1999 << QDate(1999, 6, 1);
    QTest::newRow("highest year") << 1 << 2100 << QDate(2100, 2, 1);
}

void TestWorkingData::accountingPeriod()
{
    QFETCH(int, monthIndex);
    QFETCH(int, year);
    QFETCH(QDate, expected);
    // The expected period is always the first day of the chosen month.
    QCOMPARE(WorkingData::accountingPeriod(monthIndex, year), expected);
}

// The tests need no widgets, so the application runs without a GUI.
QTEST_GUILESS_MAIN(TestWorkingData)
#include "tst_workingdata.moc"
