#pragma once

#include "Decimal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class Database;

/// Named parameter of a query, bound in the order given.
struct QueryParam
{
    QString name;
    QVariant value;
};
using QueryParams = QList<QueryParam>;

/// The rows of one query, read into memory: a list's data. Sorted on the client by a
/// sort text such as "NumT1 ASC, Name1 DESC"; rows are found by their key fields, never
/// by row number, because sorting and re-reading move them. Has a current row, as a
/// grid has, which a refresh keeps on the same record.
///
/// A list of a million payers must fit an office computer: the cells are kept by field in
/// a few bytes each (texts as UTF-8, a repeated text once) and value() makes the QVariant
/// when it is asked for.
class RecordSet
{
public:
    RecordSet();

    /// What reading the set's rows takes, copied, so that another thread can read them.
    struct Request
    {
        QString sql;
        QueryParams params;
        QString sortText;
        /// Rows the read expects (room is made for them at once); a guess, never a limit.
        qint64 expectedRows = 0;
    };
    /// Rows read apart from any set, sorted as their request asked (see fetch()).
    class Snapshot;
    /// Hears how many rows a fetch has read so far, every few thousand rows.
    using Progress = std::function<void(qint64 rowsRead)>;

    /// The set's query, parameters and sort, expecting as many rows as it holds; empty
    /// before open().
    Request request() const;
    /// Reads and sorts the rows of `request` through `db`, which may be the connection of
    /// another thread: touches no record set, so a long list can be read off the window's
    /// thread and then put in place with refreshWith(). A failed read gives a snapshot
    /// that carries the driver's message.
    static std::shared_ptr<Snapshot> fetch(Database& db, const Request& request,
                                           const Progress& progress = {});

    /// Runs the query and reads all its rows. On failure the set is empty and
    /// errorString() names the driver's message.
    bool open(Database& db, const QString& sql, const QueryParams& params = {});
    /// Runs the query again with new parameter values (a detail list following its master).
    bool reopen(const QueryParams& params);
    /// Re-reads the rows, keeps the sort, and keeps the current row on the record with
    /// the same key (or on the same row number, clamped, when that record is gone).
    bool refresh();
    /// refresh() with rows already read by fetch() for this set's request.
    bool refreshWith(std::shared_ptr<Snapshot> rows);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString errorString() const { return m_error; }

    int rowCount() const { return int(m_order.size()); }
    int fieldCount() const { return int(m_fields.size()); }
    const QStringList& fieldNames() const { return m_fields; }
    /// Field position by name, without regard to case; -1 when absent.
    int fieldIndex(QStringView name) const;

    QVariant value(int row, int field) const;
    QVariant value(int row, QStringView name) const;
    /// All fields of a row by name; empty for a row outside the set.
    QVariantMap rowValues(int row) const;
    /// An exact decimal column read as its units (scale from the schema).
    Decimal decimal(int row, QStringView name) const;
    /// The cell as text, as value(row, field).toString() gives it.
    QString text(int row, int field) const;
    /// Values of `field` that can show widest: the longest texts and the smallest and
    /// largest numbers, noted as the rows were read, so a grid fits its columns without
    /// looking at every row.
    QVariantList widestValues(int field) const;

    /// Sets the sort text. Returns false, leaving the sort unchanged, when the text names
    /// a field the rows lack or a direction other than ASC/DESC. An empty text restores
    /// the query's own order. NULLs sort first in ascending order.
    bool setSort(const QString& sortText);
    QString sort() const { return m_sortText; }

    void setKeyFields(const QStringList& fields) { m_keyFields = fields; }
    const QStringList& keyFields() const { return m_keyFields; }
    /// Values of the key fields of a row; empty for a row outside the set.
    QVariantList keyAt(int row) const;
    /// Row whose key fields equal `key` (compared as text, so 5 equals "5"); -1 if none.
    int locate(const QVariantList& key) const;

    /// Current row; -1 only when the set is empty.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    /// Moves the current row to the record with `key`; false (row unchanged) if absent.
    bool moveTo(const QVariantList& key);

private:
    class Rows;
    struct SortField
    {
        int field;
        bool descending;
    };
    /// The fields named by a sort text; false when it names a field `fields` lacks (with
    /// fields known) or a direction other than ASC/DESC.
    static bool parseSort(const QString& sortText, const QStringList& fields,
                          QList<SortField>* parsed);
    static std::vector<int> sortedOrder(const Rows& rows, const QList<SortField>& sort);
    bool take(std::shared_ptr<Snapshot> rows);
    void applySort();
    int queryRow(int row) const { return m_order[size_t(row)]; }

    Database* m_db = nullptr;
    QString m_sql;
    QueryParams m_params;
    QString m_error;
    QStringList m_fields;
    std::shared_ptr<Rows> m_rows; ///< never null; shared with copies, never changed
    std::vector<int> m_order;     ///< display row -> row in query order
    QString m_sortText;
    QList<SortField> m_sortFields;
    QStringList m_keyFields;
    int m_current = -1;
};
