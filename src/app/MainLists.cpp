// The main window's three lists and the New, Edit and Delete commands of each.

#include "Main.h"

#include "BackgroundRun.h"
#include "DataGrid.h"
#include "Dialogs.h"
#include "GridRoutines.h"
#include "ListReading.h"
#include "RecordSetModel.h"
#include "StatementLists.h"
#include "T1.h"
#include "T2.h"
#include "T3.h"
#include "T1_TotalSumContext.h"
#include "WaitCursor.h"
#include "WorkingStatement.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

/// The grid's context menu and keys: an item per command, with the button's hint as its
/// text after one leading blank.
void addCommand(DataGrid* grid, QToolButton* button, const QKeySequence& key)
{
    // The item's text is the tooltip after one blank, and triggering it clicks the button, so menu
    // items, keys and buttons reach the same slot with the same checks.
    auto* action = new QAction(button->icon(), u" "_s + button->toolTip(), grid);
    action->setObjectName(button->objectName() + u"_Item"_s);
    action->setShortcut(key);
    // WidgetShortcut limits Insert, Return and Delete to the grid that has focus, so the three
    // grids can share the same keys without clashing.
    action->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(action, &QAction::triggered, button, &QToolButton::click);
    grid->addAction(action);
}

// Lays out one list: a bold title, a column of buttons to the left of the grid (the grid takes the
// extra width), and a footer with the caption and the count pushed to the right; the area's own
// margins are zero.
QWidget* listArea(QWidget* parent, const QString& title, DataGrid* grid,
                  const QList<QToolButton*>& buttons, const QString& countCaption,
                  QLabel* countLabel)
{
    auto* area = new QWidget(parent);
    auto* titleLabel = new QLabel(title, area);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->setSpacing(2);
    for (QToolButton* b : buttons)
        buttonColumn->addWidget(b);
    buttonColumn->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addLayout(buttonColumn);
    row->addWidget(grid, 1);
    auto* caption = new QLabel(countCaption, area);
    // The minimum width keeps the right-aligned caption still while the count gains digits.
    countLabel->setMinimumWidth(48);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(caption);
    footer->addWidget(countLabel);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(titleLabel);
    layout->addLayout(row, 1);
    layout->addLayout(footer);
    return area;
}

// Values of the model's current row, in the form the editors and the totals window receive them.
QVariantMap currentRow(const RecordSetModel* model)
{
    const RecordSet& rs = model->recordSet();
    return rs.rowValues(rs.currentRow());
}

// The named field of the current row as an int; the callers check rowCount first, as an empty list
// has no row to read.
int intAt(const RecordSetModel* model, const QString& field)
{
    const RecordSet& rs = model->recordSet();
    return rs.value(rs.currentRow(), field).toInt();
}

} // namespace

void TMain_Form::buildLists(QWidget* central)
{
    // Each model gets its key fields, which DataGrid::locate matches when a row is sought again:
    // one value for a payer, and payer plus own id for a charge or a person, as ReloadLists and
    // openRecord pass them.
    T1_ADOQ = new RecordSetModel(StatementLists::payerColumns(), this);
    T1_ADOQ->setObjectName(u"T1_ADOQ"_s);
    T1_ADOQ->recordSet().setKeyFields(StatementLists::payerKey());
    T2_ADOQ = new RecordSetModel(StatementLists::chargeColumns(), this);
    T2_ADOQ->setObjectName(u"T2_ADOQ"_s);
    T2_ADOQ->recordSet().setKeyFields(StatementLists::chargeKey());
    T3_ADOQ = new RecordSetModel(StatementLists::personColumns(), this);
    T3_ADOQ->setObjectName(u"T3_ADOQ"_s);
    T3_ADOQ->recordSet().setKeyFields(StatementLists::personKey());

    T1_DBG = new DataGrid(central);
    T1_DBG->setObjectName(u"T1_DBG"_s);
    T1_DBG->setRecordModel(T1_ADOQ);
    T2_DBG = new DataGrid(central);
    T2_DBG->setObjectName(u"T2_DBG"_s);
    T2_DBG->setRecordModel(T2_ADOQ);
    T3_DBG = new DataGrid(central);
    T3_DBG->setObjectName(u"T3_DBG"_s);
    T3_DBG->setRecordModel(T3_ADOQ);
    // The payer list takes every extra pixel; the detail lists keep their height.
    T2_DBG->setFixedHeight(150);
    T3_DBG->setFixedHeight(150);

    // Each count reads 0 until openLists calls updateCounts.
    ColT1_Label = new QLabel(u"0"_s, central);
    ColT1_Label->setObjectName(u"ColT1_Label"_s);
    ColT2_Label = new QLabel(u"0"_s, central);
    ColT2_Label->setObjectName(u"ColT2_Label"_s);
    ColT3_Label = new QLabel(u"0"_s, central);
    ColT3_Label->setObjectName(u"ColT3_Label"_s);

    NewT1_BBtn = CommonFnc::MakeListButton(central, u"NewT1_BBtn"_s, QStyle::SP_FileIcon,
                            u"Новая запись со сведениями о потребителе услуг"_s);
    EditT1_BBtn = CommonFnc::MakeListButton(central, u"EditT1_BBtn"_s, QStyle::SP_FileDialogDetailedView,
                             u"Редактировать запись со сведениями о потребителе услуг"_s);
    DeleteT1_BBtn = CommonFnc::MakeListButton(central, u"DeleteT1_BBtn"_s, QStyle::SP_TrashIcon,
                               u"Удалить запись со сведениями о потребителе услуг"_s);
    TotalSumContext_BBtn = CommonFnc::MakeListButton(central, u"TotalSumContext_BBtn"_s,
                                      QStyle::SP_FileDialogInfoView, u"Общие суммы по человеку"_s);
    NewT2_BBtn = CommonFnc::MakeListButton(central, u"NewT2_BBtn"_s, QStyle::SP_FileIcon,
                            u"Новая запись со сведениями о начислениях"_s);
    EditT2_BBtn = CommonFnc::MakeListButton(central, u"EditT2_BBtn"_s, QStyle::SP_FileDialogDetailedView,
                             u"Редактировать запись со сведениями о начислениях"_s);
    DeleteT2_BBtn = CommonFnc::MakeListButton(central, u"DeleteT2_BBtn"_s, QStyle::SP_TrashIcon,
                               u"Удалить запись со сведениями о начислениях"_s);
    NewT3_BBtn = CommonFnc::MakeListButton(
        central, u"NewT3_BBtn"_s, QStyle::SP_FileIcon,
        u"Новая запись со сведениями о лицах, проживающих с потребителем услуг"_s);
    EditT3_BBtn = CommonFnc::MakeListButton(
        central, u"EditT3_BBtn"_s, QStyle::SP_FileDialogDetailedView,
        u"Редактировать запись со сведениями о лицах, проживающих с потребителем услуг"_s);
    DeleteT3_BBtn = CommonFnc::MakeListButton(
        central, u"DeleteT3_BBtn"_s, QStyle::SP_TrashIcon,
        u"Удалить запись со сведениями о лицах, проживающих с потребителем услуг"_s);

    // Each grid gets Insert, Return and Delete and a context menu for its own three buttons; the
    // totals button appears only in the payer area's button column.
    const struct
    {
        DataGrid* grid;
        QToolButton* add;
        QToolButton* edit;
        QToolButton* remove;
    } lists[] = {{T1_DBG, NewT1_BBtn, EditT1_BBtn, DeleteT1_BBtn},
                 {T2_DBG, NewT2_BBtn, EditT2_BBtn, DeleteT2_BBtn},
                 {T3_DBG, NewT3_BBtn, EditT3_BBtn, DeleteT3_BBtn}};
    for (const auto& list : lists) {
        addCommand(list.grid, list.add, QKeySequence(Qt::Key_Insert));
        addCommand(list.grid, list.edit, QKeySequence(Qt::Key_Return));
        addCommand(list.grid, list.remove, QKeySequence(Qt::Key_Delete));
        list.grid->setContextMenuPolicy(Qt::ActionsContextMenu);
        // Double click edits the row, or on an empty list starts a new one.
        connect(list.grid, &DataGrid::doubleClickedAnywhere, list.edit, &QToolButton::click);
    }

    // Every path to a command, whether button, menu item, key or double click, ends in these slots
    // through the button's clicked signal.
    connect(NewT1_BBtn, &QToolButton::clicked, this, &TMain_Form::NewT1_BBtnClick);
    connect(EditT1_BBtn, &QToolButton::clicked, this, &TMain_Form::EditT1_BBtnClick);
    connect(DeleteT1_BBtn, &QToolButton::clicked, this, &TMain_Form::DeleteT1_BBtnClick);
    connect(TotalSumContext_BBtn, &QToolButton::clicked, this,
            &TMain_Form::TotalSumContext_BBtnClick);
    connect(NewT2_BBtn, &QToolButton::clicked, this, &TMain_Form::NewT2_BBtnClick);
    connect(EditT2_BBtn, &QToolButton::clicked, this, &TMain_Form::EditT2_BBtnClick);
    connect(DeleteT2_BBtn, &QToolButton::clicked, this, &TMain_Form::DeleteT2_BBtnClick);
    connect(NewT3_BBtn, &QToolButton::clicked, this, &TMain_Form::NewT3_BBtnClick);
    connect(EditT3_BBtn, &QToolButton::clicked, this, &TMain_Form::EditT3_BBtnClick);
    connect(DeleteT3_BBtn, &QToolButton::clicked, this, &TMain_Form::DeleteT3_BBtnClick);

    // Moving in the payer grid re-reads the details in payerMoved; a detail model that replaces
    // its rows rewrites the counts.
    connect(T1_DBG, &DataGrid::currentRecordChanged, this, &TMain_Form::payerMoved);
    connect(T2_ADOQ, &RecordSetModel::rowsReplaced, this, &TMain_Form::updateCounts);
    connect(T3_ADOQ, &RecordSetModel::rowsReplaced, this, &TMain_Form::updateCounts);

    // The payer area gets stretch 1, so it takes the extra height while the detail grids keep
    // their fixed 150.
    auto* layout = qobject_cast<QVBoxLayout*>(central->layout());
    layout->addWidget(
        listArea(central,
                 u"Сведения о плательщике за жилищно-коммунальные и прочие услуги (файл I):"_s,
                 T1_DBG, {NewT1_BBtn, EditT1_BBtn, DeleteT1_BBtn, TotalSumContext_BBtn},
                 u"всего плательщиков:"_s, ColT1_Label),
        1);
    layout->addWidget(listArea(central,
                               u"Сведения о начисленной плате за жилые помещения, коммунальные и "
                               "прочие услуги (файл II):"_s,
                               T2_DBG, {NewT2_BBtn, EditT2_BBtn, DeleteT2_BBtn},
                               u"всего начислений для выбранного плательщика:"_s, ColT2_Label));
    layout->addWidget(listArea(central,
                               u"Сведения о лицах, которые учитываются при расчете платы за "
                               "жилищно-коммунальные и прочие услуги (файл III):"_s,
                               T3_DBG, {NewT3_BBtn, EditT3_BBtn, DeleteT3_BBtn},
                               u"всего лиц, которые учитываются при расчете платы за услуги:"_s,
                               ColT3_Label));
}

void TMain_Form::openLists()
{
    WaitCursor wait;
    // The payers are opened first, so the detail queries take T1_ID from the payer that is current
    // afterwards; the || chain stops at the first open that fails, and the message joins the error
    // strings of all three lists.
    if (!T1_ADOQ->open(m_db, StatementLists::payersSql()) ||
        !T2_ADOQ->open(m_db, StatementLists::chargesSql(), {{u":T1_ID"_s, payerValue(u"T1_ID"_s)}}) ||
        !T3_ADOQ->open(m_db, StatementLists::personsSql(), {{u":T1_ID"_s, payerValue(u"T1_ID"_s)}}))
        Dialogs::current().error(u"Ошибка чтения данных.\r\n"_s + T1_ADOQ->recordSet().errorString() +
                                 T2_ADOQ->recordSet().errorString() +
                                 T3_ADOQ->recordSet().errorString());
    // The initial sorts are by the numbering fields; later re-reads keep whatever sort the
    // operator chooses.
    T1_ADOQ->setSort(u"NumT1 ASC"_s);
    T2_ADOQ->setSort(u"NumT2 ASC"_s);
    T3_ADOQ->setSort(u"NumT3 ASC"_s);
    // The first positions are recorded and the counts written once all three lists have been
    // opened.
    RememberListPositions();
    updateCounts();
}

// The named field of the current payer; its T1_ID is the :T1_ID parameter of both detail queries.
QVariant TMain_Form::payerValue(const QString& field) const
{
    const RecordSet& rs = T1_ADOQ->recordSet();
    return rs.value(rs.currentRow(), field);
}

void TMain_Form::payerMoved()
{
    // Moves that come before openLists are ignored, as the detail model is not open yet.
    if (!T2_ADOQ->recordSet().isOpen())
        return;
    const QVariant t1Id = payerValue(u"T1_ID"_s);
    // A re-read of the payers that stays on the same payer leaves the details alone, so
    // that they keep their own current rows.
    if (m_totalsForm)
        m_totalsForm->showPayer(T1_ADOQ->recordSet().rowValues(T1_ADOQ->recordSet().currentRow()));
    // ReloadLists clears m_detailsValid, which forces a re-read here even when the payer has
    // stayed the same.
    if (m_detailsValid && t1Id == m_detailT1Id)
        return;
    m_detailT1Id = t1Id;
    m_detailsValid = true;
    // The detail lists keep the sort last chosen for them.
    const QueryParams params{{u":T1_ID"_s, t1Id}};
    T2_ADOQ->reopen(params);
    T3_ADOQ->reopen(params);
    updateCounts();
}

void TMain_Form::updateCounts()
{
    ColT1_Label->setText(QString::number(T1_ADOQ->rowCount()));
    ColT2_Label->setText(QString::number(T2_ADOQ->rowCount()));
    ColT3_Label->setText(QString::number(T3_ADOQ->rowCount()));
}

void TMain_Form::RememberListPositions()
{
    // Each key is taken from the current row of its own list, and an empty list stores 0; the
    // details store their own T1_ID apart from the payer's, so each list can return to its own
    // row.
    m_state.posT1Id = T1_ADOQ->rowCount() > 0 ? intAt(T1_ADOQ, u"T1_ID"_s) : 0;
    m_state.posT2T1Id = T2_ADOQ->rowCount() > 0 ? intAt(T2_ADOQ, u"T1_ID"_s) : 0;
    m_state.posT2Id = T2_ADOQ->rowCount() > 0 ? intAt(T2_ADOQ, u"T2_ID"_s) : 0;
    m_state.posT3T1Id = T3_ADOQ->rowCount() > 0 ? intAt(T3_ADOQ, u"T1_ID"_s) : 0;
    m_state.posT3Id = T3_ADOQ->rowCount() > 0 ? intAt(T3_ADOQ, u"T3_ID"_s) : 0;
}

bool TMain_Form::refreshPayers()
{
    RecordSet& payers = T1_ADOQ->recordSet();
    // The count comes from the database before the choice is made. With the default limit of
    // 20000, a list of 19999 payers is refreshed here, while a list of 20000 or more is read in
    // the background.
    const qint64 expected = StatementLists::payerCount(m_db);
    // A connection of another thread sees only what this one has committed.
    if (!payers.isOpen() || expected < m_options.payersReadApart || m_db.inTransaction())
        return T1_ADOQ->refresh();

    // A million payers take seconds to read and sort: a thread of its own reads them while
    // this one paints, the reading window (modal) keeping the operator from commands that
    // would meet the list half read. The old rows stay on screen until the new are in.
    TListReading_Form reading(expected, this);
    // show(), not exec(): the dialog is modal, so it blocks input to the other windows while this
    // method goes on to the background run.
    reading.show();
    // The request is taken from the open list, so the other thread reads with the list's own
    // query; expectedRows carries the count.
    RecordSet::Request request = payers.request();
    request.expectedRows = expected;
    std::shared_ptr<RecordSet::Snapshot> rows;
    QString error;
    // BackgroundRun::run returns only after the read is done. rows and error are filled by
    // reference from the other thread, and each progress count is posted to the reading window,
    // whose setRowsRead runs on the window's thread.
    const bool ran = BackgroundRun::run(
        m_db,
        [&](Database& own) {
            rows = RecordSet::fetch(own, request, [&reading](qint64 read) {
                BackgroundRun::post(&reading,
                                    [read](TListReading_Form& form) { form.setRowsRead(read); });
            });
        },
        &error);
    // Without a connection of its own the list is read here, as a short one is.
    const bool ok = ran ? T1_ADOQ->refreshWith(std::move(rows)) : T1_ADOQ->refresh();
    // Hidden before returning; the window itself is destroyed when the scope ends.
    reading.hide();
    return ok;
}

void TMain_Form::ReloadLists()
{
    // There is nothing to reload before a database is open.
    if (!m_db.isOpen())
        return;
    WaitCursor wait;
    // Cleared so that payerMoved re-reads the details even if the payer stays the same.
    m_detailsValid = false;
    if (!refreshPayers())
        Dialogs::current().error(u"Ошибка чтения данных.\r\n"_s + T1_ADOQ->recordSet().errorString());
    // Painting of the payer grid is off while the three locates move the current rows, then turned
    // on again.
    T1_DBG->setUpdatesEnabled(false);
    // Each grid returns to its remembered key: the payers by T1_ID, the details by payer and their
    // own id.
    T1_DBG->locate({m_state.posT1Id});
    T2_DBG->locate({m_state.posT2T1Id, m_state.posT2Id});
    T3_DBG->locate({m_state.posT3T1Id, m_state.posT3Id});
    T1_DBG->setUpdatesEnabled(true);
    updateCounts();
}

void TMain_Form::NewT1_BBtnClick()
{
    // Positions are remembered before the editor and again after the reload, so the next reload
    // returns to wherever the editor left the lists.
    RememberListPositions();
    {
        // The editor lives in its own scope, so it is destroyed before the lists are re-read.
        TT1_Form editor(m_db, m_state, EditorMode::New, this);
        editor.exec();
    }
    ReloadLists();
    RememberListPositions();
    EditT1_BBtn->setFocus();
}

void TMain_Form::EditT1_BBtnClick()
{
    // On an empty list Edit becomes New; this is how Return or a double click on an empty grid
    // adds a row.
    if (T1_ADOQ->rowCount() == 0) {
        NewT1_BBtnClick();
        return;
    }
    RememberListPositions();
    {
        TT1_Form editor(m_db, m_state, EditorMode::Edit, this);
        editor.setPayer(currentRow(T1_ADOQ));
        editor.exec();
    }
    ReloadLists();
    RememberListPositions();
}

void TMain_Form::DeleteT1_BBtnClick()
{
    if (T1_ADOQ->rowCount() == 0)
        return;
    if (!Dialogs::current().question(
            u"Будет удалена запись со сведениями о потребителе услуг и все соответствующие ей "
            "записи о начислениях и совместно проживающих.\r\nВы уверены?"_s))
        return;
    // As the question says, the payer is deleted with its charges and persons; on failure an error
    // is shown and nothing is re-read.
    if (!WorkingStatement::deletePayer(m_db, intAt(T1_ADOQ, u"T1_ID"_s))) {
        Dialogs::current().error(u"Ошибка удаления записи."_s);
        return;
    }
    // The payers are re-read with their sort kept, then the positions and counts are brought up to
    // date.
    refreshPayers();
    RememberListPositions();
    updateCounts();
    EditT1_BBtn->setFocus();
}

void TMain_Form::NewT2_BBtnClick()
{
    // Charges and persons belong to a payer, so with no payers the command does nothing.
    if (T1_ADOQ->rowCount() == 0)
        return;
    RememberListPositions();
    {
        TT2_Form editor(m_db, m_state, EditorMode::New, currentRow(T1_ADOQ), this);
        editor.exec();
    }
    ReloadLists();
    RememberListPositions();
    EditT2_BBtn->setFocus();
}

void TMain_Form::EditT2_BBtnClick()
{
    if (T2_ADOQ->rowCount() == 0) {
        NewT2_BBtnClick();
        return;
    }
    RememberListPositions();
    {
        TT2_Form editor(m_db, m_state, EditorMode::Edit, currentRow(T1_ADOQ), this);
        editor.setCharge(currentRow(T2_ADOQ));
        editor.exec();
    }
    ReloadLists();
    RememberListPositions();
}

void TMain_Form::DeleteT2_BBtnClick()
{
    if (T2_ADOQ->rowCount() == 0)
        return;
    if (!Dialogs::current().question(
            u"Будет удалена запись со сведениями о начисленной плате за жилые помещения "
            "коммунальные и прочие услуги.\r\nВы уверены?"_s))
        return;
    // The payer id is read before deleting, because the re-sum after the row is gone needs it.
    const int t1Id = intAt(T2_ADOQ, u"T1_ID"_s);
    if (!WorkingStatement::deleteCharge(m_db, t1Id, intAt(T2_ADOQ, u"T2_ID"_s))) {
        Dialogs::current().error(u"Ошибка удаления записи."_s);
        return;
    }
    // The charge is gone either way; a failed re-sum leaves totals that the export's
    // check reports.
    if (!WorkingStatement::resumPayerTotals(m_db, t1Id))
        Dialogs::current().error(u"Ошибка обновления данных"_s);
    // The payer's totals may have changed, so the payers are re-read, then the charges, which keep
    // their position.
    refreshPayers();
    CommonFnc::RefreshQueryKeepPosition(T2_DBG);
    RememberListPositions();
    updateCounts();
    EditT2_BBtn->setFocus();
}

void TMain_Form::NewT3_BBtnClick()
{
    if (T1_ADOQ->rowCount() == 0)
        return;
    RememberListPositions();
    {
        TT3_Form editor(m_db, m_state, EditorMode::New, currentRow(T1_ADOQ), this);
        editor.exec();
    }
    ReloadLists();
    RememberListPositions();
    EditT3_BBtn->setFocus();
}

// Returns true only when the operator agreed to add the relation. The search uses the trimmed
// text, while the text as stored is what gets added; a nonzero result from findRelation means the
// book already holds it.
bool TMain_Form::offerMissingRelation()
{
    const RecordSet& rs = T3_ADOQ->recordSet();
    const QString stored = rs.value(rs.currentRow(), u"Relation"_s).toString();
    const QString relation = stored.trimmed();
    // An empty relation has nothing to add: the editor then shows no relation.
    if (relation.isEmpty())
        return false;
    if (WorkingStatement::findRelation(m_db, relation) != 0)
        return false;
    if (!Dialogs::current().question(
            u"В справочнике \"Степень родства по отношению к плательщику\"\r\nотсутствует "
            "запись: \""_s +
                relation + u"\".\r\n\r\nВы хотите добавить эту запись в справочник?"_s,
            Dialogs::Button::No))
        return false;
    // A failure leaves the editor without a relation, which the operator then sees.
    WorkingStatement::addRelation(m_db, stored);
    return true;
}

void TMain_Form::EditT3_BBtnClick()
{
    if (T3_ADOQ->rowCount() == 0) {
        NewT3_BBtnClick();
        return;
    }
    RememberListPositions();
    // Runs before the editor is built, so a relation just added is already in the book when the
    // editor opens.
    offerMissingRelation();
    {
        TT3_Form editor(m_db, m_state, EditorMode::Edit, currentRow(T1_ADOQ), this);
        editor.setPerson(currentRow(T3_ADOQ));
        editor.exec();
    }
    ReloadLists();
    RememberListPositions();
}

void TMain_Form::DeleteT3_BBtnClick()
{
    if (T3_ADOQ->rowCount() == 0)
        return;
    if (!Dialogs::current().question(
            u"Будет удалена запись со сведениями о лицах, проживающих совместно с потребителем "
            "услуг.\r\nВы уверены?"_s))
        return;
    // deletePerson sets recountFailed when the failure came from the recount rather than the
    // deletion, and that choice picks the message shown.
    bool recountFailed = false;
    if (!WorkingStatement::deletePerson(m_db, intAt(T3_ADOQ, u"T1_ID"_s),
                                        intAt(T3_ADOQ, u"T3_ID"_s), &recountFailed)) {
        Dialogs::current().error(recountFailed ? u"Ошибка изменения записи."_s
                                               : u"Ошибка удаления записи."_s);
        return;
    }
    // Deleting a person also re-reads the payers and the charges, and both detail lists keep their
    // positions.
    refreshPayers();
    CommonFnc::RefreshQueryKeepPosition(T2_DBG);
    CommonFnc::RefreshQueryKeepPosition(T3_DBG);
    RememberListPositions();
    updateCounts();
    EditT3_BBtn->setFocus();
}

void TMain_Form::TotalSumContext_BBtnClick()
{
    // There is nothing to show without payers, or when start-up has not created the totals window.
    if (T1_ADOQ->rowCount() == 0 || !m_totalsForm)
        return;
    m_totalsForm->showPayer(T1_ADOQ->recordSet().rowValues(T1_ADOQ->recordSet().currentRow()));
    // Its corner lies on the button, so it opens where the operator is looking.
    m_totalsForm->placeAt(TotalSumContext_BBtn->mapToGlobal(QPoint(1, 1)));
    m_totalsForm->show();
    m_totalsForm->raise();
}

// file picks the list, 1 for payers, 2 for charges and 3 for persons; number is looked up through
// findRecord.
void TMain_Form::openRecord(int file, qint64 number)
{
    const auto place = WorkingStatement::findRecord(m_db, file, number);
    // The payer is located first and then the detail row within its list; any locate that fails
    // counts as not found.
    bool shown = place && T1_DBG->locate({place->t1Id});
    if (shown && file == 2)
        shown = T2_DBG->locate({place->t1Id, place->id});
    else if (shown && file == 3)
        shown = T3_DBG->locate({place->t1Id, place->id});
    if (!shown) {
        // Deleted since the list was made: the list stays, nothing else moves.
        QApplication::beep();
        return;
    }
    // Each Edit command remembers the positions and reloads the lists after the editor, just as a
    // click on its button does; a file number other than 1 to 3 opens nothing.
    switch (file) {
    case 1:
        EditT1_BBtnClick();
        break;
    case 2:
        EditT2_BBtnClick();
        break;
    case 3:
        EditT3_BBtnClick();
        break;
    }
}
