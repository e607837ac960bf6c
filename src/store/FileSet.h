#pragma once

#include "FdDevice.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/// Files that are one document and must change together (the three exchange files of a
/// statement, the six acts): a new file beside an old one of the set is worse than no new
/// files at all. The new files are written whole under temporary names, then put in place
/// as one:
///
///  1. each new file is written completely to "<final>.orbelon-new" and synced;
///  2. a journal "<first final>.orbelon-journal" records which final names held a file
///     and is synced: from here on the old set may be touched;
///  3. each existing final file gets a second name "<final>.orbelon-old" (a hard link; where
///     the file system has none, the file is moved there, and its name stays empty until
///     step 4 gives it the new file);
///  4. each new file is renamed to its final name, which replaces the old one at once;
///  5. the journal is removed: the new set stands from this moment;
///  6. the old copies are removed.
///
/// A failure in 1-5 puts the old set back. A run stopped at any point is settled the same
/// way by the next writer or reader of the folder: while a journal exists its old set is
/// put back, even when all new files were already in place, since nobody was told that
/// they were written. Without a journal, ".orbelon-new" files are unfinished and
/// ".orbelon-old" ones are what a finished replacement did not get to remove: both go. A
/// writer holds a lock on the folder from step 1 to step 6, so that nobody settles its
/// files while it is at work.
class FileSet
{
public:
    /// Renames `from` to `to`, replacing a file `to`, as rename(2) does; false on failure,
    /// with errno telling why when it can.
    using RenameFunction = std::function<bool(const QString& from, const QString& to)>;
    /// Gives the file `existing` the second name `link`, as link(2) does; false on failure,
    /// with errno telling why.
    using LinkFunction = std::function<bool(const QString& existing, const QString& link)>;

    /// The file that stopped an operation and the system's reason in the operator's words.
    struct Failure
    {
        enum class Stage
        {
            Refused,  ///< a name cannot take a file; `reason` is the whole message
            Recovery, ///< what an interrupted run left could not be settled
            Create,   ///< a new file could not be made
            Write,    ///< a new file could not be written out
            Replace,  ///< the set could not be put in place
        };
        Stage stage = Stage::Create;
        qsizetype index = 0; ///< which final name of the set (0 for the journal)
        QString path;
        QString reason;
    };

    /// What settling an interrupted replacement found and did.
    struct Recovery
    {
        enum class Outcome
        {
            Nothing,   ///< nothing had been left behind
            Recovered, ///< leftovers were settled: the names hold whole sets again
            Failed,    ///< a leftover could not be put back or removed; see `failure`
        };
        Outcome outcome = Outcome::Nothing;
        /// Final names that hold again the file they held before an interrupted
        /// replacement.
        QStringList putBack;
        /// Final names that held no file before and lost the new one again.
        QStringList removed;
        Failure failure;
    };

    /// `finals` are the set's names, the journal beside the first.
    explicit FileSet(QStringList finals);
    /// Removes the new files unless commit() put them in place.
    ~FileSet();
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    /// Every rename and every second name goes through these instead of rename(2) and
    /// link(2): tests inject failures and stops with them.
    void setRenameFunction(RenameFunction rename);
    void setLinkFunction(LinkFunction link);

    /// Checks the names (OutputFile::refusal(), and no two names for one file), settles
    /// what interrupted runs left in their folders, and creates the new files. False with
    /// failure(); nothing of the old set is touched.
    bool open();
    /// What open() settled before it began.
    const Recovery& recovery() const { return m_recovery; }
    /// The new file of final name `index`, open for writing.
    FdDevice& device(qsizetype index) { return *m_files[size_t(index)]; }

    /// Writes out the new files and puts the whole set in place. False with failure() when
    /// a write or a step failed; the old set is back under the names, unless
    /// restoreFailure() tells what could not be put back (the next run does it).
    bool commit();
    /// The failure of putting the old set back after a failed commit().
    std::optional<Failure> restoreFailure() const { return m_restoreFailure; }
    /// Removes the new files; the names keep the old set.
    void cancel();

    Failure failure() const { return m_failure; }

    /// Settles what an interrupted replacement of the set `finals` left (see above).
    static Recovery recover(const QStringList& finals, const RenameFunction& rename = {});
    /// Settles every interrupted replacement whose journal lies in `folder`, and removes
    /// the new files of unfinished runs and the old copies of finished ones there, unless
    /// a writer is at work in the folder. For every run that reads or writes files there.
    static Recovery recoverFolder(const QString& folder, const RenameFunction& rename = {});
    /// For the operator: which files were put back, or empty when none.
    static QString recoveryMessage(const Recovery& recovery);

    static QString newName(const QString& final);
    static QString oldName(const QString& final);
    static QString journalName(const QString& firstFinal);

private:
    bool fail(Failure::Stage stage, qsizetype index, const QString& path, const QString& reason);

    QStringList m_finals;
    RenameFunction m_rename;
    LinkFunction m_link;
    std::vector<std::unique_ptr<FdDevice>> m_files;
    /// Descriptors of the folders locked from open() to the end.
    std::vector<int> m_folderLocks;
    Recovery m_recovery;
    Failure m_failure;
    std::optional<Failure> m_restoreFailure;
};
