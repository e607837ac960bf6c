// Enter as the operator presses it, with the focus where Tab left it: on a button Enter
// presses that button, elsewhere it runs the window's default command or, where the window
// has none, nothing. Guards against Enter on one button running another command.

#include "FakeDialogs.h"
#include "LookupComboBox.h"
#include "RecordEditor.h"
#include "TestDatabase.h"
#include "Zamena.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Period handed to the bulk window; only its month and year are meaningful.
const QDate Period(2026, 12, 1);

/// The smallest record editor: a box, a button of its own and Save.
class Editor final : public RecordEditor
{
public:
    // Lays out the box, the editor's own button and Save. It names each so the data rows can find
    // them with findChild, registers Save with setSaveButton, and counts presses of the other
    // button.
    Editor()
    {
        auto* layout = new QVBoxLayout(this);
        for (QWidget* widget : {static_cast<QWidget*>(box), static_cast<QWidget*>(other),
                                static_cast<QWidget*>(saveButton)})
            layout->addWidget(widget);
        box->setObjectName(u"Box_E"_s);
        other->setObjectName(u"Other_BBtn"_s);
        saveButton->setObjectName(u"Save_BBtn"_s);
        setSaveButton(saveButton);
        connect(other, &QPushButton::clicked, this, [this] { ++otherPressed; });
    }

    QLineEdit* box = new QLineEdit(this);
    QPushButton* other = new QPushButton(u" Выбрать"_s, this);
    QPushButton* saveButton = new QPushButton(u" Сохранить"_s, this);
    int saves = 0;
    int otherPressed = 0;

protected:
    // Counts each save and reports success; the test expects the editor hidden once a save has
    // run.
    bool save() override
    {
        ++saves;
        return true;
    }
};

} // namespace

class TestEnterKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void bulkWindow_data();
    void bulkWindow();
    void recordEditor_data();
    void recordEditor();

private:
    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<FakeDialogs> m_dialogs;
};

void TestEnterKeys::init()
{
    // Each row gets a new database and a new FakeDialogs, which records every question and message
    // and answers questions from its answers list.
    m_t = std::make_unique<TestDatabase>();
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
    m_dialogs = std::make_unique<FakeDialogs>();
}

void TestEnterKeys::cleanup()
{
    // The dialogs go before the database, the reverse of the order init made them.
    m_dialogs.reset();
    m_t.reset();
}

void TestEnterKeys::bulkWindow_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("question"); // the one Enter asks; empty: nothing happens

    const QString add = u"Будет добавлена выбранная услуга.\r\nПродолжить?"_s;
    // On the lookup box and the check box Enter does nothing. On the add button and the owner
    // button it asks that button's own question, so Enter never runs a different command.
    QTest::newRow("the service to add") << u"ServiceAdd_RxDBLC"_s << QString();
    QTest::newRow("a check box") << u"DezVlad_CB"_s << QString();
    QTest::newRow("the add button") << u"T2ServiceAdd_BBtn"_s << add;
    QTest::newRow("the owner button")
        << u"T1DezVlad_BBtn"_s
        << u"Будет изменена организация - владелец жилого фонда.\r\nВы уверены?"_s;
}

void TestEnterKeys::bulkWindow()
{
    QFETCH(QString, focus);
    QFETCH(QString, question);
    // One payer is enough for the window to open with something to act on.
    QVERIFY(m_t->exec(u"INSERT INTO SvedPotreb_T1 (T1_ID, NumT1, TypeLockID, TypeStoveID) "
                      "VALUES (1, 1, 0, 1)"_s));
    TZamena_Form window(m_t->db(), Period);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A service is chosen first, so the add button has a selection to ask about.
    window.findChild<LookupComboBox*>(u"ServiceAdd_RxDBLC"_s)->setKeyValue(2);
    auto* control = window.findChild<QWidget*>(focus);
    QVERIFY(control);
    control->setFocus();
    QVERIFY(control->hasFocus());
    // The question is answered No, so no command runs and the window stays open.
    m_dialogs->answers << false;
    QTest::keyClick(control, Qt::Key_Return);
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Question),
             question.isEmpty() ? QStringList() : QStringList{question});
    // A message is recorded only when the question was asked, and declining it adds nothing more.
    QCOMPARE(m_dialogs->messages.size(), question.isEmpty() ? 0 : 1);
    QVERIFY(window.isVisible());
}

void TestEnterKeys::recordEditor_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("saves");
    QTest::addColumn<int>("otherPressed");

    // Enter anywhere saves, but on a button of the editor's own, which it presses.
    QTest::newRow("in a box") << u"Box_E"_s << 1 << 0;
    QTest::newRow("on Save") << u"Save_BBtn"_s << 1 << 0;
    QTest::newRow("on another button") << u"Other_BBtn"_s << 0 << 1;
}

void TestEnterKeys::recordEditor()
{
    QFETCH(QString, focus);
    QFETCH(int, saves);
    QFETCH(int, otherPressed);
    Editor editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Focus is set exactly where Tab would leave it before Enter is sent to that control.
    auto* control = editor.findChild<QWidget*>(focus);
    control->setFocus();
    QVERIFY(control->hasFocus());
    QTest::keyClick(control, Qt::Key_Return);
    QCOMPARE(editor.saves, saves);
    QCOMPARE(editor.otherPressed, otherPressed);
    // The editor is hidden exactly when a save ran, and stays open when Enter pressed the other
    // button.
    QCOMPARE(editor.isVisible(), saves == 0);
}

QTEST_MAIN(TestEnterKeys)
#include "tst_enterkeys.moc"
