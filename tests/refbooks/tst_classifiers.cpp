/*
 * Checks the kinship-term book and three read-only classifier windows against a new test database,
 * built in init and dropped in cleanup for every test. Rule tests call RelationBook directly. They
 * compare its outcome and message, and then the whole book as read back by the AllTerms query.
 * Window tests build forms through createWindow or openTerms and press their tool buttons with
 * click. Every message box goes to FakeDialogs, which records its text. A modal editor is reached
 * through whenEditorOpens, which arms a polling timer before the command that opens the editor and
 * sets m_editorSeen once the editor has appeared.
 */
#include "DataGrid.h"
#include "FakeDialogs.h"
#include "KeyTyping.h"
#include "Query.h"
#include "RecordSetModel.h"
#include "RelationBook.h"
#include "SpravMO.h"
#include "SpravRelation.h"
#include "SpravRelationEdit.h"
#include "SpravTypeOccupancy.h"
#include "SpravTypeOwn.h"
#include "TestDatabase.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using RefBooks::RelationBook;
using Outcome = RelationBook::Result::Outcome;

namespace {

// Exact texts the book and its editor report. They are compared with RelationBook results and with
// what FakeDialogs recorded, so any change in wording fails the tests.
const QString Empty = u"Нельзя внести в справочник пустую запись."_s;
const QString TooLong = u"Нельзя внести в справочник запись более 30 знаков."_s;
const QString Present = u"Такая запись уже есть в справочнике."_s;
const QString WriteFailed = u"Ошибка записи данных."_s;
const QString DeleteFailed = u"Ошибка удаления записи."_s;
const QString Saved = u"Данные сохранены в справочнике."_s;
const QString RussianOnly = u"Допускается ввод только русских символов."_s;

/// Every kinship term as "id|name" in key order: the whole book, to see that nothing changed.
const QString AllTerms = u"SELECT group_concat(RelationID || '|' || RelationName, ';') FROM "
                         "(SELECT * FROM Sprav_Relation ORDER BY RelationID)"_s;

/// A trigger that makes the database refuse every `operation` on the kinship terms.
QString refuse(const QString& operation)
{
    // The %1 fills both the trigger name and the event, so refuse(u"DELETE"_s) makes refuse_DELETE
    // fire before each DELETE. RAISE(ABORT) fails that statement, which lets a test produce a
    // write failure while the database stays usable. A test creates at most one trigger per
    // operation, because a second one would clash on the name.
    return u"CREATE TRIGGER refuse_%1 BEFORE %1 ON Sprav_Relation "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s.arg(operation);
}

/// The grid's rows as "code|name" (or just the name for a one-column grid).
QStringList gridRows(const DataGrid* grid)
{
    // Reads the grid's model rather than the database, so the rows come in the order the grid
    // holds them, including after a click on a column title.
    const RecordSetModel* model = grid->recordModel();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        // A two-column row with code 5 and name X becomes "5|X", the same form readOnlyLists
        // builds from its query. A one-column grid gives just the name.
        rows << cells.join(u'|');
    }
    return rows;
}

void clickTitle(DataGrid* grid, int column)
{
    // The click lands 5 pixels inside the left edge of the section, at half the header's height,
    // so it hits the title rather than the border between two sections.
    QHeaderView* header = grid->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

} // namespace

// Qt Test runs init before and cleanup after every test function and every data row, so each case
// starts with a new database, new fake dialogs and no form.
class TestClassifiers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void saveChecks_data();
    void saveChecks();
    void writeFailures_data();
    void writeFailures();
    void remove();

    void readOnlyLists_data();
    void readOnlyLists();
    void windowsFixedAndWhole_data();
    void windowsFixedAndWhole();

    void termsInNameOrder();
    void emptyList();
    void editRenamesCurrentTerm();
    void addKeepsPosition();
    void closingEditorDropsText();
    void deleteAsks_data();
    void deleteAsks();
    void editorTyping();

private:
    std::unique_ptr<QDialog> createWindow(const QString& className);
    /// The shown list of kinship terms, standing on the term with key `relationId`.
    void openTerms(int relationId = 0);
    /// Runs `act` on the term editor as soon as a command opens it; an editor `act` leaves
    /// open is closed, so that a failed check does not hang the test.
    void whenEditorOpens(std::function<void(QDialog*)> act);
    // Finds the tool button by object name. A name the form lacks gives a null pointer, so names
    // here must match the form's.
    void click(const char* button)
    {
        m_form->findChild<QToolButton*>(QString::fromLatin1(button))->click();
    }
    // Looked up on each call, so it always follows the m_form that openTerms last built.
    DataGrid* terms() const { return m_form->findChild<DataGrid*>(u"Relation_RxDBG"_s); }
    int currentTermId() const
    {
        // The key of the grid's current record. Tests use it to see whether the list stayed on a
        // term after it was read again.
        const RecordSet& rows = terms()->recordModel()->recordSet();
        return rows.value(rows.currentRow(), u"RelationID"_s).toInt();
    }
    // A snapshot of the whole book as one string. Comparing one snapshot taken before an action
    // with one taken after it proves the action changed no row.
    QString book() { return m_t->scalar(AllTerms).toString(); }

    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<QDialog> m_form;
    // Set only by the polling timer in whenEditorOpens. Tests check it after the command, so an
    // editor that never opened fails the test instead of skipping its checks.
    bool m_editorSeen = false;
};

void TestClassifiers::init()
{
    // A failed QVERIFY2 in init fails the current test and reports the database's error text.
    m_dialogs = std::make_unique<FakeDialogs>();
    m_t = std::make_unique<TestDatabase>();
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
    // Reset here so that an editor seen in one test cannot satisfy the check in the next.
    m_editorSeen = false;
}

void TestClassifiers::cleanup()
{
    // The form is dropped first because it was built on m_t's database. The database goes next,
    // and the fake dialogs go last, after everything that could show a message.
    m_form.reset();
    m_t.reset();
    m_dialogs.reset();
}

// --- Rules of the kinship terms ----------------------------------------------------------

void TestClassifiers::saveChecks_data()
{
    // A relationId of 0 asks save to add a new term. Any other value asks it to rename the term
    // with that key.
    QTest::addColumn<int>("relationId");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: saved
    // The name read back after a successful save. It is unused when a message is expected.
    QTest::addColumn<QString>("stored");

    // Thirty letters is the longest name accepted, so 31 letters is the shortest one refused as
    // TooLong.
    const QString letters30(30, u'а');
    QTest::newRow("30 letters") << 0 << letters30 << QString() << letters30;
    QTest::newRow("31 letters") << 0 << QString(31, u'а') << TooLong << QString();
    // Two blanks before and one after are trimmed before the length check: 33 characters are typed
    // and 30 are stored.
    QTest::newRow("blanks around do not count")
        << 0 << u"  "_s + letters30 + u" "_s << QString() << letters30;
    QTest::newRow("empty") << 0 << QString() << Empty << QString();
    QTest::newRow("blanks only") << 0 << u"   "_s << Empty << QString();
    // Trimming comes before the length check, so 40 blanks trim to nothing and give Empty rather
    // than TooLong.
    QTest::newRow("many blanks are empty, not long")
        << 0 << QString(40, u' ') << Empty << QString();
    QTest::newRow("present") << 0 << u"Сын"_s << Present << QString();
    QTest::newRow("present once trimmed") << 0 << u" Сын  "_s << Present << QString();
    // Term 4 holds "Сын", as the delete question in deleteAsks shows. Saving it under the same
    // name is refused as Present.
    QTest::newRow("unchanged in edit mode") << 4 << u"Сын"_s << Present << QString();
    QTest::newRow("another term's name in edit mode") << 4 << u"Дочь"_s << Present << QString();
    // 3 + 26 + 2 gives 31 characters. Inner blanks are kept because trimming only removes outer
    // ones, so the name is TooLong.
    QTest::newRow("blanks inside count")
        << 0 << u"Сын"_s + QString(26, u' ') + u"ок"_s << TooLong << QString();
    // " Сынок " trims to five letters and replaces the name of term 4.
    QTest::newRow("renamed, trimmed") << 4 << u" Сынок "_s << QString() << u"Сынок"_s;
    // Terms are unique as the operator reads them: letter case does not make another term.
    QTest::newRow("small letters are the same term") << 0 << u"сын"_s << Present << QString();
    QTest::newRow("capitals are the same term") << 0 << u"СЫН"_s << Present << QString();
    QTest::newRow("another term's name in other case in edit mode")
        << 4 << u"дочь"_s << Present << QString();
    QTest::newRow("a term may change its letter case") << 4 << u"СЫН"_s << QString() << u"СЫН"_s;
    // Ё and Е are different letters here, so this name counts as new and is stored.
    QTest::newRow("Ё is not Е") << 0 << u"Свёкор"_s << QString() << u"Свёкор"_s;
}

void TestClassifiers::saveChecks()
{
    QFETCH(int, relationId);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, stored);

    // Both snapshots are taken before save, so the checks below can tell what the save changed.
    const QString before = book();
    const int count = m_t->scalar(u"SELECT count(*) FROM Sprav_Relation"_s).toInt();
    const RelationBook::Result result = RelationBook(m_t->db()).save(relationId, typed);
    QCOMPARE(result.message, message);
    // A refused save reports Refused and leaves the whole book exactly as it was.
    if (!message.isEmpty()) {
        QCOMPARE(result.outcome, Outcome::Refused);
        QCOMPARE(book(), before);
        return;
    }
    QCOMPARE(result.outcome, Outcome::Done);
    // Adding grows the row count by one. Renaming keeps the count the same.
    QCOMPARE(m_t->scalar(u"SELECT count(*) FROM Sprav_Relation"_s).toInt(),
             relationId == 0 ? count + 1 : count);
    // For an add, the new row is found as the one with the largest RelationID. This relies on a
    // new term getting a key above every existing one.
    const QString saved =
        relationId == 0
            ? u"SELECT RelationName FROM Sprav_Relation "
              "WHERE RelationID = (SELECT max(RelationID) FROM Sprav_Relation)"_s
            : u"SELECT RelationName FROM Sprav_Relation WHERE RelationID = %1"_s.arg(relationId);
    QCOMPARE(m_t->scalar(saved).toString(), stored);
}

void TestClassifiers::writeFailures_data()
{
    // An empty trigger means no trigger is created for that row.
    QTest::addColumn<int>("relationId");
    QTest::addColumn<QString>("trigger");

    QTest::newRow("insert refused") << 0 << refuse(u"INSERT"_s);
    QTest::newRow("update refused") << 4 << refuse(u"UPDATE"_s);
    // A rename that changes no row must not be told to the operator as saved.
    QTest::newRow("renamed term is gone") << 999 << QString();
}

void TestClassifiers::writeFailures()
{
    QFETCH(int, relationId);
    QFETCH(QString, trigger);

    // The 999 row sets no trigger. Its UPDATE runs without error but matches no row, and the book
    // must still report Failed.
    if (!trigger.isEmpty())
        QVERIFY(m_t->exec(trigger));
    const QString before = book();
    const RelationBook::Result result = RelationBook(m_t->db()).save(relationId, u"Шурин"_s);
    // Failed differs from Refused. It carries WriteFailed together with a non-empty detail, and
    // the book is left unchanged.
    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(result.message, WriteFailed);
    QVERIFY(!result.detail.isEmpty());
    QCOMPARE(book(), before);
}

void TestClassifiers::remove()
{
    RelationBook relations(m_t->db());
    const QString countOf = u"SELECT count(*) FROM Sprav_Relation WHERE RelationID = %1"_s;
    // After term 4 is removed, 33 rows are left, so the seeded book holds 34.
    QVERIFY(relations.remove(4).done());
    QCOMPARE(m_t->scalar(countOf.arg(4)).toInt(), 0);
    QCOMPARE(m_t->scalar(u"SELECT count(*) FROM Sprav_Relation"_s).toInt(), 33);

    const QString before = book();
    // Removing a key that no longer exists still reports done and changes nothing.
    QVERIFY(relations.remove(4).done());
    QCOMPARE(book(), before);

    // With deletes refused, removing term 5 reports Failed with DeleteFailed, and the term stays.
    QVERIFY(m_t->exec(refuse(u"DELETE"_s)));
    const RelationBook::Result refused = relations.remove(5);
    QCOMPARE(refused.outcome, Outcome::Failed);
    QCOMPARE(refused.message, DeleteFailed);
    QCOMPARE(m_t->scalar(countOf.arg(5)).toInt(), 1);
}

// --- The read-only classifiers -----------------------------------------------------------

std::unique_ptr<QDialog> TestClassifiers::createWindow(const QString& className)
{
    Database& db = m_t->db();
    // Maps each class name from the data rows to its constructor, building every window on the
    // test database.
    if (className == u"TSpravTypeOwn_Form")
        return std::make_unique<TSpravTypeOwn_Form>(db);
    if (className == u"TSpravTypeOccupancy_Form")
        return std::make_unique<TSpravTypeOccupancy_Form>(db);
    if (className == u"TSpravMO_Form")
        return std::make_unique<TSpravMO_Form>(db);
    if (className == u"TSpravRelation_Form")
        return std::make_unique<TSpravRelation_Form>(db);
    // The editor is built on term 31 with a preset name, so the window has a filled box while its
    // layout is measured.
    if (className == u"TSpravRelationEdit_Form")
        return std::make_unique<TSpravRelationEdit_Form>(db, 31, u"Двоюродная сестра"_s);
    // An unknown name stops the whole test run, so a misspelt data row cannot pass unnoticed.
    qFatal("no window %s", qPrintable(className));
}

void TestClassifiers::readOnlyLists_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    // Whether one click on the code title reverses the grid. In these rows only the
    // municipal-district grid does.
    QTest::addColumn<bool>("titleSorts");

    QTest::newRow("forms of ownership")
        << u"TSpravTypeOwn_Form"_s << u"Справочник форм собственности"_s
        << u"Формы собственности:"_s << u"SpravTypeOwn_DBG"_s << u"Sprav_TypeOwn"_s
        << u"TypeOwnID"_s << u"TypeOwnName"_s << false;
    QTest::newRow("types of occupancy")
        << u"TSpravTypeOccupancy_Form"_s << u"Справочник типов заселения"_s << u"Типы заселения:"_s
        << u"SpravTypeOccupancy_DBG"_s << u"Sprav_TypeOccupancy"_s << u"TypeOccupancyID"_s
        << u"TypeOccupancyName"_s << false;
    QTest::newRow("municipal districts")
        << u"TSpravMO_Form"_s << u"Справочник муниципальных округов"_s << u"Муниципальные округа:"_s
        << u"SpravMO_RxDBG"_s << u"Sprav_MO"_s << u"MOID"_s << u"MOName"_s << true;
}

void TestClassifiers::readOnlyLists()
{
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(QString, heading);
    QFETCH(QString, grid);
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(bool, titleSorts);

    // A row that would come first in name order and comes last in code order.
    QVERIFY(m_t->exec(u"INSERT INTO %1 (%2, %3) VALUES (900, 'Аааа')"_s.arg(table, key, name)));
    // Expected rows in code order, the order each grid shows when it opens. They include the row
    // with code 900 inserted just above.
    QStringList expected;
    {
        Query rows(m_t->db(), u"SELECT %2, %3 FROM %1 ORDER BY %2"_s.arg(table, key, name));
        QVERIFY(rows.exec());
        while (rows.next())
            expected << rows.value(0).toString() + u'|' + rows.value(1).toString();
    }
    // More than three rows, so that reversing them differs from the original order and moves the
    // row with code 900 to the front.
    QVERIFY(expected.size() > 3);

    m_form = createWindow(window);
    m_form->show();
    QCOMPARE(m_form->windowTitle(), caption);
    // The heading may sit on any label of the window, so every label is checked.
    bool headingShown = false;
    for (const QLabel* label : m_form->findChildren<QLabel*>())
        headingShown = headingShown || label->text() == heading;
    QVERIFY(headingShown);

    auto* list = m_form->findChild<DataGrid*>(grid);
    QVERIFY(list);
    const RecordSetModel* model = list->recordModel();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), u"Код"_s);
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), u"Наименование"_s);
    // Only the centre flag is tested, so other alignment flags may be set alongside it.
    QVERIFY(model->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
            Qt::AlignHCenter);
    QCOMPARE(gridRows(list), expected);
    // The grid is read-only in two ways: the view has no edit triggers, and the model does not
    // report name cells as editable.
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));

    clickTitle(list, 0);
    QStringList reversed(expected.rbegin(), expected.rend());
    // For a grid that sorts, one click on the code title puts code 900 first. The other grids keep
    // code order.
    QCOMPARE(gridRows(list), titleSorts ? reversed : expected);
    // Nothing in opening, reading or clicking may show a message.
    QVERIFY(m_dialogs->messages.isEmpty());
}

void TestClassifiers::windowsFixedAndWhole_data()
{
    QTest::addColumn<QString>("window");
    // All five windows go through createWindow, including the editor built on term 31.
    for (const char* name : {"TSpravTypeOwn_Form", "TSpravTypeOccupancy_Form", "TSpravMO_Form",
                             "TSpravRelation_Form", "TSpravRelationEdit_Form"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestClassifiers::windowsFixedAndWhole()
{
    QFETCH(QString, window);
    m_form = createWindow(window);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    // A laptop screen less the panel and the window's frame.
    QVERIFY2(m_form->width() <= 1260 && m_form->height() <= 600,
             qPrintable(u"%1x%2"_s.arg(m_form->width()).arg(m_form->height())));
    // Only direct children are checked. Each label and button must be at least as wide as its size
    // hint, or its text would be cut.
    for (const QWidget* w : m_form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w))
            QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
    }
    // Only windows with a grid go through this part. The editor has none and skips it.
    if (const DataGrid* grid = m_form->findChild<DataGrid*>()) {
        // Every name whole, and no horizontal scrolling in a list this narrow.
        const RecordSetModel* model = grid->recordModel();
        // The name is the last column both in a one-column grid and in a code-and-name grid.
        const int nameColumn = model->columnCount() - 1;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString text = model->index(r, nameColumn).data().toString();
            // Each name is measured in the grid's own font and must be narrower than the column
            // that shows it.
            QVERIFY2(grid->fontMetrics().horizontalAdvance(text) < grid->columnWidth(nameColumn),
                     qPrintable(text));
        }
        QVERIFY(!grid->horizontalScrollBar()->isVisible());
    }
}

// --- The book of kinship terms -----------------------------------------------------------

void TestClassifiers::openTerms(int relationId)
{
    // Opens the list on the test database. With relationId 0 the grid stays on the record it opens
    // on.
    m_form = std::make_unique<TSpravRelation_Form>(m_t->db());
    m_form->show();
    // locate returns false for a key the list lacks, which fails the calling test.
    if (relationId != 0)
        QVERIFY(terms()->locate({relationId}));
}

void TestClassifiers::whenEditorOpens(std::function<void(QDialog*)> act)
{
    // Polls: the editor exists only while the command runs it.
    auto* poll = new QTimer(m_form.get());
    // Every 5 ms the timer checks for the editor. It is parented to the form, so if the editor
    // never opens, the timer goes away with the form.
    poll->setInterval(5);
    // The callback captures act by value, because whenEditorOpens returns before the command runs
    // and before the timer fires.
    connect(poll, &QTimer::timeout, this, [this, poll, act] {
        // The button's command blocks in the editor's modal loop, and the timer fires inside that
        // loop. Each tick takes the active modal widget and does nothing until it is the term
        // editor.
        auto* editor = qobject_cast<TSpravRelationEdit_Form*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        // The timer is stopped before act runs, so act happens once even if it spins the event
        // loop and further ticks would otherwise arrive.
        poll->stop();
        poll->deleteLater();
        m_editorSeen = true;
        act(editor);
        // An editor that act left open is rejected, which ends the modal loop so the command and
        // the test can go on.
        if (editor->isVisible())
            editor->reject();
    });
    poll->start();
}

void TestClassifiers::termsInNameOrder()
{
    // 'Агент' sorts before every seeded name, so it must come first in the grid.
    QVERIFY(m_t->exec(u"INSERT INTO Sprav_Relation (RelationName) VALUES ('Агент')"_s));
    QStringList expected;
    {
        Query rows(m_t->db(), u"SELECT RelationName FROM Sprav_Relation ORDER BY RelationName"_s);
        QVERIFY(rows.exec());
        while (rows.next())
            expected << rows.value(0).toString();
    }
    openTerms();
    QCOMPARE(gridRows(terms()), expected);
    QCOMPARE(expected.first(), u"Агент"_s);
    QCOMPARE(terms()->recordModel()->headerData(0, Qt::Horizontal).toString(),
             u"Родственные отношения"_s);
    // This checks the default alignment of the header titles, not of the cells.
    QVERIFY(terms()->horizontalHeader()->defaultAlignment() & Qt::AlignHCenter);
    QCOMPARE(m_form->findChild<QToolButton*>(u"Add_BBtn"_s)->toolTip(), u"Добавить"_s);
    QCOMPARE(m_form->findChild<QToolButton*>(u"Edit_BBtn"_s)->toolTip(), u"Изменить"_s);
    QCOMPARE(m_form->findChild<QToolButton*>(u"Delete_BBtn"_s)->toolTip(), u"Удалить"_s);

    // One click on the only title reverses the name order.
    clickTitle(terms(), 0);
    QCOMPARE(gridRows(terms()), QStringList(expected.rbegin(), expected.rend()));
}

void TestClassifiers::emptyList()
{
    // Every term is deleted, so the list opens with nothing in it.
    QVERIFY(m_t->exec(u"DELETE FROM Sprav_Relation"_s));
    openTerms();
    // Delete on an empty list asks nothing and reports nothing.
    click("Delete_BBtn");
    QVERIFY(m_dialogs->messages.isEmpty());

    // Edit on an empty list adds: a rename of key 0 would change no row and fail.
    whenEditorOpens([](QDialog* editor) {
        auto* box = editor->findChild<QLineEdit*>(u"Relation_E"_s);
        QCOMPARE(box->text(), QString());
        typeText(box, u"Сын"_s);
        editor->findChild<QPushButton*>(u"Save_BBtn"_s)->click();
    });
    click("Edit_BBtn");
    QVERIFY(m_editorSeen);
    // section(u'|', 1) drops the key from the single "id|name" entry, leaving only the stored
    // name.
    QCOMPARE(book().section(u'|', 1), u"Сын"_s);
    // Exactly one notice, the saved message, and nothing else.
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice), QStringList{Saved});
    QCOMPARE(gridRows(terms()), QStringList{u"Сын"_s});
}

void TestClassifiers::editRenamesCurrentTerm()
{
    openTerms(4);
    // The first Save keeps "Сын" unchanged and is refused as Present while the editor stays open.
    // Typing "ок" then makes "Сынок", which saves.
    whenEditorOpens([](QDialog* editor) {
        auto* box = editor->findChild<QLineEdit*>(u"Relation_E"_s);
        QCOMPARE(box->text(), u"Сын"_s);
        auto* save = editor->findChild<QPushButton*>(u"Save_BBtn"_s);
        save->click();
        QVERIFY(editor->isVisible());
        typeText(box, u"ок"_s);
        save->click();
    });
    click("Edit_BBtn");
    QVERIFY(m_editorSeen);
    QCOMPARE(
        m_t->scalar(u"SELECT RelationName FROM Sprav_Relation WHERE RelationID = 4"_s).toString(),
        u"Сынок"_s);
    // The refused first Save leaves exactly one error, and the second Save leaves exactly one
    // notice.
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList{Present});
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice), QStringList{Saved});
    QVERIFY(gridRows(terms()).contains(u"Сынок"_s));
    // After the list is read again it still stands on term 4, the term that was renamed.
    QCOMPARE(currentTermId(), 4);
}

void TestClassifiers::addKeepsPosition()
{
    openTerms(4);
    // The count is taken before adding, so the new term must raise it by exactly one.
    const int rows = terms()->recordCount();
    whenEditorOpens([](QDialog* editor) {
        auto* box = editor->findChild<QLineEdit*>(u"Relation_E"_s);
        // Add opens the editor with an empty box, even though the list stands on term 4.
        QCOMPARE(box->text(), QString());
        typeText(box, u"Шурин"_s);
        editor->findChild<QPushButton*>(u"Save_BBtn"_s)->click();
    });
    click("Add_BBtn");
    QVERIFY(m_editorSeen);
    QCOMPARE(
        m_t->scalar(u"SELECT count(*) FROM Sprav_Relation WHERE RelationName = 'Шурин'"_s).toInt(),
        1);
    QCOMPARE(terms()->recordCount(), rows + 1);
    // The new term is shown, but the current record stays on term 4 and does not jump to the new
    // row.
    QCOMPARE(currentTermId(), 4);
}

void TestClassifiers::closingEditorDropsText()
{
    openTerms(4);
    const QString before = book();
    whenEditorOpens([](QDialog* editor) {
        // The typed text is discarded when the editor is rejected, so no save happens and no
        // message is shown.
        typeText(editor->findChild<QLineEdit*>(u"Relation_E"_s), u"ок"_s);
        editor->reject();
    });
    click("Edit_BBtn");
    QVERIFY(m_editorSeen);
    QCOMPARE(book(), before);
    QVERIFY(m_dialogs->messages.isEmpty());
}

void TestClassifiers::deleteAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("refused");
    // gone is the expected result: deleted only when the answer is yes and no trigger refuses.
    QTest::addColumn<bool>("gone");

    QTest::newRow("Yes deletes") << true << false << true;
    QTest::newRow("No keeps") << false << false << false;
    QTest::newRow("refused delete is told") << true << true << false;
}

void TestClassifiers::deleteAsks()
{
    QFETCH(bool, yes);
    QFETCH(bool, refused);
    QFETCH(bool, gone);

    if (refused)
        QVERIFY(m_t->exec(refuse(u"DELETE"_s)));
    openTerms(4);
    const int rows = terms()->recordCount();
    // Whatever the answer, the list is read again: a term added meanwhile shows.
    QVERIFY(m_t->exec(u"INSERT INTO Sprav_Relation (RelationName) VALUES ('Шурин')"_s));
    // The queued answer is used by the confirmation question. true stands for Yes.
    m_dialogs->answers = {yes};
    click("Delete_BBtn");

    QCOMPARE(
        m_dialogs->texts(FakeDialogs::Kind::Question),
        QStringList{u"Вы действительно хотите удалить запись:\r\n\"Сын\"\r\nиз справочника?"_s});
    // The question is asked with No as its default button.
    QCOMPARE(m_dialogs->questionDefaults, QList<Dialogs::Button>{Dialogs::Button::No});
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error),
             refused ? QStringList{DeleteFailed} : QStringList());
    QCOMPARE(m_t->scalar(u"SELECT count(*) FROM Sprav_Relation WHERE RelationID = 4"_s).toInt(),
             gone ? 0 : 1);
    // The inserted 'Шурин' adds a row in every case. A delete that went through removes one.
    QCOMPARE(terms()->recordCount(), rows + 1 - (gone ? 1 : 0));
    QCOMPARE(gridRows(terms()).contains(u"Сын"_s), !gone);
}

void TestClassifiers::editorTyping()
{
    // Key 0 with an empty name opens the editor as it is for adding.
    TSpravRelationEdit_Form editor(m_t->db(), 0, QString());
    editor.show();
    auto* box = editor.findChild<QLineEdit*>(u"Relation_E"_s);
    auto* save = editor.findChild<QPushButton*>(u"Save_BBtn"_s);
    QCOMPARE(editor.windowTitle(), u"Редактирование справочника"_s);
    QCOMPARE(save->text(), u" Сохранить"_s);
    // Save is the default button, so Return in the box saves.
    QVERIFY(save->isDefault());

    // The '1' and the 'n' are each refused with a message, leaving "Шури " (four letters and a
    // blank) and two errors.
    typeText(box, u"Шу1ри n"_s);
    QCOMPARE(box->text(), u"Шури "_s);
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList(2, RussianOnly));
    // Clears what was recorded so far, so only the messages that follow are counted.
    m_dialogs->clear();

    // The box takes a term too long whole, for Save to name the fault.
    typeText(box, QString(26, u'н'));
    // 5 + 26 = 31 characters. The box accepts them, and the length is judged on Save.
    QCOMPARE(box->text().size(), 31);
    // Return triggers Save, which refuses with TooLong and keeps the editor open.
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(editor.isVisible());
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList{TooLong});

    // 30 once trimmed.
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Home);
    typeText(box, u" "_s);
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!editor.isVisible());
    // A successful save closes the editor as accepted.
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice), QStringList{Saved});
    // The stored name is the 30 characters "Шури " followed by 25 letters н, with the leading
    // blank gone.
    QCOMPARE(m_t->scalar(u"SELECT count(*) FROM Sprav_Relation WHERE RelationName = '%1'"_s.arg(
                             u"Шури "_s + QString(25, u'н')))
                 .toInt(),
             1);
}

QTEST_MAIN(TestClassifiers)
#include "tst_classifiers.moc"
