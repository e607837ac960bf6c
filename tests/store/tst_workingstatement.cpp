/*
 * Exercises the WorkingStatement store functions on a fresh TestDatabase. init seeds it with two
 * payers, their charges and their persons, and cleanup destroys it, so every test function and
 * every data row starts from the same three tables. The tests delete payers, charges and persons,
 * resum a payer's totals, look up and add relations, number new rows, locate a record by file and
 * line number, and check a set of noted services against the catalogue. Failures are forced with
 * SQLite triggers that RAISE(ABORT). The tests then check that nothing was deleted and that no
 * transaction was left open.
 */
#include "TestDatabase.h"
#include "WorkingStatement.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestWorkingStatement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void deletePayerTakesDependants();
    void deletePayerFailureKeepsAll_data();
    void deletePayerFailureKeepsAll();
    void resumTotals();
    void deleteLastPersonCountsOne();
    void failedRecountKeepsPerson();
    void relations();
    void nextNumber();
    void findRecord_data();
    void findRecord();
    void namedServices_data();
    void namedServices();
    void namedServicesWithoutCatalogue();

private:
    // Reads the first column of the query's first row as an int; a NULL value reads as 0 through
    // QVariant::toInt.
    int count(const QString& sql) { return m_t->scalar(sql).toInt(); }
    // Recreated by init before each test function and each data row, and released by cleanup.
    std::unique_ptr<TestDatabase> m_t;
};

void TestWorkingStatement::init()
{
    m_t = std::make_unique<TestDatabase>();
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
    // Payer 1, line number 1, registers 2 persons and owns charges 1 and 2 and persons 1 and 2.
    // Payer 2, line number 2, owns charge 3 and person 3. The charges mix NULL sums so that
    // resumTotals can check how NULLs add up.
    QVERIFY(m_t->exec(
        u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, PplCntReg) VALUES (1, 1, 2), (2, 2, 1)"_s));
    QVERIFY(m_t->exec(
        uR"(INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2, SummaService, SummaServiceWOBenefit,
        SummaServiceReg, SummaServiceWOBenefitReg)
        VALUES (1, 1, 1, 10050, 9000, NULL, 100), (1, 2, 2, 250, NULL, NULL, 1), (2, 3, 3, 700, 700, 700, 700))"_s));
    QVERIFY(m_t->exec(uR"(INSERT INTO SvedPotrebRelations_T3 (T1_ID, T3_ID, NumT3)
        VALUES (1, 1, 1), (1, 2, 2), (2, 3, 3))"_s));
}

void TestWorkingStatement::cleanup()
{
    m_t.reset();
}

void TestWorkingStatement::deletePayerTakesDependants()
{
    // Payer 1's two charges and two persons must go with it, while payer 2 and its charge 3 stay,
    // leaving one payer and one charge; the call must also end its transaction.
    QVERIFY(WorkingStatement::deletePayer(m_t->db(), 1));
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotreb_T1"_s), 1);
    QCOMPARE(count(u"SELECT count(*) FROM SvedNach_T2 WHERE T1_ID = 1"_s), 0);
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotrebRelations_T3 WHERE T1_ID = 1"_s), 0);
    QCOMPARE(count(u"SELECT count(*) FROM SvedNach_T2"_s), 1);
    QVERIFY(!m_t->db().inTransaction());
}

void TestWorkingStatement::deletePayerFailureKeepsAll_data()
{
    // One row per table the delete touches, so that a refusal from any of the three is seen to
    // undo the deletions from the other two.
    QTest::addColumn<QString>("table");
    QTest::newRow("payer") << u"SvedPotreb_T1"_s;
    QTest::newRow("charges") << u"SvedNach_T2"_s;
    QTest::newRow("persons") << u"SvedPotrebRelations_T3"_s;
}

void TestWorkingStatement::deletePayerFailureKeepsAll()
{
    QFETCH(QString, table);
    // The trigger exists only in this row's database, since init builds a new one for each row.
    // RAISE(ABORT) makes the delete on that table fail with the text 'refused', which must reach
    // the connection's error string.
    QVERIFY(m_t->exec(
        u"CREATE TRIGGER refuse BEFORE DELETE ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END"_s
            .arg(table)));
    QVERIFY(!WorkingStatement::deletePayer(m_t->db(), 1));
    QVERIFY(m_t->db().errorString().contains(u"refused"_s));
    // The seed counts of 2 payers, 3 charges and 3 persons must all survive, whichever table
    // refused.
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotreb_T1"_s), 2);
    QCOMPARE(count(u"SELECT count(*) FROM SvedNach_T2"_s), 3);
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotrebRelations_T3"_s), 3);
    QVERIFY(!m_t->db().inTransaction());
}

void TestWorkingStatement::resumTotals()
{
    // Payer 1's charges trace to 10050 + 250 = 10300, 9000 + NULL = 9000, NULL + NULL = 0 and 100
    // + 1 = 101, joined with '/' into one string for a single comparison.
    QVERIFY(WorkingStatement::resumPayerTotals(m_t->db(), 1));
    // NULL charges count as 0; a column with only NULLs sums to 0, not NULL.
    QCOMPARE(
        m_t->scalar(u"SELECT SummaFull || '/' || SummaWOBenefit || '/' || SummaFullReg || '/' || "
                    "SummaWOBenefitReg FROM SvedPotreb_T1 WHERE T1_ID = 1"_s)
            .toString(),
        u"10300/9000/0/101"_s);
    // With both of payer 1's charges gone, resumming must write 0 to all four totals rather than
    // NULL.
    QVERIFY(WorkingStatement::deleteCharge(m_t->db(), 1, 1));
    QVERIFY(WorkingStatement::deleteCharge(m_t->db(), 1, 2));
    QVERIFY(WorkingStatement::resumPayerTotals(m_t->db(), 1));
    QCOMPARE(count(uR"(SELECT count(*) FROM SvedPotreb_T1 WHERE T1_ID = 1 AND SummaFull = 0
        AND SummaWOBenefit = 0 AND SummaFullReg = 0 AND SummaWOBenefitReg = 0)"_s),
             1);
    // The other payer is untouched.
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotreb_T1 WHERE T1_ID = 2 AND SummaFull IS NULL"_s),
             1);
}

void TestWorkingStatement::deleteLastPersonCountsOne()
{
    // Payer 1 starts with PplCntReg 2 and two persons; removing one recounts it to 1.
    QVERIFY(WorkingStatement::deletePerson(m_t->db(), 1, 1));
    QCOMPARE(count(u"SELECT PplCntReg FROM SvedPotreb_T1 WHERE T1_ID = 1"_s), 1);
    // Setting 5 by hand shows that the next delete recounts from the rows rather than subtracting
    // one, which would give 4.
    QVERIFY(m_t->exec(u"UPDATE SvedPotreb_T1 SET PplCntReg = 5 WHERE T1_ID = 1"_s));
    QVERIFY(WorkingStatement::deletePerson(m_t->db(), 1, 2));
    // No persons left: still one person, the payer.
    QCOMPARE(count(u"SELECT PplCntReg FROM SvedPotreb_T1 WHERE T1_ID = 1"_s), 1);
    // Only payer 2's person 3 remains in the table.
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotrebRelations_T3"_s), 1);
}

void TestWorkingStatement::failedRecountKeepsPerson()
{
    // Every UPDATE of SvedPotreb_T1 is refused, so the person row could be deleted but the recount
    // of PplCntReg cannot be written.
    QVERIFY(m_t->exec(
        u"CREATE TRIGGER refuse BEFORE UPDATE ON SvedPotreb_T1 BEGIN SELECT RAISE(ABORT, 'no'); END"_s));
    bool recountFailed = false;
    // The out-parameter tells a failed recount apart from a failed delete. Both of payer 1's
    // persons stay, so the delete and the recount are undone together and no transaction is left
    // open.
    QVERIFY(!WorkingStatement::deletePerson(m_t->db(), 1, 1, &recountFailed));
    QVERIFY(recountFailed);
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotrebRelations_T3 WHERE T1_ID = 1"_s), 2);
    QVERIFY(!m_t->db().inTransaction());
}

void TestWorkingStatement::relations()
{
    // A term already in the reference book has a positive id, and an absent term gives 0; after
    // addRelation the same term is found.
    QVERIFY(WorkingStatement::findRelation(m_t->db(), u"Другое"_s) > 0);
    QCOMPARE(WorkingStatement::findRelation(m_t->db(), u"Троюродный племянник"_s), 0);
    QVERIFY(WorkingStatement::addRelation(m_t->db(), u"Троюродный племянник"_s));
    QVERIFY(WorkingStatement::findRelation(m_t->db(), u"Троюродный племянник"_s) > 0);
    // A term as a file spells it is the book's term: no second one is offered.
    const int son = WorkingStatement::findRelation(m_t->db(), u"Сын"_s);
    QVERIFY(son > 0);
    // The lookup ignores letter case and surrounding spaces: the upper-case and the space-padded
    // spellings give the same id as the book's spelling.
    QCOMPARE(WorkingStatement::findRelation(m_t->db(), u"СЫН"_s), son);
    QCOMPARE(WorkingStatement::findRelation(m_t->db(), u" сын "_s), son);
}

void TestWorkingStatement::nextNumber()
{
    // The next number is one past the largest in the column: NumT1 holds 1 and 2, so the result is
    // 3.
    QCOMPARE(WorkingStatement::nextNumber(m_t->db(), u"SvedPotreb_T1"_s, u"NumT1"_s), 3);
    // The fourth argument limits the search to one payer's rows. Payer 1's T2_IDs are 1 and 2,
    // giving 3, whereas all three charges would give 4; payer 9 has no rows, giving 1.
    QCOMPARE(WorkingStatement::nextNumber(m_t->db(), u"SvedNach_T2"_s, u"T2_ID"_s, 1), 3);
    QCOMPARE(WorkingStatement::nextNumber(m_t->db(), u"SvedNach_T2"_s, u"T2_ID"_s, 9), 1);
    // An emptied table also starts again from 1.
    QVERIFY(m_t->exec(u"DELETE FROM SvedPotreb_T1"_s));
    QCOMPARE(WorkingStatement::nextNumber(m_t->db(), u"SvedPotreb_T1"_s, u"NumT1"_s), 1);
}

// The test main comes before the findRecord and namedServices definitions, which still run because
// every slot is declared in the class.
QTEST_GUILESS_MAIN(TestWorkingStatement)

void TestWorkingStatement::findRecord_data()
{
    // file is 1, 2 or 3 for the payers, charges or persons table, and number is a line number from
    // NumT1, NumT2 or NumT3. A t1Id of 0 means no record is expected, and id is 0 for a payer.
    QTest::addColumn<int>("file");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<int>("t1Id");
    QTest::addColumn<int>("id");

    QTest::newRow("payer by its number, not its key") << 1 << qint64(9) << 5 << 0;
    QTest::newRow("payer") << 1 << qint64(2) << 2 << 0;
    // Charge 3 of the seed has NumT2 3 and belongs to payer 2; person 2 has NumT3 2 and belongs to
    // payer 1.
    QTest::newRow("charge") << 2 << qint64(3) << 2 << 3;
    QTest::newRow("person") << 3 << qint64(2) << 1 << 2;
    QTest::newRow("charge of two payers: the first") << 2 << qint64(40) << 5 << 7;
    QTest::newRow("deleted payer") << 1 << qint64(7) << 0 << 0;
    QTest::newRow("charge without its payer") << 2 << qint64(50) << 0 << 0;
    QTest::newRow("person without its payer") << 3 << qint64(60) << 0 << 0;
    QTest::newRow("no line") << 2 << qint64(0) << 0 << 0;
    // File numbers outside 1 to 3 give no result.
    QTest::newRow("no file") << 0 << qint64(1) << 0 << 0;
    QTest::newRow("file out of range") << 4 << qint64(1) << 0 << 0;
}

void TestWorkingStatement::findRecord()
{
    QFETCH(int, file);
    QFETCH(qint64, number);
    QFETCH(int, t1Id);
    QFETCH(int, id);
    // Payer 5 is numbered 9; charge line 40 went to payers 5 and 6, who share a key; charge
    // 50 and person 60 belong to payer 8, which is gone.
    QVERIFY(m_t->exec(
        u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, PplCntReg) VALUES (6, 9, 1), (5, 9, 1)"_s));
    QVERIFY(m_t->exec(uR"(INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2)
        VALUES (6, 7, 40), (5, 7, 40), (8, 8, 50))"_s));
    QVERIFY(
        m_t->exec(u"INSERT INTO SvedPotrebRelations_T3 (T1_ID, T3_ID, NumT3) VALUES (8, 9, 60)"_s));

    const auto place = WorkingStatement::findRecord(m_t->db(), file, number);
    // has_value must be true exactly when the row expects a payer.
    QCOMPARE(place.has_value(), t1Id != 0);
    if (place) {
        QCOMPARE(place->t1Id, t1Id);
        QCOMPARE(place->id, id);
    }
}

void TestWorkingStatement::namedServices_data()
{
    QTest::addColumn<QList<qint64>>("noted");
    QTest::addColumn<bool>("unknown");
    // The catalogue holds services 1 to 5000.
    const auto range = [](qint64 last) {
        QList<qint64> services;
        for (qint64 s = last; s >= 1; --s)
            services << s << s;
        return services;
    };
    QTest::newRow("none") << QList<qint64>{} << false;
    QTest::newRow("known, repeated") << QList<qint64>{3, 1, 3, 2} << false;
    QTest::newRow("one unknown") << QList<qint64>{1, 9999, 2} << true;
    // 4096 distinct services are all known and are accepted even though they are noted 8192 times,
    // so repeats do not count against the limit.
    QTest::newRow("as many as are kept") << range(4096) << false;
    // Past that the caller must look every charge up, known or not.
    QTest::newRow("more than are kept") << range(4097) << true;
}

void TestWorkingStatement::namedServices()
{
    QFETCH(QList<qint64>, noted);
    QFETCH(bool, unknown);
    // A recursive CTE rebuilds the catalogue with exactly the ids 1 to 5000, so 9999 is the only
    // unknown id in the rows.
    QVERIFY(m_t->exec(u"DELETE FROM Sprav_Services"_s));
    QVERIFY(m_t->exec(
        uR"(WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n WHERE id < 5000)
        INSERT INTO Sprav_Services (ServiceID, ServiceName) SELECT id, 'Услуга ' || id FROM n)"_s));
    WorkingStatement::NamedServices services;
    for (const qint64 service : noted)
        services.note(service);
    QString error;
    // error must stay empty in every row: an unknown result here comes from the set's contents or
    // size, not from a failed query.
    QCOMPARE(services.anyUnknown(m_t->db(), &error), unknown);
    QCOMPARE(error, QString());
}

void TestWorkingStatement::namedServicesWithoutCatalogue()
{
    // With the catalogue renamed away the lookup fails; anyUnknown still answers true and puts a
    // message naming the table into error.
    QVERIFY(m_t->exec(u"ALTER TABLE Sprav_Services RENAME TO Gone"_s));
    WorkingStatement::NamedServices services;
    services.note(1);
    QString error;
    QVERIFY(services.anyUnknown(m_t->db(), &error));
    QVERIFY2(error.contains(u"Sprav_Services"_s), qPrintable(error));
}

#include "tst_workingstatement.moc"
