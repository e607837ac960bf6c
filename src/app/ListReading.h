#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

/// "Чтение данных": shown over the main window while a long payer list is read off the
/// window's thread; counts the rows read of the rows there are. The operator cannot close
/// it: it closes when the list is in.
class TListReading_Form : public QDialog
{
    Q_OBJECT

public:
    /// `expected` rows are to be read (the bar moves between 0 and that).
    TListReading_Form(qint64 expected, QWidget* parent = nullptr);

    void setRowsRead(qint64 rows);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    qint64 m_expected;
    QLabel* Rows_Label;
    QProgressBar* Read_ProgressBar;
};
