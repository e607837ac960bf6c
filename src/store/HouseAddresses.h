#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class Database;

/// The house book's one rule for an address, kept here so that every way into the book
/// (its window, the user data restore) refuses the same houses: a street holds one house
/// per address as the operator reads it, so "11а" beside "11А", or a blank building number
/// beside an empty one, is the house already there (SameText).
namespace HouseAddresses {

struct Address
{
    QVariant streetIdBti;
    QString house;
    QString korp;
    QString stroen;
};

/// Whether the book holds a house of `address` other than the one with ID `exceptId`
/// (null: none excepted); nothing when the book cannot be read (db.errorString() tells
/// why).
std::optional<bool> taken(Database& db, const Address& address, const QVariant& exceptId = {});

} // namespace HouseAddresses
