#include "FileSet.h"

#include "CommonFnc.h"
#include "OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString NewSuffix = u".orbelon-new"_s;
const QString OldSuffix = u".orbelon-old"_s;
const QString JournalSuffix = u".orbelon-journal"_s;

const QByteArray JournalHeading = "orbelon file set replacement";
// Journals of the exchange files written before sets of any size were kept.
const QByteArray ExchangeJournalHeading = "orbelon exchange files replacement";
const QByteArray JournalEnd = "end";

/// One final name of the set being replaced and whether it held a file before.
struct JournalEntry
{
    QString final;
    bool existed = false;
};
using Journal = QList<JournalEntry>;

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

bool systemRename(const QString& from, const QString& to)
{
    return std::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

bool systemLink(const QString& existing, const QString& link)
{
    return ::link(encoded(existing).constData(), encoded(link).constData()) == 0;
}

/// The operator's words for a failed system call on `path`.
QString systemReason(int code, const QString& path)
{
    return CommonFnc::WriteFailureReason(code != 0 ? qt_error_string(code) : QString(), path);
}

bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0;
}

/// True when both names are one file.
bool sameFile(const QString& a, const QString& b)
{
    struct stat first;
    struct stat second;
    return ::lstat(encoded(a).constData(), &first) == 0 &&
           ::lstat(encoded(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool renameFile(const FileSet::RenameFunction& rename, const QString& from, const QString& to,
                std::optional<FileSet::Failure>& failure, qsizetype index = 0)
{
    errno = 0;
    if (rename(from, to))
        return true;
    const int code = errno;
    if (!failure)
        failure =
            FileSet::Failure{FileSet::Failure::Stage::Replace, index, to, systemReason(code, to)};
    return false;
}

bool removeFile(const QString& path, std::optional<FileSet::Failure>& failure, qsizetype index = 0)
{
    if (::unlink(encoded(path).constData()) == 0 || errno == ENOENT)
        return true;
    const int code = errno;
    if (!failure)
        failure = FileSet::Failure{FileSet::Failure::Stage::Replace, index, path,
                                   systemReason(code, path)};
    return false;
}

/// Makes the renames and removals in the folders of `paths` durable: on Linux a renamed
/// entry survives a power cut only once its folder is synced. A file system that cannot
/// sync a folder loses nothing that a kill would not.
void syncFolders(const QStringList& paths)
{
    QStringList folders;
    for (const QString& path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        if (folders.contains(folder))
            continue;
        folders << folder;
        const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

/// The journal's lines: the heading, one line per final name ("+" held a file, "-" did
/// not, then the absolute path percent-encoded so that any name fits on one line), and
/// the end mark, which tells a complete journal from one cut short by a stop.
QByteArray journalText(const Journal& journal)
{
    QByteArray text = JournalHeading + '\n';
    for (const JournalEntry& entry : journal)
        text += (entry.existed ? '+' : '-') + QUrl::toPercentEncoding(entry.final, "/") + '\n';
    return text + JournalEnd + '\n';
}

std::optional<Journal> parseJournal(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    // The heading, the entries, the end mark and the empty rest after its line feed.
    if (lines.size() < 4 ||
        (lines.first() != JournalHeading && lines.first() != ExchangeJournalHeading) ||
        lines[lines.size() - 2] != JournalEnd || !lines.last().isEmpty())
        return std::nullopt;
    Journal journal;
    for (qsizetype i = 1; i < lines.size() - 2; ++i) {
        const QByteArray& line = lines[i];
        if (line.size() < 2 || (line[0] != '+' && line[0] != '-'))
            return std::nullopt;
        journal.append({QUrl::fromPercentEncoding(line.mid(1)), line[0] == '+'});
    }
    return journal;
}

bool writeJournal(const QString& path, const Journal& journal, QString& reason)
{
    const int fd =
        ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        reason = systemReason(errno, path);
        return false;
    }
    FdDevice file(fd);
    const QByteArray text = journalText(journal);
    file.write(text);
    if (!file.sync() || !file.closeFile()) {
        reason = systemReason(file.errorCode(), path);
        return false;
    }
    return true;
}

/// Puts the set the journal describes back as it was before the replacement began. Each
/// step is decided from what is on disk, so a run stopped here is finished by the next
/// call: a copy aside goes back over the final name (rename replaces, so no moment
/// without a file), or is dropped while it still is the final file itself; a final name
/// that held no file loses what it holds now (only a new file can be there); the new
/// files go. The journal is removed last, and only when all of that succeeded.
std::optional<FileSet::Failure> restoreOldSet(const QString& journalPath, const Journal& journal,
                                              const FileSet::RenameFunction& rename,
                                              FileSet::Recovery& told)
{
    std::optional<FileSet::Failure> failure;
    QStringList touched{journalPath};
    for (qsizetype i = 0; i < journal.size(); ++i) {
        const JournalEntry& entry = journal[i];
        touched << entry.final;
        const QString old = FileSet::oldName(entry.final);
        if (exists(old)) {
            if (sameFile(old, entry.final)) {
                removeFile(old, failure, i);
            } else if (renameFile(rename, old, entry.final, failure, i)) {
                told.putBack << entry.final;
            }
        } else if (!entry.existed && exists(entry.final)) {
            if (removeFile(entry.final, failure, i))
                told.removed << entry.final;
        }
        removeFile(FileSet::newName(entry.final), failure, i);
    }
    syncFolders(touched);
    if (failure)
        return failure;
    removeFile(journalPath, failure);
    syncFolders(touched);
    return failure;
}

/// Settles one journal; a journal cut short while it was being written is only removed,
/// as no old file had been touched yet.
std::optional<FileSet::Failure> settleJournal(const QString& journalPath,
                                              const FileSet::RenameFunction& rename,
                                              FileSet::Recovery& told, QStringList& kept)
{
    QFile file(journalPath);
    if (!file.open(QIODevice::ReadOnly))
        // Without it nobody can tell which set to restore: touch nothing.
        return FileSet::Failure{FileSet::Failure::Stage::Recovery, 0, journalPath,
                                CommonFnc::WriteFailureReason(file.errorString(), journalPath)};
    const std::optional<Journal> journal = parseJournal(file.read(1024 * 1024));
    file.close();
    std::optional<FileSet::Failure> failure;
    if (!journal) {
        removeFile(journalPath, failure);
    } else {
        failure = restoreOldSet(journalPath, *journal, rename, told);
        // What a journal that could not be settled names is kept for the next try.
        if (failure) {
            for (const JournalEntry& entry : *journal)
                kept << FileSet::oldName(entry.final) << FileSet::newName(entry.final);
        }
    }
    if (failure)
        failure->stage = FileSet::Failure::Stage::Recovery;
    return failure;
}

/// A lock on `folder` held while its descriptor is open; -1 when another holds it. A file
/// system without locks counts as unlocked.
int lockFolder(const QString& folder, bool wait)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -2;
    // A writer of the same folder finishes within moments; one that does not is stuck.
    for (int attempt = 0; attempt < (wait ? 300 : 1); ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return fd;
        if (wait)
            QThread::msleep(100);
    }
    ::close(fd);
    return -1;
}

void unlockFolder(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

void merge(FileSet::Recovery& into, const FileSet::Recovery& from)
{
    into.putBack << from.putBack;
    into.removed << from.removed;
    if (from.outcome == FileSet::Recovery::Outcome::Failed) {
        if (into.outcome != FileSet::Recovery::Outcome::Failed)
            into.failure = from.failure;
        into.outcome = FileSet::Recovery::Outcome::Failed;
    } else if (from.outcome == FileSet::Recovery::Outcome::Recovered &&
               into.outcome == FileSet::Recovery::Outcome::Nothing) {
        into.outcome = FileSet::Recovery::Outcome::Recovered;
    }
}

/// recoverFolder() for a folder whose lock the caller holds.
FileSet::Recovery recoverLockedFolder(const QString& folder, const FileSet::RenameFunction& rename)
{
    FileSet::Recovery result;
    const QDir dir(folder);
    QStringList kept;
    const QDir::Filters files = QDir::Files | QDir::Hidden | QDir::System;
    for (const QString& name : dir.entryList({u"*"_s + JournalSuffix}, files)) {
        result.outcome = FileSet::Recovery::Outcome::Recovered;
        if (const std::optional<FileSet::Failure> failure =
                settleJournal(dir.filePath(name), rename, result, kept);
            failure && result.outcome != FileSet::Recovery::Outcome::Failed) {
            result.outcome = FileSet::Recovery::Outcome::Failed;
            result.failure = *failure;
        }
    }
    for (const QString& name : dir.entryList({u"*"_s + NewSuffix, u"*"_s + OldSuffix}, files)) {
        const QString path = dir.filePath(name);
        if (kept.contains(path))
            continue;
        std::optional<FileSet::Failure> failure;
        if (result.outcome == FileSet::Recovery::Outcome::Nothing)
            result.outcome = FileSet::Recovery::Outcome::Recovered;
        if (!removeFile(path, failure) && result.outcome != FileSet::Recovery::Outcome::Failed) {
            result.outcome = FileSet::Recovery::Outcome::Failed;
            failure->stage = FileSet::Failure::Stage::Recovery;
            result.failure = *failure;
        }
    }
    return result;
}

} // namespace

FileSet::FileSet(QStringList finals)
    : m_finals(std::move(finals))
{}

FileSet::~FileSet()
{
    cancel();
    for (const int fd : m_folderLocks)
        unlockFolder(fd);
}

void FileSet::setRenameFunction(RenameFunction rename)
{
    m_rename = std::move(rename);
}

void FileSet::setLinkFunction(LinkFunction link)
{
    m_link = std::move(link);
}

QString FileSet::newName(const QString& final)
{
    return final + NewSuffix;
}

QString FileSet::oldName(const QString& final)
{
    return final + OldSuffix;
}

QString FileSet::journalName(const QString& firstFinal)
{
    return firstFinal + JournalSuffix;
}

bool FileSet::fail(Failure::Stage stage, qsizetype index, const QString& path,
                   const QString& reason)
{
    m_failure = {stage, index, path, reason};
    cancel();
    return false;
}

bool FileSet::open()
{
    const RenameFunction rename = m_rename ? m_rename : RenameFunction(systemRename);
    for (qsizetype i = 0; i < m_finals.size(); ++i) {
        if (const QString refused = OutputFile::refusal(m_finals[i]); !refused.isEmpty())
            return fail(Failure::Stage::Refused, i, m_finals[i], refused);
    }
    // What an earlier run stopped midway left is settled first: its journal and temporary
    // names would otherwise be taken for this run's.
    QStringList folders;
    for (const QString& final : std::as_const(m_finals)) {
        const QString folder = QFileInfo(final).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString& folder : std::as_const(folders)) {
        const int lock = lockFolder(folder, true);
        if (lock == -1)
            return fail(Failure::Stage::Create, 0, m_finals.first(),
                        u"в папку сейчас записывает файлы другая программа"_s);
        m_folderLocks.push_back(lock);
        if (lock >= 0)
            merge(m_recovery, recoverLockedFolder(folder, rename));
    }
    // The set's own leftovers, wherever a folder could not be locked.
    merge(m_recovery, recover(m_finals, rename));
    if (m_recovery.outcome == Recovery::Outcome::Failed) {
        const qsizetype index = m_finals.indexOf(m_recovery.failure.path);
        m_failure = m_recovery.failure;
        m_failure.index = qMax<qsizetype>(0, index);
        return false;
    }

    // All are made before a line is written, so a file that cannot be created stops the run
    // before anything is spent on the others.
    for (qsizetype i = 0; i < m_finals.size(); ++i) {
        const QString& final = m_finals[i];
        struct stat old;
        const bool replaces = ::stat(encoded(final).constData(), &old) == 0;
        // What is under a final name and cannot be replaced by a file refuses the run here
        // rather than when the set is half replaced.
        if (replaces && ::access(encoded(final).constData(), W_OK) != 0)
            return fail(Failure::Stage::Create, i, final, systemReason(errno, final));
        const int fd = ::open(encoded(newName(final)).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            return fail(Failure::Stage::Create, i, final, systemReason(errno, final));
        // A replaced file keeps who may read it.
        if (replaces && S_ISREG(old.st_mode))
            ::fchmod(fd, old.st_mode & 07777);
        m_files.push_back(std::make_unique<FdDevice>(fd));
    }
    return true;
}

void FileSet::cancel()
{
    for (qsizetype i = 0; i < qsizetype(m_files.size()); ++i) {
        if (m_files[size_t(i)]) {
            m_files[size_t(i)]->closeFile();
            ::unlink(encoded(newName(m_finals[i])).constData());
        }
    }
    m_files.clear();
}

bool FileSet::commit()
{
    const RenameFunction rename = m_rename ? m_rename : RenameFunction(systemRename);
    const LinkFunction link = m_link ? m_link : LinkFunction(systemLink);
    if (m_files.size() != size_t(m_finals.size()))
        return fail(Failure::Stage::Write, 0, m_finals.value(0),
                    systemReason(0, m_finals.value(0)));
    // The last buffered bytes reach the disk here, so a full disk may show only now. All
    // new files are on disk before the first old file is touched.
    for (qsizetype i = 0; i < m_finals.size(); ++i) {
        FdDevice& file = *m_files[size_t(i)];
        if (!file.sync() || !file.closeFile())
            return fail(Failure::Stage::Write, i, m_finals[i],
                        systemReason(file.errorCode(), m_finals[i]));
    }
    QStringList touched = m_finals;
    const QString journalPath = journalName(m_finals.first());
    touched << journalPath;
    Journal journal;
    for (const QString& final : std::as_const(m_finals))
        journal.append({QFileInfo(final).absoluteFilePath(), exists(final)});
    if (QString reason; !writeJournal(journalPath, journal, reason)) {
        ::unlink(encoded(journalPath).constData());
        return fail(Failure::Stage::Replace, 0, journalPath, reason);
    }
    syncFolders(touched);

    std::optional<Failure> failure;
    // The old files get their second names while they still stand under their own: no
    // name is ever empty. Only where the file system has no hard links are they moved.
    for (qsizetype i = 0; i < journal.size() && !failure; ++i) {
        if (!journal[i].existed)
            continue;
        errno = 0;
        if (link(m_finals[i], oldName(m_finals[i])))
            continue;
        const int code = errno;
        if (code == EPERM || code == EXDEV || code == EOPNOTSUPP || code == EMLINK ||
            code == ENOSYS)
            renameFile(rename, m_finals[i], oldName(m_finals[i]), failure, i);
        else
            failure =
                Failure{Failure::Stage::Replace, i, m_finals[i], systemReason(code, m_finals[i])};
    }
    for (qsizetype i = 0; i < m_finals.size() && !failure; ++i)
        renameFile(rename, newName(m_finals[i]), m_finals[i], failure, i);
    m_files.clear();
    syncFolders(touched);
    // Removing the journal is what makes the new set stand.
    if (!failure)
        removeFile(journalPath, failure);
    if (failure) {
        m_failure = *failure;
        m_failure.stage = Failure::Stage::Replace;
        Recovery told;
        m_restoreFailure = restoreOldSet(journalPath, journal, rename, told);
        return false;
    }
    syncFolders({journalPath});
    // A copy that cannot be removed now is removed by the next run.
    for (qsizetype i = 0; i < journal.size(); ++i) {
        if (journal[i].existed)
            ::unlink(encoded(oldName(m_finals[i])).constData());
    }
    return true;
}

FileSet::Recovery FileSet::recover(const QStringList& finals, const RenameFunction& rename)
{
    Recovery result;
    const RenameFunction renameFunction = rename ? rename : RenameFunction(systemRename);
    QStringList kept;
    const QString journalPath = journalName(finals.value(0));
    if (!finals.isEmpty() && exists(journalPath)) {
        result.outcome = Recovery::Outcome::Recovered;
        if (const std::optional<Failure> failure =
                settleJournal(journalPath, renameFunction, result, kept)) {
            result.outcome = Recovery::Outcome::Failed;
            result.failure = *failure;
            return result;
        }
    }
    for (const QString& final : finals) {
        for (const QString& leftover : {newName(final), oldName(final)}) {
            if (!exists(leftover))
                continue;
            if (result.outcome == Recovery::Outcome::Nothing)
                result.outcome = Recovery::Outcome::Recovered;
            std::optional<Failure> failure;
            if (!removeFile(leftover, failure)) {
                result.outcome = Recovery::Outcome::Failed;
                result.failure = *failure;
                result.failure.stage = Failure::Stage::Recovery;
                return result;
            }
        }
    }
    return result;
}

FileSet::Recovery FileSet::recoverFolder(const QString& folder, const RenameFunction& rename)
{
    const int lock = lockFolder(folder, false);
    // A writer at work there settles what it finds itself.
    if (lock == -1)
        return {};
    const Recovery result =
        recoverLockedFolder(folder, rename ? rename : RenameFunction(systemRename));
    unlockFolder(lock);
    return result;
}

QString FileSet::recoveryMessage(const Recovery& recovery)
{
    if (recovery.putBack.isEmpty() && recovery.removed.isEmpty())
        return {};
    QString message = u"Прежняя запись файлов была прервана и отменена."_s;
    if (!recovery.putBack.isEmpty())
        message += u"\r\nВозвращены прежние файлы:\r\n"_s + recovery.putBack.join(u"\r\n"_s);
    if (!recovery.removed.isEmpty())
        message += u"\r\nУдалены файлы прерванной записи:\r\n"_s + recovery.removed.join(u"\r\n"_s);
    return message;
}
