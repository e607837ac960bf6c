/*
 * Reads and writes the TAB-separated, OEM code-page lines of three exchange files (payers,
 * charges, persons), each in a short and a long layout. Per-kind tables of FieldSpec give each
 * position's title, column, kind and scale. layoutFor chooses the layout from a line's TAB count,
 * and parseLine converts the fields into a ParsedRow whose values follow scratchColumns' order.
 * LineReader splits a device into lines, and ParsedLineReader runs that reading and parsing on a
 * worker thread that hands reused batches of rows to the caller. Export always writes the long
 * layout, either by composeLine from QVariant values or by LineComposer straight from an SQLite
 * statement, whose fast paths fall back to the same appendField that composeLine uses.
 */
#include "ExchangeFormat.h"

#include "CommonFnc.h"
#include "Decimal.h"
#include "Schema.h"
#include "SqliteStatement.h"

#include <QDate>
#include <QDateTime>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace Exchange {

namespace {

// Bytes requested from the device per read; a longer line is gathered across several reads.
constexpr qsizetype ChunkBytes = 64 * 1024;
// Reading stops at this byte as at the end of the device; nothing after it is read.
constexpr char EndOfFileByte = '\x1A';

// --- Layout tables -------------------------------------------------------------------

const QString DateEditTitle = u"Дата формирования файла"_s;
// Titles used by more than one table are shared, so a title that parseLine reports for a failed
// value reads the same in every file kind and layout.
const QString OwnerTitle = u"Код организации - владельца жилого фонда"_s;
const QString PayerCodeTitle = u"Код плательщика"_s;
const QString AccountTitle = u"Номер лицевого счета"_s;
const QString MonthTitle = u"Месяц на который произведен расчет"_s;

// Builds one position of a layout. A non-empty column2 receives a copy of the value on import
// only, since export writes column alone. The flags are derived from the column names so the
// tables below need not set them.
FieldSpec twoColumns(const QString& title, const QString& column, const QString& column2,
                     FieldKind kind, int fileScale = 0)
{
    FieldSpec spec{title, column, column2, kind, fileScale};
    // The column's decimal scale, which Scaled values are rescaled to on import and from on
    // export; fileScale is the scale the file's whole number is read at.
    spec.columnScale = Schema::decimalScale(column);
    // Only Relation text is trimmed on import; every other Text field keeps its blanks.
    spec.trimmed = column == u"Relation"_s;
    // Marks the field that parseLine reports as the row's organisation in payer files, whichever
    // of the two columns holds DezID.
    spec.organisation = column == u"DezID"_s || column2 == u"DezID"_s;
    spec.snils = column == u"SNILS"_s;
    return spec;
}

FieldSpec field(const QString& title, const QString& column, FieldKind kind, int fileScale = 0)
{
    return twoColumns(title, column, QString(), kind, fileScale);
}

// A position that is read past but never stored; with no column both its indexes stay -1.
FieldSpec skip()
{
    return field(QString(), QString(), FieldKind::Skip);
}

/// The fields with the positions of their columns in the scratch table of `kind`.
QList<FieldSpec> placed(FileKind kind, QList<FieldSpec> specs)
{
    const QStringList& columns = scratchColumns(kind);
    for (FieldSpec& spec : specs) {
        // indexOf gives -1 for a column that is not in the scratch list, the same as for a field
        // with no column.
        spec.columnIndex = spec.column.isEmpty() ? -1 : int(columns.indexOf(spec.column));
        spec.column2Index = spec.column2.isEmpty() ? -1 : int(columns.indexOf(spec.column2));
    }
    return specs;
}

// The long layout of file I: 29 positions, so 28 TABs. Any TAB count other than the short one is
// read with this layout, and export always writes it.
QList<FieldSpec> payersLong()
{
    return {
        field(DateEditTitle, u"DateEdit"_s, FieldKind::DateEdit),
        field(OwnerTitle, u"DezVladID"_s, FieldKind::Integer),
        field(u"Код организации - предоставившей сведения о начислениях"_s, u"DezID"_s,
              FieldKind::Integer),
        field(u"Код района"_s, u"MO"_s, FieldKind::Integer),
        field(u"Фамилия"_s, u"Name1"_s, FieldKind::Text),
        field(u"Имя"_s, u"Name2"_s, FieldKind::Text),
        field(u"Отчество"_s, u"Name3"_s, FieldKind::Text),
        field(u"Код улицы"_s, u"StreetID_BTI"_s, FieldKind::Integer),
        field(u"Номер дома"_s, u"HouseNum"_s, FieldKind::Text),
        field(u"Номер строения"_s, u"StroenNum"_s, FieldKind::Text),
        field(u"Номер корпуса"_s, u"KorpNum"_s, FieldKind::Text),
        field(u"Номер квартиры"_s, u"FlatNum"_s, FieldKind::Text),
        field(PayerCodeTitle, u"ENumlsID"_s, FieldKind::PayerCode),
        field(AccountTitle, u"Numls"_s, FieldKind::Text),
        field(MonthTitle, u"Mes"_s, FieldKind::Month),
        field(u"Форма собственности"_s, u"TypeOwnID"_s, FieldKind::Integer),
        field(u"Тип заселения"_s, u"TypeOccupancyID"_s, FieldKind::Integer),
        field(u"Общая площадь"_s, u"SquareTotal"_s, FieldKind::Scaled, 2),
        skip(), // the number of persons: written, recounted on import instead of read
        field(u"Жилая площадь"_s, u"SquareLive"_s, FieldKind::Scaled, 2),
        field(u"Тип запирающего устройства"_s, u"TypeLockID"_s, FieldKind::Integer),
        field(u"Тип плиты"_s, u"TypeStoveID"_s, FieldKind::Integer),
        field(u"Сумма начисленной платы"_s, u"SummaFull"_s, FieldKind::Scaled, 2),
        field(u"Сумма начисленной платы за вычетом льготы"_s, u"SummaWOBenefit"_s,
              FieldKind::Scaled, 2),
        field(u"Сумма начисленной платы на постоянно зарегистрированных"_s, u"SummaFullReg"_s,
              FieldKind::Scaled, 2),
        field(u"Сумма начисленной платы на постоянно зарегистрированных за вычетом льготы"_s,
              u"SummaWOBenefitReg"_s, FieldKind::Scaled, 2),
        field(u"Количество месяцев задолженности"_s, u"ColMesDebts"_s, FieldKind::Scaled, 1),
        field(u"Код дома"_s, u"HouseID_BTI"_s, FieldKind::Integer),
        field(u"Код квартиры"_s, u"FlatID_BTI"_s, FieldKind::Integer),
    };
}

// The short layout of file I: 26 positions, so the 25 TABs layoutFor looks for. Positions 15, 18
// and 19 are read past. The owner code and the sums fill two columns each, and the street code is
// held in ParsedRow::streetCode rather than a column.
QList<FieldSpec> payersShort()
{
    return {
        field(DateEditTitle, u"DateEdit"_s, FieldKind::DateEdit),
        twoColumns(OwnerTitle, u"DezVladID"_s, u"DezID"_s, FieldKind::Integer),
        field(u"Код района"_s, u"MO"_s, FieldKind::Integer),
        field(u"Фамилия"_s, u"Name1"_s, FieldKind::Text),
        field(u"Имя"_s, u"Name2"_s, FieldKind::Text),
        field(u"Отчество"_s, u"Name3"_s, FieldKind::Text),
        field(u"Код улицы"_s, u"StreetID_BTI"_s, FieldKind::StreetCode),
        field(u"Номер дома"_s, u"HouseNum"_s, FieldKind::Text),
        field(u"Номер строения"_s, u"StroenNum"_s, FieldKind::Text),
        field(u"Номер корпуса"_s, u"KorpNum"_s, FieldKind::Text),
        field(u"Номер квартиры"_s, u"FlatNum"_s, FieldKind::Text),
        field(PayerCodeTitle, u"ENumlsID"_s, FieldKind::PayerCode),
        field(AccountTitle, u"Numls"_s, FieldKind::Text),
        field(MonthTitle, u"Mes"_s, FieldKind::Month),
        skip(),
        field(u"Форма собственности"_s, u"TypeOwnID"_s, FieldKind::Integer),
        field(u"Тип заселения"_s, u"TypeOccupancyID"_s, FieldKind::Integer),
        skip(),
        skip(),
        field(u"Общая площадь"_s, u"SquareTotal"_s, FieldKind::Scaled, 2),
        field(u"Жилая площадь"_s, u"SquareLive"_s, FieldKind::Scaled, 2),
        field(u"Тип запирающего устройства"_s, u"TypeLockID"_s, FieldKind::Integer),
        field(u"Тип плиты"_s, u"TypeStoveID"_s, FieldKind::Integer),
        twoColumns(u"Сумма начисленной платы"_s, u"SummaFull"_s, u"SummaFullReg"_s,
                   FieldKind::Scaled, 2),
        twoColumns(u"Сумма начисленной платы за вычетом льготы"_s, u"SummaWOBenefit"_s,
                   u"SummaWOBenefitReg"_s, FieldKind::Scaled, 2),
        field(u"Количество месяцев задолженности"_s, u"ColMesDebts"_s, FieldKind::Scaled, 1),
    };
}

/// Fields 1 to 7 of file II, the same in both layouts but for how the month is read.
QList<FieldSpec> chargesHead(FieldKind monthKind)
{
    return {
        field(DateEditTitle, u"DateEdit"_s, FieldKind::DateEdit),
        field(OwnerTitle, u"DezVladID"_s, FieldKind::Integer),
        field(AccountTitle, u"Numls"_s, FieldKind::Text),
        field(PayerCodeTitle, u"ENumlsID"_s, FieldKind::PayerCode),
        field(MonthTitle, u"Mes"_s, monthKind),
        field(u"Код услуги"_s, u"ServiceID"_s, FieldKind::Integer),
        field(u"Код организации - поставщика услуг"_s, u"PostID"_s, FieldKind::Integer),
    };
}

// 14 positions. Unlike the short layout, an empty month stays NULL here instead of going through
// the checked decoder, and the volume carries three decimals instead of two.
QList<FieldSpec> chargesLong()
{
    return chargesHead(FieldKind::MonthStrict) + QList<FieldSpec>{
        field(u"Объем предоставленной услуги"_s, u"Volume"_s, FieldKind::Scaled, 3),
        field(u"Ставка/Тариф на услугу"_s, u"Tariff"_s, FieldKind::Scaled, 2),
        field(u"Сумма платы за услугу"_s, u"SummaService"_s, FieldKind::Scaled, 2),
        field(u"Сумма платы за услугу без учета льготы"_s, u"SummaServiceWOBenefit"_s,
              FieldKind::Scaled, 2),
        field(u"Сумма платы за услугу на постоянно зарегистрированных"_s,
              u"SummaServiceReg"_s, FieldKind::Scaled, 2),
        field(u"Сумма платы за услугу на постоянно зарегистрированных без учета льготы"_s,
              u"SummaServiceWOBenefitReg"_s, FieldKind::Scaled, 2),
        field(u"Признак вида начислений"_s, u"TypeNachID"_s, FieldKind::Integer),
    };
}

// 12 positions, so 11 TABs.
QList<FieldSpec> chargesShort()
{
    return chargesHead(FieldKind::Month) + QList<FieldSpec>{
        field(u"Объем предоставленной услуги"_s, u"Volume"_s, FieldKind::Scaled, 2),
        field(u"Ставка/Тариф на услугу"_s, u"Tariff"_s, FieldKind::Scaled, 2),
        twoColumns(u"Сумма платы за услугу"_s, u"SummaService"_s, u"SummaServiceReg"_s,
                   FieldKind::Scaled, 2),
        twoColumns(u"Сумма платы за услугу без учета льготы"_s, u"SummaServiceWOBenefit"_s,
                   u"SummaServiceWOBenefitReg"_s, FieldKind::Scaled, 2),
        field(u"Признак вида начислений"_s, u"TypeNachID"_s, FieldKind::Integer),
    };
}

/// Fields 1 to 9 of file III, the same in both layouts.
QList<FieldSpec> personsHead()
{
    return {
        field(DateEditTitle, u"DateEdit"_s, FieldKind::DateEdit),
        field(OwnerTitle, u"DezVladID"_s, FieldKind::Integer),
        field(PayerCodeTitle, u"ENumlsID"_s, FieldKind::PayerCode),
        field(AccountTitle, u"Numls"_s, FieldKind::Text),
        field(MonthTitle, u"Mes"_s, FieldKind::Month),
        field(u"Номер жильца"_s, u"NumberPeople"_s, FieldKind::Integer),
        field(u"Фамилия"_s, u"Name1"_s, FieldKind::Text),
        field(u"Имя"_s, u"Name2"_s, FieldKind::Text),
        field(u"Отчество"_s, u"Name3"_s, FieldKind::Text),
    };
}

// 19 positions, the only persons layout with birth and registration dates and SNILS.
QList<FieldSpec> personsLong()
{
    return personsHead() + QList<FieldSpec>{
        field(u"Дата рождения"_s, u"BirthDate"_s, FieldKind::Date),
        field(u"Пол"_s, u"Sex"_s, FieldKind::Text),
        field(u"Родственные отношения"_s, u"Relation"_s, FieldKind::Text),
        field(u"Отношение к собственности"_s, u"RelationOwnID"_s, FieldKind::Integer),
        field(u"Доля площади"_s, u"SquareShare"_s, FieldKind::Scaled, 2),
        field(u"Вид регистрации"_s, u"TypeRegID"_s, FieldKind::Integer),
        field(u"Дата регистрации"_s, u"DateRegStart"_s, FieldKind::Date),
        field(u"Дата окончания регистрации"_s, u"DateRegEnd"_s, FieldKind::Date),
        field(u"Признак фактического проживания"_s, u"PrFactLiveID"_s, FieldKind::Integer),
        field(u"СНИЛС"_s, u"SNILS"_s, FieldKind::Text),
    };
}

// 12 positions, so 11 TABs. parseLine sets the registration type and actual-living flag, which
// this layout lacks, to 1; the share of area carries one decimal.
QList<FieldSpec> personsShort()
{
    return personsHead() + QList<FieldSpec>{
        field(u"Родственные отношения"_s, u"Relation"_s, FieldKind::Text),
        field(u"Отношение к собственности"_s, u"RelationOwnID"_s, FieldKind::Integer),
        field(u"Доля площади"_s, u"SquareShare"_s, FieldKind::Scaled, 1),
    };
}

// --- Reading values ------------------------------------------------------------------

/// Optional minus and decimal digits, within [min, max]; nothing for anything else
/// (blanks, a plus sign or a decimal separator included).
std::optional<qint64> readWhole(QStringView text, qint64 min, qint64 max)
{
    // A leading minus is taken off and remembered; an empty text or a lone minus gives nothing.
    bool negative = false;
    if (!text.isEmpty() && text.front() == u'-') {
        negative = true;
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Magnitudes are compared one digit at a time against the bound of their sign, so
    // no digit string can overflow the accumulator.
    const quint64 limit = negative ? quint64(-(min + 1)) + 1 : quint64(max);
    // For a negative text the limit is the magnitude of min, one more than max: 2147483648 for 32
    // bits. It is computed through min + 1 so that the negation cannot overflow.
    quint64 value = 0;
    for (const QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        const quint64 digit = ch.unicode() - u'0';
        // Worked bound: for the 32-bit maximum 2147483647, after 214748364 a digit 8 gives
        // (2147483647 - 8) / 10 = 214748363, below the value, so "2147483648" is refused; a final
        // 7 gives 214748364 and is accepted.
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // Modular conversion (C++20) also gives the smallest value, whose magnitude has no
    // positive counterpart.
    return negative ? qint64(quint64(0) - value) : qint64(value);
}

// Callers handle an empty field before calling, because an empty text gives nothing here.
std::optional<qint64> readInt32(QStringView text)
{
    return readWhole(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
}

std::optional<qint64> readInt64(QStringView text)
{
    return readWhole(text, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

/// A field's value and whether it converted. An empty field always converts.
struct Converted
{
    QVariant value;
    bool ok = true;
};

// When strict, an empty month is NULL and only a non-empty one goes to DecodeMonthYear. Otherwise
// every text, empty included, goes to the checked decoder. A ConversionError from either gives
// NULL with ok false.
Converted convertMonth(const QString& text, bool strict)
{
    try {
        if (strict)
            return {text.isEmpty() ? QVariant() : QVariant(CommonFnc::DecodeMonthYear(text))};
        return {CommonFnc::DecodeMonthYearChecked(text)};
    } catch (const CommonFnc::ConversionError&) {
        return {QVariant(), false};
    }
}

Converted convert(const FieldSpec& spec, QStringView text)
{
    switch (spec.kind) {
    // A number outside 32 bits or with any non-digit leaves the column NULL and reports failure.
    case FieldKind::Integer:
    case FieldKind::StreetCode: {
        if (text.isEmpty())
            return {};
        const auto value = readInt32(text);
        return value ? Converted{*value} : Converted{QVariant(), false};
    }
    case FieldKind::PayerCode: {
        // The payer code is never NULL: an empty field and an unreadable one both give 0, and the
        // unreadable one also reports failure.
        if (text.isEmpty())
            return {qint64(0)};
        const auto value = readInt64(text);
        return value ? Converted{*value} : Converted{qint64(0), false};
    }
    case FieldKind::Scaled: {
        if (text.isEmpty())
            return {};
        // Scaled numbers are read as whole 32-bit integers, so a field with a decimal separator
        // fails. The value is taken at the file's scale and rescaled to the column's.
        const auto value = readInt32(text);
        if (!value)
            return {QVariant(), false};
        return {Decimal::fromUnits(*value, spec.fileScale).rescaled(spec.columnScale).units()};
    }
    case FieldKind::Text:
        // Never a null string, so that an empty field is stored as empty text, not NULL.
        if (spec.trimmed)
            text = text.trimmed();
        return {text.isEmpty() ? u""_s : text.toString()};
    case FieldKind::DateEdit:
        // Dates come back with ok left true, so a date never adds to the failed titles here.
        // DateEdit keeps the decoder's value, while Date also goes through DateToParam.
        return {CommonFnc::DecodeDayMonthYearChecked(text.toString())};
    case FieldKind::Date:
        return {CommonFnc::DateToParam(CommonFnc::DecodeDayMonthYearChecked(text.toString()))};
    case FieldKind::Month:
        return convertMonth(text.toString(), false);
    case FieldKind::MonthStrict:
        return convertMonth(text.toString(), true);
    // parseLine passes over Skip before converting, so this case is not reached from it; it gives
    // NULL.
    case FieldKind::Skip:
        break;
    }
    return {};
}

// --- Writing values ------------------------------------------------------------------

bool isMissingDate(const QDate& date)
{
    // A null or invalid date, and any date up to the cutoff, is written as 0 on both export paths.
    return !date.isValid() || date <= QDate(1901, 1, 1);
}

/// `count` decimal digits at `text`, or -1.
int digitsAt(const QChar* text, int count)
{
    // Used only with counts of 2 or 4, so value cannot overflow. Example: "07" with count 2 gives
    // 7, and "0x" gives -1.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t ch = text[i].unicode();
        if (ch < u'0' || ch > u'9')
            return -1;
        value = value * 10 + (ch - u'0');
    }
    return value;
}

/// A date column's value as the database or the caller holds it: a QDate, a date-time
/// or ISO text; invalid for NULL or anything else.
QDate dateOf(const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    case QMetaType::QString: {
        // The stored form, "YYYY-MM-DD", read without the general parser: every date of
        // every record of an export passes here.
        const QString& text = *static_cast<const QString*>(value.constData());
        const QChar* d = text.constData();
        // Only the first ten characters are examined, so a stored date-time text takes this path
        // too.
        if (text.size() >= 10 && d[4] == u'-' && d[7] == u'-') {
            const int year = digitsAt(d, 4);
            const int month = digitsAt(d + 5, 2);
            const int day = digitsAt(d + 8, 2);
            // Digit-shaped values that name no day, such as month 13, give an invalid QDate here
            // without reaching the fallback; the writer then treats that date as missing.
            if (year >= 1000 && month >= 0 && day >= 0)
                return QDate(year, month, day);
        }
        // Text not in the fixed shape, such as a year below 1000 or a non-digit, is left to Qt's
        // ISO parser on the first ten characters.
        return QDate::fromString(text.left(10), Qt::ISODate);
    }
    default:
        return QDate::fromString(value.toString().left(10), Qt::ISODate);
    }
}

/// `value` as `count` decimal digits, zero-padded.
void appendDigits(QString& out, int value, int count)
{
    // count is 2 or 4 at the callers, and higher digits of value are dropped; that is why years
    // outside 1000 to 9999 are kept away from here. Example: 7 with count 2 gives "07".
    QChar digits[4];
    for (int i = count - 1; i >= 0; --i) {
        digits[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    out.append(digits, count);
}

void appendText(QString& out, const FieldSpec& spec, const QVariant& value)
{
    // Trimming comes before the TAB and LF replacement, so a TAB at either end is removed rather
    // than turned into a blank.
    QString text = value.isNull() ? QString() : value.toString().trimmed();
    // A TAB or LF inside a value would shift every following field of the line.
    text.replace(u'\t', u' ').replace(u'\n', u' ');
    // The all-zero SNILS form counts as no SNILS.
    if (spec.snils && text == u"000-000-000 00"_s)
        text.clear();
    // An empty field is written as one blank, never as nothing.
    if (text.isEmpty())
        out += u' ';
    else
        out += text;
}

void appendField(QString& out, const FieldSpec& spec, const QVariant& value)
{
    switch (spec.kind) {
    case FieldKind::Integer:
    case FieldKind::StreetCode:
    case FieldKind::PayerCode: {
        // NULL is written as 0. A 64-bit integer is printed directly; anything else is turned into
        // text, trimmed and parsed, and text that is not a whole number also gives 0.
        if (value.isNull()) {
            out += u'0';
            return;
        }
        if (value.typeId() == QMetaType::LongLong) {
            out += QString::number(value.toLongLong());
            return;
        }
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            out += QString::number(number);
        else
            out += u'0';
        return;
    }
    case FieldKind::Scaled: {
        // The stored value is read at the column's scale and written as whole units at the file's
        // scale.
        const Decimal stored = Decimal::fromVariant(value, spec.columnScale);
        if (stored.isNull())
            out += u'0';
        else
            out += QString::number(stored.rescaled(spec.fileScale).units());
        return;
    }
    case FieldKind::Text:
        appendText(out, spec, value);
        return;
    case FieldKind::DateEdit:
    case FieldKind::Date:
    case FieldKind::Month:
    case FieldKind::MonthStrict: {
        const QDate date = dateOf(value);
        if (isMissingDate(date)) {
            out += u'0';
            return;
        }
        // For years 1000 to 9999 the digits are written directly with no separators: two for the
        // day (DateEdit and Date only), two for the month and four for the year. Other years go
        // through CommonFnc's formatters.
        const bool withDay = spec.kind == FieldKind::DateEdit || spec.kind == FieldKind::Date;
        if (date.year() < 1000 || date.year() > 9999) {
            out += withDay ? CommonFnc::DateToDdmmyyyy(date) : CommonFnc::DateToMmyyyy(date);
            return;
        }
        if (withDay)
            appendDigits(out, date.day(), 2);
        appendDigits(out, date.month(), 2);
        appendDigits(out, date.year(), 4);
        return;
    }
    case FieldKind::Skip:
        break;
    }
}

// --- Writing straight from the database ----------------------------------------------

/// The one position the reader skips in the long layout: the number of persons of file I,
/// which the export still writes.
const FieldSpec& personsField()
{
    // Its column is PplCntReg, the name composeLine looks up for the skipped position, so export
    // writes the stored count there as an integer.
    static const FieldSpec persons = field(QString(), u"PplCntReg"_s, FieldKind::Integer);
    return persons;
}

// 24 bytes hold any 64-bit value with its sign, which takes at most 20 characters.
void appendNumber(std::string& out, qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, size_t(end - digits));
}

// The byte-string twin of the QString appendDigits, used by LineComposer; the same limit of four
// digits applies.
void appendDigits(std::string& out, int value, int count)
{
    char digits[4];
    for (int i = count - 1; i >= 0; --i) {
        digits[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(digits, size_t(count));
}

/// `count` decimal digits at `text`, or -1.
int digitsAt(const char* text, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

/// The characters of well-formed UTF-8 into `text`; false for anything else (an overlong
/// form, a surrogate, a cut sequence), which then goes the general way.
bool decodeUtf8(QByteArrayView utf8, std::u32string& text)
{
    // The output is cleared first, so it holds only this field's characters.
    text.clear();
    const auto* p = reinterpret_cast<const uchar*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p != end) {
        const uchar lead = *p++;
        if (lead < 0x80) {
            text.push_back(lead);
            continue;
        }
        int more = 0;
        char32_t ch = 0;
        char32_t least = 0;
        // The lead byte gives the number of continuation bytes and the smallest code point that
        // length may encode. A stray continuation byte, or a lead for five or more bytes, is
        // refused.
        if ((lead & 0xE0) == 0xC0) {
            more = 1;
            ch = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            ch = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            ch = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused.
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits. Example: D0 96 takes 0x10 from the lead, then
            // (0x10 << 6) | 0x16 = 0x416.
            ch = (ch << 6) | (*p & 0x3F);
        }
        // Overlong forms, values beyond the Unicode range and surrogates are refused.
        if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
            return false;
        text.push_back(ch);
    }
    return true;
}

} // namespace

// --- LineReader ----------------------------------------------------------------------

LineReader::LineReader(QIODevice* device)
    : m_device(device)
{
}

bool LineReader::next(QByteArray& line)
{
    // The line is emptied first; after the end or a failure, every call returns false with the
    // line empty.
    line.resize(0);
    if (m_atEnd || m_failed)
        return false;

    bool started = false;  // a byte or a line end of this line was seen
    bool cut = false;      // bytes beyond MaxLineBytes were skipped
    for (;;) {
        // When the buffer is used up, a new chunk is read in its place.
        if (m_pos >= m_buffer.size()) {
            m_buffer.resize(ChunkBytes);
            const qint64 read = m_device ? m_device->read(m_buffer.data(), ChunkBytes) : -1;
            m_pos = 0;
            // A read error marks the reader failed, with the device's message or a fallback one.
            // The call then returns false even if part of a line was gathered.
            if (read < 0) {
                m_buffer.resize(0);
                m_failed = true;
                m_error = m_device ? m_device->errorString() : QString();
                if (m_error.isEmpty())
                    m_error = u"Ошибка чтения файла."_s;
                return false;
            }
            m_buffer.resize(read);
            // Zero bytes read is the end; a last line without an LF still counts if it had bytes.
            if (read == 0) {
                m_atEnd = true;
                break;
            }
        }

        const char* begin = m_buffer.constData() + m_pos;
        const qsizetype available = m_buffer.size() - m_pos;
        const char* end = begin;
        const char* const limit = begin + available;
        while (end != limit && *end != '\n' && *end != EndOfFileByte)
            ++end;
        const qsizetype length = end - begin;
        // Bytes beyond MaxLineBytes are skipped, but the position still advances, so the next call
        // starts at the next line rather than in the middle of this one.
        const qsizetype room = MaxLineBytes - line.size();
        if (length > room)
            cut = true;
        if (room > 0)
            line.append(begin, qMin(length, room));
        if (length > 0)
            started = true;
        m_pos += length;

        // No line end in this chunk, so the line continues in the next read.
        if (end == limit)
            continue;
        if (*end == '\n') {
            ++m_pos;
            // An LF alone marks the line as started, so an empty line between two LFs comes back
            // as an empty line. Only a call that reaches the very end with nothing gathered
            // returns false, so a final LF adds no extra empty line.
            started = true;
            break;
        }
        // 0x1A: what came before it on this line is still the last line.
        m_atEnd = true;
        // Clearing the buffer drops whatever followed the end byte.
        m_buffer.resize(0);
        m_pos = 0;
        break;
    }

    if (!started)
        return false;
    // One CR before the LF is dropped. When the line was cut, its last kept byte comes from the
    // middle of the line, so a CR there is kept.
    if (!cut && line.endsWith('\r'))
        line.chop(1);
    return true;
}

// Reads the whole device through a reader of its own; gives -1 when a read fails, whatever was
// counted.
qint64 LineReader::countLines(QIODevice* device)
{
    LineReader reader(device);
    QByteArray line;
    qint64 count = 0;
    while (reader.next(line))
        ++count;
    return reader.failed() ? -1 : count;
}

// --- Layouts -------------------------------------------------------------------------

Layout layoutFor(FileKind kind, int tabCount)
{
    // Examples: a payer line with 25 TABs is Short, and one with 28 or any other count is Long;
    // for charges and persons the short count is 11.
    const int shortTabs = kind == FileKind::Payers ? 25 : 11;
    return tabCount == shortTabs ? Layout::Short : Layout::Long;
}

const QList<FieldSpec>& fields(FileKind kind, Layout layout)
{
    // Built once, on first use, with the column indexes resolved. A function-local static is
    // initialised once even when the worker thread reaches it first.
    static const QList<FieldSpec> tables[3][2] = {
        {placed(FileKind::Payers, payersShort()), placed(FileKind::Payers, payersLong())},
        {placed(FileKind::Charges, chargesShort()), placed(FileKind::Charges, chargesLong())},
        {placed(FileKind::Persons, personsShort()), placed(FileKind::Persons, personsLong())},
    };
    // Indexed by int(kind) - 1, so Payers, Charges and Persons must convert to 1, 2 and 3.
    return tables[int(kind) - 1][layout == Layout::Short ? 0 : 1];
}

// Each list's order is the order of ParsedRow::values. The last name of each list belongs to no
// field of either layout and stays NULL in parsed rows.
const QStringList& scratchColumns(FileKind kind)
{
    static const QStringList payers = {
        u"DateEdit"_s, u"DezID"_s, u"DezVladID"_s, u"MO"_s, u"Name1"_s, u"Name2"_s,
        u"Name3"_s, u"StreetID_BTI"_s, u"HouseNum"_s, u"StroenNum"_s, u"KorpNum"_s,
        u"FlatNum"_s, u"ENumlsID"_s, u"Numls"_s, u"Mes"_s, u"TypeOwnID"_s,
        u"TypeOccupancyID"_s, u"PplCntReg"_s, u"SquareTotal"_s, u"SquareLive"_s,
        u"TypeLockID"_s, u"TypeStoveID"_s, u"SummaFull"_s, u"SummaWOBenefit"_s,
        u"SummaFullReg"_s, u"SummaWOBenefitReg"_s, u"ColMesDebts"_s, u"HouseID_BTI"_s,
        u"FlatID_BTI"_s, u"NumT1"_s,
    };
    static const QStringList charges = {
        u"DateEdit"_s, u"DezVladID"_s, u"ENumlsID"_s, u"Numls"_s, u"Mes"_s,
        u"ServiceID"_s, u"PostID"_s, u"Volume"_s, u"Tariff"_s, u"SummaService"_s,
        u"SummaServiceWOBenefit"_s, u"SummaServiceReg"_s, u"SummaServiceWOBenefitReg"_s,
        u"TypeNachID"_s, u"NumT2"_s,
    };
    static const QStringList persons = {
        u"DateEdit"_s, u"DezVladID"_s, u"ENumlsID"_s, u"Numls"_s, u"Mes"_s,
        u"NumberPeople"_s, u"Name1"_s, u"Name2"_s, u"Name3"_s, u"BirthDate"_s, u"Sex"_s,
        u"Relation"_s, u"RelationOwnID"_s, u"SquareShare"_s, u"TypeRegID"_s,
        u"DateRegStart"_s, u"DateRegEnd"_s, u"PrFactLiveID"_s, u"SNILS"_s, u"NumT3"_s,
    };
    // Any kind other than Payers and Charges gets the persons list.
    switch (kind) {
    case FileKind::Payers:
        return payers;
    case FileKind::Charges:
        return charges;
    case FileKind::Persons:
        break;
    }
    return persons;
}

QString scratchTable(FileKind kind)
{
    // Example: a kind that converts to 2 gives TMP_T2.
    return u"TMP_T%1"_s.arg(int(kind));
}

// --- Parsing -------------------------------------------------------------------------

ParsedLine parseLine(FileKind kind, Layout layout, const QString& line)
{
    // The map form, for callers that want values by column name: the line is parsed into a fresh
    // ParsedRow, and its values are copied under the column names.
    ParsedRow row;
    parseLine(kind, layout, line, row);
    ParsedLine parsed;
    const QStringList& columns = scratchColumns(kind);
    parsed.values.reserve(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i)
        parsed.values.insert(columns[i], row.values[i]);
    parsed.failedTitles = std::move(row.failedTitles);
    parsed.streetCode = std::move(row.streetCode);
    parsed.organisation = std::move(row.organisation);
    parsed.fileDate = std::move(row.fileDate);
    return parsed;
}

void parseLine(FileKind kind, Layout layout, QStringView line, ParsedRow& row)
{
    const QStringList& columns = scratchColumns(kind);
    // Every value and side result is reset, because rows are reused batch after batch and a field
    // the line lacks must not keep the previous line's value.
    row.values.resize(columns.size());
    for (QVariant& value : row.values)
        value = QVariant();
    row.failedTitles.clear();
    row.streetCode = QVariant();
    row.organisation = QVariant();
    row.fileDate = QVariant();
    // The indexes are looked up once, on the first short persons line.
    if (kind == FileKind::Persons && layout == Layout::Short) {
        static const qsizetype typeReg = columns.indexOf(u"TypeRegID"_s);
        static const qsizetype factLive = columns.indexOf(u"PrFactLiveID"_s);
        row.values[typeReg] = qint64(1);
        row.values[factLive] = qint64(1);
    }

    qsizetype pos = 0;
    for (const FieldSpec& spec : fields(kind, layout)) {
        // The text up to the next TAB; a field past the end of the line is empty.
        QStringView text;
        // pos may equal the line size after a final TAB, which gives one empty field; beyond that,
        // fields are empty without searching. Example: for "a\tb" the third field starts at 4 and
        // is empty.
        if (pos <= line.size()) {
            qsizetype tab = line.indexOf(u'\t', pos);
            if (tab < 0)
                tab = line.size();
            text = line.mid(pos, tab - pos);
            pos = tab + 1;
        }
        // A skipped position still consumes its text, so the fields after it stay in step.
        if (spec.kind == FieldKind::Skip)
            continue;

        Converted converted = convert(spec, text);
        // An empty field is never reported, even where it converts to a fallback value.
        if (!converted.ok && !text.isEmpty())
            row.failedTitles.append(spec.title);

        if (spec.kind == FieldKind::StreetCode) {
            row.streetCode = std::move(converted.value);
            continue; // the column gets the BTI code once the street is looked up
        }
        // For payer files the file date and the organisation are kept beside the row; an
        // organisation that failed to convert stays NULL.
        if (kind == FileKind::Payers) {
            if (spec.kind == FieldKind::DateEdit)
                row.fileDate = converted.value;
            else if (spec.organisation && converted.ok)
                row.organisation = converted.value;
        }
        // The copy into the second column has to come before the move into the first.
        if (spec.column2Index >= 0)
            row.values[spec.column2Index] = converted.value;
        row.values[spec.columnIndex] = std::move(converted.value);
    }
}

// --- Parsing on a thread of its own -----------------------------------------------------

/// The reading thread and the caller hand batches of parsed lines to each other: the thread
/// fills a free batch, the caller takes filled ones in order and gives them back when done.
class ParsedLineReader::Worker
{
public:
    // Rows are reused across batches. With four batches the thread can fill up to three ahead
    // while the caller holds one.
    static constexpr int BatchLines = 256;
    static constexpr int Batches = 4;

    Worker(FileKind kind, QIODevice* device)
        : m_kind(kind)
        , m_device(device)
    {
        // Each batch's rows are allocated once here and given to the thread as free.
        for (Batch& batch : m_batches) {
            batch.rows.resize(BatchLines);
            m_free.push_back(&batch);
        }
        // The thread starts last, once every batch is in the free list and every member it uses is
        // built.
        m_thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            // The thread sees m_stop only while waiting for a free batch, so the join also waits
            // for any batch being read to finish.
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The returned row lives in a reused batch. It stays valid only until a later call moves to
    // the next batch and gives this one back to the thread.
    ParsedRow* next()
    {
        if (m_current && m_position < m_current->count)
            return &m_current->rows[size_t(m_position++)];
        if (!advance())
            return nullptr;
        return &m_current->rows[size_t(m_position++)];
    }

    // Hands out the rest of the current batch at once and marks it used, so mixing this with
    // next() never returns a row twice. The span has the same lifetime as a row from next().
    std::span<ParsedRow> nextBatch()
    {
        if (!(m_current && m_position < m_current->count) && !advance())
            return {};
        const int from = std::exchange(m_position, m_current->count);
        return std::span<ParsedRow>(m_current->rows)
            .subspan(size_t(from), size_t(m_current->count - from));
    }

    // Meaningful once the end has been reached; before that these keep their initial values.
    bool failed() const
    {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }
    QString errorString() const
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    struct Batch
    {
        // Sized to BatchLines once; count tells how many rows the last fill used.
        std::vector<ParsedRow> rows;
        int count = 0;
    };

    /// Gives the current batch back to the thread and takes the next one that holds lines;
    /// false at the end.
    bool advance()
    {
        // The current batch goes back to the free list first, so the thread can reuse it while the
        // caller waits.
        std::unique_lock lock(m_mutex);
        if (m_current) {
            m_free.push_back(m_current);
            m_current = nullptr;
            m_changed.notify_all();
        }
        for (;;) {
            m_changed.wait(lock, [this] { return !m_filled.empty() || m_finished; });
            // With nothing left and the thread finished, an I/O error the thread caught is thrown
            // here on the caller's thread; otherwise the end is reported.
            if (m_filled.empty()) {
                if (!m_exception.isEmpty())
                    throw CommonFnc::IoError(m_exception);
                return false;
            }
            Batch* batch = m_filled.front();
            m_filled.pop_front();
            // An empty batch, such as the one the thread sends at the end, goes back to the free
            // list and is skipped.
            if (batch->count > 0) {
                m_current = batch;
                m_position = 0;
                return true;
            }
            m_free.push_back(batch);
            m_changed.notify_all();
        }
    }

    void run()
    {
        LineReader reader(m_device);
        QByteArray raw;
        QString text;
        QString exception;
        bool atEnd = false;
        while (!atEnd) {
            Batch* batch = nullptr;
            {
                std::unique_lock lock(m_mutex);
                // The thread blocks here while every batch is filled or held, which limits how far
                // it reads ahead.
                m_changed.wait(lock, [this] { return !m_free.empty() || m_stop; });
                if (m_stop)
                    return;
                batch = m_free.front();
                m_free.pop_front();
            }
            // The batch is filled outside the lock; the caller cannot see it until it is pushed to
            // the filled list.
            batch->count = 0;
            try {
                while (batch->count < BatchLines && reader.next(raw)) {
                    // The layout is told by the TABs of the line as it is on disk; code page
                    // 866 keeps TAB as one byte.
                    const Layout layout = layoutFor(m_kind, int(raw.count('\t')));
                    CommonFnc::OemToAnsi(raw, text);
                    parseLine(m_kind, layout, text, batch->rows[size_t(batch->count)]);
                    ++batch->count;
                }
            } catch (const CommonFnc::IoError& e) {
                // An IoError drops the lines of this batch and ends reading; the message is kept
                // for advance to throw.
                exception = e.message();
                batch->count = 0;
            }
            // A batch that is not full means the reader stopped, at the end or on a failure or
            // error. A file with an exact multiple of 256 lines ends with an empty batch.
            atEnd = batch->count < BatchLines;
            std::lock_guard lock(m_mutex);
            m_filled.push_back(batch);
            // The end state is published under the same lock as the last batch, so advance never
            // sees the end before that batch.
            if (atEnd) {
                m_finished = true;
                m_failed = reader.failed();
                m_error = reader.errorString();
                m_exception = exception;
            }
            m_changed.notify_all();
        }
    }

    const FileKind m_kind;
    QIODevice* const m_device;
    // Storage for every batch. At any time each batch is in m_free, in m_filled, is m_current or
    // is being filled by the thread.
    std::array<Batch, Batches> m_batches;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch*> m_free;
    std::deque<Batch*> m_filled;
    bool m_stop = false;
    bool m_finished = false;
    bool m_failed = false;
    QString m_error;
    QString m_exception;
    // Only the caller's thread touches these.
    Batch* m_current = nullptr;
    int m_position = 0;
    std::thread m_thread;
};

// Reading starts at once on the worker's thread, which uses the device until this object is
// destroyed.
ParsedLineReader::ParsedLineReader(FileKind kind, QIODevice* device)
    : m_worker(std::make_unique<Worker>(kind, device))
{
}

ParsedLineReader::~ParsedLineReader() = default;

ParsedRow* ParsedLineReader::next()
{
    return m_worker->next();
}

std::span<ParsedRow> ParsedLineReader::nextBatch()
{
    return m_worker->nextBatch();
}

bool ParsedLineReader::failed() const
{
    return m_worker->failed();
}

QString ParsedLineReader::errorString() const
{
    return m_worker->errorString();
}

// --- Writing -------------------------------------------------------------------------

QString composeLine(FileKind kind, const QVariantMap& row)
{
    // Values are taken by column name in the long layout. The skipped position takes PplCntReg,
    // matching personsField, and an absent key gives a null value.
    const QList<FieldSpec>& specs = fields(kind, Layout::Long);
    QList<QVariant> values;
    values.reserve(specs.size());
    for (const FieldSpec& spec : specs)
        values.append(row.value(spec.kind == FieldKind::Skip ? u"PplCntReg"_s : spec.column));
    return composeLine(kind, values);
}

QString composeLine(FileKind kind, const QList<QVariant>& values)
{
    // Export always uses the long layout. values must be in field order, and positions past its
    // end are written as NULL would be.
    const QList<FieldSpec>& specs = fields(kind, Layout::Long);
    QString line;
    line.reserve(256);
    for (qsizetype i = 0; i < specs.size(); ++i) {
        if (i > 0)
            line += u'\t';
        const FieldSpec& spec = specs[i].kind == FieldKind::Skip ? personsField() : specs[i];
        appendField(line, spec, i < values.size() ? values[i] : QVariant());
    }
    return line;
}

void writeLine(QIODevice& device, const QString& line)
{
    // composeLine adds no line end; writing one is left to WriteOemLine.
    CommonFnc::WriteOemLine(device, line);
}

// --- LineComposer --------------------------------------------------------------------

struct LineComposer::Field
{
    FieldSpec spec;
    int column = -1;      ///< the query's column, or -1 when the field is the same in every line
    std::string constant; ///< the field's bytes then
};

// Precomputes each long-layout position. A column named in stamped, or absent from columns,
// becomes a fixed byte string written the same way in every line; any other position remembers its
// index in the query.
LineComposer::LineComposer(FileKind kind, const QStringList& columns, const QVariantMap& stamped)
{
    for (const FieldSpec& layoutSpec : fields(kind, Layout::Long)) {
        const FieldSpec& spec = layoutSpec.kind == FieldKind::Skip ? personsField() : layoutSpec;
        Field entry;
        entry.spec = spec;
        const auto stamp = stamped.constFind(spec.column);
        // A stamped value wins even when the query also has the column.
        entry.column = stamp == stamped.cend() ? int(columns.indexOf(spec.column)) : -1;
        if (entry.column < 0) {
            QString text;
            // An absent column goes through appendField as a null value: 0 for integers and dates,
            // a blank for text.
            appendField(text, spec, stamp == stamped.cend() ? QVariant() : *stamp);
            // Converted to OEM bytes once here rather than for every line.
            entry.constant = CommonFnc::AnsiToOem(text).toStdString();
        }
        m_fields.push_back(std::move(entry));
    }
}

LineComposer::~LineComposer() = default;

// Builds one line of bytes in the reused m_line and appends it to out. Native SQLite integers,
// UTF-8 text and YYYY-MM-DD dates are written directly. Any other stored form breaks out of the
// switch to appendField on the value, as composeLine writes it.
void LineComposer::appendLine(const SqliteStatement& row, QByteArray& out)
{
    using Type = SqliteStatement::Type;
    std::string& line = m_line;
    line.clear();
    for (size_t f = 0; f < m_fields.size(); ++f) {
        if (f > 0)
            line += '\t';
        const Field& field = m_fields[f];
        const int c = field.column;
        if (c < 0) {
            line += field.constant;
            continue;
        }
        const FieldSpec& spec = field.spec;
        const Type type = row.type(c);
        switch (spec.kind) {
        case FieldKind::Integer:
        case FieldKind::StreetCode:
        case FieldKind::PayerCode:
            if (type == Type::Null) {
                line += '0';
                continue;
            }
            // Only an SQLite integer is printed directly; a real or text value takes the general
            // path.
            if (type == Type::Integer) {
                appendNumber(line, row.int64(c));
                continue;
            }
            break;
        case FieldKind::Scaled:
            if (type == Type::Null) {
                line += '0';
                continue;
            }
            // Stored units at the column's scale are rescaled to the file's scale.
            if (type == Type::Integer) {
                appendNumber(line, Decimal::fromUnits(row.int64(c), spec.columnScale)
                                       .rescaled(spec.fileScale)
                                       .units());
                continue;
            }
            break;
        case FieldKind::Text:
            if (type == Type::Null) {
                line += ' ';
                continue;
            }
            // Text that is not well-formed UTF-8 takes the general path instead.
            if (type == Type::Text && decodeUtf8(row.utf8(c), m_text)) {
                // Trimmed as QString::trimmed() does; a TAB or LF inside would shift every
                // following field.
                char32_t* begin = m_text.data();
                char32_t* end = begin + m_text.size();
                while (begin != end && QChar::isSpace(*begin))
                    ++begin;
                while (end != begin && QChar::isSpace(end[-1]))
                    --end;
                std::replace_if(
                    begin, end, [](char32_t ch) { return ch == U'\t' || ch == U'\n'; }, U' ');
                // The all-zero SNILS form is written as a blank, as appendText does.
                if (spec.snils &&
                    std::u32string_view(begin, size_t(end - begin)) == U"000-000-000 00")
                    end = begin;
                if (begin == end)
                    line += ' ';
                else
                    CommonFnc::AppendOem(line, begin, end);
                continue;
            }
            break;
        case FieldKind::DateEdit:
        case FieldKind::Date:
        case FieldKind::Month:
        case FieldKind::MonthStrict: {
            if (type == Type::Null) {
                line += '0';
                continue;
            }
            // The stored form, "YYYY-MM-DD"; anything else is read the general way.
            const QByteArrayView text = type == Type::Text ? row.utf8(c) : QByteArrayView();
            if (text.size() < 10 || text[4] != '-' || text[7] != '-')
                break;
            const int year = digitsAt(text.data(), 4);
            const int month = digitsAt(text.data() + 5, 2);
            const int day = digitsAt(text.data() + 8, 2);
            // A year below 1000 or a non-digit goes the general way. Digit-shaped but impossible
            // values build an invalid QDate and are written as 0.
            if (year < 1000 || month < 0 || day < 0)
                break;
            const QDate date(year, month, day);
            if (isMissingDate(date)) {
                line += '0';
                continue;
            }
            // The digits are written from the text itself; the QDate only decides whether the date
            // counts as missing.
            if (spec.kind == FieldKind::DateEdit || spec.kind == FieldKind::Date)
                appendDigits(line, day, 2);
            appendDigits(line, month, 2);
            appendDigits(line, year, 4);
            continue;
        }
        case FieldKind::Skip:
            continue;
        }
        // A value stored in another form than the program stores it.
        QString text;
        appendField(text, spec, row.value(c));
        // The fallback text is converted to OEM one field at a time.
        const QByteArray bytes = CommonFnc::AnsiToOem(text);
        line.append(bytes.constData(), size_t(bytes.size()));
    }
    // Every line ends in CRLF, which LineReader strips again on import.
    line += "\r\n";
    out.append(line.data(), qsizetype(line.size()));
}

} // namespace Exchange
