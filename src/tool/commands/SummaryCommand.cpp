// orbelon-files summary: the figures of the summary statement, a line a file, and with
// --pdf the statement itself.

#include "Commands.h"

#include "CommandLine.h"
#include "Context.h"
#include "Exporter.h"
#include "LoadedStatement.h"
#include "ReportPainter.h"
#include "SummaryStatement.h"

#include <QFileInfo>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace Tool {

namespace {

/// Writes the summary statement of the loaded files into `pdf`; false, with the reason
/// told, when it cannot.
bool writeSummaryPdf(Context& context, LoadedStatement& statement,
                     const Exchange::StatementSummary& summary, const StampOptions& given,
                     const QString& pdf)
{
    // Unless told otherwise, the statement is the organisation's and the month's that
    // file I carries, when all its payers carry the same.
    const std::optional<Stamp> stamp = statement.stamp(given, u"сводной ведомости"_s);
    if (!stamp)
        return false;
    Report::Template report = Exchange::summaryStatementTemplate();
    Exchange::fillSummaryStatement(report, summary, stamp->organisationName, stamp->period);
    QString error;
    if (!Report::writePdf(Report::prepare(report), pdf, &error)) {
        context.note(error);
        return false;
    }
    context.note(u"Сводная ведомость записана в файл "_s + QFileInfo(pdf).absoluteFilePath());
    return true;
}

} // namespace

Help summaryHelp()
{
    return {
        uR"(  orbelon-files summary ФАЙЛ_I ФАЙЛ_II ФАЙЛ_III [--pdf ФАЙЛ.pdf [--org КОД] [--period ММГГГГ]] [--db БАЗА]
)"_s,
        uR"(  summary  выводит для каждого файла строку сводной ведомости: имя файла, количество
           записей, контрольная сумма I, контрольная сумма II (через TAB). С --pdf
           записывает и саму сводную ведомость в ФАЙЛ.pdf, если проверки не нашли
           ошибок; организация и период берутся из файла I, если не указаны.
)"_s};
}

int cmdSummary(Context& context, const QStringList& arguments)
{
    const Syntax syntax{u"summary"_s,
                        {u"--db"_s, u"--pdf"_s, u"--org"_s, u"--period"_s},
                        3,
                        u"команде summary нужны три файла: I, II и III."_s};
    QString error;
    const std::optional<CommandLine> line = CommandLine::parse(syntax, arguments, error);
    if (!line)
        return context.usageError(error);
    const QString pdf = line->value(u"--pdf"_s);
    if ((!line->value(u"--org"_s).isEmpty() || !line->value(u"--period"_s).isEmpty()) &&
        pdf.isEmpty())
        return context.usageError(
            u"--org и --period команды summary задают организацию и период сводной ведомости в PDF (--pdf)."_s);
    StampOptions stamp;
    if (!line->readStamp(stamp, error))
        return context.usageError(error);

    // The figures are the output here, not the error rows.
    LoadedStatement statement(context, false);
    const std::array<QString, 3> files = line->statementFiles();
    if (!statement.load(*line, pdf.isEmpty() ? QStringList() : QStringList{pdf}) ||
        !statement.check())
        return Failed;
    const Exchange::StatementSummary summary =
        Exchange::Exporter(statement.db()).summary({files[0], files[1], files[2]});
    if (!summary.error.isEmpty()) {
        context.note(summary.error);
        return Failed;
    }
    // A statement the checks passed is written first: a run that fails prints no figures.
    if (statement.outcome() == Clean && !pdf.isEmpty() &&
        !writeSummaryPdf(context, statement, summary, stamp, pdf))
        return Failed;
    for (size_t i = 0; i < summary.files.size(); ++i) {
        const Exchange::FileSummary& file = summary.files[i];
        // File III carries no sums; its two cells stay empty, as on the statement.
        const bool sums = i < 2;
        context.out() << file.name << '\t' << file.records << '\t'
                      << (sums ? Exchange::formatCheckSum(file.sum1) : QString()) << '\t'
                      << (sums ? Exchange::formatCheckSum(file.sum2) : QString()) << '\n';
    }
    if (statement.outcome() != Clean)
        context.note(Exchange::summaryLockedMessage());
    return statement.outcome();
}

} // namespace Tool
