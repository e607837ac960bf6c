#include "Main.h"
#include "AppInfo.h"
#include "InstanceGuard.h"
#include "QtDialogs.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Exit code of a start without a graphical session, as orbelon-files' "could not run".
constexpr int NoDisplayExit = 2;

void tellNoDisplay()
{
    std::fputs("orbelon: программе нужен графический сеанс (X11 или Wayland), а дисплей не "
               "найден.\n"
               "Запустите ее в графическом сеансе или на виртуальном дисплее: "
               "xvfb-run -a orbelon\n"
               "Файлы обмена проверяются и печатаются в PDF без дисплея командой "
               "orbelon-files (справка: orbelon-files --help).\n",
               stderr);
}

/// Whether a window can be shown at all: a platform named (QT_QPA_PLATFORM or -platform,
/// offscreen included) or a display to connect to. Without one, Qt would abort with
/// advice to reinstall the program.
bool hasGraphicalSession(int argc, char** argv)
{
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        if (const char* value = std::getenv(name); value && *value)
            return true;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

QtMessageHandler qtHandler = nullptr;

/// While the application connects to the display, a fatal message can only mean the
/// display named is not there (an X server gone, a stale DISPLAY): said as above, not as
/// Qt's abort.
void startupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        tellNoDisplay();
        std::_Exit(NoDisplayExit);
    }
    if (qtHandler)
        qtHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    if (!hasGraphicalSession(argc, argv)) {
        tellNoDisplay();
        return NoDisplayExit;
    }
    qtHandler = qInstallMessageHandler(startupMessage);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtHandler);
    // No display name: Qt would append it to every window's caption.
    QApplication::setApplicationName(u"orbelon"_s);
    // The desktop shows the installed menu entry's name and icon for the program's windows.
    QGuiApplication::setDesktopFileName(u"orbelon"_s);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    // Qt's own dialogs and buttons in Russian.
    QTranslator qtTranslator;
    if (qtTranslator.load(u"qtbase_ru"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QtDialogs dialogs(AppInfo::appTitle());
    Dialogs::install(&dialogs);

    InstanceGuard guard(AppInfo::instanceName());
    if (!guard.tryAcquire()) {
        dialogs.warning(u"Приложение \"Орбелон\" уже работает."_s);
        return 0;
    }

    TMain_Form mainForm;
    mainForm.show();
    const int rc = QApplication::exec();
    Dialogs::install(nullptr);
    return rc;
}
