#include "StatementDigest.h"

#include "CodePage.h"
#include "CommonFnc.h"
#include "Database.h"
#include "ExchangeFormat.h"
#include "Format.h"
#include "Importer.h"
#include "SameText.h"
#include "ScratchFolder.h"
#include "SqliteStatement.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <span>

using namespace Qt::Literals::StringLiterals;

namespace Compare {

namespace {

// Lines between two progress reports and cancel checks; each file also reports its final count.
constexpr qint64 ProgressEvery = 10000;
/// Charge lines stored by one run of an INSERT (see BatchInsert).
constexpr int RowsPerInsert = 64;

// A NULL becomes Missing, so an empty field stays distinct from a real 0.
qint64 number(const QVariant& value)
{
    return value.isNull() ? Missing : value.toLongLong();
}

// simplified() trims and collapses runs of blanks, so an empty middle part leaves one blank and
// three empty parts give an empty name.
QString fullName(const QString& name1, const QString& name2, const QString& name3)
{
    return QString(name1 + u' ' + name2 + u' ' + name3).simplified();
}

// Missing is stored as SQL NULL, which columnNumber turns back into Missing.
void bindNumber(SqliteStatement& statement, int index, qint64 value)
{
    if (value == Missing)
        statement.bindNull(index);
    else
        statement.bindInt64(index, value);
}

/// Tallies what every payer line carries, to tell the statement's month and organisation.
class StatementStamp
{
public:
    // Only valid months are counted, by Julian day. The first line's organisation is kept, and any
    // later differing one marks the statement mixed for good.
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
    // Picks the most frequent month, ties going to the earliest day: counts {November: 3,
    // December: 3} give November. No valid month gives an invalid date, and mixed organisations
    // give a null organisation.
    void apply(MonthStamp& stamp) const
    {
        qint64 best = 0;
        int bestCount = 0;
        for (auto it = m_months.cbegin(); it != m_months.cend(); ++it) {
            if (it.value() > bestCount || (it.value() == bestCount && it.key() < best)) {
                best = it.key();
                bestCount = it.value();
            }
        }
        stamp.month = bestCount > 0 ? QDate::fromJulianDay(best) : QDate();
        stamp.organisation = m_mixed ? QVariant() : m_organisation;
    }

private:
    QHash<qint64, int> m_months;
    QVariant m_organisation;
    bool m_first = true;
    bool m_mixed = false;
};

/// One payer as a month's read hands it to MonthWriter.
struct PayerRow
{
    // The line number of file I, or T1_ID from the working database; it is the payer table's
    // primary key and what charge rows point to.
    qint64 id = 0;
    qint64 code = 0; ///< ENumlsID (0 when empty)
    QString account; ///< Numls as the file or the table holds it
    QString name;    ///< "Name1 Name2 Name3", blanks collapsed
    QDate month;
    qint64 dezVlad = Missing;
    // Indexed by PayerValue: the four sums, then total and living area, as payerLine fills them.
    std::array<qint64, size_t(PayerValue::Count)> values{};
    // NumT1; when read from files it is the line number, like id.
    qint64 number = 0; ///< NumT1
};

/// The first payer of a month with a code and account, as a line of file II or III is
/// tied to it.
struct FoundPayer
{
    // False when no payer with that code and account key has been stored.
    bool found = false;
    qint64 id = 0;
    QString account;
    QDate month;
    qint64 dezVlad = Missing;
};

/// Writes one month into the temporary database: payers as they come, charge lines in
/// batches, persons counted per run of lines of one payer. Everything inside one
/// transaction, committed by finish().
class MonthWriter
{
public:
    // The month chooses the p_ or c_ tables the statements below are built on.
    MonthWriter(Database& store, Month month)
        : m_store(store)
        , m_payerTable(MonthPair::payerTable(month))
        , m_chargeTable(MonthPair::chargeTable(month))
    {}

    // Every statement must compile before the transaction begins, so a failure here leaves no
    // transaction open. The transaction stays open until finish(), and the caller must roll it
    // back if any later step fails.
    bool prepare(QString* error)
    {
        m_insertPayer = std::make_unique<SqliteStatement>(
            m_store, u"INSERT INTO "_s + m_payerTable +
                         u" (id, code, akey, account, name, month, dezvlad, v0, v1, v2, v3, v4, "
                         "v5, number, duplicate) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                         "?10, ?11, ?12, ?13, ?14, ?15)"_s);
        // The lowest id is the payer stored first, which every later line with that key is tied
        // to.
        m_find = std::make_unique<SqliteStatement>(
            m_store, u"SELECT id, account, month, dezvlad, duplicate FROM "_s + m_payerTable +
                         u" WHERE code = ?1 AND akey = ?2 ORDER BY id LIMIT 1"_s);
        m_markDuplicate = std::make_unique<SqliteStatement>(
            m_store, u"UPDATE "_s + m_payerTable + u" SET duplicate = 1 WHERE id = ?1"_s);
        m_addPersons = std::make_unique<SqliteStatement>(
            m_store, u"UPDATE "_s + m_payerTable + u" SET persons = persons + ?2 WHERE id = ?1"_s);
        // Each INSERT carries up to 64 rows, and each row binds its six columns after an offset
        // (see flushCharges).
        m_insertCharges = std::make_unique<BatchInsert>(
            m_store, m_chargeTable,
            QStringList{u"payer"_s, u"service"_s, u"line"_s, u"tariff"_s, u"volume"_s, u"sum"_s},
            std::vector<int>{1, 2, 3, 4, 5, 6}, RowsPerInsert);
        for (const SqliteStatement* s :
             {m_insertPayer.get(), m_find.get(), m_markDuplicate.get(), m_addPersons.get()}) {
            if (!s->isValid())
                return fail(s->errorText(), error);
        }
        if (!m_insertCharges->isValid())
            return fail(m_insertCharges->errorText(), error);
        if (!m_store.beginTransaction())
            return fail(m_store.errorString(), error);
        m_charges.reserve(RowsPerInsert);
        return true;
    }

    /// Stores a payer; one that shares code and account with a payer stored before marks
    /// both as duplicates.
    bool addPayer(const PayerRow& payer, QString* error)
    {
        // The account key ignores case and surrounding blanks; it fills akey, the indexed column
        // that find() matches on.
        const QString key = SameText::key(payer.account);
        // Goes through the kept answer, so a run of lines with one code and account costs one
        // query.
        const FoundPayer& earlier = find(payer.code, payer.account, key);
        if (!m_find->errorText().isEmpty())
            return fail(m_find->errorText(), error);
        // Only the first repeat of a key marks the earlier payer: with three payers sharing a key,
        // the second marks the first and itself, while the third marks only itself, because the
        // kept answer already says duplicate.
        if (earlier.found && !m_earlierDuplicate) {
            m_markDuplicate->bindInt64(1, earlier.id);
            if (!m_markDuplicate->exec())
                return fail(m_markDuplicate->errorText(), error);
        }
        SqliteStatement& s = *m_insertPayer;
        s.bindInt64(1, payer.id);
        s.bindInt64(2, payer.code);
        s.bindText(3, key);
        s.bindText(4, payer.account);
        s.bindText(5, payer.name);
        // The month is stored as a Julian day, or NULL when the line has none.
        bindNumber(s, 6, payer.month.isValid() ? payer.month.toJulianDay() : Missing);
        bindNumber(s, 7, payer.dezVlad);
        for (size_t i = 0; i < payer.values.size(); ++i)
            bindNumber(s, 8 + int(i), payer.values[i]);
        s.bindInt64(14, payer.number);
        // A payer whose key was already stored is a duplicate from its first row.
        s.bindInt64(15, earlier.found ? 1 : 0);
        if (!s.exec())
            return fail(s.errorText(), error);
        // The answer kept for this code and account now names the payer just stored, or a
        // key already marked a duplicate.
        if (earlier.found) {
            // The kept answer stays the first payer, now known to be a duplicate, so later repeats
            // skip the update.
            m_earlierDuplicate = true;
        } else {
            // Keeps the new payer as the answer for its own code and account text, which find()
            // set just before.
            m_last = FoundPayer{true, payer.id, payer.account, payer.month, payer.dezVlad};
            m_earlierDuplicate = false;
        }
        return true;
    }

    /// The first payer stored with this code and account as the operator sees it. Lines of
    /// one payer mostly follow each other, so the last answer is kept for the next line.
    const FoundPayer& find(qint64 code, const QString& account, const QString& key = {})
    {
        // The kept answer is reused only when code and account text are identical; an account
        // differing in case misses here and reaches the same row through the key.
        if (m_cached && code == m_lastCode && account == m_lastAccount)
            return m_last;
        m_lastCode = code;
        m_lastAccount = account;
        m_cached = true;
        // Cleared before the query, so a miss leaves found false and the duplicate flag off.
        m_last = FoundPayer();
        m_earlierDuplicate = false;
        SqliteStatement& s = *m_find;
        s.reset();
        s.bindInt64(1, code);
        // addPayer passes the key it already computed; the default null key means it is computed
        // here.
        s.bindText(2, key.isNull() ? SameText::key(account) : key);
        if (s.next()) {
            m_last.found = true;
            m_last.id = s.int64(0);
            m_last.account = QString::fromUtf8(s.utf8(1));
            m_last.month = s.isNull(2) ? QDate() : QDate::fromJulianDay(s.int64(2));
            m_last.dezVlad = s.isNull(3) ? Missing : s.int64(3);
            // Tells addPayer that this key was already marked, so it does not mark it again.
            m_earlierDuplicate = s.int64(4) != 0;
        }
        // Reset again after reading, so the statement holds no row while the transaction goes on.
        s.reset();
        return m_last;
    }
    // The running line number makes each charge row's key unique, even for one service charged
    // twice to a payer. Rows wait in m_charges until 64 have gathered.
    bool addCharge(qint64 payer, qint64 service, qint64 tariff, qint64 volume, qint64 sum,
                   QString* error)
    {
        m_charges.push_back({payer, service, ++m_chargeLines, tariff, volume, sum});
        if (m_charges.size() < size_t(RowsPerInsert))
            return true;
        return flushCharges(error);
    }

    // Counts are summed while the payer stays the same and written as one UPDATE when it changes;
    // file III adds 1 per line, the working database a whole group's count. Because the update
    // adds to persons, a payer whose lines come in several runs still ends with their total.
    bool addPersons(qint64 payer, qint64 count, QString* error)
    {
        if (payer != m_personsPayer && m_personsCount > 0 && !flushPersons(error))
            return false;
        m_personsPayer = payer;
        m_personsCount += count;
        return true;
    }

    // The last partial batch and the pending persons are written before the statements are
    // released and the transaction is committed.
    bool finish(QString* error)
    {
        if (!flushCharges(error) || (m_personsCount > 0 && !flushPersons(error)))
            return false;
        m_insertPayer.reset();
        m_find.reset();
        m_markDuplicate.reset();
        m_addPersons.reset();
        m_insertCharges.reset();
        if (!m_store.commit())
            return fail(m_store.errorString(), error);
        return true;
    }

private:
    struct ChargeRow
    {
        qint64 payer, service, line, tariff, volume, sum;
    };

    // Prefixes the database's message so the operator sees that the scratch database failed.
    bool fail(const QString& why, QString* error)
    {
        if (error)
            *error = u"Ошибка записи во временную базу сравнения: "_s + why;
        return false;
    }

    // store() binds every buffered row at its own offset within the multi-row INSERT. The buffer
    // is emptied whatever the outcome.
    bool flushCharges(QString* error)
    {
        if (m_charges.empty())
            return true;
        const bool stored = m_insertCharges->store(
            m_charges.size(),
            [this](SqliteStatement& s, int base, size_t row) {
                const ChargeRow& c = m_charges[row];
                s.bindInt64(base + 1, c.payer);
                s.bindInt64(base + 2, c.service);
                s.bindInt64(base + 3, c.line);
                bindNumber(s, base + 4, c.tariff);
                bindNumber(s, base + 5, c.volume);
                bindNumber(s, base + 6, c.sum);
            },
            [](size_t) { return false; }, [](size_t) {});
        m_charges.clear();
        return stored || fail(m_insertCharges->errorText(), error);
    }

    // The count is cleared before the update runs, so a failed update is not retried by finish().
    bool flushPersons(QString* error)
    {
        m_addPersons->bindInt64(1, m_personsPayer);
        m_addPersons->bindInt64(2, m_personsCount);
        m_personsCount = 0;
        return m_addPersons->exec() || fail(m_addPersons->errorText(), error);
    }

    Database& m_store;
    QString m_payerTable;
    QString m_chargeTable;
    std::unique_ptr<SqliteStatement> m_insertPayer;
    std::unique_ptr<SqliteStatement> m_find;
    std::unique_ptr<SqliteStatement> m_markDuplicate;
    std::unique_ptr<SqliteStatement> m_addPersons;
    std::unique_ptr<BatchInsert> m_insertCharges;
    std::vector<ChargeRow> m_charges;
    // Numbers charge lines across the whole month, starting at 1.
    qint64 m_chargeLines = 0;
    // The payer whose persons are being summed; meaningful only while m_personsCount is above 0.
    qint64 m_personsPayer = 0;
    qint64 m_personsCount = 0;
    // False until the first find(), so the first lookup always queries.
    bool m_cached = false;
    qint64 m_lastCode = 0;
    QString m_lastAccount;
    FoundPayer m_last;
    /// The kept answer is already marked a duplicate.
    bool m_earlierDuplicate = false;
};

// The field's position in a parsed row of that kind, or -1 when the kind has no such column.
int column(Exchange::FileKind kind, const QString& name)
{
    return int(Exchange::scratchColumns(kind).indexOf(name));
}

/// A month read line by line from its files into the temporary database.
class FileRead
{
public:
    // Holds references only: the writer, the stamp and the progress must outlive the read.
    FileRead(MonthWriter& writer, MonthStamp& stamp, const ReadProgress& progress)
        : m_writer(writer)
        , m_stamp(stamp)
        , m_progress(progress)
    {}

    bool read(const std::array<QString, 3>& paths, QString* error);

private:
    bool readFile(Exchange::FileKind kind, const QString& path, QString* error);
    bool payerLine(qint64 n, const Exchange::ParsedRow& row, QString* error);
    /// The payer a line of file II or III belongs to, or -1.
    qint64 payerOf(const Exchange::ParsedRow& row);
    bool detailLine(Exchange::FileKind kind, qint64 n, const Exchange::ParsedRow& row,
                    QString* error);

    MonthWriter& m_writer;
    MonthStamp& m_stamp;
    const ReadProgress& m_progress;
    StatementStamp m_tally;
};

// The files are checked in order and the first fault is the one reported.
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
            // Only the start of the file is sampled; anything not taken for code page 866 is
            // refused with a message naming the guess.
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
    // The earlier read's problems go only once all three files have passed the checks.
    m_stamp.problems.clear();
    if (!m_writer.prepare(error))
        return false;
    const Exchange::FileKind kinds[] = {Exchange::FileKind::Payers, Exchange::FileKind::Charges,
                                        Exchange::FileKind::Persons};
    for (size_t i = 0; i < 3; ++i) {
        if (!readFile(kinds[i], paths[i], error))
            return false;
    }
    if (!m_writer.finish(error))
        return false;
    // The stamp's month and organisation change only after the month is committed.
    m_tally.apply(m_stamp);
    return true;
}

// n counts lines from 1 across the file; it names the line in problems and, for file I, becomes
// the payer's id.
bool FileRead::readFile(Exchange::FileKind kind, const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"Не удалось открыть файл\r\n"_s + path + u"\r\n"_s + file.errorString();
        return false;
    }
    // The kind's number names the file in problems and progress reports.
    const int fileNumber = int(kind);
    qint64 n = 0;
    try {
        Exchange::ParsedLineReader reader(kind, &file);
        for (std::span<Exchange::ParsedRow> rows = reader.nextBatch(); !rows.empty();
             rows = reader.nextBatch()) {
            for (const Exchange::ParsedRow& row : rows) {
                ++n;
                // A field that failed to parse is reported, but the line is still stored with what
                // was read.
                for (const QString& title : row.failedTitles)
                    m_stamp.problems.push_back(
                        {fileNumber, n, u"Ошибка формата поля \""_s + title + u'"'});
                const bool stored = kind == Exchange::FileKind::Payers
                                        ? payerLine(n, row, error)
                                        : detailLine(kind, n, row, error);
                if (!stored)
                    return false;
                // A cancel returns false without setting error, and the caller rolls back.
                if (n % ProgressEvery == 0) {
                    if (m_progress.linesRead)
                        m_progress.linesRead(fileNumber, n);
                    if (m_progress.cancelled && m_progress.cancelled())
                        return false;
                }
            }
        }
        // A read failure ends the loop like the end of the file, so it is checked after the loop.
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

// The column positions are looked up once, on the first call.
bool FileRead::payerLine(qint64 n, const Exchange::ParsedRow& row, QString* error)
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
    // Same order as PayerRow::values: the four sums, then the two areas.
    static const std::array<int, size_t(PayerValue::Count)> values = {
        column(FileKind::Payers, u"SummaFull"_s),
        column(FileKind::Payers, u"SummaWOBenefit"_s),
        column(FileKind::Payers, u"SummaFullReg"_s),
        column(FileKind::Payers, u"SummaWOBenefitReg"_s),
        column(FileKind::Payers, u"SquareTotal"_s),
        column(FileKind::Payers, u"SquareLive"_s)};

    PayerRow payer;
    // The line number serves as both the payer's id and its NumT1.
    payer.id = n;
    // An empty code becomes 0, as payers are matched with empty code 0.
    payer.code = row.values[code].isNull() ? 0 : row.values[code].toLongLong();
    payer.account = row.values[account].toString();
    payer.name = fullName(row.values[name1].toString(), row.values[name2].toString(),
                          row.values[name3].toString());
    payer.month = row.values[month].toDate();
    payer.dezVlad = number(row.values[dezVlad]);
    for (size_t i = 0; i < values.size(); ++i)
        payer.values[i] = number(row.values[values[i]]);
    payer.number = n;
    // Every payer line counts toward the statement's month and organisation.
    m_tally.note(payer.month, row.values[dez]);
    return m_writer.addPayer(payer, error);
}

qint64 FileRead::payerOf(const Exchange::ParsedRow& row)
{
    // Both files II and III name the payer's columns alike.
    static const int code = column(Exchange::FileKind::Charges, u"ENumlsID"_s);
    static const int account = column(Exchange::FileKind::Charges, u"Numls"_s);
    static const int month = column(Exchange::FileKind::Charges, u"Mes"_s);
    static const int dezVlad = column(Exchange::FileKind::Charges, u"DezVladID"_s);
    // An empty code is 0 here too, so it finds payers stored with code 0.
    const qint64 lineCode = row.values[code].isNull() ? 0 : row.values[code].toLongLong();
    const QString lineAccount = row.values[account].toString();
    // Finds the earliest payer with this code and account key, which for a duplicate key is the
    // first of them.
    const FoundPayer& payer = m_writer.find(lineCode, lineAccount);
    if (!payer.found)
        return -1;
    // The import ties a line to its payer on the stored values, and a NULL ties nothing:
    // a line the import would leave out is left out here too.
    const QVariant& lineMonth = row.values[month];
    const QVariant& lineOwner = row.values[dezVlad];
    // The account text must match exactly, not only by key: a line whose account differs from the
    // payer's in case alone finds the payer but is left out. Month and DezVladID must be present
    // on both sides and equal.
    if (lineAccount != payer.account || lineMonth.isNull() || lineMonth.toDate() != payer.month ||
        lineOwner.isNull() || payer.dezVlad == Missing || lineOwner.toLongLong() != payer.dezVlad)
        return -1;
    return payer.id;
}

// Serves both file II and file III; only charge lines use the service, tariff, volume and sum
// columns.
bool FileRead::detailLine(Exchange::FileKind kind, qint64 n, const Exchange::ParsedRow& row,
                          QString* error)
{
    static const int service = column(Exchange::FileKind::Charges, u"ServiceID"_s);
    static const int tariff = column(Exchange::FileKind::Charges, u"Tariff"_s);
    static const int volume = column(Exchange::FileKind::Charges, u"Volume"_s);
    static const int sum = column(Exchange::FileKind::Charges, u"SummaService"_s);
    const qint64 payer = payerOf(row);
    // A line tied to no payer is recorded as a problem and the read goes on.
    if (payer < 0) {
        m_stamp.problems.push_back(
            {int(kind), n, u"Строка не относится ни к одному плательщику файла I"_s});
        return true;
    }
    if (kind == Exchange::FileKind::Persons)
        return m_writer.addPersons(payer, 1, error);
    // The service is stored as a 32-bit value; an empty service becomes 0.
    return m_writer.addCharge(
        payer, qint32(row.values[service].isNull() ? 0 : row.values[service].toLongLong()),
        number(row.values[tariff]), number(row.values[volume]), number(row.values[sum]), error);
}

// Ordered by T1_ID, so ids ascend and the payer stored first for a key has the lowest id, as with
// files.
const QString PayersSql = uR"(SELECT T1_ID, NumT1, ENumlsID, Numls, Name1, Name2, Name3, Mes,
DezVladID, DezID, SummaFull, SummaWOBenefit, SummaFullReg, SummaWOBenefitReg, SquareTotal,
SquareLive
FROM SvedPotreb_T1
ORDER BY T1_ID)"_s;

const QString ChargesSql = uR"(SELECT T1_ID, ServiceID, Tariff, Volume, SummaService
FROM SvedNach_T2)"_s;

// One row per payer with its number of persons lines.
const QString PersonsSql = uR"(SELECT T1_ID, COUNT(*)
FROM SvedPotrebRelations_T3
GROUP BY T1_ID)"_s;

// Reads a text column as UTF-8.
QString columnText(const SqliteStatement& row, int column)
{
    return QString::fromUtf8(row.utf8(column));
}

// Covers both a statement that never compiled and one that failed while stepping; the caller stops
// on true.
bool failed(const SqliteStatement& statement, QString* error)
{
    if (!statement.isValid() || !statement.errorText().isEmpty()) {
        if (error)
            *error = u"Ошибка чтения данных: "_s + statement.errorText();
        return true;
    }
    return false;
}

// %1 is the month's prefix. The (code, akey) index serves MonthWriter's lookups.
const char* const Schema[] = {
    "CREATE TABLE %1_payer (id INTEGER PRIMARY KEY, code INTEGER NOT NULL, akey TEXT NOT NULL, "
    "account TEXT, name TEXT, month INTEGER, dezvlad INTEGER, v0 INTEGER, v1 INTEGER, "
    "v2 INTEGER, v3 INTEGER, v4 INTEGER, v5 INTEGER, persons INTEGER NOT NULL DEFAULT 0, "
    "number INTEGER NOT NULL, duplicate INTEGER NOT NULL)",
    "CREATE INDEX %1_payer_key ON %1_payer (code, akey)",
    // Clustered by payer and service: a payer's charges are one range, in service order.
    "CREATE TABLE %1_charge (payer INTEGER NOT NULL, service INTEGER NOT NULL, "
    "line INTEGER NOT NULL, tariff INTEGER, volume INTEGER, sum INTEGER, "
    "PRIMARY KEY (payer, service, line)) WITHOUT ROWID",
};

} // namespace

// NULL reads back as Missing, the inverse of bindNumber.
qint64 columnNumber(const SqliteStatement& row, int column)
{
    return row.isNull(column) ? Missing : row.int64(column);
}

MonthPair::MonthPair() = default;

// The database closes before its folder goes.
MonthPair::~MonthPair()
{
    // The database closes before its folder goes.
    m_db.reset();
    m_dir.reset();
}

// On any failure the database and folder are both dropped, so the pair holds nothing half made.
bool MonthPair::open(QString* error)
{
    // What a run killed midway left (the database may be hundreds of megabytes) goes first.
    m_dir = std::make_unique<ScratchFolder>(u"orbelon-compare-"_s);
    const auto fail = [&](const QString& why) {
        if (error)
            *error = u"Не удалось создать временную базу сравнения: "_s + why;
        m_db.reset();
        m_dir.reset();
        return false;
    };
    if (!m_dir->isValid())
        return fail(m_dir->errorString());
    const QString path = m_dir->filePath(u"compare.db"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.close();
    m_db = std::make_unique<Database>();
    if (!m_db->open(path))
        return fail(m_db->errorString());
    // A scratch file of this run only: nothing to recover after a crash. The page cache is
    // bounded, so a long statement costs disk, not memory.
    for (const char* pragma : {"PRAGMA journal_mode = OFF", "PRAGMA synchronous = OFF",
                               "PRAGMA cache_size = -8192", "PRAGMA temp_store = FILE"}) {
        if (!m_db->execute(QString::fromLatin1(pragma)))
            return fail(m_db->errorString());
    }
    // Both months' tables are made up front: p_ for the previous month, c_ for the current.
    for (const QString& prefix : {u"p"_s, u"c"_s}) {
        for (const char* sql : Schema) {
            if (!m_db->execute(QString::fromLatin1(sql).arg(prefix)))
                return fail(m_db->errorString());
        }
    }
    return true;
}

// Previous maps to the p_ tables and any other month to the c_ tables.
QString MonthPair::payerTable(Month month)
{
    return month == Month::Previous ? u"p_payer"_s : u"c_payer"_s;
}

QString MonthPair::chargeTable(Month month)
{
    return month == Month::Previous ? u"p_charge"_s : u"c_charge"_s;
}

// The writer's transaction may be open when reading fails, so it is rolled back here, leaving the
// month's tables as they were.
bool MonthPair::readFiles(Month month, const std::array<QString, 3>& paths,
                          const ReadProgress& progress, QString* error)
{
    MonthWriter writer(*m_db, month);
    FileRead read(writer, stamp(month), progress);
    if (read.read(paths, error))
        return true;
    if (m_db->inTransaction())
        m_db->rollback();
    return false;
}

// Fills the current month from the working database's three tables, following the same writer
// steps as a file read.
bool MonthPair::readWorking(Database& db, const ReadProgress& progress, QString* error)
{
    MonthStamp& monthStamp = stamp(Month::Current);
    monthStamp.problems.clear();
    MonthWriter writer(*m_db, Month::Current);
    StatementStamp tally;
    // Reports progress and returns false once the operator cancels.
    const auto tell = [&](int file, qint64 rows) {
        if (progress.linesRead)
            progress.linesRead(file, rows);
        return !(progress.cancelled && progress.cancelled());
    };
    const auto run = [&]() -> bool {
        if (!writer.prepare(error))
            return false;
        SqliteStatement payers(db, PayersSql);
        qint64 rows = 0;
        // The loop ends on an invalid statement or the last row; failed() then tells which.
        while (payers.isValid() && payers.next()) {
            PayerRow payer;
            payer.id = payers.int64(0);
            payer.code = payers.isNull(2) ? 0 : payers.int64(2);
            payer.account = columnText(payers, 3);
            payer.name =
                fullName(columnText(payers, 4), columnText(payers, 5), columnText(payers, 6));
            payer.month = Format::dateFromVariant(payers.value(7));
            payer.dezVlad = columnNumber(payers, 8);
            for (int i = 0; i < int(PayerValue::Count); ++i)
                payer.values[size_t(i)] = columnNumber(payers, 10 + i);
            // A missing NumT1 becomes 0, as a finding's number of 0 means no record to open.
            payer.number = payers.isNull(1) ? 0 : payers.int64(1);
            tally.note(payer.month, payers.value(9));
            if (!writer.addPayer(payer, error))
                return false;
            // Payers are reported as file 1, charges as 2 and persons as 3, like the files.
            if (++rows % ProgressEvery == 0 && !tell(1, rows))
                return false;
        }
        if (failed(payers, error))
            return false;
        tell(1, rows);

        // A charge of no payer is left where the comparison never looks.
        SqliteStatement charges(db, ChargesSql);
        rows = 0;
        while (charges.isValid() && charges.next()) {
            // T1_ID is taken as the payer id unchecked.
            if (!writer.addCharge(charges.int64(0), charges.isNull(1) ? 0 : charges.int64(1),
                                  columnNumber(charges, 2), columnNumber(charges, 3),
                                  columnNumber(charges, 4), error))
                return false;
            if (++rows % ProgressEvery == 0 && !tell(2, rows))
                return false;
        }
        if (failed(charges, error))
            return false;
        tell(2, rows);

        SqliteStatement persons(db, PersonsSql);
        rows = 0;
        while (persons.isValid() && persons.next()) {
            if (!writer.addPersons(persons.int64(0), persons.int64(1), error))
                return false;
            // Progress counts persons lines, not groups.
            rows += persons.int64(1);
        }
        if (failed(persons, error))
            return false;
        tell(3, rows);
        return writer.finish(error);
    };
    // A failure or cancel rolls back whatever the writer had begun.
    if (!run()) {
        if (m_db->inTransaction())
            m_db->rollback();
        return false;
    }
    tally.apply(monthStamp);
    return true;
}

// For a service listed more than once, the row with the lowest ServiceTotalID names it; rows
// without a ServiceID are skipped.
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

// Empty when the statement has no single organisation, the query does not compile, or no row has
// that DezID.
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
