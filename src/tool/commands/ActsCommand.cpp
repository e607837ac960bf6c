// orbelon-files acts: the four acts of summary data and the two payer lists of the
// statement, a PDF each, as their windows print them.

#include "Commands.h"

#include "ActReports.h"
#include "CommandLine.h"
#include "Context.h"
#include "LoadedStatement.h"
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

/// Writes the four acts and the two lists into `folder` (made when missing). False, with
/// the reason told, when one cannot be written; those before it stay.
bool writeActs(Context& context, Database& db, const Stamp& stamp, const QString& folder)
{
    const QString path = QDir(folder).absolutePath();
    if (!QDir().mkpath(path)) {
        context.note(u"Не удалось создать папку "_s + path);
        return false;
    }
    const Acts::Heading heading{stamp.organisationName, stamp.organisation, stamp.period};
    for (const Acts::Kind kind :
         {Acts::Kind::Services, Acts::Kind::HousesServices, Acts::Kind::HousesFlatsServices,
          Acts::Kind::EnteredData, Acts::Kind::Payers, Acts::Kind::PayersWithPersons}) {
        QString error;
        const std::optional<Report::Prepared> report =
            Acts::prepareReport(db, kind, heading, &error);
        if (!report) {
            context.note(u"Ошибка чтения данных.\n"_s + error);
            return false;
        }
        const QString file = QDir(path).filePath(actFileName(kind));
        if (!Report::writePdf(*report, file, &error)) {
            context.note(error);
            return false;
        }
        context.note(Acts::title(kind) + u": "_s + QString::number(report->pages.size()) +
                     u" стр., файл "_s + file);
    }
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
    if (!statement.load(*line) || !statement.check())
        return Failed;
    const std::optional<Stamp> stamp = statement.stamp(given, u"актов и списков"_s);
    if (!stamp || !writeActs(context, statement.db(), *stamp, line->arguments().at(3)))
        return Failed;
    return statement.outcome();
}

} // namespace Tool
