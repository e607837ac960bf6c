#include "ScratchFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString OwnerFile = u"owner.pid"_s;
// How long a folder without its owner's number may stay untouched before it counts as left.
constexpr qint64 UnownedGraceSeconds = 60;

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

ScratchFolder::ScratchFolder(const QString& prefix)
{
    removeStale(prefix);
    QTemporaryDir dir(QDir::tempPath() + u'/' + prefix + u"XXXXXX"_s);
    dir.setAutoRemove(false);
    if (!dir.isValid()) {
        m_error = u"Не удалось создать временную папку: "_s + dir.errorString();
        return;
    }
    m_path = dir.path();
    QFile owner(filePath(OwnerFile));
    if (!owner.open(QIODevice::WriteOnly) ||
        owner.write(QByteArray::number(qint64(::getpid()))) < 0 || !owner.flush())
        m_error =
            u"Не удалось записать во временную папку "_s + m_path + u": "_s + owner.errorString();
}

ScratchFolder::~ScratchFolder()
{
    if (m_path.isEmpty())
        return;
    // The owner's number goes last, so that a run killed meanwhile leaves a folder that
    // the next run knows as stale.
    const QDir folder(m_path);
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (name != OwnerFile)
            QFile::remove(folder.filePath(name));
    }
    QFile::remove(folder.filePath(OwnerFile));
    folder.rmdir(folder.path());
}

int ScratchFolder::removeStale(const QString& prefix)
{
    int removed = 0;
    QDir temp(QDir::tempPath());
    const QStringList folders = temp.entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : folders) {
        const QString folder = temp.filePath(name);
        QFile owner(folder + u'/' + OwnerFile);
        if (!owner.open(QIODevice::ReadOnly)) {
            // A folder without its owner's number is one being made this moment, or what a
            // run killed while it removed its folder left (the number goes last): a while
            // untouched tells the second.
            const QDateTime changed = QFileInfo(folder).lastModified();
            if (owner.exists() || !changed.isValid() ||
                changed.secsTo(QDateTime::currentDateTime()) < UnownedGraceSeconds)
                continue;
        } else {
            bool ok = false;
            const qint64 pid = owner.readAll().trimmed().toLongLong(&ok);
            owner.close();
            if (!ok || processAlive(pid))
                continue;
        }
        if (QDir(folder).removeRecursively())
            ++removed;
    }
    return removed;
}
