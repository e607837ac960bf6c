#pragma once

#include "FdDevice.h"

#include <QIODevice>
#include <QString>

#include <memory>

/// A file the program hands out (user data, a PDF, a spreadsheet), written under a
/// temporary name beside its final one and put in place only when whole: every buffered
/// write is flushed, synced and checked before the rename, so a full disk, a size limit or
/// a stop midway leaves the file that was there before. The final name is checked first:
/// what is not a regular file (a folder, a device, a FIFO) and what the run must not lose
/// (the working database, the files it reads) is refused; a symlink under the name is
/// replaced itself, never written through. Temporary files of writers that were killed are
/// removed by the next writer into their folder.
class OutputFile
{
public:
    /// What a protected file is, for the refusal's words.
    enum class Protection
    {
        Database, ///< the working database; its journal files are protected by name too
        Input,    ///< a file the run reads
    };

    explicit OutputFile(QString path);
    /// Drops the temporary file unless commit() put it in place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Checks the final name (refusal()) and creates the temporary file. False with
    /// refused() or reason() telling why.
    bool open();
    /// The temporary file, open for writing. Writes are buffered; the first failed one
    /// fails every later write and the commit.
    QIODevice& device();
    /// The temporary file's path, for writers that write a file by its name themselves:
    /// commit() then takes what they wrote (device() unused).
    QString temporaryPath() const { return m_temporary; }

    /// Writes what is buffered, waits until the disk holds it and puts the file under its
    /// final name. False with reason() when any of it failed (a write before included):
    /// the temporary file is gone and the final name holds what it held before.
    bool commit();
    /// Drops the temporary file; the final name keeps what it held.
    void cancel();

    QString path() const { return m_path; }
    /// The reason a write to device() failed, in the operator's words; empty while every
    /// write went through. Long writers look at it to stop early.
    QString writeError() const;
    /// After a failed open() or commit(): the name itself was refused.
    bool refused() const { return m_refused; }
    /// Why open() or commit() failed, in the operator's words: what is wrong with the
    /// name ("является папкой, а не файлом.") or the system's reason ("на диске нет
    /// свободного места").
    QString reason() const { return m_reason; }
    /// "Не удалось записать файл\r\n<path>\r\n<reason>".
    QString failureMessage() const;

    /// Why a new file cannot be put under `path`, as a message for the operator naming
    /// it; empty when it can. Refused: a folder, a device, a FIFO or a socket under the
    /// name, and a protected file under any of its names (hard links included). A
    /// missing name, a regular file and a symlink (which is replaced) are accepted.
    static QString refusal(const QString& path);
    /// The same without the file's name: what is wrong with it, or empty.
    static QString refusalReason(const QString& path);

    /// Protects the file at `path` from being replaced by any writer of this process until
    /// unprotect(); protections of one path count. A file that does not exist is protected
    /// by its name only.
    static void protect(const QString& path, Protection what);
    static void unprotect(const QString& path);

    /// Removes from `folder` the temporary files of writers whose process is gone, and the
    /// unfinished PDFs older versions of the program left beside a "*.pdf". Returns how
    /// many.
    static int removeLeftovers(const QString& folder);

private:
    bool fail(const QString& reason);

    QString m_path;
    QString m_temporary; ///< empty when there is none
    std::unique_ptr<FdDevice> m_writer;
    bool m_refused = false;
    QString m_reason;
};
