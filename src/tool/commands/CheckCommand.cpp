// orbelon-files check: the three files loaded and checked, every error a row.

#include "Commands.h"

#include "CommandLine.h"
#include "Context.h"
#include "LoadedStatement.h"

using namespace Qt::Literals::StringLiterals;

namespace Tool {

Help checkHelp()
{
    return {uR"(  orbelon-files check ФАЙЛ_I ФАЙЛ_II ФАЙЛ_III [--db БАЗА]
)"_s,
            uR"(  check    загружает три файла обмена в копию рабочей базы, проверяет их, как при
           загрузке и перед сохранением файлов, и выводит каждую ошибку строкой
           "файл<TAB>строка<TAB>сообщение": сначала ошибки загрузки, затем проверок.
)"_s};
}

// Bad arguments end as a usage error before anything is loaded. The run returns Failed when
// loading or checking cannot run at all; otherwise it returns whatever statement.outcome() reports
// for the loaded statement.
int cmdCheck(Context& context, const QStringList& arguments)
{
    const Syntax syntax{
        u"check"_s, {u"--db"_s}, 3, u"команде check нужны три файла: I, II и III."_s};
    // Filled by CommandLine::parse when the line does not fit the syntax (for example, fewer than
    // three files), then handed to usageError.
    QString error;
    const std::optional<CommandLine> line = CommandLine::parse(syntax, arguments, error);
    if (!line)
        return context.usageError(error);

    LoadedStatement statement(context, true);
    // check runs only after a load that succeeded, so a statement that failed to load is never
    // checked.
    if (!statement.load(*line) || !statement.check())
        return Failed;
    return statement.outcome();
}

} // namespace Tool
