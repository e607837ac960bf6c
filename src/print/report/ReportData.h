#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <memory>

class Database;
class RecordSet;
class SqliteStatement;

namespace Report {

/// Rows a data band repeats over. Exact decimals arrive as integer units, as the
/// database keeps them; scale() says how many of their digits are decimals.
///
/// A set is either held whole (every row readable at any time) or read forward
/// (isSequential()): its rows come one after another from a cursor, and only a window of
/// the latest ones can be read again, so that a report of a whole statement needs no more
/// memory than a page of it.
class DataSet
{
public:
    virtual ~DataSet();
    /// The rows of a set held whole; of a set read forward, the rows read so far (all of
    /// them once hasRow() has said false).
    virtual int rowCount() const = 0;
    /// Whether the set has row `row`; a set read forward reads on as far as that row.
    virtual bool hasRow(int row) const { return row >= 0 && row < rowCount(); }
    /// Read forward, see above.
    virtual bool isSequential() const { return false; }
    /// The first row whose values can still be read: 0 for a set held whole.
    virtual int firstKept() const { return 0; }
    /// Field position by name, without regard to case; -1 when absent.
    virtual int fieldIndex(QStringView name) const = 0;
    virtual QVariant value(int row, int field) const = 0;
    /// Decimal digits of a field held as integer units; 0 for every other field.
    virtual int scale(int field) const = 0;
};

/// Rows given in code: a query's figures, a window's own values, test data. The scale
/// of a field is the schema's for its name unless set.
class TableData final : public DataSet
{
public:
    explicit TableData(const QStringList& fields = {});

    void addRow(const QVariantList& values);
    void setScale(QStringView field, int scale);

    int rowCount() const override { return int(m_rows.size()); }
    int fieldIndex(QStringView name) const override;
    QVariant value(int row, int field) const override;
    int scale(int field) const override;

private:
    QStringList m_fields;
    QList<int> m_scales;
    QList<QVariantList> m_rows;
};

/// The rows of a RecordSet (an opened query) in its current sort. The set must outlive
/// the preparation of the report.
class RecordSetData final : public DataSet
{
public:
    explicit RecordSetData(const RecordSet& rows);

    /// A computed column (an alias the schema does not know) held as integer units.
    void setScale(QStringView field, int scale);

    int rowCount() const override;
    int fieldIndex(QStringView name) const override;
    QVariant value(int row, int field) const override;
    int scale(int field) const override;

private:
    const RecordSet& m_rows;
    QHash<int, int> m_scales;
    mutable QHash<QString, int> m_schemaScales;
};

/// The rows of a query read forward with a cursor of its own (see DataSet), keeping the
/// last `window` rows for a look back: a group's first row, a payer's detail rows. Values
/// come as the database holds them (integer units, texts); a text or number field's scale
/// is the schema's for its name unless set. The connection must stay open, and on the
/// thread that reads the set, until the set is destroyed.
class QueryData final : public DataSet
{
public:
    static constexpr int DefaultWindow = 4096;

    QueryData(Database& db, const QString& sql, int window = DefaultWindow);
    ~QueryData() override;

    /// False with errorString() when the query could not be run, or when reading a row
    /// failed: the rows then end early, and a report made of them is not whole.
    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    /// A computed column (an alias the schema does not know) held as integer units.
    void setScale(QStringView field, int scale);

    int rowCount() const override { return m_read; }
    bool hasRow(int row) const override;
    bool isSequential() const override { return true; }
    int firstKept() const override { return qMax(0, m_read - m_window); }
    int fieldIndex(QStringView name) const override;
    /// Null for a row outside the window.
    QVariant value(int row, int field) const override;
    int scale(int field) const override;

private:
    bool readRow() const;

    std::unique_ptr<SqliteStatement> m_statement;
    QStringList m_fields;
    QList<int> m_scales;
    int m_window;
    mutable QList<QVariant> m_cells; ///< `m_window` rows, row r at r % m_window
    mutable int m_read = 0;
    mutable bool m_atEnd = false;
    mutable QString m_error;
};

} // namespace Report
