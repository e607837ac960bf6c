#include "Database.h"

#include "OutputFile.h"
#include "SameText.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace {

/// FOLD(text): the text in one letter case, Cyrillic included, which SQLite's own
/// lower() and LIKE do not fold. A search compares both sides through it.
void foldText(sqlite3_context* context, int, sqlite3_value** values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // sqlite3_value_bytes is read after sqlite3_value_text, so it counts the bytes of the UTF-8
    // text that call produced.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const QByteArray folded =
        QString::fromUtf8(text, sqlite3_value_bytes(values[0])).toCaseFolded().toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `folded` is freed when
    // the function returns.
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

/// TEXTKEY(text): the key under which the operator sees two texts as the same
/// (SameText::key): trimmed, in one letter case, '' for NULL and blanks.
void textKey(sqlite3_context* context, int, sqlite3_value** values)
{
    QString text;
    if (sqlite3_value_type(values[0]) != SQLITE_NULL) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
        text = QString::fromUtf8(bytes, sqlite3_value_bytes(values[0]));
    }
    const QByteArray key = SameText::key(text).toUtf8();
    sqlite3_result_text(context, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

/// Adds the program's own SQL functions to the connection.
bool addFunctions(QSqlDatabase& db)
{
    // The driver hands out its native pointer inside a QVariant, and the type name confirms it is
    // an sqlite3 connection before the cast below.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    // FOLD is registered first, and TEXTKEY is not tried if that fails. The deterministic flag
    // lets the planner treat calls with a constant argument as constants and allows the functions
    // in index expressions.
    return connection &&
           sqlite3_create_function_v2(connection, "FOLD", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      nullptr, foldText, nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(connection, "TEXTKEY", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      nullptr, textKey, nullptr, nullptr, nullptr) == SQLITE_OK;
}
QAtomicInt connectionCounter;

QString describe(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? u"неизвестная ошибка"_s : text;
}
} // namespace

// Qt registers connections globally by name. The first object gets orbelon-0 and the second
// orbelon-1, so two objects do not share one registration.
Database::Database()
    : m_name(u"orbelon-"_s + QString::number(connectionCounter.fetchAndAddRelaxed(1)))
{}

Database::~Database()
{
    close();
    // The object's own handle is dropped first, because Qt's removeDatabase warns while a
    // QSqlDatabase still refers to the connection.
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

bool Database::open(const QString& filePath)
{
    close();
    m_error.clear();
    const QFileInfo info(filePath);
    if (!info.isFile()) {
        m_error = u"Файл базы данных не найден: "_s + filePath;
        return false;
    }
    // A second open() of the same object reuses its registered connection; false keeps database()
    // from opening it with the previous file name.
    if (!QSqlDatabase::contains(m_name))
        m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
    else
        m_db = QSqlDatabase::database(m_name, false);
    if (!m_db.isValid()) {
        m_error = u"Драйвер SQLite не установлен."_s;
        return false;
    }
    m_db.setDatabaseName(info.absoluteFilePath());
    m_db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT="_s + QString::number(BusyTimeoutMs));
    if (!m_db.open()) {
        m_error = describe(m_db.lastError());
        return false;
    }
    // SQLite opens any file lazily; the first read of the catalogue tells whether
    // it really is a database.
    QSqlQuery probe(m_db);
    if (!probe.exec(u"SELECT count(*) FROM sqlite_master"_s) || !probe.next()) {
        m_error = describe(probe.lastError());
        probe = QSqlQuery();
        m_db.close();
        return false;
    }
    probe.finish();
    // WAL lets readers go on while a write is in progress. Foreign key checks are off for this
    // connection, so deletes are not refused for rows still referenced.
    QSqlQuery pragma(m_db);
    // Deleted rows are zeroed where that costs no extra writes, whatever the library's
    // build default: with zeroing everywhere, emptying the statement's tables before a
    // reload wrote every freed page once more.
    if (!pragma.exec(u"PRAGMA journal_mode = WAL"_s) ||
        !pragma.exec(u"PRAGMA foreign_keys = OFF"_s) ||
        !pragma.exec(u"PRAGMA secure_delete = FAST"_s)) {
        m_error = describe(pragma.lastError());
        pragma = QSqlQuery();
        m_db.close();
        return false;
    }
    pragma.finish();
    if (!addFunctions(m_db)) {
        m_error = u"Не удалось подготовить соединение с базой данных."_s;
        m_db.close();
        return false;
    }
    // Set only after every step succeeded, so a failed open leaves filePath() empty and
    // protectFile() does nothing.
    m_filePath = info.absoluteFilePath();
    return true;
}

void Database::close()
{
    if (m_db.isOpen()) {
        if (m_inTransaction)
            m_db.rollback();
        m_db.close();
    }
    m_inTransaction = false;
    // Only a protection this object set is lifted, and before the path it names is cleared.
    if (m_fileProtected)
        OutputFile::unprotect(m_filePath);
    m_fileProtected = false;
    m_filePath.clear();
}

void Database::protectFile()
{
    if (m_fileProtected || m_filePath.isEmpty())
        return;
    OutputFile::protect(m_filePath, OutputFile::Protection::Database);
    m_fileProtected = true;
}

bool Database::isOpen() const
{
    return m_db.isOpen();
}

bool Database::checkIntegrity(QString* problem)
{
    QSqlQuery query(m_db);
    // A file cut short ends within a page.
    if (query.exec(u"PRAGMA page_size"_s) && query.next()) {
        const qint64 pageSize = query.value(0).toLongLong();
        const qint64 size = QFileInfo(m_filePath).size();
        if (pageSize > 0 && size % pageSize != 0) {
            *problem = u"размер файла не кратен размеру страницы"_s;
            return false;
        }
    }
    query.finish();
    // quick_check(1) stops at the first problem and answers with one row, 'ok' when it finds none.
    if (!query.exec(u"PRAGMA quick_check(1)"_s)) {
        *problem = describe(query.lastError());
        return false;
    }
    if (!query.next()) {
        *problem = u"проверка не дала ответа"_s;
        return false;
    }
    const QString answer = query.value(0).toString();
    query.finish();
    if (answer.compare(u"ok"_s, Qt::CaseInsensitive) != 0) {
        *problem = answer;
        return false;
    }
    return true;
}

QStringList Database::missingTables(const QStringList& required)
{
    QStringList present;
    QSqlQuery query(m_db);
    if (!query.exec(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s)) {
        m_error = describe(query.lastError());
        return {};
    }
    // Names are lowered on both sides, so a required Orders matches a table named orders.
    while (query.next())
        present << query.value(0).toString().toLower();
    QStringList missing;
    for (const QString& table : required) {
        if (!present.contains(table.toLower()))
            missing << table;
    }
    return missing;
}

bool Database::beginTransaction()
{
    if (m_inTransaction) {
        m_error = u"Транзакция уже начата."_s;
        return false;
    }
    if (!m_db.transaction()) {
        m_error = u"Не удалось начать транзакцию: "_s + describe(m_db.lastError());
        return false;
    }
    m_inTransaction = true;
    return true;
}

bool Database::commit()
{
    if (!m_inTransaction) {
        m_error = u"Нет начатой транзакции."_s;
        return false;
    }
    if (!m_db.commit()) {
        m_error = u"Не удалось завершить транзакцию: "_s + describe(m_db.lastError());
        return false;
    }
    m_inTransaction = false;
    return true;
}

bool Database::rollback()
{
    if (!m_inTransaction)
        return true;
    // The flag clears before the rollback, so even a failed rollback lets a new transaction begin.
    m_inTransaction = false;
    if (!m_db.rollback()) {
        m_error = u"Не удалось отменить транзакцию: "_s + describe(m_db.lastError());
        return false;
    }
    return true;
}

bool Database::execute(const QString& sql)
{
    QSqlQuery query(m_db);
    if (!query.exec(sql)) {
        m_error = describe(query.lastError());
        return false;
    }
    return true;
}

// m_active is the result of beginTransaction(), so a guard made while another transaction is open
// stays inactive and never rolls that one back.
Transaction::Transaction(Database& db)
    : m_db(db)
    , m_active(db.beginTransaction())
{}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    if (!m_db.commit()) {
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void Transaction::rollback()
{
    if (m_active) {
        // Saved because Database::rollback() overwrites the message when it fails; an empty saved
        // message lets the rollback's own message stand.
        const QString error = m_db.errorString();
        m_db.rollback();
        // Keep the message of the failure that caused the rollback.
        if (!error.isEmpty())
            m_db.setErrorString(error);
        m_active = false;
    }
}
