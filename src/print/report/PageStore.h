#pragma once

#include "ReportEngine.h"

#include <QMutex>
#include <QString>

#include <memory>
#include <vector>

class QTemporaryFile;

namespace Report {

/// The pages of a long report kept on disk as they are laid out, each packed small, with
/// an index of where each begins: a preview holds the few pages it shows, not the
/// thousands a whole statement's act has. One thread may add pages while others read
/// them. The file is removed with the store.
class PageStore
{
public:
    PageStore();
    ~PageStore();
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    /// Adds a page after the last; false with errorString() when it could not be written
    /// (the disk is full, the temporary folder cannot be written).
    bool append(const Page& page);
    qsizetype count() const;
    /// The page `index` (0 for the first) as it was added; an empty page where it cannot
    /// be read back.
    Page page(qsizetype index) const;
    QString errorString() const;

    /// A page packed into bytes and back, as the store keeps it.
    static QByteArray pack(const Page& page);
    static Page unpack(const QByteArray& bytes);

private:
    mutable QMutex m_mutex;
    std::unique_ptr<QTemporaryFile> m_file;
    std::vector<qint64> m_offsets; ///< where each page begins, and the end after the last
    QString m_error;
};

} // namespace Report
