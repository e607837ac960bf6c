// orbelon-files convert: the three files loaded, checked and written anew in the full
// format, stamped with the organisation and the period given.

#include "Commands.h"

#include "CommandLine.h"
#include "Context.h"
#include "LoadedStatement.h"

using namespace Qt::Literals::StringLiterals;

namespace Tool {

Help convertHelp()
{
    // The synopsis marks --org and --period as required, unlike check; the description leans on
    // check's text with "то же".
    return {
        uR"(  orbelon-files convert ФАЙЛ_I ФАЙЛ_II ФАЙЛ_III ПАПКА --org КОД --period ММГГГГ [--db БАЗА]
)"_s,
        uR"(  convert  то же, затем записывает файлы в полном формате в ПАПКУ (создается, если ее
           нет) под именами P1_КОД_ММГГГГ.TXT, P2_КОД_ММГГГГ.TXT, P3_КОД_ММГГГГ.TXT:
           в каждой строке организация КОД, отчетный период ММГГГГ и сегодняшняя дата.
           Файлы записываются и при найденных ошибках.
)"_s};
}

int cmdConvert(Context& context, const QStringList& arguments)
{
    // Four positional arguments: files I, II and III, then the folder the new files go into.
    const Syntax syntax{u"convert"_s,
                        {u"--db"_s, u"--org"_s, u"--period"_s},
                        4,
                        u"команде convert нужны три файла и папка для новых файлов."_s};
    QString error;
    const std::optional<CommandLine> line = CommandLine::parse(syntax, arguments, error);
    StampOptions stamp;
    // A missing or unreadable organisation or period is a usage error, reported before any file is
    // loaded.
    if (!line || !line->readRequiredStamp(stamp, error))
        return context.usageError(error);

    LoadedStatement statement(context, true);
    const QString folder = line->arguments().at(3);
    // Loading is given the names the written files will have in the folder, as acts passes its six
    // PDF paths. A failed load or check stops the run before anything is written.
    if (!statement.load(*line, LoadedStatement::exchangeFileNames(folder, stamp)) ||
        !statement.check())
        return Failed;
    // Writing follows a check that ran, even when that check found errors, and its result is the
    // command's exit code.
    return statement.writeFiles(folder, stamp);
}

} // namespace Tool
