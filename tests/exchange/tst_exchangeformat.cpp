/*
 * Tests the Exchange module's TAB-separated files of three kinds (Payers, Charges, Persons), each
 * in a long and a short layout. It covers how a layout is chosen from a line's TAB count and
 * whether the field tables fit the scratch columns. On the reading side it covers LineReader's
 * splitting, cutting and error rules, ParsedLineReader's ordering across batches and its shutdown,
 * and parseLine's conversions and failure titles. On the writing side it covers composeLine's
 * encodings, the compose-then-parse round trip, code page 866 output and LineComposer against
 * composeLine on values read from SQLite. The helpers in the anonymous namespace build a valid
 * base line or row for each kind. Each data row changes one field of it, and the helpers compare
 * scratch-column maps with strict, NULL-aware equality.
 */
#include "CommonFnc.h"
#include "ExchangeFormat.h"
#include "SqliteStatement.h"
#include "TestDatabase.h"

#include <QBuffer>
#include <QDate>
#include <QSet>
#include <QTest>

#include <cstring>

using namespace Qt::Literals::StringLiterals;
using Exchange::FieldKind;
using Exchange::FileKind;
using Exchange::Layout;
using Exchange::LineReader;

// Needed so that QTest::addColumn and QFETCH can carry these enum values through the data tables.
Q_DECLARE_METATYPE(Exchange::FileKind)
Q_DECLARE_METATYPE(Exchange::Layout)

namespace {

/// Hands out `data` once, then fails every read and every write with `reason`.
class FailingDevice : public QIODevice
{
public:
    // Opens itself straight away, so a test can hand it to a reader or writer without an open call
    // of its own.
    FailingDevice(const QByteArray& data, const QString& reason)
        : m_data(data)
        , m_reason(reason)
    {
        // Unbuffered makes each read go straight to readData rather than through QIODevice's
        // internal buffer, so the failure shows up on the first read after the data runs out.
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    // Reported as sequential, so QIODevice treats it as a stream with no seekable position, like a
    // pipe.
    bool isSequential() const override { return true; }

protected:
    // Returns up to maxSize bytes from the front of m_data and removes them. Once m_data is empty
    // it returns -1, which QIODevice takes as an error, not as end of data (0). For "a\nb\n" read
    // two bytes at a time it yields "a\n", then "b\n", then -1 with m_reason as the error string.
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_data.isEmpty()) {
            setErrorString(m_reason);
            return -1;
        }
        const qint64 n = qMin(maxSize, qint64(m_data.size()));
        memcpy(data, m_data.constData(), size_t(n));
        m_data.remove(0, n);
        return n;
    }
    // Fails every write whatever the data, so the first write already takes the error path.
    qint64 writeData(const char*, qint64) override
    {
        setErrorString(m_reason);
        return -1;
    }

private:
    // Bytes not yet handed out; shrinks with each read.
    QByteArray m_data;
    // Error text that both reads and writes report; the tests check that readers and writers pass
    // it on unchanged.
    QString m_reason;
};

// Collects every line a LineReader yields from an in-memory copy of bytes. It stops at the first
// false from next, which may mean the end or a failure.
QList<QByteArray> readAll(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    LineReader reader(&buffer);
    QList<QByteArray> lines;
    QByteArray line;
    // Reuses one QByteArray, so each line appended to the list is a copy of the line as it was at
    // that step.
    while (reader.next(line))
        lines.append(line);
    return lines;
}

// Runs the static counting pass on its own fresh buffer, so readerRules can check that its count
// equals the number of lines next() yields.
qint64 countLines(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LineReader::countLines(&buffer);
}

// n fields give n-1 TABs, and that TAB count is what layoutFor receives.
QString tabbed(const QStringList& fields)
{
    return fields.join(u'\t');
}

/// Valid lines, field by field, that the parse tests start from.
QStringList baseFields(FileKind kind, Layout layout)
{
    // Each list has exactly the layout's field count: Payers 29 long and 26 short, Charges 14 and
    // 12, Persons 19 and 12. Hence 28 and 25 TABs for Payers. The short Payers line puts "x", "y"
    // and "z" in fields 15, 18 and 19, and parseLine is expected to report no failure for them.
    switch (kind) {
    case FileKind::Payers:
        if (layout == Layout::Long)
            return {u"15032024"_s, u"1204"_s, u"117"_s, u"5"_s, u"Иванов"_s, u"Иван"_s, u" "_s,
                    u"2310"_s, u"12"_s, u" "_s, u"2"_s, u"45"_s, u"1234567894"_s, u"ЛС-45"_s,
                    u"032024"_s, u"1"_s, u"2"_s, u"4550"_s, u"3"_s, u"3025"_s, u"0"_s,
                    u"1"_s, u"123456"_s, u"100000"_s, u"123456"_s, u"-500"_s, u"15"_s,
                    u"90001"_s, u""_s};
        return {u"01022024"_s, u"117"_s, u"5"_s, u"Петров"_s, u"Пётр"_s, u"Петрович"_s,
                u"77"_s, u"3"_s, u""_s, u""_s, u"7"_s, u""_s, u"000123"_s, u"022024"_s,
                u"x"_s, u"2"_s, u"3"_s, u"y"_s, u"z"_s, u"5210"_s, u"4000"_s, u"1"_s,
                u"2"_s, u"250075"_s, u"200000"_s, u"0"_s};
    case FileKind::Charges:
        if (layout == Layout::Long)
            return {u"15032024"_s, u"1204"_s, u"ЛС-45"_s, u"1234567894"_s, u"032024"_s,
                    u"10"_s, u"300"_s, u"1250"_s, u"2890"_s, u"3613"_s, u"3612"_s,
                    u"3611"_s, u"3610"_s, u"1"_s};
        return {u"15032024"_s, u"117"_s, u"000123"_s, u""_s, u"022024"_s, u"20"_s, u""_s,
                u"125"_s, u"1500"_s, u"18750"_s, u"15000"_s, u"1"_s};
    case FileKind::Persons:
        if (layout == Layout::Long)
            return {u"15032024"_s, u"1204"_s, u"1234567894"_s, u"ЛС-45"_s, u"032024"_s,
                    u"1"_s, u"Иванов"_s, u"Иван"_s, u"Иванович"_s, u"17051980"_s, u"М"_s,
                    u" Глава "_s, u"1"_s, u"2550"_s, u"1"_s, u"01022010"_s, u"0"_s, u"1"_s,
                    u"112-233-445 95"_s};
        return {u"15032024"_s, u"117"_s, u""_s, u"000123"_s, u"022024"_s, u"2"_s,
                u"Петрова"_s, u"Анна"_s, u"Ивановна"_s, u"  дочь "_s, u"2"_s, u"125"_s};
    }
    // Reached only for a FileKind outside the three cases; the empty list then becomes an empty
    // line.
    return {};
}

// number is 1-based, as the field numbers in the test tables are, and must lie within the layout's
// field count. For example, Payers long with number 23 replaces "123456", the field read into
// SummaFull.
QString withField(FileKind kind, Layout layout, int number, const QString& text)
{
    QStringList fields = baseFields(kind, layout);
    fields[number - 1] = text;
    return tabbed(fields);
}

/// Same type and value; a text also keeps apart NULL and the empty text.
bool sameValue(const QVariant& actual, const QVariant& expected)
{
    // Both NULL counts as equal and exactly one NULL as different, so an empty text never matches
    // a NULL expectation.
    if (actual.isNull() || expected.isNull())
        return actual.isNull() == expected.isNull();
    // QVariant's == compares numbers of different types by value, so the metaType check keeps a
    // qint64 expectation from matching an int or double result.
    return actual.metaType() == expected.metaType() && actual == expected;
}

// Shows the type name and the value, as in "qlonglong(5)", with TABs written as \t so they stay
// visible in a failure message. A null value is shown as NULL.
QString describe(const QVariant& value)
{
    if (value.isNull())
        return u"NULL"_s;
    // Renders the value as its type name followed by the value in parentheses, with TABs shown as
    // \t.
    return u"%1(%2)"_s.arg(QString::fromLatin1(value.metaType().name()),
                           value.toString().replace(u'\t', u"\\t"_s));
}

/// Compares every scratch column of `values` with `expected` (columns missing there
/// are expected NULL) and names the first column that differs.
bool compareColumns(FileKind kind, const QHash<QString, QVariant>& values,
                    const QVariantMap& expected, QString& mismatch)
{
    // The full column set of the kind's scratch table, in table order.
    const QStringList& columns = Exchange::scratchColumns(kind);
    // Any extra or missing key fails the comparison at once and lists the keys actually present.
    if (QSet<QString>(values.keyBegin(), values.keyEnd()) !=
        QSet<QString>(columns.begin(), columns.end())) {
        mismatch = u"columns: "_s + QStringList(values.keys()).join(u',');
        return false;
    }
    // Walks the columns in table order, so the mismatch named is the first one in that order.
    // expected.value on an absent key gives an invalid QVariant, which is why absent columns are
    // expected to be NULL.
    for (const QString& column : columns) {
        const QVariant want = expected.value(column);
        // Reports the first differing column with what came back and what was expected.
        if (!sameValue(values.value(column), want)) {
            mismatch = u"%1: got %2, expected %3"_s.arg(column, describe(values.value(column)),
                                                       describe(want));
            return false;
        }
    }
    return true;
}

// A database-side row for each kind, with dates as QDate and numbers as qint64. It is the input of
// composeLine and the expectation of the round trip. Its values are not all the same as those of
// baseFields.
QVariantMap baseRow(FileKind kind)
{
    switch (kind) {
    case FileKind::Payers:
        return {{u"DateEdit"_s, QDate(2024, 4, 2)}, {u"DezID"_s, qint64(117)},
                {u"DezVladID"_s, qint64(1204)}, {u"MO"_s, qint64(5)},
                {u"Name1"_s, u"Иванов"_s}, {u"Name2"_s, u"Иван"_s}, {u"Name3"_s, u"Иванович"_s},
                {u"StreetID_BTI"_s, qint64(2310)}, {u"HouseNum"_s, u"12"_s},
                {u"StroenNum"_s, u"1"_s}, {u"KorpNum"_s, u"2"_s}, {u"FlatNum"_s, u"45"_s},
                {u"ENumlsID"_s, qint64(1234567894)}, {u"Numls"_s, u"ЛС-45"_s},
                {u"Mes"_s, QDate(2024, 3, 1)}, {u"TypeOwnID"_s, qint64(1)},
                {u"TypeOccupancyID"_s, qint64(2)}, {u"PplCntReg"_s, qint64(3)},
                {u"SquareTotal"_s, qint64(4550)}, {u"SquareLive"_s, qint64(3025)},
                {u"TypeLockID"_s, qint64(0)}, {u"TypeStoveID"_s, qint64(1)},
                {u"SummaFull"_s, qint64(123456)}, {u"SummaWOBenefit"_s, qint64(100000)},
                {u"SummaFullReg"_s, qint64(123455)}, {u"SummaWOBenefitReg"_s, qint64(-500)},
                {u"ColMesDebts"_s, qint64(15)}, {u"HouseID_BTI"_s, qint64(90001)},
                {u"FlatID_BTI"_s, qint64(7)}};
    case FileKind::Charges:
        return {{u"DateEdit"_s, QDate(2024, 4, 2)}, {u"DezVladID"_s, qint64(1204)},
                {u"Numls"_s, u"ЛС-45"_s}, {u"ENumlsID"_s, qint64(1234567894)},
                {u"Mes"_s, QDate(2024, 3, 1)}, {u"ServiceID"_s, qint64(10)},
                {u"PostID"_s, qint64(300)}, {u"Volume"_s, qint64(1250)},
                {u"Tariff"_s, qint64(2890)}, {u"SummaService"_s, qint64(3613)},
                {u"SummaServiceWOBenefit"_s, qint64(3612)}, {u"SummaServiceReg"_s, qint64(3611)},
                {u"SummaServiceWOBenefitReg"_s, qint64(3610)}, {u"TypeNachID"_s, qint64(1)}};
    case FileKind::Persons:
        return {{u"DateEdit"_s, QDate(2024, 4, 2)}, {u"DezVladID"_s, qint64(1204)},
                {u"ENumlsID"_s, qint64(1234567894)}, {u"Numls"_s, u"ЛС-45"_s},
                {u"Mes"_s, QDate(2024, 3, 1)}, {u"NumberPeople"_s, qint64(1)},
                {u"Name1"_s, u"Иванов"_s}, {u"Name2"_s, u"Иван"_s}, {u"Name3"_s, u"Иванович"_s},
                {u"BirthDate"_s, QDate(1980, 5, 17)}, {u"Sex"_s, u"М"_s},
                {u"Relation"_s, u"Глава"_s}, {u"RelationOwnID"_s, qint64(1)},
                {u"SquareShare"_s, qint64(2550)}, {u"TypeRegID"_s, qint64(1)},
                {u"DateRegStart"_s, QDate(2010, 2, 1)}, {u"DateRegEnd"_s, QDate(2030, 1, 31)},
                {u"PrFactLiveID"_s, qint64(1)}, {u"SNILS"_s, u"112-233-445 95"_s}};
    }
    // Empty map for a kind outside the three cases.
    return {};
}

// map is taken by value, so the caller's map stays as it was.
QVariantMap merged(QVariantMap map, const QVariantMap& changes)
{
    // A change replaces the existing value. A QVariant() change sets the column to NULL rather
    // than removing it, and compareColumns treats both the same.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace

// Qt Test runs each slot once per row of its _data slot. The groups cover layouts, reading lines,
// parsing and writing.
class TestExchangeFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layoutFor_data();
    void layoutFor();
    void layoutTables_data();
    void layoutTables();

    void readerRules_data();
    void readerRules();
    void hugeLineWithoutLineEndStaysBounded();
    void readErrorStopsTheReader();
    void parsedLineReaderKeepsOrder_data();
    void parsedLineReaderKeepsOrder();
    void parsedLineReaderStopsAtReadError();
    void parsedLineReaderLeftEarly();

    void parseLine_data();
    void parseLine();
    void parseFieldErrors_data();
    void parseFieldErrors();
    void shortPayerOrganisationFailureEmptiesBoth();

    void composeEncodings_data();
    void composeEncodings();
    void composeParseRoundTrip_data();
    void composeParseRoundTrip();
    void cyrillicRoundTripThroughCodePage866();
    void writeFailureThrows();
    void composerWritesWhatComposeLineWrites_data();
    void composerWritesWhatComposeLineWrites();
};

// --- Layouts -------------------------------------------------------------------------

void TestExchangeFormat::layoutFor_data()
{
    // Each row gives the TAB count of a line and the layout expected for it.
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<Layout>("layout");

    // Short is expected only at exactly the short field count minus one: 25 for Payers and 11 for
    // the other two kinds. Every other count, 0 included, gives Long.
    QTest::newRow("I, 25 TABs") << FileKind::Payers << 25 << Layout::Short;
    QTest::newRow("I, 28 TABs") << FileKind::Payers << 28 << Layout::Long;
    QTest::newRow("I, 27 TABs") << FileKind::Payers << 27 << Layout::Long;
    // Eleven TABs is the short count of the other kinds but not of Payers, so the choice depends
    // on the kind, not on a shared threshold.
    QTest::newRow("I, 11 TABs") << FileKind::Payers << 11 << Layout::Long;
    QTest::newRow("I, none") << FileKind::Payers << 0 << Layout::Long;
    QTest::newRow("II, 11 TABs") << FileKind::Charges << 11 << Layout::Short;
    QTest::newRow("II, 13 TABs") << FileKind::Charges << 13 << Layout::Long;
    QTest::newRow("II, 12 TABs") << FileKind::Charges << 12 << Layout::Long;
    // Twenty-five TABs is far beyond the 13 of a long Charges line and is still Long, so extra
    // fields do not change the layout.
    QTest::newRow("II, 25 TABs") << FileKind::Charges << 25 << Layout::Long;
    QTest::newRow("III, 11 TABs") << FileKind::Persons << 11 << Layout::Short;
    QTest::newRow("III, 18 TABs") << FileKind::Persons << 18 << Layout::Long;
    QTest::newRow("III, 17 TABs") << FileKind::Persons << 17 << Layout::Long;
    QTest::newRow("III, 16 TABs") << FileKind::Persons << 16 << Layout::Long;
}

// Checks that layoutFor maps the row's kind and TAB count to the expected layout.
void TestExchangeFormat::layoutFor()
{
    QFETCH(FileKind, kind);
    QFETCH(int, tabs);
    QFETCH(Layout, layout);
    QCOMPARE(Exchange::layoutFor(kind, tabs), layout);
}

void TestExchangeFormat::layoutTables_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<Layout>("layout");
    // The number of FieldSpec entries of the layout, one more than its TAB count.
    QTest::addColumn<int>("fieldCount");
    // Scratch columns that no field of the layout fills.
    QTest::addColumn<QStringList>("unfilled");

    // PplCntReg is left unfilled by the long Payers fields. Yet composeEncodings expects
    // composeLine to write it into field 19, which is why composeParseRoundTrip expects it back as
    // NULL.
    QTest::newRow("I long") << FileKind::Payers << Layout::Long << 29
                            << QStringList{u"PplCntReg"_s, u"NumT1"_s};
    // The short Payers layout fills neither building nor flat code. Its street code goes to
    // ParsedLine::streetCode, not to a column.
    QTest::newRow("I short") << FileKind::Payers << Layout::Short << 26
                             << QStringList{u"PplCntReg"_s, u"HouseID_BTI"_s,
                                            u"FlatID_BTI"_s, u"NumT1"_s};
    QTest::newRow("II long") << FileKind::Charges << Layout::Long << 14
                             << QStringList{u"NumT2"_s};
    QTest::newRow("II short") << FileKind::Charges << Layout::Short << 12
                              << QStringList{u"NumT2"_s};
    QTest::newRow("III long") << FileKind::Persons << Layout::Long << 19
                              << QStringList{u"NumT3"_s};
    // The short Persons layout lacks birth date, sex, registration data and SNILS. parseLine_data
    // still expects TypeRegID and PrFactLiveID to be set to 1 for such a line.
    QTest::newRow("III short") << FileKind::Persons << Layout::Short << 12
                               << QStringList{u"BirthDate"_s, u"Sex"_s, u"TypeRegID"_s,
                                              u"DateRegStart"_s, u"DateRegEnd"_s,
                                              u"PrFactLiveID"_s, u"SNILS"_s, u"NumT3"_s};
}

// The tables are the one definition of the files: a misspelt column or a field filling
// a column twice would silently lose data on import.
void TestExchangeFormat::layoutTables()
{
    QFETCH(FileKind, kind);
    QFETCH(Layout, layout);
    QFETCH(int, fieldCount);
    QFETCH(QStringList, unfilled);

    // Positions in this list are field positions in the line.
    const QList<Exchange::FieldSpec>& specs = Exchange::fields(kind, layout);
    QCOMPARE(specs.size(), fieldCount);
    // Starts from every scratch column; each filled column is removed once. A misspelt column or
    // one filled a second time is then no longer found, and removeOne fails with the column as
    // message.
    QStringList remaining = Exchange::scratchColumns(kind);
    for (const Exchange::FieldSpec& spec : specs) {
        // Skip fields fill nothing and carry no title, so they are not checked.
        if (spec.kind == FieldKind::Skip)
            continue;
        // Every field that is read must have a title; the failure message names the column.
        QVERIFY2(!spec.title.isEmpty(), qPrintable(spec.column));
        // A field may fill a second column. The short Payers field 2 fills both DezVladID and
        // DezID, and its sum fields each fill a value and its Reg twin.
        for (const QString& column : {spec.column, spec.column2}) {
            if (column.isEmpty())
                continue;
            QVERIFY2(remaining.removeOne(column), qPrintable(column));
        }
        // Scaled fields, and only they, carry a positive fileScale.
        QCOMPARE(spec.kind == FieldKind::Scaled, spec.fileScale > 0);
    }
    // remaining keeps scratchColumns order, so each unfilled list must be given in table order.
    QCOMPARE(remaining, unfilled);
    // The expected lists end in NumT1, NumT2 and NumT3, so int(kind) is 1, 2 and 3 for Payers,
    // Charges and Persons.
    QCOMPARE(Exchange::scratchColumns(kind).last(), u"NumT%1"_s.arg(int(kind)));
    // Uses the same number to expect the scratch table names TMP_T1 to TMP_T3.
    QCOMPARE(Exchange::scratchTable(kind), u"TMP_T%1"_s.arg(int(kind)));
}

// --- Reading lines -------------------------------------------------------------------

void TestExchangeFormat::readerRules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("lines");

    // The "5000-byte line" row expects this line back whole, so MaxLineBytes is at least 5000. The
    // 200000-byte row expects a cut, so it is below 200000.
    const QByteArray longLine(5000, 'x');
    const QByteArray atLimit(LineReader::MaxLineBytes, 'y');
    // The first chunk read ends with the CR, the next starts with the LF.
    const QByteArray splitCrLf(LineReader::MaxLineBytes - 1, 'w');

    // Each row pairs the raw bytes with the lines next() must yield; readerRules also expects
    // countLines to equal their number.
    QTest::newRow("CR LF") << "a\tb\r\nc\r\n"_ba << QList<QByteArray>{"a\tb", "c"};
    QTest::newRow("LF only") << "a\nc\n"_ba << QList<QByteArray>{"a", "c"};
    // A CR ends nothing by itself; only CR directly before LF is removed with the LF.
    QTest::newRow("CR inside a line is kept") << "a\rb\r\n"_ba << QList<QByteArray>{"a\rb"};
    QTest::newRow("last line without line end") << "a\r\nb"_ba << QList<QByteArray>{"a", "b"};
    // A lone CR at the very end of the data is dropped like a line end, so the last line is "b",
    // not "b\r".
    QTest::newRow("last line ends in a lone CR") << "a\r\nb\r"_ba
                                                 << QList<QByteArray>{"a", "b"};
    // Every line end yields a line, empty ones included, but nothing follows the last line end.
    // "\n\r\n\n" gives three empty lines.
    QTest::newRow("empty lines count") << "\n\r\n\n"_ba << QList<QByteArray>{"", "", ""};
    // The literal is split after \x1A because 'b' is a hex digit and would otherwise be taken into
    // the escape. Everything after 0x1A is ignored, even whole lines.
    QTest::newRow("0x1A ends the file") << "a\r\n\x1A"
                                           "b\r\n"_ba
                                        << QList<QByteArray>{"a"};
    // 0x1A inside a line ends that line too; "b" is kept and "c" after it is not. The split
    // literal again keeps 'c', a hex digit, out of the escape.
    QTest::newRow("0x1A ends the last line") << "a\r\nb\x1A"
                                                "c\r\n"_ba
                                             << QList<QByteArray>{"a", "b"};
    // With 0x1A first there are no lines at all, and the count is 0.
    QTest::newRow("0x1A first") << "\x1A"
                                   "a\r\n"_ba
                                << QList<QByteArray>{};
    // No bytes, no lines; countLines must give 0.
    QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
    // A line well past one chunk but within the limit must arrive whole.
    QTest::newRow("5000-byte line") << longLine + "\r\nnext\r\n"
                                    << QList<QByteArray>{longLine, "next"};
    // The CR LF pair must still be recognised when a read boundary falls between its two bytes.
    QTest::newRow("CR LF split between reads") << splitCrLf + "\r\nnext"
                                               << QList<QByteArray>{splitCrLf, "next"};
    // A line of exactly MaxLineBytes is not cut.
    QTest::newRow("line of exactly the limit") << atLimit + "\r\nnext\r\n"
                                               << QList<QByteArray>{atLimit, "next"};
    // The 200000-byte line is cut to MaxLineBytes and the rest of it, up to its line end, is
    // thrown away. "next" then arrives whole, and the count is three.
    QTest::newRow("longer line is cut, the next is whole")
        << "first\r\n" + QByteArray(200000, 'y') + "\r\nnext\r\n"
        << QList<QByteArray>{"first", atLimit, "next"};
    // The CR is a character of the kept part, not the end of the line.
    QTest::newRow("CR where a line is cut is kept")
        << QByteArray(LineReader::MaxLineBytes - 1, 'v') + "\rtail\r\n"
        << QList<QByteArray>{QByteArray(LineReader::MaxLineBytes - 1, 'v') + '\r'};
}

void TestExchangeFormat::readerRules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, lines);
    // Reading and counting must agree on every row, so countLines follows the same 0x1A, cut and
    // lone-CR rules as next().
    QCOMPARE(readAll(bytes), lines);
    // countLines returns qint64, so the expected list size is converted to match.
    QCOMPARE(countLines(bytes), qint64(lines.size()));
}

// Guards against a file without any line end being read into memory whole.
void TestExchangeFormat::hugeLineWithoutLineEndStaysBounded()
{
    QBuffer buffer;
    // 5 MiB with no line end at all.
    buffer.setData(QByteArray(5 * 1024 * 1024, 'z'));
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(&buffer);
    QByteArray line;
    QVERIFY(reader.next(line));
    // The single line is cut to MaxLineBytes.
    QCOMPARE(line.size(), LineReader::MaxLineBytes);
    // The line buffer may be at most twice the limit, so the discarded tail is not kept in memory.
    QVERIFY(line.capacity() <= 2 * LineReader::MaxLineBytes);
    // The rest of the 5 MiB is the tail of the first line, so no second line follows, and that is
    // not a failure.
    QVERIFY(!reader.next(line));
    QVERIFY(!reader.failed());

    // Rewinds the same buffer so that countLines sees the same bytes; it too counts the one cut
    // line as one.
    buffer.seek(0);
    QCOMPARE(LineReader::countLines(&buffer), qint64(1));
}

void TestExchangeFormat::readErrorStopsTheReader()
{
    // The device hands out one full line and the start of another, then fails its next read.
    FailingDevice device("first\r\nsec"_ba, u"сбой диска"_s);
    LineReader reader(&device);
    QByteArray line;
    // The full line arrives before the failure.
    QVERIFY(reader.next(line));
    QCOMPARE(line, "first"_ba);
    // The partial "sec" is not yielded: the failing read makes next return false and sets
    // failed().
    QVERIFY(!reader.next(line));
    QVERIFY(reader.failed());
    // The device's own error text is passed through.
    QCOMPARE(reader.errorString(), u"сбой диска"_s);
    // Once failed, the reader stays stopped.
    QVERIFY(!reader.next(line));

    FailingDevice counted("a\nb\n"_ba, u"сбой диска"_s);
    // Two lines were readable before the failure, yet countLines returns -1, not a partial count.
    QCOMPARE(LineReader::countLines(&counted), qint64(-1));
}

/// `count` lines of file II, both layouts by turns, each with its line number as service
/// code and every seventh with a field that does not convert.
QByteArray chargeLines(int count)
{
    // Lines are numbered from 1 so that the i-th parsed row can be checked against i.
    QByteArray bytes;
    for (int i = 1; i <= count; ++i) {
        // Odd numbers get the long layout and even ones the short, so layout selection runs per
        // line.
        const Layout layout = i % 2 == 0 ? Layout::Short : Layout::Long;
        QStringList fields = baseFields(FileKind::Charges, layout);
        // fields[5] is field 6, the ServiceID field in both Charges layouts.
        fields[5] = QString::number(i);
        // fields[6] is field 7 in either layout. The test expects exactly one failed title for
        // each such line, in both layouts.
        if (i % 7 == 0)
            fields[6] = u"x"_s;
        // Each line is encoded with AnsiToOem, as files are written, and ended with CR LF.
        bytes += CommonFnc::AnsiToOem(tabbed(fields)) + "\r\n";
    }
    return bytes;
}

void TestExchangeFormat::parsedLineReaderKeepsOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("byBatch");
    // Around the sizes of the batches the reading thread hands over; line by line, or
    // a batch at a time after a first line taken alone.
    for (const int count : {0, 1, 255, 256, 257, 1024, 1500}) {
        // Each count runs twice, line by line and batched. 0, 1 and 255 to 257 lie around the
        // batch size of 256, and 1500 spans several batches.
        QTest::addRow("%d lines", count) << count << false;
        QTest::addRow("%d lines by batch", count) << count << true;
    }
}

void TestExchangeFormat::parsedLineReaderKeepsOrder()
{
    QFETCH(int, count);
    QFETCH(bool, byBatch);
    QBuffer buffer;
    buffer.setData(chargeLines(count));
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The reader parses the Charges lines of the buffer on its own thread.
    Exchange::ParsedLineReader reader(FileKind::Charges, &buffer);
    // ParsedRow::values is looked up by position, so a column's index in scratchColumns is its
    // index in a row.
    const qsizetype service = Exchange::scratchColumns(FileKind::Charges).indexOf(u"ServiceID"_s);
    int read = 0;
    // The n-th row must carry ServiceID n, which proves the order was kept. Every seventh row must
    // carry exactly one failed title.
    const auto check = [&](const Exchange::ParsedRow& row) {
        ++read;
        QCOMPARE(row.values.value(service), QVariant(qint64(read)));
        QCOMPARE(row.failedTitles.size(), read % 7 == 0 ? 1 : 0);
    };
    // In batched mode one row is taken with next() first; batches must then continue right after
    // it.
    if (byBatch) {
        if (const Exchange::ParsedRow* first = reader.next())
            check(*first);
        // An empty batch marks the end.
        for (auto rows = reader.nextBatch(); !rows.empty(); rows = reader.nextBatch()) {
            // No batch may hold more than 256 rows.
            QVERIFY(rows.size() <= 256);
            for (const Exchange::ParsedRow& row : rows)
                check(row);
        }
    } else {
        while (const Exchange::ParsedRow* row = reader.next())
            check(*row);
    }
    // Every line must arrive exactly once.
    QCOMPARE(read, count);
    QVERIFY(!reader.failed());
    // After the end, next() gives null and nextBatch() gives an empty batch; neither starts again.
    QVERIFY(!reader.next());
    QVERIFY(reader.nextBatch().empty());
}

void TestExchangeFormat::parsedLineReaderStopsAtReadError()
{
    // The lines before the failure arrive, as LineReader gives them; then the end.
    const QByteArray bytes = chargeLines(700);
    // All 700 lines end in CR LF before the failing read.
    FailingDevice device(bytes, u"сбой диска"_s);
    Exchange::ParsedLineReader reader(FileKind::Charges, &device);
    int read = 0;
    while (reader.next())
        ++read;
    // Every complete line before the failure is delivered.
    QCOMPARE(read, 700);
    // Only after those lines does failed() turn true with the device's text.
    QVERIFY(reader.failed());
    QCOMPARE(reader.errorString(), u"сбой диска"_s);
    QVERIFY(!reader.next());
}

void TestExchangeFormat::parsedLineReaderLeftEarly()
{
    // A caller that stops early (a full disk) leaves the thread waiting with batches
    // filled: destroying the reader must end it, not hang.
    QBuffer buffer;
    buffer.setData(chargeLines(5000));
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    {
        // Five thousand lines is far beyond one batch, so the reader still has work pending when
        // it goes out of scope after one row.
        Exchange::ParsedLineReader reader(FileKind::Charges, &buffer);
        QVERIFY(reader.next());
    }
    {
        // The second reader is destroyed without a single read; destruction must also end its
        // thread then. The test passes if it returns.
        Exchange::ParsedLineReader unread(FileKind::Charges, &buffer);
    }
}

// --- Parsing -------------------------------------------------------------------------

void TestExchangeFormat::parseLine_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<QString>("line");
    QTest::addColumn<Layout>("layout");
    // Non-NULL columns; every other scratch column must be NULL.
    QTest::addColumn<QVariantMap>("expected");

    // Dates the expectations below are built from.
    const QDate march15(2024, 3, 15);
    const QDate march(2024, 3, 1);
    const QDate february(2024, 2, 1);

    // In the long Payers line, texts keep their blanks (" " in Name3 and StroenNum). PplCntReg and
    // FlatID_BTI are expected NULL.
    QTest::newRow("I long") << FileKind::Payers << tabbed(baseFields(FileKind::Payers, Layout::Long))
                            << Layout::Long
                            << QVariantMap{
                                   {u"DateEdit"_s, march15}, {u"DezVladID"_s, qint64(1204)},
                                   {u"DezID"_s, qint64(117)}, {u"MO"_s, qint64(5)},
                                   {u"Name1"_s, u"Иванов"_s}, {u"Name2"_s, u"Иван"_s},
                                   {u"Name3"_s, u" "_s}, {u"StreetID_BTI"_s, qint64(2310)},
                                   {u"HouseNum"_s, u"12"_s}, {u"StroenNum"_s, u" "_s},
                                   {u"KorpNum"_s, u"2"_s}, {u"FlatNum"_s, u"45"_s},
                                   {u"ENumlsID"_s, qint64(1234567894)}, {u"Numls"_s, u"ЛС-45"_s},
                                   {u"Mes"_s, march}, {u"TypeOwnID"_s, qint64(1)},
                                   {u"TypeOccupancyID"_s, qint64(2)},
                                   {u"SquareTotal"_s, qint64(4550)},
                                   {u"SquareLive"_s, qint64(3025)}, {u"TypeLockID"_s, qint64(0)},
                                   {u"TypeStoveID"_s, qint64(1)}, {u"SummaFull"_s, qint64(123456)},
                                   {u"SummaWOBenefit"_s, qint64(100000)},
                                   {u"SummaFullReg"_s, qint64(123456)},
                                   {u"SummaWOBenefitReg"_s, qint64(-500)},
                                   {u"ColMesDebts"_s, qint64(15)},
                                   {u"HouseID_BTI"_s, qint64(90001)}};
    // Field 1 gives the file date. Field 2 (117) fills both DezVladID and DezID, and field 7 (77)
    // goes only to streetCode, so StreetID_BTI stays NULL. 250075 fills SummaFull and
    // SummaFullReg; 200000 fills both WOBenefit sums. The empty payer code gives 0.
    QTest::newRow("I short: organisation twice, sums twice, street code apart")
        << FileKind::Payers << tabbed(baseFields(FileKind::Payers, Layout::Short)) << Layout::Short
        << QVariantMap{{u"DateEdit"_s, QDate(2024, 2, 1)}, {u"DezVladID"_s, qint64(117)},
                       {u"DezID"_s, qint64(117)}, {u"MO"_s, qint64(5)},
                       {u"Name1"_s, u"Петров"_s}, {u"Name2"_s, u"Пётр"_s},
                       {u"Name3"_s, u"Петрович"_s}, {u"HouseNum"_s, u"3"_s},
                       {u"StroenNum"_s, u""_s}, {u"KorpNum"_s, u""_s}, {u"FlatNum"_s, u"7"_s},
                       {u"ENumlsID"_s, qint64(0)}, {u"Numls"_s, u"000123"_s},
                       {u"Mes"_s, february}, {u"TypeOwnID"_s, qint64(2)},
                       {u"TypeOccupancyID"_s, qint64(3)}, {u"SquareTotal"_s, qint64(5210)},
                       {u"SquareLive"_s, qint64(4000)}, {u"TypeLockID"_s, qint64(1)},
                       {u"TypeStoveID"_s, qint64(2)}, {u"SummaFull"_s, qint64(250075)},
                       {u"SummaFullReg"_s, qint64(250075)},
                       {u"SummaWOBenefit"_s, qint64(200000)},
                       {u"SummaWOBenefitReg"_s, qint64(200000)}, {u"ColMesDebts"_s, qint64(0)}};
    // In the long Charges layout, "1250" is stored as 1250.
    QTest::newRow("II long: volume in thousandths")
        << FileKind::Charges << tabbed(baseFields(FileKind::Charges, Layout::Long)) << Layout::Long
        << QVariantMap{{u"DateEdit"_s, march15}, {u"DezVladID"_s, qint64(1204)},
                       {u"Numls"_s, u"ЛС-45"_s}, {u"ENumlsID"_s, qint64(1234567894)},
                       {u"Mes"_s, march}, {u"ServiceID"_s, qint64(10)}, {u"PostID"_s, qint64(300)},
                       {u"Volume"_s, qint64(1250)}, {u"Tariff"_s, qint64(2890)},
                       {u"SummaService"_s, qint64(3613)},
                       {u"SummaServiceWOBenefit"_s, qint64(3612)},
                       {u"SummaServiceReg"_s, qint64(3611)},
                       {u"SummaServiceWOBenefitReg"_s, qint64(3610)},
                       {u"TypeNachID"_s, qint64(1)}};
    // In the short Charges layout, "125" becomes 1250, ten times the file value. The empty field 7
    // leaves PostID NULL.
    QTest::newRow("II short: volume in hundredths, sums twice")
        << FileKind::Charges << tabbed(baseFields(FileKind::Charges, Layout::Short))
        << Layout::Short
        << QVariantMap{{u"DateEdit"_s, march15}, {u"DezVladID"_s, qint64(117)},
                       {u"Numls"_s, u"000123"_s}, {u"ENumlsID"_s, qint64(0)},
                       {u"Mes"_s, february}, {u"ServiceID"_s, qint64(20)},
                       {u"Volume"_s, qint64(1250)}, {u"Tariff"_s, qint64(1500)},
                       {u"SummaService"_s, qint64(18750)}, {u"SummaServiceReg"_s, qint64(18750)},
                       {u"SummaServiceWOBenefit"_s, qint64(15000)},
                       {u"SummaServiceWOBenefitReg"_s, qint64(15000)},
                       {u"TypeNachID"_s, qint64(1)}};

    // Shared expectation of the long Persons rows. DateRegEnd is absent because field 17 is "0",
    // which is expected to give NULL.
    const QVariantMap personLong{
        {u"DateEdit"_s, march15}, {u"DezVladID"_s, qint64(1204)},
        {u"ENumlsID"_s, qint64(1234567894)}, {u"Numls"_s, u"ЛС-45"_s}, {u"Mes"_s, march},
        {u"NumberPeople"_s, qint64(1)}, {u"Name1"_s, u"Иванов"_s}, {u"Name2"_s, u"Иван"_s},
        {u"Name3"_s, u"Иванович"_s}, {u"BirthDate"_s, QDate(1980, 5, 17)}, {u"Sex"_s, u"М"_s},
        {u"Relation"_s, u"Глава"_s}, {u"RelationOwnID"_s, qint64(1)},
        {u"SquareShare"_s, qint64(2550)}, {u"TypeRegID"_s, qint64(1)},
        {u"DateRegStart"_s, QDate(2010, 2, 1)}, {u"PrFactLiveID"_s, qint64(1)},
        {u"SNILS"_s, u"112-233-445 95"_s}};
    const QStringList personFields = baseFields(FileKind::Persons, Layout::Long);
    QTest::newRow("III long: Relation trimmed, date 0 is NULL")
        << FileKind::Persons << tabbed(personFields) << Layout::Long << personLong;
    // Dropping SNILS leaves 17 TABs, which is still Long. The missing field reads as an empty
    // text, "" rather than NULL.
    QTest::newRow("III, 17 TABs: no SNILS")
        << FileKind::Persons << tabbed(personFields.mid(0, 18)) << Layout::Long
        << merged(personLong, {{u"SNILS"_s, u""_s}});
    // With 16 TABs the missing PrFactLiveID field gives NULL, as an empty integer field does.
    QTest::newRow("III, 16 TABs: no PrFactLiveID")
        << FileKind::Persons << tabbed(personFields.mid(0, 17)) << Layout::Long
        << merged(personLong, {{u"SNILS"_s, u""_s}, {u"PrFactLiveID"_s, QVariant()}});
    // The short share "125" becomes 1250, ten times the file value. Relation "  дочь " is trimmed.
    // TypeRegID and PrFactLiveID get 1 although, per layoutTables, no short field fills them.
    QTest::newRow("III short: share in tenths, permanent and living")
        << FileKind::Persons << tabbed(baseFields(FileKind::Persons, Layout::Short))
        << Layout::Short
        << QVariantMap{{u"DateEdit"_s, march15}, {u"DezVladID"_s, qint64(117)},
                       {u"ENumlsID"_s, qint64(0)}, {u"Numls"_s, u"000123"_s},
                       {u"Mes"_s, february}, {u"NumberPeople"_s, qint64(2)},
                       {u"Name1"_s, u"Петрова"_s}, {u"Name2"_s, u"Анна"_s},
                       {u"Name3"_s, u"Ивановна"_s}, {u"Relation"_s, u"дочь"_s},
                       {u"RelationOwnID"_s, qint64(2)}, {u"SquareShare"_s, qint64(1250)},
                       {u"TypeRegID"_s, qint64(1)}, {u"PrFactLiveID"_s, qint64(1)}};
    // Three fields read as Long. Fields past the end act as empty: texts become "", the payer code
    // 0, the month 01.01.1900 and other columns NULL.
    QTest::newRow("I, fields past the end of a short line are empty")
        << FileKind::Payers << u"15032024\t1204\t117"_s << Layout::Long
        << QVariantMap{{u"DateEdit"_s, march15}, {u"DezVladID"_s, qint64(1204)},
                       {u"DezID"_s, qint64(117)}, {u"ENumlsID"_s, qint64(0)},
                       {u"Mes"_s, QDate(1900, 1, 1)}, {u"Name1"_s, u""_s}, {u"Name2"_s, u""_s},
                       {u"Name3"_s, u""_s}, {u"HouseNum"_s, u""_s}, {u"StroenNum"_s, u""_s},
                       {u"KorpNum"_s, u""_s}, {u"FlatNum"_s, u""_s}, {u"Numls"_s, u""_s}};
    // Two extra fields beyond the 19 of the long layout are ignored, so the result equals
    // personLong.
    QTest::newRow("III, fields beyond the layout are ignored")
        << FileKind::Persons << tabbed(personFields + QStringList{u"лишнее"_s, u"7"_s})
        << Layout::Long << personLong;
}

void TestExchangeFormat::parseLine()
{
    QFETCH(FileKind, kind);
    QFETCH(QString, line);
    QFETCH(Layout, layout);
    QFETCH(QVariantMap, expected);

    // layoutFor must pick the row's layout from the line's TAB count, so each row also exercises
    // the selection.
    QCOMPARE(Exchange::layoutFor(kind, int(line.count(u'\t'))), layout);
    const Exchange::ParsedLine parsed = Exchange::parseLine(kind, layout, line);
    // A valid line must report no failed field.
    QCOMPARE(parsed.failedTitles, QStringList());
    QString mismatch;
    QVERIFY2(compareColumns(kind, parsed.values, expected, mismatch), qPrintable(mismatch));

    // Payers lines also report file date, organisation and street code outside the columns. The
    // organisation must equal DezID.
    if (kind == FileKind::Payers) {
        QCOMPARE(parsed.fileDate, expected.value(u"DateEdit"_s));
        QCOMPARE(parsed.organisation, expected.value(u"DezID"_s));
        // Only the short layout carries a street code, 77 from field 7; for long lines it stays
        // NULL.
        if (layout == Layout::Short)
            QCOMPARE(parsed.streetCode, QVariant(qint64(77)));
        else
            QVERIFY(parsed.streetCode.isNull());
    }
}

void TestExchangeFormat::parseFieldErrors_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("failedTitle");

    const FileKind I = FileKind::Payers;
    const FileKind II = FileKind::Charges;
    const FileKind III = FileKind::Persons;
    // null and none stand for "column NULL" and "no failure".
    const QVariant null;
    const QString none;
    // The date that empty or impossible file dates and some months are expected to become.
    const QDate empty(1900, 1, 1);
    const QString month = u"Месяц на который произведен расчет"_s;

    // Each row replaces one field (1-based number) of the base line. The column's value is then
    // checked with strict types, together with the one failed title or none.
    QTest::newRow("money with a decimal point")
        << I << Layout::Long << 23 << u"12.50"_s << u"SummaFull"_s << null
        << u"Сумма начисленной платы"_s;
    QTest::newRow("area with a comma") << I << Layout::Long << 18 << u"45,5"_s
                                       << u"SquareTotal"_s << null << u"Общая площадь"_s;
    QTest::newRow("area not a number") << I << Layout::Long << 18 << u"сорок"_s
                                       << u"SquareTotal"_s << null << u"Общая площадь"_s;
    // An empty numeric field is NULL without a failure, unlike a malformed one.
    QTest::newRow("empty area, no error") << I << Layout::Long << 18 << u""_s
                                          << u"SquareTotal"_s << null << none;
    // The limit is the 32-bit signed range: 2147483648 fails even though the scaled value would
    // fit 64 bits.
    QTest::newRow("scaled beyond 32 bits") << II << Layout::Long << 8 << u"2147483648"_s
                                           << u"Volume"_s << null
                                           << u"Объем предоставленной услуги"_s;
    QTest::newRow("integer beyond 32 bits") << I << Layout::Long << 28 << u"2147483648"_s
                                            << u"HouseID_BTI"_s << null << u"Код дома"_s;
    // -2147483648, the lowest 32-bit value, is accepted and stored as qint64.
    QTest::newRow("smallest integer") << I << Layout::Long << 28 << u"-2147483648"_s
                                      << u"HouseID_BTI"_s << QVariant(qint64(-2147483648LL))
                                      << none;
    // A trailing blank makes an integer fail; numbers are not trimmed.
    QTest::newRow("integer with a blank") << I << Layout::Long << 8 << u"23 "_s
                                          << u"StreetID_BTI"_s << null << u"Код улицы"_s;
    // The payer code becomes 0 when empty (no failure) and when malformed (with a failure).
    QTest::newRow("empty payer code is 0") << I << Layout::Long << 13 << u""_s
                                           << u"ENumlsID"_s << QVariant(qint64(0)) << none;
    QTest::newRow("bad payer code is 0") << II << Layout::Long << 4 << u"12345x"_s
                                         << u"ENumlsID"_s << QVariant(qint64(0))
                                         << u"Код плательщика"_s;
    QTest::newRow("empty account number is empty text")
        << II << Layout::Long << 3 << u""_s << u"Numls"_s << QVariant(u""_s) << none;
    // A month with anything but digits fails and is NULL.
    QTest::newRow("month with non-digits") << I << Layout::Long << 15 << u"03.2024"_s
                                           << u"Mes"_s << null << month;
    // Month handling differs by kind and layout. Month 13 in long Persons, and an empty short
    // Charges month, give 01.01.1900 without failure.
    QTest::newRow("month 13") << III << Layout::Long << 5 << u"132024"_s << u"Mes"_s
                              << QVariant(empty) << none;
    QTest::newRow("empty month") << II << Layout::Short << 5 << u""_s << u"Mes"_s
                                 << QVariant(empty) << none;
    // In long Charges an empty month is NULL and month 13 fails. A year such as 1850 is kept
    // without range check.
    QTest::newRow("II long: empty month is NULL") << II << Layout::Long << 5 << u""_s
                                                  << u"Mes"_s << null << none;
    QTest::newRow("II long: month 13 fails") << II << Layout::Long << 5 << u"132024"_s
                                             << u"Mes"_s << null << month;
    QTest::newRow("II long: no range check") << II << Layout::Long << 5 << u"011850"_s
                                             << u"Mes"_s << QVariant(QDate(1850, 1, 1)) << none;
    // An impossible or empty file date becomes 01.01.1900 without failure.
    QTest::newRow("bad file date is 01.01.1900") << III << Layout::Long << 1 << u"31022024"_s
                                                 << u"DateEdit"_s << QVariant(empty) << none;
    QTest::newRow("empty file date is 01.01.1900") << I << Layout::Long << 1 << u""_s
                                                   << u"DateEdit"_s << QVariant(empty) << none;
    // An impossible birth date is NULL without failure.
    QTest::newRow("impossible birth date is NULL") << III << Layout::Long << 10 << u"31022000"_s
                                                   << u"BirthDate"_s << null << none;
    // 01.01.1901 is treated as no birth date, while 02.01.1901 is kept.
    QTest::newRow("birth date 01.01.1901 is NULL") << III << Layout::Long << 10 << u"01011901"_s
                                                   << u"BirthDate"_s << null << none;
    QTest::newRow("birth date 02.01.1901 is kept")
        << III << Layout::Long << 10 << u"02011901"_s << u"BirthDate"_s
        << QVariant(QDate(1901, 1, 2)) << none;
    // Name texts keep their blanks, unlike Relation, which is trimmed.
    QTest::newRow("texts keep their blanks") << III << Layout::Long << 7 << u" Иванов "_s
                                             << u"Name1"_s << QVariant(u" Иванов "_s) << none;
    // A non-numeric short street code fails; StreetID_BTI is NULL either way in the short layout.
    QTest::newRow("short street code not a number")
        << I << Layout::Short << 7 << u"ул"_s << u"StreetID_BTI"_s << null << u"Код улицы"_s;
}

void TestExchangeFormat::parseFieldErrors()
{
    QFETCH(FileKind, kind);
    QFETCH(Layout, layout);
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, failedTitle);

    // Parses with the row's layout directly; layoutFor is not consulted here.
    const Exchange::ParsedLine parsed =
        Exchange::parseLine(kind, layout, withField(kind, layout, number, text));
    // Uses the strict comparison, so a NULL and a 0 or "" are told apart.
    QVERIFY2(sameValue(parsed.values.value(column), value),
             qPrintable(describe(parsed.values.value(column))));
    // Exactly the row's failed title, or none.
    QCOMPARE(parsed.failedTitles,
             failedTitle.isEmpty() ? QStringList() : QStringList{failedTitle});
}

void TestExchangeFormat::shortPayerOrganisationFailureEmptiesBoth()
{
    // Field 2 of a short Payers line fills both organisation columns.
    const QString line = withField(FileKind::Payers, Layout::Short, 2, u"11a"_s);
    const Exchange::ParsedLine parsed =
        Exchange::parseLine(FileKind::Payers, Layout::Short, line);
    // One failing field leaves both of its columns NULL, and the organisation as well, with a
    // single title.
    QVERIFY(parsed.values.value(u"DezID"_s).isNull());
    QVERIFY(parsed.values.value(u"DezVladID"_s).isNull());
    QVERIFY(parsed.organisation.isNull());
    QCOMPARE(parsed.failedTitles,
             QStringList{u"Код организации - владельца жилого фонда"_s});

    // Failures are listed in line order and the rest of the line is still read.
    QStringList fields = baseFields(FileKind::Payers, Layout::Short);
    // fields[23] is field 24, the SummaFull/SummaFullReg field; fields[6] is field 7, the street
    // code. The later field is changed first, to show the titles follow line order, not the order
    // of the edits.
    fields[23] = u"1,5"_s;
    fields[6] = u"?"_s;
    const Exchange::ParsedLine two =
        Exchange::parseLine(FileKind::Payers, Layout::Short, tabbed(fields));
    QCOMPARE(two.failedTitles, (QStringList{u"Код улицы"_s, u"Сумма начисленной платы"_s}));
    // Field 25 after the failed field 24 is still read.
    QCOMPARE(two.values.value(u"SummaWOBenefit"_s), QVariant(qint64(200000)));
    // The second column of the failed field is NULL too.
    QVERIFY(two.values.value(u"SummaFullReg"_s).isNull());
}

// --- Writing -------------------------------------------------------------------------

void TestExchangeFormat::composeEncodings_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");

    const FileKind I = FileKind::Payers;
    const FileKind II = FileKind::Charges;
    const FileKind III = FileKind::Persons;
    const QVariant null;

    // Each row puts one value into the base row and expects the given text at that 1-based field
    // of the composed line.
    QTest::newRow("area 45.5") << I << u"SquareTotal"_s << QVariant(qint64(4550)) << 18
                               << u"4550"_s;
    QTest::newRow("volume 1.25") << II << u"Volume"_s << QVariant(qint64(1250)) << 8
                                 << u"1250"_s;
    QTest::newRow("negative money") << II << u"SummaService"_s << QVariant(qint64(-1234)) << 10
                                    << u"-1234"_s;
    // NULL numbers are written as "0".
    QTest::newRow("NULL money") << I << u"SummaFull"_s << null << 23 << u"0"_s;
    QTest::newRow("months of arrears") << I << u"ColMesDebts"_s << QVariant(qint64(15)) << 27
                                       << u"15"_s;
    QTest::newRow("NULL integer") << I << u"HouseID_BTI"_s << null << 28 << u"0"_s;
    QTest::newRow("persons in field 19") << I << u"PplCntReg"_s << QVariant(qint64(3)) << 19
                                         << u"3"_s;
    QTest::newRow("NULL payer code, file I") << I << u"ENumlsID"_s << null << 13 << u"0"_s;
    QTest::newRow("NULL payer code, file II") << II << u"ENumlsID"_s << null << 4 << u"0"_s;
    // A payer code given as text is written as a number, so "0123456789" loses its leading zero.
    QTest::newRow("payer code given as text") << III << u"ENumlsID"_s << QVariant(u"0123456789"_s) << 3
                                        << u"123456789"_s;
    // A payer code that is not a number is written as "0".
    QTest::newRow("non-numeric payer code") << I << u"ENumlsID"_s << QVariant(u"abc"_s) << 13
                                            << u"0"_s;
    // Empty and NULL texts are both written as a single blank.
    QTest::newRow("empty account number") << I << u"Numls"_s << QVariant(u""_s) << 14 << u" "_s;
    QTest::newRow("NULL text") << II << u"Numls"_s << null << 3 << u" "_s;
    QTest::newRow("text trimmed") << III << u"Name1"_s << QVariant(u"  Иванов "_s) << 7
                                  << u"Иванов"_s;
    // A TAB inside a text becomes a blank, so the field count of the line holds.
    QTest::newRow("TAB inside a text") << I << u"HouseNum"_s << QVariant(u"1\t2"_s) << 9
                                       << u"1 2"_s;
    // A NULL birth date is written as "0".
    QTest::newRow("NULL birth date") << III << u"BirthDate"_s << null << 10 << u"0"_s;
    // 01.01.1901 is also written as "0", as parsing reads it as no date.
    QTest::newRow("birth date 01.01.1901") << III << u"BirthDate"_s
                                           << QVariant(QDate(1901, 1, 1)) << 10 << u"0"_s;
    // Dates given as ISO text or as QDate are both written as ddMMyyyy; months as MMyyyy.
    QTest::newRow("date as ISO text") << III << u"DateRegStart"_s << QVariant(u"2001-05-07"_s)
                                      << 16 << u"07052001"_s;
    QTest::newRow("date as QDate") << III << u"DateRegEnd"_s << QVariant(QDate(2030, 12, 31))
                                   << 17 << u"31122030"_s;
    QTest::newRow("file date") << II << u"DateEdit"_s << QVariant(QDate(2024, 4, 2)) << 1
                               << u"02042024"_s;
    // The month is written as MMyyyy, so 1 March 2024 becomes "032024".
    QTest::newRow("month") << II << u"Mes"_s << QVariant(QDate(2024, 3, 1)) << 5 << u"032024"_s;
    QTest::newRow("month as ISO text") << I << u"Mes"_s << QVariant(u"2024-11-01"_s) << 15
                                       << u"112024"_s;
    QTest::newRow("NULL month") << III << u"Mes"_s << null << 5 << u"0"_s;
    // A SNILS of all zeros is written as a blank.
    QTest::newRow("SNILS of zeros") << III << u"SNILS"_s << QVariant(u"000-000-000 00"_s) << 19
                                    << u" "_s;
    QTest::newRow("SNILS kept") << III << u"SNILS"_s << QVariant(u"112-233-445 95"_s) << 19
                                << u"112-233-445 95"_s;
}

void TestExchangeFormat::composeEncodings()
{
    QFETCH(FileKind, kind);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(int, number);
    QFETCH(QString, text);

    // Starts from the full base row so that only the tested column differs.
    QVariantMap row = baseRow(kind);
    row.insert(column, value);
    // composeLine is expected to write the long layout whatever the row holds; splitting on TAB
    // yields its fields.
    const QStringList fields = Exchange::composeLine(kind, row).split(u'\t');
    // The field count must equal the long layout's, so no TAB may leak in from a text.
    QCOMPARE(fields.size(), Exchange::fields(kind, Layout::Long).size());
    QCOMPARE(fields.at(number - 1), text);
}

void TestExchangeFormat::composeParseRoundTrip_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<QVariantMap>("changes");
    // What comes back differently from what was written.
    QTest::addColumn<QVariantMap>("differences");

    const QVariant null;
    // An empty Numls and a NULL Name3 come back as " ". StroenNum comes back trimmed, a NULL
    // FlatID_BTI as 0, and PplCntReg as NULL, since parsing does not read it.
    QTest::newRow("I") << FileKind::Payers
                       << QVariantMap{{u"Numls"_s, u""_s}, {u"Name3"_s, null},
                                      {u"StroenNum"_s, u" 1а "_s}, {u"FlatID_BTI"_s, null}}
                       << QVariantMap{{u"Numls"_s, u" "_s}, {u"Name3"_s, u" "_s},
                                      {u"StroenNum"_s, u"1а"_s}, {u"FlatID_BTI"_s, qint64(0)},
                                      {u"PplCntReg"_s, null}};
    // A NULL PostID comes back as 0. A negative Volume survives unchanged, so it is not listed.
    QTest::newRow("II") << FileKind::Charges
                        << QVariantMap{{u"PostID"_s, null}, {u"Volume"_s, qint64(-5)}}
                        << QVariantMap{{u"PostID"_s, qint64(0)}};
    // A NULL birth date is written as "0" and read back as NULL, so it is not listed. An ISO text
    // date comes back as QDate; zero SNILS and empty Sex come back as " ".
    QTest::newRow("III") << FileKind::Persons
                         << QVariantMap{{u"BirthDate"_s, null},
                                        {u"DateRegStart"_s, u"2015-06-30"_s},
                                        {u"SNILS"_s, u"000-000-000 00"_s}, {u"Sex"_s, u""_s}}
                         << QVariantMap{{u"DateRegStart"_s, QDate(2015, 6, 30)},
                                        {u"SNILS"_s, u" "_s}, {u"Sex"_s, u" "_s}};
}

void TestExchangeFormat::composeParseRoundTrip()
{
    QFETCH(FileKind, kind);
    QFETCH(QVariantMap, changes);
    QFETCH(QVariantMap, differences);

    // The row written: base values with the row's changes on top.
    const QVariantMap row = merged(baseRow(kind), changes);
    const QString line = Exchange::composeLine(kind, row);
    // Chooses the layout from the composed line's TAB count, as the reading side does.
    const Layout layout = Exchange::layoutFor(kind, int(line.count(u'\t')));
    // composeLine must always produce a line recognised as Long.
    QCOMPARE(layout, Layout::Long);
    const Exchange::ParsedLine parsed = Exchange::parseLine(kind, layout, line);
    QCOMPARE(parsed.failedTitles, QStringList());
    QString mismatch;
    // Every column not listed in differences must come back as written, with strict types.
    QVERIFY2(compareColumns(kind, parsed.values, merged(row, differences), mismatch),
             qPrintable(mismatch));
}

void TestExchangeFormat::cyrillicRoundTripThroughCodePage866()
{
    // TABs in the text go through writeLine unchanged; «» have no code page 866 form.
    const QString text = u"Ёлкина\tд.№5, кв.«12»\tЩукин-Юрьев ё"_s;
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::ReadWrite));
    // writeLine encodes to code page 866 and ends each line with CR LF.
    Exchange::writeLine(buffer, text);
    Exchange::writeLine(buffer, u"второй"_s);

    const QByteArray bytes = buffer.data();
    QVERIFY(bytes.contains("\xFC"
                           "5")); // "№" is 0xFC in code page 866
    QVERIFY(bytes.endsWith("\r\n"));
    // Exactly two line ends for two lines, so none is doubled.
    QCOMPARE(bytes.count("\r\n"), qsizetype(2));

    // Rewinds to read back the same bytes that were written.
    buffer.seek(0);
    LineReader reader(&buffer);
    QByteArray line;
    // Decoding with OemToAnsi must give the text back, except for the characters code page 866
    // lacks.
    QVERIFY(reader.next(line));
    // «» are not in code page 866 and become "?".
    QCOMPARE(CommonFnc::OemToAnsi(line), u"Ёлкина\tд.№5, кв.?12?\tЩукин-Юрьев ё"_s);
    QVERIFY(reader.next(line));
    QCOMPARE(CommonFnc::OemToAnsi(line), u"второй"_s);
    QVERIFY(!reader.next(line));
}

void TestExchangeFormat::writeFailureThrows()
{
    // With no data and every write failing, the first write fails.
    FailingDevice device(QByteArray(), u"нет места"_s);
    try {
        // writeLine reports a failed write by throwing CommonFnc::IoError, not by a return value.
        Exchange::writeLine(device, u"строка"_s);
        QFAIL("no IoError");
    } catch (const CommonFnc::IoError& error) {
        // The thrown message must contain the device's error text.
        QVERIFY2(error.message().contains(u"нет места"_s), qPrintable(error.message()));
    }
}

void TestExchangeFormat::composerWritesWhatComposeLineWrites_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value"); ///< an SQL expression: what the database holds
    QTest::addColumn<bool>("stamped");  ///< DateEdit and Mes stamped as the export does

    const FileKind I = FileKind::Payers, II = FileKind::Charges, III = FileKind::Persons;
    // The forms the program stores...
    QTest::newRow("payer code") << I << u"ENumlsID"_s << u"1234567890"_s << true;
    // The lowest 64-bit integer, far beyond any field's 32-bit range.
    QTest::newRow("smallest integer") << I << u"ENumlsID"_s << u"-9223372036854775808"_s << true;
    QTest::newRow("NULL integer") << I << u"MO"_s << u"NULL"_s << true;
    QTest::newRow("number of persons") << I << u"PplCntReg"_s << u"4"_s << true;
    QTest::newRow("negative money") << I << u"SummaWOBenefitReg"_s << u"-501"_s << true;
    QTest::newRow("NULL money") << II << u"Volume"_s << u"NULL"_s << true;
    QTest::newRow("tenths of a month") << I << u"ColMesDebts"_s << u"15"_s << true;
    QTest::newRow("text") << III << u"Name1"_s << u"'Ёлкина-Щукина'"_s << true;
    QTest::newRow("empty text") << III << u"Name2"_s << u"''"_s << true;
    QTest::newRow("NULL text") << III << u"Name3"_s << u"NULL"_s << true;
    QTest::newRow("blanks around") << III << u"Relation"_s << u"'  Дочь '"_s << true;
    // SQLite's char() builds the text from code points, so blanks outside ASCII and a trailing CR
    // surround the name.
    QTest::newRow("Unicode blanks around")
        << III << u"Name1"_s << u"char(160, 12288) || 'Юрьев' || char(8232, 13)"_s << true;
    // A text made only of blanks, TAB and LF.
    QTest::newRow("only blanks") << I << u"KorpNum"_s << u"char(32, 9, 10)"_s << true;
    QTest::newRow("TAB and LF inside")
        << I << u"HouseNum"_s << u"'1' || char(9) || '2' || char(10) || '3'"_s << true;
    // A NUL byte in the middle of a text.
    QTest::newRow("NUL inside") << III << u"Name1"_s << u"'А' || char(0) || 'Б'"_s << true;
    QTest::newRow("beyond code page 866") << III << u"Name1"_s << u"'Zoë ½ €'"_s << true;
    QTest::newRow("beyond the BMP") << III << u"Name1"_s << u"'a' || char(128512) || 'b'"_s << true;
    QTest::newRow("SNILS of zeros") << III << u"SNILS"_s << u"' 000-000-000 00 '"_s << true;
    QTest::newRow("SNILS") << III << u"SNILS"_s << u"'112-233-445 95'"_s << true;
    QTest::newRow("date") << III << u"BirthDate"_s << u"'2001-05-07'"_s << true;
    QTest::newRow("date 01.01.1901") << III << u"BirthDate"_s << u"'1901-01-01'"_s << true;
    QTest::newRow("date 02.01.1901") << III << u"DateRegStart"_s << u"'1901-01-02'"_s << true;
    QTest::newRow("NULL date") << III << u"DateRegEnd"_s << u"NULL"_s << true;
    // Rows for DateEdit and Mes run unstamped, since a stamp would replace the very value under
    // test.
    QTest::newRow("stored month") << II << u"Mes"_s << u"'2024-11-01'"_s << false;
    QTest::newRow("stored file date") << I << u"DateEdit"_s << u"'2024-04-02'"_s << false;
    // ...and forms another program may have left.
    QTest::newRow("number as text") << III << u"NumberPeople"_s << u"' 7 '"_s << true;
    // These rows store values of a type other than the one the column's field expects.
    QTest::newRow("text for a number") << I << u"StreetID_BTI"_s << u"'улица'"_s << true;
    // A real where an integer is expected.
    QTest::newRow("real for a number") << III << u"RelationOwnID"_s << u"2.5"_s << true;
    QTest::newRow("real money") << III << u"SquareShare"_s << u"22.75"_s << true;
    QTest::newRow("money as text") << II << u"Tariff"_s << u"'1390'"_s << true;
    QTest::newRow("number in a text") << III << u"Sex"_s << u"12"_s << true;
    QTest::newRow("blob in a text") << III << u"Sex"_s << u"x'8041'"_s << true;
    // Invalid UTF-8 cast to TEXT; Qt's driver and the composer must still agree on the bytes.
    QTest::newRow("broken UTF-8") << III << u"Name2"_s << u"CAST(x'41C0AF42' AS TEXT)"_s << true;
    QTest::newRow("UTF-8 of a surrogate")
        << III << u"Name2"_s << u"CAST(x'41EDA08042' AS TEXT)"_s << true;
    QTest::newRow("cut UTF-8") << III << u"Name2"_s << u"CAST(x'41D0' AS TEXT)"_s << true;
    // Dates that are impossible or not in the yyyy-MM-dd form.
    QTest::newRow("impossible date") << III << u"BirthDate"_s << u"'2024-02-30'"_s << true;
    QTest::newRow("date and time") << III << u"BirthDate"_s << u"'2024-03-15 10:11:12'"_s << true;
    QTest::newRow("date in another form") << III << u"BirthDate"_s << u"'15.03.2024'"_s << true;
    QTest::newRow("date before 1000") << III << u"BirthDate"_s << u"'0999-01-01'"_s << true;
    QTest::newRow("short date") << III << u"BirthDate"_s << u"'2024-3-15'"_s << true;
    QTest::newRow("date as a number") << III << u"DateRegStart"_s << u"20240315"_s << true;
}

void TestExchangeFormat::composerWritesWhatComposeLineWrites()
{
    // The export composes its lines straight from SQLite; the result must be the bytes the
    // general composer writes for the values Qt's driver gives, whatever the database holds.
    QFETCH(FileKind, kind);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(bool, stamped);

    // A fresh database for each row.
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    const QVariantMap base = baseRow(kind);
    QStringList select;
    // Builds one SELECT with a bound parameter per base column, but with the row's expression in
    // place of the tested column. QVariantMap iterates in key order, so the result columns come
    // out sorted by name.
    for (auto it = base.begin(); it != base.end(); ++it)
        select << (it.key() == column ? value : u":"_s + it.key()) + u" AS "_s + it.key();
    SqliteStatement row(t.db(), u"SELECT "_s + select.join(u", "_s));
    QVERIFY2(row.isValid(), qPrintable(row.errorText()));
    // Binds the base values to the parameters.
    for (auto it = base.begin(); it != base.end(); ++it)
        row.bindValue(u":"_s + it.key(), it.value());
    // The statement must return its single row.
    QVERIFY2(row.next(), qPrintable(row.errorText()));

    QStringList columns;
    QVariantMap values;
    // Collects column names and the values Qt's driver reads, which are what composeLine receives.
    for (int c = 0; c < row.columnCount(); ++c) {
        columns << row.columnName(c);
        values.insert(columns.last(), row.value(c));
    }
    QVariantMap stamps;
    // When stamped, DateEdit and Mes go both to the composer and to composeLine's values, so both
    // sides write the same dates.
    if (stamped) {
        stamps = {{u"DateEdit"_s, QDate(2026, 12, 13)}, {u"Mes"_s, QDate(2026, 12, 1)}};
        // Inserting a map replaces the read values of those two columns.
        values.insert(stamps);
    }
    // The composer is built from the result's column order and the stamps.
    Exchange::LineComposer composer(kind, columns, stamps);
    QByteArray composed;
    // appendLine appends to composed; a second call must give identical bytes.
    composer.appendLine(row, composed);
    composer.appendLine(row, composed); // a second line reuses the buffers
    // The reference line: composeLine on the driver's values, encoded with AnsiToOem and ended
    // with CR LF.
    const QByteArray line = CommonFnc::AnsiToOem(Exchange::composeLine(kind, values)) + "\r\n";
    // Both appended lines must equal the reference byte for byte.
    QCOMPARE(composed, line + line);
}

// Provides main with a QCoreApplication. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestExchangeFormat)
#include "tst_exchangeformat.moc"
