#pragma once

#include "Comparison.h"

#include <QAbstractTableModel>

#include <vector>

namespace Compare {

/// Role of a cell's value to sort by: numbers as numbers, texts as the operator reads them.
inline constexpr int SortRole = Qt::UserRole;
/// Role of a row's payer record (NumT1 this month; 0 for none).
inline constexpr int PayerNumberRole = Qt::UserRole + 1;

/// The changes of a comparison as the list shows them. The findings belong to the
/// Comparison given to setFindings(), which must outlive the rows.
class FindingsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    /// The rows replaced whole by `findings` in their order.
    void setFindings(std::vector<const Finding*> findings);
    /// The finding of a row; null outside the rows.
    const Finding* finding(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<const Finding*> m_rows;
};

/// The per-service summary of a comparison.
class ServicesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setServices(std::vector<ServiceSummary> services);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<ServiceSummary> m_rows;
};

} // namespace Compare
