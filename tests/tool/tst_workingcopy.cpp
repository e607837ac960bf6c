/*
 * Exercises WorkingCopy, which makes a writable copy of a program database and removes copy
 * folders left in the temporary folder. make reports Made, Missing or Unusable. For an unusable
 * source it also gives errorString, and filePath names the copy. The copy keeps reference tables
 * such as Sprav_Streets and leaves the rows of SvedPotreb_T1 out. removeStaleCopies judges each
 * orbelon-files-copy-* folder by its owner.pid and by its age.
 */
#include "TestDatabase.h"
#include "WorkingCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <ctime>
#include <sys/time.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

class TestWorkingCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyHoldsTheReferenceDataOnlyAndIsWritable();
    void copiesOfRunsThatAreGoneAreRemoved();
    void missingAndWrongSources();
};

void TestWorkingCopy::copyHoldsTheReferenceDataOnlyAndIsWritable()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    // A statement's worth of rows, which the work replaces by its own.
    QVERIFY(
        t.exec(uR"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000)
        INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Name1, Name2, Name3, Numls)
        SELECT i, i, printf('%035d', i), printf('%020d', i), printf('%020d', i), CAST(i AS TEXT) FROM n)"_s));
    // The 50000 generated rows make SvedPotreb_T1 the bulk of the file. That is why a copy holding
    // none of them must come out under half the source's size.
    const qint64 streets = t.scalar(u"SELECT COUNT(*) FROM Sprav_Streets"_s).toLongLong();
    // The connection is closed and the source is made read-only for everyone. make must therefore
    // work from a file it cannot write and still hand back a copy its owner can write.
    t.db().close();
    QFile::setPermissions(t.filePath(),
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    WorkingCopy copy;
    QCOMPARE(copy.make(t.filePath()), WorkingCopy::Outcome::Made);
    QVERIFY(QFileInfo(copy.filePath()).permissions() & QFileDevice::WriteOwner);
    QVERIFY(QFileInfo(copy.filePath()).size() < QFileInfo(t.filePath()).size() / 2);
    {
        // A separate named connection reads the copy, so the TestDatabase connection is left as it
        // was.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"copy"_s);
        db.setDatabaseName(copy.filePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(u"SELECT (SELECT COUNT(*) FROM SvedPotreb_T1), "
                           "(SELECT COUNT(*) FROM Sprav_Streets)"_s));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toLongLong(), 0);
        QCOMPARE(query.value(1).toLongLong(), streets);
        // The copy takes writes.
        QVERIFY(query.exec(u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1) VALUES (1, 1)"_s));
        // The query and the handle are released before removeDatabase, which expects no object
        // still using the connection.
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"copy"_s);
    // The owner's write permission taken away above is given back, so the test database file can
    // be handled normally afterwards.
    QFile::setPermissions(t.filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestWorkingCopy::copiesOfRunsThatAreGoneAreRemoved()
{
    // The number of a process that has ended.
    QProcess gone;
    gone.start(u"true"_s, {});
    QVERIFY(gone.waitForFinished());
    // When processId gives 0 for the finished process, 999999 is written as the owner instead.
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
    // Makes a temporary folder shaped like a copy folder: an owner.pid holding the given process
    // number and a 1 KiB Dude.b.
    const auto leftover = [](const QString& name, const QByteArray& pid) {
        const QString folder = QDir::tempPath() + u"/orbelon-files-copy-"_s + name;
        QDir().mkpath(folder);
        QFile owner(folder + u"/owner.pid"_s);
        owner.open(QIODevice::WriteOnly);
        owner.write(pid);
        QFile copy(folder + u"/Dude.b"_s);
        copy.open(QIODevice::WriteOnly);
        copy.write(QByteArray(1024, 'x'));
        return folder;
    };
    const QString dead = leftover(u"testdead"_s, QByteArray::number(deadPid));
    // The test's own process number marks a copy whose owner is still running.
    const QString alive = leftover(u"testlive"_s, QByteArray::number(qint64(::getpid())));
    const QString unknown = QDir::tempPath() + u"/orbelon-files-copy-testnew"_s;
    QDir().mkpath(unknown);
    // What a run killed while removing its copy leaves: its log, and no owner's number.
    const QString unowned = QDir::tempPath() + u"/orbelon-files-copy-testkilled"_s;
    QDir().mkpath(unowned);
    {
        QFile log(unowned + u"/Dude.b-wal"_s);
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(QByteArray(1024, 'x'));
    }
    const QByteArray unownedName = QFile::encodeName(unowned);
    // Both access and modification times are set an hour back. That makes this owner-less folder
    // old, while the owner-less folder made above differs from it only in being fresh.
    const timeval anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    QVERIFY(::utimes(unownedName.constData(), anHourAgo) == 0);
    WorkingCopy::removeStaleCopies();
    QVERIFY(!QFileInfo::exists(dead));
    QVERIFY(!QFileInfo::exists(unowned));
    // A copy still in use and one whose owner has not written its number yet stay.
    QVERIFY(QFileInfo::exists(alive));
    QVERIFY(QFileInfo::exists(unknown));
    // The folders that were kept are removed by the test itself, so none is left for the next run.
    QDir(alive).removeRecursively();
    QDir(unknown).removeRecursively();
}

void TestWorkingCopy::missingAndWrongSources()
{
    WorkingCopy copy;
    QCOMPARE(copy.make(u"/nonexistent/Dude.b"_s), WorkingCopy::Outcome::Missing);
    // The temporary folder exists but is a directory, so the outcome is Unusable, not Missing.
    QCOMPARE(copy.make(QDir::tempPath()), WorkingCopy::Outcome::Unusable);
    QVERIFY2(copy.errorString().contains(u"не файл"_s), qPrintable(copy.errorString()));
    // A database whose last bytes are lost, and one damaged inside with its size intact.
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    t.db().close();
    QFile file(t.filePath());
    // The size is read once, so the second resize is measured from the original length and leaves
    // the file 4096 bytes short of it.
    const qint64 size = file.size();
    // Cutting 1000 bytes leaves a partial tail, which make must report as damaged.
    QVERIFY(file.resize(size - 1000));
    QCOMPARE(copy.make(t.filePath()), WorkingCopy::Outcome::Unusable);
    QVERIFY2(copy.errorString().contains(u"повреждена"_s), qPrintable(copy.errorString()));
    QVERIFY(file.resize(size - 4096));
    QCOMPARE(copy.make(t.filePath()), WorkingCopy::Outcome::Unusable);
    QVERIFY2(copy.errorString().contains(u"повреждена"_s), qPrintable(copy.errorString()));
}

QTEST_MAIN(TestWorkingCopy)
#include "tst_workingcopy.moc"
