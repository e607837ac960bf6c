/*
 * Keeps laid-out pages in a temporary file. Each page is serialised with QDataStream, compressed
 * with qCompress and appended, while m_offsets records where each page begins so page() can read
 * one back by index. A mutex guards the file and the index because readers and the writer share
 * the file position.
 */
#include "PageStore.h"

#include <QDataStream>
#include <QDir>
#include <QIODevice>
#include <QTemporaryFile>

using namespace Qt::Literals::StringLiterals;

namespace Report {

namespace {

/// The layout of a packed page; a store is read only by the run that wrote it.
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

/// Fast rather than small: a page of a list repeats its item names and fonts on every
/// row, which even the quickest level takes out.
constexpr int CompressionLevel = 1;

} // namespace

PageStore::PageStore()
    : m_file(std::make_unique<QTemporaryFile>(QDir::tempPath() + u"/orbelon-pages-XXXXXX"_s))
{
    // The index starts with the end of an empty file, and page i spans m_offsets[i] to
    // m_offsets[i+1]: offsets {0, 120, 300} hold two pages, the second 180 bytes long from 120.
    m_offsets.push_back(0);
}

PageStore::~PageStore() = default;

QByteArray PageStore::pack(const Page& page)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(StreamVersion);
        out << page.size << qint32(page.texts.size());
        for (const PlacedText& text : page.texts) {
            // The three font flags share one byte: bold 1, italic 2, underline 4, so bold
            // underlined text stores 5; unpack() reads them back by the same bits.
            out << text.name << qint8(text.band) << text.rect << text.lines << text.font.family
                << text.font.pointSize
                << quint8(int(text.font.bold) | int(text.font.italic) << 1 |
                          int(text.font.underline) << 2)
                << text.lineHeight << quint32(text.alignment.toInt()) << quint8(text.frame.toInt());
        }
        out << qint32(page.lines.size());
        for (const PlacedLine& line : page.lines)
            out << qint8(line.band) << line.line << line.width;
    }
    return qCompress(bytes, CompressionLevel);
}

Page PageStore::unpack(const QByteArray& packed)
{
    const QByteArray bytes = qUncompress(packed);
    QDataStream in(bytes);
    in.setVersion(StreamVersion);
    Page page;
    qint32 texts = 0;
    in >> page.size >> texts;
    // A negative count from damaged data reserves nothing, and the loop then runs zero times.
    page.texts.reserve(qMax(0, texts));
    // Reading stops at the first stream error instead of filling the page with default items.
    for (qint32 i = 0; i < texts && in.status() == QDataStream::Ok; ++i) {
        PlacedText text;
        qint8 band = 0;
        quint8 style = 0;
        quint32 alignment = 0;
        quint8 frame = 0;
        in >> text.name >> band >> text.rect >> text.lines >> text.font.family >>
            text.font.pointSize >> style >> text.lineHeight >> alignment >> frame;
        text.band = BandKind(band);
        text.font.bold = style & 1;
        text.font.italic = style & 2;
        text.font.underline = style & 4;
        text.alignment = Qt::Alignment::fromInt(int(alignment));
        text.frame = Frame::fromInt(frame);
        page.texts.append(std::move(text));
    }
    qint32 lines = 0;
    in >> lines;
    page.lines.reserve(qMax(0, lines));
    for (qint32 i = 0; i < lines && in.status() == QDataStream::Ok; ++i) {
        PlacedLine line;
        qint8 band = 0;
        in >> band >> line.line >> line.width;
        line.band = BandKind(band);
        page.lines.append(line);
    }
    // On any read error only the size as read is kept, so a damaged page shows blank rather than
    // half drawn.
    if (in.status() != QDataStream::Ok)
        return Page{page.size, {}, {}};
    return page;
}

bool PageStore::append(const Page& page)
{
    // Packing and compressing happen before the lock is taken, so readers are not held up by the
    // slow part.
    const QByteArray packed = pack(page);
    QMutexLocker lock(&m_mutex);
    // After one failed write every later append fails too, which keeps the index in step with the
    // file.
    if (!m_error.isEmpty())
        return false;
    // The temporary file is opened on the first append, so a store that never receives a page
    // opens none.
    if (!m_file->isOpen() && !m_file->open()) {
        m_error = m_file->errorString();
        return false;
    }
    // The seek to the recorded end is needed because page() moves the shared file position.
    if (!m_file->seek(m_offsets.back()) || m_file->write(packed) != packed.size()) {
        m_error = m_file->errorString();
        return false;
    }
    m_offsets.push_back(m_offsets.back() + packed.size());
    return true;
}

qsizetype PageStore::count() const
{
    QMutexLocker lock(&m_mutex);
    return qsizetype(m_offsets.size()) - 1;
}

Page PageStore::page(qsizetype index) const
{
    QByteArray packed;
    {
        QMutexLocker lock(&m_mutex);
        // An index outside 0..count()-1 yields a default Page.
        if (index < 0 || index + 1 >= qsizetype(m_offsets.size()))
            return {};
        const qint64 begin = m_offsets[size_t(index)];
        const qint64 size = m_offsets[size_t(index) + 1] - begin;
        // What was written is read back through the same buffer.
        if (!m_file->seek(begin))
            return {};
        packed = m_file->read(size);
        if (packed.size() != size)
            return {};
    }
    return unpack(packed);
}

QString PageStore::errorString() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

} // namespace Report
