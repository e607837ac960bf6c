#pragma once

#include <QString>

/// A folder of the system's temporary folder that belongs to this process while it lives.
/// It holds its owner's process number, so that whatever a run killed midway left (a
/// working copy, a scratch database of hundreds of megabytes) is removed by the next run
/// that makes a folder of the same prefix. Removed with its contents when destroyed.
class ScratchFolder
{
public:
    /// Removes the stale folders of `prefix`, then makes "<temp>/<prefix>XXXXXX".
    explicit ScratchFolder(const QString& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    /// False when the folder or its owner's number could not be written; see errorString().
    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + u'/' + name; }

    /// Removes the folders of `prefix` whose owner is gone; returns how many.
    static int removeStale(const QString& prefix);

private:
    QString m_path;
    QString m_error;
};
