#pragma once

class Database;
struct sqlite3;

/// Whether the statement in the working tables holds changes that were never written to
/// exchange files. Watches one connection: every row it inserts, updates or deletes in a
/// working table marks the statement changed once its transaction commits, so editors,
/// deletes, bulk operations and recalculation need not remember to say so. Work done on
/// another connection (an import, an export) is told with markSaved()/markChanged().
class StatementChanges
{
public:
    /// Starts watching the open connection `db`; it must stay open until this is
    /// destroyed or stop() is called. Starts as saved.
    explicit StatementChanges(Database& db);
    ~StatementChanges();
    StatementChanges(const StatementChanges&) = delete;
    StatementChanges& operator=(const StatementChanges&) = delete;

    /// Stops watching; call before the connection closes.
    void stop();
    /// Stops noting changes until resume(). A watched connection deletes row by row, so
    /// a statement emptied whole (which leaves nothing to lose) is emptied unwatched.
    void pause();
    void resume();

    bool isChanged() const { return m_changed; }
    /// The statement is what the exchange files hold (just loaded, written or emptied).
    void markSaved() { m_changed = false; }
    /// The statement holds work that no exchange file holds.
    void markChanged() { m_changed = true; }

private:
    static void rowChanging(void* self, sqlite3* connection, int operation, const char* database,
                            const char* table, long long oldKey, long long newKey);
    static int committed(void* self);
    static void rolledBack(void* self);

    sqlite3* m_connection = nullptr;
    bool m_changed = false;
    /// A working row changed in the transaction under way.
    bool m_pending = false;
};
