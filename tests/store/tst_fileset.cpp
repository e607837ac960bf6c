/*
 * Tests FileSet, which opens a writable device for each path in a list and replaces the files
 * under those names only on commit, and FileSet::recoverFolder, which settles what a stopped run
 * left in a folder. Each test gets a fresh temporary folder from init, writes old contents with
 * writeFile and new ones through set.device(i). It then checks with readAll and a count of the
 * folder's files that the names hold the whole old set or the whole new one, with nothing left
 * beside them.
 */
#include "FileSet.h"
#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // Gives "(none)" when the file can't be opened, so a missing file never equals any content the
    // tests write, an empty one included.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure, so a test stops here instead of later comparing cut-off
    // contents.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

/// A set of files (the six acts) changes whole or not at all; what a stopped run left is
/// settled by the next one in the folder, and never while a writer is at work there.
class TestFileSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void sixFilesChangeTogether();
    void aFullDiskKeepsTheWholeOldSet();
    void aWriterAtWorkIsLeftAlone();
    void anOlderJournalOfTheExchangeFilesIsSettled();

private:
    QStringList names() const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileSet::init()
{
    // Replacing the pointer drops the previous test's folder, which QTemporaryDir removes with its
    // files by default.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QStringList TestFileSet::names() const
{
    QStringList files;
    for (int i = 1; i <= 6; ++i)
        files << m_dir->filePath(u"%1 акт.pdf"_s.arg(i));
    return files;
}

void TestFileSet::sixFilesChangeTogether()
{
    const QStringList files = names();
    // Only four of the six names exist beforehand, so the commit must both replace files and
    // create new ones.
    for (const QString& file : files.mid(0, 4))
        QVERIFY(writeFile(file, "old"));
    FileSet set(files);
    QVERIFY(set.open());
    for (qsizetype i = 0; i < files.size(); ++i) {
        set.device(i).write("new");
        // Nothing changes under the names before the commit.
        QCOMPARE(readAll(files[i]), i < 4 ? QByteArray("old") : QByteArray("(none)"));
    }
    QVERIFY(set.commit());
    for (const QString& file : files)
        QCOMPARE(readAll(file), QByteArray("new"));
    // Hidden files are counted too, so any temporary or journal file left beside the six would
    // change the count.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

void TestFileSet::aFullDiskKeepsTheWholeOldSet()
{
    const QStringList files = names();
    for (const QString& file : files)
        QVERIFY(writeFile(file, "old"));
    FileSet set(files);
    QVERIFY(set.open());
    {
        // While this limit is held, the third device's 10000 bytes exceed 4096 and the others' 100
        // bytes do not, so the commit is expected to fail at index 2.
        const FileSizeLimit limit(4096);
        for (qsizetype i = 0; i < files.size(); ++i)
            set.device(i).write(QByteArray(i == 2 ? 10000 : 100, 'x'));
        QVERIFY(!set.commit());
    }
    // failure() tells which file stopped the commit: its index in the list, its path and a reason
    // text.
    QCOMPARE(set.failure().index, 2);
    QCOMPARE(set.failure().path, files[2]);
    QCOMPARE(set.failure().reason, u"файл больше, чем разрешено записать (предел размера файла)"_s);
    for (const QString& file : files)
        QCOMPARE(readAll(file), QByteArray("old"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

void TestFileSet::aWriterAtWorkIsLeftAlone()
{
    const QStringList files = names();
    FileSet set(files);
    QVERIFY(set.open());
    // A reader of the folder meanwhile must not take the writer's new files for leftovers.
    QCOMPARE(FileSet::recoverFolder(m_dir->path()).outcome, FileSet::Recovery::Outcome::Nothing);
    for (qsizetype i = 0; i < files.size(); ++i)
        set.device(i).write("new");
    QVERIFY(set.commit());
    for (const QString& file : files)
        QCOMPARE(readAll(file), QByteArray("new"));
}

void TestFileSet::anOlderJournalOfTheExchangeFilesIsSettled()
{
    // Journals written before sets of any size were kept, as a killed export left them.
    const QStringList files = {m_dir->filePath(u"P1_1_012026.TXT"_s),
                               m_dir->filePath(u"P2_1_012026.TXT"_s),
                               m_dir->filePath(u"P3_1_012026.TXT"_s)};
    // The journal as built here has a header line, one '+' line per file with its path
    // percent-encoded except for slashes, then "end".
    QByteArray journal = "orbelon exchange files replacement\n";
    for (const QString& file : files) {
        // Each name holds "new" and its ".orbelon-old" copy holds "old"; recovery must put the old
        // copy back under the name.
        QVERIFY(writeFile(file, "new") && writeFile(file + u".orbelon-old"_s, "old"));
        journal += '+' + QUrl::toPercentEncoding(file, "/") + '\n';
    }
    QVERIFY(writeFile(files[0] + u".orbelon-journal"_s, journal + "end\n"));
    const FileSet::Recovery recovery = FileSet::recoverFolder(m_dir->path());
    QCOMPARE(recovery.outcome, FileSet::Recovery::Outcome::Recovered);
    QCOMPARE(recovery.putBack, files);
    for (const QString& file : files)
        QCOMPARE(readAll(file), QByteArray("old"));
    // Only the three names remain, so the old copies and the journal are gone after recovery.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

QTEST_GUILESS_MAIN(TestFileSet)
#include "tst_fileset.moc"
