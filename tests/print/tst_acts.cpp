/*
 * Checks the acts and payer lists that Acts::prepareReport lays out from a small statement
 * database, by reading back the texts placed on each page under their names. Each test starts from
 * a fresh TestDatabase filled with Fixture by init and dropped by cleanup, so rows one test adds
 * never reach another. prepared fixes the date of printing and uses one shared Heading, so dates
 * and months in the expected texts stay stable. column and body read placed texts back page by
 * page. The last tests open the forms, click their buttons, catch the preview with whenModal and
 * the messages with FakeDialogs.
 */
#include "Acts.h"
#include "FakeDialogs.h"
#include "ModalWindow.h"
#include "Preview.h"
#include "TestDatabase.h"

#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using Acts::Kind;

namespace {

// The month of this date gives "Месяц: Декабрь 2026 г." on the acts, and the organisation name
// goes into Dez_Memo after "Организация: ".
const Acts::Heading Heading{u"ООО \"Северный квартал\""_s, 117, QDate(2026, 12, 1)};

// Two flats of one house; a house with a building number on another street; a payer of a
// street the book lacks; two identical payers without a street or charges.
const char16_t* const Fixture[] = {
    uR"(INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Name1, Name2, Name3, Numls, ENumlsID, StreetID_BTI,
        HouseNum, KorpNum, FlatNum, SummaFull, SummaWOBenefit) VALUES
        (1, 1, 'Петров', 'Пётр', 'Петрович', '100-1', 11, 1223119, '5', NULL, '1', 3200, 3100),
        (2, 2, 'Белова', 'Вера', NULL, '100-2', 12, 1223119, '5', '', '2', 500, 500),
        (3, 3, 'Сомов', 'Иван', NULL, '200-1', 13, 1225227, '1', '2', NULL, 123456, 123456),
        (4, 4, 'Лесков', 'Лев', NULL, '300-1', 14, 999, '3', NULL, '4', 300, 300),
        (5, 5, 'Двойников', 'Ян', NULL, '400-1', 15, NULL, NULL, NULL, NULL, 0, 0),
        (6, 6, 'Двойников', 'Ян', NULL, '400-1', 15, NULL, NULL, NULL, NULL, 0, 0))",
    uR"(INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2, ServiceID, SummaService, SummaServiceWOBenefit,
        SummaServiceReg, SummaServiceWOBenefitReg) VALUES
        (1, 1, 1, 1, 1000, 1000, 1000, 1000), (1, 2, 2, 1, 1000, 1000, 1000, 1000),
        (1, 3, 3, 2, 700, 600, 700, 600), (2, 4, 4, 1, 500, 500, 0, 0),
        (3, 5, 5, 10, 123456, 123456, 123456, 123456), (4, 6, 6, 2, 300, 300, 300, 300))",
    uR"(INSERT INTO SvedPotrebRelations_T3 (T1_ID, T3_ID, NumT3, Name1, Name2, Relation) VALUES
        (1, 1, 1, 'Петрова', 'Мария', 'Жена'), (1, 2, 2, 'Петров', 'Пётр', 'Сам'),
        (3, 3, 3, 'Сомов', 'Иван', 'Сам'))",
};

// Collects the text of every placed item of one name over all pages, first page first, so a value
// repeated on a continuation page appears once for each page it stands on.
QStringList column(const Report::Prepared& report, const char16_t* name)
{
    QStringList texts;
    for (const Report::Page& page : report.pages) {
        for (const Report::PlacedText* text : page.findAll(QStringView(name)))
            texts << text->text();
    }
    return texts;
}

/// The texts of a page between its column titles and its footer, in the order placed.
QList<const Report::PlacedText*> body(const Report::Page& page)
{
    QList<const Report::PlacedText*> texts;
    // The report title, the column titles and the page footer are left out, so the first item of
    // the list is the first group title or row of the page.
    for (const Report::PlacedText& text : page.texts) {
        if (text.band != Report::BandKind::ReportTitle &&
            text.band != Report::BandKind::ColumnHeader &&
            text.band != Report::BandKind::PageFooter)
            texts.append(&text);
    }
    return texts;
}

} // namespace

// Sums in the fixture are in hundredths and print with a comma and a blank between thousands, so
// 123456 reads "1 234,56" and 3200 reads "32,00".
class TestActs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void perService();
    void perHouseAndFlat_data();
    void perHouseAndFlat();
    void enteredData();
    void enteredDataOfAnEmptyStatement();
    void oneHouseHoweverSpelt();
    void payerLists();
    void personsStandUnderTheirOwnPayer();
    void pagesAreNumbered();
    void groupsAcrossPages_data();
    void groupsAcrossPages();
    void columnTitlesBreakBetweenWords_data();
    void columnTitlesBreakBetweenWords();
    void longNamesStayReadable();
    void windows_data();
    void windows();

private:
    // Prepares one act with the shared Heading and today fixed to 10 December 2026, the date
    // PrintDate_Memo shows; on failure it prints the error and returns an empty Prepared.
    Report::Prepared prepared(Kind kind);
    // Created anew for each test by init and released by cleanup.
    std::unique_ptr<TestDatabase> m_t;
};

void TestActs::init()
{
    m_t = std::make_unique<TestDatabase>();
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
    // Every statement of Fixture must run, otherwise the test stops already in init.
    for (const char16_t* sql : Fixture)
        QVERIFY(m_t->exec(QString::fromUtf16(sql)));
}

void TestActs::cleanup()
{
    m_t.reset();
}

Report::Prepared TestActs::prepared(Kind kind)
{
    QString error;
    Report::PrepareOptions options;
    options.today = QDate(2026, 12, 10);
    const std::optional<Report::Prepared> report =
        Acts::prepareReport(m_t->db(), kind, Heading, &error, options);
    if (!report)
        qWarning("%s", qPrintable(error));
    return report.value_or(Report::Prepared());
}

void TestActs::perService()
{
    // Service 1 has the rows 1000, 1000 and 500 of payers 1 and 2, so a count of 3 and 25,00;
    // service 2 has 700 and 300, 10,00, or 600 and 300 without benefit, 9,00; service 10 has
    // 123456. The total is 2500 + 1000 + 123456 = 126956, "1 269,56".
    const Report::Prepared report = prepared(Kind::Services);
    QCOMPARE(report.pages.size(), 1);
    const Report::Page& page = report.pages.first();
    QCOMPARE(page.find(u"Title_Memo")->text(), u"Сводные данные по услугам"_s);
    QCOMPARE(page.find(u"Dez_Memo")->text(), u"Организация: ООО \"Северный квартал\""_s);
    QCOMPARE(page.find(u"Mes_Memo")->text(), u"Месяц: Декабрь 2026 г."_s);
    QCOMPARE(page.find(u"PrintDate_Memo")->text(), u"10 декабря 2026"_s);
    // Rows of 10,00 + 10,00 + 5,00 of one code: three, 25,00; a service of several catalogue
    // variants once.
    QCOMPARE(column(report, u"ServiceID_Memo"), (QStringList{u"1"_s, u"2"_s, u"10"_s}));
    QCOMPARE(column(report, u"ServiceName_Memo").value(2), u"Запирающее устройство"_s);
    QCOMPARE(column(report, u"CountServices_Memo"), (QStringList{u"3"_s, u"2"_s, u"1"_s}));
    QCOMPARE(column(report, u"SummaService_Memo"),
             (QStringList{u"25,00"_s, u"10,00"_s, u"1 234,56"_s}));
    QCOMPARE(column(report, u"SummaServiceWOBenefit_Memo"),
             (QStringList{u"25,00"_s, u"9,00"_s, u"1 234,56"_s}));
    QCOMPARE(page.find(u"TotalSummaService_Memo")->text(), u"1 269,56"_s);
    QCOMPARE(page.find(u"TotalSummaServiceWOBenefit_Memo")->text(), u"1 268,56"_s);
    QCOMPARE(page.find(u"PageCaption_Memo")->text(), u"страница:"_s);
    QCOMPARE(page.find(u"Page_Memo")->text(), u"1"_s);
}

void TestActs::perHouseAndFlat_data()
{
    // Each row lists the expected Address_Memo of every group in order and its
    // GroupSummaService_Memo; payers 5 and 6 have no charges and give no group at all.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("sums");
    // The payer of the unknown street heads the list with an empty address.
    QTest::newRow("houses") << int(Kind::HousesServices) << u"Итого по дому:"_s
                            << QStringList{QString(), u"ул. Мичурина д. 5, "_s,
                                           u"ул. Некрасова д. 1, корп. 2, "_s}
                            << QStringList{u"3,00"_s, u"32,00"_s, u"1 234,56"_s};
    // Per flat, the 32,00 of house 5 splits into flat 1 with 1000 + 1000 + 700 = 27,00 and flat 2
    // with 5,00; payer 3 has no flat number, so its address ends in "кв. " with nothing after it.
    QTest::newRow("flats") << int(Kind::HousesFlatsServices) << u"Итого по квартире:"_s
                           << QStringList{QString(), u"ул. Мичурина д. 5, кв. 1"_s,
                                          u"ул. Мичурина д. 5, кв. 2"_s,
                                          u"ул. Некрасова д. 1, корп. 2, кв. "_s}
                           << QStringList{u"3,00"_s, u"27,00"_s, u"5,00"_s, u"1 234,56"_s};
}

void TestActs::perHouseAndFlat()
{
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, sums);
    const Report::Prepared report = prepared(Kind(kind));
    QCOMPARE(column(report, u"Address_Memo"), addresses);
    QCOMPARE(column(report, u"GroupSummaService_Memo"), sums);
    // Every group has one footer caption, so the caption list is as long as the list of sums.
    QCOMPARE(column(report, u"GroupTotal_Memo"), QStringList(sums.size(), caption));
    // The grand total is the same as in the act per service, whatever the grouping.
    QCOMPARE(report.pages.first().find(u"TotalSummaService_Memo")->text(), u"1 269,56"_s);
}

void TestActs::enteredData()
{
    const Report::Page page = prepared(Kind::EnteredData).pages.value(0);
    const auto text = [&](const char16_t* name) {
        const Report::PlacedText* placed = page.find(QStringView(name));
        return placed ? placed->text() : u"<none>"_s;
    };
    QCOMPARE(text(u"BName_Memo"), u"Бухгалтер: Кузнецова Татьяна Петровна"_s);
    // Two flats of one house are one house; a missing street counts as one of its own.
    QCOMPARE(text(u"Streets_Memo"), u"4"_s);
    // Houses are distinct street, house and building combinations: house 5, house 1 building 2,
    // house 3 of street 999 and the one without a street make four; flats 1 and 2 of house 5,
    // payer 3, payer 4 and the payers without an address make five flats.
    QCOMPARE(text(u"Houses_Memo"), u"4"_s);
    QCOMPARE(text(u"Flats_Memo"), u"5"_s);
    // The two identical payers share the account 400-1, so five accounts are counted.
    QCOMPARE(text(u"NumLS_Memo"), u"5"_s);
    QCOMPARE(text(u"SummaService_Memo"), u"1 269,56"_s);
    QCOMPARE(text(u"SummaServiceWOBenefit_Memo"), u"1 268,56"_s);
    // The Reg sums take the 500 of payer 2 as 0, so 126956 - 500 = 126456, "1 264,56", and 1
    // 263,56 without benefit.
    QCOMPARE(text(u"SummaServiceReg_Memo"), u"1 264,56"_s);
    QCOMPARE(text(u"SummaServiceWOBenefitReg_Memo"), u"1 263,56"_s);
    QCOMPARE(text(u"Mes_Memo"), u"Месяц: Декабрь 2026 г."_s);
}

void TestActs::enteredDataOfAnEmptyStatement()
{
    for (const char* table : {"SvedPotreb_T1", "SvedNach_T2", "SvedPotrebRelations_T3"})
        QVERIFY(m_t->exec(u"DELETE FROM "_s + QLatin1StringView(table)));
    const Report::Page page = prepared(Kind::EnteredData).pages.value(0);
    for (const char16_t* name : {u"Streets_Memo", u"Houses_Memo", u"Flats_Memo", u"NumLS_Memo"})
        QCOMPARE(page.find(QStringView(name))->text(), u"0"_s);
    for (const char16_t* name : {u"SummaService_Memo", u"SummaServiceWOBenefit_Memo",
                                 u"SummaServiceReg_Memo", u"SummaServiceWOBenefitReg_Memo"})
        QCOMPARE(page.find(QStringView(name))->text(), u"0,00"_s);
    // The other reports have no rows but still their page, with their column titles.
    const Report::Prepared services = prepared(Kind::Services);
    QCOMPARE(services.pages.value(0).find(u"TotalSummaService_Memo")->text(), u"0,00"_s);
    // Header2_Memo is one of the column titles of the act per service and stands once on its only
    // page.
    QCOMPARE(column(services, u"Header2_Memo"), QStringList{u"Наименование услуги"_s});
}

void TestActs::oneHouseHoweverSpelt()
{
    // House 5 once more with blanks around its number and a blank building number, as the
    // files write an empty one; house 11 once with a small letter and once with a capital.
    QVERIFY(m_t->exec(uR"(INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Name1, Numls, ENumlsID,
        StreetID_BTI, HouseNum, KorpNum, StroenNum, FlatNum, SummaFull, SummaWOBenefit) VALUES
        (7, 7, 'Орлов', '100-3', 16, 1223119, ' 5 ', ' ', ' ', '3', 100, 100),
        (8, 8, 'Белов', '110-1', 17, 1223119, '11а', NULL, NULL, '1', 100, 100),
        (9, 9, 'Белова', '110-2', 18, 1223119, '11А', '', ' ', '1', 100, 100))"_s));
    QVERIFY(m_t->exec(uR"(INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2, ServiceID, SummaService,
        SummaServiceWOBenefit) VALUES (7, 7, 7, 1, 100, 100), (8, 8, 8, 1, 100, 100),
        (9, 9, 9, 1, 100, 100))"_s));

    const Report::Page page = prepared(Kind::EnteredData).pages.value(0);
    // House 5 written with blanks and a blank building number counts as the known house 5, and 11а
    // and 11А as one new house, so houses go from 4 to 5; flat 3 of house 5 and flat 1 of house 11
    // make seven flats.
    QCOMPARE(page.find(u"Houses_Memo")->text(), u"5"_s);
    QCOMPARE(page.find(u"Flats_Memo")->text(), u"7"_s);
    // The act by house lists each of them once, in one of its spellings.
    QCOMPARE(column(prepared(Kind::HousesServices), u"Address_Memo"),
             (QStringList{QString(), u"ул. Мичурина д. 11А, "_s, u"ул. Мичурина д. 5, "_s,
                          u"ул. Некрасова д. 1, корп. 2, "_s}));
    // House 5 now sums 3200 + 100 = 33,00 and house 11 its two rows of 100; 11А stands before 5 as
    // a text comparison puts it.
    QCOMPARE(column(prepared(Kind::HousesServices), u"GroupSummaService_Memo"),
             (QStringList{u"3,00"_s, u"2,00"_s, u"33,00"_s, u"1 234,56"_s}));
}

void TestActs::payerLists()
{
    // Identical payers once; the payers without a known street first.
    const Report::Prepared payers = prepared(Kind::Payers);
    // Лесков, of a street the book lacks, and Двойников, of no street, come first; a name is its
    // three parts joined by blanks, so a missing middle or last name leaves a trailing blank.
    QCOMPARE(column(payers, u"Name_Memo"),
             (QStringList{u"Лесков Лев "_s, u"Двойников Ян "_s, u"Петров Пётр Петрович"_s,
                          u"Белова Вера "_s, u"Сомов Иван "_s}));
    // mid(2) skips the addresses of those first two payers.
    QCOMPARE(column(payers, u"Address_Memo").mid(2),
             (QStringList{u"ул. Мичурина д. 5, кв. 1"_s, u"ул. Мичурина д. 5, кв. 2"_s,
                          u"ул. Некрасова д. 1, корп. 2, кв. "_s}));
    QCOMPARE(column(payers, u"Line_Memo"), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
    QCOMPARE(column(payers, u"ENumlsID_Memo").value(2), u"11"_s);
    QCOMPARE(column(payers, u"Numls_Memo").value(2), u"100-1"_s);
    QCOMPARE(column(payers, u"SummaFull_Memo").value(4), u"1 234,56"_s);
    // The duplicate payer counts once: 3200 + 500 + 123456 + 300 = 127456; without benefit payer 1
    // has 3100, giving 127356.
    QCOMPARE(column(payers, u"TotalSummaFull_Memo"), QStringList{u"1 274,56"_s});
    QCOMPARE(column(payers, u"TotalSummaWOBenefit_Memo"), QStringList{u"1 273,56"_s});
    // The plain payer list prints no persons heading.
    QVERIFY(column(payers, u"Persons_Memo").isEmpty());

    // Every payer its own block with its heading; persons under their payer only, by name.
    const Report::Prepared persons = prepared(Kind::PayersWithPersons);
    QCOMPARE(persons.pages.first().find(u"Title_Memo")->text(),
             u"Список лиц, которые учитываются при расчете платы"_s);
    QCOMPARE(persons.pages.first().find(u"Title2_Memo")->text(),
             u"за жилищно-коммунальные и прочие услуги "_s);
    // Six payer blocks against the five names of the plain list, and every block carries the
    // persons heading even where no person follows.
    QCOMPARE(column(persons, u"Name_Memo").size(), 6);
    QCOMPARE(column(persons, u"Persons_Memo"), QStringList(6, u"Проживают по данному адресу:"_s));
    // Payer 1's persons come by name, Петров before Петрова, not in the order of their rows.
    QCOMPARE(column(persons, u"PersonName_Memo"),
             (QStringList{u"Петров Пётр "_s, u"Петрова Мария "_s, u"Сомов Иван "_s}));
    QCOMPARE(column(persons, u"Relation_Memo"), (QStringList{u"Сам"_s, u"Жена"_s, u"Сам"_s}));
    // The persons stand below their payer's block.
    const Report::Page& page = persons.pages.first();
    // The first person placed must stand lower on the page than the third block's persons heading.
    QVERIFY(page.find(u"PersonName_Memo")->rect.top() >
            page.findAll(u"Persons_Memo").at(2)->rect.top());
}

void TestActs::personsStandUnderTheirOwnPayer()
{
    // Payers of one flat come in no order of the address alone: the persons, read beside
    // the payers rather than looked up, must still each find their own.
    QVERIFY(m_t->exec(uR"(INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Name1, Numls, StreetID_BTI,
        HouseNum, FlatNum) VALUES (22, 22, 'Жильцов', '9-22', 1223119, '5', '9'),
        (20, 20, 'Жильцов', '9-20', 1223119, '5', '9'), (21, 21, 'Жильцов', '9-21', 1223119, '5',
        '9'), (23, 23, 'Жильцов', '9-23', 1223119, '5', '9'))"_s));
    // Relation holds the account of the payer each person belongs to, so a person placed under the
    // wrong payer yields a pair of two different accounts; payer 21 has no person and adds
    // nothing, payer 22 adds two.
    QVERIFY(m_t->exec(uR"(INSERT INTO SvedPotrebRelations_T3 (T1_ID, T3_ID, NumT3, Name1, Relation)
        VALUES (22, 1, 10, 'Б', '9-22'), (20, 1, 11, 'В', '9-20'), (22, 2, 12, 'А', '9-22'),
        (23, 1, 13, 'Г', '9-23'), (99, 1, 14, 'Ничей', '9-99'))"_s));
    const Report::Prepared report = prepared(Kind::PayersWithPersons);
    QString payer;
    QStringList seen;
    // Walks the placed texts in order, remembering the last payer account seen, so each Relation
    // is paired with the payer above it.
    for (const Report::Page& page : report.pages) {
        for (const Report::PlacedText& text : page.texts) {
            if (text.name == u"Numls_Memo"_s)
                payer = text.text();
            else if (text.name == u"Relation_Memo"_s && payer.startsWith(u"9-"_s))
                seen << payer + u':' + text.text();
        }
    }
    QCOMPARE(seen, (QStringList{u"9-20:9-20"_s, u"9-22:9-22"_s, u"9-22:9-22"_s, u"9-23:9-23"_s}));
    // By name within the payer, and the person of no payer nowhere.
    QCOMPARE(column(report, u"PersonName_Memo").mid(2, 4),
             (QStringList{u"В  "_s, u"А  "_s, u"Б  "_s, u"Г  "_s}));
    // Payer 99 does not exist, so its person must stand on no page; a person with only a first
    // name prints as that name and two blanks.
    QVERIFY(!column(report, u"PersonName_Memo").contains(u"Ничей  "_s));
}

void TestActs::pagesAreNumbered()
{
    // A recursive query adds the 100 payers 100 to 199 in house 7, each in its own flat, enough to
    // fill several sheets.
    QVERIFY(m_t->exec(
        uR"(WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 199)
        INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Name1, Numls, StreetID_BTI, HouseNum, FlatNum)
        SELECT i, i, 'Плательщик', CAST(i AS TEXT), 1223119, '7', CAST(i AS TEXT) FROM n)"_s));
    const Report::Prepared report = prepared(Kind::PayersWithPersons);
    QVERIFY(report.pages.size() > 2);
    for (qsizetype i = 0; i < report.pages.size(); ++i) {
        // Page_Memo counts the sheets from 1.
        QCOMPARE(report.pages.at(i).find(u"Page_Memo")->text(), QString::number(i + 1));
        // The column heading repeats on every sheet.
        QVERIFY(report.pages.at(i).find(u"Header5_Memo"));
    }
    // 106 lines: the 100 added payers and the six payer blocks of the fixture.
    QCOMPARE(column(report, u"Line_Memo").size(), 106);
}

void TestActs::groupsAcrossPages_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("footer");
    QTest::newRow("houses") << int(Kind::HousesServices) << u"Address_Memo"_s << u"ServiceID_Memo"_s
                            << u"GroupTotal_Memo"_s;
    QTest::newRow("flats") << int(Kind::HousesFlatsServices) << u"Address_Memo"_s
                           << u"ServiceID_Memo"_s << u"GroupTotal_Memo"_s;
    // A payer heads the persons living with it as a house heads its rows.
    QTest::newRow("payers with persons")
        << int(Kind::PayersWithPersons) << u"Name_Memo"_s << u"PersonName_Memo"_s << QString();
}

void TestActs::groupsAcrossPages()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, row);
    QFETCH(QString, footer);
    // Houses of three flats; flat i has 3 + i % 12 services and i % 6 persons, so that
    // houses, flats and payers begin and end at every place of a page.
    QVERIFY(
        m_t->exec(uR"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 75)
        INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Name1, Numls, StreetID_BTI, HouseNum, FlatNum)
        SELECT 100 + i, 100 + i, 'Плательщик ' || i, 'Л' || i, 1223119, CAST(20 + (i - 1) / 3 AS TEXT),
               printf('%03d', i) FROM n)"_s));
    // Service k is given while k <= 3 + i % 12, so a flat has 3 to 14 rows: 3 for i = 12, 14 for i
    // = 11.
    QVERIFY(
        m_t->exec(uR"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 75),
        s(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM s WHERE k < 14)
        INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2, ServiceID, SummaService, SummaServiceWOBenefit)
        SELECT 100 + i, i * 100 + k, i * 100 + k, k, 100, 100 FROM n, s WHERE k <= 3 + i % 12)"_s));
    // i % 6 gives 0 to 5 persons, so every sixth payer has none.
    QVERIFY(
        m_t->exec(uR"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 75),
        p(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM p WHERE k < 5)
        INSERT INTO SvedPotrebRelations_T3 (T1_ID, T3_ID, NumT3, Name1, Relation)
        SELECT 100 + i, i * 100 + k, i * 100 + k, 'Жилец ' || k, 'Сын' FROM n, p
        WHERE k <= i % 6)"_s));
    // The 75 payers sit in houses 20 to 44, three flats each, since (i - 1) / 3 runs from 0 to 24.
    const Report::Prepared report = prepared(Kind(kind));
    QVERIFY(report.pages.size() > 3);
    QStringList titles; // every title placed, a repeated one again
    for (qsizetype p = 0; p < report.pages.size(); ++p) {
        const QList<const Report::PlacedText*> texts = body(report.pages.at(p));
        QVERIFY(!texts.isEmpty());
        // Set by a title on this page and kept for the rest of it.
        bool titled = false; // a title stands above on this page
        // A row stands below the latest title of this page.
        bool rowAbove = false;
        for (const Report::PlacedText* text : texts) {
            if (text->name == title) {
                titled = true;
                // A new title starts a new group, whose footer needs a row of its own first.
                rowAbove = false;
                titles << text->text();
            } else if (text->name == row) {
                // Rows go on under their title, repeated on the page they continue on.
                QVERIFY2(titled, qPrintable(u"page %1: %2 without its title"_s.arg(p + 1).arg(
                                     text->text())));
                rowAbove = true;
            } else if (text->name == footer) {
                // A group footer may not open a page or follow its title without a row between.
                QVERIFY2(rowAbove, qPrintable(u"page %1: a footer alone"_s.arg(p + 1)));
            } else if (text->name.startsWith(u"Total"_s) && !text->name.endsWith(u"Caption"_s)) {
                // Grand totals need a title or a row above them on their page; their captions are
                // exempt.
                QVERIFY2(rowAbove || titled, qPrintable(u"page %1: totals alone"_s.arg(p + 1)));
            }
        }
        // A title never ends a page without its first rows.
        QVERIFY2(texts.last()->name != title || kind == int(Kind::PayersWithPersons),
                 qPrintable(QString::number(p + 1)));
    }
    // Payers 6, 12 and so on have no persons, so their title may end a page; each of the 75 added
    // blocks and the six of the fixture appears once, never repeated.
    if (kind == int(Kind::PayersWithPersons)) {
        // Every payer once.
        QCOMPARE(titles.size(), 75 + 6);
    } else {
        // Houses and flats repeat their title at the top of a continuation page, so duplicates are
        // removed before counting: 25 houses and the three of the fixture, or 75 flats and four.
        titles.removeDuplicates();
        QCOMPARE(titles.size(), kind == int(Kind::HousesServices) ? 25 + 3 : 75 + 4);
    }
}

void TestActs::columnTitlesBreakBetweenWords_data()
{
    QTest::addColumn<int>("kind");
    // One row per kind of act, named by the title the act prints.
    for (const Kind kind : {Kind::Services, Kind::HousesServices, Kind::HousesFlatsServices,
                            Kind::Payers, Kind::PayersWithPersons})
        QTest::newRow(qPrintable(Acts::title(kind))) << int(kind);
}

void TestActs::columnTitlesBreakBetweenWords()
{
    QFETCH(int, kind);
    // The column titles of the template are the texts that must be broken only at blanks.
    const Report::Template report = Acts::reportTemplate(Kind(kind));
    QStringList titles;
    for (const Report::Band& band : report.bands) {
        if (band.kind == Report::BandKind::ColumnHeader) {
            for (const Report::TextItem& item : band.texts)
                titles << item.text;
        }
    }
    QVERIFY(!titles.isEmpty());
    const Report::Page page = prepared(Kind(kind)).pages.value(0);
    for (const QString& text : std::as_const(titles)) {
        const Report::PlacedText* placed = nullptr;
        // The placed item is found by its letters with blanks removed, since wrapping splits the
        // text into lines; with several matches the last one is kept.
        for (const Report::PlacedText& candidate : page.texts) {
            if (candidate.band == Report::BandKind::ColumnHeader &&
                candidate.lines.join(QString()).remove(u' ') == QString(text).remove(u' '))
                placed = &candidate;
        }
        QVERIFY2(placed, qPrintable(text));
        // "Количество", not "Количеств" over "о".
        QCOMPARE(placed->lines.join(u' '), text);
    }
}

void TestActs::longNamesStayReadable()
{
    const QString organisation =
        u"Общество с ограниченной ответственностью \"Управляющая компания жилищно-"
        u"коммунального хозяйства Северного административного округа города Приозерского\""_s;
    // A payer whose three name parts are each long enough to need a second line.
    QVERIFY(m_t->exec(uR"(INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Name1, Name2, Name3, Numls,
        StreetID_BTI, HouseNum, FlatNum) VALUES (101, 101, 'Константинопольская-Водопьянова-Ли',
        'Александра-Виктория', 'Апполинарьевна-Оглы', '9-101', 1223119, '9', '1'))"_s));
    // Charges the service with the longest name in Sprav_Services, so the widest service cell is
    // laid out as well.
    QVERIFY(m_t->exec(uR"(INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2, ServiceID, SummaService,
        SummaServiceWOBenefit) SELECT 101, 101, 101, ServiceID, 100, 100
        FROM Sprav_Services ORDER BY length(ServiceName) DESC LIMIT 1)"_s));
    Acts::Heading heading = Heading;
    heading.organisationName = organisation;
    QString error;
    Report::PrepareOptions options;
    options.today = QDate(2026, 12, 10);
    // The act per flat carries long addresses and service names, the persons list the long payer
    // name.
    for (const Kind kind : {Kind::HousesFlatsServices, Kind::PayersWithPersons}) {
        const Report::Prepared report =
            *Acts::prepareReport(m_t->db(), kind, heading, &error, options);
        for (const Report::Page& page : report.pages) {
            for (const Report::PlacedText& text : page.texts) {
                // Names and addresses of any length print at a size one can read; the page
                // number and the like may stay small.
                if (text.band == Report::BandKind::PageFooter)
                    continue;
                QVERIFY2(text.font.pointSize >= Report::ReadablePointSize,
                         qPrintable(text.name + u' ' + QString::number(text.font.pointSize)));
                // Every wrapped line must fit into the cell less its padding above and below; 0.05
                // absorbs rounding of the line heights.
                QVERIFY2(text.lines.size() * text.lineHeight <=
                             text.rect.height() - 2 * Report::TextPaddingY + 0.05,
                         qPrintable(text.name));
            }
        }
        const Report::Page& page = report.pages.first();
        QCOMPARE(page.find(u"Dez_Memo")->lines.join(u' '), u"Организация: "_s + organisation);
        // The month line stands below the organisation even when that wraps; 0.01 allows for
        // rounding.
        QVERIFY(page.find(u"Mes_Memo")->rect.top() >= page.find(u"Dez_Memo")->rect.bottom() - 0.01);
        if (kind == Kind::PayersWithPersons) {
            // The name on two lines pushes its address down.
            const Report::PlacedText* name = nullptr;
            for (const Report::PlacedText* candidate : page.findAll(u"Name_Memo")) {
                if (candidate->text().startsWith(u"Константинопольская"_s))
                    name = candidate;
            }
            QVERIFY(name);
            QCOMPARE(
                name->lines.join(u' '),
                u"Константинопольская-Водопьянова-Ли Александра-Виктория Апполинарьевна-Оглы"_s);
            bool below = false;
            // The address is matched by its text, since several Address_Memo items stand on the
            // page.
            for (const Report::PlacedText* address : page.findAll(u"Address_Memo")) {
                if (address->text() == u"ул. Мичурина д. 9, кв. 1"_s)
                    below = address->rect.top() >= name->rect.bottom() - 0.01;
            }
            QVERIFY(below);
        }
    }
}

void TestActs::windows_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    // The buttons array is indexed by the kind's value, one button per kind from 0 up to
    // PayersWithPersons in the order of Kind.
    for (int kind = 0; kind <= int(Kind::PayersWithPersons); ++kind) {
        static const char* const buttons[] = {"Services_BitBtn",          "HousesServices_BBtn",
                                              "HousesFlatsServices_BBtn", "File_BitBtn",
                                              "SpisokPotreb_BitBtn",      "SpisokPotrebS_BitBtn"};
        QTest::newRow(buttons[kind])
            << QString::fromLatin1(buttons[kind]) << Acts::title(Kind(kind));
    }
}

void TestActs::windows()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    FakeDialogs dialogs;
    // Buttons whose names start with Spisok belong to the payer-list form, the others to the acts
    // form.
    const auto window = [&](const Acts::Heading& heading) -> std::unique_ptr<QDialog> {
        if (button.startsWith(u"Spisok"))
            return std::make_unique<TPrintSpisok_Form>(m_t->db(), heading);
        return std::make_unique<TActs_Form>(m_t->db(), heading);
    };
    // Without an organisation nothing is prepared.
    Acts::Heading none = Heading;
    // A null dezId is taken as no organisation, which must bring the error and no preview.
    none.dezId = QVariant();
    std::unique_ptr<QDialog> refusing = window(none);
    refusing->findChild<QPushButton*>(button)->click();
    QCOMPARE(dialogs.texts(FakeDialogs::Kind::Error), QStringList{u"Не указана организация."_s});

    dialogs.clear();
    std::unique_ptr<QDialog> form = window(Heading);
    form->show();
    QString shown;
    // The callback runs when the preview opens modally, records the title of its report and
    // rejects it so the test goes on.
    whenModal<TPreview_Form>([&](TPreview_Form* preview) {
        shown = preview->report().title;
        preview->reject();
    });
    form->findChild<QPushButton*>(button)->click();
    QCOMPARE(shown, title);
    QVERIFY(dialogs.messages.isEmpty());
    // The button must be usable again once the preview has closed.
    QVERIFY(form->findChild<QPushButton*>(button)->isEnabled());
}

QTEST_MAIN(TestActs)
#include "tst_acts.moc"
