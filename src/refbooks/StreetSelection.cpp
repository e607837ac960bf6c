/*
 * Provides the SQL and the writes behind the street lists. The Opt column of Sprav_Streets is the
 * flag: 1 means served, 0 means not. The unserved list compares FOLD of the name with FOLD of
 * :SEARCH, escaping with a backslash, which is what streetSearchPattern produces. Both lists are
 * ordered by TEXTKEY of the name, then the name. Each write returns ok with an empty message, or a
 * failure with the operator's text.
 */
#include "StreetSelection.h"

#include "Query.h"

using namespace Qt::Literals::StringLiterals;

namespace RefBooks {

QString streetsNotServedSql()
{
    return uR"(SELECT 0 AS Result, ss.StreetName, ss.StreetID, ss.StreetID_BTI
   FROM Sprav_Streets ss
WHERE ss.Opt = 0
       AND FOLD(ss.StreetName) LIKE FOLD(:SEARCH) ESCAPE '\'
ORDER BY TEXTKEY(ss.StreetName), ss.StreetName
)"_s;
}

QString streetsServedSql()
{
    return u"SELECT  ss.StreetName, ss.StreetID, ss.StreetID_BTI\n   FROM Sprav_Streets ss\nWHERE ss.Opt = 1\nORDER BY TEXTKEY(ss.StreetName), ss.StreetName"_s;
}

// Blanks around the text are dropped, then "%" is put on both sides. For example, "  a_b " becomes
// "%a\_b%".
QString streetSearchPattern(const QString& typed)
{
    QString escaped;
    for (const QChar ch : typed.trimmed()) {
        // LIKE's two wildcards and the escape character itself are preceded by a backslash,
        // matching ESCAPE '\' in streetsNotServedSql.
        if (ch == u'%' || ch == u'_' || ch == u'\\')
            escaped += u'\\';
        escaped += ch;
    }
    return u'%' + escaped + u'%';
}

BookWrite serveStreet(Database& db, int streetId, const QString& streetName)
{
    Query query(db, u"UPDATE Sprav_Streets  SET Opt = 1\n  WHERE StreetID = :StreetID"_s);
    query.bind(u":StreetID"_s, streetId);
    if (!query.exec())
        return {false, u"Ошибка записи данных в справочник улиц.\r\nВозможно \""_s + streetName +
                           u"\" уже есть в справочнике."_s};
    return {true, {}};
}

BookWrite stopServingStreet(Database& db, int streetId)
{
    Query query(db, u"UPDATE Sprav_Streets  SET Opt = 0\n  WHERE StreetID = :StreetID"_s);
    query.bind(u":StreetID"_s, streetId);
    if (!query.exec())
        return {false, u"Ошибка удаления данных"_s};
    return {true, {}};
}

BookWrite stopServingAllStreets(Database& db)
{
    // The update has no WHERE clause, so it unflags every row of the book.
    Query query(db, u"UPDATE Sprav_Streets  SET Opt = 0"_s);
    if (!query.exec())
        return {false, u"Ошибка удаления данных"_s};
    return {true, {}};
}

} // namespace RefBooks
