#include "OutputFile.h"

#include "CommonFnc.h"
#include "FdDevice.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// "<final>.orbelon-part-<pid>-<six letters or digits>": whose it is tells whether its
// writer may still be at work.
const QString PartMarker = u".orbelon-part-"_s;
const QRegularExpression PartPattern(u"^.+\\.orbelon-part-(\\d+)-[A-Za-z0-9]{6}$"_s);
// What QSaveFile named its temporary file: "<final>.XXXXXX".
const QRegularExpression OldPdfPartPattern(u"^.+\\.pdf\\.[A-Za-z0-9]{6}$"_s,
                                           QRegularExpression::CaseInsensitiveOption);

struct Protected
{
    QString path; ///< absolute and clean, symlinks in the folder resolved
    OutputFile::Protection what;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    int count = 1;
};

QMutex protectedMutex;
std::vector<Protected> protectedFiles;

/// The absolute, clean path with the folder's symlinks resolved, the file name kept: one
/// text for one place, whether or not the file exists.
QString placeKey(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + u'/' +
                           info.fileName());
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

bool processAlive(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

/// The operator's words for a failed system call on `path`.
QString systemReason(int code, const QString& path)
{
    return CommonFnc::WriteFailureReason(code != 0 ? qt_error_string(code) : QString(), path);
}

QString refusalText(const QString& path, const QString& why)
{
    return u"Файл\r\n"_s + path + u"\r\n"_s + why;
}

QString protectedWhy(OutputFile::Protection what)
{
    return what == OutputFile::Protection::Database
               ? u"нельзя заменить: это рабочая база данных программы."_s
               : u"нельзя заменить: из этого файла читаются сведения."_s;
}

/// True when the file at `path` is a PDF cut short: it begins as one and has no end mark.
bool unfinishedPdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.read(5).startsWith("%PDF-"))
        return false;
    const qint64 size = file.size();
    file.seek(qMax<qint64>(0, size - 1024));
    return !file.read(1024).contains("%%EOF");
}

/// Makes a rename in `folder` survive a power cut.
void syncFolder(const QString& folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

OutputFile::OutputFile(QString path)
    : m_path(std::move(path))
{}

QIODevice& OutputFile::device()
{
    // Before open() and after a failure the writes go nowhere and fail.
    if (!m_writer)
        m_writer = std::make_unique<FdDevice>(-1);
    return *m_writer;
}

OutputFile::~OutputFile()
{
    cancel();
}

bool OutputFile::fail(const QString& reason)
{
    m_reason = reason;
    cancel();
    return false;
}

bool OutputFile::open()
{
    m_refused = false;
    m_reason.clear();
    if (const QString refused = refusalReason(m_path); !refused.isEmpty()) {
        m_refused = true;
        m_reason = refused;
        return false;
    }
    const QFileInfo final(m_path);
    removeLeftovers(final.absolutePath());

    int fd = -1;
    QString temporary;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        QString letters;
        static const char16_t Alphabet[] =
            u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int i = 0; i < 6; ++i)
            letters += QChar(Alphabet[QRandomGenerator::global()->bounded(62)]);
        temporary =
            final.absoluteFilePath() + PartMarker + QString::number(::getpid()) + u'-' + letters;
        // As a new file would be made: the umask decides who may read it.
        fd = ::open(encoded(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(systemReason(errno, m_path));
    }
    if (fd < 0)
        return fail(systemReason(EEXIST, m_path));
    // A replaced file keeps who may read it.
    struct stat old;
    if (::lstat(encoded(m_path).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    m_temporary = temporary;
    m_writer = std::make_unique<FdDevice>(fd);
    return true;
}

bool OutputFile::commit()
{
    if (m_temporary.isEmpty())
        return fail(m_reason.isEmpty() ? systemReason(0, m_path) : m_reason);
    // A write that failed before is told here, the last buffered bytes may meet a full disk
    // only now, and the disk must hold them before the name does.
    if (m_writer && m_writer->handle() >= 0) {
        if (!m_writer->sync() || !m_writer->closeFile())
            return fail(systemReason(m_writer->errorCode(), m_path));
    } else {
        const int fd = ::open(encoded(m_temporary).constData(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        if (!synced)
            return fail(systemReason(code, m_path));
    }
    // The name is looked at again: it may have become something else meanwhile.
    if (const QString refused = refusalReason(m_path); !refused.isEmpty()) {
        m_refused = true;
        return fail(refused);
    }
    if (::rename(encoded(m_temporary).constData(), encoded(m_path).constData()) != 0)
        return fail(systemReason(errno, m_path));
    m_temporary.clear();
    syncFolder(QFileInfo(m_path).absolutePath());
    return true;
}

void OutputFile::cancel()
{
    if (m_writer)
        m_writer->closeFile();
    if (m_temporary.isEmpty())
        return;
    ::unlink(encoded(m_temporary).constData());
    m_temporary.clear();
}

QString OutputFile::writeError() const
{
    return m_writer && m_writer->errorCode() != 0 && m_writer->handle() >= 0
               ? systemReason(m_writer->errorCode(), m_path)
               : QString();
}

QString OutputFile::failureMessage() const
{
    return u"Не удалось записать файл\r\n"_s + m_path + u"\r\n"_s + m_reason;
}

QString OutputFile::refusal(const QString& path)
{
    const QString why = refusalReason(path);
    return why.isEmpty() ? QString() : refusalText(path, why);
}

QString OutputFile::refusalReason(const QString& path)
{
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return {};
        if (S_ISDIR(st.st_mode))
            return u"является папкой, а не файлом."_s;
        if (!S_ISREG(st.st_mode))
            return u"не является обычным файлом (это устройство или канал)."_s;
    }
    const bool exists = ::lstat(encoded(path).constData(), &st) == 0;
    const QString key = placeKey(path);
    const QMutexLocker lock(&protectedMutex);
    for (const Protected& entry : protectedFiles) {
        const bool sameFile =
            exists && entry.exists && entry.device == st.st_dev && entry.inode == st.st_ino;
        bool sameName = entry.path == key;
        if (!sameName && entry.what == Protection::Database) {
            for (const char16_t* journal : {u"-wal", u"-shm", u"-journal"})
                sameName = sameName || entry.path + QStringView(journal) == key;
        }
        if (sameFile || sameName)
            return protectedWhy(entry.what);
    }
    return {};
}

void OutputFile::protect(const QString& path, Protection what)
{
    Protected entry{placeKey(path), what};
    struct stat st;
    if (::stat(encoded(path).constData(), &st) == 0) {
        entry.exists = true;
        entry.device = st.st_dev;
        entry.inode = st.st_ino;
    }
    const QMutexLocker lock(&protectedMutex);
    for (Protected& known : protectedFiles) {
        if (known.path == entry.path && known.what == what) {
            ++known.count;
            return;
        }
    }
    protectedFiles.push_back(entry);
}

void OutputFile::unprotect(const QString& path)
{
    const QString key = placeKey(path);
    const QMutexLocker lock(&protectedMutex);
    for (auto it = protectedFiles.begin(); it != protectedFiles.end(); ++it) {
        if (it->path == key) {
            if (--it->count == 0)
                protectedFiles.erase(it);
            return;
        }
    }
}

int OutputFile::removeLeftovers(const QString& folder)
{
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        bool leftover = false;
        if (const QRegularExpressionMatch part = PartPattern.match(name); part.hasMatch())
            leftover = !processAlive(part.captured(1).toLongLong());
        else if (OldPdfPartPattern.match(name).hasMatch())
            leftover = unfinishedPdf(path);
        if (leftover && QFileInfo(path).isFile() && QFile::remove(path))
            ++removed;
    }
    return removed;
}
