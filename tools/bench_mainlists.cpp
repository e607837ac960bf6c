// bench_mainlists: the main window on a large statement, as the operator meets it: how long
// each step takes, how long the window's thread goes without painting meanwhile, and the
// process's peak memory.
//
//   bench_mainlists FOLDER [--cache FILE]
//
// FOLDER holds a statement (P1_, P2_ and P3_ files, e.g. from gen_statement). It is
// imported once into a working database kept at FILE (default: the temporary folder, named
// after FOLDER); every later run copies that database's statement into a fresh one. The
// run starts the main window (offscreen when there is no display), lets its start-up empty
// the statement as it does, puts the imported statement back and then, timing each step:
// re-reads the lists as the window does after an import, sorts by title clicks, searches
// by name and by account through the search window, opens the totals window and steps
// through payers with it open, scrolls, and re-reads the lists sorted as after an edit.
// A timer on the window's thread ticks every 10 ms; the longest gap between two ticks
// during a step is how long the window stopped painting. The last line is the peak memory
// (VmHWM) and the memory the lists hold at the end (VmRSS).
//
// The steps use only what every build of the main window has, so that the same source
// measures today's build beside a changed one.

#include "DataGrid.h"
#include "Database.h"
#include "Dialogs.h"
#include "Importer.h"
#include "Main.h"
#include "RecordSetModel.h"
#include "ToolSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Answers every question Yes and every file dialog with nothing; notes the last message.
class QuietDialogs final : public Dialogs
{
public:
    QString last;
    void error(const QString& text) override { last = text; }
    void warning(const QString& text) override { last = text; }
    void notice(const QString& text) override { last = text; }
    void captionedWarning(const QString&, const QString& text) override { last = text; }
    bool question(const QString&, Button) override { return true; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

class QuietImport final : public Exchange::ImportListener
{
public:
    qint64 errors = 0;
    void linesCounted(qint64, qint64, qint64) override {}
    void linesRead(Exchange::FileKind, qint64) override {}
    void payerLineRead(const QDate&, const QVariant&) override {}
    void errorAdded(int, qint64, const QString&) override { ++errors; }
    void stepDone(int) override {}
    void failure(const QString& message) override { QTextStream(stderr) << message << '\n'; }
};

/// "230816 kB": a memory figure of the process as the lines below print it.
QString memoryLine(const char* name)
{
    return QString::number(ToolSupport::memoryKb(name)) + u" kB"_s;
}

/// Lets the window handle what is pending (paints, queued work) for a while.
void settle(int ms = 100)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool importInto(const QString& cache, const QString& folder, QTextStream& out)
{
    const QDir dir(folder);
    const QStringList payers = dir.entryList({u"P1_*.TXT"_s}, QDir::Files);
    if (payers.size() != 1) {
        out << "no single P1_ file in " << folder << '\n';
        return false;
    }
    const QString p1 = dir.filePath(payers.first());
    QString p2 = p1;
    QString p3 = p1;
    p2.replace(p2.lastIndexOf(u"P1_"_s), 3, u"P2_"_s);
    p3.replace(p3.lastIndexOf(u"P1_"_s), 3, u"P3_"_s);
    QTemporaryDir work;
    const QString file = work.filePath(u"Base/Dude.b"_s);
    Database db;
    QString error;
    if (!ToolSupport::openFreshDatabase(file, db, &error)) {
        out << error << '\n';
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    QuietImport listener;
    const Exchange::ImportResult result = Exchange::Importer(db).run(p1, p2, p3, listener);
    db.close();
    out << "imported " << result.loaded[0] << " payers, " << result.loaded[1] << " charges, "
        << result.loaded[2] << " persons (" << listener.errors << " error rows) in "
        << timer.elapsed() << " ms into " << cache << '\n';
    if (result.outcome != Exchange::ImportResult::Outcome::Completed)
        return false;
    QFile::remove(cache);
    return QFile::copy(file, cache);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Times the main window's lists on a large statement."_s);
    parser.addHelpOption();
    parser.addPositionalArgument(u"FOLDER"_s, u"folder of the statement's P1_, P2_, P3_ files"_s);
    const QCommandLineOption cacheOption(
        u"cache"_s, u"database the statement is imported into once"_s, u"FILE"_s);
    parser.addOption(cacheOption);
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        out << parser.helpText();
        return 2;
    }
    const QString folder = QDir(parser.positionalArguments().first()).absolutePath();
    const QString cache =
        parser.isSet(cacheOption)
            ? parser.value(cacheOption)
            : QDir::temp().filePath(u"bench_mainlists-"_s + QFileInfo(folder).fileName() + u".b"_s);
    if (!QFileInfo::exists(cache) && !importInto(cache, folder, out))
        return 1;
    out.flush();

    QuietDialogs dialogs;
    Dialogs::install(&dialogs);
    QTemporaryDir work;
    {
        Database fresh;
        QString error;
        if (!ToolSupport::openFreshDatabase(work.filePath(u"Base/Dude.b"_s), fresh, &error)) {
            out << error << '\n';
            return 1;
        }
    }
    TMain_Form window(TMain_Form::Options{.greetingTickMs = 1, .workingDirectory = work.path()});
    {
        QEventLoop starting;
        QObject::connect(&window, &TMain_Form::startUpFinished, &starting, &QEventLoop::quit);
        QTimer::singleShot(60000, &starting, &QEventLoop::quit);
        window.resize(1280, 900);
        window.show();
        starting.exec();
    }
    if (!window.isStartedUp()) {
        out << "the main window did not start\n";
        return 1;
    }
    // Start-up empties the statement, as in every run; the imported one is put back.
    {
        QElapsedTimer timer;
        timer.start();
        Database& db = window.database();
        bool ok = db.execute(u"ATTACH DATABASE '"_s + cache + u"' AS imported"_s) &&
                  db.beginTransaction();
        for (const QString& table :
             {u"SvedPotreb_T1"_s, u"SvedNach_T2"_s, u"SvedPotrebRelations_T3"_s})
            ok =
                ok && db.execute(u"INSERT INTO "_s + table + u" SELECT * FROM imported."_s + table);
        ok = ok && db.commit() && db.execute(u"DETACH DATABASE imported"_s);
        if (!ok) {
            out << "copying the statement failed: " << db.errorString() << '\n';
            return 1;
        }
        out << "statement copied into the working database in " << timer.elapsed() << " ms\n";
    }

    auto* payers = window.findChild<DataGrid*>(u"T1_DBG"_s);
    RecordSetModel* model = payers->recordModel();
    QHeaderView* titles = payers->horizontalHeader();
    ToolSupport::StallWatch heartbeat;
    settle();
    const auto step = [&](const QString& name, const std::function<void()>& work) {
        settle();
        heartbeat.restart();
        QElapsedTimer timer;
        timer.start();
        work();
        // What the step left for the event loop (a repaint, a queued row) is part of it.
        QApplication::processEvents();
        const qint64 ms = timer.elapsed();
        out << qSetFieldWidth(52) << Qt::left << name << qSetFieldWidth(0) << qSetFieldWidth(8)
            << Qt::right << ms << qSetFieldWidth(0) << " ms, longest stall " << qSetFieldWidth(7)
            << heartbeat.longest() << qSetFieldWidth(0) << " ms\n";
        out.flush();
    };

    out << "before the load: memory " << memoryLine("VmRSS") << '\n';
    step(u"load: lists re-read after the import"_s, [&] {
        window.RememberListPositions();
        window.ReloadLists();
    });
    out << "  payers listed: " << model->rowCount() << ", memory now " << memoryLine("VmRSS")
        << ", peak so far " << memoryLine("VmHWM") << '\n';
    step(u"sort by Фамилия (title click)"_s, [&] { Q_EMIT titles->sectionClicked(4); });
    step(u"sort by Фамилия the other way"_s, [&] { Q_EMIT titles->sectionClicked(4); });
    step(u"sort by Лицевой счет"_s, [&] { Q_EMIT titles->sectionClicked(3); });
    step(u"sort by Улица"_s, [&] { Q_EMIT titles->sectionClicked(7); });
    step(u"sort by №"_s, [&] { Q_EMIT titles->sectionClicked(0); });

    const RecordSet& rows = model->recordSet();
    const QString lastAccount = rows.value(rows.rowCount() - 1, u"Numls"_s).toString();
    QWidget* search = nullptr;
    step(u"open the search window (Ctrl+F)"_s, [&] {
        window.findChild<QAction*>(u"Search"_s)->trigger();
        search = window.findChild<QWidget*>(u"Search_Form"_s);
    });
    if (!search) {
        out << "no search window\n";
        return 1;
    }
    step(u"search a surname nobody has (every row read)"_s, [&] {
        search->findChild<QRadioButton*>(u"FIO_RB"_s)->setChecked(true);
        search->findChild<QLineEdit*>(u"Name1_E"_s)->setText(u"Щщукин"_s);
        search->findChild<QAbstractButton*>(u"SearchFIOFirst_BBtn"_s)->click();
    });
    out << "  told: " << dialogs.last << '\n';
    step(u"search the last payer's account"_s, [&] {
        search->findChild<QRadioButton*>(u"Numls_RB"_s)->setChecked(true);
        search->findChild<QLineEdit*>(u"Numls_E"_s)->setText(lastAccount);
        search->findChild<QAbstractButton*>(u"SearchFIOFirst_BBtn"_s)->click();
    });
    out << "  current row " << rows.currentRow() << " of " << rows.rowCount() << '\n';
    search->close();

    step(u"open the totals window"_s,
         [&] { window.findChild<QAbstractButton*>(u"TotalSumContext_BBtn"_s)->click(); });
    payers->setCurrentIndex(model->index(0, 4));
    qint64 slowestMove = 0;
    step(u"step down 50 payers, totals window open"_s, [&] {
        for (int i = 1; i <= 50; ++i) {
            QElapsedTimer timer;
            timer.start();
            payers->setCurrentIndex(model->index(i, 4));
            QApplication::processEvents();
            slowestMove = qMax(slowestMove, timer.elapsed());
        }
    });
    out << "  slowest step " << slowestMove << " ms\n";
    step(u"scroll to the end and ten pages back"_s, [&] {
        payers->scrollToBottom();
        QApplication::processEvents();
        for (int i = 0; i < 10; ++i) {
            payers->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
            QApplication::processEvents();
        }
    });

    Q_EMIT titles->sectionClicked(4);
    payers->setCurrentIndex(model->index(model->rowCount() / 2, 4));
    step(u"re-read as after an edit, sorted by Фамилия"_s, [&] {
        window.RememberListPositions();
        window.ReloadLists();
    });
    out << "  sort " << rows.sort() << ", current row " << rows.currentRow() << '\n';
    out << "peak memory (VmHWM) " << memoryLine("VmHWM") << ", at the end (VmRSS) "
        << memoryLine("VmRSS") << '\n';
    out.flush();
    // The window is destroyed without closing: closing would empty the statement first.
    return 0;
}
