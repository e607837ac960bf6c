#include "StatementDigest.h"

#include "CodePage.h"
#include "CommonFnc.h"
#include "Database.h"
#include "ExchangeFormat.h"
#include "Format.h"
#include "Importer.h"
#include "SameText.h"
#include "SqliteStatement.h"

#include <QFile>

#include <algorithm>
#include <span>

using namespace Qt::Literals::StringLiterals;

namespace Compare {

namespace {

constexpr qint64 ProgressEvery = 10000;

qint64 number(const QVariant& value)
{
    return value.isNull() ? Missing : value.toLongLong();
}

qint64 addNumbers(qint64 a, qint64 b)
{
    if (a == Missing)
        return b;
    if (b == Missing)
        return a;
    return a + b;
}

QString fullName(const QString& name1, const QString& name2, const QString& name3)
{
    return QString(name1 + u' ' + name2 + u' ' + name3).simplified();
}

/// The key a payer is matched on across months, and its charges and persons within one.
struct MatchKey
{
    qint64 code;
    QString account;
    bool operator==(const MatchKey&) const = default;
};

size_t qHash(const MatchKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.code, key.account);
}

/// Tallies what every payer line carries, to tell the statement's month and organisation.
class StatementStamp
{
public:
    void note(const QDate& month, const QVariant& organisation)
    {
        if (month.isValid())
            ++m_months[month.toJulianDay()];
        if (m_first) {
            m_organisation = organisation;
            m_first = false;
        } else if (!m_mixed && organisation != m_organisation) {
            m_mixed = true;
        }
    }
    void apply(Digest& digest) const
    {
        qint64 best = 0;
        int bestCount = 0;
        for (auto it = m_months.cbegin(); it != m_months.cend(); ++it) {
            if (it.value() > bestCount || (it.value() == bestCount && it.key() < best)) {
                best = it.key();
                bestCount = it.value();
            }
        }
        if (bestCount > 0)
            digest.month = QDate::fromJulianDay(best);
        if (!m_mixed)
            digest.organisation = m_organisation;
    }

private:
    QHash<qint64, int> m_months;
    QVariant m_organisation;
    bool m_first = true;
    bool m_mixed = false;
};

/// The statement read line by line from its files.
class FileRead
{
public:
    FileRead(const ReadProgress& progress)
        : m_progress(progress)
    {}

    bool read(const std::array<QString, 3>& paths, QString* error);
    Digest take() { return std::move(m_digest); }

private:
    bool readFile(Exchange::FileKind kind, const QString& path, QString* error);
    void payerLine(qint64 n, const Exchange::ParsedRow& row);
    /// The payer a line of file II or III belongs to, or -1.
    int payerOf(const Exchange::ParsedRow& row) const;
    void detailLine(Exchange::FileKind kind, qint64 n, const Exchange::ParsedRow& row);

    const ReadProgress& m_progress;
    Digest m_digest;
    QHash<MatchKey, int> m_byKey;
    StatementStamp m_stamp;
    bool m_cancelled = false;
};

int column(Exchange::FileKind kind, const QString& name)
{
    return int(Exchange::scratchColumns(kind).indexOf(name));
}

bool FileRead::read(const std::array<QString, 3>& paths, QString* error)
{
    // Nothing is read while one of the three cannot be: a comparison of a part of a
    // statement would list its missing half as gone.
    for (const QString& path : paths) {
        QString why = Exchange::Importer::notAFileMessage(path);
        QFile file(path);
        if (why.isEmpty() && !file.open(QIODevice::ReadOnly))
            why = u"Не удалось открыть файл\r\n"_s + path + u"\r\n"_s + file.errorString();
        if (why.isEmpty()) {
            const CodePage::Guess guess = CodePage::guess(file.read(CodePage::SampleBytes));
            if (guess != CodePage::Guess::Cp866)
                why = CodePage::wrongCodePageMessage(path, guess);
        }
        if (!why.isEmpty()) {
            if (error)
                *error = why;
            return false;
        }
    }
    const Exchange::FileKind kinds[] = {Exchange::FileKind::Payers, Exchange::FileKind::Charges,
                                        Exchange::FileKind::Persons};
    for (size_t i = 0; i < 3; ++i) {
        if (!readFile(kinds[i], paths[i], error))
            return false;
    }
    m_stamp.apply(m_digest);
    m_digest.finish();
    return true;
}

bool FileRead::readFile(Exchange::FileKind kind, const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"Не удалось открыть файл\r\n"_s + path + u"\r\n"_s + file.errorString();
        return false;
    }
    const int fileNumber = int(kind);
    qint64 n = 0;
    try {
        Exchange::ParsedLineReader reader(kind, &file);
        for (std::span<Exchange::ParsedRow> rows = reader.nextBatch(); !rows.empty();
             rows = reader.nextBatch()) {
            for (const Exchange::ParsedRow& row : rows) {
                ++n;
                for (const QString& title : row.failedTitles)
                    m_digest.problems.push_back(
                        {fileNumber, n, u"Ошибка формата поля \""_s + title + u'"'});
                if (kind == Exchange::FileKind::Payers)
                    payerLine(n, row);
                else
                    detailLine(kind, n, row);
                if (n % ProgressEvery == 0) {
                    if (m_progress.linesRead)
                        m_progress.linesRead(fileNumber, n);
                    if (m_progress.cancelled && m_progress.cancelled())
                        return false;
                }
            }
        }
        if (reader.failed()) {
            if (error)
                *error = u"Ошибка чтения файла\r\n"_s + path + u"\r\n"_s + reader.errorString();
            return false;
        }
    } catch (const CommonFnc::IoError& e) {
        if (error)
            *error = e.message();
        return false;
    }
    if (m_progress.linesRead)
        m_progress.linesRead(fileNumber, n);
    return true;
}

void FileRead::payerLine(qint64 n, const Exchange::ParsedRow& row)
{
    using Exchange::FileKind;
    static const int code = column(FileKind::Payers, u"ENumlsID"_s);
    static const int account = column(FileKind::Payers, u"Numls"_s);
    static const int name1 = column(FileKind::Payers, u"Name1"_s);
    static const int name2 = column(FileKind::Payers, u"Name2"_s);
    static const int name3 = column(FileKind::Payers, u"Name3"_s);
    static const int month = column(FileKind::Payers, u"Mes"_s);
    static const int dezVlad = column(FileKind::Payers, u"DezVladID"_s);
    static const int dez = column(FileKind::Payers, u"DezID"_s);
    static const std::array<int, size_t(PayerValue::Count)> values = {
        column(FileKind::Payers, u"SummaFull"_s),
        column(FileKind::Payers, u"SummaWOBenefit"_s),
        column(FileKind::Payers, u"SummaFullReg"_s),
        column(FileKind::Payers, u"SummaWOBenefitReg"_s),
        column(FileKind::Payers, u"SquareTotal"_s),
        column(FileKind::Payers, u"SquareLive"_s)};

    PayerDigest payer;
    payer.code = row.values[code].isNull() ? 0 : row.values[code].toLongLong();
    payer.account = row.values[account].toString();
    payer.accountKey = SameText::key(payer.account);
    payer.name = fullName(row.values[name1].toString(), row.values[name2].toString(),
                          row.values[name3].toString());
    payer.month = row.values[month].toDate();
    payer.dezVlad = number(row.values[dezVlad]);
    for (size_t i = 0; i < values.size(); ++i)
        payer.values[i] = number(row.values[values[i]]);
    payer.number = qint32(n);
    m_stamp.note(payer.month, row.values[dez]);

    const int index = int(m_digest.payers.size());
    if (const auto it = m_byKey.constFind(MatchKey{payer.code, payer.accountKey});
        it != m_byKey.cend()) {
        payer.duplicate = true;
        m_digest.payers[size_t(*it)].duplicate = true;
    } else {
        m_byKey.insert(MatchKey{payer.code, payer.accountKey}, index);
    }
    m_digest.payers.push_back(std::move(payer));
}

int FileRead::payerOf(const Exchange::ParsedRow& row) const
{
    // Both files II and III name the payer's columns alike.
    static const int code = column(Exchange::FileKind::Charges, u"ENumlsID"_s);
    static const int account = column(Exchange::FileKind::Charges, u"Numls"_s);
    static const int month = column(Exchange::FileKind::Charges, u"Mes"_s);
    static const int dezVlad = column(Exchange::FileKind::Charges, u"DezVladID"_s);
    const qint64 lineCode = row.values[code].isNull() ? 0 : row.values[code].toLongLong();
    const QString lineAccount = row.values[account].toString();
    const auto it = m_byKey.constFind(MatchKey{lineCode, SameText::key(lineAccount)});
    if (it == m_byKey.cend())
        return -1;
    // The import ties a line to its payer on the stored values, and a NULL ties nothing:
    // a line the import would leave out is left out here too.
    const PayerDigest& payer = m_digest.payers[size_t(*it)];
    const QVariant& lineMonth = row.values[month];
    const QVariant& lineOwner = row.values[dezVlad];
    if (lineAccount != payer.account || lineMonth.isNull() || lineMonth.toDate() != payer.month ||
        lineOwner.isNull() || payer.dezVlad == Missing || lineOwner.toLongLong() != payer.dezVlad)
        return -1;
    return *it;
}

void FileRead::detailLine(Exchange::FileKind kind, qint64 n, const Exchange::ParsedRow& row)
{
    static const int service = column(Exchange::FileKind::Charges, u"ServiceID"_s);
    static const int tariff = column(Exchange::FileKind::Charges, u"Tariff"_s);
    static const int volume = column(Exchange::FileKind::Charges, u"Volume"_s);
    static const int sum = column(Exchange::FileKind::Charges, u"SummaService"_s);
    const int payer = payerOf(row);
    if (payer < 0) {
        m_digest.problems.push_back(
            {int(kind), n, u"Строка не относится ни к одному плательщику файла I"_s});
        return;
    }
    if (kind == Exchange::FileKind::Persons) {
        ++m_digest.payers[size_t(payer)].persons;
        return;
    }
    m_digest.charges.push_back(
        {payer, qint32(row.values[service].isNull() ? 0 : row.values[service].toLongLong()),
         number(row.values[tariff]), number(row.values[volume]), number(row.values[sum])});
}

} // namespace

void Digest::finish()
{
    std::stable_sort(charges.begin(), charges.end(),
                     [](const ChargeDigest& a, const ChargeDigest& b) {
                         return a.payer != b.payer ? a.payer < b.payer : a.service < b.service;
                     });
    size_t kept = 0;
    for (size_t i = 0; i < charges.size(); ++i) {
        const ChargeDigest& charge = charges[i];
        if (kept > 0 && charges[kept - 1].payer == charge.payer &&
            charges[kept - 1].service == charge.service) {
            // Two lines of one service (a recalculation beside the month's charge): their
            // volumes and sums add up; the higher tariff stands for both.
            ChargeDigest& merged = charges[kept - 1];
            merged.volume = addNumbers(merged.volume, charge.volume);
            merged.sum = addNumbers(merged.sum, charge.sum);
            if (charge.tariff != Missing &&
                (merged.tariff == Missing || charge.tariff > merged.tariff))
                merged.tariff = charge.tariff;
            continue;
        }
        charges[kept++] = charge;
    }
    charges.resize(kept);
    charges.shrink_to_fit();
    for (PayerDigest& payer : payers)
        payer.chargeCount = 0;
    for (size_t i = 0; i < charges.size(); ++i) {
        PayerDigest& payer = payers[size_t(charges[i].payer)];
        if (payer.chargeCount++ == 0)
            payer.firstCharge = qint32(i);
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const LineProblem& a, const LineProblem& b) {
                         return a.file != b.file ? a.file < b.file : a.line < b.line;
                     });
}

std::optional<Digest> readFiles(const std::array<QString, 3>& paths, const ReadProgress& progress,
                                QString* error)
{
    FileRead read(progress);
    if (!read.read(paths, error))
        return std::nullopt;
    return read.take();
}

namespace {

const QString PayersSql = uR"(SELECT T1_ID, NumT1, ENumlsID, Numls, Name1, Name2, Name3, Mes,
DezVladID, DezID, SummaFull, SummaWOBenefit, SummaFullReg, SummaWOBenefitReg, SquareTotal,
SquareLive
FROM SvedPotreb_T1
ORDER BY T1_ID)"_s;

const QString ChargesSql = uR"(SELECT T1_ID, ServiceID, Tariff, Volume, SummaService
FROM SvedNach_T2)"_s;

const QString PersonsSql = uR"(SELECT T1_ID, COUNT(*)
FROM SvedPotrebRelations_T3
GROUP BY T1_ID)"_s;

qint64 columnNumber(const SqliteStatement& row, int column)
{
    return row.isNull(column) ? Missing : row.int64(column);
}

QString columnText(const SqliteStatement& row, int column)
{
    return QString::fromUtf8(row.utf8(column));
}

bool failed(const SqliteStatement& statement, QString* error)
{
    if (!statement.isValid() || !statement.errorText().isEmpty()) {
        if (error)
            *error = u"Ошибка чтения данных: "_s + statement.errorText();
        return true;
    }
    return false;
}

} // namespace

std::optional<Digest> readWorking(Database& db, const ReadProgress& progress, QString* error)
{
    Digest digest;
    QHash<MatchKey, int> byKey;
    QHash<qint64, int> byId;
    StatementStamp stamp;
    const auto tell = [&](int file, qint64 rows) {
        if (progress.linesRead)
            progress.linesRead(file, rows);
        return !(progress.cancelled && progress.cancelled());
    };

    SqliteStatement payers(db, PayersSql);
    qint64 rows = 0;
    while (payers.isValid() && payers.next()) {
        PayerDigest payer;
        payer.code = payers.isNull(2) ? 0 : payers.int64(2);
        payer.account = columnText(payers, 3);
        payer.accountKey = SameText::key(payer.account);
        payer.name = fullName(columnText(payers, 4), columnText(payers, 5), columnText(payers, 6));
        payer.month = Format::dateFromVariant(payers.value(7));
        payer.dezVlad = columnNumber(payers, 8);
        for (int i = 0; i < int(PayerValue::Count); ++i)
            payer.values[size_t(i)] = columnNumber(payers, 10 + i);
        payer.number = qint32(payers.isNull(1) ? 0 : payers.int64(1));
        stamp.note(payer.month, payers.value(9));
        const int index = int(digest.payers.size());
        byId.insert(payers.int64(0), index);
        if (const auto it = byKey.constFind(MatchKey{payer.code, payer.accountKey});
            it != byKey.cend()) {
            payer.duplicate = true;
            digest.payers[size_t(*it)].duplicate = true;
        } else {
            byKey.insert(MatchKey{payer.code, payer.accountKey}, index);
        }
        digest.payers.push_back(std::move(payer));
        if (++rows % ProgressEvery == 0 && !tell(1, rows))
            return std::nullopt;
    }
    if (failed(payers, error))
        return std::nullopt;
    tell(1, rows);

    SqliteStatement charges(db, ChargesSql);
    rows = 0;
    while (charges.isValid() && charges.next()) {
        const auto it = byId.constFind(charges.int64(0));
        if (it != byId.cend())
            digest.charges.push_back({*it, qint32(charges.isNull(1) ? 0 : charges.int64(1)),
                                      columnNumber(charges, 2), columnNumber(charges, 3),
                                      columnNumber(charges, 4)});
        if (++rows % ProgressEvery == 0 && !tell(2, rows))
            return std::nullopt;
    }
    if (failed(charges, error))
        return std::nullopt;
    tell(2, rows);

    SqliteStatement persons(db, PersonsSql);
    rows = 0;
    while (persons.isValid() && persons.next()) {
        const auto it = byId.constFind(persons.int64(0));
        if (it != byId.cend())
            digest.payers[size_t(*it)].persons = qint32(persons.int64(1));
        rows += persons.int64(1);
    }
    if (failed(persons, error))
        return std::nullopt;
    tell(3, rows);

    stamp.apply(digest);
    digest.finish();
    return digest;
}

QHash<qint32, QString> serviceNames(Database& db)
{
    QHash<qint32, QString> names;
    SqliteStatement query(db, u"SELECT ServiceID, ServiceName FROM Sprav_Services "
                              "ORDER BY ServiceID, ServiceTotalID"_s);
    while (query.isValid() && query.next()) {
        if (!query.isNull(0) && !names.contains(qint32(query.int64(0))))
            names.insert(qint32(query.int64(0)), QString::fromUtf8(query.utf8(1)).trimmed());
    }
    return names;
}

QString organisationName(Database& db, const QVariant& dezId)
{
    if (dezId.isNull())
        return {};
    SqliteStatement query(db, u"SELECT DezName FROM Sprav_Dez WHERE DezID = ?1"_s);
    if (!query.isValid())
        return {};
    query.bindInt64(1, dezId.toLongLong());
    return query.next() ? QString::fromUtf8(query.utf8(0)).trimmed() : QString();
}

} // namespace Compare
