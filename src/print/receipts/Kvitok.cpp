/*
 * Runs the payment-notice dialog. The upper frame picks a street and house and prints every flat
 * of it; the lower frame picks a street, a house and a first and last flat. The boxes are chained:
 * a street change re-reads its houses, and in the lower frame also the flats, with signals blocked
 * while a box refills. printReceipts hands the payer read and the printing to BackgroundRun::run,
 * whose work gets its own Database connection; the worker posts counter updates back to the window
 * and polls m_stop, which the Stop button sets. Once run returns, the controls come back and the
 * outcome, or a single flat's preview, is shown.
 */
#include "Kvitok.h"

#include "BackgroundRun.h"
#include "Database.h"
#include "Dialogs.h"
#include "Preview.h"
#include "ReportPrinter.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fixed minimum width and the minimum-contents size policy keep long street or flat texts from
// widening the window, whose size is frozen at the end of the constructor.
QComboBox* lookup(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumWidth(360);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Auto-default is off so Enter does not trigger a print button that happens to have focus.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TKvitok_Form::TKvitok_Form(Database& db, const QVariant& dezId, const QDate& period,
                           QWidget* parent)
    : RunGuardedDialog(parent)
    , m_db(db)
    , m_period(period)
    , m_organisation(Receipts::organisation(db, dezId))
{
    setObjectName(u"Kvitok_Form"_s);
    setWindowTitle(u"Печать извещений"_s);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* organisation = new QHBoxLayout;
    Label2 = new QLabel(u"Организация: "_s, this);
    Label2->setObjectName(u"Label2"_s);
    Dez_Label = new QLabel(m_organisation.name, this);
    Dez_Label->setObjectName(u"Dez_Label"_s);
    QFont bold = Dez_Label->font();
    bold.setBold(true);
    Dez_Label->setFont(bold);
    // Wraps a long organisation name onto more lines instead of widening the fixed window.
    Dez_Label->setWordWrap(true);
    organisation->addWidget(Label2);
    organisation->addWidget(Dez_Label, 1);
    layout->addLayout(organisation);

    auto* house = new QGroupBox(u"Печать извещений по дому: "_s, this);
    House_Frame = house;
    auto* houseForm = new QFormLayout(house);
    Streets_RxDBLC = lookup(house, "Streets_RxDBLC");
    Houses_RxDBLC = lookup(house, "Houses_RxDBLC");
    houseForm->addRow(u"Улица:"_s, Streets_RxDBLC);
    houseForm->addRow(u"Дом:"_s, Houses_RxDBLC);
    PrintAll_BBtn = button(house, "PrintAll_BBtn", u"Печать извещений по дому"_s);
    Stat_Panel = new QWidget(house);
    Stat_Panel->setObjectName(u"Stat_Panel"_s);
    auto* stat = new QHBoxLayout(Stat_Panel);
    stat->setContentsMargins(0, 0, 0, 0);
    auto* sent = new QLabel(u"Отправлено на печать:"_s, Stat_Panel);
    sent->setObjectName(u"Sent_Label"_s);
    sent->setMinimumWidth(sent->sizeHint().width());
    stat->addWidget(sent);
    Count_Label = new QLabel(u"0"_s, Stat_Panel);
    Count_Label->setObjectName(u"Count_Label"_s);
    Count_Label->setFont(bold);
    // The window's size is fixed while the counter reads "0": room for a house of any
    // size is kept from the start, so that the caption is never cut by a longer count.
    Count_Label->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(u"000000"_s));
    // The count stands next to "из": the room kept is on its left.
    Count_Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stat->addWidget(Count_Label);
    // How many the run has in all, once the flats are read.
    Total_Label = new QLabel(Stat_Panel);
    Total_Label->setObjectName(u"Total_Label"_s);
    Total_Label->setMinimumWidth(Total_Label->fontMetrics().horizontalAdvance(u"из 000000"_s));
    stat->addWidget(Total_Label);
    stat->addStretch();
    // The Stop button sits inside the counter panel, so it is only shown while a house is
    // printing.
    Stop_BBtn = button(Stat_Panel, "Stop_BBtn", u"Остановить печать"_s);
    stat->addWidget(Stop_BBtn);
    auto* houseButtons = new QHBoxLayout;
    houseButtons->addWidget(PrintAll_BBtn);
    houseButtons->addWidget(Stat_Panel, 1);
    houseForm->addRow(houseButtons);
    // Keeps its room while hidden, so that the window does not jump when a house prints.
    QSizePolicy keep = Stat_Panel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Stat_Panel->setSizePolicy(keep);
    Stat_Panel->hide();
    layout->addWidget(house);

    auto* flats = new QGroupBox(u"Печать извещений по квартирам (лицевым счетам):"_s, this);
    Flat_Frame = flats;
    auto* flatForm = new QFormLayout(flats);
    StreetsKv_RxDBLC = lookup(flats, "StreetsKv_RxDBLC");
    HousesKv_RxDBLC = lookup(flats, "HousesKv_RxDBLC");
    flatForm->addRow(u"Улица:"_s, StreetsKv_RxDBLC);
    flatForm->addRow(u"Дом:"_s, HousesKv_RxDBLC);
    flatForm->addRow(new QLabel(u"Квартира (лицевой счет)"_s, flats));
    FlatFirst_RxDBLC = lookup(flats, "FlatFirst_RxDBLC");
    FlatLast_RxDBLC = lookup(flats, "FlatLast_RxDBLC");
    FlatFirst_RxDBLC->setMaxVisibleItems(17);
    FlatLast_RxDBLC->setMaxVisibleItems(17);
    flatForm->addRow(u"с:"_s, FlatFirst_RxDBLC);
    flatForm->addRow(u"по:"_s, FlatLast_RxDBLC);
    PrintOne_BBtn = button(flats, "PrintOne_BBtn", u" Печать извещений по квартирам"_s);
    auto* flatButtons = new QHBoxLayout;
    flatButtons->addWidget(PrintOne_BBtn);
    flatButtons->addStretch();
    flatForm->addRow(flatButtons);
    layout->addWidget(flats);

    auto* close = button(this, "Close_BBtn", u"Закрыть"_s);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(close);
    layout->addLayout(closeRow);

    connect(PrintAll_BBtn, &QPushButton::clicked, this, &TKvitok_Form::PrintAll_BBtnClick);
    connect(PrintOne_BBtn, &QPushButton::clicked, this, &TKvitok_Form::PrintOne_BBtnClick);
    connect(Stop_BBtn, &QPushButton::clicked, this, &TKvitok_Form::Stop_BBtnClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Every list at its first row: the first street, its first house, its first flat.
    QString error;
    // A failed street read is reported, but the dialog still opens with empty lists.
    m_streets = Receipts::streets(db, &error);
    if (!error.isEmpty())
        readFailed(error);
    // Both frames list the same streets, each item carrying the street id that readHouses reads
    // back as currentData.
    for (QComboBox* box : {Streets_RxDBLC, StreetsKv_RxDBLC}) {
        for (const Receipts::Street& street : m_streets)
            box->addItem(street.name, street.id);
    }
    readHouses(Streets_RxDBLC, Houses_RxDBLC, m_houses);
    readHouses(StreetsKv_RxDBLC, HousesKv_RxDBLC, m_housesKv);
    // Flats come last because readFlats reads the lower house box and m_housesKv, which the line
    // before filled.
    readFlats();
    // The signals are connected only after the first fill, so the boxes' own index changes during
    // that fill do not trigger a second read.
    connect(Streets_RxDBLC, &QComboBox::currentIndexChanged, this,
            [this] { readHouses(Streets_RxDBLC, Houses_RxDBLC, m_houses); });
    connect(StreetsKv_RxDBLC, &QComboBox::currentIndexChanged, this, [this] {
        readHouses(StreetsKv_RxDBLC, HousesKv_RxDBLC, m_housesKv);
        readFlats();
    });
    // Only the lower house box re-reads flats; the upper frame reads its flats when printing.
    connect(HousesKv_RxDBLC, &QComboBox::currentIndexChanged, this, [this] { readFlats(); });
    setFixedSize(sizeHint());
}

void TKvitok_Form::readFailed(const QString& error)
{
    Dialogs::current().error(u"Ошибка чтения данных.\r\n"_s + error);
}

// A street box with nothing chosen gives an empty list. The signal blocker keeps the house box
// from announcing its refill, which is why the lower street handler calls readFlats itself. The
// box ends at its first house, or at no row when the street has none.
void TKvitok_Form::readHouses(QComboBox* streets, QComboBox* houses, QList<Receipts::House>& list)
{
    QString error;
    const QVariant street = streets->currentData();
    list = street.isValid() ? Receipts::houses(m_db, street.toLongLong(), &error)
                            : QList<Receipts::House>();
    if (!error.isEmpty())
        readFailed(error);
    const QSignalBlocker quiet(houses);
    houses->clear();
    for (const Receipts::House& house : list)
        houses->addItem(house.display);
    houses->setCurrentIndex(list.isEmpty() ? -1 : 0);
}

void TKvitok_Form::readFlats()
{
    QString error;
    const QVariant street = StreetsKv_RxDBLC->currentData();
    const int house = HousesKv_RxDBLC->currentIndex();
    // The index is checked against m_housesKv because the house box and that list are filled
    // together from the same read; a failed read leaves both empty.
    m_flatsKv = street.isValid() && house >= 0 && house < m_housesKv.size()
                    ? Receipts::flats(m_db, street.toLongLong(), m_housesKv.at(house), &error)
                    : QList<Receipts::Flat>();
    if (!error.isEmpty())
        readFailed(error);
    for (QComboBox* box : {FlatFirst_RxDBLC, FlatLast_RxDBLC}) {
        const QSignalBlocker quiet(box);
        box->clear();
        for (const Receipts::Flat& flat : m_flatsKv)
            box->addItem(flat.display, flat.t1Id);
        box->setCurrentIndex(m_flatsKv.isEmpty() ? -1 : 0);
    }
}

// For street "A" and house text "дом 5" the title is the fixed prefix followed by "A, дом 5"; an
// empty house text drops the comma.
QString TKvitok_Form::documentTitle(const QComboBox* streets, const QComboBox* houses) const
{
    QString title = u"Извещения "_s + streets->currentText();
    if (!houses->currentText().isEmpty())
        title += u", "_s + houses->currentText();
    return title;
}

// Stop_BBtn is left out, so it stays usable while everything else is off during a run. The Close
// button is found by its object name because no member keeps it.
void TKvitok_Form::setControlsEnabled(bool enabled)
{
    for (QWidget* widget :
         {static_cast<QWidget*>(Streets_RxDBLC), static_cast<QWidget*>(Houses_RxDBLC),
          static_cast<QWidget*>(PrintAll_BBtn), static_cast<QWidget*>(Flat_Frame)})
        widget->setEnabled(enabled);
    if (QWidget* close = findChild<QWidget*>(u"Close_BBtn"_s))
        close->setEnabled(enabled);
}

void TKvitok_Form::showCount(int filled, int known)
{
    Count_Label->setText(QString::number(filled));
    // Zero or less clears the total: showCount(12, 40) shows "12" and "из 40", while showCount(0,
    // 0) shows "0" and nothing.
    Total_Label->setText(known > 0 ? u"из "_s + QString::number(known) : QString());
}

void TKvitok_Form::printReceipts(const std::function<QList<qint64>(Database&, QString*)>& payers,
                                 const QString& title, bool preview)
{
    // Chosen here: the worker only prints.
    const QPrinterInfo printer = m_printer.value_or(QPrinterInfo::defaultPrinter());
    const Receipts::Organisation organisation = m_organisation;
    const QDate period = m_period;
    // Cleared before every run, so a stop from the previous run does not end this one at once.
    m_stop = false;
    showCount(0, 0);
    // A single flat is previewed, not counted.
    Stat_Panel->setVisible(!preview);
    setRunning(true);
    setControlsEnabled(false);

    QString readError;
    Receipts::RunResult result;
    Report::PrintOutcome outcome;
    int jobs = 0;
    QString connectionError;
    // The locals captured by reference are read only after run returns, as the results of the
    // work.
    const bool ran = BackgroundRun::run(
        m_db,
        [&](Database& db) {
            // Called with the worker's connection, so a house's flats are read there rather than
            // on the window's thread.
            const QList<qint64> list = payers(db, &readError);
            // A read failure ends the work before anything is spooled; it is reported after run
            // returns.
            if (!readError.isEmpty())
                return;
            const int known = int(list.size());
            // The total is posted before the first receipt, so the counter reads "0 из N" while
            // the first sheet is laid out.
            BackgroundRun::post(this, [known](TKvitok_Form& form) { form.showCount(0, known); });
            Report::PrintSpool spool(title, printer);
            QElapsedTimer sinceShown;
            sinceShown.start();
            Receipts::RunControl control;
            // The counter moves a few times a second: a message per receipt would only
            // keep the window busy.
            control.progress = [&](int filled) {
                // With at least 50 ms between posts, the window gets at most about twenty updates
                // a second, however fast receipts are filled.
                if (sinceShown.elapsed() >= 50) {
                    sinceShown.restart();
                    BackgroundRun::post(this, [filled, known](TKvitok_Form& form) {
                        form.showCount(filled, known);
                    });
                }
            };
            // Polled by Receipts::printReceipts after each receipt; the atomic makes the window
            // thread's write visible here.
            control.stopped = [this] {
                return m_stop.load();
            };
            // preview is passed as keepSingle, so with it a lone unpaired receipt comes back in
            // result.single instead of going to the spool.
            result = Receipts::printReceipts(
                db, organisation, period, list,
                [&spool](const Report::Prepared& job) { return spool.send(job); }, control,
                preview);
            // The final count is posted regardless of the throttle, so the last filled number is
            // shown.
            BackgroundRun::post(this, [filled = result.filled, known](TKvitok_Form& form) {
                form.showCount(filled, known);
            });
            // Without a printer, what was produced before a stop or a fault is still
            // written.
            outcome = spool.finish();
            jobs = spool.jobs();
        },
        &connectionError);
    setControlsEnabled(true);
    setRunning(false);
    Stat_Panel->hide();
    // If run itself failed, its connection error is shown; otherwise the payer read error is
    // shown.
    if (!ran || !readError.isEmpty()) {
        readFailed(ran ? readError : connectionError);
        return;
    }
    // A failed spool is left to tellOutcome, so the same failure is not announced twice.
    if (result.failed && outcome.kind != Report::PrintOutcome::Kind::Failed)
        Dialogs::current().error(result.error);
    // A run that spooled nothing and did not fail, such as a single previewed flat, reports no
    // outcome.
    if (jobs > 0 || outcome.kind == Report::PrintOutcome::Kind::Failed)
        Report::tellOutcome(outcome);
    // Set only when previewing and a receipt was left unpaired; it is shown modally after the
    // controls are back.
    if (result.single) {
        TPreview_Form view(std::move(*result.single), this);
        view.exec();
    }
}

void TKvitok_Form::PrintAll_BBtnClick()
{
    if (!m_organisation.isNamed()) {
        Dialogs::current().error(Receipts::noOrganisationMessage());
        return;
    }
    const QVariant street = Streets_RxDBLC->currentData();
    const int house = Houses_RxDBLC->currentIndex();
    // With no street or house chosen, the click does nothing.
    if (!street.isValid() || house < 0 || house >= m_houses.size())
        return;
    // The flats of a large house are read with the receipts, off the window's thread.
    const qint64 streetId = street.toLongLong();
    // The street id and a copy of the house are captured by value for the worker.
    const Receipts::House chosen = m_houses.at(house);
    // preview is false here, so a house's odd last receipt is printed alone rather than previewed.
    printReceipts(
        [streetId, chosen](Database& db, QString* error) {
            QList<qint64> payers;
            for (const Receipts::Flat& flat : Receipts::flats(db, streetId, chosen, error))
                payers << flat.t1Id;
            return payers;
        },
        documentTitle(Streets_RxDBLC, Houses_RxDBLC), false);
}

void TKvitok_Form::PrintOne_BBtnClick()
{
    if (!m_organisation.isNamed()) {
        Dialogs::current().error(Receipts::noOrganisationMessage());
        return;
    }
    const int from = FlatFirst_RxDBLC->currentIndex();
    const int to = FlatLast_RxDBLC->currentIndex();
    // An empty flat list leaves both boxes at no row, and the click does nothing.
    if (from < 0 || to < 0)
        return;
    // Box indexes match m_flatsKv positions; flatRange refuses a range whose last flat number is
    // below the first.
    const std::optional<QList<qint64>> payers = Receipts::flatRange(m_flatsKv, from, to);
    if (!payers) {
        Dialogs::current().error(Receipts::reversedRangeMessage());
        return;
    }
    // Only a one-flat range, where from equals to, is previewed; any wider range prints.
    printReceipts([list = *payers](Database&, QString*) { return list; },
                  documentTitle(StreetsKv_RxDBLC, HousesKv_RxDBLC), from == to);
}

void TKvitok_Form::Stop_BBtnClick()
{
    // Only raises the flag; the worker stops after the receipt it is filling, and the controls
    // return when run ends.
    m_stop = true;
}
