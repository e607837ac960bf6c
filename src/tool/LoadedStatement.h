#pragma once

#include "CommandLine.h"
#include "Context.h"
#include "Database.h"
#include "ErrorRows.h"
#include "WorkingCopy.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>

namespace Tool {

/// Whose and which month's papers a statement's are.
struct Stamp
{
    QVariant organisation; ///< DezID
    QString organisationName;
    QDate period; ///< the first day of the month
};

/// A statement's three exchange files loaded with the program's own import into a private
/// copy of the working database, which itself is never changed, and checked as before an
/// export: where every command on the exchange files begins. Its error rows go to the
/// output as they are found, the counts to the notes.
class LoadedStatement
{
public:
    /// `printRows` false counts the error rows without printing them.
    LoadedStatement(Context& context, bool printRows);
    /// Takes back the protections.
    ~LoadedStatement();
    LoadedStatement(const LoadedStatement&) = delete;
    LoadedStatement& operator=(const LoadedStatement&) = delete;

    /// Copies the working database of `line` (--db, or the working folder's) and loads its
    /// files I, II and III into the copy. The database and the three files are protected
    /// from every writer of the run, and `outputs`, the files the command will write, are
    /// refused at once when they cannot take a file (OutputFile::refusal()). False, with
    /// the reason told, when a file is missing or refused or the copy or the import cannot
    /// be made; nothing is copied while a file is missing.
    bool load(const CommandLine& line, const QStringList& outputs = {});

    /// Runs the checks before export, the refusal of an empty table first, and tells how
    /// many error rows the run found. False, with the reason told, when the checks could
    /// not run.
    bool check();

    /// After check(): Clean, or Findings when the import or the checks found errors.
    int outcome() const { return m_outcome; }
    /// After check(): a working table of the statement is empty, so no files are written.
    bool anyTableEmpty() const { return m_anyEmpty; }

    Database& db() { return m_db; }

    /// The organisation and the period given, or else those that every payer of file I
    /// carries; the name from the book of organisations, or the code where the book lacks
    /// it. Nothing, with the reason told, when either cannot be settled; `papers` names what
    /// they are for in the genitive ("сводной ведомости").
    std::optional<Stamp> stamp(const StampOptions& given, const QString& papers);

    /// The standard names of files I-III in `folder` for `stamp`.
    static QStringList exchangeFileNames(const QString& folder, const StampOptions& stamp);

    /// Writes the statement as files I-III in the full format into `folder` (made when
    /// missing) under the standard names, stamped with `stamp` and today's date; written
    /// despite findings. Returns the exit code: outcome(), or Failed, told, when nothing
    /// could be written.
    int writeFiles(const QString& folder, const StampOptions& stamp);

private:
    bool load(const std::array<QString, 3>& files, const QString& databasePath);

    Context& m_context;
    QStringList m_protected;
    // The copy outlives the connection to it: the connection is closed before the
    // temporary folder goes.
    WorkingCopy m_copy;
    Database m_db;
    ErrorRows m_rows;
    bool m_anyEmpty = false;
    int m_outcome = Clean;
};

/// True when the database at `path`, opened as `db`, has every table the program works
/// with; false, with the missing ones told, when not.
bool hasRequiredTables(Context& context, Database& db, const QString& path);

} // namespace Tool
