/*
 * Builds the modal recalculation dialog and runs it from its button. The click first checks that
 * every charged service has a tariff in force for the period, then asks about charges with no
 * service variant, then asks for consent. Only then does it call Bulk::recalculate, with a
 * Progress listener that drives the bar. The missing-tariff table and its label stay disabled
 * until a check finds gaps. statementChanged is emitted whenever any charge or payer row was
 * written, a failed run included.
 */
#include "Pereschet.h"

#include "Dialogs.h"
#include "Format.h"
#include "Recalculation.h"
#include "WaitCursor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A word-wrapping label named so it can be found by objectName; the parent widget owns it.
QLabel* wrapped(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

/// Window messages run at most this often during the run: the bar moves and the window
/// repaints, without slowing a large statement down.
constexpr qint64 RepaintEveryMs = 40;

} // namespace

// Feeds recalculation progress into the bar. At most every RepaintEveryMs it lets the event loop
// run, so the window repaints while the work runs inside the button's slot.
class TPereschet_Form::Progress final : public Bulk::RecalculationListener
{
public:
    explicit Progress(QProgressBar* bar)
        : m_bar(bar)
    {
        m_sinceRepaint.start();
    }

    // A phase may count more records than int holds, so the range is clamped to the int maximum.
    // Events are processed once here so the reset bar shows before the first record, and the
    // throttle clock restarts from this point.
    void phaseStarted(Phase, qint64 total) override
    {
        m_bar->setRange(0, int(qMin<qint64>(total, std::numeric_limits<int>::max())));
        m_bar->setValue(0);
        QCoreApplication::processEvents();
        m_sinceRepaint.restart();
    }

    void recordDone(qint64 done) override
    {
        // A done count beyond the maximum is never cast to int, so the bar stays where it was
        // instead of taking a wrapped value.
        if (done <= m_bar->maximum())
            m_bar->setValue(int(done));
        // Example: with one record per millisecond, processEvents runs about every 40th record.
        if (m_sinceRepaint.elapsed() >= RepaintEveryMs) {
            QCoreApplication::processEvents();
            m_sinceRepaint.restart();
        }
    }

private:
    QProgressBar* m_bar;
    QElapsedTimer m_sinceRepaint;
};

// The dialog keeps db by reference, so the Database must outlive it; the period only sets the
// caption here and is passed on to the checks and the run.
TPereschet_Form::TPereschet_Form(Database& db, const QDate& period, QWidget* parent)
    : RunGuardedDialog(parent)
    , m_db(db)
    , m_period(period)
{
    setObjectName(u"Pereschet_Form"_s);
    setWindowTitle(u"Пересчет сумм"_s);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrapped(
        this, "Label1",
        u"Суммы начисленной платы за жилищно-коммунальные и прочие услуги пересчитываются с учетом "
        "введенных объемов предоставленных услуг и ставок/тарифов на услуги, действующих на "
        "указанный период "_s));
    layout->addWidget(wrapped(
        this, "Label2",
        u"Суммы начисленной платы за услуги за вычетом льгот пересчитываются исходя из "
        "соотношения раннее введенных: суммы начисленной платы за жилищно-коммунальные услуги и "
        "суммы за вычетом льгот"_s));
    layout->addWidget(wrapped(
        this, "Label3",
        u"Сумма начисленной платы за услуги и сумма начисленной платы за услуги за вычетом льгот, "
        "приходящиеся на постоянно зарегистрированных, будут установлены равными соответственно "
        "общей сумме платы за услуги и общей сумме платы за услуги за вычетом льгот"_s));
    auto* periodRow = new QHBoxLayout;
    auto* periodCaption = new QLabel(u"Пересчет сумм по ставкам/тарифам за: "_s, this);
    periodCaption->setObjectName(u"Label4"_s);
    periodRow->addWidget(periodCaption);
    // The caption reads as the month name, a space, the year and "г.".
    const QString month =
        Format::monthName(period.month()) + u' ' + QString::number(period.year()) + u"г."_s;
    GLOBAL_MES_OTCHET_Label = new QLabel(month, this);
    GLOBAL_MES_OTCHET_Label->setObjectName(u"GLOBAL_MES_OTCHET_Label"_s);
    QFont bold = GLOBAL_MES_OTCHET_Label->font();
    bold.setBold(true);
    GLOBAL_MES_OTCHET_Label->setFont(bold);
    periodRow->addWidget(GLOBAL_MES_OTCHET_Label);
    periodRow->addStretch();
    layout->addLayout(periodRow);

    SearchNULLTariff_Label =
        new QLabel(u"В справочнике отсутствуют ставки/тарифы для следующих услуг:"_s, this);
    SearchNULLTariff_Label->setObjectName(u"SearchNULLTariff_Label"_s);
    // The label and the table stay disabled until a check finds services without tariffs.
    SearchNULLTariff_Label->setEnabled(false);
    SearchNULLTariff_RxDBG = new QTableWidget(0, 1, this);
    SearchNULLTariff_RxDBG->setObjectName(u"SearchNULLTariff_RxDBG"_s);
    SearchNULLTariff_RxDBG->setHorizontalHeaderLabels({u"Наименование услуги"_s});
    SearchNULLTariff_RxDBG->horizontalHeader()->setStretchLastSection(true);
    SearchNULLTariff_RxDBG->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft |
                                                                    Qt::AlignVCenter);
    SearchNULLTariff_RxDBG->verticalHeader()->hide();
    SearchNULLTariff_RxDBG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SearchNULLTariff_RxDBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    SearchNULLTariff_RxDBG->setSelectionMode(QAbstractItemView::SingleSelection);
    SearchNULLTariff_RxDBG->setTabKeyNavigation(false);
    SearchNULLTariff_RxDBG->setWordWrap(true);
    SearchNULLTariff_RxDBG->setEnabled(false);
    layout->addWidget(SearchNULLTariff_Label);
    layout->addWidget(SearchNULLTariff_RxDBG, 1);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(u"ProgressBar"_s);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar);
    Pereschet_BBtn = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload),
                                     u" Пересчитать суммы начисленной платы"_s, this);
    Pereschet_BBtn->setObjectName(u"Pereschet_BBtn"_s);
    Pereschet_BBtn->setDefault(true);
    layout->addWidget(Pereschet_BBtn, 0, Qt::AlignRight);
    // The size is fixed after the first resize, so the wrapped labels and the table share a
    // constant 640×460 area.
    resize(640, 460);
    setFixedSize(size());

    connect(Pereschet_BBtn, &QPushButton::clicked, this, &TPereschet_Form::Pereschet_BBtnClick);
}

// Runs the steps in order and stops at the first that fails or is refused. Only refusing the final
// warning closes the dialog, as rejected. Earlier stops leave it open, so the operator can try
// again once the catalogue is completed.
void TPereschet_Form::Pereschet_BBtnClick()
{
    QString error;
    QStringList missing;
    {
        WaitCursor wait;
        // The cursor scope closes before any message box, so dialogs show the normal cursor.
        missing = Bulk::missingTariffs(m_db, m_period, &error);
    }
    if (!error.isEmpty()) {
        Dialogs::current().error(u"Ошибка чтения данных.\r\n"_s + error);
        return;
    }
    if (!missing.isEmpty()) {
        // Each name also goes into its tooltip, since a long name may be cut off in the single
        // column.
        SearchNULLTariff_RxDBG->setRowCount(int(missing.size()));
        for (int row = 0; row < missing.size(); ++row) {
            auto* item = new QTableWidgetItem(missing.at(row));
            item->setToolTip(missing.at(row));
            SearchNULLTariff_RxDBG->setItem(row, 0, item);
        }
        SearchNULLTariff_RxDBG->resizeRowsToContents();
        SearchNULLTariff_Label->setEnabled(true);
        SearchNULLTariff_RxDBG->setEnabled(true);
        // With any gap the run stops here, before anything is written.
        Dialogs::current().error(Bulk::missingTariffsMessage());
        return;
    }
    // A list from an earlier run would name services that have their tariffs now.
    SearchNULLTariff_RxDBG->setRowCount(0);
    SearchNULLTariff_Label->setEnabled(false);
    SearchNULLTariff_RxDBG->setEnabled(false);
    // Charges of no service variant would silently get tariff and sums 0: the operator
    // sees which and may stop to complete the payers' lock and stove types first.
    QList<Bulk::UnpricedCharges> unpriced;
    {
        WaitCursor wait;
        unpriced = Bulk::unpricedCharges(m_db, &error);
    }
    if (!error.isEmpty()) {
        Dialogs::current().error(u"Ошибка чтения данных.\r\n"_s + error);
        return;
    }
    // The question defaults to No; refusing leaves the dialog open and writes nothing.
    if (!unpriced.isEmpty() &&
        !Dialogs::current().question(Bulk::unpricedChargesQuestion(unpriced), Dialogs::Button::No))
        return;
    if (!Dialogs::current().question(
            u"ВНИМАНИЕ!\r\n\r\nПересчет будет произведен по всем лицевым счетам в соответствии "
            u"со\r\n"
            "ставками/тарифами, указанными в справочнике на данный период.\r\n\r\n"
            "Если по каким-то лицевым счетам ставки/тарифы отличаются от справочных,\r\n"
            "необходимо произвести перерасчет вручную.\r\n\r\nПродолжить?"_s,
            Dialogs::Button::No)) {
        reject();
        return;
    }
    Bulk::RecalculationResult result;
    // The button is disabled during the run because the listener's processEvents could otherwise
    // deliver a second click and start a nested run.
    setRunning(true);
    Pereschet_BBtn->setEnabled(false);
    {
        WaitCursor wait;
        Progress progress(ProgressBar);
        // The listener lives only for this call, and the cursor scope closes before the bar resets
        // and any message shows.
        result = Bulk::recalculate(m_db, m_period, progress);
    }
    // The bar returns to empty whatever the outcome.
    ProgressBar->setValue(0);
    Pereschet_BBtn->setEnabled(true);
    setRunning(false);
    // Emitted before the message boxes and also for a failed run that wrote part of the rows, so
    // the lists refresh even when the dialog stays open.
    if (result.charges > 0 || result.payers > 0)
        Q_EMIT statementChanged();
    switch (result.outcome) {
    // NoCharges and Done close the dialog as accepted; Failed leaves it open.
    case Bulk::RecalculationResult::Outcome::NoCharges:
        Dialogs::current().notice(result.message);
        accept();
        return;
    case Bulk::RecalculationResult::Outcome::Failed:
        Dialogs::current().error(result.message);
        return;
    case Bulk::RecalculationResult::Outcome::Done:
        Dialogs::current().notice(u"Перерасчет произведен."_s);
        accept();
        return;
    }
}
