/*
 * Data-driven tests of Tool::CommandLine. parse reads the arguments against a Syntax that gives
 * the command's name, the options it accepts, the number of positional arguments and the message
 * for a wrong number. It either returns a line or leaves the first fault in told. On a parsed
 * line, readStamp and readRequiredStamp turn --org into a code and --period into the first day of
 * its month. Each row fixes the exact text told, so the wording of every message is part of what
 * is checked.
 */
#include "CommandLine.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

/// The command line every command of orbelon-files reads with: options and their values,
/// the other arguments, and the faults told before anything runs.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void stamp_data();
    void stamp();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("positional"); // the arguments read, on success
    QTest::addColumn<QString>("db");             // the value of --db, on success
    QTest::addColumn<QString>("error");          // the fault told, empty on success

    // Positional arguments keep their order around the options, and --db takes the next argument
    // as its value.
    QTest::newRow("options anywhere") << QStringList{u"a"_s, u"--db"_s, u"x.b"_s, u"b"_s}
                                      << QStringList{u"a"_s, u"b"_s} << u"x.b"_s << QString();
    QTest::newRow("value after =, which may hold =")
        << QStringList{u"--db=x=y.b"_s, u"a"_s, u"b"_s} << QStringList{u"a"_s, u"b"_s} << u"x=y.b"_s
        << QString();
    // An option that takes a value takes the next argument whatever it looks like, so --org here
    // is the value of --db, not an option.
    QTest::newRow("value that looks like an option")
        << QStringList{u"--db"_s, u"--org"_s, u"a"_s, u"b"_s} << QStringList{u"a"_s, u"b"_s}
        << u"--org"_s << QString();
    QTest::newRow("after -- all are arguments")
        << QStringList{u"a"_s, u"--"_s, u"--db"_s} << QStringList{u"a"_s, u"--db"_s} << QString()
        << QString();
    // A lone - is positional, while -db in the short option row is an unknown option and is not
    // read as --db.
    QTest::newRow("a lone - is an argument")
        << QStringList{u"-"_s, u"b"_s} << QStringList{u"-"_s, u"b"_s} << QString() << QString();
    // --org is not among this syntax's options, so it is refused even though the positional count
    // is right.
    QTest::newRow("option of another command")
        << QStringList{u"a"_s, u"b"_s, u"--org=1"_s} << QStringList() << QString()
        << u"неизвестный параметр \"--org=1\" команды test."_s;
    QTest::newRow("short option") << QStringList{u"-db"_s, u"x"_s, u"a"_s, u"b"_s} << QStringList()
                                  << QString() << u"неизвестный параметр \"-db\" команды test."_s;
    // --db as the last argument has no value to take; --db= gives an empty value, which is a
    // different fault.
    QTest::newRow("no value at the end") << QStringList{u"a"_s, u"b"_s, u"--db"_s} << QStringList()
                                         << QString() << u"после --db нужно значение."_s;
    QTest::newRow("empty value") << QStringList{u"a"_s, u"b"_s, u"--db="_s} << QStringList()
                                 << QString() << u"пустое значение параметра --db."_s;
    // The two spellings, --db=x and --db y, count as the same option.
    QTest::newRow("given twice") << QStringList{u"--db=x"_s, u"a"_s, u"b"_s, u"--db"_s, u"y"_s}
                                 << QStringList() << QString() << u"параметр --db указан дважды."_s;
    // A wrong positional count is told with the syntax's own message, for too few and too many
    // alike.
    QTest::newRow("too few") << QStringList{u"a"_s} << QStringList() << QString()
                             << u"two arguments"_s;
    QTest::newRow("too many") << QStringList{u"a"_s, u"b"_s, u"c"_s} << QStringList() << QString()
                              << u"two arguments"_s;
    // The options are read in order: the first fault is told, even before the count.
    QTest::newRow("fault before count") << QStringList{u"--x"_s} << QStringList() << QString()
                                        << u"неизвестный параметр \"--x\" команды test."_s;
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, positional);
    QFETCH(QString, db);
    QFETCH(QString, error);

    // Accepts --db and --period and wants exactly two positional arguments.
    const Tool::Syntax syntax{u"test"_s, {u"--db"_s, u"--period"_s}, 2, u"two arguments"_s};
    QString told;
    const std::optional<Tool::CommandLine> line = Tool::CommandLine::parse(syntax, arguments, told);
    // told must match exactly, so on success parse must leave it empty.
    QCOMPARE(told, error);
    // A line is returned exactly when no fault is expected.
    QCOMPARE(line.has_value(), error.isEmpty());
    if (line) {
        QCOMPARE(line->arguments(), positional);
        QCOMPARE(line->database(), db);
    }
}

void TestCommandLine::stamp_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QVariant>("organisation");
    QTest::addColumn<QDate>("period");
    QTest::addColumn<QString>("error");

    // With neither option, readStamp succeeds and leaves a null organisation and an invalid date.
    QTest::newRow("neither, optional")
        << QStringList() << false << QVariant() << QDate() << QString();
    // --period is MMYYYY: 122026 reads as 1 December 2026.
    QTest::newRow("both") << QStringList{u"--org=117"_s, u"--period=122026"_s} << true
                          << QVariant(117) << QDate(2026, 12, 1) << QString();
    // 2147483647, the largest int, is accepted; 4294967296, which is 2^32, is refused.
    QTest::newRow("largest code") << QStringList{u"--org=2147483647"_s} << false
                                  << QVariant(2147483647) << QDate() << QString();
    QTest::newRow("code beyond 32 bits")
        << QStringList{u"--org=4294967296"_s} << false << QVariant() << QDate()
        << u"неверный код организации \"4294967296\": нужно целое число без знака."_s;
    // A leading + is refused even though the number would fit.
    QTest::newRow("signed code")
        << QStringList{u"--org=+117"_s} << false << QVariant() << QDate()
        << u"неверный код организации \"+117\": нужно целое число без знака."_s;
    // Month 13 and a five-digit period are refused with the same message.
    QTest::newRow("month 13")
        << QStringList{u"--period=132026"_s} << false << QVariant() << QDate()
        << u"неверный отчетный период \"132026\": нужно ММГГГГ, например 122026."_s;
    QTest::newRow("short period")
        << QStringList{u"--period=12026"_s} << false << QVariant() << QDate()
        << u"неверный отчетный период \"12026\": нужно ММГГГГ, например 122026."_s;
    // readRequiredStamp wants both options; with only --org it fails with a message that carries
    // the command's name.
    QTest::newRow("required, one missing")
        << QStringList{u"--org=117"_s} << true << QVariant() << QDate()
        << u"команде test нужны код организации (--org) и отчетный период (--period)."_s;
}

void TestCommandLine::stamp()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, required);
    QFETCH(QVariant, organisation);
    QFETCH(QDate, period);
    QFETCH(QString, error);

    // No positional arguments are allowed, so parse succeeds on every row and each fault comes
    // from reading the stamp.
    const Tool::Syntax syntax{u"test"_s, {u"--org"_s, u"--period"_s}, 0, {}};
    QString told;
    const std::optional<Tool::CommandLine> line = Tool::CommandLine::parse(syntax, arguments, told);
    QVERIFY2(line, qPrintable(told));
    Tool::StampOptions stamp;
    // The row picks the reader; the optional one accepts either option being absent.
    const bool read =
        required ? line->readRequiredStamp(stamp, told) : line->readStamp(stamp, told);
    QCOMPARE(told, error);
    QCOMPARE(read, error.isEmpty());
    if (read) {
        QCOMPARE(stamp.organisation, organisation);
        QCOMPARE(stamp.period, period);
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
