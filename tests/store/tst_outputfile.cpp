#include "FileSizeLimit.h"
#include "OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// Writes `bytes` through an OutputFile; its failure message, or empty on success.
QString writeThrough(const QString& path, const QByteArray& bytes)
{
    OutputFile file(path);
    if (!file.open())
        return file.failureMessage();
    file.device().write(bytes);
    return file.commit() ? QString() : file.failureMessage();
}

/// Files beside `path`'s name other than those listed.
QStringList othersIn(const QString& folder, const QStringList& known)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                               QDir::Hidden | QDir::System);
    for (const QString& name : known)
        names.removeAll(name);
    return names;
}

class Protection
{
public:
    Protection(QString path, OutputFile::Protection what)
        : m_path(std::move(path))
    {
        OutputFile::protect(m_path, what);
    }
    ~Protection() { OutputFile::unprotect(m_path); }

private:
    QString m_path;
};

} // namespace

/// Files handed out: whole or not at all, never through a name that is not a plain file or
/// that holds what the run must keep.
class TestOutputFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void replacesWholeAndKeepsWhoMayRead();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void hostileNames_data();
    void hostileNames();
    void protectionEnds();
    void aSymlinkIsReplacedNotWrittenThrough();
    void leftoversOfKilledWritersGo();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOutputFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestOutputFile::replacesWholeAndKeepsWhoMayRead()
{
    const QString path = m_dir->filePath(u"a.udt"_s);
    QVERIFY(writeFile(path, "old"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    {
        OutputFile file(path);
        QVERIFY(file.open());
        file.device().write("new");
        // Nothing under the final name changes before the commit.
        QCOMPARE(readAll(path), QByteArray("old"));
        QVERIFY2(file.commit(), qPrintable(file.failureMessage()));
    }
    QCOMPARE(readAll(path), QByteArray("new"));
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    QCOMPARE(othersIn(m_dir->path(), {u"a.udt"_s}), QStringList());

    // Dropped without a commit: the old file stays, the temporary one goes.
    {
        OutputFile file(path);
        QVERIFY(file.open());
        file.device().write("unfinished");
    }
    QCOMPARE(readAll(path), QByteArray("new"));
    QCOMPARE(othersIn(m_dir->path(), {u"a.udt"_s}), QStringList());
}

void TestOutputFile::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<int>("bytes");
    // Under the buffer a failure shows only at the flush before the commit; beyond it, on
    // a write, which the writer may not even look at.
    QTest::newRow("fails at the last flush") << 6000;
    QTest::newRow("fails midway") << 200000;
}

void TestOutputFile::failedWriteKeepsTheOldFile()
{
    QFETCH(int, bytes);
    const QString path = m_dir->filePath(u"a.pdf"_s);
    QVERIFY(writeFile(path, "old"));
    QString message;
    {
        const FileSizeLimit limit(4096);
        message = writeThrough(path, QByteArray(bytes, 'x'));
    }
    QCOMPARE(message, u"Не удалось записать файл\r\n"_s + path +
                          u"\r\nфайл больше, чем разрешено записать (предел размера файла)"_s);
    QCOMPARE(readAll(path), QByteArray("old"));
    QCOMPARE(othersIn(m_dir->path(), {u"a.pdf"_s}), QStringList());
}

void TestOutputFile::hostileNames_data()
{
    QTest::addColumn<QString>("name");    // below the temporary folder; "/..." as it stands
    QTest::addColumn<QString>("refusal"); // the end of the message; empty: written
    QTest::newRow("absent") << u"new.pdf"_s << QString();
    QTest::newRow("regular file") << u"file.pdf"_s << QString();
    QTest::newRow("folder") << u"folder"_s << u"является папкой, а не файлом."_s;
    QTest::newRow("FIFO") << u"fifo"_s
                          << u"не является обычным файлом (это устройство или канал)."_s;
    QTest::newRow("device") << u"/dev/null"_s
                            << u"не является обычным файлом (это устройство или канал)."_s;
    QTest::newRow("database") << u"Base/Dude.b"_s
                              << u"нельзя заменить: это рабочая база данных программы."_s;
    QTest::newRow("database by another path")
        << u"folder/../Base/./Dude.b"_s << u"нельзя заменить: это рабочая база данных программы."_s;
    QTest::newRow("hard link to the database")
        << u"link.b"_s << u"нельзя заменить: это рабочая база данных программы."_s;
    QTest::newRow("the database's log")
        << u"Base/Dude.b-wal"_s << u"нельзя заменить: это рабочая база данных программы."_s;
    QTest::newRow("an input") << u"P1.TXT"_s
                              << u"нельзя заменить: из этого файла читаются сведения."_s;
}

void TestOutputFile::hostileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, refusal);

    const QDir dir(m_dir->path());
    QVERIFY(dir.mkpath(u"folder"_s) && dir.mkpath(u"Base"_s));
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(u"fifo"_s)).constData(), 0600) == 0);
    const QString database = dir.filePath(u"Base/Dude.b"_s);
    const QString input = dir.filePath(u"P1.TXT"_s);
    QVERIFY(writeFile(database, "database") && writeFile(input, "input") &&
            writeFile(dir.filePath(u"file.pdf"_s), "file"));
    QVERIFY(::link(QFile::encodeName(database).constData(),
                   QFile::encodeName(dir.filePath(u"link.b"_s)).constData()) == 0);
    // Taken back whatever the test finds: a protection left behind would match a later
    // file that gets the same inode.
    const Protection databaseProtected(database, OutputFile::Protection::Database);
    const Protection inputProtected(input, OutputFile::Protection::Input);
    const QString path = name.startsWith(u'/') ? name : dir.filePath(name);

    QString told = OutputFile::refusal(path);
    QCOMPARE(told.isEmpty(), refusal.isEmpty());
    if (!refusal.isEmpty())
        QCOMPARE(told, u"Файл\r\n"_s + path + u"\r\n"_s + refusal);
    // A device is only asked about here: a test must never replace one.
    if (!name.startsWith(u"/dev/"_s)) {
        told = writeThrough(path, "new");
        QCOMPARE(told.isEmpty(), refusal.isEmpty());
        if (refusal.isEmpty())
            QCOMPARE(readAll(path), QByteArray("new"));
    }
    QCOMPARE(readAll(database), QByteArray("database"));
    QCOMPARE(readAll(input), QByteArray("input"));
    QVERIFY(QFileInfo(dir.filePath(u"fifo"_s)).exists() &&
            !QFileInfo(dir.filePath(u"fifo"_s)).isFile());
    QVERIFY(QFileInfo(dir.filePath(u"folder"_s)).isDir());
}

void TestOutputFile::protectionEnds()
{
    const QString database = m_dir->filePath(u"Dude.b"_s);
    QVERIFY(writeFile(database, "database"));
    {
        const Protection first(database, OutputFile::Protection::Database);
        {
            const Protection second(database, OutputFile::Protection::Database);
        }
        // Protections of one file count: the first still holds.
        QVERIFY(!OutputFile::refusal(database).isEmpty());
    }
    QCOMPARE(OutputFile::refusal(database), QString());
}

void TestOutputFile::aSymlinkIsReplacedNotWrittenThrough()
{
    const QString target = m_dir->filePath(u"target.pdf"_s);
    const QString link = m_dir->filePath(u"link.pdf"_s);
    QVERIFY(writeFile(target, "target"));
    QVERIFY(QFile::link(target, link));
    QCOMPARE(writeThrough(link, "new"), QString());
    QCOMPARE(readAll(target), QByteArray("target"));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(readAll(link), QByteArray("new"));
}

void TestOutputFile::leftoversOfKilledWritersGo()
{
    const QDir dir(m_dir->path());
    // No process has a number this high: its writer is gone.
    const QString dead = u"a.pdf.orbelon-part-999999999-AbC123"_s;
    const QString alive = u"a.pdf.orbelon-part-%1-AbC123"_s.arg(::getpid());
    // What QSaveFile left when a save was killed: a PDF without its end.
    const QString oldPart = u"b.pdf.Xy12Zq"_s;
    // The operator's own files, whatever they are called.
    const QString finished = u"c.pdf.backup"_s;
    const QString other = u"d.pdf.notpdf"_s;
    QVERIFY(writeFile(dir.filePath(dead), "%PDF-1.4 part") &&
            writeFile(dir.filePath(alive), "%PDF-1.4 part") &&
            writeFile(dir.filePath(oldPart), "%PDF-1.4\n1 0 obj") &&
            writeFile(dir.filePath(finished), "%PDF-1.4\n...\n%%EOF\n") &&
            writeFile(dir.filePath(other), "text"));
    // Any writer into the folder clears them, whatever it writes.
    QCOMPARE(writeThrough(dir.filePath(u"e.udt"_s), "e"), QString());
    QCOMPARE(othersIn(dir.path(), {u"e.udt"_s}), (QStringList{alive, finished, other}));
}

QTEST_GUILESS_MAIN(TestOutputFile)
#include "tst_outputfile.moc"
