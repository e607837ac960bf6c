/*
 * Lists each service with the tariff in force on day 1 of the chosen month. The month combo and
 * the year spin make up shownMonth; any change re-reads the list with that date bound to both date
 * parameters, keeping the current row by its ServiceTotalID key. TariffListModel tints rows where
 * Opt is 1 and SummaT is null, and readList counts those rows for the warning label. Enter on the
 * grid, a double click or the button opens TTariffBankEdit_Form for the current row. The list is
 * re-read only when that editor is accepted.
 */
#include "TariffBank.h"

#include "DataGrid.h"
#include "Dialogs.h"
#include "Format.h"
#include "RecordSetModel.h"
#include "TariffBankEdit.h"
#include "TariffPeriods.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString NoTariffTip =
    u"Услуга оказывается организацией, а ставки/тарифа на этот месяц в справочнике нет."_s;

/// The list of the bank: a service the organisation provides without a tariff in the
/// month would look like one it does not provide, so its row is tinted and its amount
/// says "нет".
class TariffListModel final : public RecordSetModel
{
public:
    using RecordSetModel::RecordSetModel;

    // Rows with Opt other than 1 are never tinted, even without an amount.
    bool lacksTariff(int row) const
    {
        const RecordSet& rows = recordSet();
        return rows.value(row, u"Opt").toInt() == 1 && rows.value(row, u"SummaT").isNull();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Untinted rows and invalid indexes keep the base model's data for every role.
        if (!index.isValid() || !lacksTariff(index.row()))
            return RecordSetModel::data(index, role);
        switch (role) {
        case Qt::DisplayRole:
            // In a tinted row only the SummaT column shows "нет"; other columns fall through to
            // the base display.
            if (column(index.column()).field == u"SummaT")
                return u"нет"_s;
            break;
        case Qt::BackgroundRole:
            return QColor(255, 214, 214);
        case Qt::ForegroundRole:
            // A fixed black foreground keeps text dark on the tint, whatever the palette.
            return QColor(Qt::black);
        }
        return RecordSetModel::data(index, role);
    }
};

} // namespace

TTariffBank_Form::TTariffBank_Form(Database& db, QWidget* parent, const QDate& month)
    : QDialog(parent)
    , m_db(db)
    , m_model(new TariffListModel(
          {{u"ServiceID"_s, u"Код"_s, Format::Display::Plain, Qt::AlignCenter},
           {u"ServiceName"_s, u"Наименование услуги"_s},
           {u"ServiceWideName"_s, u"Варианты услуги"_s},
           {u"SummaT"_s, u"Сумма"_s, Format::Display::Fixed2, Qt::AlignRight | Qt::AlignVCenter},
           {u"Dimension"_s, u"Единица измерения"_s},
           {u"DateStart"_s, u"Дата начала действия"_s, Format::Display::DateYear, Qt::AlignCenter},
           {u"DateEnd"_s, u"Дата окончания действия"_s, Format::Display::DateYear,
            Qt::AlignCenter}},
          this))
{
    setObjectName(u"TariffBank_Form"_s);
    setWindowTitle(u"Ставки/Тарифы на услуги "_s);
    setModal(true);

    Month_CB = new QComboBox(this);
    Month_CB->setObjectName(u"Month_CB"_s);
    for (int number = 1; number <= 12; ++number)
        Month_CB->addItem(Format::monthName(number));
    Year_RxSE = new QSpinBox(this);
    Year_RxSE->setObjectName(u"Year_RxSE"_s);
    Year_RxSE->setRange(2000, 2100);
    // The year turns with its arrows; it is not typed.
    if (auto* yearEdit = Year_RxSE->findChild<QLineEdit*>())
        yearEdit->setReadOnly(true);
    // The month of the statement being prepared: the tariffs a recalculation will take.
    const QDate shown = month.isValid() ? month : QDate::currentDate();
    // The combo is 0-based: month 3 is index 2.
    Month_CB->setCurrentIndex(shown.month() - 1);
    // The year is clamped to the spin's range of 2000 to 2100. These values are set before the
    // signals are connected below, so they do not trigger readList; the list is read once at
    // construction.
    Year_RxSE->setValue(qBound(2000, shown.year(), 2100));

    Tariff_DBG = new DataGrid(this);
    Tariff_DBG->setObjectName(u"Tariff_DBG"_s);
    Tariff_DBG->setWordWrap(true);
    ColServices_Label = new QLabel(u"0"_s, this);
    ColServices_Label->setObjectName(u"ColServices_Label"_s);
    NoTariff_Label = new QLabel(this);
    NoTariff_Label->setObjectName(u"NoTariff_Label"_s);
    NoTariff_Label->setToolTip(NoTariffTip);
    TariffEdit_BBtn = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                      u" Все тарифы для выбранной  услуги"_s, this);
    TariffEdit_BBtn->setObjectName(u"TariffEdit_BBtn"_s);
    TariffEdit_BBtn->setAutoDefault(false);

    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(u"Тарифы, действующие на:"_s, this));
    period->addWidget(Month_CB);
    period->addWidget(Year_RxSE);
    period->addWidget(new QLabel(u"года"_s, this));
    period->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(u"всего услуг в справочнике:"_s, this));
    bottom->addWidget(ColServices_Label);
    bottom->addSpacing(24);
    bottom->addWidget(NoTariff_Label);
    bottom->addStretch();
    bottom->addWidget(TariffEdit_BBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(period);
    layout->addWidget(Tariff_DBG, 1);
    layout->addLayout(bottom);

    m_model->recordSet().setKeyFields({u"ServiceTotalID"_s});
    readList();
    m_model->setSort(u"ServiceID ASC"_s);
    Tariff_DBG->setRecordModel(m_model);
    // The names of services and of their variants take the room the other columns leave,
    // on two lines where one is not enough; a text still cut shows whole as its tooltip.
    Tariff_DBG->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Tariff_DBG->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    const auto fitRows = [this] {
        Tariff_DBG->resizeRowsToContents();
    };
    // Row heights are refitted whenever the model's rows are replaced, because wrapped names
    // change the height each row needs.
    connect(m_model, &RecordSetModel::rowsReplaced, Tariff_DBG, fitRows);
    // Queued: the stretched columns take their new widths after the one resized.
    connect(Tariff_DBG->horizontalHeader(), &QHeaderView::sectionResized, Tariff_DBG, fitRows,
            Qt::QueuedConnection);
    resize(1260, 600);

    connect(Month_CB, &QComboBox::currentIndexChanged, this, &TTariffBank_Form::readList);
    connect(Year_RxSE, &QSpinBox::valueChanged, this, &TTariffBank_Form::readList);
    connect(TariffEdit_BBtn, &QPushButton::clicked, this, &TTariffBank_Form::TariffEdit_BBtnClick);
    connect(Tariff_DBG, &DataGrid::doubleClickedAnywhere, this,
            &TTariffBank_Form::TariffEdit_BBtnClick);
}

QDate TTariffBank_Form::shownMonth() const
{
    // Combo index 2 gives day 1 of month 3 of the spin's year.
    return QDate(Year_RxSE->value(), Month_CB->currentIndex() + 1, 1);
}

int TTariffBank_Form::servicesWithoutTariff() const
{
    // m_model was created as a TariffListModel in the constructor, so this cast holds.
    const auto* list = static_cast<const TariffListModel*>(m_model);
    int count = 0;
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->lacksTariff(row))
            ++count;
    }
    return count;
}

void TTariffBank_Form::readList()
{
    // The sort and the current row stay as they were, whatever month is shown.
    RecordSet& rows = m_model->recordSet();
    // The key is taken before the re-read replaces the rows, so the same service can be found
    // again afterwards.
    const QVariantList current = rows.keyAt(rows.currentRow());
    // The same ISO day is bound under both names the query uses.
    const QString day = shownMonth().toString(Qt::ISODate);
    const QueryParams params{{u":DATE_1"_s, day}, {u":DATE_2"_s, day}};
    const bool ok = rows.isOpen() ? m_model->reopen(params)
                                  : m_model->open(m_db, RefBooks::tariffListSql(), params);
    if (!ok)
        Dialogs::current().error(u"Ошибка чтения данных.\r\n"_s + rows.errorString());
    // An empty key is not located; the grid's position is left to the re-read.
    if (!current.isEmpty())
        Tariff_DBG->locate(current);
    ColServices_Label->setText(QString::number(m_model->rowCount()));
    const int lacking = servicesWithoutTariff();
    NoTariff_Label->setText(u"выделены услуги организации без ставки/тарифа на этот месяц: "_s +
                            QString::number(lacking));
    // The warning is shown only when at least one service lacks a tariff.
    NoTariff_Label->setVisible(lacking > 0);
}

void TTariffBank_Form::keyPressEvent(QKeyEvent* event)
{
    // Enter opens the current row from the list, as a double click does, and presses the
    // button that has the focus; the window has no default command.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (focusWidget() == Tariff_DBG || focusWidget() == TariffEdit_BBtn)
            TariffEdit_BBtnClick();
        else if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TTariffBank_Form::TariffEdit_BBtnClick()
{
    const RecordSet& rows = m_model->recordSet();
    const int row = rows.currentRow();
    // Without rows or a current row there is nothing to open.
    if (rows.rowCount() == 0 || row < 0)
        return;
    const QVariantList current = rows.keyAt(row);
    TTariffBankEdit_Form editor(m_db, rows.value(row, u"ServiceTotalID").toInt(),
                                rows.value(row, u"ServiceName").toString(),
                                rows.value(row, u"ServiceWideName").toString(),
                                rows.value(row, u"Dimension").toString(), this);
    // Only an accepted editor causes a re-read. Either way, the grid then returns to the service
    // that was current.
    if (editor.exec() == QDialog::Accepted)
        readList();
    Tariff_DBG->locate(current);
}
