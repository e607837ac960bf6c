#pragma once

#include "Decimal.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Database;

/// Recalculation of the whole statement by the tariff bank: every charge gets the tariff
/// of its service variant in force in the period, its sums from its volume at that tariff,
/// keeping its share of the benefit; then every payer gets the totals of its charges and
/// the period as its month.
namespace Bulk {

/// Told how far the run is.
class RecalculationListener
{
public:
    virtual ~RecalculationListener();
    enum class Phase
    {
        Charges,
        Payers
    };
    /// A phase begins with `total` records.
    virtual void phaseStarted(Phase phase, qint64 total) = 0;
    /// `done` records of the phase are through.
    virtual void recordDone(qint64 done) = 0;
};

/// The services of the statement's charges whose variant has no tariff in force in the
/// period, as "Name (variant)"; a charge of a lock device for a payer without a lock
/// type has no variant and is not listed (see unpricedCharges). Of `serviceId` only when
/// it is given. Empty with `error` set when the read failed.
QStringList missingTariffs(Database& db, const QDate& period, QString* error = nullptr,
                           const QVariant& serviceId = QVariant());
/// What the operator is told when missingTariffs() lists any service.
QString missingTariffsMessage();

/// Charges of one service and one variant key that belong to no catalogue row, so that
/// the recalculation gives them tariff and sums 0: a lock device of a payer without a
/// lock type (or of one the catalogue does not know), gas or electricity of a payer
/// whose stove type is missing or unknown to the catalogue, a service code the catalogue
/// does not have.
struct UnpricedCharges
{
    enum class Variant
    {
        None,  ///< the service code is not in the catalogue
        Lock,  ///< by the payer's lock type
        Stove, ///< by the payer's stove type
    };
    QVariant serviceId;  ///< null for a charge without a code
    QString serviceName; ///< empty when the catalogue does not have the code
    Variant variant = Variant::None;
    QVariant typeId;  ///< the payer's lock or stove type; null when it has none
    QString typeName; ///< its name in the classifier; empty when unknown
    qint64 charges = 0;
};

/// The charges the recalculation would price 0 for want of a catalogue row, by service
/// and variant key, in code order; of `serviceId` only when it is given. Empty with `error`
/// set when the read failed.
QList<UnpricedCharges> unpricedCharges(Database& db, QString* error = nullptr,
                                       const QVariant& serviceId = QVariant());
/// One group as the operator reads it: "10. Запирающее устройство, тип запирающего
/// устройства «Нет» — начислений: 3".
QString unpricedChargesLine(const UnpricedCharges& group);
/// The question before charges are priced 0: what, and whether to go on.
QString unpricedChargesQuestion(const QList<UnpricedCharges>& groups);

struct RecalculationResult
{
    enum class Outcome
    {
        Done,
        NoCharges, ///< nothing to recalculate: "Отсутствуют сведения о начислениях."
        Failed, ///< stopped at a record; what was done before it stays
    };
    Outcome outcome = Outcome::Done;
    QString message;
    qint64 charges = 0; ///< charges written
    qint64 payers = 0;  ///< payers written
};

/// The new sums of one charge: tariff T, old sums S0 and B0 (benefit deducted), volume.
/// S = volume × T and B = S × B0 / S0, each rounded half away from zero to kopecks, B at
/// most S, and no benefit share when S0 is not above zero.
struct ChargeSums
{
    Decimal summa;
    Decimal summaWoBenefit;
};
ChargeSums recalculatedSums(const Decimal& tariff, const Decimal& volume, const Decimal& oldSumma,
                            const Decimal& oldWoBenefit);
/// The same in integer units: tariff and sums in kopecks, volume in thousandths.
struct ChargeUnits
{
    qint64 summa = 0;
    qint64 woBenefit = 0;
};
ChargeUnits recalculatedUnits(qint64 tariff, qint64 volume, qint64 oldSumma, qint64 oldWoBenefit);

/// The ServiceWideID of the catalogue row a charge `t2` of payer `t1` belongs to, as an
/// SQL expression: a lock device by the payer's lock type (none without one), gas and
/// electricity by its stove type, every other service by its variant 0.
QString variantOfCharge();

/// Every payer's four totals, each the sum of its column over the payer's charges (a payer
/// without charges gets 0), and the
/// period as its month. Runs in the caller's transaction, if any; stops at the first payer
/// the database refuses, with the message naming its NumT1.
RecalculationResult recountPayers(Database& db, const QDate& period,
                                  RecalculationListener& listener);

/// Runs the recalculation inside one transaction, committing what was done also when a
/// statement fails. Does not look for missing tariffs: the caller asks missingTariffs first.
RecalculationResult recalculate(Database& db, const QDate& period, RecalculationListener& listener);

} // namespace Bulk
