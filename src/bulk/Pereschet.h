#pragma once

#include "RunGuardedDialog.h"

#include <QDate>

class Database;
class QLabel;
class QTableWidget;
class QProgressBar;
class QPushButton;

/// "Пересчет сумм": recalculates every charge and payer of the statement by the tariffs
/// of the period, once no charged service lacks a tariff and the operator has agreed to
/// the charges that belong to no service variant being priced 0.
class TPereschet_Form : public RunGuardedDialog
{
    Q_OBJECT

public:
    TPereschet_Form(Database& db, const QDate& period, QWidget* parent = nullptr);

    void Pereschet_BBtnClick();

Q_SIGNALS:
    /// The run wrote charges or payers (all of them or, failing, a part): the lists that
    /// show them are to be read again.
    void statementChanged();

private:
    class Progress;

    Database& m_db;
    QDate m_period;

    QLabel* GLOBAL_MES_OTCHET_Label;
    QLabel* SearchNULLTariff_Label;
    QTableWidget* SearchNULLTariff_RxDBG;
    QProgressBar* ProgressBar;
    QPushButton* Pereschet_BBtn;
};
