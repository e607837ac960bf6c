/*
 * Tests the bulk recalculation that reprices every charge of the statement by the tariff for its
 * service and variant. The variant comes from the payer's lock or stove type. The file checks the
 * recalculatedSums arithmetic, the missingTariffs and unpricedCharges reports that precede a run,
 * and the payer totals and period written afterwards. It also checks that a failure part-way keeps
 * the parts already written, and the questions, messages and statementChanged signal of
 * TPereschet_Form. It ends by importing the sample statement, recalculating it and passing the
 * export check. Rows are seeded through payer and charge and read back through sumsOf.
 */
#include "Exporter.h"
#include "FakeDialogs.h"
#include "Importer.h"
#include "Pereschet.h"
#include "Recalculation.h"
#include "TestDatabase.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace Bulk;

namespace {

// The recalculation period; tariffs are looked up as valid on this date and payers get it as their
// month.
const QDate Period(2026, 12, 1);

// Ignores progress, for runs where only the result matters.
class Silent final : public RecalculationListener
{
public:
    void phaseStarted(Phase, qint64) override {}
    void recordDone(qint64) override {}
};

// Kopecks as a two-place decimal: 2500 gives 25.00.
Decimal money(qint64 kopecks)
{
    return Decimal::fromUnits(kopecks, 2);
}

} // namespace

namespace {

/// Hears nothing of the import and the checks but their findings.
class Findings final : public Exchange::ImportListener, public Exchange::ExportListener
{
public:
    // Keeps only what the import and the export check report. Errors and findings become
    // "file|line|message" rows and a failure becomes its bare message, so an empty list means
    // nothing was found.
    void linesCounted(qint64, qint64, qint64) override {}
    void linesRead(Exchange::FileKind, qint64) override {}
    void payerLineRead(const QDate&, const QVariant&) override {}
    void errorAdded(int file, qint64 line, const QString& message) override
    {
        rows << u"%1|%2|%3"_s.arg(file).arg(line).arg(message);
    }
    void stepDone(int) override {}
    void failure(const QString& message) override { rows << message; }
    void checkFinding(int file, qint64 number, const QString& message) override
    {
        rows << u"%1|%2|%3"_s.arg(file).arg(number).arg(message);
    }
    QStringList rows;
};

} // namespace

class TestRecalculation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void sums_data();
    void sums();
    void variantsAndTariffs();
    void missingTariffsChangeNothing();
    void unpricedChargesAreNamed();
    void unpricedChargesAreAskedAbout_data();
    void unpricedChargesAreAskedAbout();
    void payersGetTheirTotalsAndThePeriod();
    void failureKeepsWhatWasDone_data();
    void failureKeepsWhatWasDone();
    void window_data();
    void window();
    void demoStatementStaysFitForExport();

private:
    bool payer(int t1, int typeLock, int typeStove);
    bool charge(int t1, int t2, int serviceId, qint64 volume, qint64 summa, qint64 woBenefit);
    QString sumsOf(int t1, int t2);

    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<FakeDialogs> m_dialogs;
};

void TestRecalculation::init()
{
    m_t = std::make_unique<TestDatabase>();
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
    m_dialogs = std::make_unique<FakeDialogs>();
}

void TestRecalculation::cleanup()
{
    m_dialogs.reset();
    m_t.reset();
}

// A negative type writes NULL. The old month 2020-01-01 and SummaFull 99999 are stale values the
// recalculation has to replace.
bool TestRecalculation::payer(int t1, int typeLock, int typeStove)
{
    return m_t->exec(
        u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, TypeLockID, TypeStoveID, Mes, SummaFull) "
        "VALUES (%1, %1, %2, %3, '2020-01-01', 99999)"_s.arg(t1)
            .arg(typeLock < 0 ? u"NULL"_s : QString::number(typeLock))
            .arg(typeStove < 0 ? u"NULL"_s : QString::number(typeStove)));
}

// NumT2 is t1 × 100 + t2: payer 151's second charge gets 15102 and payer 1's first gets 101, the
// numbers the failure messages quote as file lines.
bool TestRecalculation::charge(int t1, int t2, int serviceId, qint64 volume, qint64 summa,
                               qint64 woBenefit)
{
    return m_t->exec(
        u"INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2, ServiceID, Volume, SummaService, "
        "SummaServiceWOBenefit) VALUES (%1, %2, %3, %4, %5, %6, %7)"_s.arg(t1)
            .arg(t2)
            .arg(t1 * 100 + t2)
            .arg(serviceId)
            .arg(volume)
            .arg(summa)
            .arg(woBenefit));
}

// Joins Tariff, the two sums and their two Reg copies with spaces; a NULL reads as an empty
// string, so " 20000 15000  " is a charge not yet recalculated.
QString TestRecalculation::sumsOf(int t1, int t2)
{
    const QVariantMap row = m_t->row(
        u"SELECT Tariff, SummaService, SummaServiceWOBenefit, SummaServiceReg, "
        "SummaServiceWOBenefitReg FROM SvedNach_T2 WHERE T1_ID = %1 AND T2_ID = %2"_s.arg(t1)
            .arg(t2));
    return QStringList{row.value(u"Tariff"_s).toString(), row.value(u"SummaService"_s).toString(),
                       row.value(u"SummaServiceWOBenefit"_s).toString(),
                       row.value(u"SummaServiceReg"_s).toString(),
                       row.value(u"SummaServiceWOBenefitReg"_s).toString()}
        .join(u' ');
}

void TestRecalculation::sums_data()
{
    QTest::addColumn<qint64>("tariff");  // kopecks
    QTest::addColumn<qint64>("volume");  // thousandths
    QTest::addColumn<qint64>("summa");   // old, kopecks
    QTest::addColumn<qint64>("benefit"); // old without benefit, kopecks
    QTest::addColumn<qint64>("newSumma");
    QTest::addColumn<qint64>("newBenefit");

    // 25.00 × 10.000 = 250.00, so 25000 kopecks; the old benefit share 15000 / 20000 = 3/4 of it
    // gives 18750.
    QTest::newRow("share of the benefit kept") << qint64(2500) << qint64(10000) << qint64(20000)
                                               << qint64(15000) << qint64(25000) << qint64(18750);
    QTest::newRow("no benefit stays none") << qint64(2500) << qint64(10000) << qint64(20000)
                                           << qint64(0) << qint64(25000) << qint64(0);
    // With an old charge of zero or less there is no share to carry over, so the new sum without
    // benefit is 0.
    QTest::newRow("old charge zero")
        << qint64(2500) << qint64(10000) << qint64(0) << qint64(500) << qint64(25000) << qint64(0);
    QTest::newRow("old charge negative") << qint64(2500) << qint64(10000) << qint64(-100)
                                         << qint64(-50) << qint64(25000) << qint64(0);
    // Old 300 without benefit against an old charge of 100 would exceed the new charge, so it is
    // held at the new charge, 25000.
    QTest::newRow("capped at the charge") << qint64(2500) << qint64(10000) << qint64(100)
                                          << qint64(300) << qint64(25000) << qint64(25000);
    // 1,255 × 31,24 = 39,2062 → 39,21; 39,21 × 1/3 = 13,07
    QTest::newRow("kopecks rounded half away") << qint64(3124) << qint64(1255) << qint64(300)
                                               << qint64(100) << qint64(3921) << qint64(1307);
    // 0.01 × 0.500 = 0.005 rounds half away from zero to 0.01, so 1 kopeck.
    QTest::newRow("a half kopeck rounds up")
        << qint64(1) << qint64(500) << qint64(0) << qint64(0) << qint64(1) << qint64(0);
}

void TestRecalculation::sums()
{
    QFETCH(qint64, tariff);
    QFETCH(qint64, volume);
    QFETCH(qint64, summa);
    QFETCH(qint64, benefit);
    QFETCH(qint64, newSumma);
    QFETCH(qint64, newBenefit);
    // Volumes are kept to three places, so 10000 stands for 10.000.
    const ChargeSums sums = recalculatedSums(money(tariff), Decimal::fromUnits(volume, 3),
                                             money(summa), money(benefit));
    QCOMPARE(sums.summa.units(), newSumma);
    QCOMPARE(sums.summaWoBenefit.units(), newBenefit);
}

void TestRecalculation::variantsAndTariffs()
{
    // Payer 1: lock type 2, stove type 1; payer 2: no lock type (0), stove type 2.
    QVERIFY(payer(1, 2, 1));
    QVERIFY(payer(2, 0, 2));
    QVERIFY(charge(1, 1, 1, 10000, 20000, 15000)); // variant 0
    QVERIFY(charge(1, 2, 10, 1000, 100, 100));     // lock variant 2
    QVERIFY(charge(1, 3, 20, 2000, 100, 100));     // stove variant 1
    QVERIFY(charge(2, 1, 10, 1000, 500, 500));     // lock type 0: no variant, priced 0
    QVERIFY(charge(2, 2, 20, 1000, 100, 100));     // stove variant 2
    // The tariff of a service and variant valid on the period: started on or before it, and either
    // open-ended or ending after it.
    const auto tariff = [&](int serviceId, int variant) {
        return m_t
            ->scalar(u"SELECT tb.SummaT FROM TariffBank tb JOIN Sprav_Services ss ON "
                     u"ss.ServiceTotalID = "
                     "tb.ServiceTotalID WHERE ss.ServiceID = %1 AND ss.ServiceWideID = %2 AND "
                     "tb.DateStart <= "
                     "'2026-12-01' AND (tb.DateEnd IS NULL OR tb.DateEnd > '2026-12-01')"_s
                         .arg(serviceId)
                         .arg(variant))
            .toLongLong();
    };
    // The seeded services all have tariffs, so the run is not stopped before it starts.
    QVERIFY(missingTariffs(m_t->db(), Period).isEmpty());
    Silent silent;
    const RecalculationResult result = recalculate(m_t->db(), Period, silent);
    QCOMPARE(result.outcome, RecalculationResult::Outcome::Done);
    QCOMPARE(result.charges, 5);
    // The expected values come from recalculatedSums itself. The check is therefore that
    // recalculate picks the right tariff and writes the same sums to both the plain and the Reg
    // columns.
    const auto expect = [&](int t1, int t2, qint64 t, qint64 volume, qint64 s0, qint64 b0) {
        const ChargeSums sums =
            recalculatedSums(money(t), Decimal::fromUnits(volume, 3), money(s0), money(b0));
        const QString s = QString::number(sums.summa.units());
        const QString b = QString::number(sums.summaWoBenefit.units());
        QCOMPARE(sumsOf(t1, t2), QString::number(t) + u' ' + s + u' ' + b + u' ' + s + u' ' + b);
    };
    expect(1, 1, tariff(1, 0), 10000, 20000, 15000);
    expect(1, 2, tariff(10, 2), 1000, 100, 100);
    expect(1, 3, tariff(20, 1), 2000, 100, 100);
    // Lock type 0 selects no variant, so the charge is priced 0 and every sum becomes 0.
    QCOMPARE(sumsOf(2, 1), u"0 0 0 0 0"_s);
    expect(2, 2, tariff(20, 2), 1000, 100, 100);
    // The two stove variants have different tariffs, so choosing the wrong one would show.
    QVERIFY(tariff(20, 1) != tariff(20, 2));
}

void TestRecalculation::missingTariffsChangeNothing()
{
    QVERIFY(payer(1, 0, 1));
    QVERIFY(charge(1, 1, 1, 10000, 20000, 15000));
    QVERIFY(charge(1, 2, 10, 1000, 100, 100)); // no lock type: never missing
    QVERIFY(charge(1, 3, 20, 1000, 100, 100));
    // With no tariffs, service 1 at variant 0 and the gas service at stove variant 1 are missing;
    // the lock charge on type 0 is not, since it never has a variant.
    QVERIFY(m_t->exec(u"DELETE FROM TariffBank"_s));
    QStringList missing = missingTariffs(m_t->db(), Period);
    QCOMPARE(missing.size(), 2);
    // The service by its name, the gas by its name and its stove variant.
    QVERIFY(missing.contains(
        m_t->scalar(u"SELECT ServiceName FROM Sprav_Services WHERE ServiceID = 1"_s).toString()));
    const QString gas =
        m_t->scalar(u"SELECT ServiceName || ' (' || ServiceWideName || ')' FROM Sprav_Services "
                    "WHERE ServiceID = 20 AND ServiceWideID = 1"_s)
            .toString();
    QVERIFY2(missing.contains(gas), qPrintable(missing.join(u'|')));

    // The window lists them, says why and changes nothing.
    TPereschet_Form window(m_t->db(), Period);
    // The button's slot is called directly; the window is never shown.
    window.Pereschet_BBtnClick();
    auto* list = window.findChild<QTableWidget*>(u"SearchNULLTariff_RxDBG"_s);
    QVERIFY(list->isEnabled());
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), u"Наименование услуги"_s);
    QVERIFY(!list->horizontalHeader()->isHidden());
    QCOMPARE(list->item(0, 0)->text(), missing.first());
    // One error and no question, and the charge keeps its old sums.
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error).size(), 1);
    QVERIFY(m_dialogs->texts(FakeDialogs::Kind::Question).isEmpty());
    QCOMPARE(sumsOf(1, 1), u" 20000 15000  "_s);

    // Once the tariffs are there, the list of an earlier run goes.
    QVERIFY(m_t->exec(u"INSERT INTO TariffBank (ServiceTotalID, SummaT, DateStart) SELECT "
                      "ServiceTotalID, 100, '2020-01-01' FROM Sprav_Services WHERE (ServiceID = 1 "
                      "AND ServiceWideID = 0) OR (ServiceID = 20 AND ServiceWideID = 1)"_s));
    // After the tariffs are added the run gets as far as the question about the charge priced 0;
    // answering No still leaves the sums as they were.
    m_dialogs->answers << false; // to the lock device priced 0
    window.Pereschet_BBtnClick();
    QCOMPARE(list->rowCount(), 0);
    QVERIFY(!list->isEnabled());
    QCOMPARE(sumsOf(1, 1), u" 20000 15000  "_s);
}

void TestRecalculation::unpricedChargesAreNamed()
{
    // Payer 1: no lock type, stove 1; payer 2: lock type 0, no stove type; payer 3: lock
    // type 7 and stove type 9, which neither the catalogue nor the classifiers know.
    QVERIFY(payer(1, -1, 1));
    QVERIFY(payer(2, 0, -1));
    QVERIFY(payer(3, 7, 9));
    QVERIFY(charge(1, 1, 10, 1000, 100, 100));
    QVERIFY(charge(1, 2, 20, 1000, 100, 100)); // priced: stove variant 1
    QVERIFY(charge(1, 3, 999, 1000, 100, 100));
    QVERIFY(charge(2, 1, 10, 1000, 100, 100));
    QVERIFY(charge(2, 2, 154, 1000, 100, 100));
    QVERIFY(charge(2, 3, 1, 1000, 100, 100)); // priced: variant 0
    QVERIFY(charge(3, 1, 10, 1000, 100, 100));
    QVERIFY(charge(3, 2, 27, 1000, 100, 100));
    QVERIFY(charge(3, 3, 999, 1000, 100, 100));
    // Clearing the service code of charge (3,3) makes the group of charges without a code.
    QVERIFY(m_t->exec(u"UPDATE SvedNach_T2 SET ServiceID = NULL WHERE T1_ID = 3 AND T2_ID = 3"_s));
    // MIN picks one name where a service has several catalogue rows, one for each variant.
    const auto name = [&](int serviceId) {
        return m_t
            ->scalar(u"SELECT MIN(ServiceName) FROM Sprav_Services WHERE ServiceID = %1"_s.arg(
                serviceId))
            .toString();
    };
    QString error;
    QStringList lines;
    for (const UnpricedCharges& group : unpricedCharges(m_t->db(), &error))
        lines << unpricedChargesLine(group);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The seven groups, one charge each, are listed with no code first and then by service number.
    // The charges priced by variant 0 and by stove variant 1 appear nowhere.
    QCOMPARE(lines,
             (QStringList{
                 u"Код услуги не указан — начислений: 1"_s,
                 u"10. %1, тип запирающего устройства не указан — начислений: 1"_s.arg(name(10)),
                 u"10. %1, тип запирающего устройства «Нет» — начислений: 1"_s.arg(name(10)),
                 u"10. %1, тип запирающего устройства 7 (нет в справочнике) — начислений: 1"_s.arg(
                     name(10)),
                 u"27. %1, тип плиты 9 (нет в справочнике) — начислений: 1"_s.arg(name(27)),
                 u"154. %1, тип плиты не указан — начислений: 1"_s.arg(name(154)),
                 u"999. (нет в справочнике услуг) — начислений: 1"_s,
             }));
    // Of one service only, as the one-service calculation asks.
    const QList<UnpricedCharges> locks = unpricedCharges(m_t->db(), &error, 10);
    // Restricted to service 10, only the three lock groups remain, holding one charge each.
    QCOMPARE(locks.size(), 3);
    qint64 charges = 0;
    for (const UnpricedCharges& group : locks)
        charges += group.charges;
    QCOMPARE(charges, 3);
    // These are exactly the charges the recalculation prices 0.
    Silent silent;
    QCOMPARE(recalculate(m_t->db(), Period, silent).outcome, RecalculationResult::Outcome::Done);
    // After the run, exactly the seven listed charges carry a tariff of 0.
    QCOMPARE(m_t->scalar(u"SELECT COUNT(*) FROM SvedNach_T2 WHERE Tariff = 0"_s).toInt(), 7);
    QCOMPARE(sumsOf(3, 3), u"0 0 0 0 0"_s);
}

void TestRecalculation::unpricedChargesAreAskedAbout_data()
{
    QTest::addColumn<QList<bool>>("answers"); // to the questions asked, in order
    QTest::addColumn<bool>("recalculated");
    // The first answer is to the question about charges priced 0 and the second confirms the
    // recalculation; a first No asks nothing more.
    QTest::newRow("no") << QList<bool>{false} << false;
    QTest::newRow("yes, then no") << QList<bool>{true, false} << false;
    QTest::newRow("yes, then yes") << QList<bool>{true, true} << true;
}

void TestRecalculation::unpricedChargesAreAskedAbout()
{
    QFETCH(QList<bool>, answers);
    QFETCH(bool, recalculated);
    QVERIFY(payer(1, 0, 1));
    QVERIFY(payer(2, 0, 1));
    QVERIFY(charge(1, 1, 1, 10000, 20000, 15000));
    // Both payers have lock type 0, so their two service-10 charges form one group of 2.
    QVERIFY(charge(1, 2, 10, 1000, 500, 500)); // lock type 0: would be priced 0
    QVERIFY(charge(2, 1, 10, 1000, 500, 500));
    TPereschet_Form window(m_t->db(), Period);
    window.show();
    m_dialogs->answers = answers;
    window.Pereschet_BBtnClick();
    const QStringList questions = m_dialogs->texts(FakeDialogs::Kind::Question);
    QCOMPARE(questions.size(), answers.size());
    QVERIFY2(
        questions.first().contains(u", тип запирающего устройства «Нет» — начислений: 2\r\n"_s),
        qPrintable(questions.first()));
    QVERIFY(questions.first().endsWith(u"будут поставлены равными 0.\r\nПродолжить?"_s));
    // The question's default button is No, so Enter alone does not accept charges priced 0.
    QCOMPARE(m_dialogs->questionDefaults.first(), Dialogs::Button::No);
    QCOMPARE(sumsOf(1, 2) == u"0 0 0 0 0"_s, recalculated);
    QCOMPARE(sumsOf(1, 1) == u" 20000 15000  "_s, !recalculated);
    // No to the charges priced 0 leaves the window open to look at them; No to the
    // recalculation itself closes it.
    QCOMPARE(window.isVisible(), answers == QList<bool>{false});
}

void TestRecalculation::payersGetTheirTotalsAndThePeriod()
{
    QVERIFY(payer(1, 0, 1));
    // A payer without charges still gets zero totals and the new period.
    QVERIFY(payer(2, 0, 1)); // no charges
    QVERIFY(charge(1, 1, 1, 10000, 20000, 15000));
    QVERIFY(charge(1, 2, 2, 5000, 100, 100));
    Silent silent;
    QCOMPARE(recalculate(m_t->db(), Period, silent).payers, 2);
    const QVariantMap one = m_t->row(u"SELECT * FROM SvedPotreb_T1 WHERE T1_ID = 1"_s);
    // Each payer total is the sum of its charges' new values, written to both the plain and the
    // Reg columns.
    const qint64 sf =
        m_t->scalar(u"SELECT SUM(SummaService) FROM SvedNach_T2 WHERE T1_ID = 1"_s).toLongLong();
    const qint64 swob =
        m_t->scalar(u"SELECT SUM(SummaServiceWOBenefit) FROM SvedNach_T2 WHERE T1_ID = 1"_s)
            .toLongLong();
    QCOMPARE(one.value(u"SummaFull"_s).toLongLong(), sf);
    QCOMPARE(one.value(u"SummaWOBenefit"_s).toLongLong(), swob);
    QCOMPARE(one.value(u"SummaFullReg"_s).toLongLong(), sf);
    QCOMPARE(one.value(u"SummaWOBenefitReg"_s).toLongLong(), swob);
    QCOMPARE(one.value(u"Mes"_s).toString(), u"2026-12-01"_s);
    const QVariantMap two = m_t->row(u"SELECT * FROM SvedPotreb_T1 WHERE T1_ID = 2"_s);
    for (const char* field : {"SummaFull", "SummaWOBenefit", "SummaFullReg", "SummaWOBenefitReg"})
        QCOMPARE(two.value(QString::fromLatin1(field)).toLongLong(), 0);
    QCOMPARE(two.value(u"Mes"_s).toString(), u"2026-12-01"_s);
}

void TestRecalculation::failureKeepsWhatWasDone_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("charges");
    QTest::addColumn<int>("payers");
    // Enough payers that the statement is written in many parts: the refusal falls inside
    // one, after others are through and after a charge of its own part.
    QTest::newRow("charge")
        << u"BEFORE UPDATE ON SvedNach_T2 WHEN OLD.T1_ID = 151 AND OLD.T2_ID = 2"_s
        << u"Ошибка изменения данных.\r\nНомер строки файла со сведениями о начислениях 15102"_s
        << 150 * 3 + 1 << 0;
    // Charges are all priced before any payer is written. A refused charge leaves 451 charges (150
    // payers × 3, plus (151,1)) and no payer; a refused payer leaves all 750 charges and payers 1
    // to 150.
    QTest::newRow("payer")
        << u"BEFORE UPDATE ON SvedPotreb_T1 WHEN OLD.T1_ID = 151"_s
        << u"Ошибка изменения общей суммы.\r\nНомер строки файла со сведениями о потребителе услуг 151"_s
        << 250 * 3 << 150;
}

void TestRecalculation::failureKeepsWhatWasDone()
{
    QFETCH(QString, refusal);
    QFETCH(QString, message);
    QFETCH(int, charges);
    QFETCH(int, payers);
    // 250 payers with three charges each, enough for the statement to be written in several parts.
    for (int t1 = 1; t1 <= 250; ++t1) {
        QVERIFY(payer(t1, 0, 1));
        QVERIFY(charge(t1, 1, 1, 10000, 20000, 15000));
        QVERIFY(charge(t1, 2, 1, 20000, 100, 100));
        QVERIFY(charge(t1, 3, 1, 30000, 100, 100));
    }
    QVERIFY(m_t->exec(u"CREATE TRIGGER refuse "_s + refusal +
                      u" BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    Silent silent;
    const RecalculationResult result = recalculate(m_t->db(), Period, silent);
    QCOMPARE(result.outcome, RecalculationResult::Outcome::Failed);
    QCOMPARE(result.message, message);
    QCOMPARE(result.charges, charges);
    QCOMPARE(result.payers, payers);
    const QString untouched = u" 100 100  "_s;
    // What the result reports is exactly what stayed in the database, counted by tariff and by
    // month.
    QCOMPARE(m_t->scalar(u"SELECT COUNT(*) FROM SvedNach_T2 WHERE Tariff IS NOT NULL"_s).toInt(),
             charges);
    QCOMPARE(m_t->scalar(u"SELECT COUNT(*) FROM SvedPotreb_T1 WHERE Mes = '2026-12-01'"_s).toInt(),
             payers);
    // On a charge refusal, charges up to (151,1) are recalculated and those from (151,2) on keep
    // their old sums; on a payer refusal, payer 150 has the new month and payer 152 the old one.
    if (payers == 0) {
        QVERIFY(sumsOf(150, 3) != untouched);
        QVERIFY(sumsOf(151, 1) != u" 20000 15000  "_s);
        QCOMPARE(sumsOf(151, 2), untouched);
        QCOMPARE(sumsOf(152, 1), u" 20000 15000  "_s);
    } else {
        QCOMPARE(m_t->scalar(u"SELECT Mes FROM SvedPotreb_T1 WHERE T1_ID = 150"_s).toString(),
                 u"2026-12-01"_s);
        QCOMPARE(m_t->scalar(u"SELECT Mes FROM SvedPotreb_T1 WHERE T1_ID = 152"_s).toString(),
                 u"2020-01-01"_s);
    }
    // The failure must not leave a transaction open.
    QVERIFY(!m_t->db().inTransaction());
}

void TestRecalculation::window_data()
{
    QTest::addColumn<bool>("yes");           // the answer to the confirmation
    QTest::addColumn<QString>("refusal");    // a trigger that refuses a write; empty: none
    QTest::addColumn<QString>("message");    // the message after the run; empty: none
    QTest::addColumn<int>("changedSignals"); // statementChanged emitted

    QTest::newRow("no") << false << QString() << QString() << 0;
    // The payer refusal still emits statementChanged once, because the charges written before it
    // stay.
    QTest::newRow("yes") << true << QString() << u"Перерасчет произведен."_s << 1;
    // The charges written before the payer refused stay: the lists must show them.
    QTest::newRow("payer refused")
        << true << u"BEFORE UPDATE ON SvedPotreb_T1"_s
        << u"Ошибка изменения общей суммы.\r\nНомер строки файла со сведениями о потребителе "
           "услуг 1"_s
        << 1;
    // Refusing the very first charge quotes its number 101 and emits no signal, since nothing was
    // written.
    QTest::newRow("first charge refused")
        << true << u"BEFORE UPDATE ON SvedNach_T2"_s
        << u"Ошибка изменения данных.\r\nНомер строки файла со сведениями о начислениях 101"_s << 0;
}

void TestRecalculation::window()
{
    QFETCH(bool, yes);
    QFETCH(QString, refusal);
    QFETCH(QString, message);
    QFETCH(int, changedSignals);
    QVERIFY(payer(1, 0, 1));
    QVERIFY(charge(1, 1, 1, 10000, 20000, 15000));
    if (!refusal.isEmpty())
        QVERIFY(m_t->exec(u"CREATE TRIGGER refuse "_s + refusal +
                          u" BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    TPereschet_Form window(m_t->db(), Period);
    QSignalSpy changed(&window, &TPereschet_Form::statementChanged);
    m_dialogs->answers << yes;
    window.Pereschet_BBtnClick();
    // Every row asks exactly one question, with No as its default.
    QCOMPARE(m_dialogs->questionDefaults, QList<Dialogs::Button>{Dialogs::Button::No});
    QStringList said =
        m_dialogs->texts(FakeDialogs::Kind::Notice) + m_dialogs->texts(FakeDialogs::Kind::Error);
    QCOMPARE(said, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(changed.count(), changedSignals);
    // The first charge changes only when the run was confirmed and the charge table did not
    // refuse.
    QCOMPARE(sumsOf(1, 1) != u" 20000 15000  "_s, yes && !refusal.contains(u"SvedNach_T2"));
}

void TestRecalculation::demoStatementStaysFitForExport()
{
    // The sample statement files for December 2026 lie in the samples directory set at build time.
    const QString dir = QStringLiteral(ORBELON_SAMPLES_DIR) + u'/';
    Findings findings;
    Exchange::Importer(m_t->db()).run(dir + u"P1_117_122026.TXT"_s, dir + u"P2_117_122026.TXT"_s,
                                      dir + u"P3_117_122026.TXT"_s, findings);
    // The sample imports without a single error.
    QVERIFY2(findings.rows.isEmpty(), qPrintable(findings.rows.join(u'\n')));
    QVERIFY(missingTariffs(m_t->db(), Period).isEmpty());
    Silent silent;
    const RecalculationResult result = recalculate(m_t->db(), Period, silent);
    QCOMPARE(result.outcome, RecalculationResult::Outcome::Done);
    // Every charge of the sample is recalculated.
    QCOMPARE(result.charges, m_t->scalar(u"SELECT COUNT(*) FROM SvedNach_T2"_s).toLongLong());
    // Every charge carries the tariff of its variant now, and the totals agree again.
    QCOMPARE(
        m_t->scalar(u"SELECT COUNT(*) FROM SvedNach_T2 WHERE SummaServiceReg <> SummaService"_s)
            .toInt(),
        0);
    // The recalculated sample must still pass every check run before export.
    const Exchange::CheckResult checked = Exchange::Exporter(m_t->db()).checkBeforeExport(findings);
    QVERIFY2(checked.passed, qPrintable(findings.rows.join(u'\n')));
}

QTEST_MAIN(TestRecalculation)
#include "tst_recalculation.moc"
