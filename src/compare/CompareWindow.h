#pragma once

#include "Comparison.h"

#include <QDate>
#include <QDialog>
#include <QVariant>

#include <memory>
#include <optional>

class Database;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;
class QToolButton;

namespace Compare {
class FindingsModel;
class ServicesModel;
} // namespace Compare

/// The working statement against last month's three exchange files: the changes per payer
/// and the summary per service, filtered by a threshold, sorted by any column, printed. A
/// double click or Enter on a payer asks for its record (recordRequested).
class TCompare_Form : public QDialog
{
    Q_OBJECT

public:
    /// What the window knows of the statement being prepared.
    struct Statement
    {
        QVariant organisation; ///< DezID, for the names proposed and the heading
        QString organisationName;
        QDate period; ///< the month being prepared
        /// The current file I, whose folder is proposed when none was picked before.
        QString currentPayersFile;
    };

    TCompare_Form(Database& db, Statement statement, QWidget* parent = nullptr);
    ~TCompare_Form() override;

    /// The files of the previous month the window proposes: P1_/P2_/P3_ of the month
    /// before the period in the folder remembered from the last pick (or the current
    /// files', or the program's files folder).
    static std::array<QString, 3> proposedFiles(const Statement& statement);

    /// The comparison shown; nothing before the first.
    const Compare::Comparison* comparison() const;
    /// The threshold the two boxes give; a box that does not hold a number gives none.
    Compare::Threshold threshold() const;

    /// Runs the comparison with the three names of the boxes.
    void Compare_BBtnClick();
    void Print_BBtnClick();

Q_SIGNALS:
    /// The operator asked for a payer's record: file 1 and its NumT1.
    void recordRequested(int file, qint64 number);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void browse(QLineEdit* edit);
    void showFindings();
    void Changes_DBGActivated(const QModelIndex& index);
    void setBusy(bool busy);

    Database& m_db;
    Statement m_statement;
    std::optional<Compare::Comparison> m_comparison;
    bool m_busy = false;

    QLineEdit* PrevT1_E;
    QLineEdit* PrevT2_E;
    QLineEdit* PrevT3_E;
    QToolButton* PrevT1_Btn;
    QToolButton* PrevT2_Btn;
    QToolButton* PrevT3_Btn;
    QPushButton* Compare_BBtn;
    QLineEdit* Percent_E;
    QLineEdit* Amount_E;
    QLabel* Months_Label;
    QLabel* Count_Label;
    QLabel* Progress_Label;
    QProgressBar* Progress_PB;
    QTabWidget* Lists_TC;
    QTableView* Changes_DBG;
    QTableView* Services_DBG;
    QPushButton* Print_BBtn;
    QPushButton* Close_BBtn;
    Compare::FindingsModel* m_findings;
    Compare::ServicesModel* m_services;
    QSortFilterProxyModel* m_sortedFindings;
    QSortFilterProxyModel* m_sortedServices;
};
