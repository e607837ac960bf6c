#pragma once

#include <QString>

#include <functional>

class QTextStream;

/// The command-line front end, orbelon-files: a command per unit in commands/, and the
/// parts they share (this context, the command line, the loaded statement, the error rows,
/// the progress).
namespace Tool {

/// The process's exit codes, meaning the same for every command.
enum Exit
{
    Clean = 0,    ///< done, no error row
    Findings = 1, ///< done, with error rows (userdata restore: lines of the file skipped)
    Failed = 2,   ///< could not run: usage, a file, the database, writing
};

/// Tells the operator one thing (a failure, a count, progress).
using Note = std::function<void(const QString&)>;

/// What a command runs with: where its results and its notes go, and the folder it was
/// started in. Results (error rows, figures, the help asked for) go to `out`, for scripts;
/// notes (counts, progress, failures) go to `err`, for the operator. Neither is owned.
class Context
{
public:
    Context(QTextStream& out, QTextStream& err, QString workingDir);

    QTextStream& out() { return m_out; }
    QTextStream& err() { return m_err; }

    /// Writes `text` to the error stream as one note; CR LF of the program's messages
    /// become LF.
    void note(const QString& text);
    /// note() as a function, for the routines that tell through one.
    Note noter();

    /// Tells a fault of the command line with where the help is, and returns Failed.
    int usageError(const QString& text);

    /// The working database: `option` (the value of --db) when given, else Base/Dude.b in
    /// the folder the tool was started in when there is one, else the database of the
    /// installed program's data folder (userDataFolder()), whether it exists yet or not.
    QString databasePath(const QString& option) const;

    /// The data folder the command `orbelon` starts the program in:
    /// $XDG_DATA_HOME/orbelon, or ~/.local/share/orbelon when XDG_DATA_HOME is unset or
    /// not an absolute path. Empty when neither tells a folder (no HOME).
    static QString userDataFolder();

private:
    QTextStream& m_out;
    QTextStream& m_err;
    QString m_workingDir;
};

} // namespace Tool
