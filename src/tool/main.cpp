// orbelon-files: checks, converts, recalculates and sums up the three exchange files of a
// statement, writes its receipts and acts, and saves and restores the user data, from the
// command line, with the program's own import, checks, export and reports. The commands
// live one a unit in commands/; this file holds their table and hands each run to one.
// `orbelon-files --help` tells how.

#include "CommandLine.h"
#include "Commands.h"
#include "Context.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Command
{
    const char* name;
    int (*run)(Tool::Context& context, const QStringList& arguments);
    Tool::Help (*help)();
    /// Writes PDFs whatever its options; other commands only with --pdf.
    bool alwaysPdf = false;
};

// In the order the help lists them.
const Command Commands[] = {
    {"check", Tool::cmdCheck, Tool::checkHelp},
    {"convert", Tool::cmdConvert, Tool::convertHelp},
    {"summary", Tool::cmdSummary, Tool::summaryHelp},
    {"receipts", Tool::cmdReceipts, Tool::receiptsHelp, true},
    {"acts", Tool::cmdActs, Tool::actsHelp, true},
    {"recalc", Tool::cmdRecalc, Tool::recalcHelp},
    {"compare", Tool::cmdCompare, Tool::compareHelp},
    {"userdata", Tool::cmdUserData, Tool::userDataHelp},
};

const Command* findCommand(const QByteArray& name)
{
    for (const Command& command : Commands) {
        if (name == command.name)
            return &command;
    }
    return nullptr;
}

/// The help: every command's synopsis, every command's paragraph, then what they share.
QString usage()
{
    QString synopses;
    QString descriptions;
    for (const Command& command : Commands) {
        const Tool::Help help = command.help();
        synopses += help.synopsis;
        descriptions += help.description;
    }
    return u"Использование:\n"_s + synopses + u"  orbelon-files --help\n\nКоманды:\n"_s +
           descriptions + uR"(
Параметры:
  --db БАЗА  рабочая база; по умолчанию Base/Dude.b в текущей папке, а если ее там
             нет - база программы orbelon: $XDG_DATA_HOME/orbelon/Base/Dude.b
             (обычно ~/.local/share/orbelon/Base/Dude.b). Команды check, convert,
             summary, receipts, acts и recalc базу не изменяют: файлы загружаются в ее
             временную копию. Команда userdata restore изменяет саму базу.

Итоги загрузки, ход долгой работы и сообщения выводятся в поток ошибок (stderr).
Код завершения: 0 - ошибок нет, 1 - найдены ошибки (userdata restore: пропущены
строки файла), 2 - команда не выполнена.
)"_s;
}

/// Whether the run writes a PDF: a command that always does, or --pdf before any "--".
bool writesPdf(int argc, char** argv)
{
    if (argc > 1) {
        if (const Command* command = findCommand(argv[1]); command && command->alwaysPdf)
            return true;
    }
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            break;
        if (argument == "--pdf" || argument.startsWith("--pdf="))
            return true;
    }
    return false;
}

int run(Tool::Context& context, const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        context.err() << usage();
        return Tool::Failed;
    }
    if (Tool::asksForHelp(arguments)) {
        context.out() << usage();
        return Tool::Clean;
    }
    const Command* command = findCommand(arguments.first().toUtf8());
    if (!command)
        return context.usageError(u"неизвестная команда \""_s + arguments.first() + u"\"."_s);
    return command->run(context, arguments.mid(1));
}

/// Qt's own warnings ("QStandardPaths: XDG_RUNTIME_DIR not set ...") are no business of
/// the operator's and would mix with the tool's notes; ORBELON_QT_MESSAGES=1 shows them.
void quietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
        return;
    QTextStream(stderr) << qFormatLogMessage(type, context, message) << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIntValue("ORBELON_QT_MESSAGES") == 0)
        qInstallMessageHandler(quietQtMessages);
    // A PDF is laid out with the system's fonts, which need a GUI application; the tool
    // shows no window, so it needs no display either. The other commands stay plain.
    const bool pdf = writesPdf(argc, argv);
    if (pdf && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = pdf ? std::make_unique<QGuiApplication>(argc, argv)
                                                : std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    Tool::Context context(out, err, QDir::currentPath());
    const int code = run(context, QCoreApplication::arguments().mid(1));
    out.flush();
    err.flush();
    return code;
}
