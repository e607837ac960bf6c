// orbelon-files acts: the four acts of summary data and the two payer lists of the
// statement, a PDF each, as their windows print them.

#include "Commands.h"

#include "ActReports.h"
#include "CommandLine.h"
#include "CommonFnc.h"
#include "Context.h"
#include "FileSet.h"
#include "LoadedStatement.h"
#include "PdfPageWriter.h"
#include "ReportPainter.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace Tool {

namespace {

/// The file name of a report inside the acts folder: its number in the order of the
/// window's buttons, then what it is.
QString actFileName(Acts::Kind kind)
{
    switch (kind) {
    case Acts::Kind::Services:
        return u"1 Сводные данные по услугам.pdf"_s;
    case Acts::Kind::HousesServices:
        return u"2 Сводные данные по услугам по домам.pdf"_s;
    case Acts::Kind::HousesFlatsServices:
        return u"3 Сводные данные по услугам по домам и квартирам.pdf"_s;
    case Acts::Kind::EnteredData:
        return u"4 Сводные данные по введенной информации.pdf"_s;
    case Acts::Kind::Payers:
        return u"5 Список плательщиков.pdf"_s;
    case Acts::Kind::PayersWithPersons:
        return u"6 Список плательщиков и учитываемых лиц.pdf"_s;
    }
    return {};
}

/// The reports in the order of the window's buttons.
constexpr Acts::Kind Kinds[] = {
    Acts::Kind::Services,    Acts::Kind::HousesServices, Acts::Kind::HousesFlatsServices,
    Acts::Kind::EnteredData, Acts::Kind::Payers,         Acts::Kind::PayersWithPersons};

/// The six files in `folder`.
QStringList actFiles(const QString& folder)
{
    QStringList files;
    for (const Acts::Kind kind : Kinds)
        files << QDir(QDir(folder).absolutePath()).filePath(actFileName(kind));
    return files;
}

/// Tells why the set of acts was not written.
void tellFailure(Context& context, const FileSet::Failure& failure)
{
    switch (failure.stage) {
    case FileSet::Failure::Stage::Refused:
        context.note(failure.reason);
        break;
    case FileSet::Failure::Stage::Recovery:
        context.note(u"Не удалось вернуть на место прежние файлы после прерванной записи:\n"_s +
                     failure.path + u"\n"_s + failure.reason);
        break;
    default:
        context.note(Report::pdfFailedMessage(failure.path, failure.reason));
        break;
    }
}

/// Writes the four acts and the two lists into `folder` (made when missing) as one set:
/// all six new ones or, on any failure, those that were there before. False, with the
/// reason told, when they cannot be written.
bool writeActs(Context& context, Database& db, const Stamp& stamp, const QString& folder)
{
    const QString path = QDir(folder).absolutePath();
    if (!QDir().mkpath(path)) {
        context.note(u"Не удалось создать папку "_s + path);
        return false;
    }
    const QStringList files = actFiles(path);
    FileSet set(files);
    if (!set.open()) {
        tellFailure(context, set.failure());
        return false;
    }
    if (const QString told = FileSet::recoveryMessage(set.recovery()); !told.isEmpty())
        context.note(told);
    const Acts::Heading heading{stamp.organisationName, stamp.organisation, stamp.period};
    QStringList written;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const Acts::Kind kind = Kinds[i];
        // Each page goes into the file as soon as it is laid out: none is kept.
        Report::PdfPageWriter pdf(set.device(i), Acts::title(kind));
        bool refused = false;
        Report::PrepareOptions options;
        options.keepPages = false;
        options.pageReady = [&](const Report::Page& page) {
            refused = refused || !pdf.add(page) || set.device(i).errorCode() != 0;
        };
        options.cancelled = [&refused] {
            return refused;
        };
        QString error;
        const std::optional<Report::Prepared> report =
            Acts::prepareReport(db, kind, heading, &error, options);
        if (!report) {
            context.note(u"Ошибка чтения данных.\n"_s + error);
            return false;
        }
        if (refused || !pdf.finish() || set.device(i).errorCode() != 0) {
            const int code = set.device(i).errorCode();
            context.note(Report::pdfFailedMessage(
                files[i], CommonFnc::WriteFailureReason(
                              code != 0 ? qt_error_string(code) : pdf.error(), files[i])));
            return false;
        }
        written << Acts::title(kind) + u": "_s + QString::number(pdf.pages()) + u" стр., файл "_s +
                       files[i];
    }
    if (!set.commit()) {
        tellFailure(context, set.failure());
        if (const std::optional<FileSet::Failure> restore = set.restoreFailure())
            context.note(u"Не удалось вернуть на место прежние файлы:\n"_s + restore->path +
                         u"\n"_s + restore->reason +
                         u"\nОни будут возвращены при следующей записи в эту папку."_s);
        return false;
    }
    for (const QString& line : std::as_const(written))
        context.note(line);
    return true;
}

} // namespace

Help actsHelp()
{
    return {
        uR"(  orbelon-files acts ФАЙЛ_I ФАЙЛ_II ФАЙЛ_III ПАПКА [--org КОД] [--period ММГГГГ] [--db БАЗА]
)"_s,
        uR"(  acts     четыре акта сводных данных и два списка плательщиков, как в окнах "Сводные
           данные" и "Печать списка лиц", - шесть файлов PDF в ПАПКЕ (создается, если ее
           нет), имена начинаются с номера и говорят, что в файле. Организация и период
           берутся из файла I, если не указаны.
)"_s};
}

int cmdActs(Context& context, const QStringList& arguments)
{
    const Syntax syntax{u"acts"_s,
                        {u"--db"_s, u"--org"_s, u"--period"_s},
                        4,
                        u"команде acts нужны три файла и папка для актов и списков."_s};
    QString error;
    const std::optional<CommandLine> line = CommandLine::parse(syntax, arguments, error);
    StampOptions given;
    if (!line || !line->readStamp(given, error))
        return context.usageError(error);

    LoadedStatement statement(context, true);
    if (!statement.load(*line, actFiles(line->arguments().at(3))) || !statement.check())
        return Failed;
    const std::optional<Stamp> stamp = statement.stamp(given, u"актов и списков"_s);
    if (!stamp || !writeActs(context, statement.db(), *stamp, line->arguments().at(3)))
        return Failed;
    return statement.outcome();
}

} // namespace Tool
