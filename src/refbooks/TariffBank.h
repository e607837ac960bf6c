#pragma once

#include <QDate>
#include <QDialog>
#include <QVariantList>

class Database;
class DataGrid;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class RecordSetModel;

/// "Ставки/Тарифы на услуги ": every service variant of the catalogue with the tariff in
/// force in the month chosen, and from there the periods of one variant. A service the
/// organisation provides that has no tariff in the month is marked.
class TTariffBank_Form : public QDialog
{
    Q_OBJECT

public:
    /// Opens on `month` (the accounting month of the statement); on the current month
    /// when it is not given.
    explicit TTariffBank_Form(Database& db, QWidget* parent = nullptr,
                              const QDate& month = QDate());

    /// The first day of the month shown.
    QDate shownMonth() const;
    /// How many services the organisation provides lack a tariff in the month shown.
    int servicesWithoutTariff() const;
    void TariffEdit_BBtnClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void readList();

    Database& m_db;
    RecordSetModel* m_model;
    QComboBox* Month_CB;
    QSpinBox* Year_RxSE;
    DataGrid* Tariff_DBG;
    QLabel* ColServices_Label;
    QLabel* NoTariff_Label;
    QPushButton* TariffEdit_BBtn;
};
