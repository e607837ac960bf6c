#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class Database;
class ScratchFolder;
class SqliteStatement;

/// Two months' statements side by side: what changed before a statement goes out.
namespace Compare {

/// A number the file or the table left empty.
inline constexpr qint64 Missing = std::numeric_limits<qint64>::min();

/// A number column of a row of the comparison's database; Missing when it is empty.
qint64 columnNumber(const SqliteStatement& row, int column);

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

/// A line of a file that could not be read whole, or that belongs to no payer.
struct LineProblem
{
    int file = 0; ///< 1..3
    qint64 line = 0;
    QString message;
};

/// Which of the two months.
enum class Month
{
    Previous,
    Current
};

/// What a month's read tells beyond its payers and charges.
struct MonthStamp
{
    /// The month most payers carry; invalid for an empty statement.
    QDate month;
    /// The organisation (DezID) when every payer line carries the same one; else null.
    QVariant organisation;
    std::vector<LineProblem> problems; ///< in file and line order
};

/// What a long read tells while it runs, from the thread that reads.
struct ReadProgress
{
    /// `lines` lines (or rows) of file 1..3 read so far, every few thousand and at the end.
    std::function<void(int file, qint64 lines)> linesRead;
    /// True stops the read; it then fails without a reason.
    std::function<bool()> cancelled;
};

/// Both months reduced to what the comparison needs, kept in a database of their own in a
/// temporary folder, so that the memory a comparison takes does not grow with the
/// statement: per month a table of payers (keys, name, figures, persons counted, the
/// duplicate mark) and one of their charge lines clustered by payer and service. The
/// folder and the database go with this object, also when a read or the comparison fails.
/// Everything runs on the thread that made the object.
class MonthPair
{
public:
    MonthPair();
    ~MonthPair();
    MonthPair(const MonthPair&) = delete;
    MonthPair& operator=(const MonthPair&) = delete;

    /// Makes the temporary database; false with `error` telling why.
    bool open(QString* error);

    /// Reads a month from its three exchange files (code page 866, either layout per
    /// line) without touching any working table: a field that does not convert is left
    /// empty and its line listed, a line of file II or III whose key names no payer of
    /// file I (the same key the import ties them by: code, account, month and owner) is
    /// listed and left out. False, with `error` telling which file and why, when a file
    /// cannot be opened or read or is in another code page; false without a reason when
    /// cancelled.
    bool readFiles(Month month, const std::array<QString, 3>& paths, const ReadProgress& progress,
                   QString* error);
    /// Reads this month from the working tables of `db` (charges and persons tied by T1_ID).
    bool readWorking(Database& db, const ReadProgress& progress, QString* error);

    const MonthStamp& stamp(Month month) const { return m_stamps[size_t(month)]; }
    MonthStamp& stamp(Month month) { return m_stamps[size_t(month)]; }
    /// The temporary database; valid after open().
    Database& store() { return *m_db; }

    /// The tables of a month in store(): "p_payer"/"p_charge" or "c_payer"/"c_charge".
    static QString payerTable(Month month);
    static QString chargeTable(Month month);

private:
    std::unique_ptr<ScratchFolder> m_dir;
    std::unique_ptr<Database> m_db;
    std::array<MonthStamp, 2> m_stamps;
};

/// Names of the services of the catalogue by ServiceID (the first name of each code), and
/// the name of an organisation; empty where the database lacks them or cannot be read.
QHash<qint32, QString> serviceNames(Database& db);
QString organisationName(Database& db, const QVariant& dezId);

} // namespace Compare
