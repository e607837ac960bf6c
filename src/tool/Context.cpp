#include "Context.h"

#include <QDir>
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
    // The working database's place below the working folder, as the program looks for it.
    return option.isEmpty() ? QDir(m_workingDir).filePath(u"Base/Dude.b"_s) : option;
}

} // namespace Tool
