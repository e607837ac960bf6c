/*
 * Qt Test cases that drive the main window over a test database. For each case, init() creates
 * FakeDialogs, a TestDatabase and a started-up main window, inserts the three-table fixture and
 * reloads the lists. The cases press buttons, trigger menu actions or emit header signals, then
 * compare grid models, labels and database counts with what FakeDialogs recorded. Commands that
 * open modal windows block until those windows close, so the windows are handled from inside their
 * loops by timers polling the active modal widget (closeNextModal, runImport) or by whenModal.
 * cleanup() destroys the window before the database and the dialogs.
 */
#include "DataGrid.h"
#include "ErrorList.h"
#include "FakeDialogs.h"
#include "LookupComboBox.h"
#include "Main.h"
#include "ModalWindow.h"
#include "RecordSetModel.h"
#include "Replacement.h"
#include "Search.h"
#include "TestDatabase.h"
#include "Zamena.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace Qt::Literals::StringLiterals;

// Registers Dialogs::Answer so it can be a data column in
// unsavedChangesAreOfferedForSaving_data().
Q_DECLARE_METATYPE(Dialogs::Answer)

namespace {

// Three payers; the first has a charge of service 10 (several catalogue variants), a code
// missing from its classifier, and two persons.
const char16_t* const Fixture[] = {
    uR"(INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, Mes, ENumlsID, Numls, Name1, Name2, Name3,
        StreetID_BTI, HouseNum, FlatNum, SummaFull, TypeOwnID, TypeLockID, PplCntReg, SquareTotal,
        ColMesDebts)
        VALUES (1, 1, '2026-12-01', 1234567890, '100-1', 'Петров', 'Пётр', 'Петрович', NULL, '5', '12а',
                15075, 99, 1, 2, 5420, 15),
               (2, 2, '2026-12-01', NULL, '100-2', 'Андреева', 'Анна', NULL, NULL, '5', '9',
                NULL, 1, 0, 1, NULL, NULL),
               (3, 3, '2026-12-01', NULL, '100-3', 'Яковлев', 'Ян', 'Янович', NULL, '7', '1',
                NULL, 1, 0, 1, NULL, NULL))",
    uR"(INSERT INTO SvedNach_T2 (T1_ID, T2_ID, NumT2, ServiceID, Volume, Tariff, SummaService, TypeNachID)
        VALUES (1, 1, 1, 10, 1000, 7500, 7500, NULL), (1, 2, 2, 1, 54200, 1390, 7575, NULL),
               (2, 3, 3, 1, 30000, 1390, 4170, NULL))",
    uR"(INSERT INTO SvedPotrebRelations_T3 (T1_ID, T3_ID, NumT3, NumberPeople, Name1, Name2, BirthDate,
        Relation, TypeRegID)
        VALUES (1, 1, 1, 1, 'Петров', 'Пётр', '1970-03-09', 'Сам', 1),
               (1, 2, 2, 2, 'Петрова', 'Мария', '1972-11-30', 'Свояченица-2', 1),
               (2, 3, 3, 1, 'Андреева', 'Анна', NULL, NULL, 1))",
};

} // namespace

class TestMainLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void payerListColumns();
    void detailsFollowPayer();
    void chargeWithVariantsListedOnce();
    void sortByTitleClicks();
    void detailSortSurvivesPayerChange();
    void deletePayer();
    void deleteChargeResumsPayer();
    void deleteLastPersonCountsOne();
    void deleteAnsweredNoKeepsRow();
    void editPersonOffersMissingRelation();
    void newChargeWithoutPayersDoesNothing();
    void commandsOpenTheirEditors();
    void loadDemoStatement();
    void longListIsReadApart();
    void loadCancelledKeepsStatement_data();
    void loadCancelledKeepsStatement();
    void errorRowsOpenTheirRecords();
    void totalsWindowFollowsPayer();
    void menu();
    void searchWindowFindsInTheList();
    void bulkWorkShowsInTheListsAtOnce();
    void newFileWithEmptyListAsksNothing();
    void newFileAnsweredNoKeepsStatement();
    void saveWithoutOrganisation();
    void everyKindOfChangeCountsAsUnsaved_data();
    void everyKindOfChangeCountsAsUnsaved();
    void loadAndExportCountAsSaved();
    void unsavedChangesAreOfferedForSaving_data();
    void unsavedChangesAreOfferedForSaving();

private:
    /// Closes the next modal window when it opens, noting its class; the editors are
    /// modal, so a command that opens one would otherwise wait for the operator.
    void closeNextModal(QStringList* opened);
    /// Runs " Загрузить ..." answered Yes, with `work` done in the import window once it
    /// is open (the command lets window messages run before its window opens); the
    /// window is closed afterwards. False when the window never opened.
    bool runImport(const std::function<void(QWidget*)>& work);
    /// Names the three files in the import window: the demo statement's, or `persons`
    /// in place of its file III.
    static void nameFiles(QWidget* window, const QString& persons = {});
    // The RecordSetModel behind the named grid of the main window.
    RecordSetModel* model(const char* grid) const;
    DataGrid* grid(const char* name) const;
    QToolButton* button(const char* name) const;
    QStringList column(const char* grid, int column) const;
    // Makes the payer with that T1_ID current through the grid's locate(); false when the list has
    // no such key.
    bool moveToPayer(int t1Id) const { return grid("T1_DBG")->locate({t1Id}); }
    // The first value of the query as an int, so a COUNT or a single column gives its number.
    int count(const QString& sql) { return m_t->scalar(sql).toInt(); }

    // Reset explicitly in cleanup(), in reverse order of creation.
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<TMain_Form> m_form;
};

void TestMainLists::init()
{
    // Created before the window, so every question, error and notice the window shows during the
    // case is recorded here.
    m_dialogs = std::make_unique<FakeDialogs>();
    m_t = std::make_unique<TestDatabase>();
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
    m_form = std::make_unique<TMain_Form>(
        TMain_Form::Options{.greetingTickMs = 1, .workingDirectory = m_t->directory()});
    QSignalSpy started(m_form.get(), &TMain_Form::startUpFinished);
    m_form->show();
    QVERIFY(started.wait(10000));
    QVERIFY(m_form->isStartedUp());
    // Start-up empties the statement; the fixture is the statement of this run.
    for (const char16_t* sql : Fixture)
        QVERIFY(m_t->exec(QString::fromUtf16(sql)));
    // Without a reload the grids would still show the statement as start-up left it, with the
    // fixture missing.
    m_form->ReloadLists();
    m_form->RememberListPositions();
}

void TestMainLists::cleanup()
{
    // One Yes is queued before the window is destroyed, for any question its closing asks.
    if (m_form)
        m_dialogs->answers = {true};
    // The window goes first because it works on the database; the dialogs go last because the
    // window may still use them while closing.
    m_form.reset();
    m_t.reset();
    m_dialogs.reset();
}

void TestMainLists::closeNextModal(QStringList* opened)
{
    // Polls: a command may let window messages run before its window opens.
    auto* poll = new QTimer(this);
    // A 5 ms poll, parented to the test object. Because the timer fires inside the modal window's
    // own loop, it must be started before the command that opens the window.
    poll->setInterval(5);
    connect(poll, &QTimer::timeout, this, [poll, opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped at the first modal window, so each call notes exactly one class name.
            poll->stop();
            poll->deleteLater();
            *opened << QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    poll->start();
}

DataGrid* TestMainLists::grid(const char* name) const
{
    return m_form->findChild<DataGrid*>(QString::fromLatin1(name));
}

RecordSetModel* TestMainLists::model(const char* name) const
{
    return grid(name)->recordModel();
}

QToolButton* TestMainLists::button(const char* name) const
{
    return m_form->findChild<QToolButton*>(QString::fromLatin1(name));
}

QStringList TestMainLists::column(const char* name, int c) const
{
    // The display text of column `c` in every row, top to bottom, in the model's current sort.
    QStringList texts;
    RecordSetModel* m = model(name);
    for (int r = 0; r < m->rowCount(); ++r)
        texts << m->index(r, c).data().toString();
    return texts;
}

void TestMainLists::payerListColumns()
{
    RecordSetModel* payers = model("T1_DBG");
    // 27 columns; the first is the running number "№".
    QCOMPARE(payers->columnCount(), 27);
    QCOMPARE(payers->headerData(0, Qt::Horizontal).toString(), u"№"_s);
    QCOMPARE(payers->headerData(26, Qt::Horizontal).toString(),
             u"Код организации - владельца жилого фонда"_s);
    // The count label shows the fixture's three payers.
    QCOMPARE(m_form->findChild<QLabel*>(u"ColT1_Label"_s)->text(), u"3"_s);
    const int row = payers->rowOfKey({1});
    auto text = [&](int c) {
        return payers->index(row, c).data().toString();
    };
    QCOMPARE(text(1), u"Декабрь 2026 г."_s);
    QCOMPARE(text(2), u"1234567890"_s);
    // SummaFull 15075 is kept in hundredths and shown with two decimals and a comma: "150,75".
    QCOMPARE(text(12), u"150,75"_s);
    // TypeOwnID 99 is not in its book: the payer is listed, the name is empty.
    QCOMPARE(text(16), QString());
    // SquareTotal 5420 becomes "54,20".
    QCOMPARE(text(19), u"54,20"_s);
    // TypeLockID 1 is shown by its name from the lock book.
    QCOMPARE(text(21), u"Домофон"_s);
    // ColMesDebts 15 is shown in tenths: "1,5".
    QCOMPARE(text(23), u"1,5"_s);
    // FullName joins the three name parts with single spaces.
    QCOMPARE(payers->recordSet().value(row, u"FullName"_s).toString(), u"Петров Пётр Петрович"_s);
    // A missing part of the name makes the whole name missing, as the lists expect.
    QVERIFY(payers->recordSet().value(payers->rowOfKey({2}), u"FullName"_s).isNull());
}

void TestMainLists::detailsFollowPayer()
{
    // Payer 1 has two charges and two persons; birth dates are shown as dd.MM.yyyy.
    QVERIFY(moveToPayer(1));
    QCOMPARE(model("T2_DBG")->rowCount(), 2);
    QCOMPARE(model("T3_DBG")->rowCount(), 2);
    QCOMPARE(m_form->findChild<QLabel*>(u"ColT3_Label"_s)->text(), u"2"_s);
    QCOMPARE(column("T3_DBG", 6), (QStringList{u"09.03.1970"_s, u"30.11.1972"_s}));
    // Payer 3 has no details: both grids are empty and the label reads "0".
    QVERIFY(moveToPayer(3));
    QCOMPARE(model("T2_DBG")->rowCount(), 0);
    QCOMPARE(model("T3_DBG")->rowCount(), 0);
    QCOMPARE(m_form->findChild<QLabel*>(u"ColT2_Label"_s)->text(), u"0"_s);
    // The operator moving in the grid moves the details too.
    grid("T1_DBG")->setCurrentIndex(model("T1_DBG")->index(model("T1_DBG")->rowOfKey({2}), 0));
    QCOMPARE(model("T2_DBG")->rowCount(), 1);
}

void TestMainLists::chargeWithVariantsListedOnce()
{
    // Service 10 has several catalogue rows, yet the payer's one charge of it must appear once,
    // not once per variant.
    QVERIFY(count(u"SELECT count(*) FROM Sprav_Services WHERE ServiceID = 10"_s) >= 3);
    QVERIFY(moveToPayer(1));
    QCOMPARE(column("T2_DBG", 1), (QStringList{u"10"_s, u"1"_s}));
    QVERIFY(!column("T2_DBG", 2).first().isEmpty());
    // Volume 1000 is shown in thousandths, "1,000"; SummaService 7500 as "75,00".
    QCOMPARE(column("T2_DBG", 3), (QStringList{u"1,000"_s, u"54,200"_s}));
    QCOMPARE(column("T2_DBG", 5), (QStringList{u"75,00"_s, u"75,75"_s}));
}

void TestMainLists::sortByTitleClicks()
{
    QHeaderView* header = grid("T1_DBG")->horizontalHeader();
    RecordSetModel* payers = model("T1_DBG");
    // The default sort is by running number, ascending.
    QCOMPARE(payers->recordSet().sort(), u"NumT1 ASC"_s);
    Q_EMIT header->sectionClicked(4); // Фамилия
    // The first click on a new column after an ascending sort gives a descending one, so the
    // surnames run Я, П, А.
    QCOMPARE(payers->recordSet().sort(), u"Name1 DESC"_s);
    QCOMPARE(column("T1_DBG", 4), (QStringList{u"Яковлев"_s, u"Петров"_s, u"Андреева"_s}));
    Q_EMIT header->sectionClicked(4);
    QCOMPARE(payers->recordSet().sort(), u"Name1 ASC"_s);
    // From an ascending list another column starts descending; from a descending one,
    // ascending.
    Q_EMIT header->sectionClicked(3);
    QCOMPARE(payers->recordSet().sort(), u"Numls DESC"_s);
    Q_EMIT header->sectionClicked(0);
    QCOMPARE(payers->recordSet().sort(), u"NumT1 ASC"_s);
    // The sort stays through a reload.
    Q_EMIT header->sectionClicked(4);
    m_form->ReloadLists();
    QCOMPARE(payers->recordSet().sort(), u"Name1 DESC"_s);
}

void TestMainLists::detailSortSurvivesPayerChange()
{
    // Clicking ServiceID sorts descending; with 10 and 1 the order stays 10, 1. The case then
    // checks that the sort is still set after a round trip through payer 2.
    QVERIFY(moveToPayer(1));
    Q_EMIT grid("T2_DBG")->horizontalHeader()->sectionClicked(1);
    QCOMPARE(column("T2_DBG", 1), (QStringList{u"10"_s, u"1"_s}));
    QVERIFY(moveToPayer(2));
    QVERIFY(moveToPayer(1));
    QCOMPARE(model("T2_DBG")->recordSet().sort(), u"ServiceID DESC"_s);
    QCOMPARE(column("T2_DBG", 1), (QStringList{u"10"_s, u"1"_s}));
}

void TestMainLists::deletePayer()
{
    QVERIFY(moveToPayer(1));
    // One Yes for the single confirmation the delete asks.
    m_dialogs->answers = {true};
    button("DeleteT1_BBtn")->click();
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Question).size(), 1);
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotreb_T1"_s), 2);
    // The payer's charges and persons go with it.
    QCOMPARE(count(u"SELECT count(*) FROM SvedNach_T2 WHERE T1_ID = 1"_s), 0);
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotrebRelations_T3 WHERE T1_ID = 1"_s), 0);
    QCOMPARE(model("T1_DBG")->rowCount(), 2);
    QCOMPARE(m_form->findChild<QLabel*>(u"ColT1_Label"_s)->text(), u"2"_s);
    // The details show the payer the list now stands on.
    const RecordSet& payers = model("T1_DBG")->recordSet();
    // The details must match whichever payer became current after the delete, whatever that is.
    const int current = payers.value(payers.currentRow(), u"T1_ID"_s).toInt();
    QCOMPARE(model("T2_DBG")->rowCount(),
             count(u"SELECT count(*) FROM SvedNach_T2 WHERE T1_ID = %1"_s.arg(current)));

    // A refused delete says so and keeps everything.
    QVERIFY(m_t->exec(
        u"CREATE TRIGGER refuse BEFORE DELETE ON SvedPotrebRelations_T3 BEGIN SELECT RAISE(ABORT, 'x'); END"_s));
    QVERIFY(moveToPayer(2));
    m_dialogs->answers = {true};
    button("DeleteT1_BBtn")->click();
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList{u"Ошибка удаления записи."_s});
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotreb_T1"_s), 2);
    QCOMPARE(count(u"SELECT count(*) FROM SvedNach_T2 WHERE T1_ID = 2"_s), 1);
}

void TestMainLists::deleteChargeResumsPayer()
{
    QVERIFY(moveToPayer(1));
    // Charge T2_ID 2 of payer 1 carries 7575. Deleting it leaves the charge of 7500, and SummaFull
    // is re-summed from 15075 to 7500 ("75,00"). The payer list keeps payer 1 current.
    QVERIFY(grid("T2_DBG")->locate({1, 2}));
    m_dialogs->answers = {true};
    button("DeleteT2_BBtn")->click();
    QCOMPARE(count(u"SELECT count(*) FROM SvedNach_T2 WHERE T1_ID = 1"_s), 1);
    QCOMPARE(count(u"SELECT SummaFull FROM SvedPotreb_T1 WHERE T1_ID = 1"_s), 7500);
    QCOMPARE(model("T2_DBG")->rowCount(), 1);
    const int row = model("T1_DBG")->rowOfKey({1});
    QCOMPARE(model("T1_DBG")->index(row, 12).data().toString(), u"75,00"_s);
    QCOMPARE(model("T1_DBG")->recordSet().currentRow(), row);
}

void TestMainLists::deleteLastPersonCountsOne()
{
    // Payer 2's only person is deleted, and PplCntReg stays at 1 rather than dropping to 0.
    QVERIFY(moveToPayer(2));
    m_dialogs->answers = {true};
    button("DeleteT3_BBtn")->click();
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotrebRelations_T3 WHERE T1_ID = 2"_s), 0);
    QCOMPARE(count(u"SELECT PplCntReg FROM SvedPotreb_T1 WHERE T1_ID = 2"_s), 1);
    QCOMPARE(m_form->findChild<QLabel*>(u"ColT3_Label"_s)->text(), u"0"_s);
}

void TestMainLists::deleteAnsweredNoKeepsRow()
{
    QVERIFY(moveToPayer(1));
    // Three No answers, one for each delete command's question; nothing is deleted from any table.
    m_dialogs->answers = {false, false, false};
    button("DeleteT1_BBtn")->click();
    button("DeleteT2_BBtn")->click();
    button("DeleteT3_BBtn")->click();
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Question).size(), 3);
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotreb_T1"_s), 3);
    QCOMPARE(count(u"SELECT count(*) FROM SvedNach_T2"_s), 3);
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotrebRelations_T3"_s), 3);
}

void TestMainLists::editPersonOffersMissingRelation()
{
    // Person 2's relation "Свояченица-2" is not in the relation book, so opening the editor asks
    // whether to add it, with No as the default.
    QVERIFY(moveToPayer(1));
    QStringList opened;
    QVERIFY(grid("T3_DBG")->locate({1, 2}));
    // The question is answered No. The editor still opens, and the book is unchanged.
    m_dialogs->answers = {false};
    closeNextModal(&opened);
    button("EditT3_BBtn")->click();
    // Answering No still opens the editor.
    QCOMPARE(opened, QStringList{u"TT3_Form"_s});
    const QStringList asked = m_dialogs->texts(FakeDialogs::Kind::Question);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first(), u"В справочнике \"Степень родства по отношению к плательщику\"\r\n"
                            "отсутствует запись: \"Свояченица-2\".\r\n\r\n"
                            "Вы хотите добавить эту запись в справочник?"_s);
    QCOMPARE(m_dialogs->questionDefaults, QList<Dialogs::Button>{Dialogs::Button::No});
    QCOMPARE(count(u"SELECT count(*) FROM Sprav_Relation WHERE RelationName = 'Свояченица-2'"_s),
             0);

    QVERIFY(grid("T3_DBG")->locate({1, 2}));
    // Answered Yes, the term is added to the book exactly once.
    m_dialogs->answers = {true};
    closeNextModal(&opened);
    button("EditT3_BBtn")->click();
    QCOMPARE(count(u"SELECT count(*) FROM Sprav_Relation WHERE RelationName = 'Свояченица-2'"_s),
             1);
    // A term the book has, and an empty one, ask nothing.
    m_dialogs->clear();
    // Person 1's relation "Сам" is in the book, and payer 2's only person has no relation; neither
    // editor asks anything.
    QVERIFY(grid("T3_DBG")->locate({1, 1}));
    closeNextModal(&opened);
    button("EditT3_BBtn")->click();
    QVERIFY(moveToPayer(2));
    closeNextModal(&opened);
    button("EditT3_BBtn")->click();
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Question), QStringList());
}

void TestMainLists::newChargeWithoutPayersDoesNothing()
{
    // With no payers, the commands that act on a current payer show nothing. An editor opening
    // here would block the case.
    QVERIFY(m_t->exec(u"DELETE FROM SvedPotreb_T1"_s));
    m_form->ReloadLists();
    button("NewT2_BBtn")->click();
    button("NewT3_BBtn")->click();
    button("DeleteT1_BBtn")->click();
    QVERIFY(m_dialogs->messages.isEmpty());
}

void TestMainLists::totalsWindowFollowsPayer()
{
    auto* totals = m_form->findChild<QWidget*>(u"T1_TotalSumContext_Form"_s);
    QVERIFY(totals);
    // The totals window exists from start-up but stays hidden until its button is pressed.
    QVERIFY(!totals->isVisible());
    // Never above the modal windows opened over the main window.
    QVERIFY(!(totals->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(moveToPayer(1));
    button("TotalSumContext_BBtn")->click();
    QVERIFY(totals->isVisible());
    auto text = [&](const char* label) {
        return totals->findChild<QLabel*>(QString::fromLatin1(label))->text();
    };
    // The fixture's payer total (150,75) and its charges (75,00 + 75,75) agree.
    QCOMPARE(text("PayerSum1_Label"), u"150,75"_s);
    QCOMPARE(text("ChargeSum1_Label"), u"150,75"_s);
    QCOMPARE(text("CntReg_Label"), u"2"_s);
    // Deleting a charge re-sums the payer: both groups agree again.
    QVERIFY(grid("T2_DBG")->locate({1, 2}));
    m_dialogs->answers = {true};
    button("DeleteT2_BBtn")->click();
    QCOMPARE(text("PayerSum1_Label"), u"75,00"_s);
    QCOMPARE(text("ChargeSum1_Label"), u"75,00"_s);
    // Moving to another payer moves the window too.
    QVERIFY(moveToPayer(3));
    QCOMPARE(text("FullName_Label"), u"Яковлев Ян Янович"_s);
    // Payer 3 has no ENumlsID, so its code is shown as ten zeros, then " / " and Numls.
    QCOMPARE(text("Code_Label"), u"0000000000 / 100-3"_s);
}

void TestMainLists::commandsOpenTheirEditors()
{
    QStringList opened;
    // Payer 3 has no charges or persons: a double click on its charge or person grid starts a new
    // record, while on the payer grid it edits payer 3.
    QVERIFY(moveToPayer(3)); // no charges, no persons
    const struct
    {
        const char* grid;
        const char* editor;
    } lists[] = {{"T1_DBG", "TT1_Form"}, {"T2_DBG", "TT2_Form"}, {"T3_DBG", "TT3_Form"}};
    // A double click edits the current row, or on an empty list starts a new record.
    for (const auto& list : lists) {
        closeNextModal(&opened);
        Q_EMIT grid(list.grid)->doubleClickedAnywhere();
        // takeLast() works because each closeNextModal notes exactly one window.
        QCOMPARE(opened.takeLast(), QString::fromLatin1(list.editor));
    }
    QVERIFY(m_dialogs->messages.isEmpty());
    // The reload after the editor keeps the payer the operator stood on.
    const RecordSet& payers = model("T1_DBG")->recordSet();
    // After the editors close, payer 3 is still current.
    QCOMPARE(payers.value(payers.currentRow(), u"T1_ID"_s).toInt(), 3);
}

bool TestMainLists::runImport(const std::function<void(QWidget*)>& work)
{
    bool seen = false;
    // A stack timer polling every 10 ms. It stops at the window named OpenFile_Form, and work()
    // runs inside that window's modal loop. Closing the window afterwards ends the loop, so
    // trigger() returns. The timer dies with this call, so no polling outlives it.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || window->objectName() != u"OpenFile_Form"_s)
            return;
        poll.stop();
        seen = true;
        work(window);
        window->close();
    });
    poll.start();
    // Yes answers the question the command asks before the import window opens.
    m_dialogs->answers = {true};
    m_form->findChild<QAction*>(u"Open_File"_s)->trigger();
    return seen;
}

void TestMainLists::nameFiles(QWidget* window, const QString& persons)
{
    // The demo files for organisation 117, from the samples folder given at build time.
    const QDir samples(QStringLiteral(ORBELON_SAMPLES_DIR));
    const char* boxes[] = {"SvedPotreb_FE", "SvedNach_FE", "SvedPotrebRelations_FE"};
    const QString files[] = {u"P1_117_122026.TXT"_s, u"P2_117_122026.TXT"_s,
                             persons.isEmpty() ? u"P3_117_122026.TXT"_s : persons};
    for (int i = 0; i < 3; ++i)
        window->findChild<QLineEdit*>(QString::fromLatin1(boxes[i]))
            ->setText(samples.filePath(files[i]));
}

void TestMainLists::loadDemoStatement()
{
    // The operator's road: " Загрузить ...", answer Yes, name the three demo files, load.
    QString notice;
    QVERIFY(runImport([&](QWidget* window) {
        nameFiles(window);
        window->findChild<QAbstractButton*>(u"OpenFile_BBtn"_s)->click();
        notice = m_dialogs->texts(FakeDialogs::Kind::Notice).value(0);
    }));
    // The three demo files load without an error into 50 payers. The organisation combo is set to
    // 117, and the payer file's name is remembered.
    QCOMPARE(notice, u"Обработка файлов завершена."_s);
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList());
    QCOMPARE(model("T1_DBG")->rowCount(), 50);
    QCOMPARE(m_form->findChild<QLabel*>(u"ColT1_Label"_s)->text(), u"50"_s);
    QVERIFY(model("T2_DBG")->rowCount() > 0);
    QCOMPARE(m_form->findChild<LookupComboBox*>(u"Dez_RxDBLC"_s)->keyValue().toInt(), 117);
    QVERIFY(m_form->state().fileNameT1.endsWith(u"P1_117_122026.TXT"_s));
}

void TestMainLists::longListIsReadApart()
{
    // A long payer list is read on a thread of its own under a window counting the rows;
    // it must come out as the window's own read makes it: the same rows in the operator's
    // sort, on the payer the operator was on, the details following.
    m_form.reset();
    // Rebuilt with payersReadApart set to 40, so a list of 50 payers goes through the reading
    // window.
    m_form = std::make_unique<TMain_Form>(TMain_Form::Options{
        .greetingTickMs = 1, .workingDirectory = m_t->directory(), .payersReadApart = 40});
    QSignalSpy started(m_form.get(), &TMain_Form::startUpFinished);
    m_form->show();
    QVERIFY(started.wait(10000));
    struct ShownWindows : QObject
    {
        QStringList names;
        // Notes the object name of each top-level window shown anywhere in the application;
        // returning false lets every event go on.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->isWindow())
                names << watched->objectName();
            return false;
        }
    } shown;
    qApp->installEventFilter(&shown);
    QVERIFY(runImport([&](QWidget* window) {
        nameFiles(window);
        window->findChild<QAbstractButton*>(u"OpenFile_BBtn"_s)->click();
    }));
    QVERIFY(shown.names.contains(u"ListReading_Form"_s));
    QCOMPARE(model("T1_DBG")->rowCount(), 50);

    Q_EMIT grid("T1_DBG")->horizontalHeader()->sectionClicked(4); // Фамилия, descending
    // The 18th row's key in the descending surname sort, made current so the reload must find it
    // again.
    const QVariantList payer = model("T1_DBG")->recordSet().keyAt(17);
    QVERIFY(grid("T1_DBG")->locate(payer));
    const QStringList names = column("T1_DBG", 4);
    const QStringList charges = column("T2_DBG", 2);
    shown.names.clear();
    m_form->RememberListPositions();
    m_form->ReloadLists();
    qApp->removeEventFilter(&shown);
    // The reload shows the reading window exactly once, and keeps the sort, the row order, the
    // current payer and that payer's charges.
    QCOMPARE(shown.names, QStringList{u"ListReading_Form"_s});
    QCOMPARE(model("T1_DBG")->recordSet().sort(), u"Name1 DESC"_s);
    QCOMPARE(column("T1_DBG", 4), names);
    QCOMPARE(grid("T1_DBG")->currentIndex().data(RecordSetModel::KeyRole).toList(), payer);
    QCOMPARE(column("T2_DBG", 2), charges);
    QCOMPARE(m_form->findChild<QLabel*>(u"ColT1_Label"_s)->text(), u"50"_s);
    // The reading window is gone with the read.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainLists::loadCancelledKeepsStatement_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("file dialog cancelled") << u"cancel"_s;
    QTest::newRow("import window closed") << u"close"_s;
    QTest::newRow("a file missing") << u"missing"_s;
}

void TestMainLists::loadCancelledKeepsStatement()
{
    // The statement is emptied only by an import that really starts: whatever stops the
    // operator before that leaves the month as it was.
    QFETCH(QString, step);
    // A remembered file name the case expects to survive every kind of stop.
    m_form->state().fileNameT1 = u"/tmp/P1_117_122026.TXT"_s;
    QVERIFY(runImport([&](QWidget* window) {
        // "cancel" makes the file-pick button get an empty name from the dialog. "close" does
        // nothing, so runImport simply closes the window. "missing" names a persons file that does
        // not exist.
        if (step == u"cancel") {
            m_dialogs->fileNames = {QString()};
            window->findChild<QAbstractButton*>(u"SvedPotreb_Btn"_s)->click();
        } else if (step == u"missing") {
            nameFiles(window, u"P3_нет_такого.TXT"_s);
            window->findChild<QAbstractButton*>(u"OpenFile_BBtn"_s)->click();
        }
    }));
    // Only the missing file shows an error. In every case the three tables keep the fixture's 3
    // rows each.
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error).size(), step == u"missing" ? 1 : 0);
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotreb_T1"_s), 3);
    QCOMPARE(count(u"SELECT count(*) FROM SvedNach_T2"_s), 3);
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotrebRelations_T3"_s), 3);
    QCOMPARE(model("T1_DBG")->rowCount(), 3);
    QCOMPARE(m_form->state().fileNameT1, u"/tmp/P1_117_122026.TXT"_s);
}

void TestMainLists::errorRowsOpenTheirRecords()
{
    // The demo statement (734 records) with one bad field in a line of each file: the
    // lines load, their fields empty, and each error row leads to its record.
    const QDir samples(QStringLiteral(ORBELON_SAMPLES_DIR));
    // Each fault replaces one tab-separated field (counted from 0) in one line (counted from 1) of
    // a copy of a demo file written to the test directory.
    const struct
    {
        const char* name;
        int line;
        int field;
        QByteArray value;
    } faults[] = {{"P1_117_122026.TXT", 7, 20, "x"},
                  {"P2_117_122026.TXT", 30, 7, "abc"},
                  {"P3_117_122026.TXT", 12, 13, "x"}};
    QStringList paths;
    for (const auto& fault : faults) {
        QFile in(samples.filePath(QString::fromLatin1(fault.name)));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = in.readAll().split('\n');
        QList<QByteArray> fields = lines[fault.line - 1].split('\t');
        fields[fault.field] = fault.value;
        lines[fault.line - 1] = fields.join('\t');
        paths << QDir(m_t->directory()).filePath(QString::fromLatin1(fault.name));
        QFile out(paths.last());
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write(lines.join('\n')) > 0);
    }

    // Closes whatever modal window opens over the import window, noting its class and the
    // number of the record current in the list of that file at that moment.
    QStringList opened;
    QTimer poll;
    poll.setInterval(5);
    // The click first puts the button down on the row, so the double click that follows is taken
    // there.
    const auto doubleClick = [](QAbstractItemView* view, const QModelIndex& index) {
        // The view takes a double click only on the row the button went down on.
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    };
    const char* lists[] = {"T1_DBG", "T2_DBG", "T3_DBG"};
    const char* numbers[] = {"NumT1", "NumT2", "NumT3"};
    int listOfNext = 0;
    // Closes any modal window other than the import window. It notes the window's class and the
    // record number (NumT1, NumT2 or NumT3) current in the list given by listOfNext.
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() == u"OpenFile_Form"_s)
            return;
        const RecordSet& rs = model(lists[listOfNext])->recordSet();
        opened
            << QString::fromLatin1(modal->metaObject()->className()) + u' ' +
                   rs.value(rs.currentRow(), QString::fromLatin1(numbers[listOfNext])).toString();
        modal->close();
    });

    QVERIFY(runImport([&](QWidget* window) {
        const char* boxes[] = {"SvedPotreb_FE", "SvedNach_FE", "SvedPotrebRelations_FE"};
        for (int i = 0; i < 3; ++i)
            window->findChild<QLineEdit*>(QString::fromLatin1(boxes[i]))->setText(paths[i]);
        window->findChild<QAbstractButton*>(u"OpenFile_BBtn"_s)->click();
        QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice).size(), 1);
        // The main window shows the new statement while the list is still open.
        QCOMPARE(model("T1_DBG")->rowCount(), 50);

        auto* errors = window->findChild<ErrorList*>(u"Error_SG"_s);
        QCOMPARE(errors->filledRows(), 3);
        // Sorted by file, last first: the rows must still lead to their own records.
        errors->sortByColumn(0, Qt::DescendingOrder);
        const auto rowOf = [errors](int file) {
            for (int r = 0; r < errors->model()->rowCount(); ++r) {
                if (errors->model()->index(r, 0).data().toString() == QString::number(file))
                    return errors->model()->index(r, 1);
            }
            return QModelIndex();
        };
        QCOMPARE(rowOf(3).row(), 0);
        // The fourth row is empty: the list has more rows than the three errors fill.
        QCOMPARE(errors->model()->index(3, 0).data().toString(), QString()); // empty row last
        poll.start();
        for (int file : {3, 1, 2}) {
            listOfNext = file - 1;
            const QModelIndex index = rowOf(file);
            QVERIFY(index.isValid());
            doubleClick(errors, index);
        }
        // Each record number equals the faulty line's number (12, 7, 30), and each row opens the
        // editor of its own file.
        QCOMPARE(opened, (QStringList{u"TT3_Form 12"_s, u"TT1_Form 7"_s, u"TT2_Form 30"_s}));
        QCOMPARE(QApplication::activeModalWidget(), window);
        QCOMPARE(errors->filledRows(), 3);

        // Enter does the same, and does not press the window's button to load again.
        listOfNext = 1;
        errors->setCurrentIndex(rowOf(2));
        // Return opens the record again; the notice count stays at 1, so the load was not run a
        // second time.
        QTest::keyClick(errors, Qt::Key_Return);
        QCOMPARE(opened.size(), 4);
        QCOMPARE(opened.last(), u"TT2_Form 30"_s);
        QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Notice).size(), 1);

        // A record deleted since the list was made opens nothing; the empty row neither.
        QVERIFY(m_t->exec(u"DELETE FROM SvedPotrebRelations_T3 WHERE NumT3 = 12"_s));
        listOfNext = 2;
        doubleClick(errors, rowOf(3));
        doubleClick(errors, errors->model()->index(3, 2));
        // Gives the 5 ms poll time to catch any window that would wrongly open.
        QTest::qWait(50);
        QCOMPARE(opened.size(), 4);
        QCOMPARE(QApplication::activeModalWidget(), window);
        poll.stop();
    }));
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList());
}

void TestMainLists::menu()
{
    QStringList items;
    // Flattens the menu bar: each menu title, then its items after two extra spaces, with "-" for
    // a separator. The expected texts therefore keep the spaces the actions carry themselves.
    for (QAction* top : m_form->menuBar()->actions()) {
        items << top->text();
        for (QAction* a : top->menu()->actions())
            items << (a->isSeparator() ? u"-"_s : u"  "_s + a->text());
    }
    const QStringList expected = {
        u"Файл"_s,
        u"   Новый ..."_s,
        u"   Загрузить ..."_s,
        u"   Сохранить ..."_s,
        u"-"_s,
        u"   Закончить работу"_s,
        u"Редактирование"_s,
        u"   Поиск ..."_s,
        u"-"_s,
        u"     Замена / Добавление / Удаление ..."_s,
        u"     Пересчет ..."_s,
        u"Справочные данные"_s,
        u"   Справочник муниципальных округов"_s,
        u"   Справочник улиц"_s,
        u"   Справочник соответствия адреса - данным в кодировке БТИ"_s,
        u"-"_s,
        u"   Справочник организаций"_s,
        u"-"_s,
        u"   Справочник форм собственности"_s,
        u"   Справочник типов заселения"_s,
        u"   Справочник степени родства по отношению к плательщику"_s,
        u"-"_s,
        u"   Справочник услуг"_s,
        u"   Ставки/Тарифы  на услуги"_s,
        u"Отчеты "_s,
        u"   Печать списка лиц, представленных в файле ..."_s,
        u"   Печать извещений ..."_s,
        u"-"_s,
        u"     Сводные данные ..."_s,
        u"     Сравнение с прошлым месяцем ..."_s,
        u"Данные пользователя"_s,
        u"   Сохранение данных пользователя"_s,
        u"   Восстановление данных пользователя"_s,
        u"Помощь"_s,
        u"  О программе ..."_s,
    };
    QCOMPARE(items, expected);
}

void TestMainLists::searchWindowFindsInTheList()
{
    auto* payers = m_form->findChild<DataGrid*>(u"T1_DBG"_s);
    // The list as the operator sorted it: by surname, descending.
    QVERIFY(payers->recordModel()->setSort(u"Name1 DESC"_s));
    auto* search = m_form->findChild<QAction*>(u"Search"_s);
    QVERIFY(search->isEnabled());
    search->trigger();
    QList<TSearch_Form*> windows = m_form->findChildren<TSearch_Form*>();
    QCOMPARE(windows.size(), 1);
    QVERIFY(windows.first()->isVisible());
    // The main window goes on working beside it.
    QVERIFY(!QApplication::activeModalWidget());
    windows.first()->findChild<QLineEdit*>(u"Name1_E"_s)->setText(u"а"_s);
    // Searching "а" lands on Андреева, the only surname of the three that contains it.
    windows.first()->findChild<QPushButton*>(u"SearchFIOFirst_BBtn"_s)->click();
    QCOMPARE(
        payers->recordModel()->recordSet().value(payers->currentIndex().row(), u"Name1").toString(),
        u"Андреева"_s);
    // A second command brings the same window forward.
    search->trigger();
    QCOMPARE(m_form->findChildren<TSearch_Form*>(), windows);
    windows.first()->close();
    // The window goes away later than close(), so the check is retried.
    QTRY_VERIFY(m_form->findChildren<TSearch_Form*>().isEmpty());
    // The searched text is kept in the main window's state after the search window closes.
    QCOMPARE(m_form->state().searchName1, u"а"_s);
}

void TestMainLists::bulkWorkShowsInTheListsAtOnce()
{
    // What the bulk window changes shows in the lists while it stays open for the next
    // operation.
    auto* payers = m_form->findChild<DataGrid*>(u"T1_DBG"_s);
    QString shown;
    // singleShot(0) fires inside the bulk window's modal loop. The update is made on the test
    // connection, and statementChanged makes the main window read it before the window closes.
    QTimer::singleShot(0, this, [&] {
        auto* window = qobject_cast<TZamena_Form*>(QApplication::activeModalWidget());
        QVERIFY(window);
        QVERIFY(m_t->exec(u"UPDATE SvedPotreb_T1 SET Name1 = 'Переименованная'"_s));
        Q_EMIT window->statementChanged();
        shown = payers->recordModel()->recordSet().value(0, u"Name1").toString();
        window->reject();
    });
    m_form->findChild<QAction*>(u"Replace"_s)->trigger();
    QCOMPARE(shown, u"Переименованная"_s);
}

void TestMainLists::newFileWithEmptyListAsksNothing()
{
    // Every remembered choice is set, so the reset to -1 and to an empty name is visible.
    m_form->state().lastDezVladId = 117;
    m_form->state().lastMo = 3;
    m_form->state().lastStreetIdBti = 5001;
    m_form->state().fileNameT1 = u"/tmp/P1_117_122026.TXT"_s;
    QVERIFY(m_t->exec(u"DELETE FROM SvedPotreb_T1"_s));
    m_form->ReloadLists();
    m_form->findChild<QAction*>(u"New_File"_s)->trigger();
    QVERIFY(m_dialogs->messages.isEmpty());
    QCOMPARE(m_form->state().lastDezVladId, -1);
    QCOMPARE(m_form->state().lastMo, -1);
    QCOMPARE(m_form->state().lastStreetIdBti, -1);
    QVERIFY(m_form->state().fileNameT1.isEmpty());
    // The charges of the deleted payers went with the new statement.
    QCOMPARE(count(u"SELECT count(*) FROM SvedNach_T2"_s), 0);
}

void TestMainLists::newFileAnsweredNoKeepsStatement()
{
    m_form->state().fileNameT2 = u"/tmp/P2_117_122026.TXT"_s;
    // Both New and Open ask the loss question in their own wording; No keeps the statement and the
    // remembered file name.
    m_dialogs->answers = {false, false};
    m_form->findChild<QAction*>(u"New_File"_s)->trigger();
    m_form->findChild<QAction*>(u"Open_File"_s)->trigger();
    QCOMPARE(
        m_dialogs->texts(FakeDialogs::Kind::Question),
        (QStringList{
            u"Вся несохраненная информация будет утеряна.\r\n\r\nНачать создание нового файла?"_s,
            u"Вся несохраненная информация будет утеряна.\r\n\r\nНачать редактирование нового файла?"_s}));
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotreb_T1"_s), 3);
    QCOMPARE(m_form->state().fileNameT2, u"/tmp/P2_117_122026.TXT"_s);
    m_dialogs->answers = {true};
    m_form->findChild<QAction*>(u"New_File"_s)->trigger();
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotreb_T1"_s), 0);
    QCOMPARE(model("T1_DBG")->rowCount(), 0);
    QCOMPARE(m_form->findChild<QLabel*>(u"ColT1_Label"_s)->text(), u"0"_s);
}

void TestMainLists::saveWithoutOrganisation()
{
    // No organisation is chosen after start-up: the save refuses with an error and opens no
    // window.
    QVERIFY(m_form->findChild<LookupComboBox*>(u"Dez_RxDBLC"_s)->keyValue().isNull());
    m_form->findChild<QAction*>(u"Save_File"_s)->trigger();
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList{u"Не указана организация."_s});
    m_dialogs->clear();
    auto* dez = m_form->findChild<LookupComboBox*>(u"Dez_RxDBLC"_s);
    // With the first organisation picked, the export window opens.
    dez->setCurrentIndex(0);
    QStringList opened;
    closeNextModal(&opened);
    m_form->findChild<QAction*>(u"Save_File"_s)->trigger();
    QCOMPARE(opened, QStringList{u"TSaveFile_Form"_s});
    QVERIFY(m_dialogs->texts(FakeDialogs::Kind::Error).isEmpty());
}

void TestMainLists::everyKindOfChangeCountsAsUnsaved_data()
{
    QTest::addColumn<QString>("change");
    for (const char* change : {"person editor", "delete payer", "delete charge", "delete person",
                               "organisation", "bulk operation"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void TestMainLists::everyKindOfChangeCountsAsUnsaved()
{
    QFETCH(QString, change);
    // The fixture came in through another connection, as an import does: nothing to save.
    QVERIFY(!m_form->hasUnsavedChanges());
    QVERIFY(moveToPayer(1));
    const auto saveInEditor = [] {
        // Presses the editor's Save; an editor still shown after that is rejected, so the command
        // returns.
        whenModal<QDialog>([](QDialog* editor) {
            editor->findChild<QAbstractButton*>(u"Save_BBtn"_s)->click();
            if (editor->isVisible())
                editor->reject();
        });
    };
    // One Yes answers the delete confirmation in the delete rows.
    m_dialogs->answers = {true};
    if (change == u"person editor") {
        saveInEditor();
        button("EditT3_BBtn")->click();
    } else if (change == u"delete payer") {
        button("DeleteT1_BBtn")->click();
    } else if (change == u"delete charge") {
        button("DeleteT2_BBtn")->click();
    } else if (change == u"delete person") {
        button("DeleteT3_BBtn")->click();
    } else if (change == u"organisation") {
        auto* dez = m_form->findChild<LookupComboBox*>(u"Dez_RxDBLC"_s);
        dez->setCurrentIndex(0);
        // closedUp is emitted as the operator's pick ends, which is when the choice counts.
        Q_EMIT dez->closedUp();
    } else if (change == u"bulk operation") {
        // The bulk and recalculation windows work on the main window's connection.
        QTimer::singleShot(0, this, [this] {
            auto* window = qobject_cast<TZamena_Form*>(QApplication::activeModalWidget());
            QVERIFY(window);
            QVERIFY(Bulk::setPayerTotals(m_form->database()).ok);
            window->reject();
        });
        m_form->findChild<QAction*>(u"Replace"_s)->trigger();
    }
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error).join(u"|"_s), QString());
    QVERIFY(m_form->hasUnsavedChanges());
}

void TestMainLists::loadAndExportCountAsSaved()
{
    QVERIFY(moveToPayer(1));
    m_dialogs->answers = {true};
    button("DeleteT1_BBtn")->click();
    QVERIFY(m_form->hasUnsavedChanges());

    // Load: the changed statement is offered for saving first; No goes on to the load.
    m_dialogs->clear();
    // The three-way save offer is answered No, and the load goes on.
    m_dialogs->choices = {Dialogs::Answer::No};
    QVERIFY(runImport([&](QWidget* window) {
        nameFiles(window);
        window->findChild<QAbstractButton*>(u"OpenFile_BBtn"_s)->click();
    }));
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::QuestionWithCancel).size(), 1);
    QCOMPARE(model("T1_DBG")->rowCount(), 50);
    // A finished load leaves the statement counted as saved.
    QVERIFY(!m_form->hasUnsavedChanges());

    // A change after the load, then the export of all three files.
    m_dialogs->answers = {true};
    button("DeleteT1_BBtn")->click();
    QVERIFY(m_form->hasUnsavedChanges());
    QTemporaryDir out;
    bool written = false;
    whenModal<QDialog>([&](QDialog* window) {
        const char* boxes[] = {"SvedPotreb_FE", "SvedNach_FE", "SvedPotrebRelations_FE"};
        const char* files[] = {"P1_117_122026.TXT", "P2_117_122026.TXT", "P3_117_122026.TXT"};
        for (int i = 0; i < 3; ++i)
            window->findChild<QLineEdit*>(QString::fromLatin1(boxes[i]))
                ->setText(out.filePath(QString::fromLatin1(files[i])));
        window->findChild<QAbstractButton*>(u"SaveFile_BBtn"_s)->click();
        // Checked before the window closes: the third file was written.
        written = QFile::exists(out.filePath(u"P3_117_122026.TXT"_s));
        window->close();
    });
    m_form->findChild<QAction*>(u"Save_File"_s)->trigger();
    QVERIFY(written);
    QVERIFY(!m_form->hasUnsavedChanges());
}

void TestMainLists::unsavedChangesAreOfferedForSaving_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<bool>("goesOn");
    // Each command with No, which goes on to the command's own question; Cancel, which stops
    // there; and Yes, which opens the export.
    for (const char* command : {"New_File", "Open_File", "Exit_Programm"}) {
        const QByteArray name(command);
        QTest::newRow(QByteArray(name + " No").constData())
            << QString::fromLatin1(command) << Dialogs::Answer::No << true;
        QTest::newRow(QByteArray(name + " Cancel").constData())
            << QString::fromLatin1(command) << Dialogs::Answer::Cancel << false;
        // The export opens; closed without writing the files, nothing is lost.
        QTest::newRow(QByteArray(name + " Yes, export closed").constData())
            << QString::fromLatin1(command) << Dialogs::Answer::Yes << false;
    }
}

void TestMainLists::unsavedChangesAreOfferedForSaving()
{
    QFETCH(QString, command);
    QFETCH(Dialogs::Answer, answer);
    QFETCH(bool, goesOn);
    // An organisation is picked so that a Yes can open the export window.
    m_form->findChild<LookupComboBox*>(u"Dez_RxDBLC"_s)->setCurrentIndex(0);
    QVERIFY(moveToPayer(3));
    m_dialogs->answers = {true};
    // Deleting payer 3 makes the statement unsaved.
    button("DeleteT1_BBtn")->click();
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotreb_T1"_s), 2);
    m_dialogs->clear();

    // One choice for the three-way save offer.
    m_dialogs->choices = {answer};
    // The Part's own question that follows is answered No: the test sees it was reached.
    m_dialogs->answers = {false};
    QStringList opened;
    if (answer == Dialogs::Answer::Yes)
        closeNextModal(&opened);
    m_form->findChild<QAction*>(command)->trigger();

    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::QuestionWithCancel),
             QStringList{u"Сведения изменены и не сохранены в файлах.\r\n"
                         "Если их не сохранить, внесенные изменения будут утеряны.\r\n\r\n"
                         "Сохранить файлы сейчас?"_s});
    QCOMPARE(opened,
             answer == Dialogs::Answer::Yes ? QStringList{u"TSaveFile_Form"_s} : QStringList());
    // Only No reaches the command's own question; in every case the window, the two payers and the
    // unsaved state remain.
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Question).size(), goesOn ? 1 : 0);
    QVERIFY(m_form->isVisible());
    QCOMPARE(count(u"SELECT count(*) FROM SvedPotreb_T1"_s), 2);
    QVERIFY(m_form->hasUnsavedChanges());
}

// Creates the application and runs every case. The moc include follows because the Q_OBJECT class
// is declared in this file.
QTEST_MAIN(TestMainLists)
#include "tst_mainlists.moc"
