/*
 * Runs the built program as a separate process with its userdata save and restore commands, then
 * checks the exit code, the standard error text and the databases and files left behind. Each test
 * builds its own TestDatabase. The program finds that database in one of two ways: through the
 * working directory, where it looks for the working database by default, or through --db. Every
 * test starts the program through run. Exit code 0 means done, 1 means done with skipped lines,
 * and 2 means nothing was done.
 */
#include "CommonFnc.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

class TestUserDataTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saveAndRestoreByCommand();
    void saveOverTheDatabaseIsRefused_data();
    void saveOverTheDatabaseIsRefused();
    void restoreOfAnotherCodePageIsRefused();

private:
    // Starts the program at ORBELON_FILES_PATH in workingDir and waits up to 60 s. A timeout or a
    // crash gives -1, which can never match an expected 0, 1 or 2. err is filled only after a
    // normal exit.
    static int run(const QStringList& arguments, const QString& workingDir, QString* err = nullptr)
    {
        QProcess process;
        process.setWorkingDirectory(workingDir);
        process.start(QStringLiteral(ORBELON_FILES_PATH), arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        if (err)
            *err = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    }
};

void TestUserDataTool::saveAndRestoreByCommand()
{
    TestDatabase source;
    QVERIFY2(source.isValid(), qPrintable(source.error()));
    QVERIFY(
        source.exec(u"INSERT INTO Sprav_Dez (DezID, DezName) VALUES (4242, 'ТСЖ \"Восток\"')"_s));
    QTemporaryDir dir;
    const QString file = dir.filePath(u"backup.udt"_s);
    QString err;
    // The working database of the current folder by default.
    QCOMPARE(run({u"userdata"_s, u"save"_s, file}, source.directory(), &err), 0);
    QVERIFY2(err.contains(u"Файл сформирован."_s), qPrintable(err));
    QVERIFY(QFile::exists(file));

    TestDatabase target;
    // Both tables are emptied, houses first, so that the first restore inserts every house line.
    // The repeat restore then finds them all present and exits with 1.
    QVERIFY(target.exec(u"DELETE FROM Sprav_HousesBTI"_s));
    QVERIFY(target.exec(u"DELETE FROM Sprav_Dez"_s));
    // The restore runs from the backup's folder, so the target database is reached only through
    // --db and never through the working directory.
    QCOMPARE(
        run({u"userdata"_s, u"restore"_s, file, u"--db"_s, target.filePath()}, dir.path(), &err),
        0);
    QVERIFY2(err.contains(u"Данные пользователя восстановлены."_s), qPrintable(err));
    // The name with quotes and Cyrillic letters must come back unchanged after the save and
    // restore round trip.
    QCOMPARE(target.scalar(u"SELECT DezName FROM Sprav_Dez WHERE DezID = 4242"_s).toString(),
             u"ТСЖ \"Восток\""_s);
    // Again: the houses are there already, their lines are skipped.
    QCOMPARE(run({u"userdata"_s, u"restore"_s, file, u"--db"_s, target.filePath()}, dir.path()), 1);

    // Not done: no such file, no database, a wrong command line.
    const QVariant dez = target.scalar(u"SELECT COUNT(*) FROM Sprav_Dez"_s);
    // Exit code 2 means nothing was applied, so the organisation count taken just before must be
    // the same afterwards.
    QCOMPARE(run({u"userdata"_s, u"restore"_s, dir.filePath(u"none.udt"_s), u"--db"_s,
                  target.filePath()},
                 dir.path(), &err),
             2);
    QVERIFY(err.contains(u"Ошибка чтения файла, содержащего данные пользователя."_s));
    QCOMPARE(target.scalar(u"SELECT COUNT(*) FROM Sprav_Dez"_s), dez);
    // The backup folder has no Base/Dude.b, so the save has no working database to read; the check
    // after it shows that the run did not create one either.
    QCOMPARE(run({u"userdata"_s, u"save"_s, file}, dir.path(), &err), 2);
    QVERIFY(!QFile::exists(dir.filePath(u"Base/Dude.b"_s)));
    // An unknown subcommand is a command-line error and also exits with 2.
    QCOMPARE(run({u"userdata"_s, u"copy"_s, file}, dir.path()), 2);
}

// Four spellings of the working database or its journal as the save target: the default location,
// the same file named by --db, a path through "..", and the -wal file beside it.
void TestUserDataTool::saveOverTheDatabaseIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("the working database by default")
        << QStringList{u"userdata"_s, u"save"_s, u"Base/Dude.b"_s};
    QTest::newRow("the database named")
        << QStringList{u"userdata"_s, u"save"_s, u"Base/Dude.b"_s, u"--db"_s, u"Base/Dude.b"_s};
    QTest::newRow("by another path") << QStringList{
        u"userdata"_s, u"save"_s, u"./Base/../Base/Dude.b"_s, u"--db"_s, u"Base/Dude.b"_s};
    QTest::newRow("its journal") << QStringList{u"userdata"_s, u"save"_s, u"Base/Dude.b-wal"_s};
}

// The save wrote its file over the working database it had just read.
void TestUserDataTool::saveOverTheDatabaseIsRefused()
{
    QFETCH(QStringList, arguments);
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    // The TariffBank count is taken before and after, to show the database content survived the
    // refused save.
    const QVariant tariffs = t.scalar(u"SELECT COUNT(*) FROM TariffBank"_s);
    QVERIFY(tariffs.toInt() > 0);
    // An unchanged inode shows the database file was not replaced by a new file. An unchanged
    // listing of Base shows no temporary file was left beside it.
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(t.filePath()).constData(), &before), 0);
    const QStringList files = QDir(t.directory() + u"/Base"_s).entryList(QDir::Files);

    QString err;
    // Every row must exit with 2 and print both the create-error heading and the reason naming the
    // working database.
    QCOMPARE(run(arguments, t.directory(), &err), 2);
    QVERIFY2(err.contains(u"Ошибка создания файла, содержащего данные пользователя."_s) &&
                 err.contains(u"нельзя заменить: это рабочая база данных программы."_s),
             qPrintable(err));
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(t.filePath()).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(t.scalar(u"SELECT COUNT(*) FROM TariffBank"_s), tariffs);
    QCOMPARE(QDir(t.directory() + u"/Base"_s).entryList(QDir::Files), files);
}

// A backup converted to UTF-8 restored with every name garbled.
void TestUserDataTool::restoreOfAnotherCodePageIsRefused()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    QVERIFY(t.exec(u"INSERT INTO Sprav_Dez (DezID, DezName) VALUES (4242, 'ТСЖ \"Восток\"')"_s));
    QTemporaryDir dir;
    const QString file = dir.filePath(u"backup.udt"_s);
    // The save runs in the database's own folder, so it backs up the default working database.
    QCOMPARE(run({u"userdata"_s, u"save"_s, file}, t.directory()), 0);
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // OemToAnsi decodes the saved code page 866 bytes into text, and toUtf8 re-encodes the same
    // lines as UTF-8.
    const QByteArray utf8 = CommonFnc::OemToAnsi(saved.readAll()).toUtf8();
    saved.close();
    // Truncate drops the old bytes, so nothing of the 866 form is left past the end of the longer
    // or shorter UTF-8 form.
    QVERIFY(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(saved.write(utf8), utf8.size());
    saved.close();

    // A different name set after the save makes any restore visible, because only a refused
    // restore leaves this name in place.
    QVERIFY(t.exec(u"UPDATE Sprav_Dez SET DezName = 'Прежнее' WHERE DezID = 4242"_s));
    const QVariant tariffs = t.scalar(u"SELECT COUNT(*) FROM TariffBank"_s);
    QString err;
    QCOMPARE(run({u"userdata"_s, u"restore"_s, file, u"--db"_s, t.filePath()}, dir.path(), &err),
             2);
    QVERIFY2(err.contains(u"Ошибка чтения файла, содержащего данные пользователя."_s) &&
                 err.contains(u"по-видимому, в кодировке UTF-8, а нужна 866."_s),
             qPrintable(err));
    QCOMPARE(t.scalar(u"SELECT DezName FROM Sprav_Dez WHERE DezID = 4242"_s).toString(),
             u"Прежнее"_s);
    QCOMPARE(t.scalar(u"SELECT COUNT(*) FROM TariffBank"_s), tariffs);
}

QTEST_MAIN(TestUserDataTool)
#include "tst_userdatatool.moc"
