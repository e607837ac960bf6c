/*
 * Two table models over a comparison's results: FindingsModel shows borrowed pointers to findings,
 * and ServicesModel keeps its own copy of the per-service summaries. Each is filled whole by its
 * setter, which resets the model, and each is flat, so a valid parent has no rows or columns.
 * Display and tooltip texts come from findingCells and serviceCells, while SortRole gives a
 * separate value per column so that numbers sort as numbers and texts sort by SameText::key.
 * Headings and alignment come from the column tables below, whose order fixes the column numbers
 * both data() methods use.
 */
#include "CompareModels.h"

#include "SameText.h"

using namespace Qt::Literals::StringLiterals;

namespace Compare {

namespace {

// One column of a list: its heading and whether its cells are numbers, which are aligned right.
struct Column
{
    const char16_t* title;
    bool numeric;
};

// The order here must match the column numbers in FindingsModel::data, which also maps them onto
// findingCells.
constexpr Column FindingColumns[] = {
    {u"Вид изменения", false}, {u"Код / лицевой счет", false},
    {u"Плательщик", false},    {u"Показатель", false},
    {u"Было", true},           {u"Стало", true},
    {u"Разница", true},        {u"%", true},
};

constexpr Column ServiceColumns[] = {
    {u"Код услуги", true},        {u"Наименование услуги", false},
    {u"Плательщиков было", true}, {u"Плательщиков стало", true},
    {u"Сумма была", true},        {u"Сумма стала", true},
    {u"Разница", true},           {u"Тариф был", true},
    {u"Тариф стал", true},
};

/// A number to sort by: an empty one sorts first.
QVariant sortNumber(qint64 value)
{
    // Missing becomes the smallest qint64, so a row without a value comes before every row with
    // one in ascending order.
    return value == Missing ? QVariant(std::numeric_limits<qint64>::min()) : QVariant(value);
}

QVariant header(const Column* columns, int count, int section, Qt::Orientation orientation,
                int role)
{
    // Only horizontal headings of existing columns have text; rows carry no heading.
    if (orientation != Qt::Horizontal || section < 0 || section >= count)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf16(columns[section].title);
    return {};
}

} // namespace

void FindingsModel::setFindings(std::vector<const Finding*> findings)
{
    beginResetModel();
    m_rows = std::move(findings);
    endResetModel();
}

const Finding* FindingsModel::finding(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)] : nullptr;
}

int FindingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FindingsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(std::size(FindingColumns));
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Finding& finding = *m_rows[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    // The name and the field may stand elided in a narrow column.
    case Qt::ToolTipRole: {
        // Tooltips are given only for the name and field columns; every other column answers only
        // DisplayRole here.
        if (role == Qt::ToolTipRole && column != 2 && column != 3)
            return {};
        if (column == 2)
            return finding.name;
        // findingCells holds no name cell, so columns after the name move back by one: column 3,
        // the field, reads cell 2, and column 7, the percent, reads cell 6.
        return findingCells(finding).value(column < 2 ? column : column - 1);
    }
    case SortRole:
        switch (column) {
        case 0:
            return int(finding.kind);
        case 1:
            // Line problems have no code to sort by and sort as an empty value.
            return finding.kind == Kind::LineProblem ? QVariant() : QVariant(finding.code);
        case 2:
            return SameText::key(finding.name);
        case 3:
            return SameText::key(finding.field);
        case 4:
            return sortNumber(finding.then);
        case 5:
            return sortNumber(finding.now);
        case 6:
            return sortNumber(finding.difference());
        case 7:
            // A finding without a percent sorts as -1e300, below any real percent.
            return finding.percent() ? QVariant(*finding.percent()) : QVariant(-1e300);
        }
        return {};
    case PayerNumberRole:
        return finding.number;
    case Qt::TextAlignmentRole:
        // checkIndex above keeps the column inside FindingColumns, so this lookup stays in range.
        return int((FindingColumns[column].numeric ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    }
    return {};
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return header(FindingColumns, int(std::size(FindingColumns)), section, orientation, role);
}

void ServicesModel::setServices(std::vector<ServiceSummary> services)
{
    beginResetModel();
    m_rows = std::move(services);
    endResetModel();
}

int ServicesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ServicesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(std::size(ServiceColumns));
}

QVariant ServicesModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ServiceSummary& s = m_rows[size_t(index.row())];
    const int column = index.column();
    // Only the name column also gives its text as a tooltip.
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && column == 1))
        return serviceCells(s).value(column);
    if (role == SortRole) {
        switch (column) {
        case 0:
            return s.service;
        case 1:
            return SameText::key(s.name);
        case 2:
            return s.then.payers;
        case 3:
            return s.now.payers;
        case 4:
            return s.then.sum;
        case 5:
            return s.now.sum;
        case 6:
            // The difference is computed here, not read from a cell, so it sorts by value with
            // decreases first.
            return s.now.sum - s.then.sum;
        case 7:
            // The tariff columns go through sortNumber, so a service without a minimum tariff
            // sorts first; payer counts and sums sort as they stand.
            return sortNumber(s.then.tariffMin);
        case 8:
            return sortNumber(s.now.tariffMin);
        }
        return {};
    }
    if (role == Qt::TextAlignmentRole)
        return int((ServiceColumns[column].numeric ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    return {};
}

QVariant ServicesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return header(ServiceColumns, int(std::size(ServiceColumns)), section, orientation, role);
}

} // namespace Compare
