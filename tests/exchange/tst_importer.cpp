/*
 * Qt Test suite that runs Exchange::Importer over three TAB-separated exchange files (payers,
 * charges, persons) and checks what it reports and stores. Line builders start from fixed field
 * lists and replace chosen fields. writeLines passes each line through CommonFnc::AnsiToOem, ends
 * it with CRLF and writes it next to the database. import writes P1.TXT, P2.TXT and P3.TXT, then
 * runs the importer with a Recorder listening. init gives each test a fresh TestDatabase and an
 * empty Recorder, so no rows or callbacks carry over from one test to the next. Each test then
 * compares the callbacks, the ImportResult counters and rows read back through row, column and
 * count.
 */
#include "CommonFnc.h"
#include "ExchangeFormat.h"
#include "Importer.h"
#include "Query.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>
#include <QTest>

#include <sys/stat.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using Exchange::FileKind;
using Exchange::ImportResult;

namespace {

/// Field number (from 1, as the layout tables count) and its text.
using Changes = QList<QPair<int, QString>>;

// Fields are taken by value, so the base list of a builder is never altered. Numbers count from 1
// and must lie within the list. For example, {{14, "100-2"}} writes index 13 of payerLine, the
// account, and leaves the other 28 fields as they are.
QString withFields(QStringList fields, const Changes& changes)
{
    for (const auto& [number, text] : changes)
        fields[number - 1] = text;
    return fields.join(u'\t');
}

// Long layouts: one payer (key 1234567890 / "100-1" / March 2024 / 117), one of its
// charges, one of its persons.
QString payerLine(const Changes& changes = {})
{
    // 29 fields, joined by 28 TABs. The tests rely on these positions: 1 file date, 3
    // organisation, 4 district code, 5 surname, 13 payer code, 14 account, 15 month, 17 occupancy,
    // 18 total area, 19 persons count (7, which the import recounts), 23 full sum.
    return withFields({u"15032024"_s, u"117"_s,      u"117"_s,        u"1"_s,     u"Иванов"_s,
                       u"Иван"_s,     u"Иванович"_s, u"2979652"_s,    u"5"_s,     u" "_s,
                       u"2"_s,        u"12"_s,       u"1234567890"_s, u"100-1"_s, u"032024"_s,
                       u"1"_s,        u"1"_s,        u"4550"_s,       u"7"_s,     u"3000"_s,
                       u"0"_s,        u"1"_s,        u"12345"_s,      u"12000"_s, u"10000"_s,
                       u"9000"_s,     u"15"_s,       u"4321"_s,       u"98"_s},
                      changes);
}

QString chargeLine(const Changes& changes = {})
{
    // 14 fields: 2 organisation, 3 account, 4 payer code and 5 month together form the key that
    // ties the charge to a payer; 6 is the service, 8 the volume and 9 the tariff.
    return withFields({u"15032024"_s, u"117"_s, u"100-1"_s, u"1234567890"_s, u"032024"_s, u"1"_s,
                       u"5"_s, u"54200"_s, u"1390"_s, u"7534"_s, u"7000"_s, u"7534"_s, u"7000"_s,
                       u"5"_s},
                      changes);
}

QString personLine(const Changes& changes = {})
{
    // 19 fields: 2 to 5 are the same key as in the charge line, but with the payer code (3) before
    // the account (4). 6 is the person's number, 7 the surname, 10 the birth date and 14 the area
    // share. The relation " Сам " has blanks on both sides so that trimming can be seen.
    return withFields({u"15032024"_s, u"117"_s, u"1234567890"_s, u"100-1"_s, u"032024"_s, u"1"_s,
                       u"Иванов"_s, u"Иван"_s, u"Иванович"_s, u"09031970"_s, u"М"_s, u" Сам "_s,
                       u"1"_s, u"2275"_s, u"1"_s, u"01022000"_s, u"0"_s, u"1"_s,
                       u"112-233-445 95"_s},
                      changes);
}

// Short layouts (25 TABs in file I, 11 in files II and III): payer key 1234567890 /
// "200-1" / March 2024 / 1204. Positions 15, 18 and 19 of file I hold text the reader
// must walk over.
QString shortPayerLine(const Changes& changes = {})
{
    // 26 fields. Field 7 is a street code that the importer must translate to a BTI code: "101"
    // comes back as 2979652 in shortLayouts. Fields 9 and 10 are left empty on purpose.
    return withFields({u"15032024"_s, u"1204"_s,       u"2"_s,     u"Петров"_s, u"Петр"_s,
                       u"Петрович"_s, u"101"_s,        u"7"_s,     u""_s,       u""_s,
                       u"3"_s,        u"1234567890"_s, u"200-1"_s, u"032024"_s, u"чужое"_s,
                       u"1"_s,        u"2"_s,          u"чужое"_s, u"чужое"_s,  u"5210"_s,
                       u"3800"_s,     u"1"_s,          u"2"_s,     u"20000"_s,  u"15000"_s,
                       u"25"_s},
                      changes);
}

QString shortChargeLine()
{
    // 12 fields. The volume 125 in field 8 is stored as 1250.
    return withFields({u"15032024"_s, u"1204"_s, u"200-1"_s, u"1234567890"_s, u"032024"_s, u"1"_s,
                       u"5"_s, u"125"_s, u"1390"_s, u"1738"_s, u"1500"_s, u"5"_s},
                      {});
}

QString shortPersonLine()
{
    // 12 fields. There is no birth date, sex or SNILS, so those columns stay NULL. The share 125
    // in field 12 is stored as 1250.
    return withFields({u"15032024"_s, u"1204"_s, u"1234567890"_s, u"200-1"_s, u"032024"_s, u"1"_s,
                       u"Петров"_s, u"Петр"_s, u"Петрович"_s, u" Сам "_s, u"1"_s, u"125"_s},
                      {});
}

QString show(const QVariant& value)
{
    // Prints a NULL value as the word NULL, so that a NULL column and an empty string look
    // different in the compared lists.
    return value.isNull() ? u"NULL"_s : value.toString();
}

/// Records everything an import tells.
class Recorder final : public Exchange::ImportListener
{
public:
    // The line totals of the three files, reported once before reading starts. Each call replaces
    // the previous triple.
    void linesCounted(qint64 payers, qint64 charges, qint64 persons) override
    {
        counted = {payers, charges, persons};
    }
    void linesRead(FileKind kind, qint64 lines) override
    {
        // Recorded as "kind:lines". The tests expect kinds 1 to 3, for example "2:100" after the
        // first hundred charge lines.
        reads << u"%1:%2"_s.arg(int(kind)).arg(lines);
    }
    // One entry per payer line. A line whose organisation cannot be read adds a NULL here.
    void payerLineRead(const QDate& fileDate, const QVariant& organisation) override
    {
        dates << fileDate;
        organisations << organisation;
    }
    void errorAdded(int file, qint64 line, const QString& message) override
    {
        // Uses the same "file|line|message" shape as error(), so an expected list can be compared
        // to this one as it stands.
        errors << u"%1|%2|%3"_s.arg(file).arg(line).arg(message);
    }
    void stepDone(int step) override { steps << step; }
    void failure(const QString& message) override { failures << message; }

    // Empty until linesCounted is called; afterwards it always holds three numbers.
    QList<qint64> counted;
    QStringList reads;
    QList<QDate> dates;
    QVariantList organisations;
    QStringList errors;
    QList<int> steps;
    QStringList failures;
};

QString error(int file, qint64 line, const QString& message)
{
    return u"%1|%2|%3"_s.arg(file).arg(line).arg(message);
}

QString formatError(int file, qint64 line, const QString& title)
{
    // The message for a field that cannot be parsed, with the field's title in quotes.
    return error(file, line, u"Ошибка формата поля \""_s + title + u"\""_s);
}

} // namespace

// Each private slot is one Qt Test case; the slots ending in _data supply table rows to the slot
// of the same stem.
class TestImporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void exportedLinesLoadBack();
    void shortLayouts();
    void shortPayerStreetTranslated_data();
    void shortPayerStreetTranslated();
    void fieldFailures_data();
    void fieldFailures();
    void unknownServiceListedAndLoaded();
    void severalOrganisations();
    void occupancyRenumbered_data();
    void occupancyRenumbered();
    void sharedPayerKeyCopiesDetailsToEach();
    void manyDuplicateKeys();
    void detailLinesWithAndWithoutPayer();
    void refusalsAmongManyLines();
    void detailsWithoutPayerAreNotCopied();
    void personsRecounted();
    void emptyFilesLoadNothing();
    void previousStatementReplaced();
    void progressEveryHundredLines();
    void badInputNeverStops_data();
    void badInputNeverStops();
    void unopenableFileChangesNothing_data();
    void unopenableFileChangesNothing();
    void unreadableFileStops();
    void fullDatabaseIsARunFailure();
    void tablesThatCannotBeEmptiedStop_data();
    void tablesThatCannotBeEmptiedStop();

private:
    // The exchange files are written into the test database's own directory, so cleanup removes
    // them together with the database.
    QString path(const QString& name) const { return QDir(m_t->directory()).filePath(name); }
    bool writeLines(const QString& name, const QStringList& lines);
    bool writeRaw(const QString& name, const QByteArray& bytes);
    // Writes all three files and runs the importer. A failed write aborts the whole test run with
    // qFatal.
    ImportResult import(const QStringList& payers, const QStringList& charges,
                        const QStringList& persons);
    ImportResult importFiles();
    QVariantMap row(const QString& sql);
    QStringList column(const QString& sql);
    // The table name is concatenated into the SQL, so this is only called with the fixed table
    // names in this file.
    qint64 count(const QString& table)
    {
        return m_t->scalar(u"SELECT COUNT(*) FROM "_s + table).toLongLong();
    }

    // Recreated by init and released by cleanup for each test.
    std::unique_ptr<TestDatabase> m_t;
    // Reassigned in init, so a test sees only its own callbacks.
    Recorder m_rec;
};

void TestImporter::init()
{
    m_t = std::make_unique<TestDatabase>();
    // A database that cannot be set up fails the test before its body runs, and the error text is
    // shown.
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
    // Assigns a new empty Recorder rather than making a new object; the lists kept by the previous
    // test are dropped here.
    m_rec = Recorder();
}

void TestImporter::cleanup()
{
    // Destroys the database before the next init creates another one.
    m_t.reset();
}

bool TestImporter::writeLines(const QString& name, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += CommonFnc::AnsiToOem(line) + "\r\n";
    return writeRaw(name, bytes);
}

bool TestImporter::writeRaw(const QString& name, const QByteArray& bytes)
{
    QFile file(path(name));
    // Truncate keeps no tail of a longer earlier file with the same name. A short write counts as
    // failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

ImportResult TestImporter::import(const QStringList& payers, const QStringList& charges,
                                  const QStringList& persons)
{
    if (!writeLines(u"P1.TXT"_s, payers) || !writeLines(u"P2.TXT"_s, charges) ||
        !writeLines(u"P3.TXT"_s, persons))
        qFatal("cannot write the exchange files");
    return importFiles();
}

ImportResult TestImporter::importFiles()
{
    // Builds a new Importer on the test connection for each run; all callbacks go to m_rec.
    return Exchange::Importer(m_t->db()).run(path(u"P1.TXT"_s), path(u"P2.TXT"_s),
                                             path(u"P3.TXT"_s), m_rec);
}

QVariantMap TestImporter::row(const QString& sql)
{
    QVariantMap values;
    Query query(m_t->db(), sql);
    // Returns an empty map when the query fails or finds no rows. Otherwise it returns only the
    // first row, keyed by column name.
    if (query.exec() && query.next()) {
        const QSqlRecord record = query.raw().record();
        for (int i = 0; i < record.count(); ++i)
            values.insert(record.fieldName(i), query.value(i));
    }
    return values;
}

QStringList TestImporter::column(const QString& sql)
{
    QStringList values;
    Query query(m_t->db(), sql);
    // Only the first column of each row is kept, printed through show, so NULL reads as "NULL". A
    // failed query gives an empty list.
    if (query.exec()) {
        while (query.next())
            values << show(query.value(0));
    }
    return values;
}

void TestImporter::exportedLinesLoadBack()
{
    // Lines as the export composes them, with the values it writes for empty ones.
    QVariantMap payer{{u"DateEdit"_s, QDate(2024, 3, 15)},
                      {u"DezVladID"_s, 117},
                      {u"DezID"_s, 117},
                      {u"MO"_s, 3},
                      {u"Name1"_s, u"Иванов"_s},
                      {u"Name2"_s, u"Иван"_s},
                      {u"Name3"_s, QVariant()},
                      {u"StreetID_BTI"_s, 2979652},
                      {u"HouseNum"_s, u"5"_s},
                      {u"StroenNum"_s, u""_s},
                      {u"KorpNum"_s, u"2"_s},
                      {u"FlatNum"_s, u"12а"_s},
                      {u"ENumlsID"_s, 1234567890LL},
                      {u"Numls"_s, u"100-1"_s},
                      {u"Mes"_s, QDate(2024, 3, 1)},
                      {u"TypeOwnID"_s, 1},
                      {u"TypeOccupancyID"_s, 2},
                      {u"SquareTotal"_s, 4550},
                      {u"PplCntReg"_s, 7},
                      {u"SquareLive"_s, 3025},
                      {u"TypeLockID"_s, 0},
                      {u"TypeStoveID"_s, 1},
                      {u"SummaFull"_s, 12345},
                      {u"SummaWOBenefit"_s, -50},
                      {u"SummaFullReg"_s, 10000},
                      {u"SummaWOBenefitReg"_s, 9000},
                      {u"ColMesDebts"_s, 15},
                      {u"HouseID_BTI"_s, 4321},
                      {u"FlatID_BTI"_s, 98}};
    QVariantMap charge{{u"DateEdit"_s, QDate(2024, 3, 15)},
                       {u"DezVladID"_s, 117},
                       {u"Numls"_s, u"100-1"_s},
                       {u"ENumlsID"_s, 1234567890LL},
                       {u"Mes"_s, QDate(2024, 3, 1)},
                       {u"ServiceID"_s, 1},
                       {u"PostID"_s, 5},
                       {u"Volume"_s, 54205},
                       {u"Tariff"_s, 1390},
                       {u"SummaService"_s, 7534},
                       {u"SummaServiceWOBenefit"_s, 7000},
                       {u"SummaServiceReg"_s, 7534},
                       {u"SummaServiceWOBenefitReg"_s, 7000},
                       {u"TypeNachID"_s, 5}};
    QVariantMap person{{u"DateEdit"_s, QDate(2024, 3, 15)},
                       {u"DezVladID"_s, 117},
                       {u"ENumlsID"_s, 1234567890LL},
                       {u"Numls"_s, u"100-1"_s},
                       {u"Mes"_s, QDate(2024, 3, 1)},
                       {u"NumberPeople"_s, 1},
                       {u"Name1"_s, u"Иванова"_s},
                       {u"Name2"_s, u"Мария"_s},
                       {u"Name3"_s, u"Петровна"_s},
                       {u"BirthDate"_s, QDate(1970, 3, 9)},
                       {u"Sex"_s, u"Ж"_s},
                       {u"Relation"_s, u"Жена"_s},
                       {u"RelationOwnID"_s, 1},
                       {u"SquareShare"_s, 2275},
                       {u"TypeRegID"_s, 1},
                       {u"DateRegStart"_s, QDate(2000, 2, 1)},
                       {u"DateRegEnd"_s, QVariant()},
                       {u"PrFactLiveID"_s, 1},
                       {u"SNILS"_s, u"112-233-445 95"_s}};
    // The second person differs in name, has no birth date and carries the SNILS "000-000-000 00".
    // The loaded table holds a blank instead, so that value is expected back as " ".
    QVariantMap second = person;
    second.insert(u"NumberPeople"_s, 2);
    second.insert(u"Name2"_s, u"Ольга"_s);
    second.insert(u"BirthDate"_s, QVariant());
    second.insert(u"SNILS"_s, u"000-000-000 00"_s);

    // composeLine writes each map in the layout of its file kind, so this test reads back exactly
    // what the export produces.
    const ImportResult result = import({Exchange::composeLine(FileKind::Payers, payer)},
                                       {Exchange::composeLine(FileKind::Charges, charge)},
                                       {Exchange::composeLine(FileKind::Persons, person),
                                        Exchange::composeLine(FileKind::Persons, second)});

    QCOMPARE(m_rec.errors, QStringList());
    QCOMPARE(m_rec.failures, QStringList());
    QCOMPARE(result.outcome, ImportResult::Outcome::Completed);
    // lines counts the lines in the file, read counts those processed and loaded counts those
    // stored. All three agree when nothing is refused.
    QCOMPARE(result.lines, (std::array<qint64, 3>{1, 1, 2}));
    QCOMPARE(result.read, (std::array<qint64, 3>{1, 1, 2}));
    QCOMPARE(result.loaded, (std::array<qint64, 3>{1, 1, 2}));
    QCOMPARE(result.lastOrganisation.toInt(), 117);

    // Empty texts come back as one blank; the number of persons is recounted.
    payer.insert(u"Name3"_s, u" "_s);
    payer.insert(u"StroenNum"_s, u" "_s);
    // There are two person lines for this payer, so the 7 in the file is expected to come back as
    // 2.
    payer.insert(u"PplCntReg"_s, 2);
    // The key columns are added to the expected map so that the whole row can be compared.
    payer.insert(u"T1_ID"_s, 1);
    payer.insert(u"NumT1"_s, 1);
    const QVariantMap t1 = row(u"SELECT * FROM SvedPotreb_T1"_s);
    // Comparing sizes makes sure no column of SvedPotreb_T1 goes unchecked.
    QCOMPARE(t1.size(), payer.size());
    for (auto it = payer.cbegin(); it != payer.cend(); ++it) {
        // Dates come back from the table as ISO text, such as 2024-03-15, so expected dates are
        // printed the same way. Every other value is printed through show.
        const QString expected = it.value().typeId() == QMetaType::QDate
                                     ? it.value().toDate().toString(Qt::ISODate)
                                     : show(it.value());
        // The column name is kept in both strings, so a failure names the column that differs.
        QCOMPARE(it.key() + u"="_s + show(t1.value(it.key())), it.key() + u"="_s + expected);
    }

    const QVariantMap t2 = row(u"SELECT * FROM SvedNach_T2"_s);
    for (const QString& c : {u"ServiceID"_s, u"PostID"_s, u"Volume"_s, u"Tariff"_s,
                             u"SummaService"_s, u"SummaServiceWOBenefit"_s, u"SummaServiceReg"_s,
                             u"SummaServiceWOBenefitReg"_s, u"TypeNachID"_s})
        QCOMPARE(c + u"="_s + show(t2.value(c)), c + u"="_s + show(charge.value(c)));
    // Both T2_ID and NumT2 are expected to start at 1, and the charge is tied to payer 1.
    QCOMPARE(show(t2.value(u"T1_ID"_s)), u"1"_s);
    QCOMPARE(show(t2.value(u"T2_ID"_s)), u"1"_s);
    QCOMPARE(show(t2.value(u"NumT2"_s)), u"1"_s);

    // DateRegEnd was NULL in the map and comes back NULL for both persons. The second person's
    // missing birth date also stays NULL.
    QCOMPARE(column(u"SELECT T1_ID || '/' || T3_ID || '/' || NumT3 || ' ' || Name2 || ' ' || "
                    u"ifnull(BirthDate, 'NULL') || ' ' || ifnull(DateRegEnd, 'NULL') || ' [' || "
                    u"SNILS || ']' "
                    u"FROM SvedPotrebRelations_T3 ORDER BY T3_ID"_s),
             (QStringList{u"1/1/1 Мария 1970-03-09 NULL [112-233-445 95]"_s,
                          u"1/2/2 Ольга NULL NULL [ ]"_s}));
    const QVariantMap t3 = row(u"SELECT * FROM SvedPotrebRelations_T3 WHERE T3_ID = 1"_s);
    for (const QString& c :
         {u"NumberPeople"_s, u"Name1"_s, u"Name3"_s, u"Sex"_s, u"Relation"_s, u"RelationOwnID"_s,
          u"SquareShare"_s, u"TypeRegID"_s, u"PrFactLiveID"_s})
        QCOMPARE(c + u"="_s + show(t3.value(c)), c + u"="_s + show(person.value(c)));
    // Checked on its own because it is stored as ISO text while the map holds a QDate.
    QCOMPARE(t3.value(u"DateRegStart"_s).toString(), u"2000-02-01"_s);

    // The scratch tables are left empty for the next run.
    for (const QString& table : {u"TMP_T1"_s, u"TMP_T2"_s, u"TMP_T3"_s, u"TMP_T1Count"_s})
        QCOMPARE(table + u"="_s + QString::number(count(table)), table + u"=0"_s);
}

void TestImporter::shortLayouts()
{
    const ImportResult result =
        import({shortPayerLine()}, {shortChargeLine()}, {shortPersonLine()});
    QCOMPARE(m_rec.errors, QStringList());
    QCOMPARE(result.loaded, (std::array<qint64, 3>{1, 1, 1}));

    // One organisation field fills both columns; the two sums fill the Reg columns too;
    // the short layout carries no persons, house or flat code.
    const QVariantMap t1 = row(u"SELECT * FROM SvedPotreb_T1"_s);
    // Expected as text. The single organisation 1204 fills DezID and DezVladID, each sum fills
    // both its column and the Reg column, the absent BTI house and flat codes stay NULL, and
    // PplCntReg counts the one person line.
    const QList<QPair<QString, QString>> payer{{u"DezID"_s, u"1204"_s},
                                               {u"DezVladID"_s, u"1204"_s},
                                               {u"MO"_s, u"2"_s},
                                               {u"StreetID_BTI"_s, u"2979652"_s},
                                               {u"HouseNum"_s, u"7"_s},
                                               {u"StroenNum"_s, u""_s},
                                               {u"FlatNum"_s, u"3"_s},
                                               {u"Numls"_s, u"200-1"_s},
                                               {u"TypeOwnID"_s, u"1"_s},
                                               {u"TypeOccupancyID"_s, u"2"_s},
                                               {u"SquareTotal"_s, u"5210"_s},
                                               {u"SquareLive"_s, u"3800"_s},
                                               {u"TypeLockID"_s, u"1"_s},
                                               {u"TypeStoveID"_s, u"2"_s},
                                               {u"SummaFull"_s, u"20000"_s},
                                               {u"SummaFullReg"_s, u"20000"_s},
                                               {u"SummaWOBenefit"_s, u"15000"_s},
                                               {u"SummaWOBenefitReg"_s, u"15000"_s},
                                               {u"ColMesDebts"_s, u"25"_s},
                                               {u"HouseID_BTI"_s, u"NULL"_s},
                                               {u"FlatID_BTI"_s, u"NULL"_s},
                                               {u"PplCntReg"_s, u"1"_s}};
    for (const auto& [c, expected] : payer)
        QCOMPARE(c + u"="_s + show(t1.value(c)), c + u"="_s + expected);

    // File II short: volume in hundredths, each sum twice.
    const QVariantMap t2 = row(u"SELECT * FROM SvedNach_T2"_s);
    // Worked example: field 8 holds 125, which is stored as 1250.
    const QList<QPair<QString, QString>> charge{{u"Volume"_s, u"1250"_s},
                                                {u"Tariff"_s, u"1390"_s},
                                                {u"SummaService"_s, u"1738"_s},
                                                {u"SummaServiceReg"_s, u"1738"_s},
                                                {u"SummaServiceWOBenefit"_s, u"1500"_s},
                                                {u"SummaServiceWOBenefitReg"_s, u"1500"_s},
                                                {u"TypeNachID"_s, u"5"_s}};
    for (const auto& [c, expected] : charge)
        QCOMPARE(c + u"="_s + show(t2.value(c)), c + u"="_s + expected);

    // File III short: share in tenths, permanent registration, actually living there.
    const QVariantMap t3 = row(u"SELECT * FROM SvedPotrebRelations_T3"_s);
    // Relation " Сам " is trimmed to "Сам". SquareShare 125 becomes 1250. Birth date, sex and
    // SNILS are not in the short layout, so they stay NULL.
    const QList<QPair<QString, QString>> person{
        {u"Relation"_s, u"Сам"_s}, {u"RelationOwnID"_s, u"1"_s}, {u"SquareShare"_s, u"1250"_s},
        {u"TypeRegID"_s, u"1"_s},  {u"PrFactLiveID"_s, u"1"_s},  {u"BirthDate"_s, u"NULL"_s},
        {u"Sex"_s, u"NULL"_s},     {u"SNILS"_s, u"NULL"_s}};
    for (const auto& [c, expected] : person)
        QCOMPARE(c + u"="_s + show(t3.value(c)), c + u"="_s + expected);
}

void TestImporter::shortPayerStreetTranslated_data()
{
    QTest::addColumn<QString>("streetCode");
    QTest::addColumn<QString>("btiCode");
    QTest::addColumn<QStringList>("errors");

    // Street codes and the BTI codes expected for them. A known street without a BTI code and an
    // unknown street both give 0, while an empty code gives NULL.
    QTest::newRow("known street") << u"104"_s << u"8981250"_s << QStringList();
    QTest::newRow("street without BTI code") << u"179"_s << u"0"_s << QStringList();
    QTest::newRow("unknown street") << u"99999"_s << u"0"_s << QStringList();
    QTest::newRow("empty") << u""_s << u"NULL"_s << QStringList();
    // A code that cannot be read gives a format error on both lines, so the second line (the one
    // that would use the cache) still reports it.
    QTest::newRow("not a number") << u"10А"_s << u"NULL"_s
                                  << QStringList{formatError(1, 1, u"Код улицы"_s),
                                                 formatError(1, 2, u"Код улицы"_s)};
}

void TestImporter::shortPayerStreetTranslated()
{
    QFETCH(QString, streetCode);
    QFETCH(QString, btiCode);
    QFETCH(QStringList, errors);

    // The second line repeats the first street: its code comes from the cache.
    import({shortPayerLine(
                {{ 7,
                   streetCode }}),
            shortPayerLine({{7, streetCode},
                            { 13,
                              u"200-2"_s }})},
           {}, {});
    QCOMPARE(m_rec.errors, errors);
    // Both rows must hold the same translated code, whether it was looked up or served from the
    // cache.
    QCOMPARE(column(u"SELECT StreetID_BTI FROM SvedPotreb_T1 ORDER BY T1_ID"_s),
             (QStringList{btiCode, btiCode}));
}

void TestImporter::fieldFailures_data()
{
    QTest::addColumn<int>("file");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("columnName");
    // An empty message means the import is expected to report no error for the line.
    QTest::addColumn<QString>("stored"); ///< "-" when the record does not reach the working table
    QTest::addColumn<QString>("message");

    const QString none;
    // Each row gives a file, a field number, the bad text, the column to read back, the value
    // expected there and the expected message. The rows probe which faults are reported, which are
    // stored silently and which refuse the line.
    QTest::newRow("money with a separator") << 1 << 23 << u"12.50"_s << u"SummaFull"_s << u"NULL"_s
                                            << u"Ошибка формата поля \"Сумма начисленной платы\""_s;
    QTest::newRow("area not a number") << 1 << 18 << u"45,5"_s << u"SquareTotal"_s << u"NULL"_s
                                       << u"Ошибка формата поля \"Общая площадь\""_s;
    // An empty area is stored as NULL without a message, unlike area text that cannot be parsed.
    QTest::newRow("empty area") << 1 << 18 << u""_s << u"SquareTotal"_s << u"NULL"_s << none;
    // An empty payer code is stored as 0, which manyDuplicateKeys relies on when it groups keys.
    QTest::newRow("empty payer code") << 1 << 13 << u""_s << u"ENumlsID"_s << u"0"_s << none;
    QTest::newRow("payer code not a number") << 1 << 13 << u"12-34"_s << u"ENumlsID"_s << u"0"_s
                                             << u"Ошибка формата поля \"Код плательщика\""_s;
    QTest::newRow("empty account") << 1 << 14 << u""_s << u"Numls"_s << u""_s << none;
    QTest::newRow("month with letters")
        << 1 << 15 << u"03a024"_s << u"Mes"_s << u"NULL"_s
        << u"Ошибка формата поля \"Месяц на который произведен расчет\""_s;
    QTest::newRow("month out of range")
        << 1 << 15 << u"132024"_s << u"Mes"_s << u"1900-01-01"_s << none;
    QTest::newRow("bad file date")
        << 1 << 1 << u"31022024"_s << u"DateEdit"_s << u"1900-01-01"_s << none;
    // 2147483648 is one more than the largest 32-bit signed value, so it fails as a format error.
    // 40000 in the next row parses but does not fit its column, so that line is refused when it is
    // written.
    QTest::newRow("code beyond 32 bits") << 1 << 4 << u"2147483648"_s << u"MO"_s << u"NULL"_s
                                         << u"Ошибка формата поля \"Код района\""_s;
    QTest::newRow("small code out of its column's range")
        << 1 << 4 << u"40000"_s << u"MO"_s << u"-"_s << u"Ошибка записи строки"_s;
    // 36 characters are too many for the Name1 column, so the line is refused when written.
    QTest::newRow("name too long")
        << 1 << 5 << QString(36, u'Ы') << u"Name1"_s << u"-"_s << u"Ошибка записи строки"_s;
    QTest::newRow("charge volume with a separator")
        << 2 << 8 << u"54.2"_s << u"Volume"_s << u"NULL"_s
        << u"Ошибка формата поля \"Объем предоставленной услуги\""_s;
    QTest::newRow("charge month strict")
        << 2 << 5 << u"132024"_s << u"Mes"_s << u"-"_s
        << u"Ошибка формата поля \"Месяц на который произведен расчет\""_s;
    // A bad birth date is stored as NULL with no message, unlike the share below it, which is
    // reported.
    QTest::newRow("person birth date bad")
        << 3 << 10 << u"3102197x"_s << u"BirthDate"_s << u"NULL"_s << none;
    QTest::newRow("person relation trimmed")
        << 3 << 12 << u"  Дочь  "_s << u"Relation"_s << u"Дочь"_s << none;
    QTest::newRow("person share with a separator")
        << 3 << 14 << u"22,75"_s << u"SquareShare"_s << u"NULL"_s
        << u"Ошибка формата поля \"Доля площади\""_s;
}

void TestImporter::fieldFailures()
{
    QFETCH(int, file);
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, columnName);
    QFETCH(QString, stored);
    QFETCH(QString, message);

    // The field under test is on line 2 of its file; line 1 is a sound record. In files
    // II and III the second line belongs to the same payer.
    const Changes change{{field, text}};
    QStringList payers{payerLine()};
    QStringList charges{chargeLine()};
    QStringList persons{personLine()};
    if (file == 1)
        payers << payerLine({{field, text}, {14, field == 14 ? text : u"100-2"_s}});
    else if (file == 2)
        charges << chargeLine(change);
    else
        persons << personLine(change);
    const ImportResult result = import(payers, charges, persons);

    QCOMPARE(m_rec.errors,
             message.isEmpty() ? QStringList() : QStringList{error(file, 2, message)});
    static const QString tables[] = {u"SvedPotreb_T1"_s, u"SvedNach_T2"_s,
                                     u"SvedPotrebRelations_T3"_s};
    static const QString keys[] = {u"T1_ID"_s, u"T2_ID"_s, u"T3_ID"_s};
    // file runs from 1 to 3, so it indexes these arrays at file - 1.
    const QString table = tables[file - 1];
    const QString key = keys[file - 1];
    // Whether a line is stored, stored with NULL or refused, it still counts as read.
    QCOMPARE(result.read[size_t(file - 1)], qint64(2));
    if (stored == u"-"_s) {
        // The refused line is missing; the rest of the file is there.
        QCOMPARE(column(u"SELECT %1 FROM %2 ORDER BY %1"_s.arg(key, table)), QStringList{u"1"_s});
    } else {
        // The record's key equals its line number here, so WHERE key = 2 finds the line under
        // test.
        QCOMPARE(column(u"SELECT %1 FROM %2 WHERE %3 = 2"_s.arg(columnName, table, key)),
                 QStringList{stored});
    }
}

void TestImporter::unknownServiceListedAndLoaded()
{
    const ImportResult result = import(
        {payerLine()}, {chargeLine(), chargeLine({{6, u"9999"_s}}), chargeLine({{6, u""_s}})}, {});
    QCOMPARE(m_rec.errors, (QStringList{error(2, 2, u"Услуги №9999 нет в справочнике"_s),
                                        error(2, 3, u"Услуги № нет в справочнике"_s)}));
    // All three charge lines are expected to load despite the two messages.
    QCOMPARE(result.loaded[1], qint64(3));
    QCOMPARE(column(u"SELECT ifnull(ServiceID, 'NULL') FROM SvedNach_T2 ORDER BY T2_ID"_s),
             (QStringList{u"1"_s, u"9999"_s, u"NULL"_s}));
}

void TestImporter::severalOrganisations()
{
    const ImportResult result =
        import({payerLine({{3, u"117"_s}}), payerLine({{3, u"1204"_s}, {14, u"100-2"_s}}),
                payerLine({{3, u"x"_s}, {14, u"100-3"_s}, {1, u"01042024"_s}})},
               {}, {});
    // One row for the file, none per line; the last valid organisation stays.
    QCOMPARE(m_rec.errors,
             (QStringList{
                 formatError(1, 3, u"Код организации - предоставившей сведения о начислениях"_s),
                 error(1, 0, u"Файл содержит сведения по нескольким организациям"_s)}));
    QCOMPARE(result.lastOrganisation.toInt(), 1204);
    QStringList organisations;
    for (const QVariant& o : std::as_const(m_rec.organisations))
        organisations << show(o);
    QCOMPARE(organisations, (QStringList{u"117"_s, u"1204"_s, u"NULL"_s}));
    QCOMPARE(m_rec.dates.last(), QDate(2024, 4, 1));
}

void TestImporter::occupancyRenumbered_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("expected");

    // Worked example: with a 3 anywhere in the file, 3 becomes 4 and 4 becomes 5, and 1 and 5 stay
    // as they are. In the second row there is no 3, so the 4 stays 4 and the empty code is stored
    // as NULL.
    QTest::newRow("3 and 4 move up") << QStringList{u"3"_s, u"4"_s, u"1"_s, u"5"_s}
                                     << QStringList{u"4"_s, u"5"_s, u"1"_s, u"5"_s};
    QTest::newRow("without 3 nothing moves")
        << QStringList{u"4"_s, u"2"_s, u""_s} << QStringList{u"4"_s, u"2"_s, u"NULL"_s};
}

void TestImporter::occupancyRenumbered()
{
    QFETCH(QStringList, codes);
    QFETCH(QStringList, expected);
    QStringList payers;
    for (int i = 0; i < codes.size(); ++i)
        payers << payerLine({{17, codes[i]}, {14, u"100-%1"_s.arg(i)}});
    import(payers, {}, {});
    QCOMPARE(column(u"SELECT TypeOccupancyID FROM SvedPotreb_T1 ORDER BY T1_ID"_s), expected);
}

void TestImporter::sharedPayerKeyCopiesDetailsToEach()
{
    const ImportResult result =
        import({payerLine(), payerLine({{5, u"Петров"_s}})}, {chargeLine()}, {personLine()});
    const QString duplicate = u"Совпадение основных полей у нескольких записей: \"Организация\", "
                              u"\"Месяц\", \"Код плательщика\" или \"Лицевой счет\""_s;
    // Both lines of the shared key are reported, each with its own line number.
    QCOMPARE(m_rec.errors, (QStringList{error(1, 1, duplicate), error(1, 2, duplicate)}));
    QCOMPARE(result.read, (std::array<qint64, 3>{2, 1, 1}));
    // The one charge and the one person are copied to each payer with that key, so 2 of each are
    // loaded from 1 line each.
    QCOMPARE(result.loaded, (std::array<qint64, 3>{2, 2, 2}));
    // T2_ID 1 appears under both T1_ID 1 and T1_ID 2, so the copy keeps the line's own detail
    // number.
    QCOMPARE(column(u"SELECT T1_ID || ':' || T2_ID FROM SvedNach_T2 ORDER BY T1_ID"_s),
             (QStringList{u"1:1"_s, u"2:1"_s}));
    QCOMPARE(column(u"SELECT T1_ID || ':' || T3_ID FROM SvedPotrebRelations_T3 ORDER BY T1_ID"_s),
             (QStringList{u"1:1"_s, u"2:1"_s}));
}

void TestImporter::manyDuplicateKeys()
{
    // Keys drawn from a few values, so that most lines share theirs with others. An empty
    // payer code reads as 0 and still groups; a line without its organisation (NULL) is in
    // no group at all.
    const QStringList codes{u""_s, u"1234567890"_s, u"1234567891"_s};
    const QStringList accounts{u""_s, u"100-1"_s, u"100-2"_s, u"100-3"_s};
    const QStringList months{u"032024"_s, u"042024"_s};
    // A fixed seed makes the 600 lines, and so the expected list, the same on every run.
    QRandomGenerator random(7);
    QStringList payers;
    QHash<QString, QList<int>> groups;
    // Accounts repeat every line except each tenth, which gets a "solo-" account of its own. Every
    // seventh line has an empty organisation.
    for (int line = 1; line <= 600; ++line) {
        const QString code = codes.at(random.bounded(int(codes.size())));
        // Every tenth line has a key of its own.
        const QString account = line % 10 == 0 ? u"solo-%1"_s.arg(line)
                                               : accounts.at(random.bounded(int(accounts.size())));
        const QString month = months.at(random.bounded(int(months.size())));
        const QString organisation = line % 7 == 0 ? QString() : u"117"_s;
        payers << payerLine({{3, organisation}, {13, code}, {14, account}, {15, month}});
        // The test builds the key the same way the import is expected to: an empty payer code
        // joins the group of code 0, and lines without an organisation join no group.
        if (!organisation.isEmpty())
            groups[(code.isEmpty() ? u"0"_s : code) + u'|' + account + u'|' + month].append(line);
    }
    QList<int> shared;
    for (const QList<int>& lines : std::as_const(groups)) {
        if (lines.size() > 1)
            shared << lines;
    }
    // The importer is expected to report duplicates in line order, whatever order the hash walks
    // its groups in.
    std::sort(shared.begin(), shared.end());
    QStringList expected;
    for (const int line : std::as_const(shared))
        expected << error(1, line,
                          u"Совпадение основных полей у нескольких записей: \"Организация\", "
                          u"\"Месяц\", \"Код плательщика\" или \"Лицевой счет\""_s);
    // The only organisation values are 117 and the empty one on every seventh line, and this mix
    // is expected to produce the whole-file message once, after all the duplicate messages.
    expected << error(1, 0, u"Файл содержит сведения по нескольким организациям"_s);
    // A check on the drawn data itself: the test should have many shared keys but not only shared
    // keys, or it would prove little.
    QVERIFY(shared.size() > 200 && shared.size() < 500);
    import(payers, {}, {});
    QCOMPARE(m_rec.errors, expected);
}

void TestImporter::detailLinesWithAndWithoutPayer()
{
    // Lines of files II and III that have a payer are stored in the working tables as they
    // are read, the others are only checked: both kinds are refused and listed alike, and
    // the unknown services of both come in line order.
    const QString tooLarge = u"1500000000"_s; // 1 500 000,000: beyond the column's range
    const QString tooLong = QString(36, u'Ы');
    const QString stranger = u"нет-такого"_s;
    const ImportResult result = import(
        {payerLine()},
        {chargeLine(), chargeLine({{8, tooLarge}}), chargeLine({{3, stranger}, {8, tooLarge}}),
         chargeLine({{3, stranger}, {6, u"9999"_s}}), chargeLine({{6, u"9998"_s}}),
         chargeLine({{3, stranger}, {6, u"9997"_s}})},
        {personLine({{7, tooLong}}), personLine({{4, stranger}, {7, tooLong}}),
         personLine({{6, u"2"_s}})});
    // Write refusals come first, from file II and then file III. The unknown-service messages come
    // after them, in line order, whether or not the line has a payer.
    QCOMPARE(m_rec.errors, (QStringList{
                               error(2, 2, u"Ошибка записи строки"_s),
                               error(2, 3, u"Ошибка записи строки"_s),
                               error(3, 1, u"Ошибка записи строки"_s),
                               error(3, 2, u"Ошибка записи строки"_s),
                               error(2, 4, u"Услуги №9999 нет в справочнике"_s),
                               error(2, 5, u"Услуги №9998 нет в справочнике"_s),
                               error(2, 6, u"Услуги №9997 нет в справочнике"_s),
                           }));
    QCOMPARE(column(u"SELECT T2_ID FROM SvedNach_T2 ORDER BY T2_ID"_s),
             (QStringList{u"1"_s, u"5"_s}));
    QCOMPARE(column(u"SELECT T3_ID FROM SvedPotrebRelations_T3"_s), QStringList{u"3"_s});
    QCOMPARE(column(u"SELECT PplCntReg FROM SvedPotreb_T1"_s), QStringList{u"1"_s});
    QCOMPARE(result.loaded, (std::array<qint64, 3>{1, 2, 1}));
}

void TestImporter::refusalsAmongManyLines()
{
    // Lines are stored many to a statement: a refused line among them, at the edges of
    // such batches and of the reader's, next to others, or with a format error of its own,
    // must take no other line with it and keep its error rows in line order. Payers 2 and 3
    // share a key, so their lines go in twice and are refused once.
    const QString k2 = u"100-2"_s;
    const QString stranger = u"нет-такого"_s;
    // Refused lines are placed at both ends of the file, around multiples of 64 and 128, and next
    // to each other. Some also appear in badCharges, so that a format error and a refusal fall on
    // the same line.
    const QSet<int> refusedCharges{1, 2, 63, 64, 65, 66, 128, 129, 200, 255, 256, 257, 258, 300};
    const QSet<int> badCharges{2, 64, 100, 257, 299};
    const QSet<int> refusedPersons{1, 64, 65, 127, 128, 129, 140};
    const QSet<int> badPersons{64, 66, 139};

    QStringList charges, persons, expected;
    QStringList stored;
    // Indexed by payer number, 1 to 3. Slot 0 is never used.
    QList<int> personsOf(4, 0);
    const auto payersOf = [](int line) {
        return line % 50 == 0 ? QList<int>{} : line % 3 == 0 ? QList<int>{2, 3} : QList<int>{1};
    };
    for (int line = 1; line <= 300; ++line) {
        // Field 3 of a charge line is the account.
        Changes changes{{3, line % 50 == 0 ? stranger : line % 3 == 0 ? k2 : u"100-1"_s}};
        if (badCharges.contains(line)) {
            changes << QPair{8, u"54.2"_s};
            // When a line has both faults, its format error is expected before its write refusal.
            expected << formatError(2, line, u"Объем предоставленной услуги"_s);
        }
        if (refusedCharges.contains(line)) {
            // Field 9 is the tariff; 1500000000 is beyond its column's range, so the line is
            // refused.
            changes << QPair{9, u"1500000000"_s};
            expected << error(2, line, u"Ошибка записи строки"_s);
        } else {
            // A stored line counts once for each payer it attaches to, written as "payer:line".
            for (const int payer : payersOf(line))
                stored << u"%1:%2"_s.arg(payer).arg(line);
        }
        charges << chargeLine(changes);
    }
    for (int line = 1; line <= 140; ++line) {
        // Field 4 of a person line is the account, chosen by the same rule as for charges.
        Changes changes{{4, line % 50 == 0 ? stranger : line % 3 == 0 ? k2 : u"100-1"_s}};
        if (badPersons.contains(line)) {
            changes << QPair{14, u"22,75"_s};
            expected << formatError(3, line, u"Доля площади"_s);
        }
        if (refusedPersons.contains(line)) {
            // A surname of 36 characters refuses the line when it is written.
            changes << QPair{7, QString(36, u'Ы')};
            expected << error(3, line, u"Ошибка записи строки"_s);
        } else {
            for (const int payer : payersOf(line))
                ++personsOf[payer];
        }
        persons << personLine(changes);
    }
    const QString duplicate = u"Совпадение основных полей у нескольких записей: \"Организация\", "
                              u"\"Месяц\", \"Код плательщика\" или \"Лицевой счет\""_s;
    // The duplicate messages for payers 2 and 3 are expected after all the detail-line messages.
    expected << error(1, 2, duplicate) << error(1, 3, duplicate);

    const ImportResult result =
        import({payerLine(), payerLine({{14, k2}}), payerLine({{14, k2}, {5, u"Петров"_s}})},
               charges, persons);
    QCOMPARE(m_rec.errors, expected);
    QCOMPARE(result.read, (std::array<qint64, 3>{3, 300, 140}));
    // Progress is reported every hundred lines and once at the end. File II has 300 lines, so 300
    // is reported twice: once as a hundred mark and once as the end.
    QCOMPARE(m_rec.reads, (QStringList{u"1:3"_s, u"2:100"_s, u"2:200"_s, u"2:300"_s, u"2:300"_s,
                                       u"3:100"_s, u"3:140"_s}));
    // Both sides sort as text, so "1:10" comes before "1:2" in each.
    std::sort(stored.begin(), stored.end());
    QCOMPARE(column(u"SELECT T1_ID || ':' || T2_ID FROM SvedNach_T2 ORDER BY 1"_s), stored);
    QCOMPARE(column(u"SELECT PplCntReg FROM SvedPotreb_T1 ORDER BY T1_ID"_s),
             (QStringList{QString::number(personsOf[1]), QString::number(personsOf[2]),
                          QString::number(personsOf[3])}));
    QCOMPARE(result.loaded,
             (std::array<qint64, 3>{3, stored.size(), personsOf[1] + personsOf[2] + personsOf[3]}));
}

void TestImporter::detailsWithoutPayerAreNotCopied()
{
    // Each key column on its own breaks the tie; NULL matches nothing, not even NULL.
    const ImportResult result =
        import({payerLine({{2, u""_s}, {14, u"100-9"_s}}), payerLine()},
               {chargeLine(), chargeLine({{4, u"1234567891"_s}}), chargeLine({{3, u"100-2"_s}}),
                chargeLine({{5, u"042024"_s}}), chargeLine({{2, u"1204"_s}}),
                chargeLine({{2, u""_s}, {3, u"100-9"_s}})},
               {personLine({{3, u"1"_s}}), personLine()});
    // Lines without a payer are not an error here.
    QCOMPARE(m_rec.errors, QStringList());
    QCOMPARE(result.read, (std::array<qint64, 3>{2, 6, 2}));
    // Only charge 1 and person 2 match a payer. Charge 6 finds nothing, because a missing
    // organisation is not equal to another missing organisation.
    QCOMPARE(result.loaded, (std::array<qint64, 3>{2, 1, 1}));
    QCOMPARE(column(u"SELECT T1_ID || ':' || T2_ID FROM SvedNach_T2"_s), QStringList{u"2:1"_s});
    QCOMPARE(column(u"SELECT T1_ID || ':' || T3_ID FROM SvedPotrebRelations_T3"_s),
             QStringList{u"2:2"_s});
}

void TestImporter::personsRecounted()
{
    // The file's own number may be wrong, right already, or missing.
    import({payerLine(
                {{ 19,
                   u"7"_s }}),
            payerLine({{19, u"7"_s},
                       { 14,
                         u"100-2"_s }}),
            payerLine({{19, u"1"_s},
                       { 14,
                         u"100-3"_s }}),
            payerLine({{19, u""_s},
                       { 14,
                         u"100-4"_s }}),
            payerLine({{19, u"2"_s},
                       { 14,
                         u"100-5"_s }})},
           {},
           {personLine(),
            personLine(
                {{ 6,
                   u"2"_s }}),
            personLine(
                {{ 6,
                   u"3"_s }}),
            personLine(
                {{ 4,
                   u"100-5"_s }}),
            personLine({{4, u"100-5"_s},
                        { 6,
                          u"2"_s }})});
    // Worked example: payer 1 is recounted from 7 to 3. Payers 2, 3 and 4 have no person lines and
    // come out as 1, and payer 5 stays at 2.
    QCOMPARE(column(u"SELECT PplCntReg FROM SvedPotreb_T1 ORDER BY T1_ID"_s),
             (QStringList{u"3"_s, u"1"_s, u"1"_s, u"1"_s, u"2"_s}));
}

void TestImporter::emptyFilesLoadNothing()
{
    // All three files exist but have no lines.
    const ImportResult result = import({}, {}, {});
    QCOMPARE(result.outcome, ImportResult::Outcome::Completed);
    QCOMPARE(result.lines, (std::array<qint64, 3>{0, 0, 0}));
    QCOMPARE(result.loaded, (std::array<qint64, 3>{0, 0, 0}));
    QCOMPARE(result.errorCount, qint64(0));
    QVERIFY(result.lastOrganisation.isNull());
    QCOMPARE(m_rec.errors, QStringList());
    QCOMPARE(m_rec.failures, QStringList());
    QCOMPARE(m_rec.reads, (QStringList{u"1:0"_s, u"2:0"_s, u"3:0"_s}));
    // All seven steps are still reported with nothing to load.
    QCOMPARE(m_rec.steps, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
}

void TestImporter::previousStatementReplaced()
{
    // This row does not come from the import. It must be gone after a run.
    QVERIFY(
        m_t->exec(u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Name1) VALUES (40, 40, 'Старый')"_s));
    QVERIFY(m_t->exec(u"INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2) VALUES (40, 1, 1)"_s));
    // A leftover scratch charge with an unknown service. If it were checked, it would add an
    // error.
    QVERIFY(m_t->exec(u"INSERT INTO TMP_T2 (NumT2, ServiceID) VALUES (77, 9999)"_s));
    import({payerLine()}, {}, {});
    QCOMPARE(column(u"SELECT Name1 FROM SvedPotreb_T1"_s), QStringList{u"Иванов"_s});
    // The old charge row is removed, and no new charge is loaded because file II is empty.
    QCOMPARE(count(u"SvedNach_T2"_s), 0);
    // A leftover scratch row of an earlier run is not checked again.
    QCOMPARE(m_rec.errors, QStringList());
}

void TestImporter::progressEveryHundredLines()
{
    QStringList payers;
    // 250 payer lines with distinct accounts, so that no duplicates are reported.
    for (int i = 1; i <= 250; ++i)
        payers << payerLine({{14, u"100-%1"_s.arg(i)}});
    const ImportResult result = import(payers, {chargeLine()}, {});
    // The totals are reported before any line is read.
    QCOMPARE(m_rec.counted, (QList<qint64>{250, 1, 0}));
    // Progress is reported at 100 and 200 and once at the end, 250. A file shorter than a hundred
    // lines reports only its end.
    QCOMPARE(m_rec.reads, (QStringList{u"1:100"_s, u"1:200"_s, u"1:250"_s, u"2:1"_s, u"3:0"_s}));
    QCOMPARE(m_rec.steps, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    // The payer callback fires for every line, not only at progress points.
    QCOMPARE(m_rec.dates.size(), 250);
    QCOMPARE(result.loaded[0], qint64(250));
}

void TestImporter::badInputNeverStops_data()
{
    QTest::addColumn<QByteArray>("payers");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<qint64>("lines");

    QByteArray garbage;
    // The bytes follow (i * 37 + 11) % 256, so i = 0 gives 11 and i = 1 gives 48; the content is
    // the same on every run.
    for (int i = 0; i < 3000; ++i)
        garbage += char((i * 37 + 11) % 256);
    QTest::newRow("binary garbage") << garbage << QStringList() << qint64(-1);
    QTest::newRow("1251 text instead of 866")
        << (QByteArray("15032024\t117\t117\t1\t\xc8\xe2\xe0\xed\xee\xe2\t") + "\r\n")
        << QStringList() << qint64(1);
    QTest::newRow("line of 5000 characters")
        << (CommonFnc::AnsiToOem(payerLine({{5, QString(5000, u'Ж')}})) + "\r\n")
        << QStringList{error(1, 1, u"Ошибка записи строки"_s)} << qint64(1);
    // Two CRLF endings and one bare LF are expected to count as 3 empty lines, with no messages.
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n\n") << QStringList() << qint64(3);
    QTest::newRow("TABs only") << QByteArray(40, '\t') << QStringList() << qint64(1);
    QTest::newRow("end-of-file byte") << (CommonFnc::AnsiToOem(payerLine()) + "\r\n\x1a" +
                                          CommonFnc::AnsiToOem(payerLine()) + "\r\n")
                                      << QStringList() << qint64(1);
}

void TestImporter::badInputNeverStops()
{
    QFETCH(QByteArray, payers);
    QFETCH(QStringList, errors);
    QFETCH(qint64, lines);

    // The same bytes go into all three files, so each layout meets the same input.
    QVERIFY(writeRaw(u"P1.TXT"_s, payers));
    QVERIFY(writeRaw(u"P2.TXT"_s, payers));
    QVERIFY(writeRaw(u"P3.TXT"_s, payers));
    const ImportResult result = importFiles();
    QCOMPARE(result.outcome, ImportResult::Outcome::Completed);
    QCOMPARE(m_rec.failures, QStringList());
    // The run is expected to reach its last step, Exchange::ImportSteps, whatever the bytes are.
    QCOMPARE(m_rec.steps.last(), Exchange::ImportSteps);
    if (lines >= 0) {
        QCOMPARE(result.lines[0], lines);
        QCOMPARE(m_rec.errors.filter(QRegularExpression(u"^1\\|"_s)), errors);
    }
    // Whatever was found names a file and a line within it.
    for (const QString& e : std::as_const(m_rec.errors)) {
        const QStringList parts = e.split(u'|');
        const int file = parts[0].toInt();
        QVERIFY2(file >= 1 && file <= 3, qPrintable(e));
        QVERIFY2(parts[1].toLongLong() <= result.lines[size_t(file - 1)], qPrintable(e));
    }
    // Every counted line must also have been read.
    QCOMPARE(result.read, result.lines);
}

void TestImporter::unopenableFileChangesNothing_data()
{
    QTest::addColumn<QString>("payers");
    QTest::addColumn<QString>("charges");
    QTest::addColumn<QString>("persons");

    // Each row replaces one of the three paths with one that cannot be used; the other two remain
    // the sound files written in the test body.
    QTest::newRow("missing file I") << u"NONE.TXT"_s << u"P2.TXT"_s << u"P3.TXT"_s;
    QTest::newRow("missing file III") << u"P1.TXT"_s << u"P2.TXT"_s << u"NONE.TXT"_s;
    QTest::newRow("folder as file II") << u"P1.TXT"_s << u"Base"_s << u"P3.TXT"_s;
    // Opening a FIFO would wait for a writer for ever.
    QTest::newRow("FIFO as file I") << u"FIFO"_s << u"P2.TXT"_s << u"P3.TXT"_s;
    // Read as 866, every Russian letter would be garbled.
    QTest::newRow("file I in UTF-8") << u"UTF8.TXT"_s << u"P2.TXT"_s << u"P3.TXT"_s;
    QTest::newRow("file III in UTF-16") << u"P1.TXT"_s << u"P2.TXT"_s << u"UTF16.TXT"_s;
    QTest::newRow("file II in Windows-1251") << u"P1.TXT"_s << u"1251.TXT"_s << u"P3.TXT"_s;
}

void TestImporter::unopenableFileChangesNothing()
{
    QFETCH(QString, payers);
    QFETCH(QString, charges);
    QFETCH(QString, persons);

    // All three sound files exist, so the failure comes only from the path the row substitutes.
    QVERIFY(writeLines(u"P1.TXT"_s, {payerLine()}));
    QVERIFY(writeLines(u"P2.TXT"_s, {chargeLine()}));
    QVERIFY(writeLines(u"P3.TXT"_s, {personLine()}));
    // A row left from a previous statement. It must survive the failed run.
    QVERIFY(
        m_t->exec(u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Name1) VALUES (40, 40, 'Старый')"_s));
    // Created for the FIFO row. Mode 0600 allows reading and writing by this user only.
    QVERIFY(::mkfifo(QFile::encodeName(path(u"FIFO"_s)).constData(), 0600) == 0);
    // Lines of names, as a text editor might have saved them.
    QString names;
    // Four lines of Cyrillic names, which the encoding checks need in order to see the foreign
    // encoding.
    for (int i = 0; i < 4; ++i)
        names += u"15032024\t117\t117\t1\tИванова\tМария\tСергеевна\r\n"_s;
    QVERIFY(writeRaw(u"UTF8.TXT"_s, names.toUtf8()));
    // The FF FE prefix marks little-endian UTF-16. The units that follow are copied from the
    // QString's own storage, two bytes for each.
    QVERIFY(writeRaw(u"UTF16.TXT"_s, QByteArray("\xFF\xFE") +
                                         QByteArray(reinterpret_cast<const char*>(names.utf16()),
                                                    names.size() * 2)));
    QByteArray cp1251;
    for (const QChar ch : names)
        cp1251 += ch.unicode() < 0x80 ? char(ch.unicode()) : char(0xC0 + (ch.unicode() - 0x0410));
    QVERIFY(writeRaw(u"1251.TXT"_s, cp1251));

    const ImportResult result =
        Exchange::Importer(m_t->db()).run(path(payers), path(charges), path(persons), m_rec);
    QCOMPARE(result.outcome, ImportResult::Outcome::FileNotOpened);
    QCOMPARE(m_rec.failures.size(), 1);
    // Picks the one path that differs from the defaults P1.TXT, P2.TXT and P3.TXT.
    const QString bad = payers != u"P1.TXT"_s ? payers : charges != u"P2.TXT"_s ? charges : persons;
    QVERIFY2(m_rec.failures.first().contains(path(bad)), qPrintable(m_rec.failures.first()));
    const QString codePage = bad == u"UTF8.TXT"_s    ? u"UTF-8"_s
                             : bad == u"UTF16.TXT"_s ? u"UTF-16"_s
                             : bad == u"1251.TXT"_s  ? u"Windows-1251"_s
                                                     : QString();
    if (!codePage.isEmpty())
        QCOMPARE(m_rec.failures.first(), u"Файл\r\n"_s + path(bad) +
                                             u"\r\nпо-видимому, в кодировке "_s + codePage +
                                             u", а нужна 866."_s);
    // Nothing was replaced, so the old row is still the only one.
    QCOMPARE(column(u"SELECT Name1 FROM SvedPotreb_T1"_s), QStringList{u"Старый"_s});
    // Opening the files is expected to fail before any step is reported.
    QVERIFY(m_rec.steps.isEmpty());
}

void TestImporter::unreadableFileStops()
{
    // A file that opens but cannot be read: the process's own memory at offset 0.
    const QString unreadable = u"/proc/self/mem"_s;
    QFile probe(unreadable);
    // On systems without this file, the test is skipped instead of failed.
    if (!probe.open(QIODevice::ReadOnly))
        QSKIP("this system has no /proc/self/mem to open");
    probe.close();
    QVERIFY(writeLines(u"P1.TXT"_s, {payerLine()}));
    QVERIFY(writeLines(u"P2.TXT"_s, {chargeLine()}));

    const ImportResult result =
        Exchange::Importer(m_t->db()).run(path(u"P1.TXT"_s), path(u"P2.TXT"_s), unreadable, m_rec);
    QCOMPARE(result.outcome, ImportResult::Outcome::ReadFailed);
    QCOMPARE(m_rec.failures.size(), 1);
    QVERIFY2(m_rec.failures.first().startsWith(u"Ошибка чтения файла\r\n/proc/self/mem\r\n"_s),
             qPrintable(m_rec.failures.first()));
    QCOMPARE(count(u"SvedPotreb_T1"_s), qint64(0));
    QCOMPARE(count(u"TMP_T1"_s), qint64(0));
}

void TestImporter::fullDatabaseIsARunFailure()
{
    // Many good lines; the database may grow by a few pages only, as on a full disk.
    QStringList payers;
    // Every line is the same payer line, so that the run reaches the size limit.
    for (int i = 0; i < 3000; ++i)
        payers << payerLine();
    QVERIFY(writeLines(u"P1.TXT"_s, payers));
    QVERIFY(writeLines(u"P2.TXT"_s, {chargeLine()}));
    QVERIFY(writeLines(u"P3.TXT"_s, {}));
    const qint64 pages = m_t->scalar(u"PRAGMA page_count"_s).toLongLong();
    // SQLite's max_page_count caps the file at its current size plus 8 pages, so writing the 3000
    // lines runs out of room.
    QVERIFY(m_t->exec(u"PRAGMA max_page_count = %1"_s.arg(pages + 8)));
    const ImportResult result = importFiles();
    QCOMPARE(result.outcome, ImportResult::Outcome::DatabaseFailed);
    // Told once, as the run's failure; no good line is blamed.
    QCOMPARE(m_rec.failures.size(), 1);
    QVERIFY2(m_rec.failures.first().startsWith(u"Не удалось записать сведения в базу данных: "_s),
             qPrintable(m_rec.failures.first()));
    // The out-of-room error appears only as the run failure; it is not also listed as a line
    // error.
    QCOMPARE(result.errorCount, 0);
    QCOMPARE(count(u"SvedPotreb_T1"_s), qint64(0));
    // After the failure, no transaction is left open on the test connection.
    QVERIFY(!m_t->db().inTransaction());
}

void TestImporter::tablesThatCannotBeEmptiedStop_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("outcome");

    // Each row gives a table, a row to put into it, the failure message the run must give and the
    // outcome it must return.
    QTest::newRow("scratch") << u"TMP_T2"_s << u"INSERT INTO TMP_T2 (NumT2) VALUES (1)"_s
                             << u"Ошибка при копировании файлов."_s
                             << int(ImportResult::Outcome::ScratchNotCleared);
    QTest::newRow("working") << u"SvedPotreb_T1"_s
                             << u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1) VALUES (1, 1)"_s
                             << u"Ошибка удаления записей."_s
                             << int(ImportResult::Outcome::WorkingNotCleared);
}

void TestImporter::tablesThatCannotBeEmptiedStop()
{
    QFETCH(QString, table);
    QFETCH(QString, row);
    QFETCH(QString, message);
    QFETCH(int, outcome);

    QVERIFY(writeLines(u"P1.TXT"_s, {payerLine()}));
    QVERIFY(writeLines(u"P2.TXT"_s, {}));
    QVERIFY(writeLines(u"P3.TXT"_s, {}));
    // The table needs a row, because a BEFORE DELETE trigger only fires for rows that are actually
    // deleted.
    QVERIFY(m_t->exec(row));
    // Every delete from the table aborts with "kept", so the importer cannot empty it.
    QVERIFY(m_t->exec(
        u"CREATE TRIGGER keep BEFORE DELETE ON %1 BEGIN SELECT RAISE(ABORT, 'kept'); END"_s.arg(
            table)));

    const ImportResult result = importFiles();
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(m_rec.failures, QStringList{message});
    // The run stops before any payer line reaches TMP_T1.
    QCOMPARE(count(u"TMP_T1"_s), qint64(0));
    QCOMPARE(result.read[0], qint64(0));
}

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestImporter)
#include "tst_importer.moc"
