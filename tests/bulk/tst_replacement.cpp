/*
 * Tests the bulk replacement operations of the Bulk namespace and the TZamena_Form window that
 * runs them, each against a fresh TestDatabase. FakeDialogs records every message shown and
 * supplies queued answers to questions. The helpers seed payers (SvedPotreb_T1) and charges
 * (SvedNach_T2) and flatten those tables into strings that can be compared directly. A test either
 * calls one operation directly or clicks a window button, then compares the flattened rows before
 * and after. Data-driven tests pair a _data method, which adds columns and rows, with a body that
 * QFETCHes them.
 */
#include "FakeDialogs.h"
#include "Importer.h"
#include "LookupComboBox.h"
#include "Query.h"
#include "Recalculation.h"
#include "Replacement.h"
#include "TestDatabase.h"
#include "Zamena.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace Bulk;

namespace {

// Statement month passed to the recounting operations and to the window; the recount tests expect
// payers' Mes to become 2026-12-01, so this date is written into every payer they recount.
const QDate Period(2026, 12, 1);

// Listener that discards recalculation progress, for operations that require a
// RecalculationListener but whose progress these tests do not check.
class Silent final : public RecalculationListener
{
public:
    void phaseStarted(Phase, qint64) override {}
    void recordDone(qint64) override {}
};

// Turns a QVariant into an SQL literal for string interpolation: a null variant gives NULL, a
// string gives its text in single quotes, and anything else gives toString. For example
// QVariant(55) gives 55, QVariant(u" 5 ") gives ' 5 ', and QVariant() gives NULL.
QString sqlValue(const QVariant& value)
{
    // Tested first so that the default QVariant the test rows use for "no value" becomes SQL NULL
    // rather than quoted text.
    if (value.isNull())
        return u"NULL"_s;
    if (value.typeId() == QMetaType::QString)
        return u'\'' + value.toString() + u'\'';
    return value.toString();
}

} // namespace

// Qt Test fixture: each private slot is one test, with init and cleanup run around each of them,
// and the private helpers share the per-test database and dialogs.
class TestReplacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void ownerOrganisation_data();
    void ownerOrganisation();
    void houseCode_data();
    void houseCode();
    void demoStatementGetsEveryHouseCode();
    void payerTotalsLeaveChargelessPayers();
    void addServiceNumbersAfterTheHighest();
    void addServiceWhenEveryPayerHasIt();
    void replaceKeepsOldWhereNewIsPresent();
    void deleteRecountsEveryPayer();
    void calculateOneService_data();
    void calculateOneService();
    void calculateWithoutChargesClosesWindow();
    void chargeType_data();
    void chargeType();
    void failureKeepsWhatWasDone_data();
    void failureKeepsWhatWasDone();
    void windowState();
    void confirmationDefaultsToNo_data();
    void confirmationDefaultsToNo();
    void serviceMustBeChosen_data();
    void serviceMustBeChosen();
    void nothingWithoutPayers();
    void nothingFromAnEmptyList_data();
    void nothingFromAnEmptyList();
    void calculationChecksTariffsFirst_data();
    void calculationChecksTariffsFirst();
    void listsAreToldOfEveryChange_data();
    void listsAreToldOfEveryChange();
    void windowRunsAnOperation();

private:
    // Inserts payer t1 with sentinel totals; a test can tell that a recount left a payer alone
    // when totals(t1) still reads "99999 88888 77777 66666 2020-01-01".
    bool payer(int t1);
    // Inserts one charge row. By default volume is 1000 and the sums and tariff are 100, and the
    // Reg columns copy summa and woBenefit.
    bool charge(int t1, int t2, int numT2, int serviceId, qint64 volume = 1000, qint64 summa = 100,
                qint64 woBenefit = 100, qint64 tariff = 100);
    QString charges();
    QString totals(int t1);

    // Owned per test: created in init and destroyed in cleanup, so no rows carry over between
    // tests.
    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<FakeDialogs> m_dialogs;
};

void TestReplacement::init()
{
    m_t = std::make_unique<TestDatabase>();
    // A database that failed to open ends the test here, before any helper uses it.
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
    // Created fresh for each test, so queued answers and recorded messages never leak from one
    // test into the next.
    m_dialogs = std::make_unique<FakeDialogs>();
}

void TestReplacement::cleanup()
{
    // Released in reverse order of creation.
    m_dialogs.reset();
    m_t.reset();
}

bool TestReplacement::payer(int t1)
{
    // NumT1 equals T1_ID; lock type 0 and stove type 1 are fixed for every payer, and the large
    // sentinel sums cannot come from any charges these tests insert.
    return m_t->exec(u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, TypeLockID, TypeStoveID, Mes, "
                     "SummaFull, SummaWOBenefit, SummaFullReg, SummaWOBenefitReg) "
                     "VALUES (%1, %1, 0, 1, '2020-01-01', 99999, 88888, 77777, 66666)"_s.arg(t1));
}

bool TestReplacement::charge(int t1, int t2, int numT2, int serviceId, qint64 volume, qint64 summa,
                             qint64 woBenefit, qint64 tariff)
{
    // %7 and %8 each appear twice, so the Reg columns get the same values as SummaService and
    // SummaServiceWOBenefit. Tariff goes in as %6 but is stored before the sums, which is why
    // charges() prints volume, tariff, summa, woBenefit in that order.
    return m_t->exec(
        u"INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2, ServiceID, Volume, Tariff, "
        "SummaService, SummaServiceWOBenefit, SummaServiceReg, "
        "SummaServiceWOBenefitReg) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %7, %8)"_s.arg(t1)
            .arg(t2)
            .arg(numT2)
            .arg(serviceId)
            .arg(volume)
            .arg(tariff)
            .arg(summa)
            .arg(woBenefit));
}

/// Every charge as "T1/T2/NumT2/ServiceID/Volume/Tariff/Summa/WOBenefit/TypeNach", in key order.
QString TestReplacement::charges()
{
    // Fields that are NULL print as '-', and rows are ordered by (T1_ID, T2_ID). For example,
    // charge(1, 1, 10, 1) prints "1/1/10/1/1000/100/100/100/-", and an empty table gives an empty
    // string.
    return m_t
        ->scalar(
            u"SELECT group_concat(c, ' ') FROM (SELECT T1_ID || '/' || T2_ID || '/' || "
            "IFNULL(NumT2, '-') || '/' || IFNULL(ServiceID, '-') || '/' || IFNULL(Volume, '-') "
            "|| '/' || IFNULL(Tariff, '-') || '/' || IFNULL(SummaService, '-') || '/' || "
            "IFNULL(SummaServiceWOBenefit, '-') || '/' || IFNULL(TypeNachID, '-') AS c "
            "FROM SvedNach_T2 ORDER BY T1_ID, T2_ID)"_s)
        .toString();
}

/// A payer's "SummaFull SummaWOBenefit SummaFullReg SummaWOBenefitReg Mes".
QString TestReplacement::totals(int t1)
{
    // Example: a payer that no operation touched reads "99999 88888 77777 66666 2020-01-01".
    return m_t
        ->scalar(u"SELECT SummaFull || ' ' || SummaWOBenefit || ' ' || SummaFullReg || ' ' || "
                 "SummaWOBenefitReg || ' ' || Mes FROM SvedPotreb_T1 WHERE T1_ID = %1"_s.arg(t1))
        .toString();
}

// Payer 1 starts with owner 7 and payer 2 with none. With onlyEmpty set, only payer 2 gets
// organisation 3; without it, both do.
void TestReplacement::ownerOrganisation_data()
{
    QTest::addColumn<bool>("onlyEmpty");
    QTest::addColumn<QString>("owners"); // of payers 1 (had 7) and 2 (had none)
    QTest::newRow("only empty") << true << u"7 3"_s;
    QTest::newRow("all") << false << u"3 3"_s;
}

void TestReplacement::ownerOrganisation()
{
    QFETCH(bool, onlyEmpty);
    QFETCH(QString, owners);
    QVERIFY(payer(1));
    QVERIFY(payer(2));
    QVERIFY(m_t->exec(u"UPDATE SvedPotreb_T1 SET DezVladID = 7 WHERE T1_ID = 1"_s));
    // The call is expected to set DezVladID to 3 on the payers that onlyEmpty selects.
    const ReplacementResult result = setOwnerOrganisation(m_t->db(), 3, onlyEmpty);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(m_t->scalar(u"SELECT group_concat(DezVladID, ' ') FROM (SELECT DezVladID FROM "
                         "SvedPotreb_T1 ORDER BY T1_ID)"_s)
                 .toString(),
             owners);
}

// Each row sets one payer's house on street 990001 and its old code, and one book house on the
// same street with code 9000001. newCode is the code expected afterwards. The rows expect NULL,
// empty and blank house numbers to match one another, blanks around a number to be trimmed, and
// letter case to be ignored.
void TestReplacement::houseCode_data()
{
    QTest::addColumn<QVariant>("payerHouse");
    QTest::addColumn<QVariant>("bookHouse");
    QTest::addColumn<QVariant>("oldCode");
    QTest::addColumn<bool>("onlyEmpty");
    QTest::addColumn<QVariant>("newCode");
    QTest::addColumn<QVariant>("lookAlike"); ///< a second book house of the street, code 9000003
    // The default QVariant stands for SQL NULL through sqlValue and compares as an empty string at
    // the end.
    const QVariant null;
    QTest::newRow("null matches null") << null << null << null << true << QVariant(9000001) << null;
    QTest::newRow("null matches empty")
        << null << QVariant(u""_s) << null << true << QVariant(9000001) << null;
    // The old code 0 is treated as empty: with onlyEmpty set, the payer still receives 9000001.
    QTest::newRow("empty matches null")
        << QVariant(u""_s) << null << QVariant(0) << true << QVariant(9000001) << null;
    // A payer with no matching house keeps 55 even when every code is to be replaced.
    QTest::newRow("other number keeps its code")
        << QVariant(u"5"_s) << null << QVariant(55) << false << QVariant(55) << null;
    // These two rows differ only in onlyEmpty: a filled code survives only when empty codes alone
    // are being set.
    QTest::newRow("filled code kept")
        << QVariant(u"5"_s) << QVariant(u"5"_s) << QVariant(55) << true << QVariant(55) << null;
    QTest::newRow("filled code replaced") << QVariant(u"5"_s) << QVariant(u"5"_s) << QVariant(55)
                                          << false << QVariant(9000001) << null;
    // As the operator sees them: the files' blank, blanks around a number, letter case.
    QTest::newRow("blank matches null")
        << QVariant(u" "_s) << null << null << true << QVariant(9000001) << null;
    QTest::newRow("blanks around match")
        << QVariant(u" 5 "_s) << QVariant(u"5"_s) << null << true << QVariant(9000001) << null;
    QTest::newRow("small letter matches capital")
        << QVariant(u"11а"_s) << QVariant(u"11А"_s) << null << true << QVariant(9000001) << null;
    // Cyrillic and Latin letters that look the same are different characters, so nothing matches
    // and the NULL code stays NULL.
    QTest::newRow("Latin a is not Cyrillic а")
        << QVariant(u"11a"_s) << QVariant(u"11а"_s) << null << true << QVariant() << null;
    // Two look-alikes with their own codes: which is meant cannot be told.
    QTest::newRow("look-alikes in the book give none")
        << QVariant(u"11а"_s) << QVariant(u"11А"_s) << QVariant(55) << false << QVariant(55)
        << QVariant(u"11а"_s);
}

void TestReplacement::houseCode()
{
    QFETCH(QVariant, payerHouse);
    QFETCH(QVariant, bookHouse);
    QFETCH(QVariant, oldCode);
    QFETCH(bool, onlyEmpty);
    QFETCH(QVariant, newCode);
    QFETCH(QVariant, lookAlike);
    QVERIFY(payer(1));
    // The payer has an empty KorpNum and a NULL StroenNum, while the book rows below have the
    // reverse, so every row also checks that NULL and empty match in both directions for these
    // columns.
    QVERIFY(m_t->exec(
        u"UPDATE SvedPotreb_T1 SET StreetID_BTI = 990001, HouseNum = %1, KorpNum = "
        "'', StroenNum = NULL, HouseID_BTI = %2"_s.arg(sqlValue(payerHouse), sqlValue(oldCode))));
    // The second row, on street 990002 with code 9000002, has the same house number, so a match
    // must also compare the street; otherwise 9000002 could appear.
    QVERIFY(m_t->exec(u"INSERT INTO Sprav_HousesBTI (StreetID_BTI, HouseNum, KorpNum, StroenNum, "
                      "HouseID_BTI) VALUES (990001, %1, NULL, '', 9000001), "
                      "(990002, %1, NULL, '', 9000002)"_s.arg(sqlValue(bookHouse))));
    // The book may hold look-alikes from before it refused them: no unique index is hurt.
    if (!lookAlike.isNull())
        QVERIFY(m_t->exec(u"INSERT INTO Sprav_HousesBTI (StreetID_BTI, HouseNum, KorpNum, "
                          "StroenNum, HouseID_BTI) VALUES (990001, %1, NULL, '', 9000003)"_s.arg(
                              sqlValue(lookAlike))));
    const ReplacementResult result = setHouseCodes(m_t->db(), onlyEmpty);
    QVERIFY2(result.ok, qPrintable(result.message));
    // Both sides go through toString, so a NULL result and an empty expected value compare equal.
    QCOMPARE(m_t->scalar(u"SELECT HouseID_BTI FROM SvedPotreb_T1"_s).toString(),
             newCode.toString());
}

// Imports the sample statement, records each payer's house code, clears every code, reruns
// setHouseCodes with onlyEmpty set, and expects exactly the codes the files gave.
void TestReplacement::demoStatementGetsEveryHouseCode()
{
    // The files bring a blank block or building where the house book holds nothing: every
    // payer of the demo statement lives in a house of the book.
    class Silent final : public Exchange::ImportListener
    {
    public:
        void linesCounted(qint64, qint64, qint64) override {}
        void linesRead(Exchange::FileKind, qint64) override {}
        void payerLineRead(const QDate&, const QVariant&) override {}
        void errorAdded(int, qint64, const QString&) override {}
        void stepDone(int) override {}
        // An import failure is recorded as a test failure carrying the importer's message.
        void failure(const QString& message) override { QFAIL(qPrintable(message)); }
    } silent;
    const QString dir = QStringLiteral(ORBELON_SAMPLES_DIR) + u'/';
    // The three sample files are passed in P1, P2, P3 order.
    Exchange::Importer(m_t->db()).run(dir + u"P1_117_122026.TXT"_s, dir + u"P2_117_122026.TXT"_s,
                                      dir + u"P3_117_122026.TXT"_s, silent);
    // Gives "T1_ID=code" for each payer in ID order. If the query fails the list is empty, which
    // then fails the size check below.
    const auto codes = [this] {
        QStringList list;
        Query query(m_t->db(), u"SELECT T1_ID, HouseID_BTI FROM SvedPotreb_T1 ORDER BY T1_ID"_s);
        if (query.exec()) {
            while (query.next())
                list << query.value(0).toString() + u'=' + query.value(1).toString();
        }
        return list;
    };
    const QStringList fromTheFiles = codes();
    // The demo statement holds 50 payers.
    QCOMPARE(fromTheFiles.size(), 50);
    // Clearing every code makes each payer eligible under onlyEmpty.
    QVERIFY(m_t->exec(u"UPDATE SvedPotreb_T1 SET HouseID_BTI = NULL"_s));
    const ReplacementResult result = setHouseCodes(m_t->db(), true);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(codes(), fromTheFiles);
}

void TestReplacement::payerTotalsLeaveChargelessPayers()
{
    QVERIFY(payer(1));
    QVERIFY(payer(2));
    QVERIFY(charge(1, 1, 1, 1, 1000, 1050, 1000));
    QVERIFY(charge(1, 2, 2, 2, 1000, 207, 7));
    // Sets payer 1's second charge to NULL in SummaServiceReg, to show that a NULL contributes
    // nothing to the sum.
    QVERIFY(m_t->exec(u"UPDATE SvedNach_T2 SET SummaServiceReg = NULL WHERE T2_ID = 2"_s));
    const ReplacementResult result = setPayerTotals(m_t->db());
    QVERIFY2(result.ok, qPrintable(result.message));
    // Worked numbers: SummaFull 1050+207=1257, SummaWOBenefit 1000+7=1007, SummaFullReg 1050 (the
    // NULL adds nothing), SummaWOBenefitReg 1000+7=1007. Mes stays 2020-01-01, so this operation
    // does not write the month.
    QCOMPARE(totals(1), u"1257 1007 1050 1007 2020-01-01"_s);
    // Payer 2 has no charges, so its totals stay untouched rather than being set to zero.
    QCOMPARE(totals(2), u"99999 88888 77777 66666 2020-01-01"_s);
}

void TestReplacement::addServiceNumbersAfterTheHighest()
{
    // Payers are inserted out of ID order to show that new numbers follow T1_ID order, not
    // insertion order.
    for (int t1 : {4, 1, 2, 3})
        QVERIFY(payer(t1));
    QVERIFY(charge(1, 1, 10, 1));
    QVERIFY(charge(1, 2, 11, 2));
    QVERIFY(charge(2, 1, 12, 3)); // already has the service
    QVERIFY(charge(4, 5, 3, 1));  // payer 3 has no charges
    const ReplacementResult result = addService(m_t->db(), 3);
    QVERIFY2(result.ok, qPrintable(result.message));
    // The highest NumT2 in the table is 12, so new charges get 13, 14 and 15 for payers 1, 3 and 4
    // in turn. Each new T2_ID is the payer's highest plus one, or 1 if the payer has none: 3, 1
    // and 6. Payer 2 already has service 3 and is skipped. New rows have NULL volume, tariff, sums
    // and type.
    QCOMPARE(charges(), u"1/1/10/1/1000/100/100/100/- 1/2/11/2/1000/100/100/100/- "
                        "1/3/13/3/-/-/-/-/- "
                        "2/1/12/3/1000/100/100/100/- "
                        "3/1/14/3/-/-/-/-/- "
                        "4/5/3/1/1000/100/100/100/- 4/6/15/3/-/-/-/-/-"_s);
}

void TestReplacement::addServiceWhenEveryPayerHasIt()
{
    QVERIFY(payer(1));
    QVERIFY(payer(2));
    QVERIFY(charge(1, 1, 1, 3));
    QVERIFY(charge(2, 1, 2, 3));
    const QString before = charges();
    const ReplacementResult result = addService(m_t->db(), 3);
    QVERIFY(result.ok);
    // When nobody lacks the service the call still succeeds, with an empty message and no rows
    // changed.
    QVERIFY(result.message.isEmpty());
    QCOMPARE(charges(), before);
}

void TestReplacement::replaceKeepsOldWhereNewIsPresent()
{
    QVERIFY(payer(1));
    QVERIFY(payer(2));
    QVERIFY(charge(1, 1, 1, 1, 1234, 500, 400, 321));
    QVERIFY(charge(2, 1, 2, 1));
    QVERIFY(charge(2, 2, 3, 2));
    // Gives payer 1's charge a type and a PostID, to check below that replacing the service keeps
    // them.
    QVERIFY(m_t->exec(u"UPDATE SvedNach_T2 SET TypeNachID = 4, PostID = 8 WHERE T1_ID = 1"_s));
    const ReplacementResult result = replaceService(m_t->db(), 1, 2);
    QVERIFY2(result.ok, qPrintable(result.message));
    // Payer 1's charge switches to service 2 and keeps its volume 1234, tariff 321, sums 500/400
    // and type 4. Payer 2 already has service 2, so its service 1 charge stays as it was.
    QCOMPARE(charges(), u"1/1/1/2/1234/321/500/400/4 2/1/2/1/1000/100/100/100/- "
                        "2/2/3/2/1000/100/100/100/-"_s);
    QCOMPARE(m_t->scalar(u"SELECT PostID FROM SvedNach_T2 WHERE T1_ID = 1"_s).toInt(), 8);
}

void TestReplacement::deleteRecountsEveryPayer()
{
    for (int t1 : {1, 2, 3})
        QVERIFY(payer(t1));
    QVERIFY(charge(1, 1, 1, 1, 1000, 500, 400));
    QVERIFY(charge(1, 2, 2, 2, 1000, 300, 200));
    QVERIFY(charge(2, 1, 3, 2, 1000, 70, 60)); // no charge of the deleted service
    Silent silent;
    // Removes every charge of service 1, then recounts every payer for Period.
    const ReplacementResult result = deleteService(m_t->db(), 1, Period, silent);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(m_t->scalar(u"SELECT COUNT(*) FROM SvedNach_T2 WHERE ServiceID = 1"_s).toInt(), 0);
    // The remaining charge keeps T2_ID 2 and NumT2 2; nothing is renumbered after a deletion.
    QCOMPARE(
        m_t->scalar(u"SELECT T2_ID || '/' || NumT2 FROM SvedNach_T2 WHERE T1_ID = 1"_s).toString(),
        u"2/2"_s);
    QCOMPARE(totals(1), u"300 200 300 200 2026-12-01"_s);
    QCOMPARE(totals(2), u"70 60 70 60 2026-12-01"_s);
    // Unlike setPayerTotals, this recount reaches payers without charges: payer 3 gets zeros and
    // the new month.
    QCOMPARE(totals(3), u"0 0 0 0 2026-12-01"_s);
}

void TestReplacement::calculateOneService_data()
{
    QTest::addColumn<bool>("tariffInForce");
    QTest::newRow("own tariff") << false;
    QTest::newRow("tariff in force") << true;
}

void TestReplacement::calculateOneService()
{
    QFETCH(bool, tariffInForce);
    QVERIFY(payer(1));
    QVERIFY(payer(2));
    QVERIFY(charge(1, 1, 1, 1, 12345, 20000, 15000, 1234));
    QVERIFY(charge(1, 2, 2, 2, 1000, 777, 700, 5));
    QVERIFY(charge(2, 1, 3, 1, 2500, 0, 0, 333));
    // Reads the tariff in force for service 1 on the period date from TariffBank through the
    // service's total ID.
    const qint64 inForce =
        m_t->scalar(u"SELECT tb.SummaT FROM TariffBank tb JOIN Sprav_Services ss ON "
                    "ss.ServiceTotalID = tb.ServiceTotalID WHERE ss.ServiceID = 1 AND "
                    "ss.ServiceWideID = 0 AND tb.DateStart <= '2026-12-01' AND (tb.DateEnd IS "
                    "NULL OR tb.DateEnd > '2026-12-01')"_s)
            .toLongLong();
    // The bank tariff must differ from both own tariffs; otherwise the two data rows could not be
    // told apart.
    QVERIFY(inForce != 1234 && inForce != 333);
    Silent silent;
    const ReplacementResult result = calculateService(m_t->db(), 1, Period, tariffInForce, silent);
    QVERIFY2(result.ok, qPrintable(result.message));
    // Computes the expected row independently with recalculatedSums. The tariff is taken as
    // 2-decimal units, the volume as 3-decimal units and the old sums as 2-decimal units, using
    // the bank tariff or the charge's own one as the row chooses.
    const auto expected = [&](qint64 ownTariff, qint64 volume, qint64 s0, qint64 b0) {
        const qint64 t = tariffInForce ? inForce : ownTariff;
        const ChargeSums sums =
            recalculatedSums(Decimal::fromUnits(t, 2), Decimal::fromUnits(volume, 3),
                             Decimal::fromUnits(s0, 2), Decimal::fromUnits(b0, 2));
        return std::pair{t, sums};
    };
    const auto [t11, s11] = expected(1234, 12345, 20000, 15000);
    const auto [t21, s21] = expected(333, 2500, 0, 0);
    // Only service 1 charges are recalculated; payer 1's service 2 charge (5, 777, 700) is left as
    // it was.
    QCOMPARE(charges(), u"1/1/1/1/12345/%1/%2/%3/- 1/2/2/2/1000/5/777/700/- "
                        "2/1/3/1/2500/%4/%5/%6/-"_s.arg(t11)
                            .arg(s11.summa.units())
                            .arg(s11.summaWoBenefit.units())
                            .arg(t21)
                            .arg(s21.summa.units())
                            .arg(s21.summaWoBenefit.units()));
    // The Reg columns receive the same new sums as the main ones.
    QCOMPARE(m_t->scalar(u"SELECT SummaServiceReg || ' ' || SummaServiceWOBenefitReg FROM "
                         "SvedNach_T2 WHERE T1_ID = 1 AND T2_ID = 1"_s)
                 .toString(),
             u"%1 %2"_s.arg(s11.summa.units()).arg(s11.summaWoBenefit.units()));
    // Payer 1's recounted totals combine the new service 1 sums with the untouched 777/700 of
    // service 2.
    const qint64 s1 = s11.summa.units() + 777;
    const qint64 b1 = s11.summaWoBenefit.units() + 700;
    QCOMPARE(totals(1), u"%1 %2 %1 %2 2026-12-01"_s.arg(s1).arg(b1));
    QCOMPARE(totals(2),
             u"%1 %2 %1 %2 2026-12-01"_s.arg(s21.summa.units()).arg(s21.summaWoBenefit.units()));
}

void TestReplacement::calculateWithoutChargesClosesWindow()
{
    QVERIFY(payer(1));
    QVERIFY(charge(1, 1, 1, 2));
    Silent silent;
    // Payer 1 has only service 2, so calculating service 1 finds nothing: nothingToDo is set with
    // a warning text, and no payer is recounted.
    const ReplacementResult result = calculateService(m_t->db(), 1, Period, true, silent);
    QVERIFY(result.nothingToDo);
    QCOMPARE(result.message, u"Отсутствуют сведения о начислениях."_s);
    QCOMPARE(totals(1), u"99999 88888 77777 66666 2020-01-01"_s);

    TZamena_Form window(m_t->db(), Period);
    window.show();
    // Service 2 is chosen while charges still exist; deleting them afterwards makes the click find
    // nothing.
    window.findChild<LookupComboBox*>(u"SumService_RxDBLC"_s)->setKeyValue(2);
    QVERIFY(m_t->exec(u"DELETE FROM SvedNach_T2"_s));
    window.findChild<QPushButton*>(u"T2SumService_BBtn"_s)->click();
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Warning),
             QStringList{u"Отсутствуют сведения о начислениях."_s});
    // With nothing to calculate, the window shows one warning and then closes itself as accepted.
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Accepted));
}

void TestReplacement::chargeType_data()
{
    QTest::addColumn<bool>("onlyEmpty");
    // Expected types for the charges of services 1, 4 and 99, in T2_ID order.
    QTest::addColumn<QString>("types"); // of the charges of services 1 (had 9), 4 and 99
    QTest::newRow("only empty") << true << u"9 3 -"_s;
    // With onlyEmpty set the existing type 9 survives; otherwise service 1 gets 5. Service 4 gets
    // 3 in both cases. Service 99 is absent from the catalogue, so its type stays NULL.
    QTest::newRow("all") << false << u"5 3 -"_s;
}

void TestReplacement::chargeType()
{
    QFETCH(bool, onlyEmpty);
    QFETCH(QString, types);
    QVERIFY(payer(1));
    QVERIFY(charge(1, 1, 1, 1));
    QVERIFY(charge(1, 2, 2, 4));
    QVERIFY(charge(1, 3, 3, 99)); // not in the catalogue
    QVERIFY(m_t->exec(u"UPDATE SvedNach_T2 SET TypeNachID = 9 WHERE T2_ID = 1"_s));
    Silent silent;
    const ReplacementResult result = setChargeTypes(m_t->db(), onlyEmpty, silent);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(m_t->scalar(u"SELECT group_concat(t, ' ') FROM (SELECT IFNULL(TypeNachID, '-') AS t "
                         "FROM SvedNach_T2 ORDER BY T2_ID)"_s)
                 .toString(),
             types);
}

void TestReplacement::failureKeepsWhatWasDone_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("message");
    // The trailing 12 is the NumT2 of the refused charge (T2_ID 2), which identifies the failing
    // line.
    QTest::newRow("calculate one service")
        << 0 << u"Ошибка изменения данных.\r\nНомер строки файла со сведениями о начислениях 12"_s;
    QTest::newRow("charge type") << 1
                                 << u"Ошибка постановки признака начислений.\r\nНомер строки файла "
                                    "со сведениями о начислениях 12"_s;
}

void TestReplacement::failureKeepsWhatWasDone()
{
    QFETCH(int, operation);
    QFETCH(QString, message);
    QVERIFY(payer(1));
    QVERIFY(charge(1, 1, 11, 1, 2000, 100, 100, 100));
    QVERIFY(charge(1, 2, 12, 1, 2000, 100, 100, 100));
    QVERIFY(charge(1, 3, 13, 1, 2000, 100, 100, 100));
    // Every update of the charge with T2_ID 2 is aborted, so the operation fails partway through
    // the three charges.
    QVERIFY(m_t->exec(u"CREATE TRIGGER refuse BEFORE UPDATE ON SvedNach_T2 WHEN OLD.T2_ID = 2 "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    Silent silent;
    const ReplacementResult result = operation == 0
                                         ? calculateService(m_t->db(), 1, Period, false, silent)
                                         : setChargeTypes(m_t->db(), false, silent);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, message);
    const QString untouched = u"1000/100/100/100/- "_s;
    // The first charge is already written when the second is refused. Calculating gives summa 200
    // and woBenefit 200 (tariff 1.00 × volume 2.000), while setting the charge type gives type 5.
    const QString first =
        operation == 0 ? u"1/1/11/1/2000/100/200/200/-"_s : u"1/1/11/1/2000/100/100/100/5"_s;
    // Charge 3 is also unchanged, so processing stops at the first refusal.
    QCOMPARE(charges(), first + u" 1/2/12/1/2000/100/100/100/- 1/3/13/1/2000/100/100/100/-"_s);
    // The payer recount does not run after a refused charge, and nothing stays open.
    QCOMPARE(totals(1), u"99999 88888 77777 66666 2020-01-01"_s);
    // No transaction is left open after the failure.
    QVERIFY(!m_t->db().inTransaction());
}

void TestReplacement::windowState()
{
    QVERIFY(payer(1));
    QVERIFY(charge(1, 1, 1, 13));
    TZamena_Form window(m_t->db(), Period);
    QCOMPARE(window.windowTitle(), u"Замена / Добавление / Удаление данных"_s);
    // The window has a fixed size that fits within 1270×640 and is no smaller than its size hint.
    QVERIFY(window.minimumSize() == window.maximumSize());
    QVERIFY(window.width() <= 1270 && window.height() <= 640);
    QVERIFY(window.sizeHint().width() <= window.width());
    QVERIFY(window.sizeHint().height() <= window.height());

    auto* dez = window.findChild<LookupComboBox*>(u"DezVlad_RxDBLC"_s);
    QVERIFY(dez);
    QCOMPARE(dez->currentIndex(), 0);
    // The owner lookup starts on its first row, which holds the key of the first Sprav_Dez row.
    QCOMPARE(dez->keyValue().toString(),
             m_t->scalar(u"SELECT DezID FROM Sprav_Dez LIMIT 1"_s).toString());
    auto* inUse = window.findChild<LookupComboBox*>(u"ServiceDel_RxDBLC"_s);
    QVERIFY(inUse);
    // The delete list holds only services that appear in charges, here just service 13.
    QCOMPARE(inUse->count(), 1);
    QCOMPARE(inUse->itemText(0), u" 13.  Содержание мусоропровода"_s);
    auto* switchedOn = window.findChild<LookupComboBox*>(u"ServiceAdd_RxDBLC"_s);
    QCOMPARE(switchedOn->itemText(0), u" 1.  Содержание и ремонт жилого помещения"_s);
    // The add list holds one entry per distinct service with Opt = 1.
    QCOMPARE(switchedOn->count(),
             m_t->scalar(u"SELECT COUNT(DISTINCT ServiceID) FROM Sprav_Services WHERE Opt = 1"_s)
                 .toInt());

    for (const char* name : {"DezVlad_CB", "HouseBTI_CB", "Tariff_CB"})
        QVERIFY2(window.findChild<QCheckBox*>(QString::fromLatin1(name))->isChecked(), name);
    auto* summa = window.findChild<QCheckBox*>(u"Summa_CB"_s);
    // Summa_CB starts checked and cannot be changed.
    QVERIFY(summa->isChecked() && !summa->isEnabled());
    auto* onlyEmpty = window.findChild<QCheckBox*>(u"TypeNachNULL_CB"_s);
    auto* all = window.findChild<QCheckBox*>(u"TypeNach_CB"_s);
    // The two charge-type boxes start unchecked. Once one is set, they behave as a pair: checking
    // one clears the other, and unchecking "all" brings back "only empty".
    QVERIFY(!onlyEmpty->isChecked() && !all->isChecked());
    onlyEmpty->click();
    QVERIFY(onlyEmpty->isChecked() && !all->isChecked());
    all->click();
    QVERIFY(!onlyEmpty->isChecked() && all->isChecked());
    all->click();
    QVERIFY(onlyEmpty->isChecked() && !all->isChecked());
    for (const char* name :
         {"T1DezVlad_BBtn", "T1HouseBTI_BBtn", "T1TotalSum_BBtn", "T2ServiceAdd_BBtn",
          "T2ServiceChange_BBtn", "T2ServiceDel_BBtn", "T2SumService_BBtn", "T2TypeNach_BBtn"})
        QCOMPARE(window.findChild<QPushButton*>(QString::fromLatin1(name))->text(),
                 u" Выполнить"_s);
}

void TestReplacement::confirmationDefaultsToNo_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    // Each row pairs a button with the confirmation question that button is expected to ask.
    QTest::newRow("owner")
        << u"T1DezVlad_BBtn"_s
        << u"Будет изменена организация - владелец жилого фонда.\r\nВы уверены?"_s;
    QTest::newRow("house code")
        << u"T1HouseBTI_BBtn"_s
        << u"Будет поставлен код БТИ дома в соответствии с информацией,\r\nсодержащейся в "
           "справочнике домов.\r\nВы уверены?"_s;
    QTest::newRow("totals")
        << u"T1TotalSum_BBtn"_s
        << u"Будут поставлены общие суммы в соответствии\r\nс суммами по услугам.\r\nВы уверены?"_s;
    QTest::newRow("add") << u"T2ServiceAdd_BBtn"_s
                         << u"Будет добавлена выбранная услуга.\r\nПродолжить?"_s;
    QTest::newRow("replace") << u"T2ServiceChange_BBtn"_s
                             << u"Будет заменена услуга.\r\nПродолжить?"_s;
    QTest::newRow("delete") << u"T2ServiceDel_BBtn"_s
                            << u"Будет удалена выбранная услуга.\r\nВы уверены?"_s;
    QTest::newRow("charge type") << u"T2TypeNach_BBtn"_s
                                 << u"Будет поставлен признак вида начислений.\r\nВы уверены?"_s;
}

void TestReplacement::confirmationDefaultsToNo()
{
    QFETCH(QString, button);
    QFETCH(QString, question);
    QVERIFY(payer(1));
    QVERIFY(charge(1, 1, 1, 1, 1000, 500, 400));
    TZamena_Form window(m_t->db(), Period);
    // Every operation has what it needs, so that only the answer stops it.
    const QList<QPair<QString, int>> chosen{{u"ServiceAdd_RxDBLC"_s, 3},
                                            {u"ServiceChangeIN_RxDBLC"_s, 1},
                                            {u"ServiceChangeOUT_RxDBLC"_s, 2},
                                            {u"ServiceDel_RxDBLC"_s, 1}};
    for (const auto& [name, service] : chosen)
        window.findChild<LookupComboBox*>(name)->setKeyValue(service);
    window.findChild<QCheckBox*>(u"TypeNach_CB"_s)->click();
    const QString payersBefore =
        m_t->scalar(u"SELECT DezVladID || HouseID_BTI || SummaFull FROM SvedPotreb_T1"_s)
            .toString();
    const QString chargesBefore = charges();
    // One "no" answer is queued for the single question the button asks.
    m_dialogs->answers << false;
    window.findChild<QPushButton*>(button)->click();
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Question), QStringList{question});
    // The question's default button is No.
    QCOMPARE(m_dialogs->questionDefaults, QList<Dialogs::Button>{Dialogs::Button::No});
    // The question is the only message: declining shows no outcome notice.
    QCOMPARE(m_dialogs->messages.size(), 1);
    QCOMPARE(charges(), chargesBefore);
    QCOMPARE(m_t->scalar(u"SELECT DezVladID || HouseID_BTI || SummaFull FROM SvedPotreb_T1"_s)
                 .toString(),
             payersBefore);
    QCOMPARE(totals(1), u"99999 88888 77777 66666 2020-01-01"_s);
}

void TestReplacement::serviceMustBeChosen_data()
{
    QTest::addColumn<QString>("button");
    // Names the lookup given service 1; an empty value leaves every lookup empty.
    QTest::addColumn<QString>("chosen"); // a lookup given a service, the others left empty
    QTest::newRow("add") << u"T2ServiceAdd_BBtn"_s << QString();
    QTest::newRow("replace, nothing chosen") << u"T2ServiceChange_BBtn"_s << QString();
    // Replacing needs both the old and the new service, so choosing only one still gives the
    // error.
    QTest::newRow("replace, only old") << u"T2ServiceChange_BBtn"_s << u"ServiceChangeIN_RxDBLC"_s;
    QTest::newRow("replace, only new") << u"T2ServiceChange_BBtn"_s << u"ServiceChangeOUT_RxDBLC"_s;
    QTest::newRow("delete") << u"T2ServiceDel_BBtn"_s << QString();
    QTest::newRow("calculate") << u"T2SumService_BBtn"_s << QString();
}

void TestReplacement::serviceMustBeChosen()
{
    QFETCH(QString, button);
    QFETCH(QString, chosen);
    QVERIFY(payer(1));
    QVERIFY(charge(1, 1, 1, 1));
    const QString before = charges();
    TZamena_Form window(m_t->db(), Period);
    if (!chosen.isEmpty())
        window.findChild<LookupComboBox*>(chosen)->setKeyValue(1);
    window.findChild<QPushButton*>(button)->click();
    // A missing service gives one error and no question, and the charges stay as they were.
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList{u"Выберите услугу."_s});
    QCOMPARE(m_dialogs->messages.size(), 1);
    QCOMPARE(charges(), before);
}

void TestReplacement::nothingWithoutPayers()
{
    TZamena_Form window(m_t->db(), Period);
    // A charge type is chosen so that this button's silence comes from the absence of payers, not
    // from a missing choice.
    window.findChild<QCheckBox*>(u"TypeNach_CB"_s)->click();
    // Every button in the window is clicked; with no payers, none of them shows any message.
    for (QPushButton* button : window.findChildren<QPushButton*>())
        button->click();
    QVERIFY(m_dialogs->messages.isEmpty());
}

void TestReplacement::nothingFromAnEmptyList_data()
{
    // A statement that empties the list a button's operation works from; clicking the button must
    // then do nothing and show nothing.
    QTest::addColumn<QString>("emptied"); // what empties the operation's list
    QTest::addColumn<QString>("button");
    // Without organisations, every payer would lose its owner.
    QTest::newRow("owner: no organisations") << u"DELETE FROM Sprav_Dez"_s << u"T1DezVlad_BBtn"_s;
    QTest::newRow("add: no service provided")
        << u"UPDATE Sprav_Services SET Opt = 0"_s << u"T2ServiceAdd_BBtn"_s;
    QTest::newRow("replace: no service provided")
        << u"UPDATE Sprav_Services SET Opt = 0"_s << u"T2ServiceChange_BBtn"_s;
    QTest::newRow("replace: no charges")
        << u"DELETE FROM SvedNach_T2"_s << u"T2ServiceChange_BBtn"_s;
    QTest::newRow("delete: no charges") << u"DELETE FROM SvedNach_T2"_s << u"T2ServiceDel_BBtn"_s;
    QTest::newRow("calculate: no charges")
        << u"DELETE FROM SvedNach_T2"_s << u"T2SumService_BBtn"_s;
}

void TestReplacement::nothingFromAnEmptyList()
{
    QFETCH(QString, emptied);
    QFETCH(QString, button);
    QVERIFY(payer(1));
    QVERIFY(payer(2));
    QVERIFY(charge(1, 1, 1, 1));
    QVERIFY(m_t->exec(u"UPDATE SvedPotreb_T1 SET DezVladID = 7"_s));
    QVERIFY(m_t->exec(emptied));
    const QString before = charges();
    TZamena_Form window(m_t->db(), Period);
    // Counts statementChanged emissions; an operation that does nothing must emit none.
    QSignalSpy changed(&window, &TZamena_Form::statementChanged);
    // Both payers hold owner 7, so with this box cleared the owner button is one that could
    // overwrite them; the last check shows both still hold 7.
    window.findChild<QCheckBox*>(u"DezVlad_CB"_s)->setChecked(false);
    // Two "yes" answers are queued so that declining a confirmation is not what stops the
    // operation.
    m_dialogs->answers << true << true;
    window.findChild<QPushButton*>(button)->click();
    QVERIFY2(m_dialogs->messages.isEmpty(), qPrintable(m_dialogs->messages.value(0).text));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(charges(), before);
    QCOMPARE(m_t->scalar(u"SELECT COUNT(*) FROM SvedPotreb_T1 WHERE DezVladID = 7"_s).toInt(), 2);
}

void TestReplacement::calculationChecksTariffsFirst_data()
{
    QTest::addColumn<int>("service");
    QTest::addColumn<bool>("tariffInForce");
    // The answers queued for the questions the calculation asks; their count must equal the number
    // of questions asked.
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("message"); // the first message; its start
    QTest::addColumn<bool>("calculated");

    const QString missing = Bulk::missingTariffsMessage();
    const QString unpriced = u"Для следующих начислений в справочнике услуг нет услуги"_s;
    // Service 2 has no tariff in the bank, so with the tariff in force the calculation stops
    // before changing anything.
    QTest::newRow("tariff missing") << 2 << true << QList<bool>() << missing << false;
    // The charge's own tariff needs none of the bank.
    QTest::newRow("tariff missing, own tariff")
        << 2 << false << QList<bool>() << u"Расчет начисленной платы для услуги произведен."_s
        << true;
    // Service 10 cannot be priced for this payer's lock type 0. The operator is asked whether to
    // go on: "no" leaves everything as it was, "yes" runs the calculation.
    QTest::newRow("no lock type, no") << 10 << true << QList<bool>{false} << unpriced << false;
    QTest::newRow("no lock type, yes") << 10 << true << QList<bool>{true} << unpriced << true;
    QTest::newRow("priced") << 1 << true << QList<bool>()
                            << u"Расчет начисленной платы для услуги произведен."_s << true;
}

void TestReplacement::calculationChecksTariffsFirst()
{
    QFETCH(int, service);
    QFETCH(bool, tariffInForce);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, message);
    QFETCH(bool, calculated);
    QVERIFY(payer(1)); // lock type 0: a lock device of it has no variant
    QVERIFY(charge(1, 1, 1, 1));
    // The service 2 charge has volume 2000.
    QVERIFY(charge(1, 2, 2, 2, 2000));
    QVERIFY(charge(1, 3, 3, 10));
    // Removes the bank tariffs of service 2, the one service here without a tariff in force.
    QVERIFY(m_t->exec(u"DELETE FROM TariffBank WHERE ServiceTotalID IN (SELECT ServiceTotalID "
                      "FROM Sprav_Services WHERE ServiceID = 2)"_s));
    const QString before = charges();
    TZamena_Form window(m_t->db(), Period);
    window.show();
    window.findChild<LookupComboBox*>(u"SumService_RxDBLC"_s)->setKeyValue(service);
    window.findChild<QCheckBox*>(u"Tariff_CB"_s)->setChecked(tariffInForce);
    m_dialogs->answers = answers;
    window.findChild<QPushButton*>(u"T2SumService_BBtn"_s)->click();
    QVERIFY(!m_dialogs->messages.isEmpty());
    QVERIFY2(m_dialogs->messages.first().text.startsWith(message),
             qPrintable(m_dialogs->messages.first().text));
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Question).size(), answers.size());
    if (!answers.isEmpty())
        QCOMPARE(m_dialogs->questionDefaults.first(), Dialogs::Button::No);
    if (message == Bulk::missingTariffsMessage()) {
        // The service lacking its tariff is named.
        const QString name =
            m_t->scalar(u"SELECT ServiceName FROM Sprav_Services WHERE ServiceID = 2"_s).toString();
        // The missing-tariffs message ends with a line naming service 2.
        QVERIFY(m_dialogs->messages.first().text.endsWith(u"\r\n"_s + name));
    }
    // Charges and payer 1's totals change exactly when the row expects a calculation.
    QCOMPARE(charges() != before, calculated);
    QCOMPARE(totals(1) != u"99999 88888 77777 66666 2020-01-01"_s, calculated);
    // Unlike the no-charges case, these outcomes leave the window open.
    QVERIFY(window.isVisible());
}

void TestReplacement::listsAreToldOfEveryChange_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("before"); // a statement run on the fixture first
    QTest::addColumn<bool>("yes");
    // The number of statementChanged emissions expected from one click.
    QTest::addColumn<int>("changedSignals");

    QTest::newRow("owner") << u"T1DezVlad_BBtn"_s << QString() << true << 1;
    // When nothing changes (every payer already has an owner, the answer is no, no house matches,
    // or every payer already has the service), no signal is sent.
    QTest::newRow("owner, every payer has one")
        << u"T1DezVlad_BBtn"_s << u"UPDATE SvedPotreb_T1 SET DezVladID = 7"_s << true << 0;
    QTest::newRow("owner, no") << u"T1DezVlad_BBtn"_s << QString() << false << 0;
    QTest::newRow("house code, no house in the book")
        << u"T1HouseBTI_BBtn"_s << QString() << true << 0;
    QTest::newRow("totals") << u"T1TotalSum_BBtn"_s << QString() << true << 1;
    QTest::newRow("add") << u"T2ServiceAdd_BBtn"_s << QString() << true << 1;
    QTest::newRow("add, every payer has it")
        << u"T2ServiceAdd_BBtn"_s << u"UPDATE SvedNach_T2 SET ServiceID = 3"_s << true << 0;
    QTest::newRow("replace") << u"T2ServiceChange_BBtn"_s << QString() << true << 1;
    QTest::newRow("delete") << u"T2ServiceDel_BBtn"_s << QString() << true << 1;
    QTest::newRow("calculate") << u"T2SumService_BBtn"_s << QString() << true << 1;
    QTest::newRow("charge type") << u"T2TypeNach_BBtn"_s << QString() << true << 1;
    // What was written before a refused record stays: the lists must show it.
    QTest::newRow("charge type, second refused")
        << u"T2TypeNach_BBtn"_s
        << u"CREATE TRIGGER refuse BEFORE UPDATE ON SvedNach_T2 WHEN OLD.T1_ID = 2 "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s
        << true << 1;
    // Refusing every update means nothing is written, so no signal is sent.
    QTest::newRow("charge type, first refused")
        << u"T2TypeNach_BBtn"_s
        << u"CREATE TRIGGER refuse BEFORE UPDATE ON SvedNach_T2 "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s
        << true << 0;
}

void TestReplacement::listsAreToldOfEveryChange()
{
    QFETCH(QString, button);
    QFETCH(QString, before);
    QFETCH(bool, yes);
    QFETCH(int, changedSignals);
    QVERIFY(payer(1));
    QVERIFY(payer(2));
    QVERIFY(charge(1, 1, 1, 1, 1000, 500, 400));
    QVERIFY(charge(2, 1, 2, 1, 1000, 500, 400));
    if (!before.isEmpty())
        QVERIFY(m_t->exec(before));
    TZamena_Form window(m_t->db(), Period);
    const QList<QPair<QString, int>> chosen{{u"ServiceAdd_RxDBLC"_s, 3},
                                            {u"ServiceChangeIN_RxDBLC"_s, 1},
                                            {u"ServiceChangeOUT_RxDBLC"_s, 2},
                                            {u"ServiceDel_RxDBLC"_s, 1},
                                            {u"SumService_RxDBLC"_s, 1}};
    for (const auto& [name, service] : chosen)
        window.findChild<LookupComboBox*>(name)->setKeyValue(service);
    window.findChild<QCheckBox*>(u"TypeNach_CB"_s)->click();
    // The lists are told before the operator reads the outcome.
    int messagesWhenTold = -1;
    QSignalSpy changed(&window, &TZamena_Form::statementChanged);
    connect(&window, &TZamena_Form::statementChanged, this,
            [&] { messagesWhenTold = int(m_dialogs->messages.size()); });
    m_dialogs->answers << yes;
    window.findChild<QPushButton*>(button)->click();
    QCOMPARE(changed.count(), changedSignals);
    if (changedSignals > 0)
        QCOMPARE(messagesWhenTold, button == u"T2SumService_BBtn" ? 0 : 1);
}

void TestReplacement::windowRunsAnOperation()
{
    QVERIFY(payer(1));
    QVERIFY(payer(2));
    QVERIFY(charge(1, 1, 1, 1));
    TZamena_Form window(m_t->db(), Period);
    auto* add = window.findChild<LookupComboBox*>(u"ServiceAdd_RxDBLC"_s);
    // Service 2 is added; payer 1 has only service 1 and payer 2 has no charges, so both receive
    // it.
    add->setKeyValue(2);
    m_dialogs->answers << true;
    window.findChild<QPushButton*>(u"T2ServiceAdd_BBtn"_s)->click();
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice),
             QStringList{u"Добавление услуги произведено."_s});
    QCOMPARE(m_t->scalar(u"SELECT COUNT(*) FROM SvedNach_T2 WHERE ServiceID = 2"_s).toInt(), 2);
    // The button is enabled again after the operation finishes.
    QVERIFY(window.findChild<QPushButton*>(u"T2ServiceAdd_BBtn"_s)->isEnabled());
    // The lists of services in use know the new service now.
    auto* del = window.findChild<LookupComboBox*>(u"ServiceDel_RxDBLC"_s);
    // After the add, the delete list is rebuilt and holds both service 1 and service 2.
    QCOMPARE(del->count(), 2);
    del->setKeyValue(2);
    // Cleared so that the delete's notice is checked on its own.
    m_dialogs->clear();
    m_dialogs->answers << true;
    window.findChild<QPushButton*>(u"T2ServiceDel_BBtn"_s)->click();
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice),
             QStringList{u"Удаление услуги произведено."_s});
    QCOMPARE(del->count(), 1);
    // After deletion the list drops service 2 and the lookup is left with no valid key.
    QVERIFY(!del->keyValue().isValid() || del->keyValue().isNull());
    // Payer 2's only charge is gone, so the recount sets its totals to zero for the statement
    // month.
    QCOMPARE(totals(2), u"0 0 0 0 2026-12-01"_s);
}

QTEST_MAIN(TestReplacement)
#include "tst_replacement.moc"
