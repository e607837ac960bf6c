/*
 * Checks whether the street already holds a house with the same house, building and structure
 * numbers, each compared through TEXTKEY, leaving one ID out.
 */
#include "HouseAddresses.h"

#include "Database.h"
#include "Query.h"

using namespace Qt::Literals::StringLiterals;

namespace HouseAddresses {

std::optional<bool> taken(Database& db, const Address& address, const QVariant& exceptId)
{
    // With a null exceptId, "ID IS NOT :ID" holds for every row with an ID, so nothing is
    // excluded.
    Query query(db, uR"(SELECT ID FROM Sprav_HousesBTI
WHERE StreetID_BTI = :StreetID_BTI
AND TEXTKEY(HouseNum) = TEXTKEY(:HouseNum)
AND TEXTKEY(KorpNum) = TEXTKEY(:KorpNum)
AND TEXTKEY(StroenNum) = TEXTKEY(:StroenNum)
AND ID IS NOT :ID
LIMIT 1)"_s);
    query.bind(u":StreetID_BTI"_s, address.streetIdBti)
        .bind(u":HouseNum"_s, address.house)
        .bind(u":KorpNum"_s, address.korp)
        .bind(u":StroenNum"_s, address.stroen)
        .bind(u":ID"_s, exceptId);
    if (!query.exec()) {
        db.setErrorString(query.errorText());
        return std::nullopt;
    }
    // One matching row settles it, so LIMIT 1 and a single next() suffice.
    const bool found = query.next();
    query.finish();
    return found;
}

} // namespace HouseAddresses
