/*
 * Loads a statement's three exchange files into a private copy of the working database, checks it
 * as an export would, and writes it back out as files I-III. The public load() protects the
 * database and the input files and refuses unusable outputs. The private load() then checks the
 * files, makes and opens the copy, checks its tables and runs the import with m_rows as listener.
 * check() must follow a successful load: it sets m_anyEmpty and m_outcome, which writeFiles()
 * relies on, while stamp() reads file I's payers from the copy to fill in what was not given.
 */
#include "LoadedStatement.h"

#include "CommonFnc.h"
#include "Exporter.h"
#include "Format.h"
#include "Importer.h"
#include "OutputFile.h"
#include "Query.h"
#include "Schema.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace Tool {

namespace {

QString countText(qint64 count)
{
    // A negative count from the import prints as "?".
    return count < 0 ? u"?"_s : QString::number(count);
}

/// The one value of a column over file I's payers; null when they carry none or several.
QVariant singleValue(Database& db, const QString& sql)
{
    // DISTINCT folds equal values into one row. Payers that all carry code 5 give 5, while codes 5
    // and 7, no rows, or a failed query give null.
    Query query(db, sql);
    QVariant value;
    int count = 0;
    if (!query.exec())
        return {};
    while (query.next()) {
        value = query.value(0);
        ++count;
    }
    return count == 1 ? value : QVariant();
}

} // namespace

LoadedStatement::LoadedStatement(Context& context, bool printRows)
    : m_context(context)
    , m_rows(context, printRows)
{}

bool LoadedStatement::load(const std::array<QString, 3>& files, const QString& databasePath)
{
    // Every file is checked before the copy is made, so a missing file costs no copying.
    for (const QString& file : files) {
        if (const QString why = Exchange::Importer::notAFileMessage(file); !why.isEmpty()) {
            m_context.note(why);
            return false;
        }
    }
    if (m_copy.make(databasePath) != WorkingCopy::Outcome::Made) {
        m_context.note(m_copy.errorString());
        return false;
    }
    if (!m_db.open(m_copy.filePath())) {
        m_context.note(u"Невозможно прочитать базу данных "_s + databasePath + u": "_s +
                       m_db.errorString());
        return false;
    }
    if (!hasRequiredTables(m_context, m_db, databasePath))
        return false;

    const Exchange::ImportResult imported =
        Exchange::Importer(m_db).run(files[0], files[1], files[2], m_rows);
    // No note is added here; what the import tells through m_rows' failure() and notice() has
    // already reached the notes.
    if (imported.outcome != Exchange::ImportResult::Outcome::Completed)
        return false;
    // The titles are padded to one width so the three notes line up.
    static const QString fileTitles[] = {u"файл I  "_s, u"файл II "_s, u"файл III"_s};
    for (size_t i = 0; i < files.size(); ++i) {
        m_context.note(fileTitles[i] + u" "_s + QFileInfo(files[i]).fileName() +
                       u": всего строк "_s + countText(imported.lines[i]) + u", прочитано "_s +
                       countText(imported.read[i]) + u", загружено "_s +
                       countText(imported.loaded[i]));
    }
    return true;
}

LoadedStatement::~LoadedStatement()
{
    // Each path is taken back even when a load stopped early, since it was recorded as soon as it
    // was protected.
    for (const QString& path : std::as_const(m_protected))
        OutputFile::unprotect(path);
}

bool LoadedStatement::load(const CommandLine& line, const QStringList& outputs)
{
    const std::array<QString, 3> files = line.statementFiles();
    const QString database = m_context.databasePath(line.database());
    // What the run reads must outlive it: no output of it may take their place.
    OutputFile::protect(database, OutputFile::Protection::Database);
    m_protected << database;
    for (const QString& file : files) {
        OutputFile::protect(file, OutputFile::Protection::Input);
        m_protected << file;
    }
    for (const QString& output : outputs) {
        // The first refused output ends the load before anything is copied.
        if (const QString refused = OutputFile::refusal(output); !refused.isEmpty()) {
            m_context.note(refused);
            return false;
        }
    }
    return load(files, database);
}

bool LoadedStatement::check()
{
    Exchange::Exporter exporter(m_db);
    // Kept for writeFiles(), which writes nothing when a table is empty.
    m_anyEmpty = exporter.countRecords().anyEmpty();
    // The export refuses such a statement before its checks; it is the first finding.
    if (m_anyEmpty)
        m_rows.checkRow(0, 0, Exchange::emptyTableMessage());
    const Exchange::CheckResult checked = exporter.checkBeforeExport(m_rows);
    if (!checked.error.isEmpty()) {
        m_context.note(checked.error);
        return false;
    }
    m_context.note(u"Ошибок: "_s + QString::number(m_rows.total()) + u" (при загрузке "_s +
                   QString::number(m_rows.importRows()) + u", при проверке перед сохранением "_s +
                   QString::number(m_rows.checkRows()) + u")"_s);
    // The empty-table row counts too: no import rows plus that one row gives a total of 1 and
    // Findings.
    m_outcome = m_rows.total() == 0 ? Clean : Findings;
    return true;
}

std::optional<Stamp> LoadedStatement::stamp(const StampOptions& given, const QString& papers)
{
    Stamp stamp;
    stamp.organisation = given.organisation;
    // A given code wins. An invalid or null one falls back to the single code that file I's payers
    // carry.
    if (!stamp.organisation.isValid() || stamp.organisation.isNull())
        stamp.organisation = singleValue(
            m_db, u"SELECT DISTINCT DezID FROM SvedPotreb_T1 WHERE DezID IS NOT NULL"_s);
    stamp.period = given.period;
    if (!stamp.period.isValid())
        stamp.period = Format::dateFromVariant(
            singleValue(m_db, u"SELECT DISTINCT Mes FROM SvedPotreb_T1 WHERE Mes IS NOT NULL"_s));
    // Checked after both fallbacks, organisation first, so only the first value that could not be
    // settled is told.
    if (!stamp.organisation.isValid() || stamp.organisation.isNull()) {
        m_context.note(u"Организация "_s + papers +
                       u" не определена по файлу I: укажите ее код (--org)."_s);
        return std::nullopt;
    }
    if (!stamp.period.isValid()) {
        m_context.note(u"Отчетный период "_s + papers +
                       u" не определен по файлу I: укажите его (--period ММГГГГ)."_s);
        return std::nullopt;
    }
    Query name(m_db, u"SELECT DezName FROM Sprav_Dez WHERE DezID = :DezID"_s);
    name.bind(u":DezID"_s, stamp.organisation);
    // A failed lookup or a missing row leaves the name empty for the fallback below.
    if (name.exec() && name.next())
        stamp.organisationName = name.value(0).toString();
    // An organisation the book does not know is still named, by its code.
    if (stamp.organisationName.trimmed().isEmpty())
        stamp.organisationName = stamp.organisation.toString();
    return stamp;
}

QStringList LoadedStatement::exchangeFileNames(const QString& folder, const StampOptions& stamp)
{
    const Exchange::ExchangeFileNames names =
        Exchange::standardFileNames(CommonFnc::WithTrailingBackslash(QDir(folder).absolutePath()),
                                    stamp.organisation, stamp.period);
    // The order is payers, charges, persons, the order of files I, II and III that writeFiles()
    // relies on.
    return {names.payers, names.charges, names.persons};
}

int LoadedStatement::writeFiles(const QString& folder, const StampOptions& stamp)
{
    // An empty table stops the writing whatever the findings were.
    if (m_anyEmpty) {
        m_context.note(u"Файлы не сформированы."_s);
        return Failed;
    }
    const QString path = QDir(folder).absolutePath();
    if (!QDir().mkpath(path)) {
        m_context.note(u"Не удалось создать папку "_s + path);
        return Failed;
    }
    const QStringList paths = exchangeFileNames(path, stamp);
    const Exchange::ExchangeFileNames names{paths[0], paths[1], paths[2]};
    Exchange::ExportStamp exportStamp;
    exportStamp.organisation = stamp.organisation;
    exportStamp.period = stamp.period;
    exportStamp.today = QDate::currentDate();
    const Exchange::WriteResult written =
        Exchange::Exporter(m_db).write(names, exportStamp, m_rows);
    // The recovery note is told whether the write succeeded or not.
    if (!written.recoveryNote.isEmpty())
        m_context.note(written.recoveryNote);
    if (written.outcome != Exchange::WriteResult::Outcome::Written) {
        m_context.note(written.message);
        return Failed;
    }
    m_context.note(Exchange::filesWrittenMessage());
    for (const QString& name : {names.payers, names.charges, names.persons})
        m_context.note(u"  "_s + name);
    // With findings the files stay written and the exit code is Findings, after the summary-locked
    // message.
    if (outcome() != Clean)
        m_context.note(Exchange::summaryLockedMessage());
    return outcome();
}

bool hasRequiredTables(Context& context, Database& db, const QString& path)
{
    // Every table that Schema::requiredTables() names must be present; the missing ones are listed
    // in one note.
    const QStringList missing = db.missingTables(Schema::requiredTables());
    if (missing.isEmpty())
        return true;
    context.note(u"Невозможно работать с базой данных "_s + path + u": в ней нет таблиц: "_s +
                 missing.join(u", "_s));
    return false;
}

} // namespace Tool
