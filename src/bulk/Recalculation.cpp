/*
 * Recalculates a statement's charges by the tariffs in force for a period, then each payer's
 * totals from those charges, and provides the checks the dialog runs first. variantOfCharge gives
 * the SQL for the catalogue variant a charge is priced by, used by missingTariffs and
 * unpricedCharges. recalculate loads a ChargePricer once and cuts the payers into key ranges. It
 * updates each range by one statement calling the ORBELON_PRICE SQL function, writes a refused
 * range row by row, then calls recountPayers. Money is handled as integer kopecks and volumes as
 * thousandths, all inside one transaction.
 */
#include "Recalculation.h"

#include "Database.h"
#include "Query.h"
#include "Schema.h"
#include "SqliteStatement.h"
#include "Tariffs.h"

#include <QHash>
#include <QPair>

#include <array>
#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace Bulk {

RecalculationListener::~RecalculationListener() = default;

QString variantOfCharge()
{
    // SQL for the ServiceWideID a charge is priced by, with t2 the charge row and t1 its payer
    // row. Service 10 uses the payer's lock type if positive, else NULL, which matches no
    // catalogue row. The listed services use the payer's stove type, and every other service uses
    // variant 0. ChargePricer::tariffOf repeats this choice in C++, so the two must change
    // together.
    return uR"((CASE
    WHEN t2.ServiceID = 10 THEN IIF(t1.TypeLockID > 0, t1.TypeLockID, NULL)
    WHEN t2.ServiceID IN (20, 27, 154, 155, 156, 157, 158) THEN t1.TypeStoveID
    ELSE 0 END))"_s;
}

namespace {

QString tariffOfCharge()
{
    // Subquery for the tariff in force of catalogue row ss; callers bind the period day to its
    // date parameters, as missingTariffs does with :DATE_1 and :DATE_2.
    return u"(SELECT tb.SummaT FROM TariffBank tb WHERE tb.ServiceTotalID = ss.ServiceTotalID AND "_s +
           Tariffs::inForceCondition() + u")"_s;
}

/// a × b / c rounded half away from zero; c > 0.
qint64 mulDivRounded(qint64 a, qint64 b, qint64 c)
{
    // The product goes through 128 bits so two qint64 factors cannot overflow before the division.
    // Example: a=1500, b=12345, c=1000 gives 18517500, and (18517500+500)/1000 = 18518. With
    // a=-1500 the magnitude is rounded the same way and the sign restored, giving -18518.
    const __int128 product = __int128(a) * b;
    const bool negative = product < 0;
    const __int128 magnitude = negative ? -product : product;
    const __int128 quotient = (magnitude + c / 2) / c;
    return qint64(negative ? -quotient : quotient);
}

qint64 unitsAt(const Decimal& value, int scale)
{
    // A null value counts as 0.
    return value.isNull() ? 0 : value.rescaled(scale).units();
}

} // namespace

// Lists charged services (with the wide name in parentheses when present) whose variant has no
// tariff in force on the period. A charge whose variant finds no catalogue row is dropped by the
// inner JOIN; unpricedCharges reports those. A null serviceId checks every service. On a failed
// query the list is empty and error, if given, holds the reason, so an empty list alone does not
// prove that every charge is priced.
QStringList missingTariffs(Database& db, const QDate& period, QString* error,
                           const QVariant& serviceId)
{
    Query query(
        db, u"SELECT DISTINCT ss.ServiceName || IIF(ss.ServiceWideName IS NULL, '', ' (' || "
            "ss.ServiceWideName || ')') AS ServiceName\n"
            "FROM SvedNach_T2 t2\n"
            "LEFT JOIN SvedPotreb_T1 t1 ON t1.T1_ID = t2.T1_ID\n"
            "JOIN Sprav_Services ss ON ss.ServiceID = t2.ServiceID AND ss.ServiceWideID = "_s +
                variantOfCharge() + u"\nWHERE "_s + tariffOfCharge() +
                u" IS NULL\nAND (:SERVICEID IS NULL OR t2.ServiceID = :SERVICEID)\nORDER BY 1"_s);
    // The same day fills both date parameters of the in-force condition.
    const QString day = period.toString(Qt::ISODate);
    query.bind(u":DATE_1"_s, day);
    query.bind(u":DATE_2"_s, day);
    // The id is reduced to an int, so it compares as a number with ServiceID; a null one disables
    // the filter.
    query.bind(u":SERVICEID"_s, serviceId.isNull() ? QVariant() : QVariant(serviceId.toInt()));
    QStringList names;
    if (!query.exec()) {
        if (error)
            *error = query.errorText();
        return names;
    }
    while (query.next())
        names << query.value(0).toString();
    return names;
}

QString missingTariffsMessage()
{
    return u"В файле есть услуги, на которые в справочнике отсутствуют\r\n"
           "ставки/тарифы за указанный период.\r\n"
           "Необходимо дополнить справочные данные и повторить операцию."_s;
}

// Groups the charges whose service and variant have no catalogue row, which are the ones
// recalculate prices 0. The grouping is by service, kind and the lock or stove type that picked
// the variant, with a count per group. Service and type names are looked up only for display and
// stay empty when the catalogue lacks them. Errors are reported as in missingTariffs.
QList<UnpricedCharges> unpricedCharges(Database& db, QString* error, const QVariant& serviceId)
{
    // Kind: 0 a service priced by its variant 0 (or a code the catalogue does not have), 1
    // by the payer's lock type, 2 by its stove type.
    Query query(db, uR"(SELECT g.ServiceID, g.Kind, g.TypeID, g.Charges,
(SELECT MIN(s.ServiceName) FROM Sprav_Services s WHERE s.ServiceID = g.ServiceID),
CASE g.Kind
  WHEN 1 THEN (SELECT l.TypeLockName FROM Sprav_TypeLock l WHERE l.TypeLockID = g.TypeID)
  WHEN 2 THEN (SELECT st.TypeStoveName FROM Sprav_TypeStove st WHERE st.TypeStoveID = g.TypeID)
END
FROM (SELECT c.ServiceID, c.Kind,
             CASE c.Kind WHEN 1 THEN c.LockID WHEN 2 THEN c.StoveID END AS TypeID,
             COUNT(*) AS Charges
      FROM (SELECT t2.ServiceID,
                   CASE WHEN NOT EXISTS (SELECT 1 FROM Sprav_Services k
                                         WHERE k.ServiceID = t2.ServiceID) THEN 0
                        WHEN t2.ServiceID = 10 THEN 1
                        WHEN t2.ServiceID IN (20, 27, 154, 155, 156, 157, 158) THEN 2
                        ELSE 0 END AS Kind,
                   t1.TypeLockID AS LockID, t1.TypeStoveID AS StoveID
            FROM SvedNach_T2 t2
            LEFT JOIN SvedPotreb_T1 t1 ON t1.T1_ID = t2.T1_ID
            WHERE NOT EXISTS (SELECT 1 FROM Sprav_Services ss
                              WHERE ss.ServiceID = t2.ServiceID AND ss.ServiceWideID = )"_s +
                        variantOfCharge() + uR"()
            AND (:SERVICEID IS NULL OR t2.ServiceID = :SERVICEID)) c
      GROUP BY c.ServiceID, c.Kind, TypeID) g
ORDER BY g.ServiceID, g.Kind, g.TypeID)"_s);
    query.bind(u":SERVICEID"_s, serviceId.isNull() ? QVariant() : QVariant(serviceId.toInt()));
    QList<UnpricedCharges> groups;
    if (!query.exec()) {
        if (error)
            *error = query.errorText();
        return groups;
    }
    while (query.next()) {
        UnpricedCharges group;
        group.serviceId = query.value(0);
        const int kind = query.value(1).toInt();
        // Any kind other than 1 or 2 maps to None.
        group.variant = kind == 1   ? UnpricedCharges::Variant::Lock
                        : kind == 2 ? UnpricedCharges::Variant::Stove
                                    : UnpricedCharges::Variant::None;
        group.typeId = query.value(2);
        group.charges = query.value(3).toLongLong();
        group.serviceName = query.value(4).toString();
        group.typeName = query.value(5).toString();
        groups.append(group);
    }
    return groups;
}

// Builds one display line per group: the service code and name, or a note that the code is absent
// or uncatalogued. Lock and stove groups then add the type, or that it is missing, and every line
// ends with the count. Example: service 10 with no lock type and 3 charges reads "10. <name>, тип
// запирающего устройства не указан — начислений: 3".
QString unpricedChargesLine(const UnpricedCharges& group)
{
    QString line;
    if (group.serviceId.isNull())
        line = u"Код услуги не указан"_s;
    else if (group.serviceName.isEmpty())
        line = group.serviceId.toString() + u". (нет в справочнике услуг)"_s;
    else
        line = group.serviceId.toString() + u". "_s + group.serviceName;
    if (group.variant != UnpricedCharges::Variant::None) {
        line += group.variant == UnpricedCharges::Variant::Lock ? u", тип запирающего устройства"_s
                                                                : u", тип плиты"_s;
        // A null type reads "не указан"; a type code the catalogue has no name for is shown by its
        // code.
        if (group.typeId.isNull())
            line += u" не указан"_s;
        else if (!group.typeName.isEmpty())
            line += u" «"_s + group.typeName + u'»';
        else
            line += u' ' + group.typeId.toString() + u" (нет в справочнике)"_s;
    }
    return line + u" — начислений: "_s + QString::number(group.charges);
}

QString unpricedChargesQuestion(const QList<UnpricedCharges>& groups)
{
    // A long list would not fit a message box: its head tells what is wrong.
    constexpr qsizetype Shown = 12;
    QStringList lines;
    for (qsizetype i = 0; i < groups.size() && i < Shown; ++i)
        lines << unpricedChargesLine(groups.at(i));
    // Groups past the first twelve are folded into one line with their summed charge count.
    // Example: 15 groups show 12 lines plus one carrying the charges of the last 3.
    if (groups.size() > Shown) {
        qint64 rest = 0;
        for (qsizetype i = Shown; i < groups.size(); ++i)
            rest += groups.at(i).charges;
        lines << u"и другие — начислений: "_s + QString::number(rest);
    }
    return u"Для следующих начислений в справочнике услуг нет услуги или ее варианта:\r\n\r\n"_s +
           lines.join(u"\r\n"_s) +
           u"\r\n\r\nСтавка/тариф и суммы начисленной платы по ним будут поставлены "
           "равными 0.\r\nПродолжить?"_s;
}

// A Decimal adapter of recalculatedUnits: the tariff and sums go in as kopecks and the volume as
// thousandths, and the results come back at two places. Null inputs count as 0.
ChargeSums recalculatedSums(const Decimal& tariff, const Decimal& volume, const Decimal& oldSumma,
                            const Decimal& oldWoBenefit)
{
    const ChargeUnits units = recalculatedUnits(unitsAt(tariff, 2), unitsAt(volume, 3),
                                                unitsAt(oldSumma, 2), unitsAt(oldWoBenefit, 2));
    return {Decimal::fromUnits(units.summa, 2), Decimal::fromUnits(units.woBenefit, 2)};
}

// The new sum S is volume × tariff. The new sum without benefits B keeps the old ratio B0/S0, B =
// S × B0 / S0, and is capped at S. With no positive old sum B is 0.
ChargeUnits recalculatedUnits(qint64 tariff, qint64 volume, qint64 oldSumma, qint64 oldWoBenefit)
{
    // Thousandths of a unit times kopecks: a thousand times too many kopecks.
    const qint64 s = mulDivRounded(volume, tariff, 1000);
    // Example: volume 2.500 (2500) and tariff 40.00 (4000) give S = 2500 × 4000 / 1000 = 10000.
    // With S0 = 8000 and B0 = 6000, B = 10000 × 6000 / 8000 = 7500.
    qint64 b = oldSumma > 0 ? mulDivRounded(s, oldWoBenefit, oldSumma) : 0;
    // A B0 above S0 would make B exceed S; the cap keeps the part without benefits within the full
    // sum.
    if (b > s)
        b = s;
    return {s, b};
}

namespace {

/// The rows of a table split by the payers' keys into ranges [from, to) of about equal
/// numbers of payers: each range is written by one statement, and the progress moves
/// between them.
struct KeyRange
{
    std::int64_t from;
    std::int64_t to;
};

// Reads all payer keys in ascending order and cuts them at every step-th key, step being the count
// divided by a hundred, at least 1. Example: 250 keys give step 2, cuts at keys[2], keys[4] …
// keys[248], and 125 ranges. Fewer than 100 keys give one range per key, and an empty table gives
// one range covering every key.
QList<KeyRange> payerRanges(Database& db, QString* error)
{
    QList<std::int64_t> keys;
    SqliteStatement rows(db, u"SELECT T1_ID FROM SvedPotreb_T1 ORDER BY T1_ID"_s);
    while (rows.next())
        keys << rows.int64(0);
    if (!rows.errorText().isEmpty()) {
        *error = rows.errorText();
        return {};
    }
    constexpr qsizetype pieces = 100;
    const qsizetype step = qMax<qsizetype>(1, keys.size() / pieces);
    QList<KeyRange> ranges;
    // The first range starts at the smallest int64, so charges keyed below every payer are
    // included. Ranges are half-open, so a cut key belongs only to the range it starts.
    std::int64_t from = std::numeric_limits<std::int64_t>::min();
    for (qsizetype i = step; i < keys.size(); i += step) {
        ranges.append({from, keys.at(i)});
        from = keys.at(i);
    }
    // Charges of keys beyond every payer's are recalculated as well.
    ranges.append({from, std::numeric_limits<std::int64_t>::max()});
    return ranges;
}

/// What a charge is priced at: the tariffs in force in the period, one per catalogue row,
/// and the payers' lock and stove types, which pick the variant of some services.
class ChargePricer
{
public:
    // Fills the tariff map, keyed by (service, variant), from catalogue rows joined with the
    // tariffs in force on day, and fills the payers' lock and stove types. It then takes the
    // column scales from Schema. Returns false with error set at the first failed read. It must
    // run before price, which would otherwise find empty maps and price everything 0.
    bool load(Database& db, const QString& day, QString* error)
    {
        {
            SqliteStatement rows(
                db, u"SELECT ss.ServiceID, ss.ServiceWideID, tb.SummaT FROM Sprav_Services ss "
                    "JOIN TariffBank tb ON tb.ServiceTotalID = ss.ServiceTotalID WHERE "_s +
                        Tariffs::inForceCondition());
            // The in-force condition takes the day as its two positional parameters.
            rows.bindText(1, day);
            rows.bindText(2, day);
            while (rows.next()) {
                // A row with a null service, variant or tariff cannot key or price a charge and is
                // left out; a later row with the same pair replaces an earlier one.
                if (!rows.isNull(0) && !rows.isNull(1) && !rows.isNull(2))
                    m_tariffs.insert({rows.int64(0), rows.int64(1)}, rows.int64(2));
            }
            if (!rows.errorText().isEmpty()) {
                *error = rows.errorText();
                return false;
            }
        }
        SqliteStatement rows(db, u"SELECT T1_ID, TypeLockID, TypeStoveID FROM SvedPotreb_T1"_s);
        while (rows.next()) {
            Types types;
            // A null type stays empty, which leaves services priced by that type without a
            // variant.
            if (!rows.isNull(1))
                types.lock = rows.int64(1);
            if (!rows.isNull(2))
                types.stove = rows.int64(2);
            m_payerTypes.insert(rows.int64(0), types);
        }
        if (!rows.errorText().isEmpty()) {
            *error = rows.errorText();
            return false;
        }
        // The stored integers are in these column scales; price converts them to kopecks and
        // thousandths.
        m_tariffScale = Schema::decimalScale(u"SummaT");
        m_volumeScale = Schema::decimalScale(u"Volume");
        m_money = Schema::decimalScale(u"SummaService");
        return true;
    }

    struct Priced
    {
        // The tariff in kopecks, with the new sums in kopecks beside it.
        qint64 tariff = 0; ///< kopecks
        ChargeUnits sums;
    };
    using Value = std::optional<std::int64_t>;

    /// A charge of `service` of `payer`, its old sums S0 and B0. The variant as
    /// variantOfCharge() says; a charge without one, or without a tariff in force for it, is
    /// priced 0.
    Priced price(std::int64_t payer, Value service, Value volume, Value oldSumma,
                 Value oldWoBenefit) const
    {
        Priced priced;
        if (const std::optional<std::int64_t> tariff = tariffOf(payer, service))
            priced.tariff = Decimal::fromUnits(*tariff, m_tariffScale).rescaled(2).units();
        // Converts a stored value from its column scale to the target scale; an absent value is 0,
        // so a charge without volume gets sum 0.
        const auto units = [](Value value, int scale, int to) {
            return value ? Decimal::fromUnits(*value, scale).rescaled(to).units() : 0;
        };
        priced.sums =
            recalculatedUnits(priced.tariff, units(volume, m_volumeScale, 3),
                              units(oldSumma, m_money, 2), units(oldWoBenefit, m_money, 2));
        return priced;
    }

private:
    // Picks the variant as variantOfCharge does. Service 10 takes the payer's lock type only when
    // it is positive, and the stove-type services take the payer's stove type (none for an unknown
    // payer). No service, no variant or no tariff for the pair yields nullopt, which price turns
    // into tariff 0.
    std::optional<std::int64_t> tariffOf(std::int64_t payer, Value service) const
    {
        if (!service)
            return std::nullopt;
        const auto types = m_payerTypes.constFind(payer);
        std::optional<std::int64_t> variant;
        if (*service == 10) {
            if (types != m_payerTypes.constEnd() && types->lock && *types->lock > 0)
                variant = types->lock;
        } else if (*service == 20 || *service == 27 || (*service >= 154 && *service <= 158)) {
            if (types != m_payerTypes.constEnd())
                variant = types->stove;
        } else {
            // Every other service is priced by variant 0, whatever the payer's types.
            variant = 0;
        }
        if (!variant)
            return std::nullopt;
        const auto found = m_tariffs.constFind({*service, *variant});
        if (found == m_tariffs.constEnd())
            return std::nullopt;
        return *found;
    }

    struct Types
    {
        std::optional<std::int64_t> lock;
        std::optional<std::int64_t> stove;
    };
    // Maps (ServiceID, ServiceWideID) to the stored tariff units.
    QHash<QPair<qint64, qint64>, qint64> m_tariffs;
    QHash<std::int64_t, Types> m_payerTypes;
    // Defaults that hold only until load replaces them with the schema's scales.
    int m_tariffScale = 2;
    int m_volumeScale = 3;
    int m_money = 2;
};

/// The last charge priced for the SQL function, which is asked once for each of the three
/// columns of the same row.
struct PriceMemo
{
    // The five pricing arguments of the row last priced; a call with the same arguments reuses
    // priced.
    std::array<ChargePricer::Value, 5> key;
    ChargePricer::Priced priced;
    bool filled = false;
};

// A result marked Failed with the given message; its other fields keep their defaults.
RecalculationResult failed(const QString& message)
{
    RecalculationResult result;
    result.outcome = RecalculationResult::Outcome::Failed;
    result.message = message;
    return result;
}

/// The charges of one range record by record, stopping at the first the database refuses:
/// the path that finds the charge a set-based statement stopped at. Adds to `done`.
std::optional<QString> priceChargesOneByOne(Database& db, const ChargePricer& pricer,
                                            const KeyRange& range, qint64& done,
                                            RecalculationListener& listener)
{
    // Prices each charge of the range with the same pricer as the set-based statement, so the rows
    // written here get the same values it would have given.
    SqliteStatement read(
        db, u"SELECT T1_ID, T2_ID, NumT2, Volume, SummaService, SummaServiceWOBenefit, ServiceID "
            "FROM SvedNach_T2 WHERE T1_ID >= ?1 AND T1_ID < ?2"_s);
    SqliteStatement update(
        db, u"UPDATE SvedNach_T2\nSET Tariff = ?1,\nSummaServiceWOBenefit = ?2,\n"
            "SummaService = ?3,\nSummaServiceWOBenefitReg = ?2,\nSummaServiceReg = ?3\n"
            "WHERE T1_ID = ?4\nAND T2_ID = ?5"_s);
    // A statement that failed to prepare reports its own error, read's first.
    if (!read.isValid() || !update.isValid())
        return u"Ошибка чтения данных.\r\n"_s +
               (read.isValid() ? update.errorText() : read.errorText());
    read.bindInt64(1, range.from);
    read.bindInt64(2, range.to);
    const auto value = [&read](int column) -> ChargePricer::Value {
        if (read.isNull(column))
            return std::nullopt;
        return read.int64(column);
    };
    while (read.next()) {
        const ChargePricer::Priced priced =
            pricer.price(read.int64(0), value(6), value(3), value(4), value(5));
        update.bindInt64(1, priced.tariff);
        update.bindInt64(2, priced.sums.woBenefit);
        update.bindInt64(3, priced.sums.summa);
        update.bindInt64(4, read.int64(0));
        update.bindInt64(5, read.int64(1));
        if (!update.exec()) {
            // NumT2 names the failing row to the operator; a null NumT2 leaves the number blank.
            const QString line = read.isNull(2) ? QString() : QString::number(read.int64(2));
            // The read stops mid-range, so it is reset before returning.
            read.reset();
            return u"Ошибка изменения данных.\r\nНомер строки файла со сведениями о начислениях "_s +
                   line;
        }
        // done runs across ranges, so the bar continues from the set-based total.
        listener.recordDone(++done);
    }
    if (!read.errorText().isEmpty())
        return u"Ошибка чтения данных.\r\n"_s + read.errorText();
    return std::nullopt;
}

/// The payers of one range record by record, as priceChargesOneByOne.
std::optional<QString> recountPayersOneByOne(Database& db, const QString& day,
                                             const KeyRange& range, qint64& done,
                                             RecalculationListener& listener)
{
    // The charges summed per payer in one pass over them, walked beside the payers in key
    // order: a payer the sums do not reach has no charges.
    SqliteStatement payerRows(
        db, u"SELECT T1_ID, NumT1 FROM SvedPotreb_T1 WHERE T1_ID >= ?1 AND T1_ID < ?2 "
            "ORDER BY T1_ID"_s);
    // Both reads are ordered by T1_ID so the loop below can merge them in one pass.
    SqliteStatement sums(
        db, uR"(SELECT T1_ID, SUM(IFNULL(SummaService, 0)), SUM(IFNULL(SummaServiceWOBenefit, 0)),
SUM(IFNULL(SummaServiceReg, 0)), SUM(IFNULL(SummaServiceWOBenefitReg, 0))
FROM SvedNach_T2 WHERE T1_ID >= ?1 AND T1_ID < ?2 GROUP BY T1_ID ORDER BY T1_ID)"_s);
    SqliteStatement updatePayer(db, uR"(UPDATE SvedPotreb_T1 SET
Mes = ?1,
SummaFull = ?2,
SummaWOBenefit = ?3,
SummaFullReg = ?4,
SummaWOBenefitReg = ?5
WHERE T1_ID = ?6)"_s);
    // All three statements must have prepared; the first failure returns its error.
    for (const SqliteStatement* statement : {&payerRows, &sums, &updatePayer}) {
        if (!statement->isValid())
            return u"Ошибка чтения данных.\r\n"_s + statement->errorText();
    }
    for (SqliteStatement* statement : {&payerRows, &sums}) {
        statement->bindInt64(1, range.from);
        statement->bindInt64(2, range.to);
    }
    // sums is kept at or ahead of the current payer; moreSums turns false once its rows are used
    // up.
    bool moreSums = sums.next();
    while (payerRows.next()) {
        const std::int64_t payer = payerRows.int64(0);
        // Skips sums of charges whose key matches no payer. Example: payers 1 and 3 with sums for
        // 2 and 3. Payer 1 finds sum 2 ahead and gets 0, then payer 3 skips sum 2 and gets its
        // own.
        while (moreSums && sums.int64(0) < payer)
            moreSums = sums.next();
        const bool has = moreSums && sums.int64(0) == payer;
        updatePayer.bindText(1, day);
        // Columns 1 to 4 of sums go to parameters 2 to 5, in the order of the SET list.
        for (int column = 1; column <= 4; ++column)
            updatePayer.bindInt64(column + 1, has ? sums.int64(column) : 0);
        updatePayer.bindInt64(6, payer);
        if (!updatePayer.exec()) {
            const QString line =
                payerRows.isNull(1) ? QString() : QString::number(payerRows.int64(1));
            payerRows.reset();
            sums.reset();
            return u"Ошибка изменения общей суммы.\r\nНомер строки файла со сведениями о потребителе услуг "_s +
                   line;
        }
        listener.recordDone(++done);
    }
    // The payers read's error wins over the sums read's when both failed.
    const QString error =
        !payerRows.errorText().isEmpty() ? payerRows.errorText() : sums.errorText();
    payerRows.reset();
    sums.reset();
    if (!error.isEmpty())
        return u"Ошибка чтения данных.\r\n"_s + error;
    return std::nullopt;
}

} // namespace

// Rewrites every payer's Mes and four totals from its charges, range by range. A refused range
// falls back to recountPayersOneByOne, and a failure there ends the recount with its message.
// result.payers counts the rows changed, which also drives the bar.
RecalculationResult recountPayers(Database& db, const QDate& period,
                                  RecalculationListener& listener)
{
    RecalculationResult result;
    const QString day = period.toString(Qt::ISODate);
    QString error;
    const QList<KeyRange> ranges = payerRanges(db, &error);
    if (!error.isEmpty())
        return failed(u"Ошибка чтения данных.\r\n"_s + error);
    // The count only sizes the bar; if it cannot be read, the phase starts with total 0.
    Query payerCount(db, u"SELECT COUNT(*) FROM SvedPotreb_T1"_s);
    qint64 payers = 0;
    if (payerCount.exec() && payerCount.next())
        payers = payerCount.value(0).toLongLong();
    payerCount.finish();
    // Each total from its own column of the payer's charges; a payer without charges gets 0.
    SqliteStatement update(db, uR"(UPDATE SvedPotreb_T1 SET Mes = ?1,
(SummaFull, SummaWOBenefit, SummaFullReg, SummaWOBenefitReg) = (
SELECT IFNULL(SUM(IFNULL(SummaService, 0)), 0), IFNULL(SUM(IFNULL(SummaServiceWOBenefit, 0)), 0),
IFNULL(SUM(IFNULL(SummaServiceReg, 0)), 0), IFNULL(SUM(IFNULL(SummaServiceWOBenefitReg, 0)), 0)
FROM SvedNach_T2 t2 WHERE t2.T1_ID = SvedPotreb_T1.T1_ID)
WHERE T1_ID >= ?2 AND T1_ID < ?3)"_s);
    if (!update.isValid())
        return failed(u"Ошибка чтения данных.\r\n"_s + update.errorText());
    // The payers phase resets the bar to the payer count.
    listener.phaseStarted(RecalculationListener::Phase::Payers, payers);
    for (const KeyRange& range : ranges) {
        update.bindText(1, day);
        update.bindInt64(2, range.from);
        update.bindInt64(3, range.to);
        if (update.exec()) {
            // changes() counts the payer rows updated in the range, so the bar advances by whole
            // ranges.
            result.payers += update.changes();
            listener.recordDone(result.payers);
            continue;
        }
        // The database refused a payer of the range and kept none of it: the range again,
        // payer by payer, to keep those before it and to name it.
        const std::optional<QString> message =
            recountPayersOneByOne(db, day, range, result.payers, listener);
        if (message) {
            result.outcome = RecalculationResult::Outcome::Failed;
            result.message = *message;
            return result;
        }
    }
    return result;
}

RecalculationResult recalculate(Database& db, const QDate& period, RecalculationListener& listener)
{
    RecalculationResult result;
    const QString day = period.toString(Qt::ISODate);

    // Everything below runs in this one transaction; finish commits it on every return after this
    // check.
    Transaction transaction(db);
    if (!transaction.isActive())
        return failed(u"Ошибка изменения данных.\r\n"_s + db.errorString());
    // Whatever happens below, what was written is kept, as record-by-record writing would.
    const auto finish = [&](RecalculationResult r) {
        transaction.commit();
        return r;
    };

    Query count(db, u"SELECT COUNT(*) FROM SvedNach_T2"_s);
    if (!count.exec() || !count.next())
        return finish(failed(u"Ошибка чтения данных.\r\n"_s + count.errorText()));
    const qint64 chargeCount = count.value(0).toLongLong();
    count.finish();
    // With no charges nothing is written and NoCharges is reported.
    if (chargeCount == 0) {
        result.outcome = RecalculationResult::Outcome::NoCharges;
        result.message = u"Отсутствуют сведения о начислениях."_s;
        return finish(result);
    }

    ChargePricer pricer;
    QString error;
    if (!pricer.load(db, day, &error))
        return finish(failed(u"Ошибка чтения данных.\r\n"_s + error));
    const QList<KeyRange> ranges = payerRanges(db, &error);
    if (!error.isEmpty())
        return finish(failed(u"Ошибка чтения данных.\r\n"_s + error));

    // Every charge of a range by one statement that asks the pricer for its three values: a
    // million charges must not wait on a million statements.
    PriceMemo memo;
    // ORBELON_PRICE(kind, payer, service, volume, old sum, old sum without benefits) returns the
    // tariff for kind 0, the new sum for 1 and the new sum without benefits for any other kind.
    // SQLite evaluates every SET expression from the row's old values, so all five calls of one
    // row see the same arguments. The memo thus prices each row once. A null payer is looked up as
    // key 0.
    const ScopedSqlFunction priceFunction(
        db, "ORBELON_PRICE", 6, [&](const ChargePricer::Value* arguments) -> ChargePricer::Value {
            const std::array<ChargePricer::Value, 5> key{arguments[1], arguments[2], arguments[3],
                                                         arguments[4], arguments[5]};
            // Consecutive calls with identical arguments reuse the result, which pricing would
            // repeat exactly anyway.
            if (!memo.filled || memo.key != key) {
                memo.priced = pricer.price(key[0].value_or(0), key[1], key[2], key[3], key[4]);
                memo.key = key;
                memo.filled = true;
            }
            switch (arguments[0].value_or(0)) {
            case 0:
                return memo.priced.tariff;
            case 1:
                return memo.priced.sums.summa;
            default:
                return memo.priced.sums.woBenefit;
            }
        });
    SqliteStatement update(db, uR"(UPDATE SvedNach_T2 SET
Tariff = ORBELON_PRICE(0, T1_ID, ServiceID, Volume, SummaService, SummaServiceWOBenefit),
SummaService = ORBELON_PRICE(1, T1_ID, ServiceID, Volume, SummaService, SummaServiceWOBenefit),
SummaServiceWOBenefit = ORBELON_PRICE(2, T1_ID, ServiceID, Volume, SummaService, SummaServiceWOBenefit),
SummaServiceReg = ORBELON_PRICE(1, T1_ID, ServiceID, Volume, SummaService, SummaServiceWOBenefit),
SummaServiceWOBenefitReg = ORBELON_PRICE(2, T1_ID, ServiceID, Volume, SummaService, SummaServiceWOBenefit)
WHERE T1_ID >= ?1 AND T1_ID < ?2)"_s);
    if (!priceFunction.isValid() || !update.isValid())
        return finish(failed(u"Ошибка чтения данных.\r\n"_s + update.errorText()));
    // The bar's total is the charge count read above; each range advances it by the rows it
    // changed.
    listener.phaseStarted(RecalculationListener::Phase::Charges, chargeCount);
    for (const KeyRange& range : ranges) {
        update.bindInt64(1, range.from);
        update.bindInt64(2, range.to);
        if (update.exec()) {
            result.charges += update.changes();
            listener.recordDone(result.charges);
            continue;
        }
        // The database refused a charge of the range and kept none of it: the range again,
        // charge by charge, to keep those before it and to name it.
        if (const std::optional<QString> message =
                priceChargesOneByOne(db, pricer, range, result.charges, listener)) {
            result.outcome = RecalculationResult::Outcome::Failed;
            result.message = *message;
            return finish(result);
        }
    }

    // Payers are recounted only after every charge range has succeeded, from the sums just
    // written. A payer failure replaces the outcome, while the charges written stay counted.
    const RecalculationResult payers = recountPayers(db, period, listener);
    result.payers = payers.payers;
    if (payers.outcome != RecalculationResult::Outcome::Done) {
        result.outcome = payers.outcome;
        result.message = payers.message;
    }
    return finish(result);
}

} // namespace Bulk
