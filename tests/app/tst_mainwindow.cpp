/*
 * Qt Test cases drive the main form TMain_Form through start-up, choosing the accounting period
 * and the organisation, opening the reference books and exiting. Each case first builds a
 * FakeDialogs object, which records the texts and default buttons of the messages shown and hands
 * out queued answers. It then builds a database in a temporary directory, either with TestDatabase
 * or by hand, constructs the form with optionsFor and waits in startUp for startUpFinished. Checks
 * read the recorded dialog texts, widgets found by object name, and rows queried through
 * TestDatabase. Most cases end by queueing a yes answer before the form is destroyed.
 */
#include "FakeDialogs.h"
#include "LookupComboBox.h"
#include "Main.h"
#include "ModalWindow.h"
#include "TestDatabase.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

// Each private slot is one test case, and Qt Test runs the slots in the order they are declared
// here.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingDatabaseEndsWithoutQuestion();
    void unusableDatabaseGivesConnectionMessage();
    void damagedDatabaseIsToldAsDamaged();
    void normalStartAsksNothingAndSetsPeriod();
    // Supplies the rows for leftStatementIsOffered: one answering yes and one answering no to the
    // left-statement question.
    void leftStatementIsOffered_data();
    void leftStatementIsOffered();
    void periodFollowsMonthAndYear();
    void periodBoxesIgnoreKeys();
    void organisationChoiceGoesToAllPayers();
    void organisationBookRefreshesTheBox();
    void exitAnsweredNoKeepsWindowAndData();
    void exitAnsweredYesEmptiesStatement();
    void aboutWindow();

private:
    // Shows the form and reports whether startUpFinished was emitted within ten seconds.
    static bool startUp(TMain_Form& form);
    // Builds options with a 1 ms greeting tick and the given working directory; every other field
    // keeps its default.
    static TMain_Form::Options optionsFor(const QString& directory)
    {
        return {.greetingTickMs = 1, .workingDirectory = directory};
    }
};

bool TestMainWindow::startUp(TMain_Form& form)
{
    // The spy is made before show() so that a signal emitted during show() is still counted. In
    // that case wait() finds no new signal and times out, and the count check still returns true.
    QSignalSpy finished(&form, &TMain_Form::startUpFinished);
    form.show();
    return finished.wait(10000) || finished.count() > 0;
}

void TestMainWindow::missingDatabaseEndsWithoutQuestion()
{
    // Declared before the form, so it is destroyed after the form; any message shown while the
    // form closes is still recorded.
    FakeDialogs dialogs;
    QTemporaryDir dir;
    TMain_Form form(optionsFor(dir.path()));
    // An empty temporary directory has no Base/Dude.b, so start-up must end with one error, ask no
    // question, and leave the form hidden and not started up.
    QVERIFY(startUp(form));
    QCOMPARE(dialogs.texts(FakeDialogs::Kind::Error),
             QStringList{u"Не найдены рабочие файлы программы."_s});
    QCOMPARE(dialogs.texts(FakeDialogs::Kind::Question), QStringList());
    QVERIFY(!form.isVisible());
    QVERIFY(!form.isStartedUp());
    // Nothing is created where the database was looked for.
    QVERIFY(!QFile::exists(dir.filePath(u"Base/Dude.b"_s)));
}

void TestMainWindow::unusableDatabaseGivesConnectionMessage()
{
    FakeDialogs dialogs;
    QTemporaryDir dir;
    // A file that exists but holds no usable database must give the "cannot open" error rather
    // than the "not found" one.
    QVERIFY(QDir(dir.path()).mkdir(u"Base"_s));
    QFile file(dir.filePath(u"Base/Dude.b"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The explicit length of 24 bytes (15 for the text, 1 for the embedded NUL and 8 more) writes
    // past the NUL. A plain C-string write would stop at it.
    file.write("Standard Jet DB\0not ours", 24);
    file.close();
    TMain_Form form(optionsFor(dir.path()));
    QVERIFY(startUp(form));
    QCOMPARE(dialogs.texts(FakeDialogs::Kind::Error),
             QStringList{u"Невозможно открыть рабочие файлы программы."_s});
    QCOMPARE(dialogs.texts(FakeDialogs::Kind::Question), QStringList());
    QVERIFY(!form.isVisible());
}

void TestMainWindow::damagedDatabaseIsToldAsDamaged()
{
    FakeDialogs dialogs;
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    // The connection is closed first so that the file can be shortened underneath it.
    t.db().close();
    // The database's last bytes are lost, as from a copy that broke off.
    QFile file(t.filePath());
    // QFile::resize works by file name here, so the file need not be opened.
    QVERIFY(file.resize(file.size() - 1000));
    TMain_Form form(optionsFor(t.directory()));
    QVERIFY(startUp(form));
    const QStringList errors = dialogs.texts(FakeDialogs::Kind::Error);
    QCOMPARE(errors.size(), 1);
    // Only the fixed prefix is checked: the cannot-open text, then the damaged-file line. The rest
    // of the message is not compared.
    QVERIFY2(errors.first().startsWith(u"Невозможно открыть рабочие файлы программы.\r\n"
                                       "Файл базы данных поврежден:\r\n"_s),
             qPrintable(errors.first()));
    QVERIFY(!form.isVisible());
    QVERIFY(!form.isStartedUp());
}

void TestMainWindow::normalStartAsksNothingAndSetsPeriod()
{
    FakeDialogs dialogs;
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));

    TMain_Form form(optionsFor(t.directory()));
    QVERIFY(startUp(form));
    // TestDatabase starts with empty working tables, so start-up must show no message at all and
    // report no unsaved changes.
    QVERIFY(form.isStartedUp());
    // The confirmed exit empties the working tables, so a normal start has nothing to offer.
    QVERIFY(dialogs.messages.isEmpty());
    QVERIFY(!form.hasUnsavedChanges());
    QCOMPARE(form.windowTitle(), u"Начисления за жилищно-коммунальные и прочие услуги"_s);

    auto* dez = form.findChild<LookupComboBox*>(u"Dez_RxDBLC"_s);
    QVERIFY(dez);
    QVERIFY(dez->count() >= 1);
    // No payers, so the box starts on code 0, which names no organisation.
    QVERIFY(dez->keyValue().isNull());

    const QDate today = QDate::currentDate();
    // The default period is the first day of the current month. The month box is zero-based, so
    // for example May is index 4.
    QCOMPARE(form.accountingPeriod(), QDate(today.year(), today.month(), 1));
    QCOMPARE(form.findChild<QComboBox*>(u"Mes_CB"_s)->currentIndex(), today.month() - 1);
    QCOMPARE(form.findChild<QSpinBox*>(u"Year_RxSE"_s)->value(), today.year());
    // QVERIFY2 names the widget that is missing when a check fails.
    for (const auto* name : {"T1_DBG", "T2_DBG", "T3_DBG", "ColT1_Label"})
        QVERIFY2(form.findChild<QWidget*>(QString::fromLatin1(name)), name);
    dialogs.answers = {true};
}

void TestMainWindow::leftStatementIsOffered_data()
{
    QTest::addColumn<bool>("continueWork");
    QTest::newRow("Yes keeps the statement") << true;
    QTest::newRow("No empties it") << false;
}

// The inserted rows give one organisation (555), two payers for March 2025, three charges and one
// person. These must appear in the question as 2, 3 and 1, with Yes as the default button.
void TestMainWindow::leftStatementIsOffered()
{
    // A killed run leaves its statement in the working tables; the next start must not
    // delete two hours of typing without asking.
    QFETCH(bool, continueWork);
    FakeDialogs dialogs;
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    QVERIFY(t.exec(u"INSERT INTO Sprav_Dez (DezID, DezName) VALUES (555, 'ЖЭУ № 5')"_s));
    QVERIFY(t.exec(u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, DezID, Mes) "
                   "VALUES (1, 1, 555, '2025-03-01'), (2, 2, 555, '2025-03-01')"_s));
    QVERIFY(t.exec(u"INSERT INTO SvedNach_T2 (T1_ID, T2_ID) VALUES (1, 1), (1, 2), (2, 3)"_s));
    QVERIFY(t.exec(u"INSERT INTO SvedPotrebRelations_T3 (T1_ID, T3_ID) VALUES (2, 1)"_s));

    dialogs.answers = {continueWork};
    TMain_Form form(optionsFor(t.directory()));
    QVERIFY(startUp(form));
    QVERIFY(form.isStartedUp());
    QCOMPARE(dialogs.texts(FakeDialogs::Kind::Question),
             QStringList{u"Предыдущий сеанс работы программы не был завершен командой "
                         "\"Закончить работу\".\r\n\r\n"
                         "В рабочих таблицах остались сведения:\r\n"
                         "- организация: ЖЭУ № 5,\r\n"
                         "- отчетный период: Март 2025 г.,\r\n"
                         "- плательщиков: 2, начислений: 3, лиц: 1.\r\n\r\n"
                         "Продолжить работу с этими сведениями?\r\n"
                         "(При ответе \"Нет\" сведения будут удалены.)"_s});
    QCOMPARE(dialogs.questionDefaults, QList<Dialogs::Button>{Dialogs::Button::Yes});

    auto* dez = form.findChild<LookupComboBox*>(u"Dez_RxDBLC"_s);
    const int payers = t.scalar(u"SELECT count(*) FROM SvedPotreb_T1"_s).toInt();
    const int charges = t.scalar(u"SELECT count(*) FROM SvedNach_T2"_s).toInt();
    // With a yes answer, the rows stay and the form takes its organisation (555) and period from
    // them. The period is March 2025, which is month index 2.
    if (continueWork) {
        QCOMPARE(payers, 2);
        QCOMPARE(charges, 3);
        QCOMPARE(form.findChild<QLabel*>(u"ColT1_Label"_s)->text(), u"2"_s);
        QCOMPARE(dez->keyValue().toInt(), 555);
        QCOMPARE(form.state().dezId.toInt(), 555);
        QCOMPARE(form.accountingPeriod(), QDate(2025, 3, 1));
        QCOMPARE(form.findChild<QComboBox*>(u"Mes_CB"_s)->currentIndex(), 2);
        QCOMPARE(form.findChild<QSpinBox*>(u"Year_RxSE"_s)->value(), 2025);
        // Nothing says the killed run wrote its files: leaving must offer to.
        QVERIFY(form.hasUnsavedChanges());
    } else {
        // With a no answer, the working tables are emptied and the period falls back to the
        // current month.
        QCOMPARE(payers, 0);
        QCOMPARE(charges, 0);
        QVERIFY(dez->keyValue().isNull());
        const QDate today = QDate::currentDate();
        QCOMPARE(form.accountingPeriod(), QDate(today.year(), today.month(), 1));
        QVERIFY(!form.hasUnsavedChanges());
    }
    // Drops what start-up recorded so that only the closing question is checked against the queued
    // yes.
    dialogs.clear();
    dialogs.answers = {true};
}

void TestMainWindow::periodFollowsMonthAndYear()
{
    FakeDialogs dialogs;
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    TMain_Form form(optionsFor(t.directory()));
    QVERIFY(startUp(form));
    auto* month = form.findChild<QComboBox*>(u"Mes_CB"_s);
    auto* year = form.findChild<QSpinBox*>(u"Year_RxSE"_s);
    QCOMPARE(month->count(), 12);
    QCOMPARE(month->itemText(11), u"Декабрь"_s);
    // Index 11 is December.
    month->setCurrentIndex(11);
    year->setValue(2030);
    QCOMPARE(form.accountingPeriod(), QDate(2030, 12, 1));
    // Years outside the range are clamped: 2200 gives a 2100 period and 1900 gives a 1999 period.
    // The month is kept each time.
    year->setValue(2200);
    QCOMPARE(form.accountingPeriod(), QDate(2100, 12, 1));
    year->setValue(1900);
    QCOMPARE(form.accountingPeriod(), QDate(1999, 12, 1));
    month->setCurrentIndex(0);
    QCOMPARE(form.accountingPeriod(), QDate(1999, 1, 1));
    dialogs.answers = {true};
}

void TestMainWindow::periodBoxesIgnoreKeys()
{
    FakeDialogs dialogs;
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    TMain_Form form(optionsFor(t.directory()));
    QVERIFY(startUp(form));
    auto* month = form.findChild<QComboBox*>(u"Mes_CB"_s);
    auto* year = form.findChild<QSpinBox*>(u"Year_RxSE"_s);
    const QDate before = form.accountingPeriod();
    // Navigation keys on the month box, and arrows, paging and typing on the year spin box, must
    // change neither the period nor the year value.
    QTest::keyClick(month, Qt::Key_Down);
    QTest::keyClick(month, Qt::Key_End);
    QTest::keyClick(year, Qt::Key_Up);
    QTest::keyClick(year, Qt::Key_PageDown);
    QTest::keyClicks(year, u"1"_s);
    QCOMPARE(form.accountingPeriod(), before);
    QCOMPARE(year->value(), before.year());
    dialogs.answers = {true};
}

void TestMainWindow::organisationChoiceGoesToAllPayers()
{
    FakeDialogs dialogs;
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    TMain_Form form(optionsFor(t.directory()));
    QVERIFY(startUp(form));
    auto* dez = form.findChild<LookupComboBox*>(u"Dez_RxDBLC"_s);
    // At least two entries are needed because the loop below picks rows 0 and 1.
    QVERIFY(dez->count() >= 2);

    // Closing the list with no organisation chosen leaves imported codes alone.
    QVERIFY(t.exec(
        u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, DezID) VALUES (1, 1, 42), (2, 2, NULL)"_s));
    dez->showPopup();
    dez->hidePopup();
    // Lets any queued reaction to the hidden popup run before the table is checked.
    QCoreApplication::processEvents();
    QCOMPARE(t.scalar(u"SELECT count(*) FROM SvedPotreb_T1 WHERE DezID = 42"_s).toInt(), 1);

    // Picked with the mouse, as the operator does: the list hides before the box takes
    // the clicked item, and the payers must get the clicked organisation, not the one
    // that was current before the click.
    const auto pick = [&](int row) {
        dez->showPopup();
        QAbstractItemView* list = dez->view();
        // Clicks are only sent once the popup window is actually on screen.
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));
        // The list ignores a release that follows its opening too closely (a double click).
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // The row's rectangle is in viewport coordinates, so its centre can be used directly for
        // the move and the click.
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        // Waits until the popup has hidden, then processes events so the box's handling of the
        // pick finishes before the checks.
        QTRY_VERIFY(!list->isVisible());
        QCoreApplication::processEvents();
    };
    for (int row : {0, 1}) {
        pick(row);
        const QVariant chosen = dez->itemData(row);
        // After each pick, the box key, both payers' DezID (joined as "code,code") and the form
        // state must all equal the picked row's data.
        QCOMPARE(dez->keyValue(), chosen);
        QCOMPARE(t.scalar(u"SELECT group_concat(DezID) FROM SvedPotreb_T1"_s).toString(),
                 u"%1,%1"_s.arg(chosen.toInt()));
        QCOMPARE(form.state().dezId, chosen);
    }
    // A payer added afterwards keeps what it was given until the next choice.
    QVERIFY(t.exec(u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1) VALUES (3, 3)"_s));
    // The new payer's DezID stays NULL: a choice is applied to the payers present when it is made,
    // not to later ones.
    QCOMPARE(t.scalar(u"SELECT DezID IS NULL FROM SvedPotreb_T1 WHERE T1_ID = 3"_s).toInt(), 1);
    dialogs.answers = {true};
}

void TestMainWindow::organisationBookRefreshesTheBox()
{
    FakeDialogs dialogs;
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    TMain_Form form(optionsFor(t.directory()));
    QVERIFY(startUp(form));
    auto* dez = form.findChild<LookupComboBox*>(u"Dez_RxDBLC"_s);
    // A key chosen before the book opens; it must still be shown after the box is refilled.
    dez->setKeyValue(1204);
    const int before = dez->count();
    // An organisation added while the book is open shows in the box when it closes, and
    // the box keeps the organisation it showed.
    whenModal<QDialog>([&](QDialog* book) {
        QVERIFY(t.exec(u"INSERT INTO Sprav_Dez (DezID, DezName) VALUES (555, 'ЖЭУ № 5')"_s));
        book->reject();
    });
    form.findChild<QAction*>(u"Sprav_Dez"_s)->trigger();
    QCOMPARE(dez->count(), before + 1);
    QCOMPARE(dez->keyValue().toInt(), 1204);
    // Every book the menu lists opens.
    for (const char* name :
         {"Sprav_MO", "Sprav_TypeOwn", "Sprav_TypeOccupancy", "Sprav_Relation", "Sprav_Services",
          "Sprav_Tariff", "Sprav_Street", "Sprav_HousesBTI", "Pereschet", "Replace", "PrintKvitok",
          "Acts", "PrintItogLudi", "UserDataSave", "UserDataRestore"}) {
        // Stays empty unless a dialog opened, so an action that opens nothing fails with its name.
        QString opened;
        whenModal<QDialog>([&](QDialog* book) {
            opened = book->windowTitle();
            book->reject();
        });
        auto* item = form.findChild<QAction*>(QString::fromLatin1(name));
        // Each listed action must be enabled and open a dialog with a non-empty title.
        QVERIFY(item->isEnabled());
        item->trigger();
        QVERIFY2(!opened.isEmpty(), name);
    }
    // The payer list shows street names, so the street book re-reads it when it closes.
    QVERIFY(t.exec(u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1) VALUES (1, 1)"_s));
    whenModal<QDialog>([](QDialog* book) { book->reject(); });
    form.findChild<QAction*>(u"Sprav_Street"_s)->trigger();
    // The label shows the payer count, so "1" proves the payer list was re-read after the street
    // book closed.
    QCOMPARE(form.findChild<QLabel*>(u"ColT1_Label"_s)->text(), u"1"_s);
}

void TestMainWindow::exitAnsweredNoKeepsWindowAndData()
{
    FakeDialogs dialogs;
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    TMain_Form form(optionsFor(t.directory()));
    QVERIFY(startUp(form));
    QVERIFY(t.exec(u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1) VALUES (1, 1)"_s));

    // Answering no must cancel the close: close() returns false, the window stays visible, the row
    // is kept and the database stays open.
    dialogs.answers = {false};
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    QCOMPARE(dialogs.texts(FakeDialogs::Kind::Question).size(), 1);
    QVERIFY(dialogs.texts(FakeDialogs::Kind::Question)
                .first()
                .startsWith(
                    u"Вы действительно хотите закончить работу и выйти из программы?\r\n\r\n"_s));
    // The exit question defaults to No, so a stray Enter does not lose the statement.
    QCOMPARE(dialogs.questionDefaults, QList<Dialogs::Button>{Dialogs::Button::No});
    QCOMPARE(t.scalar(u"SELECT count(*) FROM SvedPotreb_T1"_s).toInt(), 1);
    QVERIFY(form.database().isOpen());
    dialogs.answers = {true};
}

void TestMainWindow::exitAnsweredYesEmptiesStatement()
{
    FakeDialogs dialogs;
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    TMain_Form form(optionsFor(t.directory()));
    QVERIFY(startUp(form));
    QVERIFY(t.exec(u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1) VALUES (1, 1)"_s));
    QVERIFY(t.exec(u"INSERT INTO SvedPotrebRelations_T3 (T1_ID, T3_ID) VALUES (1, 1)"_s));

    // Answering yes must close the form and the database and empty both the payer and the person
    // tables, with dialogs.unanswered left at 0.
    dialogs.answers = {true};
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QVERIFY(!form.database().isOpen());
    QCOMPARE(t.scalar(u"SELECT count(*) FROM SvedPotreb_T1"_s).toInt(), 0);
    QCOMPARE(t.scalar(u"SELECT count(*) FROM SvedPotrebRelations_T3"_s).toInt(), 0);
    QCOMPARE(dialogs.unanswered, 0);
}

void TestMainWindow::aboutWindow()
{
    FakeDialogs dialogs;
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    TMain_Form form(optionsFor(t.directory()));
    QVERIFY(startUp(form));
    QString caption;
    QString description;
    // The zero timer fires once an event loop runs, which is inside the modal window's loop if
    // trigger() opens one. It reads the title and the description label, then closes the window so
    // trigger() returns.
    QTimer::singleShot(0, this, [&] {
        if (QWidget* about = QApplication::activeModalWidget()) {
            caption = about->windowTitle();
            if (auto* label = about->findChild<QLabel*>(u"Description_Label"_s))
                description = label->text();
            about->close();
        }
    });
    form.findChild<QAction*>(u"About"_s)->trigger();
    QCOMPARE(caption, u"О программе"_s);
    QCOMPARE(
        description,
        u"Программа формирования сведений о платежах, начисленных за жилищно-коммунальные и прочие услуги"_s);
    dialogs.answers = {true};
}

// QTEST_MAIN creates the application object and runs every slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
