#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

class Database;

/// Two months' statements side by side: what changed before a statement goes out.
namespace Compare {

/// A number the file or the table left empty.
inline constexpr qint64 Missing = std::numeric_limits<qint64>::min();

/// The payer's figures compared, in the order findings name them.
enum class PayerValue
{
    SummaFull,
    SummaWOBenefit,
    SummaFullReg,
    SummaWOBenefitReg,
    SquareTotal,
    SquareLive,
    Count
};

/// What a statement holds of one payer for the comparison: its keys, its name, its
/// figures and where its charges are in Digest::charges.
struct PayerDigest
{
    qint64 code = 0;    ///< ENumlsID (0 when the file left it empty)
    QString account;    ///< Numls as the file or the table holds it
    QString accountKey; ///< the same as the operator sees it (SameText)
    QString name;       ///< "Name1 Name2 Name3", blanks collapsed
    QDate month;        ///< Mes
    qint64 dezVlad = Missing;
    std::array<qint64, size_t(PayerValue::Count)> values{};
    qint32 persons = 0;     ///< records of file III tied to the payer
    qint32 number = 0;      ///< NumT1: the line of file I, the record's number in the table
    qint32 firstCharge = 0; ///< into Digest::charges
    qint32 chargeCount = 0;
    /// Another payer of the same statement has the same code and account: the pair cannot
    /// be matched with the other month, so it is reported rather than guessed.
    bool duplicate = false;
};

/// One service of a payer: its charge lines summed, the highest tariff of them.
struct ChargeDigest
{
    qint32 payer = 0; ///< into Digest::payers
    qint32 service = 0;
    qint64 tariff = Missing;
    qint64 volume = Missing;
    qint64 sum = Missing; ///< SummaService
};

/// A line of a file that could not be read whole, or that belongs to no payer.
struct LineProblem
{
    int file = 0; ///< 1..3
    qint64 line = 0;
    QString message;
};

/// A statement reduced to what the comparison needs. Memory: one PayerDigest per payer
/// (about 200 bytes with its texts) and one ChargeDigest per service of a payer (32
/// bytes); the persons are only counted. Nothing of a line is kept once it is read.
struct Digest
{
    std::vector<PayerDigest> payers;
    std::vector<ChargeDigest> charges; ///< by payer, then service, after finish()
    std::vector<LineProblem> problems; ///< in file and line order
    /// The month most payers carry; invalid for an empty statement.
    QDate month;
    /// The organisation (DezID) when every payer line carries the same one; else null.
    QVariant organisation;

    /// Sorts the charges by payer and service, merges the lines of one service, and
    /// notes each payer's range.
    void finish();
};

/// What a long read tells while it runs, from the thread that reads.
struct ReadProgress
{
    /// `lines` lines (or rows) of file 1..3 read so far, every few thousand and at the end.
    std::function<void(int file, qint64 lines)> linesRead;
    /// True stops the read; it then returns nothing, without a reason.
    std::function<bool()> cancelled;
};

/// Reads a statement from its three exchange files (code page 866, either layout per line)
/// without touching any table: a field that does not convert is left empty and its line
/// listed, a line of file II or III whose key names no payer of file I (the same key the
/// import ties them by: code, account, month and owner) is listed and left out. Nothing,
/// with `error` telling which file and why, when a file cannot be opened or read or is in
/// another code page.
std::optional<Digest> readFiles(const std::array<QString, 3>& paths, const ReadProgress& progress,
                                QString* error);

/// Reads the working statement from the working tables of `db`.
std::optional<Digest> readWorking(Database& db, const ReadProgress& progress, QString* error);

/// Names of the services of the catalogue by ServiceID (the first name of each code), and
/// the name of an organisation; empty where the database lacks them or cannot be read.
QHash<qint32, QString> serviceNames(Database& db);
QString organisationName(Database& db, const QVariant& dezId);

} // namespace Compare
