/*
 * Reads one command's arguments against its Syntax into option values and plain arguments kept in
 * order, and turns the --org and --period values into a StampOptions. parse() walks the list once:
 * an option takes its value after "=" or from the next argument, while anything after "--",
 * anything not starting with "-" and a lone "-" is kept as an argument. readStamp() checks only
 * the options that were given, and readRequiredStamp() first demands both, then hands over to it.
 * asksForHelp() scans the raw list on its own, before any parse.
 */
#include "CommandLine.h"

#include "CommonFnc.h"

using namespace Qt::Literals::StringLiterals;

namespace Tool {

namespace {

/// An organisation code: decimal digits that fit the files' 32-bit field.
std::optional<int> organisationCode(const QString& text)
{
    // Ten digits is the longest text that can fit. The digit loop refuses a sign that toInt()
    // would accept, and toInt() refuses what still overflows, so "2147483648" passes the loop and
    // still returns nothing.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    for (const QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int code = text.toInt(&ok);
    return ok ? std::optional<int>(code) : std::nullopt;
}

/// "MMYYYY" as the first day of that month; nothing for any other text or a month the
/// files cannot carry.
std::optional<QDate> periodMonth(const QString& text)
{
    // Only six characters go on to the decoding. A ConversionError it throws, an invalid date, or
    // a month at or before CommonFnc::EmptyDate() all give nothing.
    if (text.size() != 6)
        return std::nullopt;
    try {
        const QDate month = CommonFnc::DecodeMonthYearChecked(text);
        if (!month.isValid() || month <= CommonFnc::EmptyDate())
            return std::nullopt;
        return month;
    } catch (const CommonFnc::ConversionError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<CommandLine> CommandLine::parse(const Syntax& syntax, const QStringList& arguments,
                                              QString& error)
{
    CommandLine line;
    line.m_command = syntax.command;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // "-5" starts with "-", so it is read as an option and refused as unknown unless it comes
        // after "--".
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-"_s) {
            line.m_arguments << argument;
            continue;
        }
        if (argument == u"--"_s) {
            optionsEnded = true;
            continue;
        }
        QString key = argument;
        QString value;
        const qsizetype equals = argument.indexOf(u'=');
        // An inline value needs "--" and an "=" after at least one name character. "--db=x" gives
        // key "--db" and value "x", while "--=x" and "-d=x" stay whole keys and are refused as
        // unknown.
        const bool inlineValue = argument.startsWith(u"--"_s) && equals > 2;
        if (inlineValue) {
            key = argument.left(equals);
            value = argument.mid(equals + 1);
        }
        if (!syntax.options.contains(key)) {
            error = u"неизвестный параметр \""_s + argument + u"\" команды "_s + syntax.command +
                    u"."_s;
            return std::nullopt;
        }
        if (!inlineValue) {
            if (i + 1 >= arguments.size()) {
                error = u"после "_s + key + u" нужно значение."_s;
                return std::nullopt;
            }
            // The next argument is taken whatever it looks like, so "--db --org" gives --db the
            // value "--org".
            value = arguments.at(++i);
        }
        // The repeat is found only after its value is read, so "--db a --db=b" fails on the
        // second.
        if (line.m_values.contains(key)) {
            error = u"параметр "_s + key + u" указан дважды."_s;
            return std::nullopt;
        }
        if (value.isEmpty()) {
            error = u"пустое значение параметра "_s + key + u"."_s;
            return std::nullopt;
        }
        line.m_values.insert(key, value);
    }
    // The count is checked only after every option is read, so an option fault is told before a
    // wrong count.
    if (line.m_arguments.size() != syntax.arguments) {
        error = syntax.wrongCount;
        return std::nullopt;
    }
    return line;
}

std::array<QString, 3> CommandLine::statementFiles() const
{
    return {m_arguments.value(0), m_arguments.value(1), m_arguments.value(2)};
}

bool CommandLine::readStamp(StampOptions& stamp, QString& error) const
{
    if (const QString org = value(u"--org"_s); !org.isEmpty()) {
        const std::optional<int> code = organisationCode(org);
        if (!code) {
            error = u"неверный код организации \""_s + org + u"\": нужно целое число без знака."_s;
            return false;
        }
        stamp.organisation = *code;
    }
    if (const QString period = value(u"--period"_s); !period.isEmpty()) {
        const std::optional<QDate> month = periodMonth(period);
        if (!month) {
            error =
                u"неверный отчетный период \""_s + period + u"\": нужно ММГГГГ, например 122026."_s;
            return false;
        }
        stamp.period = *month;
    }
    return true;
}

bool CommandLine::readRequiredStamp(StampOptions& stamp, QString& error) const
{
    if (value(u"--org"_s).isEmpty() || value(u"--period"_s).isEmpty()) {
        error = u"команде "_s + m_command +
                u" нужны код организации (--org) и отчетный период (--period)."_s;
        return false;
    }
    return readStamp(stamp, error);
}

// A "--" ends the scan, so "-- --help" is an argument and not a request for help.
bool asksForHelp(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument == u"--"_s)
            return false;
        if (argument == u"--help"_s || argument == u"-h"_s)
            return true;
    }
    return false;
}

} // namespace Tool
