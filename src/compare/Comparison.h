#pragma once

#include "StatementDigest.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Compare {

/// What a finding is about. The order is the order of the list.
enum class Kind
{
    NewPayer,       ///< in this month only
    GonePayer,      ///< in the previous month only
    Total,          ///< one of the four sums of a payer
    Persons,        ///< the number of persons
    Area,           ///< total or living area
    ServiceAdded,   ///< a service charged this month only
    ServiceDropped, ///< a service charged the previous month only
    Tariff,         ///< a service's tariff
    Volume,         ///< a service's volume
    DuplicateKey,   ///< payers of one month that share code and account: not matched
    LineProblem,    ///< a line of a file not read whole, or tied to no payer
};

/// The kind as the lists and the printout name it ("Новый плательщик").
QString kindText(Kind kind);

/// One difference between the months.
struct Finding
{
    Kind kind = Kind::NewPayer;
    qint64 code = 0; ///< the payer's ENumlsID
    QString account; ///< and Numls, as this month has them (the previous month's when gone)
    QString name;
    /// The payer's NumT1 this month, for opening its record; 0 when it has none this month.
    qint32 number = 0;
    QString field;
    qint64 then = Missing;
    qint64 now = Missing;
    int scale = 0; ///< decimals of then and now (2 for money and areas, 3 for volumes)

    /// Both months carry a number.
    bool hasDifference() const { return then != Missing && now != Missing; }
    /// now - then, counting an empty side as 0; Missing when both are empty.
    qint64 difference() const;
    /// The difference in percent of then; nothing when then is 0 or empty.
    std::optional<double> percent() const;
    /// "1178000001/1477538064": how the command names the payer; empty for a line problem
    /// that names no payer.
    QString payerText() const;
};

/// A service over a whole month: how many payers it is charged to, its sum, its tariffs.
struct ServiceMonth
{
    qint64 payers = 0;
    qint64 sum = 0;
    qint64 tariffMin = Missing;
    qint64 tariffMax = Missing;
};

struct ServiceSummary
{
    qint32 service = 0;
    QString name;
    ServiceMonth then;
    ServiceMonth now;
};

/// Which changes a list keeps: only those whose size is above each threshold given. New
/// and gone payers, payers that cannot be matched and lines that could not be read are
/// always kept; a figure that one month lacks counts as a change of any percent.
struct Threshold
{
    std::optional<double> percent; ///< of the previous month's figure
    /// In the units of a sum (kopecks); it applies to money (sums, tariffs, a service's
    /// sum that came or went), not to persons, areas or volumes.
    std::optional<qint64> amount;

    bool keeps(const Finding& finding) const;

    /// A threshold as the operator types it: a percent and an amount in rubles, each a
    /// non-negative decimal with a comma or a point, or empty for none. Nothing for a text
    /// that is neither.
    static std::optional<double> parsePercent(const QString& text);
    static std::optional<qint64> parseAmount(const QString& text);
};

/// The comparison of two months: every finding in list order (kind, then payer code,
/// account and field), and the per-service summary in service order.
struct Comparison
{
    QDate previousMonth;
    QDate currentMonth;
    QVariant organisation;
    std::vector<Finding> findings;
    std::vector<ServiceSummary> services;

    /// The findings `threshold` keeps, in list order.
    std::vector<const Finding*> kept(const Threshold& threshold) const;
};

/// Compares the previous month of `months` with the current one, both read before. Payers
/// are matched on payer code (ENumlsID, 0 when empty) and account (Numls, compared as the
/// operator sees it: case and surrounding blanks do not count). A payer whose pair is
/// shared by another payer of the same month is not matched: each such payer is listed as a
/// duplicate key of its month, and counts neither as new nor as gone. `serviceNames` names
/// the services in the fields. Memory: the findings and the per-service summary; the months
/// stay in their database. Nothing, with `error` telling why, when that database fails.
std::optional<Comparison> compare(MonthPair& months, const QHash<qint32, QString>& serviceNames,
                                  QString* error);

/// A number in integer units as the lists show it ("1234,50"); empty for Missing.
QString formatNumber(qint64 value, int scale);
/// A signed difference ("+12,50", "-3"); empty for Missing.
QString formatDifference(qint64 value, int scale);
/// A percent with one decimal ("+10,0"); empty for nothing.
QString formatPercent(std::optional<double> percent);

/// The cells of a finding as the command prints them and the printout lists them: kind,
/// payer, field, then, now, difference, percent.
QStringList findingCells(const Finding& finding);

/// The cells of a service's summary as the list and the printout show them: code, name,
/// payers then and now, sum then and now, the sum's difference, tariffs then and now (the
/// lowest and the highest where they differ: "12,50 - 14,00").
QStringList serviceCells(const ServiceSummary& service);

/// "Ноябрь 2026 г. - Декабрь 2026 г." for the headings.
QString monthsText(const Comparison& comparison);

} // namespace Compare
