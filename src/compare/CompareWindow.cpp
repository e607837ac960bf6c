/*
 * Runs the comparison window: three path boxes for last month's files I, II and III, two threshold
 * boxes, one tab of changes per payer and one of totals per service, and buttons to compare, print
 * and close. Compare_BBtnClick reads the previous month's files and the working database through
 * BackgroundRun and keeps the resulting Comparison in m_comparison. It gives that comparison's
 * services to one model, and showFindings gives the findings the threshold keeps to the other.
 * Each table shows its model through a QSortFilterProxyModel, so printing maps the proxy's rows
 * back to the findings model to keep the operator's order. m_busy, set only by setBusy, blocks a
 * second comparison, printing and closing while a run is under way.
 */
#include "CompareWindow.h"

#include "BackgroundRun.h"
#include "CompareModels.h"
#include "CompareReport.h"
#include "Database.h"
#include "Dialogs.h"
#include "Exporter.h"
#include "Format.h"
#include "InputFilters.h"
#include "Preview.h"
#include "SysFolders.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a read-only table with whole-row, single selection over the given proxy. Rows are the
// font height plus 6 pixels, and a click on a header sorts through the proxy.
QTableView* makeList(QWidget* parent, const QString& name, QSortFilterProxyModel* sorted)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(sorted);
    view->setSortingEnabled(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSortIndicatorShown(true);
    view->horizontalHeader()->setSectionsClickable(true);
    return view;
}

// The proxy sorts by whatever the source model returns for Compare::SortRole, not by the displayed
// text.
QSortFilterProxyModel* sortedModel(QObject* parent, QAbstractItemModel* source)
{
    auto* sorted = new QSortFilterProxyModel(parent);
    sorted->setSourceModel(source);
    sorted->setSortRole(Compare::SortRole);
    return sorted;
}

} // namespace

TCompare_Form::TCompare_Form(Database& db, Statement statement, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
    , m_statement(std::move(statement))
{
    setObjectName(u"Compare_Form"_s);
    setWindowTitle(u"Сравнение с прошлым месяцем"_s);
    // Wide enough for the figures and a name beside them, within a laptop's screen.
    QSize size(1260, 660);
    // The size is capped at the available screen less 40 by 60 pixels. For example, an available
    // 1280x720 caps it to 1240x660, while a larger screen keeps 1260x660.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 60));
    resize(size);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(u"Файлы прошлого месяца:"_s, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    auto* files = new QGridLayout;
    // Adds a caption, a path box and a browse button at the given grid row. Object names are built
    // from `name` with _E and _Btn. The pair is returned so that the constructor can keep both
    // widgets in members.
    const auto fileRow = [&](int row, const QString& caption, const QString& name) {
        auto* label = new QLabel(caption, this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name + u"_E"_s);
        label->setBuddy(edit);
        auto* button = new QToolButton(this);
        button->setObjectName(name + u"_Btn"_s);
        button->setText(u"..."_s);
        button->setToolTip(u"Выбрать файл"_s);
        files->addWidget(label, row, 0);
        files->addWidget(edit, row, 1);
        files->addWidget(button, row, 2);
        connect(button, &QToolButton::clicked, this, [this, edit] { browse(edit); });
        return std::pair{edit, button};
    };
    std::tie(PrevT1_E, PrevT1_Btn) =
        fileRow(0, u"сведения о плательщиках (файл I):"_s, u"PrevT1"_s);
    std::tie(PrevT2_E, PrevT2_Btn) =
        fileRow(1, u"сведения о начислениях (файл II):"_s, u"PrevT2"_s);
    std::tie(PrevT3_E, PrevT3_Btn) = fileRow(2, u"сведения о лицах (файл III):"_s, u"PrevT3"_s);
    files->setColumnStretch(1, 1);
    layout->addLayout(files);

    // The boxes start with the names proposedFiles makes; the operator can type over them or pick
    // files with the buttons.
    const std::array<QString, 3> proposed = proposedFiles(m_statement);
    PrevT1_E->setText(proposed[0]);
    PrevT2_E->setText(proposed[1]);
    PrevT3_E->setText(proposed[2]);

    auto* controls = new QHBoxLayout;
    Compare_BBtn = new QPushButton(u"Сравнить"_s, this);
    Compare_BBtn->setObjectName(u"Compare_BBtn"_s);
    Compare_BBtn->setDefault(true);
    controls->addWidget(Compare_BBtn);
    controls->addSpacing(24);
    // An empty box shows the placeholder and parses to no limit. Each edit refilters the list at
    // once through showFindings, which does nothing but clear the count until a comparison exists.
    const auto thresholdBox = [&](const QString& caption, const QString& name,
                                  const QString& unit) {
        auto* label = new QLabel(caption, this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMaximumWidth(90);
        edit->setPlaceholderText(u"все"_s);
        // A letter would make the threshold unreadable, and an unreadable threshold keeps
        // every change: refused as the program's other number boxes refuse it.
        CommonFnc::AttachKeyFilter(edit, CommonFnc::KeyFilter::Decimal);
        label->setBuddy(edit);
        controls->addWidget(label);
        controls->addWidget(edit);
        controls->addWidget(new QLabel(unit, this));
        connect(edit, &QLineEdit::textChanged, this, &TCompare_Form::showFindings);
        return edit;
    };
    Percent_E = thresholdBox(u"Показывать изменения более"_s, u"Percent_E"_s, u"%"_s);
    Amount_E = thresholdBox(u"  и более"_s, u"Amount_E"_s, u"руб."_s);
    controls->addStretch(1);
    layout->addLayout(controls);

    auto* status = new QHBoxLayout;
    Months_Label = new QLabel(this);
    Months_Label->setObjectName(u"Months_Label"_s);
    status->addWidget(Months_Label);
    status->addStretch(1);
    Count_Label = new QLabel(this);
    Count_Label->setObjectName(u"Count_Label"_s);
    status->addWidget(Count_Label);
    layout->addLayout(status);

    // The models and proxies are children of the window. The findings model is refilled on every
    // threshold change; the services model only after each comparison.
    m_findings = new Compare::FindingsModel(this);
    m_services = new Compare::ServicesModel(this);
    m_sortedFindings = sortedModel(this, m_findings);
    m_sortedServices = sortedModel(this, m_services);
    Lists_TC = new QTabWidget(this);
    Lists_TC->setObjectName(u"Lists_TC"_s);
    Changes_DBG = makeList(Lists_TC, u"Changes_DBG"_s, m_sortedFindings);
    Services_DBG = makeList(Lists_TC, u"Services_DBG"_s, m_sortedServices);
    // Unsorted, the lists keep the order of the comparison: by kind, then payer.
    Changes_DBG->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    Services_DBG->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // The name and the field take what the figures leave, so that then, now, the
    // difference and its percent stay in sight without scrolling sideways.
    for (int column : {2, 3})
        Changes_DBG->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    Services_DBG->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Lists_TC->addTab(Changes_DBG, u"Изменения по плательщикам"_s);
    Lists_TC->addTab(Services_DBG, u"Итоги по услугам"_s);
    layout->addWidget(Lists_TC, 1);
    // The index comes from the proxy. Changes_DBGActivated reads a role through it, and the proxy
    // passes that through to the source, so no mapping is done there.
    connect(Changes_DBG, &QTableView::activated, this, &TCompare_Form::Changes_DBGActivated);

    auto* bottom = new QHBoxLayout;
    Progress_Label = new QLabel(this);
    Progress_Label->setObjectName(u"Progress_Label"_s);
    bottom->addWidget(Progress_Label);
    Progress_PB = new QProgressBar(this);
    Progress_PB->setObjectName(u"Progress_PB"_s);
    // The progress callbacks in Compare_BBtnClick set the bar to stage + file - 1, with the
    // previous month at stage 0 and this month at stage 3. For example, this month's file 2 shows
    // 4 of 6.
    Progress_PB->setRange(0, 6);
    Progress_PB->setValue(0);
    Progress_PB->setTextVisible(false);
    Progress_PB->setMaximumWidth(200);
    bottom->addWidget(Progress_PB);
    bottom->addStretch(1);
    Print_BBtn = new QPushButton(u"Печать ..."_s, this);
    Print_BBtn->setObjectName(u"Print_BBtn"_s);
    // Printing is only possible once a comparison is held; setBusy turns the button on when one
    // is.
    Print_BBtn->setEnabled(false);
    Close_BBtn = new QPushButton(u"Закрыть"_s, this);
    Close_BBtn->setObjectName(u"Close_BBtn"_s);
    bottom->addWidget(Print_BBtn);
    bottom->addWidget(Close_BBtn);
    layout->addLayout(bottom);

    connect(Compare_BBtn, &QPushButton::clicked, this, &TCompare_Form::Compare_BBtnClick);
    connect(Print_BBtn, &QPushButton::clicked, this, &TCompare_Form::Print_BBtnClick);
    // Close goes through reject, which does nothing while a comparison runs.
    connect(Close_BBtn, &QPushButton::clicked, this, &TCompare_Form::reject);
}

TCompare_Form::~TCompare_Form() = default;

std::array<QString, 3> TCompare_Form::proposedFiles(const Statement& statement)
{
    // Where the load and the export of the exchange files look: the folder of this month's
    // files, else the program's files folder, which every run starts in and where last
    // month's export put its files.
    QString folder;
    try {
        folder = Exchange::proposedFolder(statement.currentPayersFile);
    } catch (const SysFolders::FolderError&) {
        // Without a documents folder the names stand alone and the dialog starts anywhere.
    }
    // The names are those of the month before the period: a March period proposes the February
    // files. cleanPath tidies separators and any "." or ".." parts.
    const Exchange::ExchangeFileNames names =
        Exchange::standardFileNames(folder, statement.organisation, statement.period.addMonths(-1));
    return {QDir::cleanPath(names.payers), QDir::cleanPath(names.charges),
            QDir::cleanPath(names.persons)};
}

// Points into the optional. The pointer is valid until the next successful comparison replaces it.
const Compare::Comparison* TCompare_Form::comparison() const
{
    return m_comparison ? &*m_comparison : nullptr;
}

// Both boxes are read afresh on each call. A box that parses to no number leaves that limit unset,
// and an unset limit filters nothing.
Compare::Threshold TCompare_Form::threshold() const
{
    return {Compare::Threshold::parsePercent(Percent_E->text()),
            Compare::Threshold::parseAmount(Amount_E->text())};
}

void TCompare_Form::browse(QLineEdit* edit)
{
    // The picker opens in the folder of the path already in the box. An empty box passes an empty
    // start folder.
    const QString start =
        edit->text().isEmpty() ? QString() : QFileInfo(edit->text()).absolutePath();
    const QString name = Dialogs::current().openFileName(
        u"Список файлов"_s, start, u"Текстовые файлы (*.txt);;Все файлы (*.*)"_s);
    // A cancelled picker returns an empty name, and the box keeps its text.
    if (name.isEmpty())
        return;
    edit->setText(name);
    // Files II and III of a month lie beside its file I under the same name but the prefix.
    if (edit == PrevT1_E) {
        const QFileInfo file(name);
        const QString base = file.fileName();
        // For example, "P1_X.txt" fills "P2_X.txt" and "P3_X.txt" in the same folder. left(1)
        // keeps the case of the first letter, so "p1_x.txt" gives "p2_x.txt". A name of exactly
        // "P1" is ignored.
        if (base.size() > 2 && base.startsWith(u"P1"_s, Qt::CaseInsensitive)) {
            PrevT2_E->setText(file.dir().filePath(base.left(1) + u'2' + base.mid(2)));
            PrevT3_E->setText(file.dir().filePath(base.left(1) + u'3' + base.mid(2)));
        }
    }
}

// Calls must pair: each true pushes an override cursor and each false pops one. Compare_BBtnClick
// therefore calls setBusy(false) once on both its failure and its success path. The threshold
// boxes stay enabled during a run; showFindings reads only m_comparison, which is replaced after
// the run.
void TCompare_Form::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget* w :
         std::initializer_list<QWidget*>{PrevT1_E, PrevT2_E, PrevT3_E, PrevT1_Btn, PrevT2_Btn,
                                         PrevT3_Btn, Compare_BBtn, Close_BBtn})
        w->setEnabled(!busy);
    Print_BBtn->setEnabled(!busy && m_comparison.has_value());
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TCompare_Form::Compare_BBtnClick()
{
    // Guards against a second run started while one is in progress.
    if (m_busy)
        return;
    const std::array<QString, 3> paths = {PrevT1_E->text().trimmed(), PrevT2_E->text().trimmed(),
                                          PrevT3_E->text().trimmed()};
    // Only emptiness is checked here. Each path is trimmed, so a box holding only spaces counts as
    // empty.
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            Dialogs::current().error(u"Должны быть указаны пути ко всем трем файлам."_s);
            return;
        }
    }
    setBusy(true);
    Progress_PB->setValue(0);
    Progress_Label->setText(u"Чтение файлов прошлого месяца ..."_s);

    // The run fills both locals by reference; they are read only after BackgroundRun::run returns.
    std::optional<Compare::Comparison> result;
    QString failure;
    const bool ran = BackgroundRun::run(
        m_db,
        [&](Database& own) {
            // Builds a ReadProgress whose linesRead callback sends the bar position and line count
            // to the form through BackgroundRun::post, rather than setting the widgets in the
            // callback. `stage` is the bar offset of the month's first file.
            const auto progress = [this](int stage, const QString& what) {
                Compare::ReadProgress told;
                told.linesRead = [this, stage, what](int file, qint64 lines) {
                    BackgroundRun::post(this, [stage, what, file, lines](TCompare_Form& form) {
                        // For example, stage 0 with file 3 gives 2, and stage 3 with file 1 gives
                        // 3.
                        form.Progress_PB->setValue(stage + file - 1);
                        form.Progress_Label->setText(what + u" прочитано строк: "_s +
                                                     QString::number(lines));
                    });
                };
                return told;
            };
            Compare::MonthPair months;
            // Each step writes `failure` and ends the run on its first false. `result` then stays
            // empty, so the check after the run shows that text.
            if (!months.open(&failure) ||
                !months.readFiles(Compare::Month::Previous, paths, progress(0, u"Прошлый месяц:"_s),
                                  &failure) ||
                !months.readWorking(own, progress(3, u"Этот месяц:"_s), &failure))
                return;
            // The service names come from the working database and label the services in findings
            // and summaries.
            result = Compare::compare(months, Compare::serviceNames(own), &failure);
            if (!result)
                return;
            // The working statement is the month being prepared, whatever its records say.
            result->currentMonth = m_statement.period;
            // A null organisation in the statement keeps the one the comparison took from the
            // month stamps.
            if (!m_statement.organisation.isNull())
                result->organisation = m_statement.organisation;
        },
        &failure);
    // The bar tells a comparison running, not one done: the list shows that.
    Progress_PB->setValue(0);
    Progress_Label->clear();
    // The same `failure` string is given to the run and to each step, so whichever stopped
    // supplies the message.
    if (!ran || !result) {
        setBusy(false);
        Dialogs::current().error(failure);
        return;
    }
    // The findings model is given pointers from kept(), so it is emptied before m_comparison is
    // replaced and the old findings are destroyed.
    m_findings->setFindings({});
    m_comparison = std::move(result);
    m_services->setServices(m_comparison->services);
    Months_Label->setText(u"Прошлый месяц: "_s + Format::monthYear(m_comparison->previousMonth) +
                          u"    этот месяц: "_s + Format::monthYear(m_comparison->currentMonth));
    // Fills the list with the threshold already in the boxes; then setBusy(false) re-enables
    // Print, now that a comparison is held.
    showFindings();
    setBusy(false);
    Changes_DBG->setFocus();
}

void TCompare_Form::showFindings()
{
    if (!m_comparison) {
        Count_Label->clear();
        return;
    }
    const Compare::Threshold limit = threshold();
    m_findings->setFindings(m_comparison->kept(limit));
    // Shows the kept count against all findings, including line problems and payers that were
    // added or gone.
    Count_Label->setText(u"изменений: "_s + QString::number(m_findings->rowCount()) + u" из "_s +
                         QString::number(m_comparison->findings.size()));
    for (QTableView* view : {Changes_DBG, Services_DBG})
        view->resizeColumnsToContents();
    // Selects the first row in the operator's sort, so that the list has a current row after each
    // refilter.
    if (m_sortedFindings->rowCount() > 0)
        Changes_DBG->setCurrentIndex(m_sortedFindings->index(0, 0));
}

void TCompare_Form::Changes_DBGActivated(const QModelIndex& index)
{
    // PayerNumberRole gives the payer's number in this month's file I. Comparer stores 0 for
    // payers read from the previous month.
    const qint64 number = index.data(Compare::PayerNumberRole).toLongLong();
    if (number <= 0) {
        // A payer of the previous month only, or a line of a file: nothing to open.
        QApplication::beep();
        return;
    }
    // File 1 because the number refers to file I.
    Q_EMIT recordRequested(1, number);
}

void TCompare_Form::Print_BBtnClick()
{
    if (!m_comparison || m_busy)
        return;
    // `rows` are pointers into m_comparison's findings, and `comparison` is a reference to it.
    // Both stay valid only while m_comparison is not replaced.
    const Compare::Comparison& comparison = *m_comparison;
    const Compare::Threshold limit = threshold();
    const QString organisation = m_statement.organisationName;
    // The changes as the list shows them: filtered and in the operator's sort.
    std::vector<const Compare::Finding*> rows;
    rows.reserve(size_t(m_sortedFindings->rowCount()));
    // Each proxy row is mapped to its source row; for example, sorted row 0 may be source row 5,
    // which gives finding(5).
    for (int row = 0; row < m_sortedFindings->rowCount(); ++row)
        rows.push_back(m_findings->finding(
            m_sortedFindings->mapToSource(m_sortedFindings->index(row, 0)).row()));
    QString error;
    // The report is rebuilt inside the lambda with whatever options the preview passes. The error
    // dialog appears only when showPreparing returns false with a non-empty message; a false
    // result with an empty message is left silent.
    if (!TPreview_Form::showPreparing(
            Compare::CompareReport::title(),
            [&comparison, limit, organisation, rows](const Report::PrepareOptions& options,
                                                     QString*) -> std::optional<Report::Prepared> {
                const Compare::CompareReport report(comparison, limit, organisation, rows);
                return report.prepare(options);
            },
            this, &error) &&
        !error.isEmpty())
        Dialogs::current().error(error);
}

// Refused while busy, as is reject below, so neither the title bar nor Escape nor Close ends the
// window before setBusy(false).
void TCompare_Form::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TCompare_Form::reject()
{
    if (!m_busy)
        QDialog::reject();
}
