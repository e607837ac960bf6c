/*
 * Two modal windows let the operator save the user data file or restore it. Each shows a caption
 * listing the kinds of data in the file and one default button. The save button proposes a dated
 * name in the last folder chosen in this run or in the program's own folder, adds ".udt" to a name
 * typed without an extension, and shows any refusal before asking to replace or create. Both
 * windows share the remembered folder through one static, so either dialog opens where the other
 * last pointed. Each outcome is shown with its own kind of message, and only success closes the
 * window with accept().
 */
#include "UserDataWindows.h"

#include "CommonFnc.h"
#include "Dialogs.h"
#include "SysFolders.h"
#include "UserData.h"
#include "WaitCursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Passed to both file dialogs, so a file saved through one is listed by the other; the second
// filter shows files of any extension.
const QString Filter = u"Файлы пользователя (*.udt);;Все файлы (*.*)"_s;

// Builds the label text: the caption ("Сохранение:" or "Восстановление:") followed by the five
// kinds of data the file holds, one per CRLF-separated line.
QString contents(const QString& first)
{
    return first + u"\r\n  - введенных сведений по организациям - владельцам жилого фонда, \r\n"
                   "  - используемого при работе справочника улиц, \r\n"
                   "  - данных об используемых пользователем услугах, \r\n"
                   "  - введенных пользователем тарифов на услуги\r\n"
                   "  - кодов БТИ обслуживаемых домов"_s;
}

/// The folder of the last user data file chosen in this run.
QString& lastFolder()
{
    // Function-local static: one value for the whole run, shared by the save and restore windows,
    // empty until a file is chosen.
    static QString folder;
    return folder;
}

/// The folder the file dialogs open in, with a trailing "/": the last one chosen in this
/// run, else the program's own, made when missing so that a dialog never opens in some
/// folder the operator does not know.
QString userDataFolder()
{
    // A remembered folder that has since been removed or renamed is passed over for the program's
    // folder.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    try {
        const QString folder = SysFolders::UserDataFolder();
        QDir().mkpath(folder);
        return folder;
    } catch (const SysFolders::FolderError&) {
        // With no program folder, the proposed name gets no folder before it.
        return {};
    }
}

void rememberFolderOf(const QString& path)
{
    // Stored as an absolute folder, so a relative path is resolved against the current directory
    // at the moment of choosing.
    lastFolder() = CommonFnc::WithTrailingBackslash(QFileInfo(path).absolutePath());
}

// Lays out a window shared by both forms: the label above, the button centred between two
// stretches below it. The button is the default, so Enter presses it, and the window is fixed at
// its size hint. The label is returned through `label`.
QPushButton* layOut(QDialog* window, QLabel*& label, const QString& text, const char* name,
                    const QString& caption)
{
    auto* layout = new QVBoxLayout(window);
    // QLabel breaks lines on "\n", so each CRLF in the text becomes one LF.
    label = new QLabel(QString(text).replace(u"\r\n"_s, u"\n"_s), window);
    label->setObjectName(u"Label1"_s);
    layout->addWidget(label);
    auto* button = new QPushButton(caption, window);
    button->setObjectName(QString::fromLatin1(name));
    button->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button);
    row->addStretch();
    layout->addSpacing(8);
    layout->addLayout(row);
    // Sized only after every widget is added, so the hint covers the label and the button row.
    window->setFixedSize(window->sizeHint());
    return button;
}

} // namespace

TUserDataSave_Form::TUserDataSave_Form(Database& db, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
{
    setObjectName(u"UserDataSave_Form"_s);
    setWindowTitle(u"Сохранение данных пользователя"_s);
    setModal(true);
    UserDataSave_BBtn = layOut(this, Label1, contents(u"Сохранение:"_s), "UserDataSave_BBtn",
                               u" Сохранить данные пользователя"_s);
    connect(UserDataSave_BBtn, &QPushButton::clicked, this,
            &TUserDataSave_Form::UserDataSave_BBtnClick);
}

void TUserDataSave_Form::UserDataSave_BBtnClick()
{
    // For example, the program folder plus the name built from today's date, as proposedFileName
    // gives it.
    const QString proposed = userDataFolder() + UserData::proposedFileName(QDate::currentDate());
    QString path =
        Dialogs::current().saveFileName(u"Сохранение данных пользователя"_s, proposed, Filter);
    if (path.isEmpty())
        return;
    // A name typed without an extension gets the one the restore's dialog shows: a file
    // saved as ".txt" would not be among the user data files there.
    if (!QFileInfo(path).fileName().contains(u'.'))
        path += u".udt"_s;
    // Remembered before the refusal check, so the next dialog opens in this folder even when the
    // save is refused.
    rememberFolderOf(path);
    // A folder, a device or the working database is refused before any question.
    if (const QString refused = UserData::saveRefusal(m_db, path); !refused.isEmpty()) {
        Dialogs::current().error(refused);
        return;
    }
    if (QFileInfo::exists(path)) {
        if (!Dialogs::current().question(u"Файл с именем:\r\n"_s + path +
                                         u"\r\nуже существует. Заменить его?"_s))
            return;
    } else if (!Dialogs::current().question(u"Файл с именем:\r\n"_s + path +
                                            u"\r\nне существует. Создать его?"_s)) {
        return;
    }
    UserData::SaveResult result;
    {
        // The tick below lets window messages run, so the button is disabled to keep a second
        // click from starting a nested save.
        UserDataSave_BBtn->setEnabled(false);
        const WaitCursor wait;
        QElapsedTimer sinceMessages;
        sinceMessages.start();
        // Window messages run at most once per 40 ms of saving, however many records there are.
        result = UserData::save(m_db, path, [&sinceMessages] {
            // The window stays painted without a repaint per record.
            if (sinceMessages.elapsed() >= 40) {
                QCoreApplication::processEvents();
                sinceMessages.restart();
            }
        });
        UserDataSave_BBtn->setEnabled(true);
    }
    // Refused and Failed leave the window open, so the operator can choose another name.
    switch (result.outcome) {
    case UserData::SaveResult::Outcome::Saved:
        Dialogs::current().notice(result.message);
        accept();
        return;
    case UserData::SaveResult::Outcome::Refused:
        Dialogs::current().captionedWarning(u"Сообщение об ошибке"_s, result.message);
        return;
    case UserData::SaveResult::Outcome::Failed:
        Dialogs::current().error(result.message);
        return;
    }
}

TUserDataRestore_Form::TUserDataRestore_Form(Database& db, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
{
    setObjectName(u"UserDataRestore_Form"_s);
    setWindowTitle(u"Восстановление данных пользователя"_s);
    setModal(true);
    UserDataRestore_BBtn = layOut(this, Label1, contents(u"Восстановление:"_s),
                                  "UserDataRestore_BBtn", u" Восстановить данные пользователя"_s);
    connect(UserDataRestore_BBtn, &QPushButton::clicked, this,
            &TUserDataRestore_Form::UserDataRestore_BBtnClick);
}

void TUserDataRestore_Form::UserDataRestore_BBtnClick()
{
    const QString path = Dialogs::current().openFileName(u"Восстановление данных пользователя"_s,
                                                         userDataFolder(), Filter);
    if (path.isEmpty())
        return;
    rememberFolderOf(path);
    UserData::RestoreResult result;
    {
        // restore is given no tick, so the window is not repainted during the restore.
        UserDataRestore_BBtn->setEnabled(false);
        const WaitCursor wait;
        result = UserData::restore(m_db, path);
        UserDataRestore_BBtn->setEnabled(true);
    }
    // A database failure midway, already rolled back, is shown as a warning; a file that cannot be
    // read is shown as an error.
    switch (result.outcome) {
    case UserData::RestoreResult::Outcome::Restored:
        Dialogs::current().notice(result.message);
        accept();
        return;
    case UserData::RestoreResult::Outcome::CannotRead:
        Dialogs::current().error(result.message);
        return;
    case UserData::RestoreResult::Outcome::Failed:
        Dialogs::current().warning(result.message);
        return;
    }
}
