// bench_receipts: how long the payment notices take, in three settings.
//
//   bench_receipts [FLATS] [--rounds R]
//       One house of FLATS flats (default 500), 12 charges each, in a fresh working
//       database: prepares every notice R times (3) and writes them into one PDF once,
//       next to the time the sqlite3 shell takes to read the same payers and charges.
//
//   bench_receipts --window [--flats F] [--payers N] [--stop-after MS]
//       The receipts window, offscreen, prints a house of F flats (default 8543) without a
//       printer (into a PDF) in a database of N payers (default 100000). A timer of 10 ms
//       on the window's thread measures the longest time the window could not paint; the
//       run's time, the notices counted and the process's peak memory are given. With
//       --stop-after, Stop is pressed after MS ms, and the time until the run ended is
//       given: how long Stop took to be heard.
//
//   bench_receipts --tools TODAY OURS --statement DIR [--rounds R] [--per-house]
//       Runs `orbelon-files receipts` of two builds side by side on the statement in DIR
//       (P1_*, P2_*, P3_*), alternately, R rounds (2): wall time, peak memory of the process
//       and the PDF's size a sheet, then the minimum and the median of each and their
//       ratios. With --per-house, OURS also writes one PDF a house into a folder.

#include "Database.h"
#include "Kvitok.h"
#include "Query.h"
#include "Receipts.h"
#include "ReportPainter.h"
#include "ToolSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// Builds working databases and times the payment notices in three ways, picked in main: houseMode
// prepares the notices of one house directly through Receipts, windowMode drives the receipts
// window, and toolsMode starts two command-line builds as child processes. fill is shared by the
// first two; it creates every payer and charge with two recursive SQL inserts in one transaction.
// spawn starts a child with the inherited environment declared here and collects wall time, peak
// memory and the child's stderr. Each mode works inside its own QTemporaryDir, so the databases
// and PDFs are removed when the mode returns.
extern char** environ;

using namespace Qt::Literals::StringLiterals;

namespace {

// Street id given to the benchmark house by fill and used again to find that house through
// Receipts and in the window's street list.
constexpr qint64 Street = 1223119;

/// Payers 1..`flats` live in house 5 of the street; the others, up to `payers`, in houses
/// of 100 flats on streets of 2 000 payers each. Twelve charges each.
bool fill(Database& db, int flats, int payers, QString* error)
{
    Transaction transaction(db);
    // One row per i from 1 to N. Rows with i <= F get street S, house '5' and flat i. The other
    // rows get street 9000000 + i/2000, house i/100 % 20 + 1 and flat i % 100 + 1. For example, i
    // = 9000 goes to street 9000004, house 11, flat 1. ColMesDebts cycles through 0, 10 and 20.
    Query rows(db, uR"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :N)
INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Mes, Name1, Name2, Name3, Numls, ENumlsID, StreetID_BTI,
    HouseNum, FlatNum, SquareTotal, SquareLive, PplCntReg, ColMesDebts)
SELECT i, i, '2026-12-01', 'Плательщиков', 'Иван', 'Петрович', '100-' || i, 1000000000 + i,
    IIF(i <= :F, :S, 9000000 + i / 2000), IIF(i <= :F, '5', CAST(i / 100 % 20 + 1 AS TEXT)),
    CAST(IIF(i <= :F, i, i % 100 + 1) AS TEXT), 5420, 3000, 2, i % 3 * 10 FROM n)"_s);
    // N is the larger of the two counts, so the house is complete even when payers is smaller than
    // flats.
    rows.bind(u":N"_s, qMax(flats, payers)).bind(u":F"_s, flats).bind(u":S"_s, Street);
    // The cross join with k = 1..12 gives each payer twelve charges, with ids T1_ID*12 + k. Payer
    // 1 gets 13..24 and payer 2 gets 25..36, so no two payers share an id.
    Query charges(db,
                  uR"(WITH RECURSIVE s(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM s WHERE k < 12)
INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2, ServiceID, Volume, Tariff, SummaService,
    SummaServiceWOBenefit)
SELECT t1.T1_ID, t1.T1_ID * 12 + k, t1.T1_ID * 12 + k, k, 54200, 1390, 7534, 5000
FROM SvedPotreb_T1 t1, s)"_s);
    // The payers must be inserted first, because the charges are selected from them. The two error
    // texts are joined because only the failing query has one.
    if (!rows.exec() || !charges.exec()) {
        *error = rows.errorText() + charges.errorText();
        return false;
    }
    // Nothing is kept unless the commit succeeds, so a failed fill leaves no half-filled tables.
    return transaction.commit();
}

// Times the sqlite3 shell reading every payer and every charge with their names, from process
// start to exit. It returns -1 and sets error if the shell cannot start or exits abnormally or
// with a nonzero code.
qint64 shellRead(const QString& database, QString* error)
{
    QProcess sqlite;
    QElapsedTimer timer;
    timer.start();
    sqlite.start(u"sqlite3"_s, {u"-batch"_s, u"-bail"_s, database});
    if (!sqlite.waitForStarted()) {
        *error = u"sqlite3: "_s + sqlite.errorString();
        return -1;
    }
    sqlite.write("SELECT t1.*, ss.StreetName FROM SvedPotreb_T1 t1 LEFT JOIN Sprav_Streets ss "
                 "ON ss.StreetID_BTI = t1.StreetID_BTI;\n"
                 "SELECT t2.*, ss.ServiceName FROM SvedNach_T2 t2 LEFT JOIN (SELECT ServiceID, "
                 "MIN(ServiceName) AS ServiceName FROM Sprav_Services GROUP BY ServiceID) ss "
                 "ON ss.ServiceID = t2.ServiceID;\n");
    // Closing stdin ends the batch session, so the shell exits after the two queries.
    sqlite.closeWriteChannel();
    sqlite.waitForFinished(-1);
    // The output is read only to drain it. The time already includes producing it.
    sqlite.readAllStandardOutput();
    if (sqlite.exitStatus() != QProcess::NormalExit || sqlite.exitCode() != 0) {
        *error = u"sqlite3: "_s + QString::fromUtf8(sqlite.readAllStandardError());
        return -1;
    }
    return timer.elapsed();
}

// Runs the direct preparation `rounds` times and returns 0, or 1 after printing an error.
int houseMode(QTextStream& out, int flats, int rounds)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Base/Dude.b"_s);
    QString error;
    Database db;
    // The same count is passed as flats and payers, so every payer lives in the one house.
    if (!ToolSupport::openFreshDatabase(file, db, &error) || !fill(db, flats, flats, &error)) {
        out << error << '\n';
        return 1;
    }
    const Receipts::Organisation organisation = Receipts::organisation(db, 117);
    const QList<Receipts::House> houses = Receipts::houses(db, Street);
    if (houses.isEmpty()) {
        out << "no house\n";
        return 1;
    }

    QList<qint64> ours;
    QList<qint64> shell;
    Report::Prepared document;
    for (int round = 1; round <= rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // The document is reset each round, so the PDF written after the loop holds only the last
        // round's sheets.
        document = Report::Prepared();
        int jobs = 0;
        // Each finished job delivers its sheets through this callback, and they are appended to
        // the document.
        Receipts::ReceiptJobs receipts(db, organisation, QDate(2026, 12, 1),
                                       [&](const Report::Prepared& job) {
                                           document.pages += job.pages;
                                           ++jobs;
                                           return true;
                                       });
        for (const Receipts::Flat& flat : Receipts::flats(db, Street, houses.first())) {
            if (!receipts.add(flat.t1Id)) {
                out << receipts.error() << '\n';
                return 1;
            }
        }
        // Any job still waiting after the last flat is collected here, so its sheets and its job
        // count are not lost.
        if (const std::optional<Report::Prepared> last = receipts.takeWaiting()) {
            document.pages += last->pages;
            ++jobs;
        }
        ours << timer.elapsed();
        // The database is closed before the shell reads the file and reopened afterwards. This
        // keeps the shell's time out of the next round's measurement.
        db.close();
        const qint64 reference = shellRead(file, &error);
        if (reference < 0 || !db.open(file)) {
            out << error << db.errorString() << '\n';
            return 1;
        }
        shell << reference;
        out << "round " << round << ": " << receipts.filled() << " notices, " << jobs << " jobs, "
            << document.pages.size() << " sheets in " << ours.last() << " ms; sqlite3 read "
            << shell.last() << " ms\n";
    }
    QElapsedTimer pdf;
    pdf.start();
    const QString pdfPath = dir.filePath(u"notices.pdf"_s);
    if (!Report::writePdf(document, pdfPath, &error)) {
        out << error << '\n';
        return 1;
    }
    out << "one PDF of every sheet: " << pdf.elapsed() << " ms, "
        << QFile(pdfPath).size() / qMax<qsizetype>(1, document.pages.size()) << " bytes a sheet\n";
    out << "notices: min " << *std::min_element(ours.begin(), ours.end()) << " ms, median "
        << ToolSupport::median(ours) << " ms\n";
    out << "sqlite3 read of the same rows: min " << *std::min_element(shell.begin(), shell.end())
        << " ms, median " << ToolSupport::median(shell) << " ms\n";
    return 0;
}

// Fills a database of max(flats, payers) payers, opens the receipts window on house 5 and prints
// the whole house. Returns 0, or 1 on failure.
int windowMode(QTextStream& out, int flats, int payers, int stopAfter)
{
    QTemporaryDir dir;
    // The PDF goes into the documents folder of a home of its own.
    qputenv("HOME", dir.path().toUtf8());
    // Settings also go under the temporary directory, so the run reads and writes no user
    // configuration.
    qputenv("XDG_CONFIG_HOME", dir.filePath(u".config"_s).toUtf8());
    const QString file = dir.filePath(u"Base/Dude.b"_s);
    QString error;
    Database db;
    QElapsedTimer filling;
    filling.start();
    if (!ToolSupport::openFreshDatabase(file, db, &error) || !fill(db, flats, payers, &error)) {
        out << error << '\n';
        return 1;
    }
    out << qMax(flats, payers) << " payers in " << filling.elapsed() << " ms; peak memory "
        << ToolSupport::memoryKb() / 1024 << " MB before the window\n";

    QElapsedTimer opening;
    opening.start();
    TKvitok_Form form(db, 117, QDate(2026, 12, 1));
    out << "window opened in " << opening.elapsed() << " ms\n";
    // A default-constructed QPrinterInfo names no printer.
    form.setPrinter(QPrinterInfo());
    form.show();
    auto* streets = form.findChild<QComboBox*>(u"Streets_RxDBLC"_s);
    // The street is chosen by its item data, the street id, not by its text.
    streets->setCurrentIndex(streets->findData(Street));
    auto* houses = form.findChild<QComboBox*>(u"Houses_RxDBLC"_s);
    houses->setCurrentText(u"дом 5"_s);
    // QComboBox selects an item only if one has exactly this text, so a missing house leaves the
    // old selection. That case is caught here.
    if (houses->currentText() != u"дом 5"_s) {
        out << "no house 5 in the window\n";
        return 1;
    }

    ToolSupport::StallWatch stalls;
    qint64 stoppedAt = -1;
    // The timer fires only if events are processed while PrintAll_BBtnClick runs. If it never
    // fires, stoppedAt stays -1 and the reported delay is -1.
    if (stopAfter >= 0) {
        QTimer::singleShot(stopAfter, &form, [&] {
            stoppedAt = stalls.elapsed();
            form.findChild<QPushButton*>(u"Stop_BBtn"_s)->click();
        });
    }
    form.PrintAll_BBtnClick();
    // The run has ended when PrintAll_BBtnClick returns, so this elapsed time is the run's time.
    const qint64 end = stalls.elapsed();
    const qint64 worst = stalls.longest();
    const qint64 worstAt = stalls.longestFrom();
    const int ticks = stalls.ticks();
    out << "window printed " << form.findChild<QLabel*>(u"Count_Label"_s)->text() << " notices of "
        << flats << " in " << end << " ms; longest time without painting " << worst << " ms (from "
        << worstAt << " ms), " << ticks << " ticks of 10 ms\n";
    if (stopAfter >= 0) {
        // Example: a Stop pressed at 3000 ms with the run ending at 3450 ms is reported as 450 ms
        // after it.
        out << "Stop pressed at " << stoppedAt << " ms (asked for " << stopAfter
            << " ms), the run ended " << (stoppedAt >= 0 ? end - stoppedAt : -1)
            << " ms after it\n";
    }
    out << "peak memory " << ToolSupport::memoryKb() / 1024 << " MB\n";
    // Because HOME was moved into the temporary directory, every PDF the window wrote is found by
    // this recursive search.
    for (QDirIterator it(dir.path(), {u"*.pdf"_s}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString pdf = it.next();
        out << "PDF " << QFileInfo(pdf).size() / 1024 << " KB\n";
    }
    return 0;
}

/// One run of a program: wall time, peak memory and what it told.
struct Run
{
    // A value of -1 in ms, peakMb and exit means the child could not be started, or, for exit,
    // that it did not exit normally.
    qint64 ms = -1;
    qint64 peakMb = -1;
    int exit = -1;
    QString err;
};

Run spawn(const QString& program, const QStringList& arguments, const QString& workingDir)
{
    Run run;
    const QString log = workingDir + u"/run.log"_s;
    // The byte arrays are kept alive in `bytes` for as long as argv points into them, up to
    // posix_spawn.
    QList<QByteArray> bytes{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        bytes << argument.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray logPath = log.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 2, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const QByteArray dirPath = workingDir.toLocal8Bit();
    posix_spawn_file_actions_addchdir_np(&actions, dirPath.constData());
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // argv[0] is used as a path, not looked up in PATH, so the program must be given with its
    // path.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.ms = timer.elapsed();
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    run.peakMb = usage.ru_maxrss / 1024;
    // A child killed by a signal gets exit -1.
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile file(log);
    if (file.open(QIODevice::ReadOnly))
        run.err = QString::fromUtf8(file.readAll());
    return run;
}

// Adds up the size of every PDF under path, subdirectories included, and adds their count to
// *files. The caller starts the count at zero. A missing folder gives 0 bytes and no files.
qint64 folderBytes(const QString& path, int* files)
{
    qint64 bytes = 0;
    for (QDirIterator it(path, {u"*.pdf"_s}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        bytes += QFileInfo(it.next()).size();
        ++*files;
    }
    return bytes;
}

int toolsMode(QTextStream& out, const QString& today, const QString& ours, const QString& folder,
              int rounds, bool perHouse)
{
    QStringList statement;
    // For each of P1, P2 and P3, the first matching file in name order is used.
    for (const char* file : {"P1_*", "P2_*", "P3_*"}) {
        const QStringList found =
            QDir(folder).entryList({QString::fromLatin1(file)}, QDir::Files, QDir::Name);
        if (found.isEmpty()) {
            out << "no " << file << " in " << folder << '\n';
            return 1;
        }
        statement << QDir(folder).absoluteFilePath(found.first());
    }
    QTemporaryDir dir;
    QString error;
    {
        Database db;
        if (!ToolSupport::openFreshDatabase(dir.filePath(u"Base/Dude.b"_s), db, &error)) {
            out << error << '\n';
            return 1;
        }
    }
    const QRegularExpression sheetsNote(u"листов: (\\d+)"_s);
    QHash<QString, QList<qint64>> times;
    QHash<QString, QList<qint64>> peaks;
    const QStringList names = {u"today"_s, u"ours"_s};
    for (int round = 1; round <= rounds; ++round) {
        // Each build goes first in every other round.
        QStringList order = round % 2 ? names : QStringList{names[1], names[0]};
        for (const QString& name : order) {
            const QString program = name == u"today"_s ? today : ours;
            const QString pdf = dir.filePath(name + u".pdf"_s);
            const Run run = spawn(
                program, QStringList{u"receipts"_s} + statement + QStringList{pdf}, dir.path());
            // The sheet count is read from the child's stderr. With no match the capture is empty
            // and gives 0, which the bytes-a-sheet guard turns into 0.
            const int sheets = sheetsNote.match(run.err).captured(1).toInt();
            const qint64 size = QFileInfo(pdf).size();
            out << "round " << round << ' ' << name << ": " << run.ms << " ms, peak " << run.peakMb
                << " MB, exit " << run.exit << ", " << sheets << " sheets, " << size / 1024 / 1024
                << " MB of PDF, " << (sheets ? size / sheets : 0) << " bytes a sheet\n";
            out.flush();
            if (run.exit != 0)
                out << run.err.right(2000) << '\n';
            times[name] << run.ms;
            peaks[name] << run.peakMb;
            // The PDF is removed after each run, so the next run neither finds nor is measured
            // against the previous file.
            QFile::remove(pdf);
        }
        if (perHouse) {
            const QString houses = dir.filePath(u"houses"_s);
            const Run run = spawn(ours,
                                  QStringList{u"receipts"_s} + statement +
                                      QStringList{u"--per-house"_s, houses},
                                  dir.path());
            int files = 0;
            const qint64 bytes = folderBytes(houses, &files);
            const int sheets = sheetsNote.match(run.err).captured(1).toInt();
            out << "round " << round << " ours --per-house: " << run.ms << " ms, peak "
                << run.peakMb << " MB, exit " << run.exit << ", " << files << " files, " << sheets
                << " sheets, " << (sheets ? bytes / sheets : 0) << " bytes a sheet\n";
            out.flush();
            // The per-house folder is emptied each round, so the next round counts only its own
            // files.
            QDir(houses).removeRecursively();
        }
    }
    for (const QString& name : names) {
        out << name << ": min " << ToolSupport::least(times[name]) << " ms, median "
            << ToolSupport::median(times[name]) << " ms; peak memory max "
            << *std::max_element(peaks[name].begin(), peaks[name].end()) << " MB\n";
    }
    // Each ratio divides by at least 1. For example, a minimum of 900 ms against 300 ms is printed
    // as 3x.
    out << "today over ours: min "
        << double(ToolSupport::least(times[u"today"_s])) /
               qMax<qint64>(1, ToolSupport::least(times[u"ours"_s]))
        << "x, median "
        << double(ToolSupport::median(times[u"today"_s])) /
               qMax<qint64>(1, ToolSupport::median(times[u"ours"_s]))
        << "x\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform must be chosen before QApplication is constructed. Offscreen is used only when
    // there is no display and no platform was asked for.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Times the payment notices."_s);
    parser.addHelpOption();
    parser.addPositionalArgument(u"FLATS"_s, u"flats of the house (default 500)"_s);
    const QCommandLineOption roundsOption(u"rounds"_s, u"rounds"_s, u"R"_s);
    const QCommandLineOption windowOption(u"window"_s, u"drive the receipts window"_s);
    const QCommandLineOption flatsOption(u"flats"_s, u"flats of the window's house"_s, u"F"_s,
                                         u"8543"_s);
    const QCommandLineOption payersOption(u"payers"_s, u"payers in the database"_s, u"N"_s,
                                          u"100000"_s);
    const QCommandLineOption stopOption(u"stop-after"_s, u"press Stop after MS ms"_s, u"MS"_s);
    const QCommandLineOption toolsOption(u"tools"_s, u"today's orbelon-files"_s, u"TODAY"_s);
    const QCommandLineOption statementOption(u"statement"_s, u"folder of P1, P2, P3"_s, u"DIR"_s);
    const QCommandLineOption perHouseOption(u"per-house"_s, u"also one PDF a house"_s);
    parser.addOptions({roundsOption, windowOption, flatsOption, payersOption, stopOption,
                       toolsOption, statementOption, perHouseOption});
    parser.process(app);

    // Window mode takes precedence over tools mode, and the house benchmark runs only when neither
    // option is given.
    if (parser.isSet(windowOption)) {
        const int stopAfter = parser.isSet(stopOption) ? parser.value(stopOption).toInt() : -1;
        return windowMode(out, parser.value(flatsOption).toInt(),
                          parser.value(payersOption).toInt(), stopAfter);
    }
    if (parser.isSet(toolsOption)) {
        // The single positional argument is the OURS build. Without it or without --statement,
        // help is printed and the exit code is 2.
        if (parser.positionalArguments().size() != 1 || !parser.isSet(statementOption)) {
            out << parser.helpText();
            return 2;
        }
        return toolsMode(out, parser.value(toolsOption), parser.positionalArguments().first(),
                         parser.value(statementOption),
                         parser.value(roundsOption).isEmpty() ? 2
                                                              : parser.value(roundsOption).toInt(),
                         parser.isSet(perHouseOption));
    }
    // The rounds default depends on the mode: 3 here and 2 in tools mode.
    const int flats = parser.positionalArguments().value(0, u"500"_s).toInt();
    const int rounds =
        parser.value(roundsOption).isEmpty() ? 3 : parser.value(roundsOption).toInt();
    if (flats < 1 || rounds < 1) {
        out << parser.helpText();
        return 2;
    }
    return houseMode(out, flats, rounds);
}
