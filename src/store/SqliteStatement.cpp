/*
 * Wraps the SQLite C API on the connection behind a Database. SqliteStatement prepares one
 * statement, binds values by index or by name, steps through rows, and keeps the last error text
 * and extended code. BatchInsert prepares, on demand, an INSERT OR FAIL statement for each batch
 * size; when a constraint stops a batch, it reports the refused row and resumes after it.
 * ScopedSqlFunction registers an integer SQL function for as long as it lives. Bound texts and
 * dates are kept in a buffer for each parameter and bound SQLITE_STATIC.
 */
#include "SqliteStatement.h"

#include "Database.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives the raw handle only when the Qt driver is SQLite's, whose handle() holds a sqlite3*
// checked by type name. Any other driver gives null, which the classes here treat as no
// connection.
sqlite3* connectionOf(Database& db)
{
    const QVariant handle = db.connection().driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.constData());
    return nullptr;
}

} // namespace

SqliteStatement::SqliteStatement(Database& db, const QString& sql)
    : m_db(connectionOf(db))
{
    if (!m_db) {
        m_error = u"Нет соединения с базой данных."_s;
        return;
    }
    const QByteArray text = sql.toUtf8();
    // Only the first statement of the text is compiled; with a null tail pointer, anything after
    // it is ignored.
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_statement, nullptr) !=
        SQLITE_OK) {
        fail();
        // Cleared so that the destructor's sqlite3_finalize, a no-op on null, never touches a
        // half-made statement.
        m_statement = nullptr;
        return;
    }
    // One buffer per parameter, reached through textBuffer() by the parameter's number from 1.
    m_texts.resize(size_t(sqlite3_bind_parameter_count(m_statement)));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::fail()
{
    // Text and extended code of the connection's most recent failure, read before any other call
    // can replace them.
    m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
    m_errorCode = sqlite3_extended_errcode(m_db);
}

bool SqliteStatement::valuesRefused() const
{
    // The primary code is the low byte of the extended one: SQLITE_CONSTRAINT_UNIQUE, 2067, gives
    // SQLITE_CONSTRAINT, 19. So any constraint kind, a type mismatch, a parameter out of range or
    // a value too big counts.
    const int code = m_errorCode & 0xff;
    return code == SQLITE_CONSTRAINT || code == SQLITE_MISMATCH || code == SQLITE_RANGE ||
           code == SQLITE_TOOBIG;
}

bool SqliteStatement::rowRefused() const
{
    // Only these four constraint kinds count as refusing one row; any other code, a foreign-key
    // one included, does not.
    switch (m_errorCode) {
    case SQLITE_CONSTRAINT_CHECK:
    case SQLITE_CONSTRAINT_NOTNULL:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        return true;
    default:
        return false;
    }
}

void SqliteStatement::bindInt64(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_statement, index, sqlite3_int64(value));
}

void SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index);
}

std::string* SqliteStatement::textBuffer(int index)
{
    // Parameters number from 1. An index outside the statement's range gets no buffer, and the
    // binders then let SQLite copy the value (SQLITE_TRANSIENT).
    return index >= 1 && size_t(index) <= m_texts.size() ? &m_texts[size_t(index - 1)] : nullptr;
}

void SqliteStatement::bindText(int index, QStringView text)
{
    std::string* buffer = textBuffer(index);
    if (!buffer) {
        sqlite3_bind_text16(m_statement, index, text.utf16(), int(text.size() * 2),
                            SQLITE_TRANSIENT);
        return;
    }
    // UTF-8 as SQLite itself would make it from UTF-16; a text with a surrogate goes
    // through SQLite's own conversion, so that what is stored never depends on this path.
    buffer->resize(size_t(text.size()) * 3 + 1);
    // At most three bytes per UTF-16 unit, plus the NUL: "Ёж" (2 units) gets room for 7 bytes and
    // takes 4 of them, plus the NUL.
    char* out = buffer->data();
    // Tracks a U+0000 inside the text, which the bind below must count by length.
    bool nul = false;
    for (const QChar qc : text) {
        const char16_t ch = qc.unicode();
        if (ch < 0x80) {
            nul = nul || ch == 0;
            *out++ = char(ch);
        } else if (ch < 0x800) {
            *out++ = char(0xC0 | (ch >> 6));
            *out++ = char(0x80 | (ch & 0x3F));
        } else if (ch >= 0xD800 && ch <= 0xDFFF) {
            // The bytes written so far are abandoned, and SQLite converts the whole text itself.
            sqlite3_bind_text16(m_statement, index, text.utf16(), int(text.size() * 2),
                                SQLITE_TRANSIENT);
            return;
        } else {
            *out++ = char(0xE0 | (ch >> 12));
            *out++ = char(0x80 | ((ch >> 6) & 0x3F));
            *out++ = char(0x80 | (ch & 0x3F));
        }
    }
    // Ended by a NUL and bound without a length, SQLite knows the text ends there: the
    // length() and date() of the columns' CHECKs then read it in place instead of copying
    // it to add the NUL. A text with a NUL of its own keeps its length.
    *out = '\0';
    // SQLITE_STATIC lets SQLite read the buffer in place, so the buffer must stay untouched until
    // this parameter is bound again.
    sqlite3_bind_text(m_statement, index, buffer->data(), nul ? int(out - buffer->data()) : -1,
                      SQLITE_STATIC);
}

void SqliteStatement::bindValue(int index, const QVariant& value)
{
    // An invalid QVariant binds NULL. A qlonglong is read in place, without conversion, before the
    // isNull() test.
    const int type = value.typeId();
    if (type == QMetaType::UnknownType) {
        bindNull(index);
        return;
    }
    if (type == QMetaType::LongLong) {
        bindInt64(index, *static_cast<const qlonglong*>(value.constData()));
        return;
    }
    if (value.isNull()) {
        bindNull(index);
        return;
    }
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
        bindInt64(index, value.toLongLong());
        return;
    case QMetaType::ULongLong:
        bindInt64(index, value.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_bind_double(m_statement, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(m_statement, index, bytes.constData(), int(bytes.size()),
                          SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime:
        // Date-times are bound as ISO 8601 text with milliseconds.
        bindText(index, value.toDateTime().toString(Qt::ISODateWithMs));
        return;
    case QMetaType::QTime:
        bindText(index, value.toTime().toString(u"hh:mm:ss.zzz"));
        return;
    case QMetaType::QString: {
        // The QString is read in place. A null string binds NULL, while an empty one binds an
        // empty text.
        const QString& text = *static_cast<const QString*>(value.constData());
        if (text.isNull())
            bindNull(index);
        else
            bindText(index, text);
        return;
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid()) {
            bindNull(index);
            return;
        }
        int year = 0, month = 0, day = 0;
        date.getDate(&year, &month, &day);
        std::string* buffer = textBuffer(index);
        // Without a buffer, or for a year that four digits cannot hold, the text comes from
        // snprintf and SQLite copies it.
        if (!buffer || year < 1 || year > 9999) {
            char iso[16];
            const int length = std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", year, month, day);
            sqlite3_bind_text(m_statement, index, iso, length, SQLITE_TRANSIENT);
            return;
        }
        // Writes YYYY-MM-DD digit by digit: year 987, month 3, day 7 gives "0987-03-07", ended by
        // a NUL so that SQLite finds the end itself.
        buffer->assign({char('0' + year / 1000), char('0' + year / 100 % 10),
                        char('0' + year / 10 % 10), char('0' + year % 10), '-',
                        char('0' + month / 10), char('0' + month % 10), '-', char('0' + day / 10),
                        char('0' + day % 10), '\0'});
        sqlite3_bind_text(m_statement, index, buffer->data(), -1, SQLITE_STATIC);
        return;
    }
    default:
        break;
    }
    // Any other type is bound as its text; a type with no text conversion gives a null string and
    // so binds NULL.
    const QString text = value.toString();
    if (text.isNull())
        bindNull(index);
    else
        bindText(index, text);
}

bool SqliteStatement::next()
{
    if (!m_statement)
        return false;
    // The error is cleared at each step, so a false result with an empty errorText() means the
    // rows are done rather than failed.
    m_error.clear();
    m_errorCode = 0;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

bool SqliteStatement::exec()
{
    if (!m_statement)
        return false;
    m_error.clear();
    m_errorCode = 0;
    const int rc = sqlite3_step(m_statement);
    // A statement that returns rows counts as done at its first row; exec() never steps further.
    const bool done = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!done)
        fail();
    // A statement stopped by a constraint counts what it stored before the stop.
    m_changes = done || rowRefused() ? sqlite3_changes64(m_db) : 0;
    // Reset at once, so the statement can run again; sqlite3_reset keeps the bindings.
    sqlite3_reset(m_statement);
    return done;
}

void SqliteStatement::reset()
{
    if (m_statement)
        sqlite3_reset(m_statement);
}

bool SqliteStatement::bindValue(const QString& name, const QVariant& value)
{
    if (!m_statement)
        return false;
    // The name must carry its prefix, such as ":id"; index 0 means the statement has no such
    // parameter.
    const int index = sqlite3_bind_parameter_index(m_statement, name.toUtf8().constData());
    if (index == 0)
        return false;
    bindValue(index, value);
    return true;
}

QByteArrayView SqliteStatement::utf8(int column) const
{
    // The text is taken before its byte count, the order SQLite asks for, so the length is that of
    // the UTF-8 form. The bytes stay valid only until the next step or reset.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(text, text ? sqlite3_column_bytes(m_statement, column) : 0);
}

SqliteStatement::Type SqliteStatement::type(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return Type::Integer;
    case SQLITE_FLOAT:
        return Type::Real;
    case SQLITE_TEXT:
        return Type::Text;
    case SQLITE_BLOB:
        return Type::Blob;
    default:
        return Type::Null;
    }
}

int SqliteStatement::columnCount() const
{
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_statement, column));
}

QVariant SqliteStatement::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_NULL:
        // NULL comes back as a null QVariant of type QString, so toString() gives a null string
        // and isNull() is true.
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(m_statement, column);
        return QByteArray(static_cast<const char*>(data),
                          sqlite3_column_bytes(m_statement, column));
    }
    default: {
        // Text is read as UTF-16 to build the QString directly; the byte count halved gives its
        // length in units.
        const void* text = sqlite3_column_text16(m_statement, column);
        const int bytes = sqlite3_column_bytes16(m_statement, column);
        return QString(static_cast<const QChar*>(text), bytes / int(sizeof(QChar)));
    }
    }
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

BatchInsert::BatchInsert(Database& db, const QString& table, const QStringList& columns,
                         std::vector<int> row, int maxRows)
    : m_db(db)
    , m_head(u"INSERT OR FAIL INTO "_s + table + u" ("_s + columns.join(u", "_s) + u") VALUES"_s)
    , m_row(std::move(row))
    , m_statements(size_t(std::max(maxRows, 1)))
{
    // Parameters per row is the highest number in `row`, so parameter k of batch row r is ?(r*n +
    // k). With n = 3, parameter 2 of the second row is ?5.
    for (const int parameter : m_row)
        m_parametersPerRow = std::max(m_parametersPerRow, parameter);
}

BatchInsert::~BatchInsert() = default;

SqliteStatement* BatchInsert::statement(int rows)
{
    // One prepared statement per batch size, kept for reuse; `rows` must lie in 1..maxRows.
    std::unique_ptr<SqliteStatement>& statement = m_statements[size_t(rows - 1)];
    if (statement)
        return statement.get();
    // Parameters are numbered, never values written in: the text is the same for any data.
    QString sql = m_head;
    for (int r = 0; r < rows; ++r) {
        sql += r == 0 ? u"\n("_s : u",\n("_s;
        for (size_t i = 0; i < m_row.size(); ++i) {
            if (i > 0)
                sql += u", "_s;
            sql += u'?' + QString::number(r * m_parametersPerRow + m_row[i]);
        }
        sql += u')';
    }
    auto prepared = std::make_unique<SqliteStatement>(m_db, sql);
    if (!prepared->isValid()) {
        m_error = prepared->errorText();
        // A failed prepare is not kept, so the next call for this size tries again.
        return nullptr;
    }
    statement = std::move(prepared);
    return statement.get();
}

bool BatchInsert::store(size_t count, const Bind& bind, const Test& skip, const Tell& refused)
{
    std::vector<size_t> rows;
    rows.reserve(m_statements.size());
    size_t next = 0;
    while (next < count) {
        rows.clear();
        // Fills a batch with up to maxRows rows that the caller does not skip; skipped rows are
        // never bound.
        for (; next < count && rows.size() < m_statements.size(); ++next) {
            if (!skip(next))
                rows.push_back(next);
        }
        // Rows of the batch after a refused one: the statement never reached them.
        size_t from = 0;
        while (from < rows.size()) {
            const int batch = int(rows.size() - from);
            SqliteStatement* insert = statement(batch);
            if (!insert)
                return false;
            for (int r = 0; r < batch; ++r)
                bind(*insert, r * m_parametersPerRow, rows[from + size_t(r)]);
            if (insert->exec())
                break;
            // A one-row statement names its row for any refusal of its values, type and size
            // errors included, not only constraints.
            if (batch == 1 && insert->valuesRefused()) {
                refused(rows[from]);
                break;
            }
            // Only a constraint's stop tells the row. Any other refusal of a statement of
            // several rows (a value of a type its column refuses, which the callers' values
            // never are) may have stored an unknown part of them: a failure, not a guess.
            if (!insert->rowRefused()) {
                m_error = insert->errorText().trimmed();
                return false;
            }
            // INSERT OR FAIL keeps the rows stored before the failing one, and changes() counts
            // them. With 2 rows stored from a batch of 5, the row at from + 2 was refused.
            const size_t stopped = from + size_t(insert->changes());
            refused(rows[stopped]);
            from = stopped + 1;
            // What the refusal changed for the rows after it (the caller may skip them now).
            while (from < rows.size() && skip(rows[from]))
                ++from;
        }
    }
    return true;
}

ScopedSqlFunction::ScopedSqlFunction(Database& db, const char* name, int argumentCount, Body body)
    : m_db(connectionOf(db))
    , m_name(name)
    , m_argumentCount(argumentCount)
    , m_body(std::move(body))
{
    // At most 16 arguments, the size of the array that call() fills. This object is the user data,
    // so it must outlive every statement that runs the function.
    m_valid = m_db && argumentCount <= 16 &&
              sqlite3_create_function_v2(m_db, m_name.constData(), argumentCount, SQLITE_UTF8, this,
                                         &ScopedSqlFunction::call, nullptr, nullptr,
                                         nullptr) == SQLITE_OK;
}

ScopedSqlFunction::~ScopedSqlFunction()
{
    // Registering the name again with no function removes it from the connection.
    if (m_valid)
        sqlite3_create_function_v2(m_db, m_name.constData(), m_argumentCount, SQLITE_UTF8, nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
}

void ScopedSqlFunction::call(sqlite3_context* context, int count, sqlite3_value** values)
{
    const auto* self = static_cast<const ScopedSqlFunction*>(sqlite3_user_data(context));
    Argument arguments[16];
    // NULL arguments stay unset; any other argument is read as an integer through SQLite's
    // conversion.
    for (int i = 0; i < count && i < 16; ++i) {
        if (sqlite3_value_type(values[i]) != SQLITE_NULL)
            arguments[i] = sqlite3_int64(sqlite3_value_int64(values[i]));
    }
    const Argument result = self->m_body(arguments);
    // An unset result returns SQL NULL.
    if (result)
        sqlite3_result_int64(context, sqlite3_int64(*result));
    else
        sqlite3_result_null(context);
}
