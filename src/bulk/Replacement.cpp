/*
 * Changes one kind of value across the whole statement: payers in SvedPotreb_T1, charges in
 * SvedNach_T2. Every public operation runs through inTransaction, which commits even after a
 * failure, so rows written before a failing statement stay and `changed` counts them.
 * One-statement operations go through single(). Record-by-record operations read every row into
 * memory, finish the read, then run one prepared update per row and report progress to the
 * listener. deleteService and calculateService end with recounted(), so payer totals and month
 * follow the changed charges in the same transaction.
 */
#include "Replacement.h"

#include "Database.h"
#include "Query.h"
#include "Recalculation.h"
#include "Schema.h"
#include "Tariffs.h"

#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace Bulk {

namespace {

// ChargeLine is followed by the charge's NumT2, so the operator sees which line of the charges
// file was refused.
const QString ChangeFailed = u"Ошибка изменения данных."_s;
const QString ChargeLine = u"\r\nНомер строки файла со сведениями о начислениях "_s;

// Keeps the count of rows already written, so the caller rereads its lists even after a failure;
// nothingToDo stays false.
ReplacementResult failed(const QString& message, qint64 changed = 0)
{
    return {false, message, false, changed};
}

ReplacementResult succeeded(qint64 changed)
{
    return {true, {}, false, changed};
}

/// The code as the operators know it from the lists: a blank in place of the sign of a
/// code that is not negative, then the code.
QString shownCode(const QString& column)
{
    // Example: code 13 shows as " 13" and code -5 as "-5", so positive and negative codes line up
    // in the lists.
    return u"(CASE WHEN %1 < 0 THEN '' ELSE ' ' END || %1)"_s.arg(column);
}

/// Runs `work` in one transaction and commits whatever it wrote, failed or not.
template <typename Work>
ReplacementResult inTransaction(Database& db, const QString& failureMessage, Work work)
{
    // When no transaction could be opened, `work` is never run and nothing is written.
    Transaction transaction(db);
    if (!transaction.isActive())
        return failed(failureMessage);
    ReplacementResult result = work();
    if (!transaction.commit()) {
        // Rolled back: nothing of it stays.
        if (result.ok)
            result = failed(failureMessage);
        // Zeroed for a failed work as well, because none of its writes survived the rollback; a
        // failure message the work gave is kept over the generic one.
        result.changed = 0;
    }
    return result;
}

/// Runs one statement of an operation.
ReplacementResult single(Database& db, const QString& failureMessage, const QString& sql,
                         const QList<QPair<QString, QVariant>>& values)
{
    // The lambda captures by reference; this is only sound because it runs before single()
    // returns. The changed count is whatever the one statement reports as affected.
    return inTransaction(db, failureMessage, [&] {
        Query query(db, sql);
        for (const auto& [name, value] : values)
            query.bind(name, value);
        return query.exec() ? succeeded(query.rowsAffected()) : failed(failureMessage);
    });
}

/// The payers recounted after `changed` charges were written.
ReplacementResult recounted(Database& db, const QDate& period, RecalculationListener& listener,
                            qint64 changed)
{
    // On failure the payers written before the refused one are still counted, so `changed` covers
    // both the charges and those payers.
    const RecalculationResult payers = recountPayers(db, period, listener);
    if (payers.outcome == RecalculationResult::Outcome::Failed)
        return failed(payers.message, changed + payers.payers);
    return succeeded(changed + payers.payers);
}

} // namespace

QString servicesInUseSql()
{
    // Only services that are both charged and in the catalogue are listed, once each: the key is
    // ServiceID, the shown text is SName, such as " 13.  Name".
    return u"SELECT DISTINCT t2.ServiceID, "_s + shownCode(u"t2.ServiceID"_s) +
           u" || '.  ' || ss.ServiceName AS SName, ss.ServiceName\n"
           "FROM SvedNach_T2 t2, Sprav_Services ss\n"
           "WHERE ss.ServiceID = t2.ServiceID\n"
           "ORDER BY t2.ServiceID"_s;
}

QString servicesSwitchedOnSql()
{
    // Lists catalogue rows with Opt = 1, whether or not any charge uses them.
    return u"SELECT DISTINCT ss.ServiceID, "_s + shownCode(u"ss.ServiceID"_s) +
           u" || '.  ' || ss.ServiceName AS SName, ss.ServiceName\n"
           "FROM Sprav_Services ss\n"
           "WHERE ss.Opt = 1\n"
           "ORDER BY ss.ServiceID"_s;
}

QString organisationsSql()
{
    return u"SELECT sd.DezID AS DezVladID, sd.DezName AS DezVladName\nFROM Sprav_Dez sd"_s;
}

bool hasPayers(Database& db)
{
    // EXISTS gives 1 or 0; a failed execution or read also counts as no payers.
    Query query(db, u"SELECT EXISTS (SELECT 1 FROM SvedPotreb_T1)"_s);
    return query.exec() && query.next() && query.value(0).toInt() == 1;
}

ReplacementResult setOwnerOrganisation(Database& db, const QVariant& dezVladId, bool onlyEmpty)
{
    // The flag is bound under two names because each placeholder appears once. With onlyEmpty,
    // flag 1 makes the first clause select payers with a null DezVladID and the second clause
    // fail; flag 0 makes the second clause true for every payer. A null key binds NULL and clears
    // the organisation.
    const int flag = onlyEmpty ? 1 : 0;
    return single(db, ChangeFailed, uR"(UPDATE SvedPotreb_T1 SET DezVladID = :NEW
WHERE ( :FLAGNULL1 = 1
AND
DezVladID IS NULL
)
OR
( :FLAGNULL2 = 0
))"_s,
                  {{u":NEW"_s, dezVladId.isNull() ? QVariant() : QVariant(dezVladId.toInt())},
                   {u":FLAGNULL1"_s, flag},
                   {u":FLAGNULL2"_s, flag}});
}

ReplacementResult setHouseCodes(Database& db, bool onlyEmpty)
{
    // The flag works as in setOwnerOrganisation, but here a code of 0 counts as missing as well as
    // null. Each house group passes HAVING only with a single distinct code, so MIN just picks
    // that code. Payers without a matching group are not joined and keep their code.
    const int flag = onlyEmpty ? 1 : 0;
    // A payer's address matches a book house however its numbers are spelt: the files
    // bring a blank where the book holds nothing, "11а" where it holds "11А". A book that
    // holds two such look-alikes with different codes (typed before the book refused them)
    // gives none: which of the two is meant cannot be told.
    return single(db, ChangeFailed, uR"(UPDATE SvedPotreb_T1 AS t1
SET HouseID_BTI = sh.HouseID_BTI
FROM (SELECT StreetID_BTI, TEXTKEY(HouseNum) AS HouseKey, TEXTKEY(KorpNum) AS KorpKey,
             TEXTKEY(StroenNum) AS StroenKey, MIN(HouseID_BTI) AS HouseID_BTI
      FROM Sprav_HousesBTI
      GROUP BY StreetID_BTI, HouseKey, KorpKey, StroenKey
      HAVING COUNT(DISTINCT HouseID_BTI) = 1) sh
WHERE t1.StreetID_BTI = sh.StreetID_BTI
AND TEXTKEY(t1.HouseNum) = sh.HouseKey
AND TEXTKEY(t1.KorpNum) = sh.KorpKey
AND TEXTKEY(t1.StroenNum) = sh.StroenKey
AND (((t1.HouseID_BTI IS NULL OR t1.HouseID_BTI = 0) AND :FLAGNULL1 = 1)
OR
(:FLAGNULL2 = 0)))"_s,
                  {{u":FLAGNULL1"_s, flag}, {u":FLAGNULL2"_s, flag}});
}

ReplacementResult setPayerTotals(Database& db)
{
    // Only payers that have charges appear in the grouped read, so the rest keep their totals. The
    // month is not touched.
    return inTransaction(db, ChangeFailed, [&] {
        // The sums are whole kopecks already: adding them is exact, nothing to round.
        Query read(db, uR"(SELECT t2.T1_ID,
SUM(IFNULL(t2.SummaService, 0)) AS SS,
SUM(IFNULL(t2.SummaServiceWOBenefit, 0)) AS SSWOB,
SUM(IFNULL(t2.SummaServiceReg, 0)) AS SSR,
SUM(IFNULL(t2.SummaServiceWOBenefitReg, 0)) AS SSWOBR
FROM SvedNach_T2 t2
GROUP BY t2.T1_ID
ORDER BY t2.T1_ID)"_s);
        if (!read.exec())
            return failed(ChangeFailed);
        struct Totals
        {
            QVariant t1, ss, sswob, ssr, sswobr;
        };
        QList<Totals> rows;
        while (read.next())
            rows.append(
                {read.value(0), read.value(1), read.value(2), read.value(3), read.value(4)});
        // The read is released before the first update, so the writes run on a finished statement.
        read.finish();
        Query update(db, uR"(UPDATE SvedPotreb_T1
SET
SummaFull = :SS,
SummaWOBenefit = :SSWOB,
SummaFullReg = :SSR,
SummaWOBenefitReg = :SSWOBR
WHERE T1_ID = :T1_ID)"_s);
        qint64 written = 0;
        for (const Totals& row : rows) {
            update.bind(u":SS"_s, row.ss);
            update.bind(u":SSWOB"_s, row.sswob);
            update.bind(u":SSR"_s, row.ssr);
            update.bind(u":SSWOBR"_s, row.sswobr);
            update.bind(u":T1_ID"_s, row.t1);
            if (!update.exec())
                return failed(ChangeFailed, written);
            // Adds 0 when the grouped T1_ID matches no payer row.
            written += update.rowsAffected();
        }
        return succeeded(written);
    });
}

// Example: a payer whose charges have T2_ID 1..3 gets T2_ID 4, and a payer without charges gets 1.
// If the highest NumT2 in the table is 120 and three payers lack the service, they get 121, 122
// and 123 in T1_ID order. Tariff and sums are left unset.
ReplacementResult addService(Database& db, int serviceId)
{
    // The line numbers are counted over the receiving payers only, so that they follow
    // the highest existing one without gaps.
    return single(db, u"Ошибка добавления данных."_s,
                  uR"(INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2, ServiceID)
SELECT t1.T1_ID,
IFNULL((SELECT MAX(x.T2_ID) FROM SvedNach_T2 x WHERE x.T1_ID = t1.T1_ID), 0) + 1,
(SELECT IFNULL(MAX(m.NumT2), 0) FROM SvedNach_T2 m) + ROW_NUMBER() OVER (ORDER BY t1.T1_ID),
:ServiceID_2
FROM SvedPotreb_T1 t1
WHERE NOT EXISTS (SELECT 1 FROM SvedNach_T2 h WHERE h.T1_ID = t1.T1_ID AND h.ServiceID = :ServiceID_1)
ORDER BY t1.T1_ID)"_s,
                  {{u":ServiceID_1"_s, serviceId}, {u":ServiceID_2"_s, serviceId}});
}

ReplacementResult replaceService(Database& db, int oldId, int newId)
{
    // A payer that already has newId keeps its oldId charge, so no payer ends up with the service
    // twice. When oldId equals newId, every candidate payer already has newId and no row changes.
    return single(db, ChangeFailed, uR"(UPDATE SvedNach_T2 AS t2 SET ServiceID = :NEWServiceID_1
WHERE t2.ServiceID = :OLDServiceID_1
AND :NEWServiceID_2 NOT IN (SELECT tt2.ServiceID
FROM SvedNach_T2 tt2
WHERE tt2.T1_ID = t2.T1_ID
))"_s,
                  {{u":NEWServiceID_1"_s, newId},
                   {u":OLDServiceID_1"_s, oldId},
                   {u":NEWServiceID_2"_s, newId}});
}

ReplacementResult deleteService(Database& db, int serviceId, const QDate& period,
                                RecalculationListener& listener)
{
    const QString message = u"Ошибка удаления данных."_s;
    // The deletion and the recount commit together; a failing recount still keeps the deletion.
    return inTransaction(db, message, [&] {
        Query remove(db, u"DELETE\nFROM SvedNach_T2\nWHERE ServiceID = :ServiceID"_s);
        remove.bind(u":ServiceID"_s, serviceId);
        if (!remove.exec())
            return failed(message);
        return recounted(db, period, listener, remove.rowsAffected());
    });
}

ReplacementResult calculateService(Database& db, int serviceId, const QDate& period,
                                   bool tariffInForce, RecalculationListener& listener)
{
    // The tariff subquery matches the catalogue row of this service and of the charge's variant.
    // The LEFT JOIN keeps charges whose payer row is absent, with null payer columns for the
    // variant.
    return inTransaction(db, ChangeFailed, [&]() -> ReplacementResult {
        // The charges with the tariff of their variant, read in full before the first
        // write so that the writes cannot disturb the reading.
        Query read(
            db,
            u"SELECT t2.T1_ID, t2.T2_ID,\nt2.SummaService, t2.SummaServiceWOBenefit,\n"
            "t2.Tariff, t2.Volume,\nt2.NumT2,\n"
            "(SELECT tb.SummaT FROM Sprav_Services ss JOIN TariffBank tb ON tb.ServiceTotalID = "
            "ss.ServiceTotalID\n WHERE ss.ServiceID = :SERVICEID_2 AND ss.ServiceID = t2.ServiceID"
            " AND ss.ServiceWideID = "_s +
                variantOfCharge() + u"\n AND "_s + Tariffs::inForceCondition() +
                u") AS SummaT\nFROM SvedNach_T2 t2\nLEFT JOIN SvedPotreb_T1 t1 ON t1.T1_ID = "
                "t2.T1_ID\nWHERE t2.ServiceID = :SERVICEID_1"_s);
        // Both date placeholders get the period as a yyyy-MM-dd text.
        const QString day = period.toString(Qt::ISODate);
        read.bind(u":DATE_1"_s, day);
        read.bind(u":DATE_2"_s, day);
        read.bind(u":SERVICEID_1"_s, serviceId);
        read.bind(u":SERVICEID_2"_s, serviceId);
        if (!read.exec())
            return failed(ChangeFailed);
        // The scales of the stored decimals are read from the schema, so each column's value is
        // read at the exact number of digits it holds.
        const int money = Schema::decimalScale(u"SummaService");
        const int volumeScale = Schema::decimalScale(u"Volume");
        const int tariffScale = Schema::decimalScale(u"SummaT");
        const int ownTariffScale = Schema::decimalScale(u"Tariff");
        struct Charge
        {
            QVariant t1, t2, numT2;
            Decimal tariff, volume, summa, woBenefit;
        };
        QList<Charge> charges;
        while (read.next()) {
            // A column 7 value is the bank tariff in force; a column 4 value is the charge's own
            // tariff. Either is rescaled to 2 places, kopecks. A null tariff, no bank row or an
            // empty own tariff, becomes 0.00, which makes the new sums 0.
            const Decimal tariff = tariffInForce
                                       ? Decimal::fromVariant(read.value(7), tariffScale)
                                       : Decimal::fromVariant(read.value(4), ownTariffScale);
            charges.append({read.value(0), read.value(1), read.value(6),
                            tariff.isNull() ? Decimal::fromUnits(0, 2) : tariff.rescaled(2),
                            Decimal::fromVariant(read.value(5), volumeScale),
                            Decimal::fromVariant(read.value(2), money),
                            Decimal::fromVariant(read.value(3), money)});
        }
        read.finish();
        // ok is false but nothingToDo is true, so the caller warns instead of reporting an error;
        // nothing was written.
        if (charges.isEmpty())
            return {false, u"Отсутствуют сведения о начислениях."_s, true};

        // The Reg columns get the same sums as the main ones. ServiceID in the key keeps the
        // update on this service's charges.
        Query update(db, uR"(UPDATE SvedNach_T2
SET Tariff = :Tariff,
SummaServiceWOBenefit = :SummaServiceWOBenefit,
SummaService = :SummaService,
SummaServiceWOBenefitReg = :SummaServiceWOBenefitReg,
SummaServiceReg = :SummaServiceReg
WHERE T1_ID = :T1_ID
AND T2_ID = :T2_ID
AND ServiceID = :SERVICEID)"_s);
        listener.phaseStarted(RecalculationListener::Phase::Charges, charges.size());
        qint64 done = 0;
        qint64 written = 0;
        for (const Charge& charge : charges) {
            // Example: tariff 12.50, volume 3.000, old sums 100.00 and 80.00 give S = 37.50 and B
            // = 37.50 × 80 / 100 = 30.00.
            const ChargeSums sums =
                recalculatedSums(charge.tariff, charge.volume, charge.summa, charge.woBenefit);
            update.bind(u":Tariff"_s, charge.tariff);
            update.bind(u":SummaService"_s, sums.summa);
            update.bind(u":SummaServiceWOBenefit"_s, sums.summaWoBenefit);
            update.bind(u":SummaServiceReg"_s, sums.summa);
            update.bind(u":SummaServiceWOBenefitReg"_s, sums.summaWoBenefit);
            update.bind(u":T1_ID"_s, charge.t1);
            update.bind(u":T2_ID"_s, charge.t2);
            update.bind(u":SERVICEID"_s, serviceId);
            if (!update.exec())
                return failed(ChangeFailed + ChargeLine + charge.numT2.toString(), written);
            written += update.rowsAffected();
            listener.recordDone(++done);
        }
        return recounted(db, period, listener, written);
    });
}

// Only charges whose service is in the catalogue are read, so the others keep their type. With
// onlyEmpty, flag 1 selects charges with a null TypeNachID; with flag 0, `<> 1` holds for every
// charge. A null catalogue type becomes 0 through toInt().
ReplacementResult setChargeTypes(Database& db, bool onlyEmpty, RecalculationListener& listener)
{
    const QString message = u"Ошибка постановки признака начислений."_s;
    return inTransaction(db, message, [&] {
        Query read(db, uR"(SELECT t2.T1_ID, t2.T2_ID, ss.TypeNachID,
t2.NumT2
FROM SvedNach_T2 t2, Sprav_Services ss
WHERE t2.ServiceID = ss.ServiceID
AND (
((t2.TypeNachID IS NULL) AND (:NULLPole_1 = 1))
OR
(:NULLPole_2 <> 1)
))"_s);
        const int flag = onlyEmpty ? 1 : 0;
        read.bind(u":NULLPole_1"_s, flag);
        read.bind(u":NULLPole_2"_s, flag);
        if (!read.exec())
            return failed(message);
        struct Charge
        {
            QVariant t1, t2, numT2;
            int typeNach;
        };
        QList<Charge> charges;
        // A charge whose service has several catalogue rows is written once per row; the
        // last one read stays.
        while (read.next())
            charges.append({read.value(0), read.value(1), read.value(3), read.value(2).toInt()});
        read.finish();
        Query update(db, u"UPDATE SvedNach_T2 SET TypeNachID = :TypeNachID\nWHERE T1_ID = "
                         u":T1_ID\nAND T2_ID = :T2_ID"_s);
        listener.phaseStarted(RecalculationListener::Phase::Charges, charges.size());
        qint64 done = 0;
        qint64 written = 0;
        for (const Charge& charge : charges) {
            update.bind(u":TypeNachID"_s, charge.typeNach);
            update.bind(u":T1_ID"_s, charge.t1);
            update.bind(u":T2_ID"_s, charge.t2);
            if (!update.exec())
                return failed(message + ChargeLine + charge.numT2.toString(), written);
            written += update.rowsAffected();
            listener.recordDone(++done);
        }
        return succeeded(written);
    });
}

} // namespace Bulk
