/*
 * Provides three row sources for report bands: rows held in memory, rows of an opened RecordSet,
 * and a query read forward with a cursor. Each finds fields by name without regard to case and
 * gives a decimal scale per field, the schema's for the field's name unless setScale overrides it.
 * The query source fills a ring of its latest `window` rows whenever hasRow or value asks for a
 * row not yet read, so only those rows can be read again.
 */
#include "ReportData.h"

#include "RecordSet.h"
#include "Schema.h"
#include "SqliteStatement.h"

namespace Report {

DataSet::~DataSet() = default;

TableData::TableData(const QStringList& fields)
    : m_fields(fields)
{
    // One scale per field, in field order, so setScale and scale index it by field position.
    m_scales.reserve(fields.size());
    for (const QString& field : fields)
        m_scales.append(Schema::decimalScale(field));
}

void TableData::addRow(const QVariantList& values)
{
    // A row shorter than the field list is padded with nulls and a longer one is cut, so value()
    // can index any field of any row.
    QVariantList row = values;
    row.resize(m_fields.size());
    m_rows.append(row);
}

void TableData::setScale(QStringView field, int scale)
{
    const int index = fieldIndex(field);
    if (index >= 0)
        m_scales[index] = scale;
}

int TableData::fieldIndex(QStringView name) const
{
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (QStringView(m_fields.at(i)).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QVariant TableData::value(int row, int field) const
{
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fields.size())
        return {};
    return m_rows.at(row).at(field);
}

int TableData::scale(int field) const
{
    return field >= 0 && field < m_scales.size() ? m_scales.at(field) : 0;
}

RecordSetData::RecordSetData(const RecordSet& rows)
    : m_rows(rows)
{}

void RecordSetData::setScale(QStringView field, int scale)
{
    const int index = m_rows.fieldIndex(field);
    // Only scales that were set are stored here; scale() falls back to the schema for the rest.
    if (index >= 0)
        m_scales.insert(index, scale);
}

int RecordSetData::rowCount() const
{
    return m_rows.rowCount();
}

int RecordSetData::fieldIndex(QStringView name) const
{
    return m_rows.fieldIndex(name);
}

QVariant RecordSetData::value(int row, int field) const
{
    return m_rows.value(row, field);
}

int RecordSetData::scale(int field) const
{
    if (field < 0 || field >= m_rows.fieldCount())
        return 0;
    if (const auto set = m_scales.constFind(field); set != m_scales.constEnd())
        return *set;
    // The schema's scale by the field's name, looked up once per name: a list asks for it
    // with every value it prints.
    const QString& name = m_rows.fieldNames().at(field);
    if (const auto known = m_schemaScales.constFind(name); known != m_schemaScales.constEnd())
        return *known;
    const int scale = Schema::decimalScale(name);
    m_schemaScales.insert(name, scale);
    return scale;
}

QueryData::QueryData(Database& db, const QString& sql, int window)
    : m_statement(std::make_unique<SqliteStatement>(db, sql))
    , m_window(qMax(2, window))
{
    if (!m_statement->isValid()) {
        m_error = m_statement->errorText();
        // A statement that could not be run reads as a set without rows: hasRow says false at
        // once.
        m_atEnd = true;
        return;
    }
    const int columns = m_statement->columnCount();
    for (int column = 0; column < columns; ++column) {
        m_fields.append(m_statement->columnName(column));
        m_scales.append(Schema::decimalScale(m_fields.last()));
    }
    // The cells are row-major: `m_window` rows of `columns` values each.
    m_cells.resize(qsizetype(m_window) * columns);
}

QueryData::~QueryData() = default;

bool QueryData::readRow() const
{
    if (m_atEnd)
        return false;
    if (!m_statement->next()) {
        m_atEnd = true;
        // The end of the rows, or a failure to read on: the text tells which.
        if (const QString error = m_statement->errorText(); !error.isEmpty())
            m_error = error;
        return false;
    }
    // With a window of 4096 and 3 fields, row 4097 goes to slot 1 (base 3), over row 1.
    const qsizetype base = qsizetype(m_read % m_window) * m_fields.size();
    for (qsizetype field = 0; field < m_fields.size(); ++field)
        m_cells[base + field] = m_statement->value(int(field));
    ++m_read;
    return true;
}

bool QueryData::hasRow(int row) const
{
    if (row < 0)
        return false;
    // Reading only goes forward; once the end is reached, a row past it returns false without
    // touching the statement.
    while (row >= m_read) {
        if (!readRow())
            return false;
    }
    return true;
}

void QueryData::setScale(QStringView field, int scale)
{
    const int index = fieldIndex(field);
    if (index >= 0)
        m_scales[index] = scale;
}

int QueryData::fieldIndex(QStringView name) const
{
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (QStringView(m_fields.at(i)).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QVariant QueryData::value(int row, int field) const
{
    // After 5000 rows are read with a window of 4096, firstKept is 904; rows below that have been
    // overwritten and give null.
    if (field < 0 || field >= m_fields.size() || row < firstKept() || !hasRow(row))
        return {};
    return m_cells.at(qsizetype(row % m_window) * m_fields.size() + field);
}

int QueryData::scale(int field) const
{
    return field >= 0 && field < m_scales.size() ? m_scales.at(field) : 0;
}

} // namespace Report
