/*
 * Presents a RecordSet as a read-only Qt table model. Each change of the rows goes through
 * replaceRows(): it wraps the change in a model reset, raises the generation when the rows are
 * read again, and works out each column's field position again, because a new query may put the
 * fields elsewhere or lack them. data() reaches a cell through that cached position. It formats
 * the display text with the column's format and the decimal scale looked up once in the
 * constructor.
 */
#include "RecordSetModel.h"

#include "Schema.h"

RecordSetModel::RecordSetModel(const QList<ListColumn>& columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_columns(columns)
{
    // Scales depend only on the declared field names, not on the rows, so they are looked up once
    // here and no reset computes them again.
    for (const ListColumn& c : m_columns)
        m_scaleOfColumn << Schema::decimalScale(c.field);
    // Every column starts with field -1 until the first replaceRows() works out the positions.
    m_fieldOfColumn.fill(-1, m_columns.size());
}

template <typename F> bool RecordSetModel::replaceRows(F&& change, Rows rows)
{
    beginResetModel();
    // The generation grows inside the reset, before the change, so anything that reads it on
    // rowsReplaced() sees the new value.
    if (rows == Rows::Reread)
        ++m_generation;
    const bool ok = change();
    // Positions are worked out again after every change, a sort or a failed read included, so they
    // always follow the fields the set holds now.
    for (int i = 0; i < m_columns.size(); ++i)
        m_fieldOfColumn[i] = m_rows.fieldIndex(m_columns[i].field);
    endResetModel();
    // Emitted after endResetModel(), when the new rows and the current row are already in place.
    Q_EMIT rowsReplaced();
    return ok;
}

bool RecordSetModel::open(Database& db, const QString& sql, const QueryParams& params)
{
    return replaceRows([&] { return m_rows.open(db, sql, params); }, Rows::Reread);
}

bool RecordSetModel::reopen(const QueryParams& params)
{
    return replaceRows([&] { return m_rows.reopen(params); }, Rows::Reread);
}

bool RecordSetModel::refresh()
{
    return replaceRows([&] { return m_rows.refresh(); }, Rows::Reread);
}

bool RecordSetModel::refreshWith(std::shared_ptr<RecordSet::Snapshot> rows)
{
    return replaceRows([&] { return m_rows.refreshWith(std::move(rows)); }, Rows::Reread);
}

bool RecordSetModel::setSort(const QString& sortText)
{
    return replaceRows([&] { return m_rows.setSort(sortText); }, Rows::Reordered);
}

void RecordSetModel::close()
{
    // Closing always reports success and counts as a re-read, so the generation grows.
    replaceRows(
        [&] {
            m_rows.close();
            return true;
        },
        Rows::Reread);
}

int RecordSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.rowCount();
}

int RecordSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordSetModel::data(const QModelIndex& index, int role) const
{
    // checkIndex refuses an index of another model, a child index or one out of range, so the
    // column is always a valid position in m_fieldOfColumn.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int field = m_fieldOfColumn[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.column(), m_rows.value(index.row(), field));
    case Qt::TextAlignmentRole:
        return int(m_columns[index.column()].alignment.toInt());
    case KeyRole:
        // The key does not depend on the column: every cell of a row gives the same list.
        return m_rows.keyAt(index.row());
    case RawValueRole:
        return m_rows.value(index.row(), field);
    default:
        return {};
    }
}

QString RecordSetModel::displayText(int column, const QVariant& value) const
{
    // The column is checked here because callers outside data() pass columns of their own.
    if (column < 0 || column >= m_columns.size())
        return {};
    return Format::display(value, m_columns[column].format, m_scaleOfColumn[column]);
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections beyond the declared columns are left to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_columns[section].title;
    return {};
}
