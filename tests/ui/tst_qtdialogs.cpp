/*
 * Shows real QtDialogs message boxes and measures how many lines their label takes. The check is
 * that only the text's own CR LF breaks start new lines. Each data row gives a text and its line
 * count. The test answers the modal question from a zero-delay timer.
 */
#include "QtDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

/// The program's message boxes as the operator reads them.
class TestQtDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesAreNotBrokenMidPhrase_data();
    void linesAreNotBrokenMidPhrase();
};

void TestQtDialogs::linesAreNotBrokenMidPhrase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines"); ///< as the text breaks them itself
    QTest::newRow("deleting an organisation")
        << u"Будет удалена запись со сведениями об организации - владельце жилого фонда.\r\n"
           "Вы уверены?"_s
        << 2;
    QTest::newRow("an organisation in use")
        << u"Код организации 117 указан в записях о плательщиках текущих сведений: 50.\r\n"
           "Удаление организации не изменит эти записи, в них останется код 117.\r\nПродолжить?"_s
        << 3;
    QTest::newRow("a short one") << u"Файлы сформированы."_s << 1;
}

void TestQtDialogs::linesAreNotBrokenMidPhrase()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QtDialogs dialogs(u"Начисления за жилищно-коммунальные и прочие услуги"_s);
    int shown = -1;
    // The timer fires inside the modal loop of question, where activeModalWidget is the box.
    // reject ends that loop so that question returns.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
        QVERIFY(label);
        // The label is as high as the text's own lines: none of them wrapped.
        shown = label->height() / label->fontMetrics().lineSpacing();
        box->reject();
    });
    dialogs.question(text, Dialogs::Button::No);
    QCOMPARE(shown, lines);
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
