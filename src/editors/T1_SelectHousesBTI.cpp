/*
 * A modal dialog lists the houses of one street from Sprav_HousesBTI, sorted by house, building
 * and structure number, and returns the house the operator picks. The constructor runs the query
 * for the given street code, binds the model to the grid and routes the Select button, a double
 * click and Enter on the grid to the same Select_BBtnClick. That handler copies the current row's
 * four values, trimmed, into m_chosen and accepts the dialog, so callers read chosenHouse after
 * exec.
 */
#include "T1_SelectHousesBTI.h"

#include "BoldDelegate.h"
#include "DataGrid.h"
#include "Dialogs.h"
#include "RecordSetModel.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads one cell of the given row as text with surrounding whitespace stripped.
QString trimmedValue(const RecordSet& rows, int row, const QString& field)
{
    return rows.value(row, field).toString().trimmed();
}

} // namespace

TT1_SelectHousesBTI_Form::TT1_SelectHousesBTI_Form(Database& db, const QVariant& streetIdBti,
                                                   QWidget* parent)
    : QDialog(parent)
    , m_model(new RecordSetModel({{u"HouseNum"_s, u"Дом"_s},
                                  {u"KorpNum"_s, u"Корпус"_s},
                                  {u"StroenNum"_s, u"Строение"_s},
                                  {u"HouseID_BTI"_s, u"Код БТИ"_s}},
                                 this))
    , HousesBTI_RxDBG(new DataGrid(this))
    , Select_BBtn(new QPushButton(u" Выбрать"_s, this))
{
    setWindowTitle(u"Выбор дома с кодом БТИ"_s);
    setModal(true);
    HousesBTI_RxDBG->setObjectName(u"HousesBTI_RxDBG"_s);
    Select_BBtn->setObjectName(u"Select_BBtn"_s);
    // Not auto-default, so Enter is not taken by the button; the event filter on the grid handles
    // Enter instead.
    Select_BBtn->setAutoDefault(false);

    // Rows are keyed by the BTI code, which is also the last tiebreaker of the query's sort order.
    m_model->recordSet().setKeyFields({u"HouseID_BTI"_s});
    // A failed open shows the error text, but the dialog is still built and shown with whatever
    // the model holds.
    if (!m_model->open(db,
                       u"SELECT shb.HouseID_BTI, shb.HouseNum, shb.KorpNum, shb.StroenNum\n"
                       "FROM Sprav_HousesBTI shb\nWHERE shb.StreetID_BTI = :StreetID_BTI\n"
                       "ORDER BY TEXTKEY(shb.HouseNum), TEXTKEY(shb.KorpNum), "
                       "TEXTKEY(shb.StroenNum), shb.HouseID_BTI"_s,
                       {{u":StreetID_BTI"_s, streetIdBti}}))
        Dialogs::current().error(u"Ошибка чтения данных.\r\n"_s +
                                 m_model->recordSet().errorString());
    HousesBTI_RxDBG->setRecordModel(m_model);
    // Column 3 is the fourth entry of the model's column list, the BTI code, which is drawn bold.
    HousesBTI_RxDBG->setItemDelegateForColumn(3, new BoldDelegate(HousesBTI_RxDBG));
    // With no houses Select stays disabled; a double click or Enter still calls Select_BBtnClick,
    // which returns when there is no current row.
    Select_BBtn->setEnabled(m_model->rowCount() > 0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HousesBTI_RxDBG);
    layout->addWidget(Select_BBtn, 0, Qt::AlignRight);
    resize(360, 300);

    connect(Select_BBtn, &QPushButton::clicked, this, &TT1_SelectHousesBTI_Form::Select_BBtnClick);
    // A list is chosen from as lists are: a double click on a row, or Enter.
    connect(HousesBTI_RxDBG, &QTableView::doubleClicked, this,
            &TT1_SelectHousesBTI_Form::Select_BBtnClick);
    HousesBTI_RxDBG->installEventFilter(this);
}

bool TT1_SelectHousesBTI_Form::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == HousesBTI_RxDBG && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Select_BBtnClick();
            // Returning true consumes the key, so the grid does not also process it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TT1_SelectHousesBTI_Form::placeBelow(QWidget* anchor)
{
    // A null anchor leaves the window where it is; the point (1, height) maps the anchor's
    // lower-left corner to screen coordinates.
    if (anchor)
        move(anchor->mapToGlobal(QPoint(1, anchor->height())));
}

void TT1_SelectHousesBTI_Form::Select_BBtnClick()
{
    const RecordSet& rows = m_model->recordSet();
    const int row = rows.currentRow();
    // With no current row, for example an empty list, m_chosen keeps its previous value and the
    // dialog stays open.
    if (row < 0)
        return;
    // The values are listed in House's member order: houseId, houseNum, korpNum, stroenNum.
    m_chosen = {trimmedValue(rows, row, u"HouseID_BTI"_s), trimmedValue(rows, row, u"HouseNum"_s),
                trimmedValue(rows, row, u"KorpNum"_s), trimmedValue(rows, row, u"StroenNum"_s)};
    accept();
}
