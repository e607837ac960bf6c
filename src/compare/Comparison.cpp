/*
 * Compares two months of payer data held in one store: p_payer and p_charge for the previous
 * month, c_payer and c_charge for this one. It turns the differences into a flat list of Finding
 * records and a summary per service. Comparer walks this month's payers in id order beside their
 * charges and matches each to the previous month by code and akey. It then compares the six payer
 * figures, the person count and the services. After that it adds previous payers that are
 * unmatched or marked duplicate, counts the previous month's charges per service and appends both
 * stamps' line problems. Free functions filter findings with a Threshold and format numbers,
 * stored as integers with `scale` decimals, into the texts shown.
 */
#include "Comparison.h"

#include "Database.h"
#include "Format.h"
#include "SqliteStatement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace Compare {

namespace {

// Links one payer figure to the Kind its change is reported under and the title placed in the
// finding's field. `value` is the column offset counted from v0, as comparePayers reads it.
struct PayerField
{
    PayerValue value;
    Kind kind;
    const char16_t* title;
};

// The titles are the payer list's own.
constexpr PayerField PayerFields[] = {
    {PayerValue::SummaFull, Kind::Total, u"Сумма начисленной платы (общая)"},
    {PayerValue::SummaWOBenefit, Kind::Total, u"Сумма за вычетом льготы (общая)"},
    {PayerValue::SummaFullReg, Kind::Total,
     u"Сумма начисленной платы (на постоянно зарегистрированных)"},
    {PayerValue::SummaWOBenefitReg, Kind::Total,
     u"Сумма за вычетом льготы (на постоянно зарегистрированных)"},
    {PayerValue::SquareTotal, Kind::Area, u"Общая площадь"},
    {PayerValue::SquareLive, Kind::Area, u"Жилая площадь"},
};

/// One service of a payer: its charge lines summed, the highest tariff of them.
struct ServiceCharge
{
    qint64 service = 0;
    // Missing here means a figure that none of the service's lines had, which is kept apart from
    // zero.
    qint64 tariff = Missing;
    qint64 volume = Missing;
    qint64 sum = Missing; ///< SummaService
};

// Missing counts as absent, not as zero: Missing plus 5 gives 5, and two Missing values stay
// Missing. A service whose lines all lack a sum therefore keeps no sum at all.
qint64 addNumbers(qint64 a, qint64 b)
{
    if (a == Missing)
        return b;
    if (b == Missing)
        return a;
    return a + b;
}

/// Adds a charge line to a payer's services, which arrive in service order: two lines of
/// one service (a recalculation beside the month's charge) add up their volumes and sums,
/// and the higher tariff stands for both.
void addLine(std::vector<ServiceCharge>& services, const ServiceCharge& line)
{
    // Only neighbouring lines merge, so callers must read lines ordered by payer, service and
    // line. Lines of one service split by another service would give two entries.
    if (!services.empty() && services.back().service == line.service) {
        ServiceCharge& merged = services.back();
        merged.volume = addNumbers(merged.volume, line.volume);
        merged.sum = addNumbers(merged.sum, line.sum);
        // For example, lines with tariffs 120 and 150 and volumes 2 and -1 merge into tariff 150
        // and volume 1.
        if (line.tariff != Missing && (merged.tariff == Missing || line.tariff > merged.tariff))
            merged.tariff = line.tariff;
        return;
    }
    services.push_back(line);
}

/// A payer row of a month's table, columns as PayerColumns lists them.
const QString PayerColumns =
    u"id, code, account, name, number, duplicate, persons, v0, v1, v2, v3, v4, v5, akey"_s;

// Single use: run collects findings and summaries in members and moves m_result out, so each
// compare() call makes a fresh Comparer.
class Comparer
{
public:
    Comparer(MonthPair& months, const QHash<qint32, QString>& names)
        : m_months(months)
        , m_db(months.store())
        , m_names(names)
    {
        for (size_t i = 0; i < std::size(PayerFields); ++i)
            m_payerTitles[i] = QString::fromUtf16(PayerFields[i].title);
    }

    std::optional<Comparison> run(QString* error);

private:
    /// The payer a finding names, read from the current row of a payer statement.
    struct Named
    {
        qint64 code = 0;
        QString account;
        QString name;
        qint32 number = 0;
    };
    // Columns follow PayerColumns: 1 is code, 2 is account (trimmed), 3 is name and 4 is number.
    // Only this month's payers keep their number; previous-month payers get 0.
    static Named named(const SqliteStatement& row, bool thisMonth)
    {
        return {row.int64(1), QString::fromUtf8(row.utf8(2)).trimmed(),
                QString::fromUtf8(row.utf8(3)), thisMonth ? qint32(row.int64(4)) : 0};
    }
    static Finding payerFinding(Kind kind, const Named& payer)
    {
        Finding finding;
        finding.kind = kind;
        finding.code = payer.code;
        finding.account = payer.account;
        finding.name = payer.name;
        finding.number = payer.number;
        return finding;
    }
    /// The field of a service's findings, made once per service and shared by its findings,
    /// so that a long list holds one copy of each text.
    QString serviceText(qint32 service)
    {
        auto it = m_serviceTexts.find(service);
        if (it == m_serviceTexts.end()) {
            const QString name = m_names.value(service);
            // For example, service 12 named "X" gives "12 X", and a service with no name gives
            // "12".
            it = m_serviceTexts.insert(service, name.isEmpty()
                                                    ? QString::number(service)
                                                    : QString::number(service) + u' ' + name);
        }
        return *it;
    }
    bool currentPayers(QString* error);
    bool previousPayers(QString* error);
    bool previousServices(QString* error);
    void comparePayers(const SqliteStatement& then, const SqliteStatement& now);
    void compareServices(const Named& payer);
    void addLineProblems(const MonthStamp& stamp, const QString& month);
    void countServices(const std::vector<ServiceCharge>& charges, bool thisMonth);
    bool failed(const SqliteStatement& statement, QString* error) const;

    MonthPair& m_months;
    Database& m_db;
    const QHash<qint32, QString>& m_names;
    QHash<qint32, QString> m_serviceTexts;
    /// The titles of PayerFields as shared texts.
    std::array<QString, std::size(PayerFields)> m_payerTitles;
    /// The services of the payer in hand, each month's, reused from payer to payer.
    std::vector<ServiceCharge> m_then;
    std::vector<ServiceCharge> m_now;
    std::map<qint32, ServiceSummary> m_services;
    Comparison m_result;
};

// A statement fails when it did not prepare or carries an error text. The error is written only
// when a pointer is given, and callers stop at the first failure, so it holds that statement's
// text.
bool Comparer::failed(const SqliteStatement& statement, QString* error) const
{
    if (statement.isValid() && statement.errorText().isEmpty())
        return false;
    if (error)
        *error = u"Ошибка чтения временной базы сравнения: "_s + statement.errorText();
    return true;
}

std::optional<Comparison> Comparer::run(QString* error)
{
    const MonthStamp& previous = m_months.stamp(Month::Previous);
    const MonthStamp& current = m_months.stamp(Month::Current);
    m_result.previousMonth = previous.month;
    m_result.currentMonth = current.month;
    // A null organisation in this month's stamp falls back to the previous month's.
    m_result.organisation =
        current.organisation.isNull() ? previous.organisation : current.organisation;
    // The order matters: currentPayers counts this month's services and does the payer comparison,
    // and previousServices then counts the previous month's into the same summaries.
    if (!currentPayers(error) || !previousPayers(error) || !previousServices(error))
        return std::nullopt;
    addLineProblems(previous, u"прошлый месяц"_s);
    addLineProblems(current, u"этот месяц"_s);
    // A stable sort keeps insertion order among equal keys. A payer's findings therefore stay in
    // the order PayerFields, then persons, then services.
    std::stable_sort(m_result.findings.begin(), m_result.findings.end(),
                     [](const Finding& a, const Finding& b) {
                         if (a.kind != b.kind)
                             return a.kind < b.kind;
                         if (a.code != b.code)
                             return a.code < b.code;
                         return a.account < b.account;
                     });
    m_result.findings.shrink_to_fit();
    m_result.services.reserve(m_services.size());
    // std::map yields the summaries in ascending service number. They are moved out, and
    // m_services is left holding moved-from values.
    for (auto& [service, summary] : m_services)
        m_result.services.push_back(std::move(summary));
    return std::move(m_result);
}

bool Comparer::currentPayers(QString* error)
{
    // This month in one pass in payer order, its charges beside it in the same order; each
    // payer is looked up in the previous month by its key as it comes.
    SqliteStatement payers(m_db, u"SELECT "_s + PayerColumns + u" FROM c_payer ORDER BY id"_s);
    SqliteStatement charges(m_db, u"SELECT payer, service, tariff, volume, sum FROM c_charge "
                                  "ORDER BY payer, service, line"_s);
    SqliteStatement match(m_db, u"SELECT "_s + PayerColumns +
                                    u" FROM p_payer WHERE code = ?1 AND akey = ?2 "
                                    "ORDER BY id LIMIT 1"_s);
    SqliteStatement matchCharges(m_db, u"SELECT service, tariff, volume, sum FROM p_charge "
                                       "WHERE payer = ?1 ORDER BY service, line"_s);
    if (failed(payers, error) || failed(charges, error) || failed(match, error) ||
        failed(matchCharges, error))
        return false;
    // `charge` tells whether the charges cursor is on a row; the two cursors advance together like
    // a merge on payer id.
    bool charge = charges.next();
    while (payers.next()) {
        const qint64 id = payers.int64(0);
        // Charges tied to no payer of the table are skipped, as they were never read.
        while (charge && charges.int64(0) < id)
            charge = charges.next();
        m_now.clear();
        while (charge && charges.int64(0) == id) {
            addLine(m_now, {charges.int64(1), columnNumber(charges, 2), columnNumber(charges, 3),
                            columnNumber(charges, 4)});
            charge = charges.next();
        }
        // Charges are counted before the duplicate check, so this month's duplicate and new payers
        // still count in the service totals.
        countServices(m_now, true);
        if (payers.int64(5) != 0) {
            Finding finding = payerFinding(Kind::DuplicateKey, named(payers, true));
            finding.field = u"этот месяц, строка %1 файла I"_s.arg(payers.int64(4));
            m_result.findings.push_back(std::move(finding));
            continue;
        }
        // The match is reset and rebound for each payer. Column 1 is the code and column 13 is
        // akey. LIMIT 1 in id order takes the first payer with that key.
        match.reset();
        match.bindInt64(1, payers.int64(1));
        match.bindText(2, QString::fromUtf8(payers.utf8(13)));
        // No row can mean no match or an error; failed tells them apart.
        if (!match.next()) {
            if (failed(match, error))
                return false;
            m_result.findings.push_back(payerFinding(Kind::NewPayer, named(payers, true)));
            continue;
        }
        // A previous payer marked duplicate is not compared; previousPayers reports it, since its
        // query picks rows with duplicate = 1.
        if (match.int64(5) != 0)
            continue;
        m_then.clear();
        matchCharges.reset();
        matchCharges.bindInt64(1, match.int64(0));
        while (matchCharges.next())
            addLine(m_then, {matchCharges.int64(0), columnNumber(matchCharges, 1),
                             columnNumber(matchCharges, 2), columnNumber(matchCharges, 3)});
        // The loop ends on either the last row or an error, so the error is checked after it.
        if (failed(matchCharges, error))
            return false;
        comparePayers(match, payers);
    }
    // The payer and charge cursors may also have stopped on an error rather than at their end.
    return !failed(payers, error) && !failed(charges, error);
}

bool Comparer::previousPayers(QString* error)
{
    // What this month has no payer for is gone; a key shared in the previous month is
    // reported, not matched.
    SqliteStatement payers(m_db, u"SELECT "_s + PayerColumns +
                                     u" FROM p_payer p WHERE duplicate = 1 OR NOT EXISTS "
                                     "(SELECT 1 FROM c_payer c WHERE c.code = p.code AND "
                                     "c.akey = p.akey) ORDER BY id"_s);
    // An unprepared statement skips the loop, and failed then reports it.
    while (payers.isValid() && payers.next()) {
        if (payers.int64(5) != 0) {
            Finding finding = payerFinding(Kind::DuplicateKey, named(payers, false));
            finding.field = u"прошлый месяц, строка %1 файла I"_s.arg(payers.int64(4));
            m_result.findings.push_back(std::move(finding));
        } else {
            m_result.findings.push_back(payerFinding(Kind::GonePayer, named(payers, false)));
        }
    }
    return !failed(payers, error);
}

bool Comparer::previousServices(QString* error)
{
    SqliteStatement charges(m_db, u"SELECT payer, service, tariff, volume, sum FROM p_charge "
                                  "ORDER BY payer, service, line"_s);
    qint64 payer = 0;
    m_then.clear();
    while (charges.isValid() && charges.next()) {
        // A change of payer id flushes the services collected so far. The first row flushes an
        // empty list, which counts nothing.
        if (charges.int64(0) != payer) {
            countServices(m_then, false);
            m_then.clear();
            payer = charges.int64(0);
        }
        addLine(m_then, {charges.int64(1), columnNumber(charges, 2), columnNumber(charges, 3),
                         columnNumber(charges, 4)});
    }
    // Flushes the last payer, whose services no later change of id would count.
    countServices(m_then, false);
    m_then.clear();
    return !failed(charges, error);
}

void Comparer::comparePayers(const SqliteStatement& then, const SqliteStatement& now)
{
    const Named payer = named(now, true);
    // v0 is column 7 in PayerColumns. A PayerValue numbered 2 therefore reads column 9, v2.
    constexpr int FirstValue = 7;
    for (size_t i = 0; i < std::size(PayerFields); ++i) {
        const int column = FirstValue + int(PayerFields[i].value);
        const qint64 before = columnNumber(then, column);
        const qint64 after = columnNumber(now, column);
        // Equal values, including Missing on both sides, give no finding.
        if (before == after)
            continue;
        Finding finding = payerFinding(PayerFields[i].kind, payer);
        finding.field = m_payerTitles[i];
        finding.then = before;
        finding.now = after;
        // All six payer figures are shown with two decimals.
        finding.scale = 2;
        m_result.findings.push_back(std::move(finding));
    }
    // Column 6 is the person count, compared as a plain integer.
    if (then.int64(6) != now.int64(6)) {
        static const QString persons = u"Количество человек"_s;
        Finding finding = payerFinding(Kind::Persons, payer);
        finding.field = persons;
        finding.then = then.int64(6);
        finding.now = now.int64(6);
        m_result.findings.push_back(std::move(finding));
    }
    // Uses m_then and m_now, which currentPayers filled for this payer just before.
    compareServices(payer);
}

void Comparer::compareServices(const Named& payer)
{
    // A merge walk over two lists that are both ascending by service. For example, then {10, 20}
    // and now {20, 30} give 10 dropped, 20 compared and 30 added.
    auto a = m_then.cbegin();
    auto b = m_now.cbegin();
    const auto add = [&](Kind kind, qint64 service, qint64 before, qint64 after, int scale) {
        Finding finding = payerFinding(kind, payer);
        finding.field = serviceText(qint32(service));
        finding.then = before;
        finding.now = after;
        finding.scale = scale;
        m_result.findings.push_back(std::move(finding));
    };
    while (a != m_then.cend() || b != m_now.cend()) {
        if (b == m_now.cend() || (a != m_then.cend() && a->service < b->service)) {
            add(Kind::ServiceDropped, a->service, a->sum, Missing, 2);
            ++a;
        } else if (a == m_then.cend() || b->service < a->service) {
            add(Kind::ServiceAdded, b->service, Missing, b->sum, 2);
            ++b;
        } else {
            // For a service present in both months, only tariff and volume are compared here.
            if (a->tariff != b->tariff)
                add(Kind::Tariff, a->service, a->tariff, b->tariff, 2);
            if (a->volume != b->volume)
                add(Kind::Volume, a->service, a->volume, b->volume, 3);
            ++a;
            ++b;
        }
    }
}

void Comparer::addLineProblems(const MonthStamp& stamp, const QString& month)
{
    static const QString files[] = {u"I"_s, u"II"_s, u"III"_s};
    for (const LineProblem& problem : stamp.problems) {
        Finding finding;
        finding.kind = Kind::LineProblem;
        finding.field = month + u", файл "_s + files[qBound(1, problem.file, 3) - 1] +
                        u", строка "_s + QString::number(problem.line) + u": "_s + problem.message;
        m_result.findings.push_back(std::move(finding));
    }
}

// Each entry is one service of one payer, already merged, so `payers` counts payers and not lines.
void Comparer::countServices(const std::vector<ServiceCharge>& charges, bool thisMonth)
{
    for (const ServiceCharge& charge : charges) {
        const qint32 service = qint32(charge.service);
        ServiceSummary& summary = m_services[service];
        summary.service = service;
        // The name is taken once per service from the given names; a service without one keeps an
        // empty name.
        if (summary.name.isEmpty())
            summary.name = m_names.value(service);
        ServiceMonth& month = thisMonth ? summary.now : summary.then;
        ++month.payers;
        if (charge.sum != Missing)
            month.sum += charge.sum;
        if (charge.tariff != Missing) {
            if (month.tariffMin == Missing || charge.tariff < month.tariffMin)
                month.tariffMin = charge.tariff;
            if (month.tariffMax == Missing || charge.tariff > month.tariffMax)
                month.tariffMax = charge.tariff;
        }
    }
}

// The amount limit in keeps applies only to these kinds; volume, person and area changes are never
// held to it.
bool isMoney(Kind kind)
{
    return kind == Kind::Total || kind == Kind::Tariff || kind == Kind::ServiceAdded ||
           kind == Kind::ServiceDropped;
}

} // namespace

// An unknown kind falls through to an empty text.
QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::NewPayer:
        return u"Новый плательщик"_s;
    case Kind::GonePayer:
        return u"Выбывший плательщик"_s;
    case Kind::Total:
        return u"Сумма"_s;
    case Kind::Persons:
        return u"Число лиц"_s;
    case Kind::Area:
        return u"Площадь"_s;
    case Kind::ServiceAdded:
        return u"Новая услуга"_s;
    case Kind::ServiceDropped:
        return u"Снятая услуга"_s;
    case Kind::Tariff:
        return u"Тариф"_s;
    case Kind::Volume:
        return u"Объем"_s;
    case Kind::DuplicateKey:
        return u"Повтор кода и счета"_s;
    case Kind::LineProblem:
        return u"Ошибка в строке"_s;
    }
    return {};
}

// Missing on one side counts as 0 and both Missing give Missing. For example, then Missing and now
// 500 gives 500.
qint64 Finding::difference() const
{
    if (then == Missing && now == Missing)
        return Missing;
    return (now == Missing ? 0 : now) - (then == Missing ? 0 : then);
}

// No percent without a non-zero previous value. For example, 2000 to 2500 gives 25.0.
std::optional<double> Finding::percent() const
{
    if (then == Missing || then == 0 || difference() == Missing)
        return std::nullopt;
    return double(difference()) * 100.0 / double(then);
}

QString Finding::payerText() const
{
    if (kind == Kind::LineProblem)
        return {};
    return Format::payerCode(code) + u'/' + account;
}

// A finding must pass both limits to stay. A finding without a percent passes the percent limit,
// and an unset limit passes everything.
bool Threshold::keeps(const Finding& finding) const
{
    switch (finding.kind) {
    case Kind::NewPayer:
    case Kind::GonePayer:
    case Kind::DuplicateKey:
    case Kind::LineProblem:
        return true;
    default:
        break;
    }
    if (percent) {
        const std::optional<double> change = finding.percent();
        // Above "10 %" means more than 10.0 as shown, not 10.04.
        if (change && std::round(std::abs(*change) * 10.0) <= std::round(*percent * 10.0))
            return false;
    }
    // `amount` is in hundredths, as parseAmount makes it. With 100,00 (10000), a difference of
    // -10000 is dropped and -10001 is kept.
    if (amount && isMoney(finding.kind) && std::abs(finding.difference()) <= *amount)
        return false;
    return true;
}

namespace {

std::optional<double> parseDecimal(const QString& text)
{
    QString normal = text.trimmed();
    normal.replace(u',', u'.');
    if (normal.isEmpty())
        return std::nullopt;
    for (const QChar ch : normal) {
        if (!ch.isDigit() && ch != u'.')
            return std::nullopt;
    }
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (!ok || value < 0 || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> Threshold::parsePercent(const QString& text)
{
    return parseDecimal(text);
}

std::optional<qint64> Threshold::parseAmount(const QString& text)
{
    const std::optional<double> rubles = parseDecimal(text);
    // Beyond any sum a statement carries.
    if (!rubles || *rubles > 1e12)
        return std::nullopt;
    // Converted to hundredths with rounding: "100,5" gives 10050.
    return qint64(std::llround(*rubles * 100.0));
}

// The pointers stay valid only while this Comparison and its findings are unchanged.
std::vector<const Finding*> Comparison::kept(const Threshold& threshold) const
{
    std::vector<const Finding*> result;
    for (const Finding& finding : findings) {
        if (threshold.keeps(finding))
            result.push_back(&finding);
    }
    return result;
}

std::optional<Comparison> compare(MonthPair& months, const QHash<qint32, QString>& serviceNames,
                                  QString* error)
{
    return Comparer(months, serviceNames).run(error);
}

// `value` holds `scale` decimals. For example, 12345 at scale 2 gives "123,45" and -5 gives
// "-0,05"; Missing gives an empty cell.
QString formatNumber(qint64 value, int scale)
{
    if (value == Missing)
        return {};
    if (scale <= 0)
        return QString::number(value);
    qint64 divisor = 1;
    for (int i = 0; i < scale; ++i)
        divisor *= 10;
    // The sign is written separately so that the remainder is never negative, which would give
    // "0,-5".
    const qint64 magnitude = value < 0 ? -value : value;
    return (value < 0 ? u"-"_s : QString()) + QString::number(magnitude / divisor) + u',' +
           u"%1"_s.arg(magnitude % divisor, scale, 10, QChar(u'0'));
}

QString formatDifference(qint64 value, int scale)
{
    if (value == Missing)
        return {};
    // Only positive differences get a "+"; zero and negative ones show as formatNumber gives them.
    return value > 0 ? u"+"_s + formatNumber(value, scale) : formatNumber(value, scale);
}

QString formatPercent(std::optional<double> percent)
{
    if (!percent)
        return {};
    // One decimal with a comma, for example 12.34 gives "+12,3". The threshold compares in the
    // same tenths.
    QString text = QString::number(*percent, 'f', 1).replace(u'.', u',');
    if (*percent > 0)
        text.prepend(u'+');
    return text;
}

QStringList findingCells(const Finding& finding)
{
    // The cells run in column order: kind, payer, field, then, now, difference and percent.
    // Payer-level and line findings have no figures and leave the difference empty.
    const bool numbers = finding.then != Missing || finding.now != Missing;
    return {kindText(finding.kind),
            finding.payerText(),
            finding.field,
            formatNumber(finding.then, finding.scale),
            formatNumber(finding.now, finding.scale),
            numbers ? formatDifference(finding.difference(), finding.scale) : QString(),
            formatPercent(finding.percent())};
}

namespace {

QString tariffRange(const ServiceMonth& month)
{
    // One value when both ends are equal, including both Missing, which gives an empty cell. For
    // example, 1500 and 1800 give "15,00 - 18,00".
    if (month.tariffMin == month.tariffMax)
        return formatNumber(month.tariffMin, 2);
    return formatNumber(month.tariffMin, 2) + u" - "_s + formatNumber(month.tariffMax, 2);
}

} // namespace

QStringList serviceCells(const ServiceSummary& s)
{
    // The cells run in column order: number, name, payers then and now, sums then and now, the sum
    // difference and the tariff ranges.
    return {QString::number(s.service),
            s.name,
            QString::number(s.then.payers),
            QString::number(s.now.payers),
            formatNumber(s.then.sum, 2),
            formatNumber(s.now.sum, 2),
            formatDifference(s.now.sum - s.then.sum, 2),
            tariffRange(s.then),
            tariffRange(s.now)};
}

QString monthsText(const Comparison& comparison)
{
    return Format::monthYear(comparison.previousMonth) + u" - "_s +
           Format::monthYear(comparison.currentMonth);
}

} // namespace Compare
