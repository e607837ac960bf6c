#include "StatementChanges.h"

#include "Database.h"

#include <QSqlDriver>
#include <QVariant>

// The working tables are WITHOUT ROWID, which the plain update hook never reports; the
// pre-update hook does. The system library is built with it.
#define SQLITE_ENABLE_PREUPDATE_HOOK
#include <sqlite3.h>

#include <cstring>

StatementChanges::StatementChanges(Database& db)
{
    const QVariant handle = db.connection().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    m_connection = *static_cast<sqlite3* const*>(handle.constData());
    resume();
}

StatementChanges::~StatementChanges()
{
    stop();
}

void StatementChanges::stop()
{
    pause();
    m_connection = nullptr;
}

void StatementChanges::pause()
{
    if (!m_connection)
        return;
    sqlite3_preupdate_hook(m_connection, nullptr, nullptr);
    sqlite3_commit_hook(m_connection, nullptr, nullptr);
    sqlite3_rollback_hook(m_connection, nullptr, nullptr);
    m_pending = false;
}

void StatementChanges::resume()
{
    if (!m_connection)
        return;
    sqlite3_preupdate_hook(m_connection, &StatementChanges::rowChanging, this);
    sqlite3_commit_hook(m_connection, &StatementChanges::committed, this);
    sqlite3_rollback_hook(m_connection, &StatementChanges::rolledBack, this);
}

void StatementChanges::rowChanging(void* self, sqlite3*, int, const char*, const char* table,
                                   long long, long long)
{
    // The reference books change too; only the statement's own rows are the work at risk.
    for (const char* working : {"SvedPotreb_T1", "SvedNach_T2", "SvedPotrebRelations_T3"}) {
        if (std::strcmp(table, working) == 0) {
            static_cast<StatementChanges*>(self)->m_pending = true;
            return;
        }
    }
}

int StatementChanges::committed(void* self)
{
    auto* changes = static_cast<StatementChanges*>(self);
    if (changes->m_pending)
        changes->m_changed = true;
    changes->m_pending = false;
    return 0; // the commit goes ahead
}

void StatementChanges::rolledBack(void* self)
{
    // A failed save or delete left the rows as they were.
    static_cast<StatementChanges*>(self)->m_pending = false;
}
