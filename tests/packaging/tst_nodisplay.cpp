#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

/// The program started where no window can be shown says so in Russian and ends with
/// code 2, instead of Qt's abort that advises reinstalling it (code 134).
class TestNoDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void start_data();
    void start();
};

void TestNoDisplay::start_data()
{
    QTest::addColumn<QStringList>("environment"); // besides PATH, HOME and the runtime folder

    QTest::newRow("no display named") << QStringList{};
    QTest::newRow("empty DISPLAY") << QStringList{u"DISPLAY="_s, u"WAYLAND_DISPLAY="_s};
    // A display that is named but not there: a session gone, an X server stopped.
    QTest::newRow("display not there") << QStringList{u"DISPLAY=:4711"_s};
}

void TestNoDisplay::start()
{
    QFETCH(QStringList, environment);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess process;
    // Nothing inherited: the tests run offscreen, which is a platform the program accepts.
    QProcessEnvironment env;
    env.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
    env.insert(u"HOME"_s, dir.path());
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.path());
    env.insert(u"LANG"_s, u"C.UTF-8"_s);
    for (const QString& variable : environment)
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(ORBELON_PROGRAM_PATH), QStringList{});
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(err.contains(u"программе нужен графический сеанс"_s), qPrintable(err));
    QVERIFY2(err.contains(u"orbelon-files"_s), qPrintable(err));
    QVERIFY2(!err.contains(u"Reinstalling"_s), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestNoDisplay)
#include "tst_nodisplay.moc"
