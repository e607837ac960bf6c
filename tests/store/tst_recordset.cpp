/*
 * Checks RecordSet and its RecordSetModel against a small payers table that init seeds anew for
 * each test and cleanup drops. A RecordSet opens one query, keeps every row in memory, and then
 * sorts by a sort text, finds rows by the fields set with setKeyFields, and keeps its current
 * record across sorts and refreshes. The tests call setKeyFields before open, and call open before
 * setSort, locate or moveTo. Several tests trace how the stored cells keep the driver's types and
 * values over thousands of rows, and how the model formats those cells for display.
 */
#include "RecordSet.h"
#include "RecordSetModel.h"
#include "TestDatabase.h"

#include <QAbstractItemModelTester>
#include <QCollator>
#include <QTest>

#include <algorithm>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {
// The base query has no ORDER BY; tests append one when ties or an empty sort text must fall in a
// known order.
const QString PayersSql =
    u"SELECT T1_ID, NumT1, Name1, FlatNum, SquareTotal, Mes FROM SvedPotreb_T1"_s;
}

class TestRecordSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void sort_data();
    void sort();
    void blanksSortAsNoText();
    void textsSortAsTheCollatorHasThem();
    void badSortTextKeepsSort();
    void locateByKey();
    void refreshKeepsSortAndRecord();
    void refreshAfterDeleteClamps();
    void failedQueryReportsError();
    void valuesKeepTheDriversTypes();
    void everyCellKeepsItsValue();
    void widestValuesOfALongList();
    void model();

private:
    QStringList column(const RecordSet& rs, const QString& field) const;
    std::unique_ptr<TestDatabase> m_t;
};

// NumT1 holds 3, 1, 2, 10, 4 for ids 1 to 5, so text order ("10" before "2") and number order
// differ. Each of ids 2, 4 and 5 has a NULL in a different field.
void TestRecordSet::init()
{
    m_t = std::make_unique<TestDatabase>();
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
    QVERIFY(m_t->exec(uR"(INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Name1, FlatNum, SquareTotal, Mes)
        VALUES (1, 3, 'Яковлев', '12а', 5420, '2026-12-01'),
               (2, 1, 'Абрамова', '9', NULL, '2026-12-01'),
               (3, 2, 'ёлкина', '13', 4800, '2026-11-01'),
               (4, 10, NULL, '12', 5420, NULL),
               (5, 4, 'Белов', NULL, 12000, '2026-12-01'))"_s));
}

// Drops the database so the next init starts from the five seeded rows again.
void TestRecordSet::cleanup()
{
    m_t.reset();
}

// Reads one field down the rows in the current sort order; NULL becomes "<null>" so it cannot pass
// for an empty text.
QStringList TestRecordSet::column(const RecordSet& rs, const QString& field) const
{
    QStringList values;
    for (int row = 0; row < rs.rowCount(); ++row) {
        const QVariant v = rs.value(row, field);
        values << (v.isNull() ? u"<null>"_s : v.toString());
    }
    return values;
}

void TestRecordSet::sort_data()
{
    QTest::addColumn<QString>("sortText");
    QTest::addColumn<QStringList>("ids");

    // NumT1 by id is 1:3, 2:1, 3:2, 4:10, 5:4, so ascending 1, 2, 3, 4, 10 gives ids 2, 3, 1, 5,
    // 4.
    QTest::newRow("number ascending")
        << u"NumT1 ASC"_s << QStringList{u"2"_s, u"3"_s, u"1"_s, u"5"_s, u"4"_s};
    // 10 after 4: numbers compare as numbers, not as text.
    QTest::newRow("number descending")
        << u"NumT1 DESC"_s << QStringList{u"4"_s, u"5"_s, u"1"_s, u"3"_s, u"2"_s};
    // NULL first; Cyrillic by Russian collation, case aside.
    QTest::newRow("text, null first")
        << u"Name1"_s << QStringList{u"4"_s, u"2"_s, u"5"_s, u"3"_s, u"1"_s};
    // SquareTotal: id 2 is NULL and comes first, then 4800 (id 3). Ids 4 and 1 tie at 5420 and
    // NumT1 DESC puts 10 before 3; 12000 (id 5) is last.
    QTest::newRow("second field breaks ties")
        << u"SquareTotal ASC, NumT1 DESC"_s << QStringList{u"2"_s, u"3"_s, u"4"_s, u"1"_s, u"5"_s};
    QTest::newRow("field name in other case")
        << u"numt1 asc"_s << QStringList{u"2"_s, u"3"_s, u"1"_s, u"5"_s, u"4"_s};
    // An empty sort text leaves the rows in the query's own ORDER BY T1_ID.
    QTest::newRow("empty text is query order")
        << QString() << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s};
}

void TestRecordSet::sort()
{
    QFETCH(QString, sortText);
    QFETCH(QStringList, ids);
    RecordSet rs;
    // The ORDER BY T1_ID gives the starting order that the "empty text" row expects.
    QVERIFY2(rs.open(m_t->db(), PayersSql + u" ORDER BY T1_ID"_s), qPrintable(rs.errorString()));
    QVERIFY(rs.setSort(sortText));
    QCOMPARE(column(rs, u"T1_ID"_s), ids);
}

void TestRecordSet::blanksSortAsNoText()
{
    // A file's blank name sorts with the missing ones, and blanks before a name do not
    // move it to the top.
    QVERIFY(m_t->exec(u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Name1) "
                      "VALUES (6, 6, ' Бобров'), (7, 7, ' ')"_s));
    RecordSet rs;
    QVERIFY2(rs.open(m_t->db(), PayersSql + u" ORDER BY T1_ID"_s), qPrintable(rs.errorString()));
    // Expected 4, 7, 2, 5, 6, 3, 1: the NULL (id 4) and the single blank (id 7) both count as no
    // text and keep query order. ' Бобров' (id 6) falls between Белов and ёлкина, as if its
    // leading blank were gone.
    QVERIFY(rs.setSort(u"Name1"_s));
    QCOMPARE(column(rs, u"T1_ID"_s),
             (QStringList{u"4"_s, u"7"_s, u"2"_s, u"5"_s, u"6"_s, u"3"_s, u"1"_s}));
    // What the list shows stays as stored.
    QCOMPARE(rs.value(4, u"Name1"_s).toString(), u" Бобров"_s);
}

void TestRecordSet::textsSortAsTheCollatorHasThem()
{
    // Texts sort by cheap weights of their letters and go to the collator only where the
    // weights cannot tell: the order must be the collator's all the same, for case, Ё,
    // Latin beside Cyrillic, digits, hyphens and apostrophes, blanks inside and around,
    // and names that differ only past the weighed beginning.
    const QStringList names = {u"ёлкина"_s,
                               u"Елкина"_s,
                               u"елкина"_s,
                               u"Ёлкина"_s,
                               u"Ель"_s,
                               u"ель"_s,
                               u"Ежов"_s,
                               u"Ёж"_s,
                               u"Иванов"_s,
                               u"иванов"_s,
                               u"Иванов-Петров"_s,
                               u"Иванов Пётр"_s,
                               u"Иванова"_s,
                               u"Иванов Петр"_s,
                               u"123"_s,
                               u"12а"_s,
                               u"12"_s,
                               u"1-2"_s,
                               u"12 а"_s,
                               u"12А"_s,
                               u"abc"_s,
                               u"ABC"_s,
                               u"Abc"_s,
                               u"Alpha"_s,
                               u"Альфа"_s,
                               u"Щукин"_s,
                               u"Ъ"_s,
                               u"я"_s,
                               u"Я"_s,
                               u"О'Коннор"_s,
                               u"ОКоннор"_s,
                               u"Мамин-Сибиряк"_s,
                               u"Мамин Сибиряк"_s,
                               u"Константинопольский Александр"_s,
                               u"Константинопольская Анна"_s,
                               u"Константинопольский Алексей"_s,
                               u"  Белов"_s,
                               u"Белов "_s,
                               u"Белов"_s,
                               u"Бе лов"_s,
                               u"Ёлкин"_s,
                               u"Zoë"_s,
                               u"Zoe"_s,
                               u"000123"_s,
                               u"99"_s,
                               u"100"_s,
                               u" "_s,
                               QString()};
    // Each name goes in as a bound parameter beside its own index, so the first column tells which
    // entry of names a row came from.
    QString sql = u"SELECT * FROM (VALUES "_s;
    QueryParams params;
    for (int i = 0; i < names.size(); ++i) {
        sql += (i ? u", "_s : QString()) + u"(%1, :N%1)"_s.arg(i);
        params.append({u":N%1"_s.arg(i), names[i]});
    }
    sql += u")"_s;
    RecordSet rs;
    QVERIFY2(rs.open(m_t->db(), sql, params), qPrintable(rs.errorString()));
    // The VALUES columns carry no names of ours, so the name field is taken by position.
    const QString nameField = rs.fieldNames().at(1);

    // The expected order uses the same Russian collator on trimmed texts. Texts that trim to empty
    // go first, and stable_sort keeps entries the comparator calls equal in their query order.
    QList<int> expected(names.size());
    std::iota(expected.begin(), expected.end(), 0);
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        const QString ta = names[a].trimmed();
        const QString tb = names[b].trimmed();
        if (ta.isEmpty() || tb.isEmpty())
            return ta.isEmpty() && !tb.isEmpty();
        return collator.compare(ta, tb) < 0;
    });
    // Rows are compared by their texts, not their indexes, so entries whose texts are identical
    // may appear in either order. With trimmed set, blank-padded variants of one name count as the
    // same text.
    const auto sortedNames = [&](const QList<int>& rows, bool trimmed = false) {
        QStringList texts;
        for (const int row : rows)
            texts << (trimmed ? names[row].trimmed() : names[row]);
        return texts;
    };
    // Column 0 holds each row's index into names, read in the record set's current order.
    const auto listed = [&] {
        QList<int> rows;
        for (int row = 0; row < rs.rowCount(); ++row)
            rows << rs.value(row, 0).toInt();
        return rows;
    };
    QVERIFY(rs.setSort(nameField + u" ASC"_s));
    QCOMPARE(sortedNames(listed()), sortedNames(expected));
    // Descending is the same order turned round (equal texts keep the query's order),
    // texts of blanks last.
    QVERIFY(rs.setSort(nameField + u" DESC"_s));
    // Reversing the descending list should give the ascending order. The comparison is on trimmed
    // texts, because "  Белов", "Белов " and "Белов" become equal there.
    QList<int> reversed = listed();
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(sortedNames(reversed, true), sortedNames(expected, true));
}

void TestRecordSet::badSortTextKeepsSort()
{
    RecordSet rs;
    QVERIFY(rs.open(m_t->db(), PayersSql));
    QVERIFY(rs.setSort(u"NumT1 DESC"_s));
    // An unknown field and an unknown direction word are both refused, and the earlier sort stays
    // in force.
    QVERIFY(!rs.setSort(u"NoSuchField ASC"_s));
    QVERIFY(!rs.setSort(u"NumT1 UPWARDS"_s));
    QCOMPARE(rs.sort(), u"NumT1 DESC"_s);
    // The NumT1 DESC order still applies: id 4, with NumT1 10, is on top.
    QCOMPARE(rs.value(0, u"NumT1"_s).toInt(), 10);
}

void TestRecordSet::locateByKey()
{
    RecordSet rs;
    rs.setKeyFields({u"T1_ID"_s});
    QVERIFY(rs.open(m_t->db(), PayersSql));
    QVERIFY(rs.setSort(u"NumT1 ASC"_s));
    // locate gives the row of the key under the current sort, with the values in setKeyFields
    // order.
    const int row = rs.locate({3});
    QCOMPARE(rs.value(row, u"Name1"_s).toString(), u"ёлкина"_s);
    // A key given as text finds the same record.
    QCOMPARE(rs.locate({u"3"_s}), row);
    // A key that no row has and an empty key both give -1.
    QCOMPARE(rs.locate({99}), -1);
    QCOMPARE(rs.locate({}), -1);
    QVERIFY(rs.moveTo({5}));
    QCOMPARE(rs.keyAt(rs.currentRow()), QVariantList{5});
    // A failed move leaves the current record where it was.
    QVERIFY(!rs.moveTo({99}));
    QCOMPARE(rs.keyAt(rs.currentRow()), QVariantList{5});
    // Sorting keeps the current record.
    QVERIFY(rs.setSort(u"NumT1 DESC"_s));
    QCOMPARE(rs.keyAt(rs.currentRow()), QVariantList{5});
}

void TestRecordSet::refreshKeepsSortAndRecord()
{
    RecordSet rs;
    rs.setKeyFields({u"T1_ID"_s});
    QVERIFY(rs.open(m_t->db(), PayersSql));
    QVERIFY(rs.setSort(u"Name1 DESC"_s));
    QVERIFY(rs.moveTo({2}));
    // The new row changes the set only after refresh, which queries again and applies the Name1
    // DESC sort again.
    QVERIFY(m_t->exec(u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Name1) VALUES (6, 5, 'Жуков')"_s));
    QVERIFY(rs.refresh());
    QCOMPARE(rs.rowCount(), 6);
    QCOMPARE(rs.sort(), u"Name1 DESC"_s);
    QCOMPARE(rs.value(0, u"Name1"_s).toString(), u"Яковлев"_s);
    // The current record is found again by its key, though its row index may have moved.
    QCOMPARE(rs.keyAt(rs.currentRow()), QVariantList{2});
}

void TestRecordSet::refreshAfterDeleteClamps()
{
    RecordSet rs;
    rs.setKeyFields({u"T1_ID"_s});
    QVERIFY(rs.open(m_t->db(), PayersSql));
    QVERIFY(rs.setSort(u"NumT1"_s));
    // Sorted by NumT1 the ids run 2, 3, 1, 5, 4, so id 4 is the last row.
    QVERIFY(rs.moveTo({4})); // last row
    QVERIFY(m_t->exec(u"DELETE FROM SvedPotreb_T1 WHERE T1_ID = 4"_s));
    QVERIFY(rs.refresh());
    // With the current record gone, the current row falls back to the new last row, here 3 of 4
    // rows.
    QCOMPARE(rs.currentRow(), rs.rowCount() - 1);
    QVERIFY(m_t->exec(u"DELETE FROM SvedPotreb_T1"_s));
    QVERIFY(rs.refresh());
    QCOMPARE(rs.rowCount(), 0);
    QCOMPARE(rs.currentRow(), -1);
    // With no rows the current row is -1, and keyAt(-1) gives an empty key.
    QVERIFY(rs.keyAt(rs.currentRow()).isEmpty());
}

void TestRecordSet::valuesKeepTheDriversTypes()
{
    // The lists read rows straight from SQLite; their cells must be what Qt's driver gave,
    // since formats, sorting and editors go by the type. Texts repeat from row to row, as
    // a street does, and each row still holds its own value.
    RecordSet rs;
    // Row 0 mixes an integer, a text, a real, a blob (X'00FF') and a bound text. Each later row
    // repeats the street or puts NULL, empty or another type in the same column.
    QVERIFY2(rs.open(m_t->db(), uR"(SELECT * FROM (VALUES
        (1, 'ул. Ленина', 2.5, X'00FF', :Name),
        (NULL, 'ул. Ленина', NULL, NULL, ''),
        (3, '', 7, 'ул. Ленина', 'Щ'),
        (4, 'ул. Мира', 1e3, NULL, 'Щ')))"_s,
                     {{u":Name"_s, u"Ёлкина"_s}}),
             qPrintable(rs.errorString()));
    QCOMPARE(rs.rowCount(), 4);
    const auto cell = [&](int row, int field) {
        return rs.value(row, field);
    };
    QCOMPARE(cell(0, 0).typeId(), QMetaType::LongLong);
    QCOMPARE(cell(0, 0).toLongLong(), 1);
    QCOMPARE(cell(0, 1), QVariant(u"ул. Ленина"_s));
    QCOMPARE(cell(0, 2).typeId(), QMetaType::Double);
    // The blob comes back as two raw bytes, the zero byte included.
    QCOMPARE(cell(0, 3), QVariant(QByteArray("\x00\xFF", 2)));
    QCOMPARE(cell(0, 4), QVariant(u"Ёлкина"_s));
    // NULL is a null string, whatever the column; an empty text is not NULL.
    for (const int field : {0, 2, 3}) {
        QVERIFY(cell(1, field).isNull());
        QCOMPARE(cell(1, field).typeId(), QMetaType::QString);
    }
    QCOMPARE(cell(1, 1), QVariant(u"ул. Ленина"_s));
    QVERIFY(!cell(1, 4).isNull());
    QCOMPARE(cell(1, 4), QVariant(u""_s));
    QVERIFY(!cell(2, 1).isNull());
    QCOMPARE(cell(2, 1).toString(), u""_s);
    // A column can hold an integer in one row and a real in another; each cell keeps its own type,
    // not the column's.
    QCOMPARE(cell(2, 2).typeId(), QMetaType::LongLong);
    QCOMPARE(cell(2, 3), QVariant(u"ул. Ленина"_s));
    QCOMPARE(cell(3, 1), QVariant(u"ул. Мира"_s));
    // 1e3 is a real literal, so the cell is the double 1000.0, not an integer.
    QCOMPARE(cell(3, 2), QVariant(1000.0));
    QCOMPARE(cell(3, 4), QVariant(u"Щ"_s));
}

void TestRecordSet::everyCellKeepsItsValue()
{
    // Cells are kept in a few bytes each: integers in 32 bits until one needs more, texts
    // once per run or distinct text, lengths past 127 bytes in more than one byte. Every
    // row must still give back its own values, before and after each of those turns.
    QVERIFY2(m_t->exec(uR"(CREATE TABLE Cells AS
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
        SELECT i AS Id, i * i * 1000 - 5000000 AS Big,
               CASE WHEN i % 5 = 0 THEN NULL ELSE 'Улица ' || (i % 7) END AS Street,
               'ЛС' || i AS Account,
               CASE WHEN i % 11 = 0 THEN i / 4.0 WHEN i % 13 = 0 THEN 'текст' ELSE i END AS Mixed,
               CASE WHEN i = 2000 THEN printf('%.300c', 'Ж') ELSE 'Ли' END AS Long
        FROM n)"_s),
             qPrintable(m_t->error()));
    RecordSet rs;
    QVERIFY2(rs.open(m_t->db(), u"SELECT * FROM Cells ORDER BY Id"_s),
             qPrintable(rs.errorString()));
    // The fields are built to cross each storage limit. Big = i*i*1000 - 5000000 first exceeds 32
    // bits at i = 1468 (2150024000). Long holds 300 'Ж', which is 600 bytes, only at i = 2000.
    // Street repeats seven texts with NULL every fifth row.
    QCOMPARE(rs.rowCount(), 3000);
    for (int row = 0; row < rs.rowCount(); ++row) {
        const qint64 i = row + 1;
        QCOMPARE(rs.value(row, 0).toLongLong(), i);
        QCOMPARE(rs.value(row, 1).toLongLong(), i * i * 1000 - 5000000);
        if (i % 5 == 0)
            QVERIFY(rs.value(row, 2).isNull());
        else
            QCOMPARE(rs.value(row, 2), QVariant(u"Улица %1"_s.arg(i % 7)));
        QCOMPARE(rs.text(row, 3), u"ЛС%1"_s.arg(i));
        const QVariant mixed = rs.value(row, 4);
        if (i % 11 == 0)
            QCOMPARE(mixed, QVariant(double(i) / 4.0));
        else if (i % 13 == 0)
            QCOMPARE(mixed, QVariant(u"текст"_s));
        else
            QCOMPARE(mixed, QVariant(qlonglong(i)));
        // text must agree with value's own string form for integer, real and text cells alike.
        QCOMPARE(rs.text(row, 4), mixed.toString());
        QCOMPARE(rs.text(row, 5), i == 2000 ? QString(300, u'Ж') : u"Ли"_s);
    }
    // The same rows sort by any of those fields as their values say.
    QVERIFY(rs.setSort(u"Mixed DESC, Id"_s));
    // A text outranks every number in this column, so DESC puts a 'текст' row first.
    QCOMPARE(rs.value(0, u"Mixed"_s), QVariant(u"текст"_s));
    QVERIFY(rs.setSort(u"Big DESC"_s));
    // Big grows with i over the whole range, so the largest is id 3000.
    QCOMPARE(rs.value(0, u"Id"_s).toInt(), 3000);
    QVERIFY(rs.setSort(u"Long ASC, Id DESC"_s));
    // The 'Ж' run sorts before 'Ли', so id 2000 comes first; among the 'Ли' rows Id DESC puts 3000
    // next.
    QCOMPARE(rs.value(0, u"Id"_s).toInt(), 2000);
    QCOMPARE(rs.value(1, u"Id"_s).toInt(), 3000);
}

void TestRecordSet::widestValuesOfALongList()
{
    // The grid fits its columns to the values a list notes as it reads: the longest texts
    // by the characters shown (a Cyrillic letter takes two bytes, a digit one) and the
    // extreme numbers, wherever they are among the rows.
    QVERIFY2(m_t->exec(uR"(CREATE TABLE Wide AS
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)
        SELECT i AS Id, CASE i WHEN 321 THEN '1234567890' ELSE 'Жукова' || (i % 10) END AS Name,
               CASE i WHEN 7 THEN -99999 WHEN 400 THEN 123456789 ELSE i END AS Amount
        FROM n)"_s),
             qPrintable(m_t->error()));
    RecordSet rs;
    QVERIFY(rs.open(m_t->db(), u"SELECT * FROM Wide"_s));
    // '1234567890' is 10 characters and 10 bytes. It beats 'Жукова'+digit, 7 characters but 13
    // bytes, so width goes by characters.
    QVERIFY(rs.widestValues(1).contains(QVariant(u"1234567890"_s)));
    const QVariantList amounts = rs.widestValues(2);
    // Both extremes are noted even though they sit mid-list, at rows 7 and 400.
    QVERIFY(amounts.contains(QVariant(qlonglong(-99999))));
    QVERIFY(amounts.contains(QVariant(qlonglong(123456789))));
    // A field index past the query's columns gives no values.
    QVERIFY(rs.widestValues(7).isEmpty());
}

void TestRecordSet::failedQueryReportsError()
{
    RecordSet rs;
    QVERIFY(!rs.open(m_t->db(), u"SELECT NoSuchColumn FROM SvedPotreb_T1"_s));
    QVERIFY(!rs.errorString().isEmpty());
    // A failed open leaves an empty set with no current row.
    QCOMPARE(rs.rowCount(), 0);
    QCOMPARE(rs.currentRow(), -1);
}

void TestRecordSet::model()
{
    // The model's columns are chosen by field name, with a heading and a display format. The
    // fourth names a field the query lacks, and its cells show as empty.
    RecordSetModel model({{u"NumT1"_s, u"№"_s, Format::Display::Plain, Qt::AlignRight},
                          {u"SquareTotal"_s, u"Общая площадь"_s, Format::Display::Fixed2},
                          {u"Mes"_s, u"Месяц в файле"_s, Format::Display::MonthYear},
                          {u"Missing"_s, u"Нет такого поля"_s}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.recordSet().setKeyFields({u"T1_ID"_s});
    // Key fields are set on the model's own record set before open, so rowOfKey can find records.
    QVERIFY(model.open(m_t->db(), PayersSql, {}));
    QVERIFY(model.setSort(u"NumT1 ASC"_s));
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), u"Общая площадь"_s);
    const int row = model.rowOfKey({1});
    QCOMPARE(model.index(row, 0).data().toString(), u"3"_s);
    // Fixed2 shows the stored 5420 as hundredths with a decimal comma: 54,20.
    QCOMPARE(model.index(row, 1).data().toString(), u"54,20"_s);
    // MonthYear shows the stored month as its name and year.
    QCOMPARE(model.index(row, 2).data().toString(), u"Декабрь 2026 г."_s);
    QCOMPARE(model.index(row, 3).data().toString(), QString());
    QCOMPARE(model.index(row, 0).data(RecordSetModel::KeyRole).toList(), QVariantList{1});
    // RawValueRole gives the stored value before formatting.
    QCOMPARE(model.index(row, 1).data(RecordSetModel::RawValueRole).toLongLong(), 5420);
    // Id 2 has the smallest NumT1, 1, so it heads the ascending sort.
    QCOMPARE(model.rowOfKey({2}), 0);
    QCOMPARE(model.index(0, 1).data().toString(), QString()); // NULL area shows empty
    QVERIFY(m_t->exec(u"DELETE FROM SvedPotreb_T1 WHERE T1_ID = 2"_s));
    QVERIFY(model.refresh());
    // The model shows the deleted row gone only after refresh.
    QCOMPARE(model.rowCount(), 4);
}

QTEST_GUILESS_MAIN(TestRecordSet)
#include "tst_recordset.moc"
