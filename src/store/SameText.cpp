/*
 * Builds the comparison key of a text: trimmed and case-folded, with NULL giving the empty key.
 */
#include "SameText.h"

namespace SameText {

QString key(const QString& text)
{
    return text.trimmed().toCaseFolded();
}

QString key(const QVariant& value)
{
    return value.isNull() ? QString() : key(value.toString());
}

bool equal(const QVariant& a, const QVariant& b)
{
    return key(a) == key(b);
}

} // namespace SameText
