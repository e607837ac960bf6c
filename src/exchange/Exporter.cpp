#include "Exporter.h"

#include "CommonFnc.h"
#include "Database.h"
#include "FileSet.h"
#include "Query.h"
#include "Schema.h"
#include "SqliteStatement.h"
#include "SysFolders.h"
#include "WorkingStatement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace Exchange {

namespace {

constexpr std::array<FileKind, 3> Kinds = {FileKind::Payers, FileKind::Charges, FileKind::Persons};

// --- The checks ------------------------------------------------------------------------

/// What checks 3, 5, 7 and 8 need of the charges, read in one pass over them in the order
/// of their keys beside the payers in theirs: each of those checks would otherwise read
/// every charge on its own. Record numbers are nullopt where NULL.
struct ChargePass
{
    using Numbers = std::vector<std::optional<qint64>>;
    /// NumT2 of each charge a required field of which is missing (check 3).
    Numbers missingFields;
    /// NumT1 of each payer without charges (check 5).
    Numbers withoutCharges;
    /// NumT1 of each payer whose totals differ from the sums of its charges (check 8).
    Numbers totalsDiffer;
    /// Set when those sums went beyond 64 bits, which check 8 reports as SQLite would.
    QString sumsError;
    /// The services the charges name (check 7).
    WorkingStatement::NamedServices services;
};

/// One check: the file its records belong to, the query (the record number in column
/// 0) and the message of each record found; "%1" in it stands for column 1.
struct Check
{
    int file;
    QString sql;
    QString message;
    /// A quicker query that returns a row whenever `sql` may find something; none means
    /// `sql` need not run.
    QString mayFind = {};
    /// The records found, read in the pass over the charges instead of by `sql`.
    ChargePass::Numbers ChargePass::*fromPass = nullptr;
    /// `sql` needs to run only when the catalogue lacks a service of the pass.
    bool unlessServicesKnown = false;
};

// Texts count as missing when they hold only blanks too: the export writes them
// trimmed, so such a field leaves the file as empty as an empty one.
const QList<Check>& checks()
{
    static const QList<Check> list = {
        {1, uR"(SELECT DISTINCT t1.NumT1
FROM SvedPotreb_T1 t1
WHERE EXISTS (SELECT  tt1.NumT1
FROM SvedPotreb_T1 tt1
WHERE  tt1.NumT1 <>  t1.NumT1
AND tt1.ENumlsID = t1.ENumlsID
AND tt1.Numls = t1.Numls
)
ORDER BY t1.NumT1)"_s,
         u"Совпадение основных полей у нескольких записей (\"Месяц\", \"Код плательщика\" или \"Лицевой счет\")"_s},
        // An area below 0.001 m2 is below one stored hundredth: anything not positive.
        {1, uR"(SELECT NumT1
FROM SvedPotreb_T1
WHERE Mes IS NULL
OR DezVladID IS NULL OR DezVladID = 0
OR ((ENumlsID IS NULL OR ENumlsID = 0) AND coalesce(trim(Numls), '') = '')
OR coalesce(trim(Name1), '') = '' OR coalesce(trim(Name2), '') = ''
OR MO IS NULL
OR StreetID_BTI IS NULL OR StreetID_BTI = 0
OR (coalesce(trim(HouseNum), '') = '' AND coalesce(trim(KorpNum), '') = ''
    AND coalesce(trim(StroenNum), '') = '')
OR coalesce(trim(FlatNum), '') = ''
OR SquareTotal IS NULL OR SquareTotal < 1
OR SquareLive IS NULL OR SquareLive < 1
OR TypeOwnID IS NULL OR TypeOwnID = 0
OR TypeOccupancyID IS NULL OR TypeOccupancyID = 0
OR TypeStoveID IS NULL OR TypeStoveID = 0
OR TypeLockID IS NULL
OR SummaFull IS NULL OR SummaWOBenefit IS NULL
OR SummaFullReg IS NULL OR SummaWOBenefitReg IS NULL
ORDER BY NumT1)"_s,
         u"Не заполнено одно из обязательных полей в сведениях о потребителе услуг."_s},
        // Here, in the service check and in the persons' checks the records are read in
        // their stored order and the few found are sorted afterwards: the unary plus keeps
        // the planner off the NumT2 (NumT3) index, which would look every record up by its
        // key. The further sort keys give ties the order that index has.
        // Charges without a service (NULL or 0), volume, tariff, any of the four sums or
        // the kind of charge: read in the pass over the charges, in the order of NumT2.
        {2, QString(), u"Не заполнено одно из обязательных полей в сведениях о начислениях."_s,
         QString(), &ChargePass::missingFields},
        {3, uR"(SELECT NumT3
FROM SvedPotrebRelations_T3
WHERE coalesce(trim(Name1), '') = '' OR coalesce(trim(Name2), '') = ''
OR coalesce(trim(Relation), '') = ''
OR SquareShare IS NULL
ORDER BY +NumT3, T1_ID, T3_ID)"_s,
         u"Не заполнено одно из обязательных полей в сведениях о проживающих."_s},
        // Payers no charge belongs to (by T1_ID), in the order of NumT1.
        {1, QString(), u"Отсутствуют записи о начислениях для потребителя услуг."_s, QString(),
         &ChargePass::withoutCharges},
        {1, uR"(SELECT t1.NumT1
FROM SvedPotreb_T1 t1
WHERE NOT EXISTS (SELECT 1 FROM SvedPotrebRelations_T3 t3 WHERE t3.T1_ID = t1.T1_ID)
ORDER BY t1.NumT1)"_s,
         u"Отсутствуют записи о лицах, совместно проживающих с потребителем услуг."_s},
        // A charge without a service code is check 3's; it has no number to name here.
        {2, uR"(SELECT t2.NumT2, t2.ServiceID
FROM SvedNach_T2 t2
WHERE t2.ServiceID IS NOT NULL
AND NOT EXISTS (SELECT 1 FROM Sprav_Services ss WHERE ss.ServiceID = t2.ServiceID)
ORDER BY +t2.NumT2, t2.T1_ID, t2.T2_ID)"_s,
         u"Услуга №%1 отсутствует в справочнике услуг."_s,
         // A statement names few services: each is looked up once before any charge is.
         QString(), nullptr, true},
        // Payers whose SummaFull, SummaWOBenefit, SummaFullReg or SummaWOBenefitReg differs
        // from the sum of their charges' SummaService, SummaServiceWOBenefit, SummaServiceReg
        // or SummaServiceWOBenefitReg, in the order of NumT1. Sums are integer kopecks, so
        // the comparison is exact. A payer without charges has no sums: it is check 5's
        // alone. A NULL total, or a sum of NULLs only, compares with nothing (a NULL total
        // is check 2's).
        {1, QString(), u"Сумма (суммы) общая не совпадает с суммой по услугам."_s, QString(),
         &ChargePass::totalsDiffer},
        // Dates are ISO text, which orders as the dates do.
        {3, uR"(SELECT t3.NumT3
FROM SvedPotrebRelations_T3 t3
WHERE t3.DateRegStart > :MonthAhead
ORDER BY +t3.NumT3, t3.T1_ID, t3.T3_ID)"_s,
         u"Дата регистрации превышает текущую дату более чем на месяц."_s},
    };
    return list;
}

// In the order of the keys, so that the charges of a payer come together and the payers
// in the same order.
const QString ChargePassSql = uR"(SELECT T1_ID, NumT2, ServiceID,
ServiceID IS NULL OR ServiceID = 0 OR Volume IS NULL OR Tariff IS NULL
OR SummaService IS NULL OR SummaServiceWOBenefit IS NULL
OR SummaServiceReg IS NULL OR SummaServiceWOBenefitReg IS NULL OR TypeNachID IS NULL,
SummaService, SummaServiceWOBenefit, SummaServiceReg, SummaServiceWOBenefitReg
FROM SvedNach_T2
ORDER BY T1_ID, T2_ID)"_s;

const QString PayerTotalsSql = uR"(SELECT T1_ID, NumT1,
SummaFull, SummaWOBenefit, SummaFullReg, SummaWOBenefitReg
FROM SvedPotreb_T1
ORDER BY T1_ID)"_s;

std::optional<qint64> numberAt(const SqliteStatement& row, int column)
{
    return row.isNull(column) ? std::nullopt : std::optional<qint64>(row.int64(column));
}

/// Reads `pass`; SQLite's reason when it cannot.
QString readCharges(Database& db, ChargePass& pass)
{
    SqliteStatement charges(db, ChargePassSql);
    SqliteStatement payers(db, PayerTotalsSql);
    for (const SqliteStatement* statement : {&charges, &payers}) {
        if (!statement->isValid())
            return statement->errorText();
    }
    // The payer the next group of charges is compared with.
    bool payer = payers.next();
    const auto passPayersBefore = [&](qint64 id) {
        while (payer && payers.int64(0) < id) {
            pass.withoutCharges.push_back(numberAt(payers, 1));
            payer = payers.next();
        }
    };
    // The sums of the current payer's charges: SUM() leaves NULLs out and is NULL when all are.
    using Sums = std::array<std::optional<qint64>, 4>;
    Sums sums;
    std::optional<qint64> group;
    const auto closeGroup = [&] {
        if (!group)
            return;
        passPayersBefore(*group);
        if (!payer || payers.int64(0) != *group)
            return; // charges of no payer
        for (size_t i = 0; i < sums.size(); ++i) {
            const int column = 2 + int(i);
            if (sums[i] && !payers.isNull(column) && payers.int64(column) != *sums[i]) {
                pass.totalsDiffer.push_back(numberAt(payers, 1));
                break;
            }
        }
        payer = payers.next();
    };
    while (charges.next()) {
        const qint64 id = charges.int64(0);
        if (id != group) {
            closeGroup();
            group = id;
            sums = {};
        }
        // A charge with every field given is the usual one: its sums need no look at NULL.
        const bool missing = charges.int64(3) != 0;
        if (missing)
            pass.missingFields.push_back(numberAt(charges, 1));
        for (size_t i = 0; i < sums.size(); ++i) {
            const int column = 4 + int(i);
            if (missing && charges.isNull(column))
                continue;
            qint64 total = 0;
            if (__builtin_add_overflow(sums[i].value_or(0), charges.int64(column), &total))
                pass.sumsError = u"integer overflow"_s;
            sums[i] = total;
        }
        if (!missing || !charges.isNull(2))
            pass.services.note(charges.int64(2));
    }
    if (!charges.errorText().isEmpty())
        return charges.errorText();
    closeGroup();
    passPayersBefore(std::numeric_limits<qint64>::max());
    if (payer)
        pass.withoutCharges.push_back(numberAt(payers, 1));
    if (!payers.errorText().isEmpty())
        return payers.errorText();
    // As ORDER BY gives them: NULL first, then by number; ties stay in the order of the keys.
    for (ChargePass::Numbers* numbers :
         {&pass.missingFields, &pass.withoutCharges, &pass.totalsDiffer})
        std::stable_sort(numbers->begin(), numbers->end());
    return {};
}

// --- The writing queries ---------------------------------------------------------------

// A payer's five columns first, as the files are ordered; the keys last only make the
// order of payers that share all five the same from run to run.
const QString PayersSql = uR"(SELECT *
FROM SvedPotreb_T1
ORDER BY DezID, DezVladID, ENumlsID, Numls, Mes, T1_ID)"_s;

const QString ChargesSql = uR"(SELECT t1.DezID, t1.DezVladID, t1.ENumlsID, t1.Numls, t1.Mes,
t2.ServiceID, t2.PostID, t2.Volume, t2.Tariff, t2.SummaService, t2.SummaServiceWOBenefit,
t2.SummaServiceReg, t2.SummaServiceWOBenefitReg, t2.TypeNachID
FROM SvedPotreb_T1 t1 INNER JOIN SvedNach_T2 t2 ON (t1.T1_ID = t2.T1_ID)
ORDER BY t1.DezID, t1.DezVladID, t1.ENumlsID, t1.Numls, t1.Mes, t2.ServiceID, t2.T1_ID, t2.T2_ID)"_s;

const QString PersonsSql = uR"(SELECT t1.DezID, t1.DezVladID, t1.ENumlsID, t1.Numls, t1.Mes,
t3.NumberPeople, t3.Name1, t3.Name2, t3.Name3, t3.BirthDate, t3.Sex, t3.Relation,
t3.RelationOwnID, t3.SquareShare, t3.TypeRegID, t3.DateRegStart, t3.DateRegEnd,
t3.PrFactLiveID, t3.SNILS
FROM SvedPotreb_T1 t1 INNER JOIN SvedPotrebRelations_T3 t3 ON (t1.T1_ID = t3.T1_ID)
ORDER BY t1.DezID, t1.DezVladID, t1.ENumlsID, t1.Numls, t1.Mes, t3.NumberPeople, t3.T1_ID, t3.T3_ID)"_s;

QString readFailedMessage(const QString& reason)
{
    return u"Ошибка чтения сведений из базы данных: "_s + reason;
}

QString writeFailedMessage(const QString& path, const QString& reason)
{
    return u"Ошибка записи в файл\r\n"_s + path + u"\r\n"_s +
           CommonFnc::WriteFailureReason(reason, path) + u"\r\nФайлы не сформированы."_s;
}

/// The error a query met while stepping through its rows, or an empty text.
QString stepError(Query& query)
{
    const QSqlError error = query.raw().lastError();
    return error.type() == QSqlError::NoError ? QString() : error.text().trimmed();
}

/// The absolute, cleaned path, to tell whether two names are one file.
QString samePathKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

// --- Queries -------------------------------------------------------------------------

QString exportQuery(FileKind kind)
{
    switch (kind) {
    case FileKind::Payers:
        return PayersSql;
    case FileKind::Charges:
        return ChargesSql;
    case FileKind::Persons:
        break;
    }
    return PersonsSql;
}

// --- Names -----------------------------------------------------------------------------

QString proposedFolder(const QString& lastPayersFile)
{
    const QString folder =
        lastPayersFile.isEmpty()
            ? SysFolders::FilesFolder()
            : CommonFnc::WithTrailingBackslash(QFileInfo(lastPayersFile).absolutePath());
    // The whole path, not only its last level: on a fresh system the program's own
    // folder above "Файлы" does not exist yet either.
    QDir().mkpath(folder);
    return folder;
}

ExchangeFileNames standardFileNames(const QString& folder, const QVariant& organisation,
                                    const QDate& period)
{
    const QString code =
        organisation.isNull() ? QString() : QString::number(organisation.toLongLong());
    const QString rest = u"_"_s + code + u"_"_s + CommonFnc::DateToMmyyyy(period) + u".TXT"_s;
    return {folder + u"P1"_s + rest, folder + u"P2"_s + rest, folder + u"P3"_s + rest};
}

QString databaseReadFailedMessage(const QString& reason)
{
    return readFailedMessage(reason);
}

QString withoutP1Prefix(const QString& bareName)
{
    return bareName.toUpper().startsWith(u"P1_"_s) ? bareName.mid(3) : bareName;
}

std::optional<ExchangeFileNames> derivedFileNames(const QString& payersFile)
{
    if (payersFile.isEmpty())
        return std::nullopt;
    const QFileInfo info(payersFile);
    const QString folder = info.absolutePath();
    if (!QDir(folder).exists())
        return std::nullopt;
    const QString base = CommonFnc::WithTrailingBackslash(folder);
    const QString rest = withoutP1Prefix(info.fileName());
    return ExchangeFileNames{base + u"P1_"_s + rest, base + u"P2_"_s + rest,
                             base + u"P3_"_s + rest};
}

QString withDefaultExtension(const QString& path)
{
    return QFileInfo(path).fileName().contains(u'.') ? path : path + u".TXT"_s;
}

// --- Messages ------------------------------------------------------------------------

QString emptyTableMessage()
{
    return u"Файлы не могут быть сформированы, так так в каждом из трех файлов должна быть хотя бы одна запись."_s;
}

QString overwriteQuestion(const QString& path)
{
    return u"Файл с именем:\r\n"_s + path + u"\r\n"_s +
           u"уже существует, он будет удален и создан заново."_s + u"\r\n"_s + u"Продолжить?"_s;
}

QString creationFailedMessage(FileKind kind)
{
    switch (kind) {
    case FileKind::Payers:
        return u"Ошибка создания файла, содержащего сведения о плательщике за услуги."_s;
    case FileKind::Charges:
        return u"Ошибка создания файла, содержащего сведения о начислениях за услуги."_s;
    case FileKind::Persons:
        break;
    }
    return u"Ошибка создания файла, содержащего сведения о лицах, которые учитываются при расчете."_s;
}

QString filesWrittenMessage()
{
    return u"Файлы сформированы."_s;
}

QString summaryLockedMessage()
{
    return u"Сводная ведомость не может быть сформирована из-за наличия ошибок в файлах."_s;
}

QString restoreFailedMessage(const QString& path, const QString& reason)
{
    return u"Не удалось вернуть на место прежние файлы обмена:\r\n"_s + path + u"\r\n"_s + reason +
           u"\r\nОни будут возвращены при следующем сохранении файлов с этими именами."_s;
}

QString formatCheckSum(const Decimal& sum)
{
    const qint64 units = sum.isNull() ? 0 : sum.rescaled(2).units();
    const quint64 magnitude = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    const QString whole = QString::number(magnitude / 100);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += u' ';
        grouped += whole.at(i);
    }
    return (units < 0 ? u"-"_s : QString()) + grouped + u',' +
           u"%1"_s.arg(magnitude % 100, 2, 10, QChar(u'0'));
}

// --- Listener --------------------------------------------------------------------------

ExportListener::~ExportListener() = default;

void ExportListener::checkDone(int, qint64) {}

void ExportListener::writingStarted(qint64) {}

void ExportListener::recordWritten(qint64) {}

// --- Exporter --------------------------------------------------------------------------

Exporter::Exporter(Database& db)
    : m_db(db)
{}

RecordCounts Exporter::countRecords()
{
    RecordCounts counts;
    const std::array<std::pair<QString, qint64*>, 3> tables = {{
        {u"SvedPotreb_T1"_s, &counts.payers},
        {u"SvedNach_T2"_s, &counts.charges},
        {u"SvedPotrebRelations_T3"_s, &counts.persons},
    }};
    for (const auto& [table, count] : tables) {
        // Table names come from the list above, never from input.
        Query query(m_db, u"SELECT COUNT(*)\nFROM "_s + table);
        if (!query.exec() || !query.next())
            break;
        *count = query.value(0).toLongLong();
    }
    return counts;
}

CheckResult Exporter::checkBeforeExport(ExportListener& listener, const QDate& today)
{
    CheckResult result;
    const QList<Check>& list = checks();
    Q_ASSERT(list.size() == ExportChecks);
    const auto fail = [&result](qsizetype index, const QString& reason) {
        result.passed = false;
        result.error = u"Ошибка проверки сведений (проверка %1): %2"_s.arg(index + 1).arg(reason);
        return result;
    };
    std::optional<ChargePass> pass;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Check& check = list.at(i);
        if ((check.fromPass || check.unlessServicesKnown) && !pass) {
            pass.emplace();
            const QString error = readCharges(m_db, *pass);
            if (!error.isEmpty())
                return fail(i, error);
        }
        if (check.fromPass) {
            if (check.fromPass == &ChargePass::totalsDiffer && !pass->sumsError.isEmpty())
                return fail(i, pass->sumsError);
            const ChargePass::Numbers& numbers = (*pass).*check.fromPass;
            for (const std::optional<qint64>& number : numbers) {
                result.passed = false;
                ++result.findings;
                listener.checkFinding(check.file, number.value_or(0), check.message);
            }
            listener.checkDone(int(i + 1), qint64(numbers.size()));
            continue;
        }
        if (check.unlessServicesKnown) {
            QString error;
            const bool unknown = pass->services.anyUnknown(m_db, &error);
            if (!error.isEmpty())
                return fail(i, error);
            if (!unknown) {
                listener.checkDone(int(i + 1), 0);
                continue;
            }
        }
        if (!check.mayFind.isEmpty()) {
            Query first(m_db, check.mayFind);
            if (!first.exec())
                return fail(i, first.errorText());
            if (!first.next()) {
                const QString error = stepError(first);
                if (!error.isEmpty())
                    return fail(i, error);
                listener.checkDone(int(i + 1), 0);
                continue;
            }
        }
        Query query(m_db, check.sql);
        if (check.sql.contains(u":MonthAhead"_s))
            query.bind(u":MonthAhead"_s, today.addMonths(1));
        if (!query.exec())
            return fail(i, query.errorText());
        qint64 found = 0;
        while (query.next()) {
            result.passed = false;
            ++result.findings;
            ++found;
            const QString message = check.message.contains(u"%1"_s)
                                        ? check.message.arg(query.value(1).toString())
                                        : check.message;
            listener.checkFinding(check.file, query.value(0).toLongLong(), message);
        }
        const QString error = stepError(query);
        if (!error.isEmpty())
            return fail(i, error);
        listener.checkDone(int(i + 1), found);
    }
    return result;
}

WriteResult Exporter::write(QIODevice& payers, QIODevice& charges, QIODevice& persons,
                            const ExportStamp& stamp, ExportListener& listener)
{
    // Lines go to the device a few dozen kilobytes at a time.
    constexpr qsizetype WriteBytes = 64 * 1024;
    WriteResult result;
    listener.writingStarted(countRecords().total());
    const std::array<QIODevice*, 3> devices = {&payers, &charges, &persons};
    qint64 written = 0;
    QByteArray bytes;
    bytes.reserve(WriteBytes + 4096);

    for (size_t i = 0; i < Kinds.size(); ++i) {
        const FileKind kind = Kinds[i];
        result.file = kind;
        // Every record of the statement passes here: read straight through SQLite.
        SqliteStatement query(m_db, exportQuery(kind));
        if (!query.isValid()) {
            result.outcome = WriteResult::Outcome::Failed;
            result.message = readFailedMessage(query.errorText());
            return result;
        }
        QStringList queryColumns;
        for (int c = 0; c < query.columnCount(); ++c)
            queryColumns << query.columnName(c);
        // What every line carries in place of the stored values.
        QVariantMap stamped{{u"DateEdit"_s, stamp.today}, {u"Mes"_s, stamp.period}};
        if (kind == FileKind::Payers)
            stamped.insert(u"DezID"_s, stamp.organisation);
        try {
            LineComposer composer(kind, queryColumns, stamped);
            // A record counts as written once its line reached the device.
            qint64 composed = 0;
            const auto writeComposed = [&] {
                CommonFnc::WriteOem(*devices[i], bytes);
                bytes.clear();
                result.records[i] += std::exchange(composed, 0);
            };
            while (query.next()) {
                composer.appendLine(query, bytes);
                ++composed;
                if (bytes.size() >= WriteBytes)
                    writeComposed();
                listener.recordWritten(++written);
            }
            writeComposed();
        } catch (const CommonFnc::IoError& e) {
            result.outcome = WriteResult::Outcome::Failed;
            result.message = e.message();
            return result;
        }
        const QString error = query.errorText();
        if (!error.isEmpty()) {
            result.outcome = WriteResult::Outcome::Failed;
            result.message = readFailedMessage(error);
            return result;
        }
    }
    return result;
}

WriteResult Exporter::write(const ExchangeFileNames& names, const ExportStamp& stamp,
                            ExportListener& listener)
{
    const std::array<QString, 3> paths = {names.payers, names.charges, names.persons};
    const auto notCreated = [](size_t i, const QString& message) {
        WriteResult result;
        result.outcome = WriteResult::Outcome::NotCreated;
        result.file = Kinds[i];
        result.message = message;
        return result;
    };
    // Two kinds under one name would leave a set of two files, one of them the wrong one.
    for (size_t i = 1; i < paths.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (samePathKey(paths[i]) == samePathKey(paths[j]))
                return notCreated(i, creationFailedMessage(Kinds[i]));
        }
    }

    // The three are one statement: they replace the old set as one (see FileSet).
    FileSet set({paths[0], paths[1], paths[2]});
    set.setRenameFunction(m_rename);
    set.setLinkFunction(m_link);
    if (!set.open()) {
        const FileSet::Failure failure = set.failure();
        const size_t i = size_t(failure.index);
        switch (failure.stage) {
        case FileSet::Failure::Stage::Refused:
            return notCreated(i, creationFailedMessage(Kinds[i]) + u"\r\n"_s + failure.reason);
        case FileSet::Failure::Stage::Recovery:
            return notCreated(i, restoreFailedMessage(failure.path, failure.reason));
        default:
            return notCreated(i, creationFailedMessage(Kinds[i]) + u"\r\n"_s + failure.path +
                                     u"\r\n"_s + failure.reason);
        }
    }

    WriteResult result = write(set.device(0), set.device(1), set.device(2), stamp, listener);
    result.recoveryNote = FileSet::recoveryMessage(set.recovery());
    if (result.outcome != WriteResult::Outcome::Written) {
        const size_t failed = size_t(result.file) - 1;
        if (const int code = set.device(qsizetype(failed)).errorCode(); code != 0)
            result.message = writeFailedMessage(paths[failed], qt_error_string(code));
        set.cancel();
        return result;
    }
    if (!set.commit()) {
        const FileSet::Failure failure = set.failure();
        result.outcome = WriteResult::Outcome::Failed;
        result.file = Kinds[size_t(failure.index)];
        result.message = writeFailedMessage(failure.path, failure.reason);
        if (const std::optional<FileSet::Failure> restore = set.restoreFailure())
            result.message += u"\r\n"_s + restoreFailedMessage(restore->path, restore->reason);
    }
    return result;
}

RecoveryResult Exporter::recoverInterruptedWrite(const ExchangeFileNames& names,
                                                 const RenameFunction& rename)
{
    const FileSet::Recovery recovery =
        FileSet::recover({names.payers, names.charges, names.persons}, rename);
    RecoveryResult result;
    switch (recovery.outcome) {
    case FileSet::Recovery::Outcome::Nothing:
        break;
    case FileSet::Recovery::Outcome::Recovered:
        result.outcome = RecoveryResult::Outcome::Recovered;
        break;
    case FileSet::Recovery::Outcome::Failed:
        result.outcome = RecoveryResult::Outcome::Failed;
        result.path = recovery.failure.path;
        result.message = restoreFailedMessage(recovery.failure.path, recovery.failure.reason);
        break;
    }
    return result;
}

void Exporter::setRenameFunction(RenameFunction rename)
{
    m_rename = std::move(rename);
}

void Exporter::setLinkFunction(FileSet::LinkFunction link)
{
    m_link = std::move(link);
}

StatementSummary Exporter::summary(const ExchangeFileNames& names)
{
    StatementSummary summary;
    const std::array<QString, 3> paths = {names.payers, names.charges, names.persons};
    const std::array<QString, 3> sql = {
        uR"(SELECT COUNT(*) AS Col,
SUM(SummaFull) AS S1,
SUM(SummaWOBenefit) AS S2
FROM SvedPotreb_T1)"_s,
        uR"(SELECT COUNT(*) AS Col,
SUM(SummaService) AS S1,
SUM(SummaServiceWOBenefit) AS S2
FROM SvedNach_T2)"_s,
        uR"(SELECT COUNT(*) AS Col
FROM SvedPotrebRelations_T3)"_s,
    };
    for (size_t i = 0; i < sql.size(); ++i) {
        FileSummary& file = summary.files[i];
        file.name = QFileInfo(paths[i]).fileName();
        Query query(m_db, sql[i]);
        if (!query.exec() || !query.next()) {
            const QString reason =
                query.errorText().isEmpty() ? stepError(query) : query.errorText();
            summary.error = readFailedMessage(reason);
            return summary;
        }
        file.records = query.value(0).toLongLong();
        if (i < 2) {
            // An empty table sums to nothing, which the statement shows as zero.
            const int scale = Schema::decimalScale(i == 0 ? u"SummaFull" : u"SummaService");
            file.sum1 = Decimal::fromVariant(query.value(1), scale);
            file.sum2 = Decimal::fromVariant(query.value(2), scale);
            if (file.sum1.isNull())
                file.sum1 = Decimal::fromUnits(0, scale);
            if (file.sum2.isNull())
                file.sum2 = Decimal::fromUnits(0, scale);
        }
    }
    return summary;
}

} // namespace Exchange
