// orbelon-files compare: last month's three files against this month's, every change a
// row, and with --pdf the printed comparison.

#include "Commands.h"

#include "CommandLine.h"
#include "CompareReport.h"
#include "Comparison.h"
#include "Context.h"
#include "Database.h"
#include "OutputFile.h"
#include "Progress.h"
#include "ReportPainter.h"
#include "StatementDigest.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace Tool {

namespace {

/// The per-service summary as rows of the output, where a month differs from the other.
std::vector<Compare::Finding> serviceRows(const Compare::Comparison& comparison)
{
    // Each service adds up to four rows, and only for the measures whose two months differ. A
    // service unchanged in all four adds nothing.
    std::vector<Compare::Finding> rows;
    for (const Compare::ServiceSummary& service : comparison.services) {
        // Service 5 named "Вода" gives fields like "5 Вода: сумма". With no name from the
        // database, it gives "5: сумма".
        const QString name = service.name.isEmpty()
                                 ? QString::number(service.service)
                                 : QString::number(service.service) + u' ' + service.name;
        // The scale goes with the row: 0 for the payer count, 2 for the sum and both tariffs.
        const auto add = [&](const QString& what, qint64 then, qint64 now, int scale) {
            // Equal values give no row, so an unchanged measure never reaches the threshold or the
            // output.
            if (then == now)
                return;
            Compare::Finding row;
            row.kind = Compare::Kind::Total;
            row.field = name + u": "_s + what;
            row.then = then;
            row.now = now;
            row.scale = scale;
            rows.push_back(row);
        };
        add(u"плательщиков"_s, service.then.payers, service.now.payers, 0);
        add(u"сумма"_s, service.then.sum, service.now.sum, 2);
        add(u"наименьший тариф"_s, service.then.tariffMin, service.now.tariffMin, 2);
        add(u"наибольший тариф"_s, service.then.tariffMax, service.now.tariffMax, 2);
    }
    return rows;
}

} // namespace

Help compareHelp()
{
    return {
        uR"(  orbelon-files compare ПРОШЛЫЙ_I ПРОШЛЫЙ_II ПРОШЛЫЙ_III ФАЙЛ_I ФАЙЛ_II ФАЙЛ_III [--over ПРОЦЕНТ] [--amount СУММА] [--pdf ФАЙЛ.pdf] [--db БАЗА]
)"_s,
        uR"(  compare  сравнивает файлы прошлого месяца с файлами этого месяца и выводит каждое
           изменение строкой "вид<TAB>плательщик<TAB>показатель<TAB>было<TAB>стало<TAB>
           разница<TAB>процент": новые и выбывшие плательщики (плательщик - код
           плательщика и лицевой счет), изменения сумм, числа лиц, площадей, услуг,
           тарифов и объемов, повторы кода и счета, строки с ошибками, затем итоги по
           услугам ("Итог по услуге"). --over оставляет изменения более ПРОЦЕНТА,
           --amount - денежные изменения более СУММЫ (руб.). С --pdf записывает
           сравнение в ФАЙЛ.pdf. Код завершения: 0 - изменений сверх порога нет,
           1 - есть, 2 - сравнить не удалось. Наименования услуг и организации
           берутся из базы, если она есть.
)"_s};
}

// Returns a usage error for a bad line or threshold, Failed when anything cannot be read, compared
// or written, Findings when at least one row passes the threshold, and Clean otherwise.
int cmdCompare(Context& context, const QStringList& arguments)
{
    const Syntax syntax{u"compare"_s,
                        {u"--db"_s, u"--pdf"_s, u"--over"_s, u"--amount"_s},
                        6,
                        u"команде compare нужны шесть файлов: I, II и III прошлого месяца, "
                        "затем I, II и III этого."_s};
    QString error;
    const std::optional<CommandLine> line = CommandLine::parse(syntax, arguments, error);
    if (!line)
        return context.usageError(error);

    // A threshold option left out stays unset. Text the parser cannot read comes back empty and
    // ends the run as a usage error, before any file is read.
    Compare::Threshold threshold;
    if (const QString over = line->value(u"--over"_s); !over.isEmpty()) {
        threshold.percent = Compare::Threshold::parsePercent(over);
        if (!threshold.percent)
            return context.usageError(u"--over: нужен процент, например 10 или 2,5."_s);
    }
    if (const QString amount = line->value(u"--amount"_s); !amount.isEmpty()) {
        threshold.amount = Compare::Threshold::parseAmount(amount);
        if (!threshold.amount)
            return context.usageError(u"--amount: нужна сумма в рублях, например 100 или 50,25."_s);
    }

    const QStringList& files = line->arguments();
    const QString pdf = line->value(u"--pdf"_s);
    // The target is compared with each of the six inputs by absolute path, so the report cannot
    // replace a file being compared. The refusal check also runs before the long read.
    if (!pdf.isEmpty()) {
        const QString target = QFileInfo(pdf).absoluteFilePath();
        for (const QString& file : files) {
            if (QFileInfo(file).absoluteFilePath() == target) {
                context.note(u"Файл "_s + pdf + u" - один из сравниваемых файлов."_s);
                return Failed;
            }
        }
        if (const QString refused = OutputFile::refusal(pdf); !refused.isEmpty()) {
            context.note(refused);
            return Failed;
        }
    }

    // The database only names the services and the organisation; it is read, never changed.
    Database db;
    // Without --db, a missing default database just means no names. An explicit --db that is
    // missing, or any database that exists but cannot be opened, fails the run.
    const QString dbPath = context.databasePath(line->database());
    bool named = false;
    if (QFileInfo(dbPath).isFile()) {
        if (!db.open(dbPath)) {
            context.note(u"Не удалось открыть базу "_s + dbPath + u": "_s + db.errorString());
            return Failed;
        }
        named = true;
    } else if (!line->database().isEmpty()) {
        context.note(u"Базы "_s + dbPath + u" нет."_s);
        return Failed;
    }

    // A long read tells how far it is every few seconds.
    QElapsedTimer sinceTold;
    // One timer serves both months, so the interval carries over from the previous month's read
    // into the current one.
    sinceTold.start();
    Compare::MonthPair months;
    if (!months.open(&error)) {
        context.note(error);
        return Failed;
    }
    const auto read = [&](Compare::Month month, int first, const QString& monthText) {
        const std::array<QString, 3> paths = {files[first], files[first + 1], files[first + 2]};
        Compare::ReadProgress told;
        // file and lines come from the reader. A note is skipped until Progress::EveryMs has
        // passed since the last one, and restarting the timer starts the next wait.
        told.linesRead = [&](int file, qint64 lines) {
            if (sinceTold.elapsed() < Progress::EveryMs)
                return;
            sinceTold.restart();
            context.note(monthText + u", файл "_s + QString::number(file) +
                         u": прочитано строк "_s + QString::number(lines));
        };
        QString why;
        if (months.readFiles(month, paths, told, &why))
            return true;
        context.note(why);
        return false;
    };
    // The previous month is read first; if it fails, the current month is never read.
    if (!read(Compare::Month::Previous, 0, u"прошлый месяц"_s) ||
        !read(Compare::Month::Current, 3, u"этот месяц"_s))
        return Failed;

    // With no database the map is empty, and serviceRows then names each service by its number
    // alone.
    const QHash<qint32, QString> names =
        named ? Compare::serviceNames(db) : QHash<qint32, QString>();
    const std::optional<Compare::Comparison> compared = Compare::compare(months, names, &error);
    if (!compared) {
        context.note(error);
        return Failed;
    }
    const Compare::Comparison& comparison = *compared;

    if (!pdf.isEmpty()) {
        // Falls back to the organisation code as text when there is no database or it has no name
        // for the code.
        QString organisation =
            named ? Compare::organisationName(db, comparison.organisation) : QString();
        if (organisation.isEmpty())
            organisation = comparison.organisation.toString();
        const Compare::CompareReport report(comparison, threshold, organisation);
        // Each page goes into the file as it is laid out: a long list keeps none of them.
        Report::PdfStream stream(pdf, Compare::CompareReport::title());
        bool refused = false;
        Report::PrepareOptions options;
        options.keepPages = false;
        // refused latches on the first page the stream rejects. After that, no page is added, and
        // cancelled tells prepare to stop laying out.
        options.pageReady = [&](const Report::Page& page) {
            refused = refused || !stream.add(page);
        };
        options.cancelled = [&refused] {
            return refused;
        };
        report.prepare(options);
        // A page refused mid-way or a failed finish both end the run with the stream's error. The
        // rows below are then never printed.
        if (refused || !stream.finish()) {
            context.note(stream.error());
            return Failed;
        }
        context.note(u"Сравнение записано в файл "_s + QFileInfo(pdf).absoluteFilePath());
    }

    // Set only by a row the threshold keeps, so --over and --amount decide the exit code as well
    // as the output.
    bool changed = false;
    const auto print = [&](const Compare::Finding& finding, const QString& kind) {
        if (!threshold.keeps(finding))
            return;
        changed = true;
        QStringList cells = Compare::findingCells(finding);
        // Service total rows carry a payer cell that does not apply, so the kind label replaces
        // the first cell and the second is emptied.
        if (!kind.isEmpty()) {
            cells[0] = kind;
            cells[1].clear();
        }
        context.out() << cells.join(u'\t') << '\n';
    };
    for (const Compare::Finding& finding : comparison.findings)
        print(finding, {});
    // Service totals follow every payer-level finding and pass through the same threshold.
    for (const Compare::Finding& row : serviceRows(comparison))
        print(row, u"Итог по услуге"_s);
    return changed ? Findings : Clean;
}

} // namespace Tool
