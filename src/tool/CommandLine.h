#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>

namespace Tool {

/// What one command's line may hold besides the command's own words: the options it takes,
/// each with a value ("--db БАЗА" or "--db=БАЗА"), and how many other arguments.
struct Syntax
{
    QString command;     ///< the command as typed, for the messages ("userdata")
    QStringList options; ///< "--db", "--org", ...
    qsizetype arguments = 0;
    QString wrongCount; ///< the fault told when the number of arguments differs
};

/// The organisation (--org) and the accounting period (--period) a command was given;
/// invalid where not given.
struct StampOptions
{
    QVariant organisation; ///< DezID
    QDate period;          ///< the first day of the month
};

/// A command line read against its Syntax: the options' values and the other arguments in
/// their order. After "--" every argument is an argument; a lone "-" is one too.
class CommandLine
{
public:
    /// Reads `arguments` (those after the command's words). Nothing, with `error` telling
    /// the first fault, for an option the command does not take, an option without its
    /// value, with an empty one or given twice, or a wrong number of arguments.
    static std::optional<CommandLine> parse(const Syntax& syntax, const QStringList& arguments,
                                            QString& error);

    const QStringList& arguments() const { return m_arguments; }
    /// The value of `option`; empty when it was not given.
    QString value(const QString& option) const { return m_values.value(option); }
    /// The database option: empty for the working folder's own.
    QString database() const { return value(QStringLiteral("--db")); }
    /// The first three arguments: files I, II and III.
    std::array<QString, 3> statementFiles() const;

    /// Reads --org and --period where given; false, with `error` telling which, when one
    /// is not a value the files can carry.
    bool readStamp(StampOptions& stamp, QString& error) const;
    /// The same for a command that needs both.
    bool readRequiredStamp(StampOptions& stamp, QString& error) const;

private:
    QString m_command;
    QStringList m_arguments;
    QHash<QString, QString> m_values;
};

/// The command line up to a "--" asks for the help (--help or -h).
bool asksForHelp(const QStringList& arguments);

} // namespace Tool
