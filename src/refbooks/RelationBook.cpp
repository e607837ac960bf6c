/*
 * Checks and writes the book of relation terms. save trims the name and runs check, then inserts
 * when the id is 0 and updates the row otherwise; remove deletes by id. A Refused result carries a
 * message for the operator, and a Failed one also carries the database's error text. An empty
 * result counts as done.
 */
#include "RelationBook.h"

#include "Query.h"

using namespace Qt::Literals::StringLiterals;

namespace RefBooks {

namespace {

const QString WriteFailed = u"Ошибка записи данных."_s;

RelationBook::Result refused(const QString& message)
{
    return {RelationBook::Result::Outcome::Refused, message, {}};
}

RelationBook::Result failed(const QString& message, const QString& detail)
{
    return {RelationBook::Result::Outcome::Failed, message, detail};
}

} // namespace

RelationBook::RelationBook(Database& db)
    : m_db(db)
{}

QString RelationBook::listSql()
{
    return u"SELECT sr.RelationID, sr.RelationName\n  FROM Sprav_Relation sr\n"
           "ORDER BY TEXTKEY(sr.RelationName), sr.RelationName"_s;
}

QString RelationBook::deleteQuestion(const QString& name)
{
    return u"Вы действительно хотите удалить запись:\r\n\""_s + name + u"\"\r\nиз справочника?"_s;
}

RelationBook::Result RelationBook::check(int relationId, const QString& trimmed)
{
    if (trimmed.isEmpty())
        return refused(u"Нельзя внести в справочник пустую запись."_s);
    // Both limits apply to the trimmed name, so padding spaces neither make a blank name pass nor
    // count toward the length.
    if (trimmed.size() > MaxNameLength)
        return refused(u"Нельзя внести в справочник запись более 30 знаков."_s);

    // "сын" and "СЫН" are the term "Сын" as the operator reads it. A term may change only
    // its letter case; saved unchanged it is refused, as any name already there.
    Query present(m_db, u"SELECT RelationID\n  FROM Sprav_Relation\n"
                        "WHERE TEXTKEY(RelationName) = TEXTKEY(:RelationName)\n"
                        "  AND (RelationID <> :RelationID OR RelationName = :Unchanged)"_s);
    // The name is bound twice: once for the TEXTKEY match and once for the exact comparison.
    // Another row holding the term refuses it, and so does this row when the new name equals its
    // stored name exactly. For a new term the id is 0, so any row holding the term matches.
    present.bind(u":RelationName"_s, trimmed)
        .bind(u":RelationID"_s, relationId)
        .bind(u":Unchanged"_s, trimmed);
    if (!present.exec())
        return failed(WriteFailed, present.errorText());
    if (present.next())
        return refused(u"Такая запись уже есть в справочнике."_s);
    return {};
}

RelationBook::Result RelationBook::save(int relationId, const QString& name)
{
    const QString trimmed = name.trimmed();
    // A check that is not done, whether refused or failed, is returned as it is, and nothing is
    // written.
    if (Result checked = check(relationId, trimmed); !checked.done())
        return checked;

    const bool adding = relationId == 0;
    Query write(m_db, adding ? u"INSERT INTO Sprav_Relation (RelationName)\n"
                               "  VALUES (:RelationName) "_s
                             : u"UPDATE Sprav_Relation SET RelationName = :RelationName\n"
                               "   WHERE  RelationID = :RelationID "_s);
    write.bind(u":RelationName"_s, trimmed);
    if (!adding)
        write.bind(u":RelationID"_s, relationId);
    if (!write.exec())
        return failed(WriteFailed, write.errorText());
    // An update whose id has no row changes nothing. It is reported as a failure that names the
    // code, rather than being taken as saved.
    if (write.rowsAffected() < 1)
        return failed(WriteFailed, u"в справочнике нет записи с кодом %1"_s.arg(relationId));
    return {};
}

RelationBook::Result RelationBook::remove(int relationId)
{
    Query remove(m_db, u"DELETE\n  FROM Sprav_Relation\nWHERE RelationID = :RelationID"_s);
    remove.bind(u":RelationID"_s, relationId);
    // A delete of an id with no row still succeeds; only an error from the database is reported.
    if (!remove.exec())
        return failed(u"Ошибка удаления записи."_s, remove.errorText());
    return {};
}

} // namespace RefBooks
