#include "Query.h"
#include "SameText.h"
#include "TestDatabase.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

/// One rule for texts the operator sees as the same, in C++ and in SQL alike.
class TestSameText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rule_data();
    void rule();
    void theDatabaseItselfNeverUsesIt();
};

void TestSameText::rule_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<bool>("same");

    const QVariant null = QVariant(QMetaType::fromType<QString>());
    QTest::newRow("NULL and empty") << null << QVariant(u""_s) << true;
    QTest::newRow("NULL and a blank") << null << QVariant(u" "_s) << true;
    QTest::newRow("empty and blanks") << QVariant(u""_s) << QVariant(u"   "_s) << true;
    QTest::newRow("blanks around") << QVariant(u" 13 "_s) << QVariant(u"13"_s) << true;
    QTest::newRow("Cyrillic case") << QVariant(u"11а"_s) << QVariant(u"11А"_s) << true;
    QTest::newRow("whole word") << QVariant(u"Сын"_s) << QVariant(u"СЫН"_s) << true;
    QTest::newRow("Ё and ё") << QVariant(u"Семёнова"_s) << QVariant(u"СЕМЁНОВА"_s) << true;
    QTest::newRow("Latin case") << QVariant(u"ab"_s) << QVariant(u"AB"_s) << true;
    // Look-alikes that are other letters stay different.
    QTest::newRow("Е is not Ё") << QVariant(u"Семенова"_s) << QVariant(u"Семёнова"_s) << false;
    QTest::newRow("Cyrillic а is not Latin a") << QVariant(u"11а"_s) << QVariant(u"11a"_s) << false;
    QTest::newRow("Cyrillic С is not Latin C") << QVariant(u"С"_s) << QVariant(u"C"_s) << false;
    QTest::newRow("blank inside counts") << QVariant(u"11 а"_s) << QVariant(u"11а"_s) << false;
    QTest::newRow("zero is not empty") << QVariant(u"0"_s) << QVariant(u""_s) << false;
    QTest::newRow("different numbers") << QVariant(u"13"_s) << QVariant(u"31"_s) << false;
}

void TestSameText::rule()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(bool, same);
    QCOMPARE(SameText::equal(a, b), same);
    QCOMPARE(SameText::equal(b, a), same);

    // Every connection of the program has the rule in SQL too.
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    Query query(t.db(), u"SELECT TEXTKEY(:A) = TEXTKEY(:B), TEXTKEY(:A)"_s);
    query.bind(u":A"_s, a).bind(u":B"_s, b);
    QVERIFY(query.exec() && query.next());
    QCOMPARE(query.value(0).toBool(), same);
    QCOMPARE(query.value(1).toString(), SameText::key(a));
}

void TestSameText::theDatabaseItselfNeverUsesIt()
{
    // The file must stay usable by the sqlite3 shell, earlier builds and the tool's bare
    // connections, none of which has the program's functions: no table, index, view or
    // trigger may call them.
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    QCOMPARE(t.scalar(u"SELECT count(*) FROM sqlite_master WHERE upper(sql) LIKE '%TEXTKEY(%' "
                      "OR upper(sql) LIKE '%FOLD(%'"_s)
                 .toInt(),
             0);
}

QTEST_GUILESS_MAIN(TestSameText)
#include "tst_sametext.moc"
