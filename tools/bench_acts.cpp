// bench_acts: how long each act and list takes to prepare for a large statement, next to
// the time the sqlite3 shell takes to run the same report's query on the same database;
// with --window, how the preview window fares while it prepares a report and saves it as
// a PDF.
//
//   bench_acts [N] [--rounds R] [--seed S] [--keep] [--db FILE] [--report K] [--window]
//                                                    (default N = 100000 payers, R = 3)
//
// Builds a fresh working database in a temporary folder, writes a made-up statement of N
// payers (the generator of gen_statement) and imports it (or works on a copy of the working
// database FILE that holds a statement), then prepares each of the six reports R times and
// prints, per report, its pages, the minimum and median times, when its first page was ready
// (what the preview waits for) and the shell's time for the query the report reads.
//
// --window opens the preview of report K (default 3, the act by house and flat) offscreen
// as the acts window does, lets it prepare the report, then saves it as a PDF through the
// preview's button, R times. A timer on the window's thread ticking every 10 ms measures
// the longest the thread went without handling its messages (the longest time the window
// could not repaint) in each phase. The process's peak memory (VmHWM) is printed last.

#include "ActReports.h"
#include "Database.h"
#include "Dialogs.h"
#include "Importer.h"
#include "Preview.h"
#include "StatementGenerator.h"
#include "ToolSupport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

/// The report's query as the shell can run it: the program's case folding is its own.
QString shellSql(Acts::Kind kind)
{
    QString sql;
    switch (kind) {
    case Acts::Kind::Services:
    case Acts::Kind::HousesServices:
    case Acts::Kind::HousesFlatsServices:
        sql = Acts::servicesSql(kind);
        break;
    case Acts::Kind::EnteredData:
        return u"SELECT COUNT(*) FROM (SELECT DISTINCT StreetID_BTI, HouseNum, KorpNum, "
               "StroenNum, FlatNum FROM SvedPotreb_T1); SELECT SUM(SummaService) FROM "
               "SvedNach_T2;"_s;
    case Acts::Kind::Payers:
        sql = Acts::payersSql(false);
        break;
    case Acts::Kind::PayersWithPersons:
        sql = Acts::payersSql(true) + u";\n"_s + Acts::personsSql();
        break;
    }
    // The shell has none of the program's functions: SQLite's lower() does the same work
    // on each text for the reference.
    return sql.replace(u"FOLD("_s, u"lower("_s).replace(u"TEXTKEY("_s, u"lower("_s) + u";\n"_s;
}

qint64 shellRun(const QString& database, const QString& sql, QString* error)
{
    QProcess sqlite;
    QElapsedTimer timer;
    timer.start();
    sqlite.start(u"sqlite3"_s, {u"-batch"_s, u"-bail"_s, database});
    if (!sqlite.waitForStarted()) {
        *error = u"sqlite3: "_s + sqlite.errorString();
        return -1;
    }
    sqlite.write(sql.toUtf8());
    sqlite.closeWriteChannel();
    while (sqlite.state() != QProcess::NotRunning) {
        sqlite.waitForReadyRead(100);
        sqlite.readAllStandardOutput();
    }
    const QString messages = QString::fromUtf8(sqlite.readAllStandardError()).trimmed();
    if (sqlite.exitCode() != 0 || !messages.isEmpty()) {
        *error = u"sqlite3: "_s + messages;
        return -1;
    }
    return timer.elapsed();
}

/// Writes a made-up statement into `folder` and imports it into `db`; false, with the
/// reason printed, when either fails.
bool generateStatement(Database& db, const QString& folder,
                       const StatementGenerator::Options& options, QTextStream& out)
{
    const StatementGenerator::FileNames generated =
        StatementGenerator::standardNames(folder, options.organisation, options.period);
    QDir().mkpath(folder);
    {
        StatementGenerator generator(options);
        if (!generator.loadReferences(db) || !generator.write(generated)) {
            out << generator.errorString() << '\n';
            return false;
        }
        const StatementGenerator::Totals totals = generator.totals();
        out << "statement: " << totals.payers << " payers, " << totals.charges << " charges\n";
    }
    QuietImport import;
    if (Exchange::Importer(db)
            .run(generated.payers, generated.charges, generated.persons, import)
            .outcome != Exchange::ImportResult::Outcome::Completed) {
        out << "import failed: " << import.failures.join(u"; "_s) << '\n';
        return false;
    }
    return true;
}

/// Answers the preview's file dialog with the benchmark's file and keeps its messages.
class BenchDialogs final : public Dialogs
{
public:
    QString path;
    QStringList messages;

    void error(const QString& text) override { messages << u"error: "_s + text; }
    void warning(const QString& text) override { messages << u"warning: "_s + text; }
    void notice(const QString& text) override { messages << text; }
    void captionedWarning(const QString&, const QString& text) override { warning(text); }
    bool question(const QString&, Button) override { return true; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return path; }
};

/// One round of the preview: prepares `kind` in the preview, then saves it as a PDF.
struct WindowRound
{
    qint64 pages = 0;
    qint64 prepareMs = 0;
    qint64 prepareStallMs = 0;
    qint64 pdfMs = 0;
    qint64 pdfStallMs = 0;
    qint64 pdfBytes = 0;
    QString failure;
};

WindowRound windowRound(const QString& dbFile, Acts::Kind kind, const Acts::Heading& heading,
                        const QString& pdfPath)
{
    WindowRound round;
    BenchDialogs dialogs;
    dialogs.path = pdfPath;
    Dialogs* previous = Dialogs::install(&dialogs);
    ToolSupport::StallWatch stalls;
    QElapsedTimer clock;
    bool saving = false;
    // Looks at the preview between its messages: once the report is prepared, saves it.
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* preview = qobject_cast<TPreview_Form*>(QApplication::activeModalWidget());
        if (!preview || saving || preview->isPreparing())
            return;
        saving = true;
        round.prepareMs = clock.elapsed();
        round.prepareStallMs = stalls.longest();
        stalls.restart();
        round.pages = preview->pageCount();
        clock.restart();
        preview->SavePdf_BBtnClick();
        round.pdfMs = clock.elapsed();
        round.pdfStallMs = stalls.longest();
        stalls.restart();
        preview->reject();
    });
    QString error;
    clock.start();
    stalls.restart();
    look.start();
    // As the acts window prepares its reports: on a thread of its own, over a connection
    // of its own.
    const bool shown = TPreview_Form::showPreparing(
        Acts::title(kind),
        [&](const Report::PrepareOptions& options,
            QString* failure) -> std::optional<Report::Prepared> {
            Database own;
            if (!own.open(dbFile)) {
                *failure = own.errorString();
                return std::nullopt;
            }
            return Acts::prepareReport(own, kind, heading, failure, options);
        },
        nullptr, &error);
    look.stop();
    Dialogs::install(previous);
    if (!shown)
        round.failure = error;
    else if (dialogs.messages.size() != 1 || !QFileInfo::exists(pdfPath))
        round.failure = dialogs.messages.join(u"; "_s);
    round.pdfBytes = QFileInfo(pdfPath).size();
    QFile::remove(pdfPath);
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Times the acts and lists of a generated statement."_s);
    parser.addHelpOption();
    parser.addPositionalArgument(u"N"_s, u"number of payers (default 100000)"_s);
    const QCommandLineOption roundsOption(u"rounds"_s, u"rounds of each (default 3)"_s, u"R"_s,
                                          u"3"_s);
    const QCommandLineOption seedOption(u"seed"_s, u"seed of the made-up data (default 1)"_s,
                                        u"S"_s, u"1"_s);
    const QCommandLineOption keepOption(u"keep"_s,
                                        u"leave the working database for a look afterwards"_s);
    const QCommandLineOption reportOption(
        u"report"_s, u"only the report of that number, 1 to 6 in the windows' order"_s, u"K"_s);
    const QCommandLineOption dbOption(
        u"db"_s, u"work on a copy of this working database, which holds a statement"_s, u"FILE"_s);
    const QCommandLineOption windowOption(
        u"window"_s, u"the preview of report K (default 3): prepare, save as PDF, stalls"_s);
    parser.addOptions({roundsOption, seedOption, keepOption, reportOption, dbOption, windowOption});
    parser.process(app);

    StatementGenerator::Options options;
    options.payers = parser.positionalArguments().value(0, u"100000"_s).toLongLong();
    options.seed = parser.value(seedOption).toULongLong();
    const int rounds = parser.value(roundsOption).toInt();
    const QDate today = QDate::currentDate();
    options.today = today;
    options.period = QDate(today.year(), today.month(), 1);
    const bool window = parser.isSet(windowOption);
    const int only = parser.isSet(reportOption) ? parser.value(reportOption).toInt()
                     : window                   ? int(Acts::Kind::HousesFlatsServices) + 1
                                                : 0;
    if (options.payers < 1 || rounds < 1 || only < 0 ||
        only > int(Acts::Kind::PayersWithPersons) + 1) {
        out << parser.helpText();
        return 2;
    }

    QTemporaryDir dir;
    dir.setAutoRemove(!parser.isSet(keepOption));
    const QString dbFile = dir.filePath(u"Base/Dude.b"_s);
    if (parser.isSet(keepOption))
        out << "database: " << dbFile << '\n';
    QString error;
    Database db;
    if (parser.isSet(dbOption)) {
        QDir().mkpath(QFileInfo(dbFile).path());
        if (!QFile::copy(parser.value(dbOption), dbFile) || !db.open(dbFile)) {
            out << "cannot use " << parser.value(dbOption) << ": " << db.errorString() << '\n';
            return 1;
        }
    } else if (!ToolSupport::openFreshDatabase(dbFile, db, &error)) {
        out << error << '\n';
        return 1;
    }
    if (!parser.isSet(dbOption) && !generateStatement(db, dir.filePath(u"in"_s), options, out))
        return 1;

    const Acts::Heading heading{u"Организация"_s, options.organisation, options.period};
    if (window) {
        db.close();
        const Acts::Kind kind = Acts::Kind(only - 1);
        QList<qint64> prepareMs, prepareStall, pdfMs, pdfStall;
        WindowRound round;
        for (int r = 0; r < rounds; ++r) {
            round = windowRound(dbFile, kind, heading, dir.filePath(u"act.pdf"_s));
            if (!round.failure.isEmpty()) {
                out << "preview failed: " << round.failure << '\n';
                return 1;
            }
            prepareMs << round.prepareMs;
            prepareStall << round.prepareStallMs;
            pdfMs << round.pdfMs;
            pdfStall << round.pdfStallMs;
            out << "round " << r + 1 << ": " << round.pages << " pages prepared in "
                << round.prepareMs << " ms (longest stall " << round.prepareStallMs
                << " ms), PDF of " << round.pdfBytes / 1024 << " KB in " << round.pdfMs
                << " ms (longest stall " << round.pdfStallMs << " ms)\n";
            out.flush();
        }
        const auto figures = [](const QList<qint64>& values) {
            return u"min %1 ms, median %2 ms"_s.arg(ToolSupport::least(values))
                .arg(ToolSupport::median(values));
        };
        out << Acts::title(kind) << " in the preview: " << round.pages << " pages\n"
            << "  preparing: " << figures(prepareMs) << "; window's longest stall "
            << figures(prepareStall) << '\n'
            << "  saving as PDF: " << figures(pdfMs) << "; window's longest stall "
            << figures(pdfStall) << '\n'
            << "peak memory (VmHWM): " << ToolSupport::memoryKb() / 1024 << " MB\n";
        return 0;
    }
    for (int kind = 0; kind <= int(Acts::Kind::PayersWithPersons); ++kind) {
        if (only > 0 && kind != only - 1)
            continue;
        QList<qint64> ours;
        QList<qint64> first;
        QList<qint64> shell;
        qsizetype pages = 0;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            // When the preview can show its first page.
            qint64 firstPage = -1;
            qsizetype laid = 0;
            Report::PrepareOptions prepareOptions;
            // As the preview and the tool take them: page by page, none kept.
            prepareOptions.keepPages = false;
            prepareOptions.pageReady = [&](const Report::Page&) {
                if (firstPage < 0)
                    firstPage = timer.elapsed();
                ++laid;
            };
            const std::optional<Report::Prepared> report =
                Acts::prepareReport(db, Acts::Kind(kind), heading, &error, prepareOptions);
            ours << timer.elapsed();
            first << firstPage;
            if (!report) {
                out << error << '\n';
                return 1;
            }
            pages = laid;
            db.close();
            const qint64 reference = shellRun(dbFile, shellSql(Acts::Kind(kind)), &error);
            if (reference < 0 || !db.open(dbFile)) {
                out << error << db.errorString() << '\n';
                return 1;
            }
            shell << reference;
        }
        out << Acts::title(Acts::Kind(kind)) << ": " << pages << " pages, min "
            << *std::min_element(ours.begin(), ours.end()) << " ms, median "
            << ToolSupport::median(ours) << " ms, first page after " << ToolSupport::median(first)
            << " ms (median); sqlite3 query min " << *std::min_element(shell.begin(), shell.end())
            << " ms, median " << ToolSupport::median(shell) << " ms\n";
    }
    out << "peak memory (VmHWM): " << ToolSupport::memoryKb() / 1024 << " MB\n";
    return 0;
}
