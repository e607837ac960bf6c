#include "Importer.h"

#include "CodePage.h"
#include "CommonFnc.h"
#include "Database.h"
#include "FileSet.h"
#include "Query.h"
#include "SqliteStatement.h"
#include "WorkingStatement.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>

#include <algorithm>
#include <memory>
#include <span>

using namespace Qt::Literals::StringLiterals;

namespace Exchange {

namespace {

constexpr qint64 ProgressEvery = 100;

QString openFailedMessage(const QString& path, const QString& reason)
{
    return u"Не удалось открыть файл\r\n"_s + path + u"\r\n"_s + reason;
}

/// A failure of the database itself (a full disk, an I/O error), told once for the run:
/// no line of the files is to blame.
QString databaseFailedMessage(const QString& reason)
{
    return u"Не удалось записать сведения в базу данных: "_s + reason +
           u"\r\nСведения не загружены."_s;
}

QString readFailedMessage(const QString& path, const QString& reason)
{
    return u"Ошибка чтения файла\r\n"_s + path + u"\r\n"_s + reason;
}

/// Rows stored by one run of an INSERT (see BatchInsert).
constexpr int RowsPerInsert = 64;

/// The scratch table's INSERT of a line: every column in order, from parameter 1 on.
std::unique_ptr<BatchInsert> scratchInsert(Database& db, FileKind kind)
{
    const QStringList& columns = scratchColumns(kind);
    std::vector<int> row(size_t(columns.size()));
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = int(i) + 1;
    return std::make_unique<BatchInsert>(db, scratchTable(kind), columns, std::move(row),
                                         RowsPerInsert);
}

const QString CheckNullSql = uR"(SELECT NumT1
FROM TMP_T1
WHERE  ENumlsID IS NULL
AND NUMLS IS NULL
ORDER BY NumT1)"_s;

// Lines that share organisation, month, payer code and account with another line. A
// line with any of them NULL shares nothing (NULL equals nothing); the count runs over
// one sort of the lines rather than comparing every line with every group.
const QString CheckDuplicatesSql = uR"(SELECT DISTINCT NumT1
FROM (
SELECT NumT1, COUNT(NumT1) OVER (PARTITION BY DezID, Mes, ENumlsID, Numls) AS C
FROM TMP_T1
WHERE DezID IS NOT NULL AND Mes IS NOT NULL AND ENumlsID IS NOT NULL AND Numls IS NOT NULL
)
WHERE C > 1
ORDER BY NumT1)"_s;

// NULL counts as an organisation of its own, as DISTINCT lists it.
const QString CheckOrganisationsSql = uR"(SELECT COUNT(*)
FROM (SELECT DISTINCT t1.DezID
FROM TMP_T1 t1))"_s;

// A charge line is in SvedNach_T2 once for every payer it belongs to, or in TMP_T2 when it
// belongs to none.
const QString CheckServicesSql = uR"(SELECT DISTINCT t2.NumT2, t2.ServiceID
FROM (SELECT NumT2, ServiceID FROM SvedNach_T2
UNION ALL
SELECT NumT2, ServiceID FROM TMP_T2) t2 LEFT JOIN Sprav_Services ss ON (t2.ServiceID = ss.ServiceID)
WHERE ss.ServiceID IS NULL
ORDER BY t2.NumT2)"_s;

const QString CopyPayersSql =
    uR"(INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, DateEdit, DezID, DezVladID, MO,
Name1, Name2, Name3, StreetID_BTI, HouseNum, StroenNum, KorpNum, FlatNum, ENumlsID, Numls, Mes,
TypeOwnID, TypeOccupancyID, PplCntReg, SquareTotal, SquareLive, TypeLockID, TypeStoveID,
SummaFull, SummaWOBenefit, SummaFullReg, SummaWOBenefitReg, ColMesDebts, HouseID_BTI, FlatID_BTI)
SELECT NumT1, NumT1, DateEdit, DezID, DezVladID, MO,
Name1, Name2, Name3, StreetID_BTI, HouseNum, StroenNum, KorpNum, FlatNum, ENumlsID, Numls, Mes,
TypeOwnID, TypeOccupancyID, PplCntReg, SquareTotal, SquareLive, TypeLockID, TypeStoveID,
SummaFull, SummaWOBenefit, SummaFullReg, SummaWOBenefitReg, ColMesDebts, HouseID_BTI, FlatID_BTI
FROM TMP_T1
WHERE  ENumlsID IS NOT NULL OR Numls IS NOT NULL)"_s;

// A charge or person line goes to every payer row with its key: two payers that share the
// key each get a copy, and a NULL in any key column matches nothing.
const QString PayersOfKeySql = uR"(SELECT T1_ID
FROM SvedPotreb_T1
WHERE ENumlsID = ?1 AND Numls = ?2 AND Mes = ?3 AND DezVladID = ?4)"_s;

/// Where the lines of file II or III go once their payer is known: the working table's
/// columns after T1_ID and the line's own key and number, filled from the scratch columns
/// of the same name.
struct DetailTable
{
    QString table;
    QString idColumn;
    QString numberColumn;
    QStringList columns;
};

const DetailTable& detailTable(FileKind kind)
{
    static const DetailTable charges{u"SvedNach_T2"_s,
                                     u"T2_ID"_s,
                                     u"NumT2"_s,
                                     {u"ServiceID"_s, u"PostID"_s, u"Volume"_s, u"Tariff"_s,
                                      u"SummaService"_s, u"SummaServiceWOBenefit"_s,
                                      u"SummaServiceReg"_s, u"SummaServiceWOBenefitReg"_s,
                                      u"TypeNachID"_s}};
    static const DetailTable persons{u"SvedPotrebRelations_T3"_s,
                                     u"T3_ID"_s,
                                     u"NumT3"_s,
                                     {u"NumberPeople"_s, u"Name1"_s, u"Name2"_s, u"Name3"_s,
                                      u"BirthDate"_s, u"Sex"_s, u"Relation"_s, u"RelationOwnID"_s,
                                      u"SquareShare"_s, u"TypeRegID"_s, u"DateRegStart"_s,
                                      u"DateRegEnd"_s, u"PrFactLiveID"_s, u"SNILS"_s}};
    return kind == FileKind::Charges ? charges : persons;
}

/// The working table's INSERT of a line for one payer: T1_ID (1), the line's number as its
/// own key and number (2), then the columns of the line (3 on).
std::unique_ptr<BatchInsert> detailInsert(Database& db, const DetailTable& detail)
{
    std::vector<int> row = {1, 2, 2};
    for (qsizetype i = 0; i < detail.columns.size(); ++i)
        row.push_back(int(i) + 3);
    const QStringList columns =
        QStringList{u"T1_ID"_s, detail.idColumn, detail.numberColumn} + detail.columns;
    return std::make_unique<BatchInsert>(db, detail.table, columns, std::move(row), RowsPerInsert);
}

const QString ClearCountsSql = u"DELETE\nFROM TMP_T1Count"_s;

// A payer without persons counts as one.
// A payer whose number is already right is not written again.
const QString SetPersonsSql =
    uR"(UPDATE SvedPotreb_T1 SET PplCntReg = max(1, ORBELON_PERSONS(T1_ID))
WHERE PplCntReg IS NOT max(1, ORBELON_PERSONS(T1_ID)))"_s;

const QString StreetSql = uR"(SELECT StreetID_BTI
FROM Sprav_Streets
WHERE StreetID = :StreetID)"_s;

bool runStatement(Database& db, const QString& sql)
{
    Query query(db, sql);
    if (!query.exec()) {
        db.setErrorString(sql.section(u'\n', 0, 1).simplified() + u": "_s + query.errorText());
        return false;
    }
    return true;
}

} // namespace

ImportListener::~ImportListener() = default;

void ImportListener::notice(const QString&) {}

/// One import: the state that lives from the first line to the last statement.
class Importer::Run
{
public:
    Run(Database& db, ImportListener& listener)
        : m_db(db)
        , m_listener(listener)
    {}

    ImportResult execute(const QStringList& paths);

private:
    bool countLines(const QStringList& paths);
    bool parseFile(FileKind kind, const QString& path);
    /// Puts line `n` in line for storing: into the scratch table, or for a line of file II
    /// or III with payers, into the working table once for each. False when the database
    /// failed.
    bool queueLine(FileKind kind, qint64 n, ParsedRow& parsed);
    /// Stores the queued rows, then tells what became of their lines, in line order. False
    /// when the database failed.
    bool storeQueued(FileKind kind);
    struct QueuedRow;
    bool storeRows(FileKind kind, BatchInsert& insert, std::vector<QueuedRow>& rows, bool detail);
    void noteService(const QVariant& service);
    void bindRow(SqliteStatement& insert, int base, const QueuedRow& row, bool detail);
    void tellQueued(FileKind kind);
    const std::vector<qint64>& payersOf(const ParsedRow& parsed);
    bool copyPayers();
    QVariant streetBtiCode(const QVariant& streetCode);
    void checkScratchTables();
    void recount();
    void countLoaded();
    void finishScratch();
    void renumberTypeOccupancy();

    void addError(int file, qint64 line, const QString& message)
    {
        ++m_result.errorCount;
        m_listener.errorAdded(file, line, message);
    }
    void stepDone()
    {
        ++m_step;
        m_listener.stepDone(std::min(m_step, ImportSteps));
    }

    Database& m_db;
    ImportListener& m_listener;
    ImportResult m_result;
    int m_step = 0;
    std::unique_ptr<Query> m_streetQuery;
    QHash<qint64, QVariant> m_streets;
    /// A line read and waiting for its rows to be stored. What the listener hears of it
    /// (its format errors, a refusal, the count of lines read) waits with it, so that the
    /// error rows come in line order whatever the order of storing.
    struct QueuedLine
    {
        qint64 number = 0;
        ParsedRow* parsed = nullptr; ///< the reader's until its batch is done with
        bool refused = false;
    };
    /// A row to store for a queued line (its index in m_queued); a working table's row
    /// names its payer.
    struct QueuedRow
    {
        int line = 0;
        qint64 payer = 0;
        bool stored = true; ///< false once refused or left out
    };
    std::vector<QueuedLine> m_queued;
    std::vector<QueuedRow> m_scratchRows;
    std::vector<QueuedRow> m_detailRows;
    std::unique_ptr<BatchInsert> m_scratchInsert;
    /// Lines of file II and III go straight to the working table of their payers.
    std::unique_ptr<SqliteStatement> m_payersOfKey;
    std::unique_ptr<BatchInsert> m_detailInsert;
    std::vector<int> m_detailSources;  ///< scratch column of each detail column
    std::array<int, 4> m_keySources{}; ///< scratch columns of ENumlsID, Numls, Mes, DezVladID
    /// The payers of the last key looked up: the lines of one payer follow each other.
    std::array<QVariant, 4> m_lastKey;
    std::vector<qint64> m_lastPayers;
    /// Persons stored for each payer (by T1_ID), for the recount.
    std::vector<qint32> m_personCounts;
    /// The services the stored charge lines name, each to be looked up once in the
    /// catalogue; a line without a service names none, but is itself a finding.
    WorkingStatement::NamedServices m_services;
    bool m_serviceMissing = false;
    /// Set when the database itself failed: the run stops there.
    QString m_databaseFailure;
};

ImportResult Importer::Run::execute(const QStringList& paths)
{
    const auto notOpened = [this](const QString& message) {
        m_listener.failure(message);
        m_result.outcome = ImportResult::Outcome::FileNotOpened;
        return m_result;
    };
    // A write into the files' folders that was stopped midway may have left a set of new
    // and old files under their names: the old set is put back before anything is read.
    QStringList folders;
    for (const QString& path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        if (folders.contains(folder))
            continue;
        folders << folder;
        const FileSet::Recovery recovery = FileSet::recoverFolder(folder);
        if (recovery.outcome == FileSet::Recovery::Outcome::Failed)
            return notOpened(
                u"Не удалось вернуть на место прежние файлы после прерванной записи:\r\n"_s +
                recovery.failure.path + u"\r\n"_s + recovery.failure.reason);
        if (const QString told = FileSet::recoveryMessage(recovery); !told.isEmpty())
            m_listener.notice(told);
    }
    // Nothing is touched while a file cannot even be opened, or is in another code page:
    // read as 866, every Russian letter of it would be garbled.
    for (const QString& path : paths) {
        if (const QString why = notAFileMessage(path); !why.isEmpty())
            return notOpened(why);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return notOpened(openFailedMessage(path, file.errorString()));
        if (const CodePage::Guess guess = CodePage::guess(file.read(CodePage::SampleBytes));
            guess != CodePage::Guess::Cp866)
            return notOpened(CodePage::wrongCodePageMessage(path, guess));
    }

    if (!clearScratchTables(m_db)) {
        m_listener.failure(scratchClearMessage());
        m_result.outcome = ImportResult::Outcome::ScratchNotCleared;
        return m_result;
    }
    if (!WorkingStatement::clearWorkingTables(m_db)) {
        m_listener.failure(u"Ошибка удаления записей."_s);
        m_result.outcome = ImportResult::Outcome::WorkingNotCleared;
        return m_result;
    }

    bool parsed = false;
    try {
        if (countLines(paths)) {
            // One transaction for the whole load: committing each insert would cost a disk
            // sync per line, and a run that stops midway leaves the working tables empty.
            Transaction tx(m_db);
            // The payers go into their working table first, so that each charge and person
            // line can go straight to the payers of its key as it is read.
            parsed = parseFile(FileKind::Payers, paths[0]) && copyPayers() &&
                     parseFile(FileKind::Charges, paths[1]) &&
                     parseFile(FileKind::Persons, paths[2]);
            if (parsed) {
                checkScratchTables();
                stepDone();
                recount();
                stepDone();
                // The lines are only in once they are committed; a full disk may show here.
                if (!m_databaseFailure.isEmpty()) {
                    parsed = false;
                } else if (!tx.commit()) {
                    m_databaseFailure = m_db.errorString();
                    parsed = false;
                }
                stepDone();
            }
        }
    } catch (const CommonFnc::IoError& e) {
        m_listener.failure(e.message());
    }
    if (!m_databaseFailure.isEmpty()) {
        m_listener.failure(databaseFailedMessage(m_databaseFailure));
        m_result.outcome = ImportResult::Outcome::DatabaseFailed;
        clearScratchTables(m_db);
        return m_result;
    }
    if (!parsed) {
        m_result.outcome = ImportResult::Outcome::ReadFailed;
        clearScratchTables(m_db);
        return m_result;
    }

    countLoaded();
    finishScratch();
    renumberTypeOccupancy();
    return m_result;
}

bool Importer::Run::countLines(const QStringList& paths)
{
    for (int i = 0; i < 3; ++i) {
        QFile file(paths[i]);
        if (!file.open(QIODevice::ReadOnly)) {
            m_listener.failure(openFailedMessage(paths[i], file.errorString()));
            return false;
        }
        const qint64 count = LineReader::countLines(&file);
        if (count < 0) {
            m_listener.failure(readFailedMessage(paths[i], file.errorString()));
            return false;
        }
        m_result.lines[size_t(i)] = count;
    }
    m_listener.linesCounted(m_result.lines[0], m_result.lines[1], m_result.lines[2]);
    return true;
}

bool Importer::Run::parseFile(FileKind kind, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_listener.failure(openFailedMessage(path, file.errorString()));
        return false;
    }
    m_scratchInsert = scratchInsert(m_db, kind);
    if (!m_scratchInsert->isValid()) {
        m_databaseFailure = m_scratchInsert->errorText();
        return false;
    }
    if (kind != FileKind::Payers) {
        const DetailTable& detail = detailTable(kind);
        m_detailInsert = detailInsert(m_db, detail);
        if (!m_detailInsert->isValid()) {
            m_databaseFailure = m_detailInsert->errorText();
            return false;
        }
        m_payersOfKey = std::make_unique<SqliteStatement>(m_db, PayersOfKeySql);
        if (!m_payersOfKey->isValid()) {
            m_databaseFailure = m_payersOfKey->errorText();
            return false;
        }
        const QStringList& columns = scratchColumns(kind);
        m_detailSources.clear();
        for (const QString& column : detail.columns)
            m_detailSources.push_back(int(columns.indexOf(column)));
        const QString keyColumns[] = {u"ENumlsID"_s, u"Numls"_s, u"Mes"_s, u"DezVladID"_s};
        for (size_t i = 0; i < m_keySources.size(); ++i)
            m_keySources[i] = int(columns.indexOf(keyColumns[i]));
        m_lastKey = {};
        m_lastPayers.clear();
    }

    ParsedLineReader reader(kind, &file);
    qint64 n = 0;
    for (std::span<ParsedRow> lines = reader.nextBatch(); !lines.empty();
         lines = reader.nextBatch()) {
        for (ParsedRow& parsed : lines) {
            if (!queueLine(kind, ++n, parsed))
                return false;
            if ((m_scratchRows.size() >= size_t(RowsPerInsert) ||
                 m_detailRows.size() >= size_t(RowsPerInsert)) &&
                !storeQueued(kind))
                return false;
        }
        // The reader takes its rows back with the next batch.
        if (!storeQueued(kind))
            return false;
    }
    m_listener.linesRead(kind, n);
    if (reader.failed()) {
        m_listener.failure(readFailedMessage(path, reader.errorString()));
        return false;
    }
    stepDone();
    return true;
}

bool Importer::Run::queueLine(FileKind kind, qint64 n, ParsedRow& parsed)
{
    m_queued.push_back({n, &parsed, false});
    const int line = int(m_queued.size()) - 1;
    if (kind == FileKind::Payers) {
        static const qsizetype street = scratchColumns(kind).indexOf(u"StreetID_BTI"_s);
        if (!parsed.streetCode.isNull())
            parsed.values[street] = streetBtiCode(parsed.streetCode);
        m_scratchRows.push_back({line, 0});
        return true;
    }
    const std::vector<qint64>& payers = payersOf(parsed);
    if (!m_databaseFailure.isEmpty())
        return false;
    if (payers.empty()) {
        // Kept in the scratch table, where the checks see it and the database still
        // refuses what does not fit.
        m_scratchRows.push_back({line, 0});
        return true;
    }
    // The payer's key columns already passed the same checks in file I, so the working
    // table refuses a line exactly when the scratch table would.
    for (const qint64 payer : payers)
        m_detailRows.push_back({line, payer});
    return true;
}

bool Importer::Run::storeQueued(FileKind kind)
{
    if (!storeRows(kind, *m_scratchInsert, m_scratchRows, false) ||
        (m_detailInsert && !storeRows(kind, *m_detailInsert, m_detailRows, true)))
        return false;
    tellQueued(kind);
    return true;
}

bool Importer::Run::storeRows(FileKind kind, BatchInsert& insert, std::vector<QueuedRow>& rows,
                              bool detail)
{
    const bool stored = insert.store(
        rows.size(),
        [&](SqliteStatement& statement, int base, size_t row) {
            bindRow(statement, base, rows[row], detail);
        },
        [&](size_t row) {
            // Copies of one line are refused alike: the first refusal is its one error row.
            QueuedRow& queued = rows[row];
            queued.stored = !m_queued[size_t(queued.line)].refused;
            return !queued.stored;
        },
        [&](size_t row) {
            rows[row].stored = false;
            m_queued[size_t(rows[row].line)].refused = true;
        });
    if (!stored) {
        m_databaseFailure = insert.errorText();
        return false;
    }
    static const qsizetype service = scratchColumns(FileKind::Charges).indexOf(u"ServiceID"_s);
    for (const QueuedRow& row : rows) {
        if (!row.stored)
            continue;
        if (kind == FileKind::Charges) {
            noteService(m_queued[size_t(row.line)].parsed->values[service]);
        } else if (kind == FileKind::Persons && detail && row.payer >= 0) {
            if (size_t(row.payer) >= m_personCounts.size())
                m_personCounts.resize(size_t(row.payer) + 1);
            ++m_personCounts[size_t(row.payer)];
        }
    }
    rows.clear();
    return true;
}

void Importer::Run::noteService(const QVariant& service)
{
    if (service.isNull())
        m_serviceMissing = true;
    else
        m_services.note(service.toLongLong());
}

void Importer::Run::bindRow(SqliteStatement& insert, int base, const QueuedRow& row, bool detail)
{
    const QueuedLine& line = m_queued[size_t(row.line)];
    const QList<QVariant>& values = line.parsed->values;
    if (detail) {
        insert.bindInt64(base + 1, row.payer);
        insert.bindInt64(base + 2, line.number);
        for (size_t i = 0; i < m_detailSources.size(); ++i)
            insert.bindValue(base + int(i) + 3, values[m_detailSources[i]]);
        return;
    }
    // The line's number is the last column.
    const int count = int(values.size());
    for (int i = 0; i < count - 1; ++i)
        insert.bindValue(base + i + 1, values[i]);
    insert.bindInt64(base + count, line.number);
}

void Importer::Run::tellQueued(FileKind kind)
{
    const int file = int(kind);
    qint64& read = m_result.read[size_t(file - 1)];
    for (const QueuedLine& line : m_queued) {
        const ParsedRow& parsed = *line.parsed;
        for (const QString& title : parsed.failedTitles)
            addError(file, line.number, u"Ошибка формата поля \""_s + title + u"\""_s);
        if (kind == FileKind::Payers) {
            if (!parsed.organisation.isNull())
                m_result.lastOrganisation = parsed.organisation;
            m_listener.payerLineRead(parsed.fileDate.toDate(), parsed.organisation);
        }
        if (line.refused)
            addError(file, line.number, u"Ошибка записи строки"_s);
        read = line.number;
        if (line.number % ProgressEvery == 0)
            m_listener.linesRead(kind, line.number);
    }
    m_queued.clear();
}

const std::vector<qint64>& Importer::Run::payersOf(const ParsedRow& parsed)
{
    bool same = true;
    for (size_t i = 0; i < m_lastKey.size(); ++i) {
        const QVariant& value = parsed.values[m_keySources[i]];
        if (value.isNull()) {
            // NULL equals nothing: such a line has no payer.
            static const std::vector<qint64> none;
            return none;
        }
        same = same && value == m_lastKey[i];
    }
    if (same)
        return m_lastPayers;
    std::array<QVariant, 4> key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = parsed.values[m_keySources[i]];
    m_lastKey = key;
    m_lastPayers.clear();
    SqliteStatement& query = *m_payersOfKey;
    for (size_t i = 0; i < key.size(); ++i)
        query.bindValue(int(i) + 1, key[i]);
    while (query.next())
        m_lastPayers.push_back(query.int64(0));
    if (!query.errorText().isEmpty()) {
        m_databaseFailure = query.errorText();
        m_lastKey = {};
    }
    query.reset();
    return m_lastPayers;
}

bool Importer::Run::copyPayers()
{
    if (runStatement(m_db, CopyPayersSql))
        return true;
    m_databaseFailure = m_db.errorString();
    return false;
}

QVariant Importer::Run::streetBtiCode(const QVariant& streetCode)
{
    const qint64 code = streetCode.toLongLong();
    const auto cached = m_streets.constFind(code);
    if (cached != m_streets.constEnd())
        return *cached;
    if (!m_streetQuery)
        m_streetQuery = std::make_unique<Query>(m_db, StreetSql);
    QVariant bti = 0;
    m_streetQuery->bind(u":StreetID"_s, code);
    if (m_streetQuery->exec() && m_streetQuery->next() && !m_streetQuery->value(0).isNull())
        bti = m_streetQuery->value(0).toLongLong();
    m_streetQuery->finish();
    m_streets.insert(code, bti);
    return bti;
}

void Importer::Run::checkScratchTables()
{
    {
        Query query(m_db, CheckNullSql);
        if (query.exec()) {
            while (query.next())
                addError(1, query.value(0).toLongLong(),
                         u"Не заполнены оба поля: \"Код плательщика\" и \"Лицевой счет\" "_s);
        }
    }
    {
        Query query(m_db, CheckDuplicatesSql);
        if (query.exec()) {
            while (query.next())
                addError(1, query.value(0).toLongLong(),
                         u"Совпадение основных полей у нескольких записей: \"Организация\", "
                         u"\"Месяц\", \"Код плательщика\" или \"Лицевой счет\""_s);
        }
    }
    {
        Query query(m_db, CheckOrganisationsSql);
        if (query.exec() && query.next() && query.value(0).toLongLong() > 1)
            addError(1, 0, u"Файл содержит сведения по нескольким организациям"_s);
    }
    // The services of a statement are few: when the catalogue has every one, no line needs
    // looking up. When the catalogue cannot be asked, every line is.
    if (!m_serviceMissing && !m_services.anyUnknown(m_db))
        return;
    {
        Query query(m_db, CheckServicesSql);
        if (query.exec()) {
            while (query.next()) {
                const QVariant service = query.value(1);
                addError(2, query.value(0).toLongLong(),
                         u"Услуги №"_s + (service.isNull() ? QString() : service.toString()) +
                             u" нет в справочнике"_s);
            }
        }
    }
}

void Importer::Run::recount()
{
    // Each payer's number of persons comes from file III, never from file I: the persons
    // stored for it, counted as they were stored.
    const ScopedSqlFunction persons(
        m_db, "ORBELON_PERSONS", 1, [this](const ScopedSqlFunction::Argument* arguments) {
            const qint64 payer = arguments[0].value_or(-1);
            return ScopedSqlFunction::Argument(payer >= 0 && size_t(payer) < m_personCounts.size()
                                                   ? m_personCounts[size_t(payer)]
                                                   : 0);
        });
    // Prepared only with the function in place.
    SqliteStatement update(m_db, SetPersonsSql);
    // A number beyond the column's range leaves every payer's number as the file gave it; the
    // database failing fails the run.
    if (!update.isValid())
        m_databaseFailure = update.errorText();
    else if (!update.exec() && !update.valuesRefused())
        m_databaseFailure = update.errorText().trimmed();
}

void Importer::Run::countLoaded()
{
    static const QString tables[] = {u"SvedPotreb_T1"_s, u"SvedNach_T2"_s,
                                     u"SvedPotrebRelations_T3"_s};
    for (size_t i = 0; i < 3; ++i) {
        Query count(m_db, u"SELECT COUNT(*) FROM "_s + tables[i]);
        if (count.exec() && count.next())
            m_result.loaded[i] = count.value(0).toLongLong();
    }
}

void Importer::Run::finishScratch()
{
    bool cleared = clearScratchTables(m_db);
    runStatement(m_db, ClearCountsSql);
    stepDone();
    // A second attempt before telling the operator: the scratch tables must not carry
    // this run's rows into the next one.
    if (!cleared && !clearScratchTables(m_db))
        m_listener.failure(scratchClearMessage());
}

void Importer::Run::renumberTypeOccupancy()
{
    // Files made before occupancy code 3 existed use 3 and 4 for what are now 4 and 5;
    // 4 moves first so that no code moves twice.
    Query check(m_db, u"SELECT 1\nFROM SvedPotreb_T1 t1\nWHERE t1.TypeOccupancyID = 3\nLIMIT 1"_s);
    if (!check.exec() || !check.next())
        return;
    check.finish();
    Transaction tx(m_db);
    if (runStatement(
            m_db, u"UPDATE SvedPotreb_T1 SET TypeOccupancyID = 5\nWHERE TypeOccupancyID = 4"_s) &&
        runStatement(m_db,
                     u"UPDATE SvedPotreb_T1 SET TypeOccupancyID = 4\nWHERE TypeOccupancyID = 3"_s))
        tx.commit();
}

QString Importer::notAFileMessage(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile())
        return {};
    QString why = u"не существует."_s;
    if (info.isDir())
        why = u"является папкой, а не файлом."_s;
    else if (info.exists())
        why = u"не является обычным файлом (это устройство или канал)."_s;
    return u"Файл\r\n"_s + path + u"\r\n"_s + why;
}

Importer::Importer(Database& db)
    : m_db(db)
{}

ImportResult Importer::run(const QString& payersPath, const QString& chargesPath,
                           const QString& personsPath, ImportListener& listener)
{
    Run run(m_db, listener);
    return run.execute({payersPath, chargesPath, personsPath});
}

bool Importer::clearScratchTables(Database& db)
{
    return runStatement(db, u"DELETE\nFROM TMP_T1"_s) &&
           runStatement(db, u"DELETE\nFROM TMP_T2"_s) && runStatement(db, u"DELETE\nFROM TMP_T3"_s);
}

QString Importer::databaseFailedMessage(const QString& reason)
{
    return Exchange::databaseFailedMessage(reason);
}

QString Importer::scratchClearMessage()
{
    return u"Ошибка при копировании файлов."_s;
}

} // namespace Exchange
