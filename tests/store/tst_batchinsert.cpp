#include "Query.h"
#include "SqliteStatement.h"
#include "TestDatabase.h"

#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using Rows = QList<int>;

/// A scratch table refuses an account longer than 20 characters (a CHECK) and a text where
/// its STRICT integer column wants a number (a type).
enum class Fault
{
    None,
    TooLong,
    NotANumber
};

} // namespace

class TestBatchInsert : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void refusedRowsLeaveTheOthers_data();
    void refusedRowsLeaveTheOthers();
    void skippedRowsAreLeftOut();
    void refusalOfUnknownExtent_data();
    void refusalOfUnknownExtent();
    void textsStoredWhole_data();
    void textsStoredWhole();

private:
    /// Stores rows 1..count into TMP_T2 (NumT2 = the row's number), `faults` spoiling some;
    /// returns store()'s result, the rows handed to refused() in `refused`.
    bool store(int count, int maxRows, const QHash<int, Fault>& faults, Rows* refused,
               const QSet<int>& skipped = {});
    Rows storedRows();

    std::unique_ptr<TestDatabase> m_t;
    QString m_error;
};

void TestBatchInsert::init()
{
    m_t = std::make_unique<TestDatabase>();
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
}

void TestBatchInsert::cleanup()
{
    m_t.reset();
}

bool TestBatchInsert::store(int count, int maxRows, const QHash<int, Fault>& faults, Rows* refused,
                            const QSet<int>& skipped)
{
    BatchInsert insert(m_t->db(), u"TMP_T2"_s,
                       {u"NumT2"_s, u"Numls"_s, u"ServiceID"_s, u"PostID"_s}, {1, 2, 3, 1},
                       maxRows);
    if (!insert.isValid()) {
        m_error = insert.errorText();
        return false;
    }
    const bool stored = insert.store(
        size_t(count),
        [&](SqliteStatement& statement, int base, size_t row) {
            const int number = int(row) + 1;
            const Fault fault = faults.value(number, Fault::None);
            statement.bindInt64(base + 1, number);
            statement.bindText(base + 2, fault == Fault::TooLong ? QString(21, u'9') : u"100-1"_s);
            if (fault == Fault::NotANumber)
                statement.bindText(base + 3, u"десять"_s);
            else
                statement.bindInt64(base + 3, 10);
        },
        [&](size_t row) { return skipped.contains(int(row) + 1); },
        [&](size_t row) { *refused << int(row) + 1; });
    m_error = insert.errorText();
    return stored;
}

Rows TestBatchInsert::storedRows()
{
    Rows rows;
    Query query(m_t->db(), u"SELECT NumT2, PostID FROM TMP_T2 ORDER BY rowid"_s);
    if (query.exec()) {
        while (query.next()) {
            // The parameter bound to two columns reached both.
            if (query.value(1) != query.value(0))
                return {-1};
            rows << query.value(0).toInt();
        }
    }
    return rows;
}

void TestBatchInsert::refusedRowsLeaveTheOthers_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<Rows>("refused");

    QTest::newRow("none") << 10 << 4 << Rows{};
    QTest::newRow("first and last of a statement") << 12 << 4 << Rows{1, 4, 5, 12};
    QTest::newRow("a run across statements") << 12 << 4 << Rows{3, 4, 5, 6, 7};
    QTest::newRow("every row") << 6 << 4 << Rows{1, 2, 3, 4, 5, 6};
    QTest::newRow("the last row alone") << 9 << 4 << Rows{9};
    QTest::newRow("a row a statement") << 5 << 1 << Rows{2, 3};
    QTest::newRow("fewer rows than a statement holds") << 3 << 64 << Rows{2};
}

void TestBatchInsert::refusedRowsLeaveTheOthers()
{
    QFETCH(int, count);
    QFETCH(int, maxRows);
    QFETCH(Rows, refused);

    QHash<int, Fault> faults;
    Rows kept;
    for (int row = 1; row <= count; ++row) {
        if (refused.contains(row))
            faults.insert(row, Fault::TooLong);
        else
            kept << row;
    }
    Rows told;
    QVERIFY2(store(count, maxRows, faults, &told), qPrintable(m_error));
    QCOMPARE(told, refused);
    QCOMPARE(storedRows(), kept);
}

void TestBatchInsert::skippedRowsAreLeftOut()
{
    // The caller may leave out rows before their turn and after a refusal (the copies of a
    // refused line).
    Rows told;
    QVERIFY2(store(10, 4, {{3, Fault::TooLong}}, &told, {1, 4, 5, 10}), qPrintable(m_error));
    QCOMPARE(told, Rows{3});
    QCOMPARE(storedRows(), (Rows{2, 6, 7, 8, 9}));
}

void TestBatchInsert::refusalOfUnknownExtent_data()
{
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<bool>("stored");

    QTest::newRow("a row a statement: refused") << 1 << true;
    QTest::newRow("several rows a statement: a failure") << 4 << false;
}

void TestBatchInsert::refusalOfUnknownExtent()
{
    // A value of the wrong type does not say which row it stopped at: alone, the row is
    // refused like any other; among others, the part stored is unknown, so it is a failure.
    QFETCH(int, maxRows);
    QFETCH(bool, stored);

    Rows told;
    QCOMPARE(store(6, maxRows, {{3, Fault::NotANumber}}, &told), stored);
    if (stored) {
        QCOMPARE(told, Rows{3});
        QCOMPARE(storedRows(), (Rows{1, 2, 4, 5, 6}));
    } else {
        QVERIFY(told.isEmpty());
        QVERIFY2(m_error.contains(u"INTEGER"_s), qPrintable(m_error));
    }
}

void TestBatchInsert::textsStoredWhole_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << u""_s;
    QTest::newRow("Latin") << u"100-1"_s;
    QTest::newRow("Cyrillic and №") << u"Ёлкин №5"_s;
    QTest::newRow("a NUL inside") << QString(u"ab\0cd"_s);
    QTest::newRow("a NUL at the end") << QString(u"ab\0"_s);
    QTest::newRow("beyond the BMP") << u"a\U0001F600b"_s;
}

void TestBatchInsert::textsStoredWhole()
{
    // Texts are handed to SQLite in a buffer of the statement's own; every character,
    // a NUL among them, must arrive, and the CHECKs must measure the same text.
    QFETCH(QString, text);
    SqliteStatement insert(m_t->db(), u"INSERT INTO TMP_T2 (Numls, NumT2) VALUES (?1, 1)"_s);
    insert.bindText(1, text);
    QVERIFY2(insert.exec(), qPrintable(insert.errorText()));
    QCOMPARE(m_t->scalar(u"SELECT hex(Numls) FROM TMP_T2"_s).toString(),
             QString::fromLatin1(text.toUtf8().toHex().toUpper()));
}

QTEST_GUILESS_MAIN(TestBatchInsert)
#include "tst_batchinsert.moc"
