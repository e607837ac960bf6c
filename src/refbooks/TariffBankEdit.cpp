/*
 * Shows every tariff period of one service variant in a read-only grid and lets the operator add,
 * change or delete periods in memory, then writes them all back at once. The form owns the list
 * m_periods, and TariffPeriodsModel only holds a reference to it, so after each change the form
 * calls showPeriods, which resets the model and reselects a row. Adding and changing go through
 * TTariffBankEditDetail_Form, which edits the same list in place; deletion is done here, and
 * RefBooks::rebuildChain keeps the list ordered and its ends chained. Nothing reaches the database
 * until Save, or a yes on closing, calls RefBooks::replacePeriods.
 */
#include "TariffBankEdit.h"

#include "Dialogs.h"
#include "Format.h"
#include "TariffBankEditDetail.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace RefBooks {

/// The periods as the grid shows them: amount, unit, start, end, day of editing.
class TariffPeriodsModel final : public QAbstractTableModel
{
public:
    // The list is held by reference, not copied, so it must outlive the model, and the model
    // learns of changes to it only through reset.
    TariffPeriodsModel(const QList<TariffPeriod>& periods, QObject* parent)
        : QAbstractTableModel(parent)
        , m_periods(periods)
    {}

    // Called after the list has changed in place; with no stored rows to compare, a full reset is
    // how the view rereads the row count and the cells.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_periods.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : 5;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Guards against a view asking for a row the list no longer has between a change and the
        // next reset.
        if (!index.isValid() || index.row() >= m_periods.size())
            return {};
        const TariffPeriod& period = m_periods.at(index.row());
        if (role == Qt::TextAlignmentRole)
            return int(index.column() == 0   ? Qt::AlignRight | Qt::AlignVCenter
                       : index.column() == 1 ? Qt::AlignLeft | Qt::AlignVCenter
                                             : Qt::AlignCenter);
        if (role != Qt::DisplayRole)
            return {};
        // An invalid date is passed on as a null QVariant, so an open end, or a period with no
        // editing day, reaches Format::display as null rather than as an invalid date.
        const auto date = [](const QDate& day) {
            return Format::display(day.isValid() ? QVariant(day) : QVariant(),
                                   Format::Display::DateYear);
        };
        switch (index.column()) {
        case 0:
            // The amount is always shown with two decimals.
            return period.summa.toString(2);
        case 1:
            return period.dimension;
        case 2:
            return date(period.start);
        case 3:
            return date(period.end);
        case 4:
            return date(period.edited);
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList titles = {u"Сумма"_s, u"Единица измерения"_s,
                                           u"Дата начала действия"_s, u"Дата окончания действия"_s,
                                           u"Дата редакции"_s};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < titles.size())
            return titles.at(section);
        // Vertical headers and other roles fall back to the base class; the vertical header is
        // hidden anyway.
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    const QList<TariffPeriod>& m_periods;
};

} // namespace RefBooks

TTariffBankEdit_Form::TTariffBankEdit_Form(Database& db, int serviceTotalId,
                                           const QString& serviceName, const QString& variantName,
                                           const QString& dimension, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
    , m_serviceTotalId(serviceTotalId)
    , m_model(new RefBooks::TariffPeriodsModel(m_periods, this))
{
    setObjectName(u"TariffBankEdit_Form"_s);
    setWindowTitle(u"Редактирование тарифов"_s);
    setModal(true);

    TariffName_Label = new QLabel(u"Тарифы на услугу: \""_s + serviceName + u'"', this);
    TariffName_Label->setObjectName(u"TariffName_Label"_s);
    TariffName_Label->setWordWrap(true);
    QFont bold = TariffName_Label->font();
    bold.setBold(true);
    TariffName_Label->setFont(bold);
    TariffNameWide_Label = new QLabel(variantName, this);
    TariffNameWide_Label->setObjectName(u"TariffNameWide_Label"_s);
    TrEdit_DBG = new QTableView(this);
    TrEdit_DBG->setObjectName(u"TrEdit_DBG"_s);
    TrEdit_DBG->setModel(m_model);
    TrEdit_DBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    TrEdit_DBG->setSelectionMode(QAbstractItemView::SingleSelection);
    TrEdit_DBG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TrEdit_DBG->verticalHeader()->hide();
    // Every title whole; the room left goes to the last column.
    TrEdit_DBG->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TrEdit_DBG->horizontalHeader()->setStretchLastSection(true);
    // Row height follows the font plus a few pixels of padding instead of the style's default.
    TrEdit_DBG->verticalHeader()->setDefaultSectionSize(TrEdit_DBG->fontMetrics().height() + 8);
    // Tab leaves the grid for the buttons, as in every list of the program.
    TrEdit_DBG->setTabKeyNavigation(false);
    // The filter is this form's eventFilter, which takes Enter and marks typing as a change.
    TrEdit_DBG->installEventFilter(this);

    const auto button = [this](const char* name, QStyle::StandardPixmap icon, const QString& text) {
        auto* b = new QPushButton(style()->standardIcon(icon), text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Enter on a button that has the focus presses that button, not Save.
        b->setAutoDefault(true);
        return b;
    };
    Edit_BBtn = button("Edit_BBtn", QStyle::SP_FileDialogDetailedView, u" Изменить"_s);
    Delete_BBtn = button("Delete_BBtn", QStyle::SP_TrashIcon, u" Удалить"_s);
    Add_BBtn = button("Add_BBtn", QStyle::SP_FileIcon, u" Добавить"_s);
    Save_BBtn = button("Save_BBtn", QStyle::SP_DialogSaveButton, u" Сохранить изменения"_s);
    // Save is the default button, so Enter that is not taken by the grid filter or by a focused
    // button saves.
    Save_BBtn->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Edit_BBtn);
    buttons->addWidget(Delete_BBtn);
    buttons->addWidget(Add_BBtn);
    buttons->addStretch();
    buttons->addWidget(Save_BBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TariffName_Label);
    layout->addWidget(TariffNameWide_Label);
    layout->addWidget(TrEdit_DBG, 1);
    layout->addLayout(buttons);
    resize(760, 420);
    setFixedSize(size());

    QString error;
    // On a read error the message is shown and m_periods keeps its initial value, so the grid
    // shows what the list held before the read.
    if (const auto read = RefBooks::readPeriods(m_db, m_serviceTotalId, dimension, &error))
        m_periods = *read;
    else
        Dialogs::current().error(u"Ошибка чтения данных.\r\n"_s + error);
    // readPeriods returns the latest period first, so selecting row 0 selects the latest one.
    showPeriods(0);

    connect(Edit_BBtn, &QPushButton::clicked, this, &TTariffBankEdit_Form::Edit_BBtnClick);
    connect(Delete_BBtn, &QPushButton::clicked, this, &TTariffBankEdit_Form::Delete_BBtnClick);
    connect(Add_BBtn, &QPushButton::clicked, this, &TTariffBankEdit_Form::Add_BBtnClick);
    connect(Save_BBtn, &QPushButton::clicked, this, &TTariffBankEdit_Form::Save_BBtnClick);
    connect(TrEdit_DBG, &QTableView::doubleClicked, this, &TTariffBankEdit_Form::Edit_BBtnClick);
}

TTariffBankEdit_Form::~TTariffBankEdit_Form() = default;

// Falls back to row 0 when the view has no valid current row, and gives -1 only when there are no
// periods; with three periods and no selection it gives 0.
int TTariffBankEdit_Form::currentPeriod() const
{
    const int row = TrEdit_DBG->currentIndex().row();
    return row >= 0 && row < m_periods.size() ? row : (m_periods.isEmpty() ? -1 : 0);
}

// The row is clamped to the list: after deleting the last of three rows, current 2 becomes 1, the
// new last row.
void TTariffBankEdit_Form::showPeriods(int current)
{
    m_model->reset();
    if (!m_periods.isEmpty())
        TrEdit_DBG->setCurrentIndex(
            m_model->index(qBound(0, current, int(m_periods.size()) - 1), 0));
}

bool TTariffBankEdit_Form::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the grid are looked at; every other event goes on to QDialog.
    if (watched == TrEdit_DBG && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter in the periods opens the current one, as a double click does; it must not
        // reach Save.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Edit_BBtnClick();
            return true;
        }
        // A key typed in the periods counts as a change: closing then asks before it drops.
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint())
            m_changed = true;
    }
    return QDialog::eventFilter(watched, event);
}

// The detail form gets m_periods by reference together with the current row; when it reports a
// save, the list has already been changed and rechained there, and savedIndex is where the stored
// period ended up after sorting.
void TTariffBankEdit_Form::openPeriod(bool adding)
{
    TTariffBankEditDetail_Form period(m_db, m_serviceTotalId, TariffName_Label->text(),
                                      TariffNameWide_Label->text(), m_periods, currentPeriod(),
                                      adding, this);
    period.exec();
    if (period.isSaved()) {
        m_changed = true;
        showPeriods(period.savedIndex());
    }
}

void TTariffBankEdit_Form::Add_BBtnClick()
{
    openPeriod(true);
}

void TTariffBankEdit_Form::Edit_BBtnClick()
{
    // With no periods there is nothing to change, so Edit opens the detail form for a new one.
    openPeriod(m_periods.isEmpty());
}

void TTariffBankEdit_Form::Delete_BBtnClick()
{
    const int current = currentPeriod();
    // -1 comes only from an empty list.
    if (current < 0)
        return;
    if (!Dialogs::current().question(
            u"Выбранная строка, содержащая сведения по тарифу, будет удалена.\r\nВы уверены?"_s))
        return;
    m_periods.removeAt(current);
    // Rechaining closes the gap: the period just before the deleted one in time now ends the day
    // before the next later start, and if the latest was deleted the next one becomes open.
    RefBooks::rebuildChain(m_periods);
    // A deletion is a change like any other: closing without Save asks before it drops.
    m_changed = true;
    // The same index now holds the next older period; when the deleted row was the last,
    // showPeriods clamps it.
    showPeriods(current);
}

bool TTariffBankEdit_Form::Save_BBtnClick()
{
    // Writes the whole list in place of the variant's stored periods; on failure the dialog stays
    // open with the list as it was.
    const RefBooks::BookWrite written = RefBooks::replacePeriods(m_db, m_serviceTotalId, m_periods);
    if (!written.ok) {
        Dialogs::current().error(written.message);
        return false;
    }
    // Cleared before accept, so done, which accept reaches, does not ask again.
    m_changed = false;
    accept();
    return true;
}

void TTariffBankEdit_Form::done(int result)
{
    // Set once and never cleared, so a second call does nothing: the question is asked and the
    // window closed at most once.
    if (m_closing)
        return;
    m_closing = true;
    // The window closes whatever the answer; what was not saved is dropped.
    if (result != QDialog::Accepted && m_changed &&
        Dialogs::current().question(u"Сохранить изменения, если таковые были внесены?"_s)) {
        const RefBooks::BookWrite written =
            RefBooks::replacePeriods(m_db, m_serviceTotalId, m_periods);
        // A successful write turns a cancel into Accepted, so the caller sees the dialog as
        // accepted; on failure the result stays as it was.
        if (written.ok)
            result = QDialog::Accepted;
        else
            Dialogs::current().error(written.message);
    }
    m_changed = false;
    QDialog::done(result);
}
