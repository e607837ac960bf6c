#include "Comparison.h"

#include "Format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace Compare {

namespace {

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

struct Key
{
    qint64 code;
    QString account;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& key, size_t seed = 0)
{
    return qHashMulti(seed, key.code, key.account);
}

/// Every code and account of a month: the payer, or -1 where several share them.
QHash<Key, int> payersByKey(const Digest& digest)
{
    QHash<Key, int> byKey;
    byKey.reserve(qsizetype(digest.payers.size()));
    for (size_t i = 0; i < digest.payers.size(); ++i) {
        const PayerDigest& payer = digest.payers[i];
        byKey.insert(Key{payer.code, payer.accountKey}, payer.duplicate ? -1 : int(i));
    }
    return byKey;
}

class Comparer
{
public:
    Comparer(const Digest& previous, const Digest& current, const QHash<qint32, QString>& names)
        : m_previous(previous)
        , m_current(current)
        , m_names(names)
    {
        for (size_t i = 0; i < std::size(PayerFields); ++i)
            m_payerTitles[i] = QString::fromUtf16(PayerFields[i].title);
    }

    Comparison run();

private:
    Finding payerFinding(Kind kind, const PayerDigest& payer, bool thisMonth) const
    {
        Finding finding;
        finding.kind = kind;
        finding.code = payer.code;
        finding.account = payer.account.trimmed();
        finding.name = payer.name;
        finding.number = thisMonth ? payer.number : 0;
        return finding;
    }
    /// The field of a service's findings, made once per service and shared by its findings,
    /// so that a long list holds one copy of each text.
    QString serviceText(qint32 service)
    {
        auto it = m_serviceTexts.find(service);
        if (it == m_serviceTexts.end()) {
            const QString name = m_names.value(service);
            it = m_serviceTexts.insert(service, name.isEmpty()
                                                    ? QString::number(service)
                                                    : QString::number(service) + u' ' + name);
        }
        return *it;
    }
    void comparePayers(const PayerDigest& then, const PayerDigest& now);
    void compareServices(const PayerDigest& then, const PayerDigest& now);
    void addLineProblems(const Digest& digest, const QString& month);
    void addServices(const Digest& digest, bool thisMonth,
                     std::map<qint32, ServiceSummary>& services);

    const Digest& m_previous;
    const Digest& m_current;
    const QHash<qint32, QString>& m_names;
    QHash<qint32, QString> m_serviceTexts;
    /// The titles of PayerFields as shared texts.
    std::array<QString, std::size(PayerFields)> m_payerTitles;
    Comparison m_result;
};

Comparison Comparer::run()
{
    m_result.previousMonth = m_previous.month;
    m_result.currentMonth = m_current.month;
    m_result.organisation =
        m_current.organisation.isNull() ? m_previous.organisation : m_current.organisation;
    const QHash<Key, int> previous = payersByKey(m_previous);
    for (const PayerDigest& payer : m_current.payers) {
        if (payer.duplicate) {
            Finding finding = payerFinding(Kind::DuplicateKey, payer, true);
            finding.field = u"этот месяц, строка %1 файла I"_s.arg(payer.number);
            m_result.findings.push_back(std::move(finding));
            continue;
        }
        const auto match = previous.constFind(Key{payer.code, payer.accountKey});
        if (match == previous.cend())
            m_result.findings.push_back(payerFinding(Kind::NewPayer, payer, true));
        else if (*match >= 0)
            comparePayers(m_previous.payers[size_t(*match)], payer);
    }
    const QHash<Key, int> current = payersByKey(m_current);
    for (const PayerDigest& payer : m_previous.payers) {
        if (payer.duplicate) {
            Finding finding = payerFinding(Kind::DuplicateKey, payer, false);
            finding.field = u"прошлый месяц, строка %1 файла I"_s.arg(payer.number);
            m_result.findings.push_back(std::move(finding));
        } else if (!current.contains(Key{payer.code, payer.accountKey})) {
            m_result.findings.push_back(payerFinding(Kind::GonePayer, payer, false));
        }
    }
    addLineProblems(m_previous, u"прошлый месяц"_s);
    addLineProblems(m_current, u"этот месяц"_s);
    std::stable_sort(m_result.findings.begin(), m_result.findings.end(),
                     [](const Finding& a, const Finding& b) {
                         if (a.kind != b.kind)
                             return a.kind < b.kind;
                         if (a.code != b.code)
                             return a.code < b.code;
                         return a.account < b.account;
                     });

    std::map<qint32, ServiceSummary> services;
    addServices(m_previous, false, services);
    addServices(m_current, true, services);
    m_result.services.reserve(services.size());
    for (auto& [service, summary] : services)
        m_result.services.push_back(std::move(summary));
    return std::move(m_result);
}

void Comparer::comparePayers(const PayerDigest& then, const PayerDigest& now)
{
    for (size_t i = 0; i < std::size(PayerFields); ++i) {
        const PayerField& field = PayerFields[i];
        const qint64 before = then.values[size_t(field.value)];
        const qint64 after = now.values[size_t(field.value)];
        if (before == after)
            continue;
        Finding finding = payerFinding(field.kind, now, true);
        finding.field = m_payerTitles[i];
        finding.then = before;
        finding.now = after;
        finding.scale = 2;
        m_result.findings.push_back(std::move(finding));
    }
    if (then.persons != now.persons) {
        static const QString persons = u"Количество человек"_s;
        Finding finding = payerFinding(Kind::Persons, now, true);
        finding.field = persons;
        finding.then = then.persons;
        finding.now = now.persons;
        m_result.findings.push_back(std::move(finding));
    }
    compareServices(then, now);
}

void Comparer::compareServices(const PayerDigest& then, const PayerDigest& now)
{
    const ChargeDigest* a = m_previous.charges.data() + then.firstCharge;
    const ChargeDigest* aEnd = a + then.chargeCount;
    const ChargeDigest* b = m_current.charges.data() + now.firstCharge;
    const ChargeDigest* bEnd = b + now.chargeCount;
    const auto add = [&](Kind kind, qint32 service, qint64 before, qint64 after, int scale) {
        Finding finding = payerFinding(kind, now, true);
        finding.field = serviceText(service);
        finding.then = before;
        finding.now = after;
        finding.scale = scale;
        m_result.findings.push_back(std::move(finding));
    };
    while (a != aEnd || b != bEnd) {
        if (b == bEnd || (a != aEnd && a->service < b->service)) {
            add(Kind::ServiceDropped, a->service, a->sum, Missing, 2);
            ++a;
        } else if (a == aEnd || b->service < a->service) {
            add(Kind::ServiceAdded, b->service, Missing, b->sum, 2);
            ++b;
        } else {
            if (a->tariff != b->tariff)
                add(Kind::Tariff, a->service, a->tariff, b->tariff, 2);
            if (a->volume != b->volume)
                add(Kind::Volume, a->service, a->volume, b->volume, 3);
            ++a;
            ++b;
        }
    }
}

void Comparer::addLineProblems(const Digest& digest, const QString& month)
{
    static const QString files[] = {u"I"_s, u"II"_s, u"III"_s};
    for (const LineProblem& problem : digest.problems) {
        Finding finding;
        finding.kind = Kind::LineProblem;
        finding.field = month + u", файл "_s + files[qBound(1, problem.file, 3) - 1] +
                        u", строка "_s + QString::number(problem.line) + u": "_s + problem.message;
        m_result.findings.push_back(std::move(finding));
    }
}

void Comparer::addServices(const Digest& digest, bool thisMonth,
                           std::map<qint32, ServiceSummary>& services)
{
    for (const ChargeDigest& charge : digest.charges) {
        ServiceSummary& summary = services[charge.service];
        summary.service = charge.service;
        if (summary.name.isEmpty())
            summary.name = m_names.value(charge.service);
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

bool isMoney(Kind kind)
{
    return kind == Kind::Total || kind == Kind::Tariff || kind == Kind::ServiceAdded ||
           kind == Kind::ServiceDropped;
}

} // namespace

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

qint64 Finding::difference() const
{
    if (then == Missing && now == Missing)
        return Missing;
    return (now == Missing ? 0 : now) - (then == Missing ? 0 : then);
}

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
    return qint64(std::llround(*rubles * 100.0));
}

std::vector<const Finding*> Comparison::kept(const Threshold& threshold) const
{
    std::vector<const Finding*> result;
    for (const Finding& finding : findings) {
        if (threshold.keeps(finding))
            result.push_back(&finding);
    }
    return result;
}

Comparison compare(const Digest& previous, const Digest& current,
                   const QHash<qint32, QString>& serviceNames)
{
    return Comparer(previous, current, serviceNames).run();
}

QString formatNumber(qint64 value, int scale)
{
    if (value == Missing)
        return {};
    if (scale <= 0)
        return QString::number(value);
    qint64 divisor = 1;
    for (int i = 0; i < scale; ++i)
        divisor *= 10;
    const qint64 magnitude = value < 0 ? -value : value;
    return (value < 0 ? u"-"_s : QString()) + QString::number(magnitude / divisor) + u',' +
           u"%1"_s.arg(magnitude % divisor, scale, 10, QChar(u'0'));
}

QString formatDifference(qint64 value, int scale)
{
    if (value == Missing)
        return {};
    return value > 0 ? u"+"_s + formatNumber(value, scale) : formatNumber(value, scale);
}

QString formatPercent(std::optional<double> percent)
{
    if (!percent)
        return {};
    QString text = QString::number(*percent, 'f', 1).replace(u'.', u',');
    if (*percent > 0)
        text.prepend(u'+');
    return text;
}

QStringList findingCells(const Finding& finding)
{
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
    if (month.tariffMin == month.tariffMax)
        return formatNumber(month.tariffMin, 2);
    return formatNumber(month.tariffMin, 2) + u" - "_s + formatNumber(month.tariffMax, 2);
}

} // namespace

QStringList serviceCells(const ServiceSummary& s)
{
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
