#pragma once

#include <QString>
#include <QVariant>

/// Texts compared as the operator sees them. The files write an empty text as one blank
/// and the editors store an empty box as NULL; a house number typed "11а" in one place and
/// "11А" in another is one house. So wherever the program matches, groups, sorts or checks
/// for duplicates on a text the operator typed or a file brought, it compares keys: a text
/// of blanks is the same as an empty one and as NULL, blanks before and after do not
/// count, and letters compare without regard to case, Cyrillic included (Ё and ё are one
/// letter; Е and Ё stay two). What is stored and what the files carry stays as it came.
///
/// Every connection of the program has the same rule as the SQL function TEXTKEY(text).
/// The database itself never uses it (no table, index or view does), so the file stays
/// usable by the sqlite3 shell and by earlier builds; unique indexes stay byte-level, a
/// backstop behind the checks that run the rule before writing.
namespace SameText {

/// The key: the text trimmed of blanks, its letters in one case; empty for NULL or blanks.
QString key(const QString& text);
/// The same for a value read from the database: NULL counts as empty.
QString key(const QVariant& value);
/// True when the operator sees the two as the same text.
bool equal(const QVariant& a, const QVariant& b);

} // namespace SameText
