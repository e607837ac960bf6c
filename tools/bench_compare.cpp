// bench_compare: how long comparing two months' statements takes next to importing one,
// and how much memory each takes.
//
//   bench_compare PREV_P1 CUR_P1 [--rounds R]        (default R = 3)
//
// Files II and III lie beside each file I (P2_, P3_ for P1_). Each round runs, each in a
// child process of its own so that its peak memory (VmHWM) is its own, by turns:
//   import   the program's import of the current statement into a fresh working database;
//   compare  what orbelon-files compare does: both months read from their files, compared;
//   window   what the comparison window does: last month from its files, this month from
//            the working tables the import filled (that import is not timed).
// Prints every round, the least and median times, the ratios to the import, and the peak
// memory of each child.

#include "Comparison.h"
#include "Database.h"
#include "Importer.h"
#include "StatementDigest.h"
#include "ToolSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {

std::array<QString, 3> statementFiles(const QString& payers)
{
    const QFileInfo file(payers);
    const QString name = file.fileName();
    return {payers, file.dir().filePath(name.left(1) + u'2' + name.mid(2)),
            file.dir().filePath(name.left(1) + u'3' + name.mid(2))};
}

class Quiet : public Exchange::ImportListener
{
public:
    void linesCounted(qint64, qint64, qint64) override {}
    void linesRead(Exchange::FileKind, qint64) override {}
    void payerLineRead(const QDate&, const QVariant&) override {}
    void errorAdded(int, qint64, const QString&) override {}
    void stepDone(int) override {}
    void failure(const QString& message) override { QTextStream(stderr) << message << '\n'; }
};

bool import(Database& db, const std::array<QString, 3>& files)
{
    Quiet quiet;
    return Exchange::Importer(db).run(files[0], files[1], files[2], quiet).outcome ==
           Exchange::ImportResult::Outcome::Completed;
}

/// One timed step in this process: prints "<ms> <peak KB> <findings>".
int child(const QString& step, const QString& previousP1, const QString& currentP1)
{
    QTemporaryDir dir;
    Database db;
    QString error;
    const auto previous = statementFiles(previousP1);
    const auto current = statementFiles(currentP1);
    if (step != u"compare"_s) {
        if (!ToolSupport::openFreshDatabase(dir.filePath(u"Dude.b"_s), db, &error)) {
            QTextStream(stderr) << error << '\n';
            return 2;
        }
    }
    QElapsedTimer timer;
    qint64 findings = 0;
    if (step == u"import"_s) {
        timer.start();
        if (!import(db, current))
            return 2;
    } else {
        if (step == u"window"_s && !import(db, current))
            return 2;
        timer.start();
        Compare::MonthPair months;
        const bool read =
            months.open(&error) &&
            months.readFiles(Compare::Month::Previous, previous, {}, &error) &&
            (step == u"window"_s ? months.readWorking(db, {}, &error)
                                 : months.readFiles(Compare::Month::Current, current, {}, &error));
        const std::optional<Compare::Comparison> comparison =
            read ? Compare::compare(months, {}, &error) : std::nullopt;
        if (!comparison) {
            QTextStream(stderr) << error << '\n';
            return 2;
        }
        findings = qint64(comparison->findings.size());
    }
    const qint64 ms = timer.elapsed();
    QTextStream(stdout) << ms << ' ' << ToolSupport::memoryKb() << ' ' << findings << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QTextStream out(stdout);
    if (arguments.size() == 4 && arguments[0] == u"--child"_s)
        return child(arguments[1], arguments[2], arguments[3]);
    int rounds = 3;
    if (const qsizetype at = arguments.indexOf(u"--rounds"_s);
        at >= 0 && at + 1 < arguments.size()) {
        rounds = qMax(1, arguments[at + 1].toInt());
        arguments.remove(at, 2);
    }
    if (arguments.size() != 2) {
        QTextStream(stderr) << "bench_compare PREV_P1 CUR_P1 [--rounds R]\n";
        return 2;
    }
    const QStringList steps = {u"import"_s, u"compare"_s, u"window"_s};
    QHash<QString, QList<qint64>> times;
    QHash<QString, qint64> peaks;
    for (int round = 1; round <= rounds; ++round) {
        for (const QString& step : steps) {
            QProcess process;
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(app.applicationFilePath(),
                          {u"--child"_s, step, arguments[0], arguments[1]});
            if (!process.waitForFinished(-1) || process.exitCode() != 0) {
                QTextStream(stderr) << step << " failed\n";
                return 2;
            }
            const QStringList figures =
                QString::fromLatin1(process.readAllStandardOutput()).simplified().split(u' ');
            times[step] << figures.value(0).toLongLong();
            peaks[step] = qMax(peaks.value(step), figures.value(1).toLongLong());
            out << "round " << round << ' ' << step << ": " << figures.value(0) << " ms, peak "
                << figures.value(1).toLongLong() / 1024 << " MB"
                << (step == u"import"_s ? QString() : u", findings "_s + figures.value(2))
                << Qt::endl;
        }
    }
    out << '\n';
    for (const QString& step : steps) {
        out << step << ": least " << ToolSupport::least(times[step]) << " ms, median "
            << ToolSupport::median(times[step]) << " ms, peak " << peaks[step] / 1024 << " MB";
        if (step != u"import"_s)
            out << "; to the import: " << ToolSupport::ratios(times[step], times[u"import"_s])
                << ", peak "
                << QString::number(double(peaks[step]) / double(peaks[u"import"_s]), 'f', 2) << 'x';
        out << '\n';
    }
    return 0;
}
