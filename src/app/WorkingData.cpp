#include "WorkingData.h"

#include "AppInfo.h"
#include "Database.h"
#include "Query.h"
#include "Schema.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace WorkingData {

QString databasePath(const QString& directory)
{
    return QDir(directory).filePath(AppInfo::databaseRelativePath());
}

OpenResult open(Database& db, const QString& directory)
{
    const QString path = databasePath(directory);
    if (!QFileInfo(path).isFile())
        return OpenResult::Missing;
    if (!db.open(path))
        return OpenResult::Unusable;
    const QStringList missing = db.missingTables(Schema::requiredTables());
    if (!missing.isEmpty()) {
        db.close();
        db.setErrorString(u"В базе данных нет таблиц: "_s + missing.join(u", "_s));
        return OpenResult::Unusable;
    }
    // A damaged file would read as missing rows and blame the statement for them.
    QString problem;
    if (!db.checkIntegrity(&problem)) {
        db.close();
        db.setErrorString(problem);
        return OpenResult::Damaged;
    }
    // No file the operator writes from the program may take the database's place, under
    // any of its names: it stays protected for the rest of the run.
    db.protectFile();
    return OpenResult::Opened;
}

QList<QPair<QVariant, QString>> organisations(Database& db)
{
    QList<QPair<QVariant, QString>> rows;
    Query query(db, u"SELECT sd.DezID, sd.DezName\nFROM Sprav_Dez sd"_s);
    if (!query.exec()) {
        db.setErrorString(query.errorText());
        return rows;
    }
    while (query.next())
        rows.append({query.value(0), query.value(1).toString()});
    return rows;
}

namespace {

qint64 rowCount(Database& db, const QString& table)
{
    // Table names come from a fixed list, never from input.
    Query query(db, u"SELECT count(*) FROM "_s + table);
    return query.exec() && query.next() ? query.value(0).toLongLong() : 0;
}

/// The value of `column` that most payers carry; null for none.
QVariant mostCommon(Database& db, const QString& column)
{
    Query query(db, u"SELECT "_s + column + u" FROM SvedPotreb_T1 WHERE "_s + column +
                        u" IS NOT NULL GROUP BY "_s + column +
                        u" ORDER BY count(*) DESC LIMIT 1"_s);
    return query.exec() && query.next() ? query.value(0) : QVariant();
}

} // namespace

LeftStatement leftStatement(Database& db)
{
    LeftStatement left;
    left.payers = rowCount(db, u"SvedPotreb_T1"_s);
    left.charges = rowCount(db, u"SvedNach_T2"_s);
    left.persons = rowCount(db, u"SvedPotrebRelations_T3"_s);
    if (left.payers > 0) {
        left.dezId = mostCommon(db, u"DezID"_s);
        left.month = QDate::fromString(mostCommon(db, u"Mes"_s).toString(), Qt::ISODate);
    }
    return left;
}

int currentDezId(Database& db)
{
    Query query(db, u"SELECT DISTINCT sp.DezID\nFROM SvedPotreb_T1 sp"_s);
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toInt();
}

bool setOrganisation(Database& db, const QVariant& dezId)
{
    if (!dezId.isValid() || dezId.isNull())
        return true;
    Query update(db, u"UPDATE  SvedPotreb_T1  SET DezID = :DezID"_s);
    update.bind(u":DezID"_s, dezId);
    if (!update.exec()) {
        db.setErrorString(update.errorText());
        return false;
    }
    return true;
}

QDate accountingPeriod(int monthIndex, int year)
{
    return QDate(year, qBound(0, monthIndex, 11) + 1, 1);
}

} // namespace WorkingData
