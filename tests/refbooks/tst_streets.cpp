/*
 * Drives the street form TSpravStreet_Form against a fresh test database for each test. Rows with
 * Opt = 0 are listed in StreetAll_DBG, and Insert sets Opt to 1 for the marked rows, which moves
 * them to Street_DBG. Delete and DeleteAll set Opt back to 0 once FakeDialogs answers their
 * question. The checks cover both grids, the count labels and Opt in Sprav_Streets. The helpers
 * reach controls only by object name, so a renamed control stops the run in child.
 */
#include "DataGrid.h"
#include "FakeDialogs.h"
#include "KeyTyping.h"
#include "RecordSetModel.h"
#include "SpravStreet.h"
#include "StreetSelection.h"
#include "TestDatabase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// Qt Test calls init before and cleanup after every test slot, so each test starts from its own
// database and dialog fake.
class TestStreets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void searchFindsAnyPartLiterally_data();
    void searchFindsAnyPartLiterally();
    void movingRightKeepsTheSearch();
    void selectAllServesTheWholeResult();
    void movingBackAndClearing();

private:
    // Searches all of the form's descendants by object name. A missing name ends the whole run
    // with qFatal, because every later step would dereference a null pointer.
    template <typename T> T* child(const char* name)
    {
        T* widget = m_form->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QStringList names(const char* grid);
    void search(const QString& text);

    // Declared before the form, which is built on this database's connection.
    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<FakeDialogs> m_dialogs;
    // Built by each test rather than in init, so a test can change Sprav_Streets before the form
    // first loads it.
    std::unique_ptr<TSpravStreet_Form> m_form;
};

void TestStreets::init()
{
    m_t = std::make_unique<TestDatabase>();
    // When the database cannot be set up, init fails with the database's own error text.
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
    m_dialogs = std::make_unique<FakeDialogs>();
}

void TestStreets::cleanup()
{
    // The form is destroyed first because it was built on m_t->db(); the database goes last.
    m_form.reset();
    m_dialogs.reset();
    m_t.reset();
}

QStringList TestStreets::names(const char* grid)
{
    // Reads the grid's record set in record-set order, not the view's, so callers that ignore
    // order must sort.
    const RecordSet& rows = child<DataGrid>(grid)->recordModel()->recordSet();
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, u"StreetName").toString();
    return out;
}

void TestStreets::search(const QString& text)
{
    auto* box = child<QLineEdit>("Search_E");
    // Clearing first keeps the previous search text from being extended.
    box->clear();
    // Typed key by key, so the box's input filter applies as it would for an operator.
    typeText(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

void TestStreets::searchFindsAnyPartLiterally_data()
{
    // Each row pairs the text put into the search box with the sorted names the unserved grid must
    // show.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found"); // unserved streets, by name

    QTest::newRow("inside the name")
        << u"Ленин"_s
        << QStringList{u"пл. Ленина"_s, u"пр-кт Ленина"_s, u"пр-кт Ленинский"_s,
                       u"ул. Ленинградская"_s, u"ш. Ленинградское"_s};
    QTest::newRow("either letter case") << u"ЛЕНИНСКИЙ"_s << QStringList{u"пр-кт Ленинский"_s};
    QTest::newRow("lower case") << u"ленинский"_s << QStringList{u"пр-кт Ленинский"_s};
    // The leading and trailing blanks are dropped before matching.
    QTest::newRow("blanks around ignored")
        << u"  Ленинский "_s << QStringList{u"пр-кт Ленинский"_s};
    // A typed "_" or "%" stands for itself, not for any text.
    QTest::newRow("underscore") << u"1_я"_s << QStringList{u"ул. 1_я Опытная"_s};
    // No street name holds a literal percent sign, so a non-empty result would mean "%" matched
    // any text.
    QTest::newRow("percent") << u"1%"_s << QStringList();
}

void TestStreets::searchFindsAnyPartLiterally()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    // Added before the form is built, so the first count label already includes it.
    QVERIFY(m_t->exec(u"INSERT INTO Sprav_Streets (StreetID, StreetID_BTI, StreetName, Opt) "
                      "VALUES (9001, 9001, 'ул. 1_я Опытная', 0)"_s));
    m_form = std::make_unique<TSpravStreet_Form>(m_t->db());
    QCOMPARE(child<QLabel>("StreetAll_Label")->text(),
             m_t->scalar(u"SELECT COUNT(*) FROM Sprav_Streets WHERE Opt = 0"_s).toString());
    // The box's filter refuses "%" and "_"; the pattern must still never read them as
    // wildcards, so they are put into the box directly.
    auto* box = child<QLineEdit>("Search_E");
    box->setText(typed);
    // The search runs from the button here, not from Return.
    child<QToolButton>("Search_BBtn")->click();
    QStringList shown = names("StreetAll_DBG");
    shown.sort();
    QCOMPARE(shown, found);
    // The count label follows the search result, not the whole table.
    QCOMPARE(child<QLabel>("StreetAll_Label")->text(), QString::number(found.size()));
    // Worked pattern: "a%b_c\" becomes "%a\%b\_c\\%". The outer "%" matches any part, and "%", "_"
    // and the backslash each get a backslash before them so LIKE reads them literally.
    QCOMPARE(RefBooks::streetSearchPattern(u"a%b_c\\"_s), u"%a\\%b\\_c\\\\%"_s);
}

void TestStreets::movingRightKeepsTheSearch()
{
    m_form = std::make_unique<TSpravStreet_Form>(m_t->db());
    search(u"Ленин"_s);
    QCOMPARE(names("StreetAll_DBG").size(), 5);
    // Makes the row current so the double-click acts on it.
    QVERIFY(child<DataGrid>("StreetAll_DBG")->locate({288})); // пр-кт Ленинский
    // The double-click marks the current row, giving one marked row and enabling Insert.
    m_form->StreetAll_DBGDblClick();
    QCOMPARE(m_form->markedCount(), 1);
    QVERIFY(child<QToolButton>("Insert_BBtn")->isEnabled());
    // Kept so the served label can be checked to grow by exactly one.
    const int served = child<QLabel>("Street_Label")->text().toInt();
    child<QToolButton>("Insert_BBtn")->click();
    QCOMPARE(m_t->scalar(u"SELECT Opt FROM Sprav_Streets WHERE StreetID = 288"_s).toInt(), 1);
    // Still the streets matching "Ленин", less the one served, and none marked.
    QCOMPARE(names("StreetAll_DBG"), (QStringList{u"пл. Ленина"_s, u"пр-кт Ленина"_s,
                                                  u"ул. Ленинградская"_s, u"ш. Ленинградское"_s}));
    QCOMPARE(m_form->markedCount(), 0);
    // With nothing marked, Insert is disabled.
    QVERIFY(!child<QToolButton>("Insert_BBtn")->isEnabled());
    QCOMPARE(child<QLabel>("Street_Label")->text().toInt(), served + 1);
    QVERIFY(names("Street_DBG").contains(u"пр-кт Ленинский"_s));
}

void TestStreets::selectAllServesTheWholeResult()
{
    m_form = std::make_unique<TSpravStreet_Form>(m_t->db());
    search(u"Ленинград"_s);
    child<QPushButton>("SelectAll_BBtn")->click();
    // "Ленинград" matches two unserved streets, and SelectAll marks both.
    QCOMPARE(m_form->markedCount(), 2);
    child<QPushButton>("UnselectAll_BBtn")->click();
    QCOMPARE(m_form->markedCount(), 0);
    QVERIFY(!child<QToolButton>("Insert_BBtn")->isEnabled());
    child<QPushButton>("SelectAll_BBtn")->click();
    child<QToolButton>("Insert_BBtn")->click();
    // Both rows moved, so the filtered list is empty while the search stays in force.
    QVERIFY(names("StreetAll_DBG").isEmpty());
    QCOMPARE(
        m_t->scalar(
               u"SELECT COUNT(*) FROM Sprav_Streets WHERE StreetName LIKE '%Ленинград%' AND Opt = 1"_s)
            .toInt(),
        2);
    // Streets outside the search are untouched.
    QCOMPARE(m_t->scalar(u"SELECT Opt FROM Sprav_Streets WHERE StreetID = 283"_s).toInt(), 0);
    // A street without a BTI code can be served like any other.
    QVERIFY(m_t->exec(u"INSERT INTO Sprav_Streets (StreetID, StreetID_BTI, StreetName, Opt) "
                      "VALUES (9002, NULL, 'туп. Безымянный', 0)"_s));
    search(u"Безымянный"_s);
    QVERIFY(child<DataGrid>("StreetAll_DBG")->locate({9002}));
    // Space marks the current row, so Insert has exactly this one street to move.
    QTest::keyClick(child<DataGrid>("StreetAll_DBG"), Qt::Key_Space);
    child<QToolButton>("Insert_BBtn")->click();
    QCOMPARE(m_t->scalar(u"SELECT Opt FROM Sprav_Streets WHERE StreetID = 9002"_s).toInt(), 1);
}

void TestStreets::movingBackAndClearing()
{
    m_form = std::make_unique<TSpravStreet_Form>(m_t->db());
    QVERIFY(child<DataGrid>("Street_DBG")->locate({192})); // ул. Ленина, served
    // The first answer is No, so StreetID 192 must keep Opt = 1.
    m_dialogs->answers << false;
    child<QToolButton>("Delete_BBtn")->click();
    QCOMPARE(m_t->scalar(u"SELECT Opt FROM Sprav_Streets WHERE StreetID = 192"_s).toInt(), 1);
    // The second answer is Yes, so the street goes back to Opt = 0 and reappears in the unserved
    // grid.
    m_dialogs->answers << true;
    child<QToolButton>("Delete_BBtn")->click();
    QCOMPARE(m_t->scalar(u"SELECT Opt FROM Sprav_Streets WHERE StreetID = 192"_s).toInt(), 0);
    QVERIFY(names("StreetAll_DBG").contains(u"ул. Ленина"_s));
    QCOMPARE(
        m_dialogs->texts(FakeDialogs::Kind::Question).first(),
        u"Будет удалена запись из справочника улиц, обслуживаемых организацией.\r\nВы уверены?"_s);

    // Reset so that the questions checked below come only from DeleteAll.
    m_dialogs->clear();
    m_dialogs->answers << true;
    child<QPushButton>("DeleteAll_BBtn")->click();
    QCOMPARE(
        m_dialogs->texts(FakeDialogs::Kind::Question),
        QStringList{
            u"Будут удалены все записи из справочника улиц, обслуживаемых организацией.\r\nВы уверены?"_s});
    // One stray Enter must not clear the book.
    QCOMPARE(m_dialogs->questionDefaults, QList<Dialogs::Button>{Dialogs::Button::No});
    QCOMPARE(m_t->scalar(u"SELECT COUNT(*) FROM Sprav_Streets WHERE Opt = 1"_s).toInt(), 0);
    // With no served street left, the label reads 0 and both removal buttons are disabled.
    QCOMPARE(child<QLabel>("Street_Label")->text(), u"0"_s);
    QVERIFY(!child<QToolButton>("Delete_BBtn")->isEnabled());
    QVERIFY(!child<QPushButton>("DeleteAll_BBtn")->isEnabled());
    QCOMPARE(child<QLabel>("StreetAll_Label")->text(), u"240"_s);
}

// Creates the application object that the widget forms need. The moc include below is needed
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestStreets)
#include "tst_streets.moc"
