/*
 * Checks a payer search's criteria and finds the first row, from a given row on, whose name fields
 * or account field start with the filled criteria. Both criteriaProblem and findPayer work on
 * trimmed copies. Blanks typed around a value therefore neither count as a filled field nor spoil
 * a prefix match. findPayer returns -1 for any criteria that criteriaProblem rejects, so a search
 * can resume from any row passed as from.
 */
#include "PayerSearch.h"

#include "RecordSet.h"

#include <QStringList>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace Bulk {

// A copy with every text criterion trimmed; byName passes through unchanged.
PayerCriteria PayerCriteria::trimmed() const
{
    return {surname.trimmed(), firstName.trimmed(), patronymic.trimmed(), account.trimmed(),
            byName};
}

// Returns an empty string when the criteria can be searched with, else a message naming the field
// to fill. A name search needs one of the three name fields and an account search needs the
// account field; whitespace-only input counts as empty.
QString criteriaProblem(const PayerCriteria& criteria)
{
    const PayerCriteria c = criteria.trimmed();
    if (c.byName && c.surname.isEmpty() && c.firstName.isEmpty() && c.patronymic.isEmpty())
        return u"Необходимо заполнить поле \"Фамилия\" или поле \"Имя\" или поле \"Отчество\"."_s;
    if (!c.byName && c.account.isEmpty())
        return u"Необходимо заполнить поле \"Лицевой счет\"."_s;
    return {};
}

int findPayer(const RecordSet& payers, const PayerCriteria& criteria, int from)
{
    if (!criteriaProblem(criteria).isEmpty())
        return -1;
    const PayerCriteria c = criteria.trimmed();
    // Only the filled criteria are compared, each against its own field.
    struct Test
    {
        int field;
        QString prefix;
    };
    // At most three tests are ever added (the name case), so the fixed array cannot overflow;
    // count says how many are live.
    std::array<Test, 3> tests;
    int count = 0;
    const auto add = [&](QStringView field, const QString& prefix) {
        if (!prefix.isEmpty())
            tests[count++] = {payers.fieldIndex(field), prefix};
    };
    if (c.byName) {
        add(u"Name1", c.surname);
        add(u"Name2", c.firstName);
        add(u"Name3", c.patronymic);
    } else {
        add(u"Numls", c.account);
    }
    // A compared column the record set lacks (fieldIndex below 0) makes no row matchable, so the
    // search ends at once with -1.
    for (int i = 0; i < count; ++i) {
        if (tests[i].field < 0)
            return -1;
    }
    // A negative from starts at row 0, and a from at or past rowCount finds nothing. Example:
    // surname "ив" matches a stored " Иванов", because the stored text is trimmed and compared
    // case-insensitively.
    for (int row = qMax(0, from); row < payers.rowCount(); ++row) {
        bool matches = true;
        // Blanks a file left before a name do not hide it.
        for (int i = 0; i < count && matches; ++i) {
            const QString text = payers.text(row, tests[i].field);
            matches = QStringView(text).trimmed().startsWith(tests[i].prefix, Qt::CaseInsensitive);
        }
        if (matches)
            return row;
    }
    return -1;
}

} // namespace Bulk
