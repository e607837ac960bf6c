#include "UserData.h"

#include "CodePage.h"
#include "CommonFnc.h"
#include "Database.h"
#include "Decimal.h"
#include "Format.h"
#include "HouseAddresses.h"
#include "OutputFile.h"
#include "Query.h"
#include "Schema.h"

#include <QFile>
#include <QSqlError>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace UserData {

namespace {

const QString NumberError = u"Ошибка кодировки числа."_s;
const QString CannotCreate = u"Ошибка создания файла, содержащего данные пользователя."_s;
const QString CannotRead = u"Ошибка чтения файла, содержащего данные пользователя."_s;
const QString CannotRestore = u"Ошибка восстановления данных пользователя."_s;

/// The longest line the format knows is 404 characters; anything far beyond is no user
/// data file, and reading it whole is what must not happen.
constexpr qsizetype MaxLineLength = 2000;

// --- Writing -----------------------------------------------------------------------------

/// A whole number as 7 digits with leading zeros; null as seven zeros. Null when it does
/// not fit.
std::optional<QString> integer(const QVariant& value)
{
    if (value.isNull())
        return u"0000000"_s;
    // A negative number keeps its sign within the seven places, so that what a restore
    // can read a save can write back.
    const qlonglong number = value.toLongLong();
    const bool negative = number < 0;
    const QString digits = QString::number(qAbs(number)).rightJustified(negative ? 6 : 7, u'0');
    const QString text = negative ? u"-"_s + digits : digits;
    if (text.size() > 7)
        return std::nullopt;
    return text;
}

/// Trimmed, cut to `width` and padded with blanks; null as blanks.
QString text(const QVariant& value, int width)
{
    const QString trimmed = value.isNull() ? QString() : value.toString().trimmed();
    return trimmed.left(width).leftJustified(width, u' ');
}

/// The amount in thousandths as ten digits with leading zeros. Null when it does not fit.
std::optional<QString> amount(const QVariant& value, int scale)
{
    const Decimal number = Decimal::fromVariant(value, scale);
    QString digits = (number.isNull() ? Decimal::fromUnits(0, 3) : number).toString(3).remove(u',');
    // The sign stands first, before the zeros, as a number reads and a restore reads back.
    const bool negative = digits.startsWith(u'-');
    if (negative)
        digits.remove(0, 1);
    digits = digits.rightJustified(negative ? 9 : 10, u'0');
    if (negative)
        digits.prepend(u'-');
    if (digits.size() > 10)
        return std::nullopt;
    return digits;
}

QString date(const QVariant& value)
{
    return CommonFnc::DateToDdmmyyyy(Format::dateFromVariant(value));
}

/// Composes the file's lines in section order and hands each to `sink`. False with `error`
/// when a query fails or a value does not fit its field ("Ошибка кодировки числа." naming
/// the record); false with no error when `sink` returns false, which stops it.
bool compose(Database& db, QString* error, const std::function<void()>& tick,
             const std::function<bool(const QString&)>& sink)
{
    const auto fail = [&](const QString& message) {
        *error = message;
        return false;
    };

    Query dez(db, u"SELECT * FROM Sprav_Dez"_s);
    if (!dez.exec())
        return fail(dez.errorText());
    while (dez.next()) {
        if (tick)
            tick();
        const std::optional<QString> code = integer(dez.value(u"DezID"_s));
        if (!code)
            return fail(NumberError + u"\r\nКод организации: "_s +
                        dez.value(u"DezID"_s).toString());
        if (!sink(u"Dez----"_s + *code + text(dez.value(u"DezName"_s), 240) +
                  text(dez.value(u"BName1"_s), 50) + text(dez.value(u"BName2"_s), 50) +
                  text(dez.value(u"BName3"_s), 50)))
            return false;
    }
    const auto codes = [&](const QString& sql, const QString& tag, const QString& what) {
        Query query(db, sql);
        if (!query.exec())
            return fail(query.errorText());
        while (query.next()) {
            if (tick)
                tick();
            const std::optional<QString> code = integer(query.value(0));
            if (!code)
                return fail(NumberError + u"\r\n"_s + what + query.value(0).toString());
            if (!sink(tag + *code))
                return false;
        }
        return true;
    };
    if (!codes(u"SELECT StreetID \n  FROM Sprav_Streets\nWHERE Opt = 1"_s, u"Street-"_s,
               u"Код улицы: "_s) ||
        !codes(u"SELECT ServiceID\n  FROM Sprav_Services\nWHERE Opt = 1"_s, u"Serv---"_s,
               u"Код услуги: "_s))
        return false;

    Query tariffs(db, u"SELECT *\n  FROM TariffBank\n"_s);
    if (!tariffs.exec())
        return fail(tariffs.errorText());
    const int tariffScale = Schema::decimalScale(u"SummaT");
    while (tariffs.next()) {
        if (tick)
            tick();
        const QVariant variant = tariffs.value(u"ServiceTotalID"_s);
        const std::optional<QString> code = integer(variant);
        const std::optional<QString> sum = amount(tariffs.value(u"SummaT"_s), tariffScale);
        if (!code || !sum)
            return fail(NumberError + u"\r\nТариф варианта услуги "_s + variant.toString());
        if (!sink(u"Tariff-"_s + *code + *sum + date(tariffs.value(u"DateStart"_s)) +
                  date(tariffs.value(u"DateEnd"_s))))
            return false;
    }

    Query houses(db, u"SELECT * \n FROM Sprav_HousesBTI"_s);
    if (!houses.exec())
        return fail(houses.errorText());
    while (houses.next()) {
        if (tick)
            tick();
        QString line = u"HoBTI--"_s;
        for (const char* name : {"StreetID", "StreetID_BTI", "HouseID_BTI"}) {
            const QVariant value = houses.value(QString::fromLatin1(name));
            const std::optional<QString> code = integer(value);
            if (!code)
                return fail(NumberError + u"\r\nКод дома БТИ: "_s +
                            houses.value(u"HouseID_BTI"_s).toString());
            line += *code;
        }
        line += text(houses.value(u"HouseNum"_s), 10) + text(houses.value(u"KorpNum"_s), 10) +
                text(houses.value(u"StroenNum"_s), 10);
        if (!sink(line))
            return false;
    }
    return true;
}

/// The database a save reads from cannot be the file it writes, whoever opened it and
/// whether or not the caller protected it for the run.
class DatabaseProtection
{
public:
    explicit DatabaseProtection(const Database& db)
        : m_path(db.filePath())
    {
        if (!m_path.isEmpty())
            OutputFile::protect(m_path, OutputFile::Protection::Database);
    }
    ~DatabaseProtection()
    {
        if (!m_path.isEmpty())
            OutputFile::unprotect(m_path);
    }
    DatabaseProtection(const DatabaseProtection&) = delete;
    DatabaseProtection& operator=(const DatabaseProtection&) = delete;

private:
    QString m_path;
};

/// "Ошибка создания файла, ..." with the file and why it cannot be written: what is wrong
/// with its name, or the system's reason.
QString cannotCreate(const QString& path, const QString& reason)
{
    return CannotCreate + u"\r\nФайл\r\n"_s + path + u"\r\n"_s + reason;
}

// --- Reading -----------------------------------------------------------------------------

/// A field of a line read back: positions `first` to `last`, counted from 1; empty when
/// the line does not reach its end.
QString field(const QString& line, int first, int last)
{
    return CommonFnc::CopyChars(line, first, last);
}

/// A text field of a line read back, trimmed: what of it the line holds. A line whose
/// trailing blanks an editor took off keeps its last text.
QString textField(const QString& line, int first, int last)
{
    const QString text = line.mid(first - 1, last - first + 1).trimmed();
    return text.isNull() ? u""_s : text;
}

std::optional<qlonglong> wholeNumber(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

/// A date field: "00000000" (and any day up to 01.01.1901) is none, an invalid QDate;
/// anything that is not a date does not convert.
std::optional<QDate> dateField(const QString& text)
{
    try {
        const QVariant value = CommonFnc::DateToParam(CommonFnc::DecodeDayMonthYear(text));
        return value.isNull() ? QDate() : value.toDate();
    } catch (const CommonFnc::ConversionError&) {
        return std::nullopt;
    }
}

QVariant dateParam(const QDate& date)
{
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
}

struct Organisation
{
    qlonglong code;
    QString name, accountant1, accountant2, accountant3;
};
struct StreetMark
{
    qlonglong code;
};
struct ServiceMark
{
    qlonglong code;
};
struct TariffPeriod
{
    qlonglong variant;
    Decimal summa;
    QDate start; ///< invalid: none
    QDate end;   ///< invalid: open
};
struct House
{
    qlonglong street, streetBti, house;
    QString number, block, structure;
};

/// What a line holds; nothing (monostate) for a line that is not one of the five records
/// or whose numbers or dates do not convert.
using Record =
    std::variant<std::monostate, Organisation, StreetMark, ServiceMark, TariffPeriod, House>;

/// The one reading of a line, for the check before the restore and for the restore itself.
Record parse(const QString& line, int tariffScale)
{
    if (line.size() < 7)
        return {};
    const QStringView tag = QStringView(line).left(7);
    const auto code = [&] {
        return wholeNumber(field(line, 8, 14));
    };
    if (tag == u"Dez----") {
        const std::optional<qlonglong> dez = code();
        if (!dez)
            return {};
        // A blank field is an empty text, not a missing one.
        return Organisation{*dez, textField(line, 15, 254), textField(line, 255, 304),
                            textField(line, 305, 354), textField(line, 355, 404)};
    }
    if (tag == u"Street-") {
        if (const std::optional<qlonglong> street = code())
            return StreetMark{*street};
        return {};
    }
    if (tag == u"Serv---") {
        if (const std::optional<qlonglong> service = code())
            return ServiceMark{*service};
        return {};
    }
    if (tag == u"Tariff-") {
        const std::optional<qlonglong> variant = code();
        const QString digits = field(line, 15, 24);
        const std::optional<qlonglong> thousandths =
            digits.size() == 10 ? wholeNumber(digits) : std::nullopt;
        const std::optional<QDate> start = dateField(field(line, 25, 32));
        const std::optional<QDate> end = dateField(field(line, 33, 40));
        if (!variant || !thousandths || !start || !end)
            return {};
        // A period that ends on or before its start is in force on no day (the bank's
        // lookup takes a day D when DateStart <= D < DateEnd): it is no tariff.
        if (start->isValid() && end->isValid() && *end <= *start)
            return {};
        return TariffPeriod{*variant, Decimal::fromUnits(*thousandths, 3).rescaled(tariffScale),
                            *start, *end};
    }
    if (tag == u"HoBTI--") {
        const std::optional<qlonglong> street = code();
        const std::optional<qlonglong> streetBti = wholeNumber(field(line, 15, 21));
        const std::optional<qlonglong> house = wholeNumber(field(line, 22, 28));
        if (!street || !streetBti || !house)
            return {};
        return House{*street,
                     *streetBti,
                     *house,
                     textField(line, 29, 38),
                     textField(line, 39, 48),
                     textField(line, 49, 58)};
    }
    return {};
}

/// A file descriptor closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

/// The operator's words for why a file could not be opened or read.
QString readFailure(int code)
{
    switch (code) {
    case ENOENT:
        return u"не найден."_s;
    case EACCES:
    case EPERM:
        return u"нет прав на чтение."_s;
    case EISDIR:
        return u"не является обычным файлом (это папка)."_s;
    case EIO:
        return u"не удалось прочитать: ошибка ввода-вывода диска."_s;
    default:
        return u"не удалось прочитать: "_s + qt_error_string(code);
    }
}

/// Why what is at `st` cannot be read as a file; empty when it is a regular file.
QString notRegular(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return u"не является обычным файлом (это папка)."_s;
    return u"не является обычным файлом (это устройство или канал)."_s;
}

/// The lines of an open file, one at a time in bounded memory, as the bytes between line
/// ends (LF, with the CR before it). Stops with reason() at what no user data file holds:
/// a NUL byte, a line longer than MaxLineLength characters, a CR that does not end a line.
class LineReader
{
public:
    explicit LineReader(int fd)
        : m_fd(fd)
    {
        m_chunk.resize(ChunkBytes);
    }

    /// The next line without its line end; false at the end of the file or, with reason(),
    /// at a fault.
    bool next(QByteArray& line)
    {
        line.clear();
        if (m_done)
            return false;
        for (;;) {
            if (m_pos == m_size && !fill())
                return false;
            if (m_size == 0) {
                // The last line may lack its line end.
                m_done = true;
                return !line.isEmpty() && finish(line);
            }
            const char* begin = m_chunk.constData() + m_pos;
            const qsizetype available = m_size - m_pos;
            const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', size_t(available)));
            const qsizetype length = lf ? lf - begin : available;
            // One byte more than the longest line and its CR is enough to tell it is too
            // long; the rest of it is never kept.
            const qsizetype room = MaxLineLength + 2 - line.size();
            if (length > room) {
                line.append(begin, room);
                return finish(line);
            }
            line.append(begin, length);
            m_pos += length + (lf ? 1 : 0);
            if (lf)
                return finish(line);
        }
    }

    /// Why reading stopped before the end; empty when it did not.
    QString reason() const { return m_reason; }

private:
    static constexpr qsizetype ChunkBytes = 64 * 1024;

    bool fill()
    {
        m_pos = 0;
        m_size = 0;
        for (;;) {
            const ssize_t got = ::read(m_fd, m_chunk.data(), size_t(ChunkBytes));
            if (got >= 0) {
                m_size = got;
                return true;
            }
            if (errno != EINTR)
                return fault(readFailure(errno));
        }
    }

    bool finish(QByteArray& line)
    {
        ++m_number;
        if (line.endsWith('\r'))
            line.chop(1);
        const QString number = QString::number(m_number);
        if (line.contains('\0'))
            return fault(u"не является текстовым файлом: в строке "_s + number +
                         u" нулевой байт."_s);
        if (line.contains('\r'))
            return fault(u"в строке "_s + number +
                         u" знак возврата каретки (CR) не перед переводом строки (LF): строки "
                         "файла должны оканчиваться знаками CR LF."_s);
        if (line.size() > MaxLineLength)
            return fault(u"строка "_s + number + u" длиннее "_s + QString::number(MaxLineLength) +
                         u" знаков."_s);
        return true;
    }

    bool fault(const QString& reason)
    {
        m_reason = reason;
        m_done = true;
        return false;
    }

    int m_fd;
    QByteArray m_chunk;
    qsizetype m_pos = 0;
    qsizetype m_size = 0;
    qint64 m_number = 0;
    bool m_done = false;
    QString m_reason;
};

/// The start of the open file, up to CodePage::SampleBytes; empty with `reason` when it
/// cannot be read.
QByteArray sample(int fd, QString* reason)
{
    QByteArray bytes(CodePage::SampleBytes, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *reason = readFailure(errno);
            return {};
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

RestoreResult cannotRead(const QString& path, const QString& reason)
{
    RestoreResult result;
    result.outcome = RestoreResult::Outcome::CannotRead;
    result.message = CannotRead + u"\r\nФайл\r\n"_s + path + u"\r\n"_s + reason;
    return result;
}

RestoreResult failed(const QString& detail)
{
    RestoreResult result;
    result.outcome = RestoreResult::Outcome::Failed;
    result.message = CannotRestore + (detail.isEmpty() ? QString() : u"\r\n"_s + detail);
    return result;
}

const QString NoUserData = u"не содержит ни одной строки данных пользователя."_s;

/// Reads the whole file once: why it is no user data file to restore from, or empty.
QString check(int fd, int tariffScale)
{
    LineReader reader(fd);
    QByteArray bytes;
    QString line;
    bool anyRecord = false;
    while (reader.next(bytes)) {
        if (anyRecord)
            continue; // the rest is read only for what would refuse the file
        CommonFnc::OemToAnsi(bytes, line);
        anyRecord = !std::holds_alternative<std::monostate>(parse(line, tariffScale));
    }
    if (!reader.reason().isEmpty())
        return reader.reason();
    return anyRecord ? QString() : NoUserData;
}

/// The restore proper, on a file already checked and rewound. Faults of the file met now
/// (it changed since the check) take everything back.
RestoreResult apply(Database& db, int fd, const QString& path, int tariffScale)
{
    RestoreResult result;
    Transaction transaction(db);
    if (!transaction.isActive())
        return failed(db.errorString());
    Query clear(db, u"DELETE FROM TariffBank"_s);
    if (!clear.exec())
        return failed(clear.errorText());

    Query findDez(db, u"SELECT DezID FROM Sprav_Dez\nWHERE DezID = :DezID\n"_s);
    Query insertDez(
        db, u"INSERT INTO Sprav_Dez (DezID, DezName, BName1,  BName2, BName3)\n"
            "     VALUES (:DezID, TRIM(:Name), TRIM(:BName1), TRIM(:BName2), TRIM(:BName3))"_s);
    Query updateDez(db, u"UPDATE Sprav_Dez SET DezID = :DezID_1, DezName = TRIM(:Name), "
                        "BName1 = TRIM(:BName1), BName2 = TRIM(:BName2), BName3 = TRIM(:BName3)\n"
                        "WHERE DezID = :DezID_2"_s);
    Query markStreet(db, u"UPDATE Sprav_Streets SET Opt = 1\nWHERE StreetID = :StreetID\n"_s);
    Query markService(db, u"UPDATE Sprav_Services SET Opt = 1\nWHERE ServiceID = :ServiceID"_s);
    Query insertTariff(db, u"INSERT INTO TariffBank (ServiceTotalID, SummaT, DateStart, DateEnd)\n"
                           "   VALUES (:ServiceTotalID, :SummaT, :DateStart, :DateEnd)"_s);
    // The bank holds only this file's periods now, and those of a variant that are in force
    // on some day never overlap: the one that starts last before a new period ends is the
    // only one that can reach into it.
    Query latestBefore(db, u"SELECT DateEnd FROM TariffBank\n"
                           "WHERE ServiceTotalID = :ServiceTotalID AND DateStart < :DateEnd\n"
                           "ORDER BY DateStart DESC LIMIT 1"_s);
    Query latest(db, u"SELECT DateEnd FROM TariffBank\n"
                     "WHERE ServiceTotalID = :ServiceTotalID AND DateStart IS NOT NULL\n"
                     "ORDER BY DateStart DESC LIMIT 1"_s);
    Query insertHouse(db, u"INSERT INTO Sprav_HousesBTI (StreetID, StreetID_BTI, HouseID_BTI, "
                          "HouseNum, KorpNum, StroenNum)\n   VALUES (:StreetID, :StreetID_BTI, "
                          ":HouseID_BTI, :HouseNum, :KorpNum, :StroenNum)"_s);

    // A statement the database refuses skips its line; any other failure ends the restore
    // and takes back what it did.
    enum class Ran
    {
        Done,
        Skipped,
        Failed
    };
    QString failure;
    const auto execute = [&](Query& query) {
        if (query.exec())
            return Ran::Done;
        if (query.valuesRefused())
            return Ran::Skipped;
        failure = query.errorText();
        return Ran::Failed;
    };

    const auto organisation = [&](const Organisation& dez) {
        findDez.bind(u":DezID"_s, dez.code);
        Ran ran = execute(findDez);
        if (ran != Ran::Done)
            return ran;
        const bool exists = findDez.next();
        findDez.finish();
        Query& write = exists ? updateDez : insertDez;
        if (exists)
            write.bind(u":DezID_1"_s, dez.code).bind(u":DezID_2"_s, dez.code);
        else
            write.bind(u":DezID"_s, dez.code);
        write.bind(u":Name"_s, dez.name)
            .bind(u":BName1"_s, dez.accountant1)
            .bind(u":BName2"_s, dez.accountant2)
            .bind(u":BName3"_s, dez.accountant3);
        return execute(write);
    };
    // Two periods of a variant in force on one day would leave the recalculation to pick
    // either tariff: the first of them in the file is taken. Periods that only touch (one
    // ends on the day the next starts) never share a day.
    const auto overlaps = [&](const TariffPeriod& period, bool* answer) {
        if (!period.start.isValid())
            return Ran::Done; // in force on no day
        Query& query = period.end.isValid() ? latestBefore : latest;
        query.bind(u":ServiceTotalID"_s, period.variant);
        if (period.end.isValid())
            query.bind(u":DateEnd"_s, dateParam(period.end));
        const Ran ran = execute(query);
        if (ran != Ran::Done)
            return ran;
        if (query.next()) {
            const QVariant end = query.value(0);
            *answer = end.isNull() || end.toString() > period.start.toString(Qt::ISODate);
        }
        query.finish();
        return Ran::Done;
    };
    const auto tariff = [&](const TariffPeriod& period) {
        bool overlapping = false;
        if (const Ran ran = overlaps(period, &overlapping); ran != Ran::Done)
            return ran;
        if (overlapping)
            return Ran::Skipped;
        insertTariff.bind(u":ServiceTotalID"_s, period.variant)
            .bind(u":SummaT"_s, period.summa)
            .bind(u":DateStart"_s, dateParam(period.start))
            .bind(u":DateEnd"_s, dateParam(period.end));
        return execute(insertTariff);
    };
    const auto house = [&](const House& h) {
        // The book holds one house per address as the operator reads it: a look-alike of a
        // house there ("11а" beside "11А") is skipped like any house already there.
        const std::optional<bool> taken =
            HouseAddresses::taken(db, {h.streetBti, h.number, h.block, h.structure});
        if (!taken) {
            failure = db.errorString();
            return Ran::Failed;
        }
        if (*taken)
            return Ran::Skipped;
        insertHouse.bind(u":StreetID"_s, h.street)
            .bind(u":StreetID_BTI"_s, h.streetBti)
            .bind(u":HouseID_BTI"_s, h.house)
            .bind(u":HouseNum"_s, h.number)
            .bind(u":KorpNum"_s, h.block)
            .bind(u":StroenNum"_s, h.structure);
        return execute(insertHouse);
    };

    LineReader reader(fd);
    QByteArray bytes;
    QString line;
    bool anyRecord = false;
    while (reader.next(bytes)) {
        CommonFnc::OemToAnsi(bytes, line);
        if (line.trimmed().isEmpty())
            continue;
        const Record record = parse(line, tariffScale);
        anyRecord = anyRecord || !std::holds_alternative<std::monostate>(record);
        Ran ran = Ran::Skipped;
        if (const auto* dez = std::get_if<Organisation>(&record)) {
            ran = organisation(*dez);
        } else if (const auto* street = std::get_if<StreetMark>(&record)) {
            markStreet.bind(u":StreetID"_s, street->code);
            ran = execute(markStreet);
        } else if (const auto* service = std::get_if<ServiceMark>(&record)) {
            markService.bind(u":ServiceID"_s, service->code);
            ran = execute(markService);
        } else if (const auto* period = std::get_if<TariffPeriod>(&record)) {
            ran = tariff(*period);
        } else if (const auto* h = std::get_if<House>(&record)) {
            ran = house(*h);
        }
        if (ran == Ran::Failed) {
            transaction.rollback();
            return failed(failure);
        }
        if (ran == Ran::Done)
            ++result.applied;
        else
            ++result.skipped;
    }
    if (!reader.reason().isEmpty() || !anyRecord) {
        transaction.rollback();
        return cannotRead(path, reader.reason().isEmpty() ? NoUserData : reader.reason());
    }
    if (!transaction.commit())
        return failed(db.errorString());
    result.outcome = RestoreResult::Outcome::Restored;
    result.message = restoredMessage(result);
    return result;
}

RestoreResult restoreFile(Database& db, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened: opening a FIFO waits for a writer, and a device may
    // never end.
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return cannotRead(path, readFailure(errno));
    if (const QString why = notRegular(st); !why.isEmpty())
        return cannotRead(path, why);
    const Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return cannotRead(path, readFailure(errno));
    // What was opened may not be what was looked at.
    if (::fstat(fd.get(), &st) != 0)
        return cannotRead(path, readFailure(errno));
    if (const QString why = notRegular(st); !why.isEmpty())
        return cannotRead(path, why);

    QString reason;
    const QByteArray start = sample(fd.get(), &reason);
    if (!reason.isEmpty())
        return cannotRead(path, reason);
    if (const CodePage::Guess guess = CodePage::guess(start); guess != CodePage::Guess::Cp866) {
        RestoreResult result = cannotRead(path, QString());
        result.message = CannotRead + u"\r\n"_s + CodePage::wrongCodePageMessage(path, guess);
        return result;
    }
    const int tariffScale = Schema::decimalScale(u"SummaT");
    if (const QString why = check(fd.get(), tariffScale); !why.isEmpty())
        return cannotRead(path, why);
    if (::lseek(fd.get(), 0, SEEK_SET) != 0)
        return cannotRead(path, readFailure(errno));
    return apply(db, fd.get(), path, tariffScale);
}

} // namespace

QString proposedFileName(const QDate& today)
{
    return u"userdata_"_s + today.toString(u"ddMMyyyy"_s) + u".udt"_s;
}

QStringList lines(Database& db, QString* error, const std::function<void()>& tick)
{
    QStringList out;
    if (!compose(db, error, tick, [&out](const QString& line) {
            out << line;
            return true;
        }))
        return {};
    return out;
}

QString saveRefusal(Database& db, const QString& path)
{
    const DatabaseProtection protection(db);
    const QString reason = OutputFile::refusalReason(path);
    return reason.isEmpty() ? QString() : cannotCreate(path, reason);
}

SaveResult save(Database& db, const QString& path, const std::function<void()>& tick)
{
    SaveResult result;
    const DatabaseProtection protection(db);
    // Written beside the chosen name and put in its place only when whole.
    OutputFile file(path);
    if (!file.open()) {
        result.message = cannotCreate(path, file.reason());
        return result;
    }
    QString error;
    bool written = false;
    try {
        written = compose(db, &error, tick, [&](const QString& line) {
            QByteArray bytes = CommonFnc::AnsiToOem(line);
            bytes += "\r\n";
            ++result.lines;
            return file.device().write(bytes) == bytes.size();
        });
    } catch (const CommonFnc::IoError& e) {
        result.lines = 0;
        result.message = cannotCreate(path, e.message());
        return result;
    }
    if (!written && !error.isEmpty()) {
        file.cancel();
        result.lines = 0;
        result.outcome = error.startsWith(NumberError) ? SaveResult::Outcome::Refused
                                                       : SaveResult::Outcome::Failed;
        result.message = result.outcome == SaveResult::Outcome::Refused
                             ? error
                             : u"Ошибка чтения данных.\r\n"_s + error;
        return result;
    }
    // A write that failed stopped the lines; the commit tells why.
    if (!file.commit()) {
        result.lines = 0;
        result.message = cannotCreate(path, file.reason());
        return result;
    }
    result.outcome = SaveResult::Outcome::Saved;
    result.message = u"Файл сформирован."_s;
    return result;
}

RestoreResult restore(Database& db, const QString& path)
{
    // Whatever goes wrong, the transaction's guard has taken back what was done.
    try {
        return restoreFile(db, path);
    } catch (const std::bad_alloc&) {
        return failed(u"недостаточно памяти"_s);
    } catch (const std::exception& e) {
        return failed(QString::fromLocal8Bit(e.what()));
    }
}

QString restoredMessage(const RestoreResult& result)
{
    QString message = u"Данные пользователя восстановлены."_s;
    if (result.skipped > 0)
        message += u"\r\nПропущено строк файла, которые не удалось прочитать или записать: "_s +
                   QString::number(result.skipped) + u'.';
    return message;
}

} // namespace UserData
