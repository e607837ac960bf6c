/*
 * Edits the working tables (payers, their charges, their persons) through Query, wrapping each
 * multi-step change in a Transaction so that a failed step returns false before commit() is
 * reached. Errors go to Database::setErrorString; run() prefixes its message with the first two
 * lines of its SQL, which is why the statements are written with line breaks. RecountPersons opens
 * no transaction of its own, and deletePerson calls it inside its own. NamedServices collects
 * distinct service ids and then checks each against Sprav_Services with one reused
 * SqliteStatement.
 */
#include "WorkingStatement.h"

#include "Database.h"
#include "Query.h"
#include "Schema.h"
#include "SqliteStatement.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace WorkingStatement {

namespace {

bool run(Database& db, const QString& sql, const QList<QPair<QString, QVariant>>& params)
{
    Query query(db, sql);
    for (const auto& p : params)
        query.bind(p.first, p.second);
    if (!query.exec()) {
        db.setErrorString(sql.section(u'\n', 0, 1).simplified() + u": "_s + query.errorText());
        return false;
    }
    return true;
}

} // namespace

bool clearWorkingTables(Database& db)
{
    Transaction tx(db);
    if (!tx.isActive())
        return false;
    // The first table that fails returns at once, so commit() is never reached and the tables
    // after it are not touched.
    for (const QString& table : Schema::workingTables()) {
        // Table names come from a fixed list, never from input.
        Query del(db, u"DELETE FROM "_s + table);
        if (!del.exec()) {
            db.setErrorString(table + u": "_s + del.errorText());
            return false;
        }
    }
    return tx.commit();
}

bool deletePayer(Database& db, int t1Id)
{
    Transaction tx(db);
    if (!tx.isActive())
        return false;
    const QList<QPair<QString, QVariant>> key{{u":T1_ID"_s, t1Id}};
    // The || chain short-circuits: once one delete fails, the later ones are skipped and commit()
    // is not reached.
    if (!run(db, u"DELETE\nFROM SvedPotreb_T1\nWHERE T1_ID = :T1_ID"_s, key) ||
        !run(db, u"DELETE\nFROM SvedNach_T2\nWHERE T1_ID = :T1_ID"_s, key) ||
        !run(db, u"DELETE\nFROM SvedPotrebRelations_T3\nWHERE T1_ID = :T1_ID"_s, key))
        return false;
    return tx.commit();
}

bool deleteCharge(Database& db, int t1Id, int t2Id)
{
    Transaction tx(db);
    if (!tx.isActive())
        return false;
    if (!run(db, u"DELETE\nFROM SvedNach_T2\nWHERE T1_ID = :T1_ID\nAND T2_ID = :T2_ID"_s,
             {{u":T1_ID"_s, t1Id}, {u":T2_ID"_s, t2Id}}))
        return false;
    return tx.commit();
}

// All four subqueries and the WHERE share the single :T1_ID bind.
bool resumPayerTotals(Database& db, int t1Id)
{
    // One statement: the sums are read and written together, so a failure leaves the
    // totals as they were.
    return run(db, uR"(UPDATE SvedPotreb_T1
SET SummaFull = (SELECT COALESCE(SUM(t2.SummaService), 0) FROM SvedNach_T2 t2 WHERE t2.T1_ID = :T1_ID),
    SummaWOBenefit = (SELECT COALESCE(SUM(t2.SummaServiceWOBenefit), 0) FROM SvedNach_T2 t2 WHERE t2.T1_ID = :T1_ID),
    SummaFullReg = (SELECT COALESCE(SUM(t2.SummaServiceReg), 0) FROM SvedNach_T2 t2 WHERE t2.T1_ID = :T1_ID),
    SummaWOBenefitReg = (SELECT COALESCE(SUM(t2.SummaServiceWOBenefitReg), 0) FROM SvedNach_T2 t2 WHERE t2.T1_ID = :T1_ID)
WHERE T1_ID = :T1_ID)"_s,
               {{u":T1_ID"_s, t1Id}});
}

bool deletePerson(Database& db, int t1Id, int t3Id, bool* recountFailed)
{
    // Cleared first, so a caller sees false here when the DELETE itself fails.
    if (recountFailed)
        *recountFailed = false;
    Transaction tx(db);
    if (!tx.isActive())
        return false;
    if (!run(db, u"DELETE\nFROM SvedPotrebRelations_T3\nWHERE T1_ID = :T1_ID\nAND T3_ID = :T3_ID"_s,
             {{u":T1_ID"_s, t1Id}, {u":T3_ID"_s, t3Id}}))
        return false;
    if (!RecountPersons(db, t1Id)) {
        if (recountFailed)
            *recountFailed = true;
        return false;
    }
    return tx.commit();
}

bool RecountPersons(Database& db, int t1Id)
{
    // A payer with no persons counts as 1: 0 rows gives 1, and 3 rows give 3.
    Query count(db, uR"(SELECT IIF(COUNT(t3.T3_ID) = 0, 1, COUNT(t3.T3_ID)) AS PCR
FROM SvedPotrebRelations_T3 t3
WHERE t3.T1_ID = :T1_ID)"_s);
    count.bind(u":T1_ID"_s, t1Id);
    if (!count.exec() || !count.next()) {
        db.setErrorString(u"RecountPersons: "_s + count.errorText());
        return false;
    }
    const QVariant pcr = count.value(0);
    // Ends the SELECT before the UPDATE runs on the same connection.
    count.finish();
    return run(db, u"UPDATE SvedPotreb_T1 SET PplCntReg = :PCR\nWHERE T1_ID = :T1_ID"_s,
               {{u":PCR"_s, pcr}, {u":T1_ID"_s, t1Id}});
}

int findRelation(Database& db, const QString& name)
{
    // "сын" in a file is the book's "Сын": no second term is offered for it.
    Query query(db, u"SELECT RelationID\nFROM Sprav_Relation\n"
                    "WHERE TEXTKEY(RelationName) = TEXTKEY(:RelationName)\n"
                    "ORDER BY RelationID"_s);
    query.bind(u":RelationName"_s, name);
    if (!query.exec()) {
        db.setErrorString(query.errorText());
        return -1;
    }
    // ORDER BY makes the lowest RelationID win when several terms share a TEXTKEY; no row gives 0.
    return query.next() ? query.value(0).toInt() : 0;
}

bool addRelation(Database& db, const QString& name)
{
    return run(db, u"INSERT INTO Sprav_Relation (RelationName)\nVALUES (:RelationName)"_s,
               {{u":RelationName"_s, name}});
}

// MAX over no rows is NULL, so COALESCE yields 0 + 1 = 1; a largest value of 7 yields 8. On
// failure it still returns 1, with the error string set.
int nextNumber(Database& db, const QString& table, const QString& column, const QVariant& scopeT1Id)
{
    // Table and column come from the program's own constants, never from input.
    QString sql = u"SELECT COALESCE(MAX("_s + column + u"), 0) + 1 FROM "_s + table;
    if (scopeT1Id.isValid())
        sql += u" WHERE T1_ID = :T1_ID"_s;
    Query query(db, sql);
    if (scopeT1Id.isValid())
        query.bind(u":T1_ID"_s, scopeT1Id);
    if (!query.exec() || !query.next()) {
        db.setErrorString(query.errorText());
        return 1;
    }
    return query.value(0).toInt();
}

std::optional<RecordPlace> findRecord(Database& db, int file, qint64 number)
{
    // A detail row only counts with its payer: the lists show it under that payer.
    static const QString sql[] = {
        u"SELECT T1_ID, 0\nFROM SvedPotreb_T1\nWHERE NumT1 = :Num\nORDER BY T1_ID\nLIMIT 1"_s,
        u"SELECT t2.T1_ID, t2.T2_ID\nFROM SvedNach_T2 t2\n"
        "JOIN SvedPotreb_T1 t1 ON t1.T1_ID = t2.T1_ID\n"
        "WHERE t2.NumT2 = :Num\nORDER BY t2.T1_ID, t2.T2_ID\nLIMIT 1"_s,
        u"SELECT t3.T1_ID, t3.T3_ID\nFROM SvedPotrebRelations_T3 t3\n"
        "JOIN SvedPotreb_T1 t1 ON t1.T1_ID = t3.T1_ID\n"
        "WHERE t3.NumT3 = :Num\nORDER BY t3.T1_ID, t3.T3_ID\nLIMIT 1"_s,
    };
    // Rejects a file outside 1..3 or a non-positive number without querying; otherwise file picks
    // sql[file - 1].
    if (file < 1 || file > 3 || number <= 0)
        return std::nullopt;
    Query query(db, sql[file - 1]);
    query.bind(u":Num"_s, number);
    if (!query.exec()) {
        db.setErrorString(query.errorText());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    // A payer's query selects a literal 0 as its second column, so id is 0 for file 1.
    return RecordPlace{query.value(0).toInt(), query.value(1).toInt()};
}

void NamedServices::note(qint64 service)
{
    // Services kept at most; a statement names a few dozen.
    constexpr size_t MaxKept = 4096;
    if (m_tooMany)
        return;
    // m_services stays sorted and holds each id once: noting 5, 3, 5 leaves {3, 5}.
    const auto at = std::lower_bound(m_services.begin(), m_services.end(), service);
    if (at != m_services.end() && *at == service)
        return;
    m_services.insert(at, service);
    // Past MaxKept the list is dropped and m_tooMany stays set, so every later note() returns at
    // once and anyUnknown() returns true.
    if (m_services.size() > MaxKept) {
        m_tooMany = true;
        m_services.clear();
    }
}

bool NamedServices::anyUnknown(Database& db, QString* error) const
{
    if (m_tooMany)
        return true;
    SqliteStatement known(db, u"SELECT 1\nFROM Sprav_Services\nWHERE ServiceID = ?1\nLIMIT 1"_s);
    if (!known.isValid()) {
        if (error)
            *error = known.errorText();
        return true;
    }
    // An empty list returns false. Each id is bound to ?1, and next() is true when a row exists. A
    // non-empty errorText() separates a failed step from the end of the rows. reset() readies the
    // statement for the next bind, and the first unknown id returns true.
    for (const qint64 service : m_services) {
        known.bindInt64(1, service);
        const bool found = known.next();
        if (!known.errorText().isEmpty()) {
            if (error)
                *error = known.errorText();
            return true;
        }
        known.reset();
        if (!found)
            return true;
    }
    return false;
}

} // namespace WorkingStatement
