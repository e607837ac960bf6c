#include "CodePage.h"
#include "CommonFnc.h"
#include "OtherCodePages.h"

#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Russian text in Windows-1251: the letters stand in one run there.

QByteArray demoPayers()
{
    QFile file(QStringLiteral(ORBELON_SAMPLES_DIR) + u"/P1_117_122026.TXT"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lines as the files carry them: codes, TABs, names and addresses.
const QString Lines = u"117\t117\t12\tБондаренко\tЛариса\tСтаниславовна\t8500069\t2\r\n"
                      "117\t117\t12\tЁлкина\tЮлия\tЭдуардовна\t8500069\t3\tкв.№5\r\n"
                      "117\t117\t12\tЩукин\tЯков\tЪ\tул. Южная, 11А\r\n"_s;

} // namespace

Q_DECLARE_METATYPE(CodePage::Guess)

/// Files in code page 866 must never be refused; the same lines in the code pages an editor
/// may leave must be told apart.
class TestCodePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void guess_data();
    void guess();
    void message();
};

void TestCodePage::guess_data()
{
    QTest::addColumn<QByteArray>("sample");
    QTest::addColumn<CodePage::Guess>("expected");

    using G = CodePage::Guess;
    const QByteArray demo = demoPayers();
    QVERIFY(!demo.isEmpty());
    QTest::newRow("866: the demo statement") << demo << G::Cp866;
    QTest::newRow("866: names, № and Ё") << CommonFnc::AnsiToOem(Lines) << G::Cp866;
    QTest::newRow("866: capitals only") << CommonFnc::AnsiToOem(Lines.toUpper()) << G::Cp866;
    QTest::newRow("866: small letters only") << CommonFnc::AnsiToOem(Lines.toLower()) << G::Cp866;
    // Small letters р-я are lead bytes of UTF-8: a word of them may read as UTF-8 alone.
    QTest::newRow("866: a word that is valid UTF-8")
        << CommonFnc::AnsiToOem(u"117\tяма\tрот\r\n"_s) << G::Cp866;
    QTest::newRow("ASCII only") << QByteArray("117\t117\t12\t\t8500069\r\n") << G::Cp866;
    QTest::newRow("empty") << QByteArray() << G::Cp866;

    QTest::newRow("UTF-8") << Lines.toUtf8() << G::Utf8;
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + Lines.toUtf8() << G::Utf8;
    QTest::newRow("UTF-8 cut inside a letter") << Lines.toUtf8().chopped(1) + "\xD0" << G::Utf8;
    QTest::newRow("UTF-8 of the demo") << CommonFnc::OemToAnsi(demo).toUtf8() << G::Utf8;
    QTest::newRow("UTF-16 LE with its mark")
        << OtherCodePages::utf16(Lines, false, true) << G::Utf16;
    QTest::newRow("UTF-16 BE with its mark")
        << OtherCodePages::utf16(Lines, true, true) << G::Utf16;
    QTest::newRow("UTF-16 LE without") << OtherCodePages::utf16(Lines, false, false) << G::Utf16;
    QTest::newRow("Windows-1251") << OtherCodePages::windows1251(Lines) << G::Windows1251;
    QTest::newRow("Windows-1251, capitals only")
        << OtherCodePages::windows1251(Lines.toUpper()) << G::Windows1251;
    QTest::newRow("Windows-1251 of the demo")
        << OtherCodePages::windows1251(CommonFnc::OemToAnsi(demo)) << G::Windows1251;
    // A database or other binary file is no text in any code page: its reader refuses it.
    QTest::newRow("binary") << QByteArray(4096, '\0') + QByteArray("SQLite format 3") << G::Cp866;
    QByteArray garbage;
    for (int i = 0; i < 3000; ++i)
        garbage += char((i * 37 + 11) % 256);
    QTest::newRow("every byte value") << garbage << G::Cp866;
}

void TestCodePage::guess()
{
    QFETCH(QByteArray, sample);
    QFETCH(CodePage::Guess, expected);
    QCOMPARE(CodePage::guess(sample.left(CodePage::SampleBytes)), expected);
}

void TestCodePage::message()
{
    QCOMPARE(CodePage::wrongCodePageMessage(u"/home/buh/P1.TXT"_s, CodePage::Guess::Utf8),
             u"Файл\r\n/home/buh/P1.TXT\r\nпо-видимому, в кодировке UTF-8, а нужна 866."_s);
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
