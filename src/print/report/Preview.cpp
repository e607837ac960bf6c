/*
 * A modal dialog that shows a report one page at a time at a chosen zoom, and can print it or save
 * it as PDF. Pages come from the in-memory report, or from a PageStore that a worker thread fills
 * while showPreparing() lays the report out. Preparing, printing and writing each run through
 * startJob() on a QThread of their own. The thread and the window share a JobState whose atomics
 * updateProgress() polls every 100 ms, and Worker_Finished() collects the outcome on the window
 * thread. Closing while a job runs turns into a stop request, and the close happens once the
 * thread has ended.
 */
#include "Preview.h"

#include "Dialogs.h"
#include "PagePrinting.h"
#include "PageStore.h"
#include "ReportPainter.h"
#include "ReportPrinter.h"
#include "SysFolders.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <atomic>
#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

namespace Report {

/// One page on a grey desk, at the preview's zoom.
class PageView final : public QWidget
{
public:
    // The grey Window colour, filled automatically, paints the margins around the sheet and
    // whatever the scroll area shows beyond it.
    explicit PageView(QWidget* parent)
        : QWidget(parent)
    {
        setAutoFillBackground(true);
        QPalette desk = palette();
        desk.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        setPalette(desk);
    }

    // Sizes the widget to the page at the current scale plus a Desk margin on each side, so the
    // scroll area can scroll over it. A null page leaves only the margins, 24 by 24 pixels. Only
    // the pointer is kept, so the page must outlive the view's use of it.
    void show(const Page* page, double zoom)
    {
        m_page = page;
        m_zoom = zoom;
        const QSizeF size = page ? page->size * scale() : QSizeF(0, 0);
        setFixedSize(int(size.width()) + 2 * Desk, int(size.height()) + 2 * Desk);
        update();
    }

    // Margin in screen pixels between the widget's edge and the sheet, on every side.
    static constexpr int Desk = 12;

    /// Screen pixels per report pixel: the zoom on the screen's own resolution, so that
    /// 100 % is the page's real size.
    double scale() const { return m_zoom * logicalDpiX() / PixelsPerInch; }

protected:
    // Paints a dark shadow offset by 3 pixels, then the white sheet over it. It then moves the
    // origin to the sheet's corner, so paintPage draws in the sheet's own coordinates at the
    // screen scale.
    void paintEvent(QPaintEvent*) override
    {
        if (!m_page)
            return;
        QPainter painter(this);
        const QRectF sheet(QPointF(Desk, Desk), m_page->size * scale());
        painter.fillRect(sheet.translated(3, 3), QColor(0x50, 0x50, 0x50));
        painter.fillRect(sheet, Qt::white);
        painter.translate(sheet.topLeft());
        paintPage(painter, *m_page, scale());
    }

private:
    const Page* m_page = nullptr;
    double m_zoom = 1;
};

} // namespace Report

namespace {

// The steps that + and − move through. setZoom also clamps any zoom to the first and last of them,
// including one computed by fitting the width, so the range is 25 % to 400 %.
constexpr std::array<double, 9> ZoomSteps = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

// Icon buttons take no focus, so a click leaves keyboard focus where it was.
QToolButton* toolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                        const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Text buttons are bold and at least 28 pixels wide, so a one-character caption such as + still
// gives a usable target.
QToolButton* textToolButton(QWidget* parent, const char* name, const QString& text,
                            const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    button->setMinimumWidth(28);
    return button;
}

} // namespace

// Builds the tool row, the page view inside a scroll area and a hidden progress panel, wires the
// buttons and shortcuts, sizes the window and shows the first page.
TPreview_Form::TPreview_Form(Report::Prepared report, QWidget* parent)
    : QDialog(parent)
    , m_report(std::move(report))
{
    setObjectName(u"Preview_Form"_s);
    setWindowTitle(u"Предварительный просмотр: "_s + m_report.title);
    // Counted once here. During preparation the report starts empty, and updateProgress raises
    // this count as the store fills.
    m_pageCount = m_report.pages.size();
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    ZoomOut_BBtn = textToolButton(this, "ZoomOut_BBtn", u"−"_s, u"Уменьшить (Ctrl+-)"_s);
    Zoom_Label = new QLabel(this);
    Zoom_Label->setObjectName(u"Zoom_Label"_s);
    Zoom_Label->setAlignment(Qt::AlignCenter);
    // Room for the widest zoom caption, so the label does not resize between 25 % and 400 %.
    Zoom_Label->setMinimumWidth(Zoom_Label->fontMetrics().horizontalAdvance(u"400 %"_s) + 8);
    ZoomIn_BBtn = textToolButton(this, "ZoomIn_BBtn", u"+"_s, u"Увеличить (Ctrl++)"_s);
    FitWidth_BBtn = textToolButton(this, "FitWidth_BBtn", u"По ширине"_s, u"По ширине страницы"_s);
    // textToolButton made this caption bold; this one keeps the dialog's normal font.
    FitWidth_BBtn->setFont(font());
    FirstPage_BBtn = toolButton(this, "FirstPage_BBtn", QStyle::SP_MediaSkipBackward,
                                u"Первая страница (Home)"_s);
    PriorPage_BBtn = toolButton(this, "PriorPage_BBtn", QStyle::SP_MediaSeekBackward,
                                u"Предыдущая страница (PgUp)"_s);
    Page_Label = new QLabel(this);
    Page_Label->setObjectName(u"Page_Label"_s);
    Page_Label->setAlignment(Qt::AlignCenter);
    NextPage_BBtn = toolButton(this, "NextPage_BBtn", QStyle::SP_MediaSeekForward,
                               u"Следующая страница (PgDn)"_s);
    LastPage_BBtn = toolButton(this, "LastPage_BBtn", QStyle::SP_MediaSkipForward,
                               u"Последняя страница (End)"_s);
    Print_BBtn = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                 u" Печать"_s, this);
    Print_BBtn->setObjectName(u"Print_BBtn"_s);
    Print_BBtn->setToolTip(u"Печать на принтере по умолчанию (Ctrl+P)"_s);
    SavePdf_BBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton),
                                   u" Сохранить в PDF"_s, this);
    SavePdf_BBtn->setObjectName(u"SavePdf_BBtn"_s);
    SavePdf_BBtn->setToolTip(u"Сохранить документ в файл PDF (Ctrl+S)"_s);
    Close_BBtn =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), u" Закрыть"_s, this);
    Close_BBtn->setObjectName(u"Close_BBtn"_s);
    Close_BBtn->setToolTip(u"Закрыть (Esc)"_s);
    // With auto-default off, none of these buttons becomes the default when it gets focus, so
    // pressing Enter does not print, save or close.
    for (QPushButton* button : {Print_BBtn, SavePdf_BBtn, Close_BBtn})
        button->setAutoDefault(false);

    // The tool row never squeezes a caption: what the page label may grow to while the
    // report is prepared ("Страница 1 из 250 (подготовка ...)") is room kept from the start.
    Page_Label->setMinimumWidth(
        Page_Label->fontMetrics().horizontalAdvance(u"Страница 88888 из 88888 (подготовка ...)"_s) +
        8);
    // Each button's minimum is pinned to its size hint, so narrowing the window cannot squeeze its
    // caption.
    for (QWidget* tool : std::initializer_list<QWidget*>{
             ZoomOut_BBtn, ZoomIn_BBtn, FitWidth_BBtn, FirstPage_BBtn, PriorPage_BBtn,
             NextPage_BBtn, LastPage_BBtn, Print_BBtn, SavePdf_BBtn, Close_BBtn})
        tool->setMinimumWidth(tool->sizeHint().width());

    auto* tools = new QHBoxLayout;
    tools->addWidget(ZoomOut_BBtn);
    tools->addWidget(Zoom_Label);
    tools->addWidget(ZoomIn_BBtn);
    tools->addWidget(FitWidth_BBtn);
    tools->addSpacing(16);
    tools->addWidget(FirstPage_BBtn);
    tools->addWidget(PriorPage_BBtn);
    tools->addWidget(Page_Label);
    tools->addWidget(NextPage_BBtn);
    tools->addWidget(LastPage_BBtn);
    tools->addStretch();
    tools->addWidget(Print_BBtn);
    tools->addWidget(SavePdf_BBtn);
    tools->addWidget(Close_BBtn);

    Page_SB = new QScrollArea(this);
    Page_SB->setObjectName(u"Page_SB"_s);
    // A page narrower than the view sits centred, and a taller one starts at its top and scrolls
    // down.
    Page_SB->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Page_SB->setBackgroundRole(QPalette::Dark);
    Page_View = new Report::PageView(Page_SB);
    Page_View->setObjectName(u"Page_View"_s);
    Page_SB->setWidget(Page_View);

    // Shown while work runs: what it has done of what is known, and the means to stop it.
    Progress_Panel = new QWidget(this);
    Progress_Panel->setObjectName(u"Progress_Panel"_s);
    Progress_Label = new QLabel(Progress_Panel);
    Progress_Label->setObjectName(u"Progress_Label"_s);
    Progress_PB = new QProgressBar(Progress_Panel);
    Progress_PB->setObjectName(u"Progress_PB"_s);
    Progress_PB->setTextVisible(false);
    Stop_BBtn = new QPushButton(style()->standardIcon(QStyle::SP_BrowserStop), u" Остановить"_s,
                                Progress_Panel);
    Stop_BBtn->setObjectName(u"Stop_BBtn"_s);
    Stop_BBtn->setAutoDefault(false);
    Stop_BBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sized for the longest writing caption, so the label keeps its width while the numbers grow.
    Progress_Label->setMinimumWidth(Progress_Label->fontMetrics().horizontalAdvance(
                                        u"Запись в файл PDF: страница 888888 из 888888"_s) +
                                    8);
    auto* progress = new QHBoxLayout(Progress_Panel);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->addWidget(Progress_Label);
    progress->addWidget(Progress_PB, 1);
    progress->addWidget(Stop_BBtn);
    Progress_Panel->hide();
    // Started in startJob and stopped in Worker_Finished. It reads the job's counters every 100 ms
    // while a thread runs.
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(100);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(Page_SB, 1);
    layout->addWidget(Progress_Panel);

    connect(ZoomIn_BBtn, &QToolButton::clicked, this, &TPreview_Form::zoomIn);
    connect(ZoomOut_BBtn, &QToolButton::clicked, this, &TPreview_Form::zoomOut);
    connect(FitWidth_BBtn, &QToolButton::clicked, this, &TPreview_Form::fitWidth);
    connect(FirstPage_BBtn, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(PriorPage_BBtn, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(NextPage_BBtn, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(LastPage_BBtn, &QToolButton::clicked, this, [this] { showPage(int(pageCount()) - 1); });
    connect(Print_BBtn, &QPushButton::clicked, this, &TPreview_Form::Print_BBtnClick);
    connect(SavePdf_BBtn, &QPushButton::clicked, this, &TPreview_Form::SavePdf_BBtnClick);
    connect(Close_BBtn, &QPushButton::clicked, this, &TPreview_Form::reject);
    connect(Stop_BBtn, &QPushButton::clicked, this, &TPreview_Form::stopJob);
    connect(m_progressTimer, &QTimer::timeout, this, &TPreview_Form::updateProgress);

    // The scroll area would take PgUp/PgDn for scrolling; in a preview they turn pages.
    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* sc = new QShortcut(keys, this);
        // A window shortcut fires whichever child widget of the dialog has focus.
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_PageUp), [this] { showPage(m_page - 1); });
    shortcut(QKeySequence(Qt::Key_PageDown), [this] { showPage(m_page + 1); });
    shortcut(QKeySequence(Qt::Key_Home), [this] { showPage(0); });
    shortcut(QKeySequence(Qt::Key_End), [this] { showPage(int(pageCount()) - 1); });
    shortcut(QKeySequence::Print, [this] { Print_BBtnClick(); });
    shortcut(QKeySequence::Save, [this] { SavePdf_BBtnClick(); });
    shortcut(QKeySequence::ZoomIn, [this] { zoomIn(); });
    // A second binding for zoom in on the = key, since + often needs Shift.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { zoomIn(); });
    shortcut(QKeySequence::ZoomOut, [this] { zoomOut(); });

    // A whole A4 width at 100 % where the screen allows it, and a laptop screen's height;
    // the window maximises for more.
    QSize size(int(Report::a4Page().width()) + 2 * Report::PageView::Desk + 48, 640);
    // Kept within the primary screen's free area, less room for the frame. Without a screen, the
    // nominal size stands.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        size = size.boundedTo(QSize(room.width() - 40, room.height() - 60));
    }
    resize(size);
    // With no pages yet, this shows an empty desk and "page 0 of 0".
    showPage(0);
}

/// What the window and the thread doing its work share: written by the thread, read by
/// the window while it runs and after it has ended.
struct TPreview_Form::JobState
{
    // Set by the window to ask the work to stop, and never cleared: each job gets a new JobState.
    std::atomic<bool> stop{false};
    // Progress counters written on the worker thread and read by the window's timer while the
    // thread runs, hence atomic.
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    // The outcome, read once the thread has ended.
    bool ok = true;
    // ok starts true, so only work that fails has to set it. The print job never sets it and
    // reports through outcome instead.
    QString error;
    QString title;
    Report::PrintOutcome outcome;
};

TPreview_Form::~TPreview_Form()
{
    // A window closes only once its work has stopped; a window destroyed while it runs
    // (its parent went) still waits for it.
    if (m_worker) {
        m_job->stop = true;
        // stop is set before waiting, so work that checks the flag can end early rather than
        // finish every page.
        m_worker->wait();
    }
}

qsizetype TPreview_Form::pageCount() const
{
    return m_pageCount;
}

// An index out of range yields an empty Page. Otherwise the page is read from the store while one
// exists, else from the in-memory list. The page is returned by value.
Report::Page TPreview_Form::page(qsizetype index) const
{
    if (index < 0 || index >= m_pageCount)
        return {};
    if (m_store)
        return m_store->page(index);
    return m_report.pages.at(index);
}

void TPreview_Form::showPage(int page)
{
    const int last = int(m_pageCount) - 1;
    // Clamps the request, so Prior on the first page or Next on the last does nothing harmful.
    // With 5 pages a request for 7 shows index 4. With no pages m_page becomes 0.
    m_page = qBound(0, page, qMax(0, last));
    // The page is kept in the m_shown member, so the pointer handed to the view stays valid until
    // the next showPage.
    m_shown = this->page(m_page);
    Page_View->show(m_pageCount == 0 ? nullptr : &m_shown, m_zoom);
    Page_SB->verticalScrollBar()->setValue(0);
    updateControls();
}

// Clamps the zoom and shows the same m_shown at the new scale, without fetching the page again.
// For example, a fitted zoom of 5.2 becomes 4.0.
void TPreview_Form::setZoom(double zoom)
{
    m_zoom = qBound(ZoomSteps.front(), zoom, ZoomSteps.back());
    Page_View->show(m_pageCount == 0 ? nullptr : &m_shown, m_zoom);
    updateControls();
}

// Takes the first step above the current zoom by more than 0.001, so a fitted zoom between steps
// moves to the next step: 0.9 goes to 1.0, and 1.0 goes to 1.25 rather than to itself. At 4.0 no
// step is higher, and the zoom stays.
void TPreview_Form::zoomIn()
{
    for (double step : ZoomSteps) {
        if (step > m_zoom + 0.001) {
            setZoom(step);
            return;
        }
    }
}

// Walks the steps from the top down to the first one below the current zoom: 0.9 goes to 0.75. At
// 0.25 nothing happens.
void TPreview_Form::zoomOut()
{
    for (auto step = ZoomSteps.rbegin(); step != ZoomSteps.rend(); ++step) {
        if (*step < m_zoom - 0.001) {
            setZoom(*step);
            return;
        }
    }
}

void TPreview_Form::fitWidth()
{
    // Uses the shown page's width in report pixels, or the A4 width when there is no page or it
    // has no size.
    const double width = m_pageCount == 0 || m_shown.size.isEmpty() ? Report::a4Page().width()
                                                                    : m_shown.size.width();
    // A whole page at that width is taller than the view, so the vertical scroll bar
    // takes its share of the width too.
    const int room = Page_SB->contentsRect().width() -
                     Page_SB->verticalScrollBar()->sizeHint().width() - 2 * Report::PageView::Desk -
                     2;
    // Divides the room by the page's width in screen pixels at 100 %. For example, a page 800
    // screen pixels wide with 1000 pixels of room gives a zoom of 1.25.
    setZoom(room / (width * Page_View->logicalDpiX() / Report::PixelsPerInch));
}

// Needs no job to be running, since m_worker and m_job are replaced. The thread's lambda holds its
// own shared_ptr to the JobState, so the state lives as long as the work does. The first
// updateProgress call shows the panel at once instead of after the first 100 ms tick.
void TPreview_Form::startJob(Task task, std::function<void(JobState&)> work)
{
    m_task = task;
    m_job = std::make_shared<JobState>();
    m_worker = QThread::create([job = m_job, work = std::move(work)] { work(*job); });
    // Queued: the window learns of the end between its own messages.
    connect(m_worker, &QThread::finished, this, &TPreview_Form::Worker_Finished,
            Qt::QueuedConnection);
    m_worker->start();
    m_progressTimer->start();
    updateControls();
    updateProgress();
}

// Only raises the flag. The work decides when to return, and Worker_Finished does the rest.
void TPreview_Form::stopJob()
{
    if (!m_job || m_task == Task::None)
        return;
    m_job->stop = true;
    updateProgress();
}

void TPreview_Form::Worker_Finished()
{
    if (!m_worker)
        return;
    // wait() ensures the thread has fully returned before its QThread object is deleted.
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    m_progressTimer->stop();
    const Task ended = m_task;
    // Called once with the ended task, so a preparation takes in the store's final page count, and
    // once more with None to hide the panel.
    updateProgress();
    m_task = Task::None;
    updateProgress();
    // A prepared report may bring a title of its own, which replaces the one the window opened
    // with.
    if (ended == Task::Preparing && m_job->ok && !m_job->title.isEmpty()) {
        m_report.title = m_job->title;
        setWindowTitle(u"Предварительный просмотр: "_s + m_report.title);
    }
    // A report that could not be prepared is not shown: its caller says why.
    const bool failed = ended == Task::Preparing && !m_job->ok;
    if (failed)
        m_preparationError = m_job->error;
    updateControls();
    Q_EMIT jobFinished();
    // The flag is cleared before closing. The base reject is called because this reject would only
    // stop work, and none is running any more.
    if (m_closeWhenStopped || failed) {
        m_closeWhenStopped = false;
        QDialog::reject();
    }
}

// Runs a local event loop until jobFinished, so the window keeps painting and its progress and
// Stop button keep working while the caller waits. With no thread running, it returns at once.
void TPreview_Form::waitForJob()
{
    if (!m_worker)
        return;
    QEventLoop loop;
    connect(this, &TPreview_Form::jobFinished, &loop, &QEventLoop::quit);
    loop.exec();
}

// Escape and the Close button come here, and so does the title bar through closeEvent. While busy,
// the request becomes a stop, and Worker_Finished closes the dialog afterwards.
void TPreview_Form::reject()
{
    if (isBusy()) {
        m_closeWhenStopped = true;
        stopJob();
        return;
    }
    QDialog::reject();
}

void TPreview_Form::closeEvent(QCloseEvent* event)
{
    // The event is ignored, so the window stays open until the work has stopped.
    if (isBusy()) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

void TPreview_Form::updateProgress()
{
    if (m_task == Task::None || !m_job) {
        Progress_Panel->hide();
        return;
    }
    if (m_task == Task::Preparing) {
        // The pages laid out so far: the first shows at once, the rest are counted.
        const qsizetype ready = m_store->count();
        if (ready != m_pageCount) {
            const bool first = m_pageCount == 0;
            m_pageCount = ready;
            if (first)
                showPage(0);
            else
                updateControls();
        }
    }
    // Each counter is read once, so the caption and the bar show the same numbers.
    const qint64 done = m_job->done;
    const qint64 total = m_job->total;
    QString text;
    switch (m_task) {
    case Task::Preparing:
        text = u"Подготовка документа: страниц %1"_s.arg(m_pageCount);
        break;
    case Task::Writing:
        text = u"Запись в файл PDF: страница %1 из %2"_s.arg(done).arg(total);
        break;
    case Task::Printing:
        text = u"Печать: страница %1 из %2"_s.arg(done).arg(total);
        break;
    case Task::None:
        break;
    }
    // Once a stop is asked for, this caption replaces the task's caption until the thread ends.
    if (m_job->stop)
        text = u"Остановка ..."_s;
    Progress_Label->setText(text);
    // A preparation knows only what it has done; the others know the whole.
    Progress_PB->setVisible(m_task != Task::Preparing);
    // At least 1, so a total still 0 before the worker sets it does not give the 0-to-0 range that
    // QProgressBar shows as busy.
    Progress_PB->setRange(0, int(qMax<qint64>(1, total)));
    Progress_PB->setValue(int(done));
    Stop_BBtn->setEnabled(!m_job->stop);
    Progress_Panel->show();
}

// The count is fixed when this is called, so pages a store gains later are not part of the job.
// The in-memory list is captured by value, so the worker reads its own copy.
Report::PageSource TPreview_Form::pageSource() const
{
    Report::PageSource source;
    source.title = m_report.title;
    source.count = m_pageCount;
    // The window outlives the work (it waits for it), and pages held in memory are not
    // changed while it runs.
    if (m_store) {
        const Report::PageStore* store = m_store.get();
        source.page = [store](qsizetype index) {
            return store->page(index);
        };
    } else {
        source.page = [pages = m_report.pages](qsizetype index) {
            return pages.at(index);
        };
    }
    return source;
}

// Opens an empty preview and lays the report out on the worker thread, storing each page as it
// comes, so the first page can be viewed before the rest are ready. exec() blocks until the dialog
// closes, and a failed preparation closes it from Worker_Finished. Only a failed preparation
// returns false with its error: a page that could not be stored, or prepare returning no report.
bool TPreview_Form::showPreparing(const QString& title, const Preparation& prepare, QWidget* parent,
                                  QString* error)
{
    Report::Prepared empty;
    empty.title = title;
    TPreview_Form form(std::move(empty), parent);
    form.m_store = std::make_unique<Report::PageStore>();
    form.startJob(Task::Preparing, [prepare, store = form.m_store.get()](JobState& job) {
        bool lost = false;
        Report::PrepareOptions options;
        options.keepPages = false;
        // Runs on the worker thread for each finished page. After a failed append, lost stays
        // true, and cancelled then asks prepare to stop.
        options.pageReady = [&](const Report::Page& page) {
            lost = lost || !store->append(page);
            job.done = store->count();
        };
        options.cancelled = [&] {
            return job.stop || lost;
        };
        QString failure;
        const std::optional<Report::Prepared> report = prepare(options, &failure);
        // A lost page takes precedence over whatever prepare returned, since the store no longer
        // holds the whole document.
        if (lost) {
            job.ok = false;
            job.error = u"Не удалось сохранить страницы документа во временный файл: "_s +
                        store->errorString();
        } else if (!report) {
            job.ok = false;
            job.error = failure;
        } else {
            job.title = report->title;
        }
    });
    // Run before exec, so the page label already carries the preparation note when the dialog
    // first appears.
    form.updateControls();
    form.exec();
    if (!form.m_preparationError)
        return true;
    if (error)
        *error = *form.m_preparationError;
    return false;
}

void TPreview_Form::updateControls()
{
    const int count = int(m_pageCount);
    // The page number is 1-based, and 0 when there are no pages. With 1 page, Next and Last stay
    // disabled, since 0 < 0 is false.
    QString pages = u"Страница %1 из %2"_s.arg(count == 0 ? 0 : m_page + 1).arg(count);
    if (isPreparing())
        pages += u" (подготовка ...)"_s;
    Page_Label->setText(pages);
    Zoom_Label->setText(u"%1 %"_s.arg(qRound(m_zoom * 100)));
    FirstPage_BBtn->setEnabled(m_page > 0);
    PriorPage_BBtn->setEnabled(m_page > 0);
    NextPage_BBtn->setEnabled(m_page < count - 1);
    LastPage_BBtn->setEnabled(m_page < count - 1);
    // The 0.001 tolerance keeps a zoom that is only nearly at a limit from leaving a button
    // enabled that would do nothing.
    ZoomIn_BBtn->setEnabled(m_zoom < ZoomSteps.back() - 0.001);
    ZoomOut_BBtn->setEnabled(m_zoom > ZoomSteps.front() + 0.001);
    Print_BBtn->setEnabled(count > 0 && !isBusy());
    SavePdf_BBtn->setEnabled(count > 0 && !isBusy());
}

void TPreview_Form::Print_BBtnClick()
{
    if (m_pageCount == 0 || isBusy())
        return;
    // Asked here: the printer system is the window thread's.
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    // Prints from a snapshot of the pages on the worker thread, then waits in a local loop. A
    // stopped print reports nothing, and any other ending is reported by tellOutcome.
    startJob(Task::Printing, [source = pageSource(), printer](JobState& job) {
        job.total = source.count;
        Report::PageJobControl control;
        control.progress = [&job](qsizetype done, qsizetype) {
            job.done = done;
        };
        control.stopped = [&job] {
            return bool(job.stop);
        };
        job.outcome = Report::printPages(source, printer, control);
    });
    waitForJob();
    if (m_job->stop)
        return;
    Report::tellOutcome(m_job->outcome);
}

void TPreview_Form::SavePdf_BBtnClick()
{
    if (m_pageCount == 0 || isBusy())
        return;
    // Proposes a dated name in the files folder, or the bare name when that folder cannot be had.
    QString proposed;
    try {
        proposed = SysFolders::FilesFolder() +
                   Report::documentFileName(m_report.title, QDateTime::currentDateTime());
    } catch (const SysFolders::FolderError&) {
        proposed = Report::documentFileName(m_report.title, QDateTime::currentDateTime());
    }
    QString path = Dialogs::current().saveFileName(u"Сохранить как PDF"_s, proposed,
                                                   u"Документы PDF (*.pdf);;Все файлы (*.*)"_s);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // The dialog asked about the name it was given; a name it gets here is asked about here.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += u".pdf"_s;
        // Declining to replace the file abandons the save.
        if (QFileInfo::exists(path) &&
            !Dialogs::current().question(u"Файл с именем:\r\n"_s + path +
                                         u"\r\nуже существует. Заменить его?"_s))
            return;
    }
    startJob(Task::Writing, [source = pageSource(), path](JobState& job) {
        job.total = source.count;
        Report::PageJobControl control;
        control.progress = [&job](qsizetype done, qsizetype) {
            job.done = done;
        };
        control.stopped = [&job] {
            return bool(job.stop);
        };
        // Writing reports failure through ok and the error text, which are read after waitForJob
        // returns.
        job.ok = Report::writePdfPages(source, path, control, &job.error);
    });
    waitForJob();
    // Stopped, the file is as it was and the operator knows why.
    if (m_job->stop && !m_job->ok)
        return;
    if (!m_job->ok) {
        Dialogs::current().error(m_job->error);
        return;
    }
    Dialogs::current().notice(u"Документ сохранен в файл:\r\n"_s + path);
}
