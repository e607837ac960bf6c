#pragma once

#include "ReportEngine.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QThread;
class QTimer;
class QToolButton;
class QPushButton;

namespace Report {
class PageStore;
class PageView;
struct PageSource;
} // namespace Report

/// The preview of a report: one page at a time, zoom, print on the default printer, save
/// as PDF, close. PgUp/PgDn turn pages, Ctrl+P prints, Esc closes. Preparing a long
/// report, printing and writing the PDF run on a thread of their own, with their progress
/// and a Stop button, while the window keeps turning pages; closing stops them first.
class TPreview_Form : public QDialog
{
    Q_OBJECT

public:
    TPreview_Form(Report::Prepared report, QWidget* parent = nullptr);
    ~TPreview_Form() override;

    /// The report as it was given. A preview that prepared its report (showPreparing())
    /// keeps its pages on disk: its report() holds the title only, see page().
    const Report::Prepared& report() const { return m_report; }
    qsizetype pageCount() const;
    /// The page `index` (0 for the first); an empty page outside the document.
    Report::Page page(qsizetype index) const;
    int currentPage() const { return m_page; }
    /// Report pixels to screen pixels; 1.0 is 100 %.
    double zoom() const { return m_zoom; }

    /// Lays a report out: its pages as they are ready go to `options.pageReady` (which
    /// keeps them), and it stops when `options.cancelled` says so. Null with `error` when
    /// it cannot be prepared. It runs on a thread of its own: whatever it reads, it reads
    /// through a connection it opens there.
    using Preparation = std::function<std::optional<Report::Prepared>(
        const Report::PrepareOptions& options, QString* error)>;
    /// Opens the preview at once and fills it while the report is prepared: the first page
    /// shows as soon as it is laid out, printing and saving wait for the last, and closing
    /// the preview stops the preparation. False with `error` when preparing failed.
    static bool showPreparing(const QString& title, const Preparation& prepare, QWidget* parent,
                              QString* error);
    /// The pages are still being laid out.
    bool isPreparing() const { return m_task == Task::Preparing; }
    /// Preparing, printing or writing a PDF is under way.
    bool isBusy() const { return m_task != Task::None; }
    /// Asks the work under way to stop; it stops after the row or page in hand.
    void stopJob();

    void showPage(int page);
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void fitWidth();
    /// Print and save return when the document is out, or stopped; the window keeps
    /// painting meanwhile.
    void Print_BBtnClick();
    void SavePdf_BBtnClick();

    /// While work is under way closing stops it and closes once it has stopped.
    void reject() override;

Q_SIGNALS:
    /// The work under way ended, done or stopped.
    void jobFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Task
    {
        None,
        Preparing,
        Writing,
        Printing,
    };
    struct JobState;

    void updateControls();
    void updateProgress();
    void startJob(Task task, std::function<void(JobState&)> work);
    void Worker_Finished();
    /// Runs the window's messages until the work under way has ended.
    void waitForJob();
    Report::PageSource pageSource() const;

    Report::Prepared m_report;
    std::unique_ptr<Report::PageStore> m_store;
    qsizetype m_pageCount = 0;
    Report::Page m_shown;
    int m_page = 0;
    double m_zoom = 1.0;

    Task m_task = Task::None;
    std::shared_ptr<JobState> m_job;
    QThread* m_worker = nullptr;
    QTimer* m_progressTimer = nullptr;
    bool m_closeWhenStopped = false;
    /// Why the report could not be prepared (showPreparing()).
    std::optional<QString> m_preparationError;

    QToolButton* ZoomIn_BBtn;
    QToolButton* ZoomOut_BBtn;
    QToolButton* FitWidth_BBtn;
    QLabel* Zoom_Label;
    QToolButton* FirstPage_BBtn;
    QToolButton* PriorPage_BBtn;
    QToolButton* NextPage_BBtn;
    QToolButton* LastPage_BBtn;
    QLabel* Page_Label;
    QPushButton* Print_BBtn;
    QPushButton* SavePdf_BBtn;
    QPushButton* Close_BBtn;
    QScrollArea* Page_SB;
    Report::PageView* Page_View;
    QWidget* Progress_Panel;
    QLabel* Progress_Label;
    QProgressBar* Progress_PB;
    QPushButton* Stop_BBtn;
};
