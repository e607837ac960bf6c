/*
 * Checks which database path Tool::Context::databasePath picks from the --db option, a Base/Dude.b
 * in the working folder, XDG_DATA_HOME and HOME. Each data row sets both variables and builds a
 * working folder under a fresh temporary folder, then compares the result. init saves the
 * variables' values and cleanup puts them back, so one row's environment does not reach the next.
 */
#include "Context.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

/// The database orbelon-files works on without --db: the one in the folder it was started
/// in, else the one of the data folder the command `orbelon` starts the program in.
class TestDefaultDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void databasePath_data();
    void databasePath();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_home;
    QByteArray m_dataHome;
};

void TestDefaultDatabase::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_home = qgetenv("HOME");
    m_dataHome = qgetenv("XDG_DATA_HOME");
}

void TestDefaultDatabase::cleanup()
{
    qputenv("HOME", m_home);
    // A null saved value stands for a variable that was unset, so it is unset again rather than
    // set to an empty value.
    if (m_dataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_dataHome);
    m_dir.reset();
}

void TestDefaultDatabase::databasePath_data()
{
    // Paths below the temporary folder, written as "@/...".
    QTest::addColumn<QString>("option");    // --db
    QTest::addColumn<bool>("databaseHere"); // Base/Dude.b in the working folder
    QTest::addColumn<QString>("dataHome");  // XDG_DATA_HOME, "-" for unset
    QTest::addColumn<QString>("home");      // HOME, "-" for unset
    QTest::addColumn<QString>("expected");

    QTest::newRow("--db wins") << u"@/other.b"_s << true << u"@/data"_s << u"@/home"_s
                               << u"@/other.b"_s;
    QTest::newRow("the working folder's own database")
        << QString() << true << u"@/data"_s << u"@/home"_s << u"@/work/Base/Dude.b"_s;
    QTest::newRow("none here: the data folder")
        << QString() << false << u"@/data"_s << u"@/home"_s << u"@/data/orbelon/Base/Dude.b"_s;
    QTest::newRow("no XDG_DATA_HOME: ~/.local/share")
        << QString() << false << u"-"_s << u"@/home"_s
        << u"@/home/.local/share/orbelon/Base/Dude.b"_s;
    // "data" holds no "@", so place leaves it relative, and the expected path falls back to HOME's
    // .local/share.
    QTest::newRow("a relative XDG_DATA_HOME does not count")
        << QString() << false << u"data"_s << u"@/home"_s
        << u"@/home/.local/share/orbelon/Base/Dude.b"_s;
    QTest::newRow("no home at all: the working folder, which then fails")
        << QString() << false << u"-"_s << u"-"_s << u"@/work/Base/Dude.b"_s;
}

void TestDefaultDatabase::databasePath()
{
    QFETCH(QString, option);
    QFETCH(bool, databaseHere);
    QFETCH(QString, dataHome);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    const auto place = [this](QString path) {
        // Every "@" becomes the temporary folder: "@/data" turns into "<tmp>/data".
        return path.replace(u"@"_s, m_dir->path());
    };
    const auto setEnv = [&](const char* name, const QString& value) {
        if (value == u"-"_s)
            qunsetenv(name);
        else
            qputenv(name, place(value).toUtf8());
    };
    setEnv("XDG_DATA_HOME", dataHome);
    setEnv("HOME", home);
    const QString work = place(u"@/work"_s);
    QVERIFY(QDir().mkpath(work + u"/Base"_s));
    // The file is created empty; in these rows only whether it exists changes the result.
    if (databaseHere) {
        QFile db(work + u"/Base/Dude.b"_s);
        QVERIFY(db.open(QIODevice::WriteOnly));
    }

    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    // Both streams write into strings, so nothing the context prints reaches the console.
    const Tool::Context context(out, err, work);
    // An empty option stays empty after place and stands for no --db.
    QCOMPARE(context.databasePath(place(option)), place(expected));
}

QTEST_GUILESS_MAIN(TestDefaultDatabase)
#include "tst_defaultdatabase.moc"
