#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

/// The manual page of orbelon-files against the tool's own help: a command or an option
/// added to the help and not to the page fails here, so the two never drift apart.
class TestManPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void filesPageCoversTheHelp_data();
    void filesPageCoversTheHelp();

private:
    QString m_help;
    QString m_page;
};

/// The page's text as a reader sees it, near enough: roff's escaped hyphens plain.
QString manText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).replace(u"\\-"_s, u"-"_s);
}

void TestManPages::initTestCase()
{
    QProcess process;
    process.start(QStringLiteral(ORBELON_FILES_PATH), QStringList{u"--help"_s});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    m_help = QString::fromUtf8(process.readAllStandardOutput());
    m_page = manText(QStringLiteral(ORBELON_MAN_DIR "/orbelon-files.1"));
    QVERIFY(!m_page.isEmpty());
}

void TestManPages::filesPageCoversTheHelp_data()
{
    QTest::addColumn<QString>("mention"); // as the page must hold it

    QSet<QString> seen;
    // Every synopsis line of the help names a command (userdata with its action).
    const QRegularExpression synopsis(u"^  orbelon-files ([a-z]+(?: (?:save|restore))?)\\b"_s,
                                      QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : synopsis.globalMatch(m_help)) {
        const QString command = match.captured(1);
        if (!seen.contains(command))
            QTest::newRow(qPrintable(command)) << u".B "_s + command;
        seen.insert(command);
    }
    const QRegularExpression option(u"(--[a-z][a-z-]*)"_s);
    for (const QRegularExpressionMatch& match : option.globalMatch(m_help)) {
        const QString name = match.captured(1);
        if (!seen.contains(name))
            QTest::newRow(qPrintable(name)) << name;
        seen.insert(name);
    }
}

void TestManPages::filesPageCoversTheHelp()
{
    QFETCH(QString, mention);
    QVERIFY2(m_page.contains(mention),
             qPrintable(u"packaging/man/orbelon-files.1 does not describe \""_s + mention +
                        u"\" of orbelon-files --help"_s));
}

QTEST_GUILESS_MAIN(TestManPages)
#include "tst_manpages.moc"
