// The main window's menu and its file commands.

#include "Main.h"

#include "Acts.h"
#include "CompareWindow.h"
#include "Dialogs.h"
#include "Kvitok.h"
#include "LookupComboBox.h"
#include "OpenFile.h"
#include "Pereschet.h"
#include "RecordSetModel.h"
#include "SaveFile.h"
#include "Search.h"
#include "SpravDez.h"
#include "SpravHousesBTI.h"
#include "SpravMO.h"
#include "SpravRelation.h"
#include "SpravServices.h"
#include "SpravStreet.h"
#include "SpravTypeOccupancy.h"
#include "SpravTypeOwn.h"
#include "StatementChanges.h"
#include "TariffBank.h"
#include "UserDataWindows.h"
#include "WorkingData.h"
#include "Zamena.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// The menu creates the action and owns it. Its object name is what findChild matches on, while the
// caption is the text the operator sees.
QAction* addItem(QMenu* menu, const QString& name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

// The menu bar creates and owns the new menu. As with actions, the object name is kept apart from
// the visible caption.
QMenu* addSubmenu(QMenuBar* bar, const QString& name, const QString& caption)
{
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(name);
    return menu;
}

} // namespace

// Six menus are added to the bar in the order the operator sees them: file, editing, reference
// books, reports, user data and help. Every action is then connected to a member slot or to a
// lambda. Each lambda opens a modal window built on m_db with this main window as its parent.
void TMain_Form::buildMenu()
{
    QMenuBar* bar = menuBar();

    QMenu* file = addSubmenu(bar, u"N1"_s, u"Файл"_s);
    // New_File, Open_File, Save_File, Exit_Programm and About are stored in members. The other
    // actions live only as locals, which the connections below capture.
    New_File = addItem(file, u"New_File"_s, u" Новый ..."_s);
    Open_File = addItem(file, u"Open_File"_s, u" Загрузить ..."_s);
    Save_File = addItem(file, u"Save_File"_s, u" Сохранить ..."_s);
    file->addSeparator();
    Exit_Programm = addItem(file, u"Exit_Programm"_s, u" Закончить работу"_s);

    QMenu* edit = addSubmenu(bar, u"N13"_s, u"Редактирование"_s);
    QAction* search = addItem(edit, u"Search"_s, u" Поиск ..."_s);
    // QKeySequence::Find is the platform's standard find shortcut, so search can be opened from
    // the keyboard.
    search->setShortcut(QKeySequence::Find);
    edit->addSeparator();
    // Three leading spaces, against one space on the other items, indent this item and the next
    // under the separator.
    QAction* replace = addItem(edit, u"Replace"_s, u"   Замена / Добавление / Удаление ..."_s);
    QAction* pereschet = addItem(edit, u"Pereschet"_s, u"   Пересчет ..."_s);

    QMenu* books = addSubmenu(bar, u"N10"_s, u"Справочные данные"_s);
    QAction* spravMO = addItem(books, u"Sprav_MO"_s, u" Справочник муниципальных округов"_s);
    QAction* spravStreet = addItem(books, u"Sprav_Street"_s, u" Справочник улиц"_s);
    QAction* spravHouses = addItem(books, u"Sprav_HousesBTI"_s,
                                   u" Справочник соответствия адреса - данным в кодировке БТИ"_s);
    books->addSeparator();
    QAction* spravDez = addItem(books, u"Sprav_Dez"_s, u" Справочник организаций"_s);
    books->addSeparator();
    QAction* spravTypeOwn = addItem(books, u"Sprav_TypeOwn"_s, u" Справочник форм собственности"_s);
    QAction* spravTypeOccupancy =
        addItem(books, u"Sprav_TypeOccupancy"_s, u" Справочник типов заселения"_s);
    QAction* spravRelation = addItem(books, u"Sprav_Relation"_s,
                                     u" Справочник степени родства по отношению к плательщику"_s);
    books->addSeparator();
    QAction* spravServices = addItem(books, u"Sprav_Services"_s, u" Справочник услуг"_s);
    QAction* spravTariff = addItem(books, u"Sprav_Tariff"_s, u" Ставки/Тарифы  на услуги"_s);

    QMenu* reports = addSubmenu(bar, u"N21"_s, u"Отчеты "_s);
    QAction* printLists =
        addItem(reports, u"PrintItogLudi"_s, u" Печать списка лиц, представленных в файле ..."_s);
    QAction* printKvitok = addItem(reports, u"PrintKvitok"_s, u" Печать извещений ..."_s);
    reports->addSeparator();
    QAction* acts = addItem(reports, u"Acts"_s, u"   Сводные данные ..."_s);
    QAction* compare = addItem(reports, u"Compare"_s, u"   Сравнение с прошлым месяцем ..."_s);

    QMenu* userData = addSubmenu(bar, u"N4"_s, u"Данные пользователя"_s);
    QAction* userDataSave =
        addItem(userData, u"UserDataSave"_s, u" Сохранение данных пользователя"_s);
    QAction* userDataRestore =
        addItem(userData, u"UserDataRestore"_s, u" Восстановление данных пользователя"_s);

    QMenu* help = addSubmenu(bar, u"N2"_s, u"Помощь"_s);
    About = addItem(help, u"About"_s, u"О программе ..."_s);

    connect(New_File, &QAction::triggered, this, &TMain_Form::New_FileClick);
    connect(Open_File, &QAction::triggered, this, &TMain_Form::Open_FileClick);
    connect(Save_File, &QAction::triggered, this, &TMain_Form::Save_FileClick);
    // Going through QWidget::close means exit runs the window's ordinary close handling, the same
    // as closing from the title bar.
    connect(Exit_Programm, &QAction::triggered, this, &QWidget::close);
    connect(About, &QAction::triggered, this, &TMain_Form::AboutClick);

    // The reference books: each a modal window on the run's connection.
    const auto opens = [this]<typename Window>(QAction* action, Window*) {
        connect(action, &QAction::triggered, this, [this] {
            Window window(m_db, this);
            window.exec();
        });
    };
    opens(spravMO, static_cast<TSpravMO_Form*>(nullptr));
    opens(spravTypeOwn, static_cast<TSpravTypeOwn_Form*>(nullptr));
    opens(spravTypeOccupancy, static_cast<TSpravTypeOccupancy_Form*>(nullptr));
    opens(spravRelation, static_cast<TSpravRelation_Form*>(nullptr));
    opens(spravServices, static_cast<TSpravServices_Form*>(nullptr));
    // The tariffs of the month being prepared, not of today's.
    connect(spravTariff, &QAction::triggered, this, [this] {
        TTariffBank_Form window(m_db, this, m_state.accountingPeriod);
        window.exec();
    });
    opens(spravHouses, static_cast<TSpravHousesBTI_Form*>(nullptr));
    // These two books go through member slots, not opens, because the main window must refresh its
    // lists or its organisation box after the book closes.
    connect(spravDez, &QAction::triggered, this, &TMain_Form::Sprav_DezClick);
    connect(spravStreet, &QAction::triggered, this, &TMain_Form::Sprav_StreetClick);
    connect(pereschet, &QAction::triggered, this, &TMain_Form::PereschetClick);
    connect(replace, &QAction::triggered, this, &TMain_Form::ReplaceClick);
    connect(search, &QAction::triggered, this, &TMain_Form::SearchClick);
    // The acts and lists are of the organisation the box shows, as the box names it.
    const auto heading = [this] {
        // The heading is built when an action fires, not when the menu is built. It therefore
        // carries the box's current text and the current dezId and month.
        return Acts::Heading{Dez_RxDBLC->currentText(), m_state.dezId, m_state.accountingPeriod};
    };
    // The heading lambda is copied into each handler. Each call builds a new Heading from the
    // state at that moment.
    connect(acts, &QAction::triggered, this, [this, heading] {
        TActs_Form window(m_db, heading(), this);
        window.exec();
    });
    connect(compare, &QAction::triggered, this, [this] {
        TCompare_Form window(m_db,
                             {m_state.dezId, Dez_RxDBLC->currentText(), m_state.accountingPeriod,
                              m_state.fileNameT1},
                             this);
        // While the comparison is modal, its requests to show a record go to openRecord.
        connect(&window, &TCompare_Form::recordRequested, this, &TMain_Form::openRecord);
        window.exec();
    });
    connect(printLists, &QAction::triggered, this, [this, heading] {
        TPrintSpisok_Form window(m_db, heading(), this);
        window.exec();
    });
    connect(userDataSave, &QAction::triggered, this, [this] {
        TUserDataSave_Form window(m_db, this);
        window.exec();
    });
    connect(userDataRestore, &QAction::triggered, this, [this] {
        {
            // The inner block destroys the restore window before the box is refilled.
            TUserDataRestore_Form window(m_db, this);
            window.exec();
        }
        // Organisations may have come in or changed: the box lists them again.
        Dez_RxDBLC->setItems(WorkingData::organisations(m_db));
        // dezId is read back from the box after setItems, so it follows whatever the box now holds
        // as its choice.
        m_state.dezId = Dez_RxDBLC->keyValue();
    });
    connect(printKvitok, &QAction::triggered, this, [this] {
        // The receipts are built for the organisation and month held in m_state at the moment of
        // the click.
        TKvitok_Form receipts(m_db, m_state.dezId, m_state.accountingPeriod, this);
        receipts.exec();
    });
}

// The search window is non-modal and has this window as its parent. It is created only while
// m_searchForm is empty; later clicks just bring it forward.
void TMain_Form::SearchClick()
{
    // One search window at a time: the command brings an open one to the front.
    if (!m_searchForm) {
        // The window receives m_state and T1_DBG rather than copies of the lists.
        m_searchForm = new TSearch_Form(m_state, T1_DBG, this);
        m_searchForm->show();
    }
    m_searchForm->raise();
    m_searchForm->activateWindow();
}

void TMain_Form::ReplaceClick()
{
    // Positions are taken while the lists still show their old rows. Both reloads in this method
    // then return to those rows.
    RememberListPositions();
    {
        // The block ends the window's life before the final ReloadLists.
        TZamena_Form replacement(m_db, m_state.accountingPeriod, this);
        // Each operation shows in the lists at once, while the window stays open for the next.
        connect(&replacement, &TZamena_Form::statementChanged, this, &TMain_Form::ReloadLists);
        replacement.exec();
    }
    // Payers and charges may have changed, been added or deleted: the lists are read again.
    ReloadLists();
}

void TMain_Form::PereschetClick()
{
    RememberListPositions();
    {
        TPereschet_Form recalculation(m_db, m_state.accountingPeriod, this);
        // Recalculation uses the same live-refresh connection as the replacement window.
        connect(&recalculation, &TPereschet_Form::statementChanged, this, &TMain_Form::ReloadLists);
        recalculation.exec();
    }
    // Every charge and payer may have new sums: the lists are read again at their rows.
    ReloadLists();
}

void TMain_Form::Sprav_StreetClick()
{
    {
        // The book is closed and destroyed before the positions are taken and the lists are read
        // again.
        TSpravStreet_Form book(m_db, this);
        book.exec();
    }
    // The payer list shows street names: it is read again at the rows it was on.
    RememberListPositions();
    ReloadLists();
}

void TMain_Form::Sprav_DezClick()
{
    {
        // Unlike the street book, this book does not reload the lists. Only the organisation box
        // and dezId follow it.
        TSpravDez_Form book(m_db, this);
        book.exec();
    }
    // Additions and changes show in the organisation box, which keeps its choice while
    // the organisation is still in the book.
    Dez_RxDBLC->setItems(WorkingData::organisations(m_db));
    m_state.dezId = Dez_RxDBLC->keyValue();
}

void TMain_Form::New_FileClick()
{
    // If offerToSaveChanges returns false, the command stops before anything is asked or cleared.
    if (!offerToSaveChanges())
        return;
    // The warning is asked only when the payer list has rows. An empty statement goes straight to
    // clearing.
    if (T1_ADOQ->rowCount() > 0 &&
        !Dialogs::current().question(u"Вся несохраненная информация будет утеряна.\r\n\r\n"
                                     "Начать создание нового файла?"_s))
        return;
    // If clearing fails, the lists, the file names and the payer defaults stay as they were.
    if (!ClearWorkingTables())
        return;
    ReloadLists();
    // Positions are recorded again after the reload, so the positions kept are those of the
    // emptied lists.
    RememberListPositions();
    m_state.clearFileNames();
    m_state.resetPayerDefaults();
}

void TMain_Form::Open_FileClick()
{
    if (!offerToSaveChanges())
        return;
    if (T1_ADOQ->rowCount() > 0 &&
        !Dialogs::current().question(u"Вся несохраненная информация будет утеряна.\r\n\r\n"
                                     "Начать редактирование нового файла?"_s))
        return;
    // The import empties the working tables itself once its three files are chosen and
    // open: a cancelled dialog or a missing file must not cost the operator the month.
    RememberListPositions();
    // The flag is set through a reference capture. This stays valid because the connection ends
    // with the import window when the block closes.
    bool replaced = false;
    {
        TOpenFile_Form import(m_db, m_state, this);
        connect(&import, &TOpenFile_Form::statementReplaced, this,
                [this, &replaced](const QVariant& organisation) {
                    replaced = true;
                    showLoadedStatement(organisation);
                });
        connect(&import, &TOpenFile_Form::statementLoaded, this, [this] {
            // m_changes is checked before use, so a missing tracker simply skips the mark.
            if (m_changes)
                m_changes->markSaved();
        });
        connect(&import, &TOpenFile_Form::recordRequested, this, &TMain_Form::openRecord);
        import.exec();
    }
    // When the import replaced the statement, showLoadedStatement has already reloaded the lists.
    // Otherwise, for example after a cancelled dialog, the lists return to the rows remembered
    // before the import.
    if (!replaced) {
        ReloadLists();
        RememberListPositions();
    }
}

// A null organisation leaves both the box and dezId untouched. The lists are reloaded either way.
void TMain_Form::showLoadedStatement(const QVariant& organisation)
{
    // The statement's organisation is the one its payer file names last.
    if (!organisation.isNull()) {
        // dezId is read back from the box instead of being taken from the argument, so the two
        // stay equal whatever the box settled on.
        Dez_RxDBLC->setKeyValue(organisation);
        m_state.dezId = Dez_RxDBLC->keyValue();
    }
    ReloadLists();
    RememberListPositions();
}

void TMain_Form::Save_FileClick()
{
    // Without a chosen organisation there is no export window at all, only the error message.
    if (Dez_RxDBLC->keyValue().isNull()) {
        Dialogs::current().error(u"Не указана организация."_s);
        return;
    }
    // The export receives both the organisation's key and its name exactly as the box shows them.
    TSaveFile_Form exportWindow(m_db, m_state, Dez_RxDBLC->keyValue(), Dez_RxDBLC->currentText(),
                                this);
    // Changes are marked saved only when the export reports a saved statement. Closing the export
    // window without saving leaves them unsaved.
    connect(&exportWindow, &TSaveFile_Form::statementSaved, this, [this] {
        if (m_changes)
            m_changes->markSaved();
    });
    connect(&exportWindow, &TSaveFile_Form::recordRequested, this, &TMain_Form::openRecord);
    exportWindow.exec();
}
