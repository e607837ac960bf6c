#include "Context.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace Tool {

Context::Context(QTextStream& out, QTextStream& err, QString workingDir)
    : m_out(out)
    , m_err(err)
    , m_workingDir(std::move(workingDir))
{}

void Context::note(const QString& text)
{
    QString line = text;
    line.replace(u"\r\n"_s, u"\n"_s);
    m_err << line << '\n';
}

Note Context::noter()
{
    return [this](const QString& text) {
        note(text);
    };
}

int Context::usageError(const QString& text)
{
    note(u"orbelon-files: "_s + text + u"\nСправка: orbelon-files --help"_s);
    return Failed;
}

QString Context::databasePath(const QString& option) const
{
    if (!option.isEmpty())
        return option;
    // The working database's place below the working folder, as the program looks for it.
    const QString here = QDir(m_workingDir).filePath(u"Base/Dude.b"_s);
    if (QFileInfo::exists(here))
        return here;
    // Started elsewhere, the operator means the database the installed program works on.
    const QString folder = userDataFolder();
    return folder.isEmpty() ? here : QDir(folder).filePath(u"Base/Dude.b"_s);
}

QString Context::userDataFolder()
{
    // The same rule as the command that starts the program, so both open one database.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            return {};
        base = home + u"/.local/share"_s;
    }
    return QDir::cleanPath(base + u"/orbelon"_s);
}

} // namespace Tool
