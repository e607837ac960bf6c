/*
 * Runs the main window's life from construction to exit. The constructor builds the organisation
 * and period controls, hands the lists and the menu to buildLists and buildMenu, and the first
 * show queues FormShow. FormShow greets the operator, opens the working database, offers to keep a
 * statement left by an unfinished run, and sets the organisation and period. The period controls
 * react to the mouse only, through the event filter, and each change rewrites
 * m_state.accountingPeriod. Closing goes through FormCloseQuery, which offers the export, confirms
 * the exit and empties the working tables, and then FormClose releases the totals window, the
 * lists and the connection.
 */
#include "Main.h"

#include "About.h"
#include "AppInfo.h"
#include "DataGrid.h"
#include "Dialogs.h"
#include "Format.h"
#include "GridRoutines.h"
#include "LookupComboBox.h"
#include "RecordSetModel.h"
#include "Start.h"
#include "StatementChanges.h"
#include "T1_TotalSumContext.h"
#include "WaitCursor.h"
#include "WorkingData.h"
#include "WorkingStatement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString ExitQuestion =
    u"Вы действительно хотите закончить работу и выйти из программы?\r\n\r\n"
    "Если Вы не сохранили файлы, то вся введенная информация\r\n"
    "со сведениями:\r\n"
    "- о плательщиках за услуги,\r\n"
    "- o начислениях за услуги,\r\n"
    "- o лицах, учитываемых при расчете платы за услуги,\r\n"
    "будет утеряна."_s;

const QString UnsavedQuestion = u"Сведения изменены и не сохранены в файлах.\r\n"
                                "Если их не сохранить, внесенные изменения будут утеряны.\r\n\r\n"
                                "Сохранить файлы сейчас?"_s;

// Gives the name shown for an organisation code. A null code gives the "not given" text. A code is
// matched against the book by comparing both sides as 64-bit integers, so a key of 5 held as text
// matches 5 held as a number. The first match wins, and a code found nowhere is shown with its
// number and a note that the book lacks it.
QString organisationText(const QVariant& dezId, const QList<QPair<QVariant, QString>>& books)
{
    if (dezId.isNull())
        return u"не указана"_s;
    for (const auto& [key, name] : books) {
        if (key.toLongLong() == dezId.toLongLong())
            return name;
    }
    return u"код "_s + dezId.toString() + u" (нет в справочнике)"_s;
}

// Builds the question about the left rows. An invalid month is reported as not given, and the
// three counts are written as plain numbers; offerLeftStatement returns the Yes answer as "keep
// them".
QString leftStatementQuestion(const WorkingData::LeftStatement& left, const QString& organisation)
{
    return u"Предыдущий сеанс работы программы не был завершен командой "
           "\"Закончить работу\".\r\n\r\n"
           "В рабочих таблицах остались сведения:\r\n"
           "- организация: "_s +
           organisation + u",\r\n- отчетный период: "_s +
           (left.month.isValid() ? Format::monthYear(left.month) : u"не указан"_s) +
           u",\r\n- плательщиков: "_s + QString::number(left.payers) + u", начислений: "_s +
           QString::number(left.charges) + u", лиц: "_s + QString::number(left.persons) +
           u".\r\n\r\nПродолжить работу с этими сведениями?\r\n"
           "(При ответе \"Нет\" сведения будут удалены.)"_s;
}

} // namespace

// Delegates with default Options: a greeting tick of 1500 ms, the current directory, and a
// background read from 20000 payers up.
TMain_Form::TMain_Form(QWidget* parent)
    : TMain_Form(Options{}, parent)
{}

TMain_Form::TMain_Form(const Options& options, QWidget* parent)
    : QMainWindow(parent)
    , m_options(options)
{
    setObjectName(u"Main_Form"_s);

    auto* central = new QWidget(this);
    setCentralWidget(central);

    // The organisation and the month of the statement.
    Dez_RxDBLC = new LookupComboBox(central);
    Dez_RxDBLC->setObjectName(u"Dez_RxDBLC"_s);
    // No organisation chosen means no organisation, whatever code the payers carry.
    Dez_RxDBLC->setKeepsUnknownKey(false);
    Dez_RxDBLC->setMinimumContentsLength(40);
    Mes_CB = new QComboBox(central);
    Mes_CB->setObjectName(u"Mes_CB"_s);
    // Index 0 is January; Mes_CBChange and FormShow both rely on index = month - 1.
    for (int month = 1; month <= 12; ++month)
        Mes_CB->addItem(Format::monthName(month));
    Year_RxSE = new QSpinBox(central);
    Year_RxSE->setObjectName(u"Year_RxSE"_s);
    // The year is kept within 1999–2100; FormShow replaces this initial value with the current
    // year or the year of the left statement.
    Year_RxSE->setRange(1999, 2100);
    Year_RxSE->setValue(2005);
    // The month and year change with the mouse only: the arrow keys must not move the
    // period under the operator's hands.
    Mes_CB->installEventFilter(this);
    Year_RxSE->installEventFilter(this);
    // The spin box's inner line edit receives the keys while it has focus, so it is filtered too;
    // eventFilter recognises it by its parent.
    if (auto* yearEdit = Year_RxSE->findChild<QLineEdit*>())
        yearEdit->installEventFilter(this);

    auto* dezCaption = new QLabel(u"Организация:"_s, central);
    dezCaption->setBuddy(Dez_RxDBLC);
    auto* periodCaption = new QLabel(u"Отчетный период:"_s, central);
    periodCaption->setBuddy(Mes_CB);
    auto* top = new QHBoxLayout;
    top->addWidget(dezCaption);
    top->addWidget(Dez_RxDBLC, 1);
    top->addSpacing(24);
    top->addWidget(periodCaption);
    top->addWidget(Mes_CB);
    top->addWidget(Year_RxSE);

    auto* layout = new QVBoxLayout(central);
    layout->addLayout(top);
    // buildLists finds this QVBoxLayout on the central widget and appends the three list areas
    // below the top row, so the layout must exist first.
    buildLists(central);
    buildMenu();

    // The organisation is taken when the drop-down closes, not on each change of index.
    connect(Dez_RxDBLC, &LookupComboBox::closedUp, this, &TMain_Form::Dez_RxDBLCCloseUp);
    connect(Mes_CB, &QComboBox::currentIndexChanged, this, &TMain_Form::Mes_CBChange);
    connect(Year_RxSE, &QSpinBox::valueChanged, this, &TMain_Form::Year_RxSEChange);

    // Small enough for a laptop screen with a panel (the size becomes the minimum at
    // start-up), never larger than the screen the window opens on.
    QSize start(1024, 640);
    // Example: an available area of 1366×728 gives 1350×680, which bounds 1024×640 to itself; an
    // area of 800×600 gives 784×552, which becomes the start size.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        start = start.boundedTo(screen->availableSize() - QSize(16, 48));
    resize(start);
    FormCreate();
}

TMain_Form::~TMain_Form()
{
    // The change tracker is dropped before the connection it was built on is closed.
    m_changes.reset();
    m_db.close();
}

bool TMain_Form::hasUnsavedChanges() const
{
    // Before start-up there is no tracker, so this is false.
    return m_changes && m_changes->isChanged();
}

void TMain_Form::FormCreate()
{
    setWindowTitle(AppInfo::appTitle());
    // Starts from a default RunState with no remembered payer and the payer defaults reset, before
    // any database is open.
    m_state = RunState();
    m_state.posT1Id = 0;
    m_state.resetPayerDefaults();
}

void TMain_Form::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // showEvent comes on every show; the flag lets start-up be queued only on the first.
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Start-up runs once the window is on screen, as the greeting sits over it.
        QTimer::singleShot(0, this, &TMain_Form::FormShow);
    }
}

void TMain_Form::FormShow()
{
    {
        // The greeting runs modally in its own scope, so it is gone before any error dialog of the
        // opening.
        TStart_Form greeting(m_options.greetingTickMs, this);
        greeting.exec();
    }
    SetupLayout();
    // The connection is closed before open is tried, so every start-up opens it anew.
    m_db.close();

    const QString directory =
        m_options.workingDirectory.isEmpty() ? QDir::currentPath() : m_options.workingDirectory;
    const WorkingData::OpenResult opened = WorkingData::open(m_db, directory);
    switch (opened) {
    case WorkingData::OpenResult::Missing:
        Dialogs::current().error(u"Не найдены рабочие файлы программы."_s);
        // Missing files end the run without the exit question.
        m_exitWithoutQuestion = true;
        close();
        Q_EMIT startUpFinished();
        return;
    case WorkingData::OpenResult::Unusable:
    case WorkingData::OpenResult::Damaged: {
        QString message = u"Невозможно открыть рабочие файлы программы."_s;
        if (opened == WorkingData::OpenResult::Damaged)
            message += u"\r\nФайл базы данных поврежден:\r\n"_s +
                       WorkingData::databasePath(directory) + u"\r\n("_s + m_db.errorString() +
                       u")"_s;
        Dialogs::current().error(message);
        close();
        QCoreApplication::processEvents();
        // startUpFinished is emitted on the failing paths too, as its declaration allows the
        // window to be closing without the database.
        Q_EMIT startUpFinished();
        return;
    }
    case WorkingData::OpenResult::Opened:
        break;
    }

    // The tracker exists only from here on, once the database has opened.
    m_changes = std::make_unique<StatementChanges>(m_db);
    // Unknown keys are not kept, so the book must be in the combo before setKeyValue is called.
    Dez_RxDBLC->setItems(WorkingData::organisations(m_db));
    const WorkingData::LeftStatement left = WorkingData::leftStatement(m_db);
    // A left statement is offered only when it holds rows; declining it, or having none, empties
    // the working tables.
    const bool continued = !left.isEmpty() && offerLeftStatement(left);
    if (!continued)
        ClearWorkingTables();
    // A kept statement's own organisation wins; otherwise the organisation stored as current in
    // the database is chosen.
    if (continued && !left.dezId.isNull())
        Dez_RxDBLC->setKeyValue(left.dezId);
    else
        Dez_RxDBLC->setKeyValue(WorkingData::currentDezId(m_db));
    // Read back from the combo, so the state holds what the combo accepted rather than the raw
    // code.
    m_state.dezId = Dez_RxDBLC->keyValue();
    openLists();

    // Example: a kept statement for March selects index 2 and its year; otherwise today's month
    // and year are used.
    const QDate month = continued && left.month.isValid() ? left.month : QDate::currentDate();
    {
        // The month's signal is blocked and Year_RxSEChange is called directly, because setValue
        // emits nothing when the year shown is already that year; this way the period is computed
        // once, from both new values.
        const QSignalBlocker blockMonth(Mes_CB);
        Mes_CB->setCurrentIndex(month.month() - 1);
    }
    Year_RxSE->setValue(month.year());
    Year_RxSEChange();
    // Whatever the killed run did with these rows never reached an exchange file we know of.
    if (continued)
        m_changes->markChanged();

    // The payer totals window lives hidden from now to the exit, following the payers.
    m_totalsForm = new TT1_TotalSumContext_Form(m_db, this);
    // Fed the current payer now; the window stays hidden until TotalSumContext_BBtnClick shows it.
    m_totalsForm->showPayer(T1_ADOQ->recordSet().rowValues(T1_ADOQ->recordSet().currentRow()));

    // Only the successful path reaches this; the failing ones return above without it.
    m_startedUp = true;
    Q_EMIT startUpFinished();
}

void TMain_Form::SetupLayout()
{
    CommonFnc::FreezeMinSize(this);
}

bool TMain_Form::offerLeftStatement(const WorkingData::LeftStatement& left)
{
    const QString organisation = organisationText(left.dezId, WorkingData::organisations(m_db));
    return Dialogs::current().question(leftStatementQuestion(left, organisation),
                                       Dialogs::Button::Yes);
}

bool TMain_Form::offerToSaveChanges()
{
    // An empty statement has nothing to lose, whatever was done to it.
    if (!hasUnsavedChanges() || T1_ADOQ->rowCount() == 0)
        return true;
    // Yes runs the export and lets the caller go on only if nothing is left unsaved; No goes on
    // and loses the changes; Cancel falls through to false.
    switch (Dialogs::current().questionWithCancel(UnsavedQuestion)) {
    case Dialogs::Answer::Yes:
        Save_FileClick();
        // An export closed without writing the files leaves the operator where he was.
        return !hasUnsavedChanges();
    case Dialogs::Answer::No:
        return true;
    case Dialogs::Answer::Cancel:
        break;
    }
    return false;
}

bool TMain_Form::ClearWorkingTables()
{
    WaitCursor wait;
    // Tracking is paused around the clearing, so the deletion is not counted as a change; after a
    // successful clear the empty statement is marked saved.
    if (m_changes)
        m_changes->pause();
    const bool cleared = WorkingStatement::clearWorkingTables(m_db);
    if (m_changes) {
        m_changes->resume();
        // Nothing is left that could be lost.
        if (cleared)
            m_changes->markSaved();
    }
    if (cleared)
        return true;
    Dialogs::current().error(u"Ошибка удаления записей."_s);
    return false;
}

void TMain_Form::Dez_RxDBLCCloseUp()
{
    QCoreApplication::processEvents();
    // m_state.dezId follows the combo even with no open database; only the write to the database
    // needs one.
    m_state.dezId = Dez_RxDBLC->keyValue();
    if (m_db.isOpen()) {
        WaitCursor wait;
        // A failure here is not the operator's concern: the export checks the codes.
        WorkingData::setOrganisation(m_db, m_state.dezId);
    }
}

void TMain_Form::Mes_CBChange()
{
    // The month index and the year give the period; Year_RxSEChange goes through here, so both
    // controls yield the same value.
    m_state.accountingPeriod =
        WorkingData::accountingPeriod(Mes_CB->currentIndex(), Year_RxSE->value());
}

void TMain_Form::Year_RxSEChange()
{
    Mes_CBChange();
}

bool TMain_Form::eventFilter(QObject* watched, QEvent* event)
{
    // The year spin box's line edit is matched through its parent being the spin box.
    const bool periodBox =
        watched == Mes_CB || watched == Year_RxSE || (watched && watched->parent() == Year_RxSE);
    // Only key presses are filtered; mouse and wheel events pass on unchanged.
    if (periodBox && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Tab still moves the focus on; every other key is dropped.
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMain_Form::AboutClick()
{
    TAbout_Form about(this);
    about.exec();
}

bool TMain_Form::FormCloseQuery()
{
    // Missing files, or a database that is not open, let the window close without any question.
    if (m_exitWithoutQuestion || !m_db.isOpen())
        return true;
    if (!offerToSaveChanges())
        return false;
    // The exit needs a confirmation even after the save offer; only then are the working tables
    // emptied, so after a confirmed exit leftStatement finds nothing at the next start.
    if (!Dialogs::current().question(ExitQuestion, Dialogs::Button::No))
        return false;
    ClearWorkingTables();
    m_changes.reset();
    m_db.close();
    return true;
}

void TMain_Form::closeEvent(QCloseEvent* event)
{
    // A refused query keeps the window open by ignoring the event, and FormClose is not run.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TMain_Form::FormClose()
{
    // The totals window is deleted first, then the three lists are closed, details before payers,
    // and finally the tracker and the connection.
    delete m_totalsForm;
    m_totalsForm = nullptr;
    T3_ADOQ->close();
    T2_ADOQ->close();
    T1_ADOQ->close();
    m_changes.reset();
    m_db.close();
}
