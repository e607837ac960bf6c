/*
 * Tests UserData, which saves a database's hand-kept data to a fixed-width code page 866 file and
 * restores it, and tests the two windows built on it. The hand-kept data are organisations,
 * flagged streets and services, the tariff bank and BTI houses. emptied and fill prepare
 * databases, the writers produce files in exact formats, and snapshot reads all five kinds back as
 * text so a whole restore or refusal can be compared. Restore replaces the bank, adds the other
 * lines one by one and skips unreadable or duplicate lines. It refuses a whole file that is not
 * usable 866 text.
 */
#include "CommonFnc.h"
#include "FakeDialogs.h"
#include "FileSizeLimit.h"
#include "OtherCodePages.h"
#include "OutputFile.h"
#include "Query.h"
#include "SysFolders.h"
#include "TestDatabase.h"
#include "UserData.h"
#include "UserDataWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

/// A database whose hand-kept data are only what `fill` puts in.
std::unique_ptr<TestDatabase> emptied()
{
    // Clears organisations, the tariff bank and the houses, and unflags every street and service,
    // so only reference data remain.
    auto t = std::make_unique<TestDatabase>();
    for (const char* sql :
         {"DELETE FROM Sprav_Dez", "DELETE FROM TariffBank", "DELETE FROM Sprav_HousesBTI",
          "UPDATE Sprav_Streets SET Opt = 0", "UPDATE Sprav_Services SET Opt = 0"})
        t->exec(QString::fromLatin1(sql));
    return t;
}

bool fill(TestDatabase& t)
{
    // Puts in one row of each kind: a name with surrounding spaces, a NULL third name, an open
    // tariff period with an edit date, a closed one without, and one house. && stops at the first
    // failing statement.
    return t.exec(uR"(INSERT INTO Sprav_Dez (DezID, DezName, BName1, BName2, BName3)
                      VALUES (117, '  ООО "Ромашка" ', 'Иванова', 'Анна', NULL))"_s) &&
           t.exec(u"UPDATE Sprav_Streets SET Opt = 1 WHERE StreetID = 233"_s) &&
           t.exec(u"UPDATE Sprav_Services SET Opt = 1 WHERE ServiceID = 1"_s) &&
           t.exec(uR"(INSERT INTO TariffBank (ServiceTotalID, SummaT, DateStart, DateEnd, DateEdit)
                      VALUES (1, 50, '2026-01-01', NULL, '2026-01-05'),
                             (1, 1550, '2025-01-01', '2025-12-31', NULL))"_s) &&
           t.exec(uR"(INSERT INTO Sprav_HousesBTI (StreetID, StreetID_BTI, HouseID_BTI, HouseNum,
                      KorpNum, StroenNum) VALUES (233, 1223119, 12345, '5', '', '2'))"_s);
}

/// What a restore must reproduce, one text per kind of data.
QStringList snapshot(TestDatabase& t)
{
    QStringList out;
    // Each row becomes its values joined by '|', with NULL written as the word NULL. A failing
    // query yields its error text, so a comparison shows that text.
    const auto rows = [&](const QString& sql) {
        QStringList values;
        Query query(t.db(), sql);
        if (!query.exec())
            return QStringList{query.errorText()};
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.raw().record().count(); ++i)
                row << (query.value(i).isNull() ? u"NULL"_s : query.value(i).toString());
            values << row.join(u'|');
        }
        return values;
    };
    // BName3 goes through IFNULL, so a NULL third name and an empty one compare equal. The five
    // groups come in this order, flattened into one list.
    out << rows(u"SELECT DezID, DezName, BName1, BName2, IFNULL(BName3, '') FROM Sprav_Dez "
                "ORDER BY DezID"_s)
        << rows(u"SELECT StreetID FROM Sprav_Streets WHERE Opt = 1 ORDER BY 1"_s)
        << rows(u"SELECT ServiceTotalID FROM Sprav_Services WHERE Opt = 1 ORDER BY 1"_s)
        << rows(
               u"SELECT ServiceTotalID, SummaT, DateStart, DateEnd FROM TariffBank ORDER BY 1, 3"_s)
        << rows(u"SELECT StreetID, StreetID_BTI, HouseID_BTI, HouseNum, KorpNum, StroenNum "
                "FROM Sprav_HousesBTI ORDER BY 3"_s);
    return out;
}

bool writeFile(const QString& path, const QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString& line : lines)
        CommonFnc::WriteOemLine(file, line);
    return true;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when the whole byte array was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// A user data file as a save writes it, one line of each kind.
QStringList userDataLines()
{
    // Each line is a seven-character tag, a seven-digit code, then fixed fields. A Dez line is 14
    // + 240 + 3 × 50 = 404 characters, and the house line is 7 + 3 × 7 + 3 × 10 = 58.
    return {u"Dez----0000117"_s + u"ООО \"Ромашка\""_s.leftJustified(240) +
                u"Иванова"_s.leftJustified(50) + u"Анна"_s.leftJustified(50) + QString(50, u' '),
            u"Dez----0001204"_s + u"ТСЖ \"Заречье\""_s.leftJustified(240) +
                u"Петрова"_s.leftJustified(50) + u"Мария"_s.leftJustified(50) +
                u"Сергеевна"_s.leftJustified(50),
            u"Street-0000233"_s,
            u"Serv---0000001"_s,
            u"Tariff-0000001000000050001012026"
            "00000000"_s,
            u"HoBTI--000023312231190054321"
            "7"_s +
                QString(29, u' ')};
}

QByteArray cp866(const QStringList& lines, const char* end = "\r\n")
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += CommonFnc::AnsiToOem(line) + end;
    return bytes;
}

/// Russian text in Windows-1251: А..я in one run, Ё and ё apart.

/// A tariff line of variant `variant` from `start` to `end` ("ddmmyyyy", "00000000": none).
QString tariffLine(int variant, const char* start, const char* end)
{
    // The variant is padded to seven digits, followed by a sum of 1000 thousandths, then start and
    // end as given: 7 + 7 + 10 + 8 + 8 = 40 characters.
    return u"Tariff-"_s + QString::number(variant).rightJustified(7, u'0') + u"0000001000"_s +
           QString::fromLatin1(start) + QString::fromLatin1(end);
}

ino_t inode(const QString& path)
{
    struct stat st;
    // lstat reports a symbolic link's own inode, not its target's. The result is 0 when the path
    // does not exist.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The first line of every restore read failure. The message goes on with CR LF, the file heading,
// the path and the reason.
const QString CannotRead = u"Ошибка чтения файла, содержащего данные пользователя."_s;
// The same heading for a save that cannot create its file.
const QString CannotCreate = u"Ошибка создания файла, содержащего данные пользователя."_s;

} // namespace

class TestUserData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savedFileHoldsTheFixedWidthLines();
    void restoreReproducesWhatWasSaved();
    void restoreReadsShortAndForeignLines();
    void failuresChangeNothing();
    void refusedFilesChangeNothing_data();
    void refusedFilesChangeNothing();
    void genuineFilesAreTaken_data();
    void genuineFilesAreTaken();
    void overlappingPeriodsAreSkipped_data();
    void overlappingPeriodsAreSkipped();
    void lookAlikeHousesAreSkipped();
    void tooLongANumberWritesNothing();
    void fullDiskKeepsTheOldFile();
    void hostileSaveNames_data();
    void hostileSaveNames();
    void windows();

private:
    // One temporary folder serves the whole class, so files written by one test stay until the
    // class is destroyed.
    QTemporaryDir m_dir;
};

void TestUserData::savedFileHoldsTheFixedWidthLines()
{
    std::unique_ptr<TestDatabase> t = emptied();
    QVERIFY(fill(*t));
    const QString path = m_dir.filePath(u"saved.udt"_s);
    const UserData::SaveResult result = UserData::save(t->db(), path);
    QCOMPARE(result.outcome, UserData::SaveResult::Outcome::Saved);
    QCOMPARE(result.message, u"Файл сформирован."_s);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Code page 866 and CR LF: "Иванова" is 88 A2 A0 AD AE A2 A0.
    QVERIFY(bytes.contains(QByteArray::fromHex("88a2a0adaea2a0")));
    QVERIFY(bytes.endsWith("\r\n"));
    // SkipEmptyParts drops the empty piece after the final CR LF, leaving exactly six lines.
    const QStringList lines = CommonFnc::OemToAnsi(bytes).split(u"\r\n"_s, Qt::SkipEmptyParts);
    const QString dez = u"Dez----0000117"_s + u"ООО \"Ромашка\""_s.leftJustified(240) +
                        u"Иванова"_s.leftJustified(50) + u"Анна"_s.leftJustified(50) +
                        QString(50, u' ');
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(0), dez);
    // The NULL third name still takes its 50 blanks, so the line keeps its full 404 characters.
    QCOMPARE(lines.at(0).size(), 404);
    QCOMPARE(lines.at(1), u"Street-0000233"_s);
    QCOMPARE(lines.at(2), u"Serv---0000001"_s);
    // 0,50 in thousandths; an open period ends in eight zeros; no edit date.
    QCOMPARE(lines.at(3), u"Tariff-0000001000000050001012026"
                          "00000000"_s);
    // SummaT 1550 becomes 0000015500 in thousandths, followed by the start and end as ddmmyyyy.
    QCOMPARE(lines.at(4), u"Tariff-00000010000015500010120253112"
                          "2025"_s);
    // HouseNum "5" and StroenNum "2" are left-justified in ten-character fields, and the empty
    // block is ten blanks.
    QCOMPARE(lines.at(5), u"HoBTI--000023312231190012345"
                          "5"_s +
                              QString(9, u' ') + QString(10, u' ') + u"2"_s + QString(9, u' '));
    // The proposed name carries the day, month and year as zero-padded ddmmyyyy.
    QCOMPARE(UserData::proposedFileName(QDate(2026, 12, 9)), u"userdata_09122026.udt"_s);
}

void TestUserData::restoreReproducesWhatWasSaved()
{
    std::unique_ptr<TestDatabase> source = emptied();
    QVERIFY(fill(*source));
    const QString path = m_dir.filePath(u"round.udt"_s);
    QCOMPARE(UserData::save(source->db(), path).outcome, UserData::SaveResult::Outcome::Saved);

    std::unique_ptr<TestDatabase> target = emptied();
    // An organisation the file does not name stays; the bank is replaced.
    QVERIFY(target->exec(u"INSERT INTO Sprav_Dez (DezID, DezName) VALUES (5, 'ТСЖ')"_s));
    QVERIFY(target->exec(u"INSERT INTO TariffBank (ServiceTotalID, SummaT) VALUES (9, 100)"_s));
    QString error;
    UserData::RestoreResult result = UserData::restore(target->db(), path);
    QCOMPARE(result.outcome, UserData::RestoreResult::Outcome::Restored);
    QCOMPARE(result.message, u"Данные пользователя восстановлены."_s);
    // Six lines are applied: one organisation, one street, one service, two tariffs and one house.
    QCOMPARE(result.applied, 6);
    QStringList expected = snapshot(*source);
    // The snapshot is one flat list, so the extra organisation 5, with NULL first and second
    // names, goes first and the restored 117 becomes index 1.
    expected.prepend(u"5|ТСЖ|NULL|NULL|"_s);
    // Names come back trimmed.
    expected[1] = u"117|ООО \"Ромашка\"|Иванова|Анна|"_s;
    QCOMPARE(snapshot(*target), expected);
    // The file holds no edit date, so no restored tariff has one.
    QVERIFY(
        target->scalar(u"SELECT COUNT(*) FROM TariffBank WHERE DateEdit IS NOT NULL"_s).toInt() ==
        0);

    // Negative codes and tariffs keep their sign within the field and come back whole.
    QVERIFY(source->exec(
        u"INSERT INTO Sprav_Dez (DezID, DezName, BName1, BName2, BName3) VALUES (-12, 'Минус', '', '', '')"_s));
    QVERIFY(source->exec(u"INSERT INTO TariffBank (ServiceTotalID, SummaT) VALUES (-3, -125)"_s));
    // lines gives the text lines of a save without writing a file, and error stays empty when it
    // succeeds.
    const QStringList negative = UserData::lines(source->db(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Variant -3 in seven characters is -000003. SummaT -125 hundredths is -1250 thousandths, or
    // -000001250 in ten characters. Absent dates are eight zeros each.
    QVERIFY(negative.contains(u"Tariff-"_s + u"-000003"_s + u"-000001250"_s + u"00000000"_s +
                              u"00000000"_s));
    // The negative organisation may come before or after 117, so either of the first two lines is
    // accepted.
    QVERIFY(negative.first().startsWith(u"Dez-----000012Минус"_s) ||
            negative.at(1).startsWith(u"Dez-----000012Минус"_s));
    const QString negativePath = m_dir.filePath(u"negative.udt"_s);
    QCOMPARE(UserData::save(source->db(), negativePath).outcome,
             UserData::SaveResult::Outcome::Saved);
    std::unique_ptr<TestDatabase> again = emptied();
    QCOMPARE(UserData::restore(again->db(), negativePath).skipped, 0);
    QCOMPARE(again->scalar(u"SELECT DezName FROM Sprav_Dez WHERE DezID = -12"_s).toString(),
             u"Минус"_s);
    QCOMPARE(again->scalar(u"SELECT SummaT FROM TariffBank WHERE ServiceTotalID = -3"_s).toInt(),
             -125);
    // A second restore changes nothing; its house is refused as a duplicate and counted.
    result = UserData::restore(target->db(), path);
    QCOMPARE(snapshot(*target), expected);
    QCOMPARE(result.skipped, 1);
    QVERIFY(result.message.endsWith(u": 1."_s));
}

void TestUserData::restoreReadsShortAndForeignLines()
{
    std::unique_ptr<TestDatabase> t = emptied();
    const QString path = m_dir.filePath(u"short.udt"_s);
    // An editor took the trailing blanks off the first line: the name it still holds comes
    // back.
    QVERIFY(writeFile(path, {u"Dez----0000555ТСЖ Тест"_s, u""_s, u"Abc"_s, u"Other--0000001"_s,
                             u"Dez----0000556"_s, u"Tariff-00000010000000500xx012026"_s,
                             u"Street-abcdefg"_s}));
    // Of the seven lines, the empty one is neither applied nor skipped. 555 and 556 are applied,
    // while Abc, Other, the bad date and the bad code are skipped.
    const UserData::RestoreResult result = UserData::restore(t->db(), path);
    QCOMPARE(result.outcome, UserData::RestoreResult::Outcome::Restored);
    QCOMPARE(result.applied, 2);
    // The short line, the foreign tag, the bad date and the bad code.
    QCOMPARE(result.skipped, 4);
    // || yields NULL if any part is NULL, so this text shows the three absent names were stored as
    // empty strings.
    QCOMPARE(t->scalar(u"SELECT DezName || '|' || BName1 || '|' || BName2 || '|' || BName3 "
                       "FROM Sprav_Dez WHERE DezID = 555"_s)
                 .toString(),
             u"ТСЖ Тест|||"_s);
    // 556 has no name in its line and gets an empty name, not NULL.
    QCOMPARE(t->scalar(u"SELECT DezName FROM Sprav_Dez WHERE DezID = 556"_s).toString(), QString());
    QVERIFY(!t->scalar(u"SELECT DezName FROM Sprav_Dez WHERE DezID = 556"_s).isNull());
    // emptied left the bank empty, and the tariff line with the bad date added nothing.
    QCOMPARE(t->scalar(u"SELECT COUNT(*) FROM TariffBank"_s).toInt(), 0);
}

void TestUserData::failuresChangeNothing()
{
    std::unique_ptr<TestDatabase> t = emptied();
    QVERIFY(fill(*t));
    const QStringList before = snapshot(*t);
    const QString missing = m_dir.filePath(u"missing.udt"_s);
    // A missing file is reported with the read heading, then the path between CR LF lines, then
    // the reason.
    QCOMPARE(UserData::restore(t->db(), missing).message,
             CannotRead + u"\r\nФайл\r\n"_s + missing + u"\r\nне найден."_s);

    // The database fails at the house line, after the bank was emptied and tariffs put in:
    // all of it is taken back.
    const QString path = m_dir.filePath(u"fails.udt"_s);
    QVERIFY(writeFile(path, {u"Dez----0000777Новая"_s,
                             u"Tariff-0000002000000100001012026"
                             "00000000"_s,
                             u"HoBTI--000023301223119007777"
                             "9"_s}));
    // The trigger makes every house insert fail, so the restore breaks on its third line after the
    // first two went in.
    QVERIFY(t->exec(u"CREATE TRIGGER broken BEFORE INSERT ON Sprav_HousesBTI "
                    "BEGIN SELECT * FROM no_such_table; END"_s));
    const UserData::RestoreResult result = UserData::restore(t->db(), path);
    QCOMPARE(result.outcome, UserData::RestoreResult::Outcome::Failed);
    QVERIFY(result.message.startsWith(u"Ошибка восстановления данных пользователя."_s));
    QCOMPARE(snapshot(*t), before);
    // The failed restore must also leave no transaction open on the connection.
    QVERIFY(!t->db().inTransaction());
}

// Each of these files once went in: the bank was emptied by a file without one line of user
// data, a file in another code page was read as 866 with every name garbled, and a FIFO
// or a device hung the restore or ran it out of memory.
void TestUserData::refusedFilesChangeNothing_data()
{
    QTest::addColumn<QString>("place"); // empty: `bytes` in a file; else what is given
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // the message's last part; empty: restored
    QTest::addColumn<int>("lines");      // when restored: its lines applied or skipped

    // The six lines with CR LF endings form the valid body that several rows reuse in other
    // encodings.
    const QStringList lines = userDataLines();
    const QString text = lines.join(u"\r\n"_s) + u"\r\n"_s;
    const QString none = u"не содержит ни одной строки данных пользователя."_s;
    const QString notText = u"не является текстовым файлом: в строке %1 нулевой байт."_s;
    const QString device = u"не является обычным файлом (это устройство или канал)."_s;
    const QString wrongCodePage = u"по-видимому, в кодировке %1, а нужна 866."_s;
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many += lines;
    QVERIFY(cp866(many).size() > 64 * 1024);

    // "missing" matches none of the place branches, so nothing is created and the path does not
    // exist.
    QTest::newRow("missing") << u"missing"_s << QByteArray() << u"не найден."_s << 0;
    QTest::newRow("empty") << QString() << QByteArray() << none << 0;
    QTest::newRow("blank lines") << QString() << QByteArray("  \r\n\r\n\t\r\n") << none << 0;
    // An end before its start is no period: the line does not count.
    QTest::newRow("no line of the five converts")
        << QString()
        << cp866({u"Other--0000001"_s, u"Abc"_s, u"Street-abcdefg"_s,
                  tariffLine(1, "01012026", "01012025")})
        << none << 0;
    // The explicit length of 18 keeps the bytes after the NUL, where a plain C string would end.
    QTest::newRow("binary") << QString() << QByteArray("Dez----0000117\0\x01\x02\xFF", 18)
                            << notText.arg(1) << 0;
    // Six good lines come first, then a seventh line of 17 bytes holding a NUL before its CR LF.
    QTest::newRow("a NUL in the last line")
        << QString() << cp866(lines) + QByteArray("Street-0000101\0\r\n", 17) << notText.arg(7)
        << 0;
    QTest::newRow("lines ending in CR only")
        << QString() << cp866(lines, "\r")
        << u"в строке 1 знак возврата каретки (CR) не перед переводом строки (LF): строки "
           "файла должны оканчиваться знаками CR LF."_s
        << 0;
    QTest::newRow("a line of 2001 characters")
        << QString() << cp866(lines + QStringList{u"Street-0000101"_s.leftJustified(2001)})
        << u"строка 7 длиннее 2000 знаков."_s << 0;
    // Found only after the first lines would have been applied.
    QTest::newRow("a line too long beyond the first 64 KiB")
        << QString() << cp866(many) + QByteArray(3000, 'x') << u"строка 1201 длиннее 2000 знаков."_s
        << 0;
    QTest::newRow("UTF-8") << QString() << text.toUtf8() << wrongCodePage.arg(u"UTF-8"_s) << 0;
    QTest::newRow("UTF-8 with its mark") << QString() << QByteArray("\xEF\xBB\xBF") + text.toUtf8()
                                         << wrongCodePage.arg(u"UTF-8"_s) << 0;
    QTest::newRow("UTF-16 LE") << QString() << OtherCodePages::utf16(text, false)
                               << wrongCodePage.arg(u"UTF-16"_s) << 0;
    QTest::newRow("UTF-16 BE") << QString() << OtherCodePages::utf16(text, true)
                               << wrongCodePage.arg(u"UTF-16"_s) << 0;
    QTest::newRow("Windows-1251") << QString() << OtherCodePages::windows1251(text)
                                  << wrongCodePage.arg(u"Windows-1251"_s) << 0;
    QTest::newRow("the working database") << u"database"_s << QByteArray() << notText.arg(1) << 0;
    QTest::newRow("FIFO") << u"fifo"_s << QByteArray() << device << 0;
    // /dev/zero is a character device, and reading it as a file would never reach an end.
    QTest::newRow("device") << u"/dev/zero"_s << QByteArray() << device << 0;
    QTest::newRow("folder") << u"folder"_s << QByteArray()
                            << u"не является обычным файлом (это папка)."_s << 0;

    // Exactly 2000 characters is still allowed, and the seventh line is applied or skipped like
    // any other.
    QTest::newRow("a line of 2000 characters")
        << QString() << cp866(lines + QStringList{u"Street-0000101"_s.leftJustified(2000)})
        << QString() << 7;
    QTest::newRow("lines ending in LF only") << QString() << cp866(lines, "\n") << QString() << 6;
    QTest::newRow("the last line without its end")
        << QString() << cp866(lines) + "Street-0000101" << QString() << 7;
    // chopped(1) removes the final LF, leaving a lone CR at the very end of the file, which is
    // accepted.
    QTest::newRow("a CR ending the file") << QString() << cp866(lines).chopped(1) << QString() << 6;
}

void TestUserData::refusedFilesChangeNothing()
{
    QFETCH(QString, place);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(int, lines);

    std::unique_ptr<TestDatabase> t = emptied();
    QVERIFY(fill(*t));
    const QStringList before = snapshot(*t);
    QTemporaryDir dir;
    QString path = dir.filePath(u"in.udt"_s);
    // Prepares what the row names: a folder or a FIFO under the file's name, the database's own
    // path, a device path, or the row's bytes in a file.
    if (place == u"folder")
        QVERIFY(QDir(dir.path()).mkdir(u"in.udt"_s));
    else if (place == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (place == u"database")
        path = t->filePath();
    else if (place.startsWith(u'/'))
        path = place;
    else if (place.isEmpty())
        QVERIFY(writeBytes(path, bytes));

    const UserData::RestoreResult result = UserData::restore(t->db(), path);
    QVERIFY(!t->db().inTransaction());
    if (reason.isEmpty()) {
        QVERIFY2(result.outcome == UserData::RestoreResult::Outcome::Restored,
                 qPrintable(result.message));
        // An accepted file is checked by the number of lines seen, whether applied or skipped.
        QCOMPARE(result.applied + result.skipped, lines);
        return;
    }
    QCOMPARE(result.outcome, UserData::RestoreResult::Outcome::CannotRead);
    // A refusal's message is the heading, the path and the row's reason, each on its own CR LF
    // line.
    QCOMPARE(result.message, CannotRead + u"\r\nФайл\r\n"_s + path + u"\r\n"_s + reason);
    QCOMPARE(snapshot(*t), before);
}

void TestUserData::genuineFilesAreTaken_data()
{
    QTest::addColumn<QString>("file");     // a file of the fuzzing seeds, or empty
    QTest::addColumn<QStringList>("fill"); // else what a database holds that is saved

    // ORBELON_USERDATA_CORPUS is a folder of .udt seed files, and at least one must be there.
    const QDir corpus(QStringLiteral(ORBELON_USERDATA_CORPUS));
    const QStringList seeds = corpus.entryList({u"*.udt"_s}, QDir::Files);
    QVERIFY(!seeds.isEmpty());
    for (const QString& name : seeds)
        QTest::newRow(qPrintable(name)) << corpus.filePath(name) << QStringList();
    // Few letters and many "№": more bytes where Windows-1251 keeps letters than 866 letters.
    QTest::newRow("saved: organisations named by number only")
        << QString()
        << QStringList{u"INSERT INTO Sprav_Dez (DezID, DezName) VALUES (1, 'ЖСК №1'), "
                       "(2, 'ЖСК №2'), (3, 'ТСЖ №3')"_s,
                       u"UPDATE Sprav_Streets SET Opt = 1 WHERE StreetID = 233"_s};
    QTest::newRow("saved: houses with blocks")
        << QString()
        << QStringList{
               u"INSERT INTO Sprav_Dez (DezID, DezName, BName1) VALUES (7, 'ГСК №7', "
               "'Ёлкина')"_s,
               uR"(INSERT INTO Sprav_HousesBTI (StreetID, StreetID_BTI, HouseID_BTI, HouseNum,
                           KorpNum, StroenNum) VALUES (233, 1223119, 12345, '5', 'А', '2'),
                           (233, 1223119, 12346, '5', 'Б', ''))"_s};
}

void TestUserData::genuineFilesAreTaken()
{
    QFETCH(QString, file);
    QFETCH(QStringList, fill);
    // A row without a file saves its fill into a file first, so the restore reads what the program
    // itself wrote.
    if (file.isEmpty()) {
        std::unique_ptr<TestDatabase> source = emptied();
        for (const QString& sql : fill)
            QVERIFY(source->exec(sql));
        file = m_dir.filePath(u"genuine.udt"_s);
        QCOMPARE(UserData::save(source->db(), file).outcome, UserData::SaveResult::Outcome::Saved);
    }
    std::unique_ptr<TestDatabase> target = emptied();
    const UserData::RestoreResult result = UserData::restore(target->db(), file);
    QVERIFY2(result.outcome == UserData::RestoreResult::Outcome::Restored,
             qPrintable(result.message));
    // A genuine file must be read as 866 with no line skipped.
    QCOMPARE(result.skipped, 0);
    QVERIFY(result.applied > 0);
}

// A restored period that overlapped one taken before left the recalculation two tariffs for
// a month. The bank's lookup takes a period for day D when DateStart <= D < DateEnd (or no
// end): periods that only touch share no day.
void TestUserData::overlappingPeriodsAreSkipped_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("periods"); // in the bank afterwards: variant start end
    QTest::addColumn<int>("skipped");

    QTest::newRow("a chain") << QStringList{tariffLine(1, "01012024", "30062024"),
                                            tariffLine(1, "01072024", "00000000")}
                             << QStringList{u"1 2024-01-01 2024-06-30"_s, u"1 2024-07-01 -"_s} << 0;
    // The first period ends on the day the second starts. The end day is outside its period, so
    // the two share no day and both are kept.
    QTest::newRow("an end on the next start")
        << QStringList{tariffLine(1, "01012024", "01072024"), tariffLine(1, "01072024", "00000000")}
        << QStringList{u"1 2024-01-01 2024-07-01"_s, u"1 2024-07-01 -"_s} << 0;
    QTest::newRow("a later start inside an open period")
        << QStringList{tariffLine(1, "01012024", "00000000"), tariffLine(1, "01062024", "00000000")}
        << QStringList{u"1 2024-01-01 -"_s} << 1;
    // The earlier period ends one day after the open one starts, so they share a day and the
    // second line is skipped.
    QTest::newRow("an earlier period reaching in")
        << QStringList{tariffLine(1, "01072024", "00000000"), tariffLine(1, "01012024", "02072024")}
        << QStringList{u"1 2024-07-01 -"_s} << 1;
    QTest::newRow("an earlier period ending before")
        << QStringList{tariffLine(1, "01072024", "00000000"), tariffLine(1, "01012024", "30062024")}
        << QStringList{u"1 2024-01-01 2024-06-30"_s, u"1 2024-07-01 -"_s} << 0;
    QTest::newRow("the same start")
        << QStringList{tariffLine(1, "01012024", "30062024"), tariffLine(1, "01012024", "31122024")}
        << QStringList{u"1 2024-01-01 2024-06-30"_s} << 1;
    QTest::newRow("one inside another")
        << QStringList{tariffLine(1, "01012024", "31122024"), tariffLine(1, "01032024", "01042024")}
        << QStringList{u"1 2024-01-01 2024-12-31"_s} << 1;
    // The third line exactly fills the gap between the first two. The fourth then crosses two
    // periods and is skipped.
    QTest::newRow("a gap filled, then a period across it")
        << QStringList{tariffLine(1, "01012024", "01032024"), tariffLine(1, "01062024", "00000000"),
                       tariffLine(1, "01032024", "01062024"), tariffLine(1, "01022024", "01042024")}
        << QStringList{u"1 2024-01-01 2024-03-01"_s, u"1 2024-03-01 2024-06-01"_s,
                       u"1 2024-06-01 -"_s}
        << 1;
    QTest::newRow("other variants are apart")
        << QStringList{tariffLine(1, "01012024", "00000000"), tariffLine(2, "01012024", "00000000")}
        << QStringList{u"1 2024-01-01 -"_s, u"2 2024-01-01 -"_s} << 0;
    // An end before or on its own start is no period, so that line is skipped and the open one
    // after it is kept.
    QTest::newRow("an end before the start")
        << QStringList{tariffLine(1, "01072024", "01012024"), tariffLine(1, "01012024", "00000000")}
        << QStringList{u"1 2024-01-01 -"_s} << 1;
    QTest::newRow("an end on the start")
        << QStringList{tariffLine(1, "01072024", "01072024"), tariffLine(1, "01012024", "00000000")}
        << QStringList{u"1 2024-01-01 -"_s} << 1;
    // A period without a start is in force on no day and in no other's way.
    QTest::newRow("no start") << QStringList{tariffLine(1, "00000000", "00000000"),
                                             tariffLine(1, "00000000", "01012024"),
                                             tariffLine(1, "01012024", "00000000")}
                              << QStringList{u"1 - -"_s, u"1 - 2024-01-01"_s, u"1 2024-01-01 -"_s}
                              << 0;
}

void TestUserData::overlappingPeriodsAreSkipped()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, periods);
    QFETCH(int, skipped);

    std::unique_ptr<TestDatabase> t = emptied();
    QVERIFY(fill(*t));
    // The tariffs put in by fill are replaced, so only the file's periods are in the bank
    // afterwards.
    const QString path = m_dir.filePath(u"periods.udt"_s);
    QVERIFY(writeFile(path, lines));
    const UserData::RestoreResult result = UserData::restore(t->db(), path);
    QVERIFY2(result.outcome == UserData::RestoreResult::Outcome::Restored,
             qPrintable(result.message));
    QCOMPARE(result.skipped, skipped);
    // Every non-empty line is either applied or skipped.
    QCOMPARE(result.applied, lines.size() - skipped);
    QStringList stored;
    // Each period becomes "variant start end", with '-' for an absent date. Sorting by this text
    // puts a row without a start before any row with one, since '-' sorts before digits.
    Query query(t->db(), u"SELECT ServiceTotalID || ' ' || IFNULL(DateStart, '-') || ' ' || "
                         "IFNULL(DateEnd, '-') FROM TariffBank ORDER BY 1"_s);
    QVERIFY(query.exec());
    while (query.next())
        stored << query.value(0).toString();
    QCOMPARE(stored, periods);
}

void TestUserData::lookAlikeHousesAreSkipped()
{
    // ул. Ленина (192, BTI 6422456) has house "11А" in the book: a file's "11а" is that
    // house to the operator, and a house with a blank block and building is house 99 twice.
    TestDatabase t;
    // A full TestDatabase is used, not an emptied one, because the test needs the book's own
    // houses on street 192.
    QVERIFY2(t.isValid(), qPrintable(t.error()));
    // Builds a house line on street 192, BTI street 6422456, with a house code of 00 and the five
    // given digits. The number and block are padded to ten characters, and the building is left
    // blank.
    const auto house = [](const QString& number, const QString& block,
                          const char* code) -> QString {
        return u"HoBTI--0000192642245600"_s + QString::fromLatin1(code) + number.leftJustified(10) +
               block.leftJustified(10) + QString(10, u' ');
    };
    const QString path = m_dir.filePath(u"houses.udt"_s);
    // The three lines are 11а, which differs from the book's 11А only in case; 99 with an empty
    // block; and 99 with a one-blank block, which counts as the same house.
    QVERIFY(writeFile(path, {house(u"11а"_s, {}, "12345"), house(u"99"_s, {}, "12346"),
                             house(u"99"_s, u" "_s, "12347")}));
    const UserData::RestoreResult result = UserData::restore(t.db(), path);
    QCOMPARE(result.outcome, UserData::RestoreResult::Outcome::Restored);
    QCOMPARE(result.applied, 1);
    QCOMPARE(result.skipped, 2);
    // The street keeps its 11 and 11А and gains no 11а.
    QCOMPARE(t.scalar(u"SELECT group_concat(HouseNum, ',') FROM Sprav_HousesBTI "
                      "WHERE StreetID_BTI = 6422456 AND HouseNum LIKE '%1%'"_s.arg(u"11"_s))
                 .toString(),
             u"11,11А"_s);
    QCOMPARE(t.scalar(u"SELECT count(*) FROM Sprav_HousesBTI WHERE HouseNum = '99'"_s).toInt(), 1);
}

void TestUserData::tooLongANumberWritesNothing()
{
    std::unique_ptr<TestDatabase> t = emptied();
    QVERIFY(fill(*t));
    const QString path = m_dir.filePath(u"kept.udt"_s);
    QCOMPARE(UserData::save(t->db(), path).outcome, UserData::SaveResult::Outcome::Saved);
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    const QByteArray kept = earlier.readAll();
    earlier.close();
    // StreetID 12345678 has eight digits, but the street code field holds seven.
    QVERIFY(t->exec(uR"(INSERT INTO Sprav_Streets (StreetID, StreetID_BTI, StreetName, Opt)
                        VALUES (12345678, NULL, 'ул. Длинная', 1))"_s));
    // The save is refused while the earlier backup stays byte for byte as it was, so nothing is
    // written once a number fails to encode.
    const UserData::SaveResult result = UserData::save(t->db(), path);
    QCOMPARE(result.outcome, UserData::SaveResult::Outcome::Refused);
    QCOMPARE(result.message, u"Ошибка кодировки числа.\r\nКод улицы: 12345678"_s);
    // The earlier backup of that name is as it was.
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), kept);
}

// A full disk cut the file short and the save said it was written.
void TestUserData::fullDiskKeepsTheOldFile()
{
    std::unique_ptr<TestDatabase> t = emptied();
    QVERIFY(fill(*t));
    // The 40 extra organisations at 404 characters plus CR LF each come to 16240 bytes, far above
    // the 4096-byte limit.
    for (int i = 0; i < 40; ++i)
        QVERIFY(t->exec(u"INSERT INTO Sprav_Dez (DezID, DezName) VALUES (%1, 'ТСЖ %1')"_s.arg(i)));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"backup.udt"_s);
    QVERIFY(writeBytes(path, "old"));
    UserData::SaveResult result;
    {
        // FileSizeLimit holds the limit only while it is in scope, and the save runs inside that
        // scope.
        const FileSizeLimit limit(4096);
        result = UserData::save(t->db(), path);
    }
    QCOMPARE(result.outcome, UserData::SaveResult::Outcome::Failed);
    QCOMPARE(result.message,
             CannotCreate + u"\r\nФайл\r\n"_s + path +
                 u"\r\nфайл больше, чем разрешено записать (предел размера файла)"_s);
    // The old bytes are intact, and the folder, hidden files included, holds only the original
    // file, so no partial or temporary file remains.
    QCOMPARE(readAll(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"backup.udt"_s});
}

void TestUserData::hostileSaveNames_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("reason"); // the refusal's last part; empty: written

    const QString device = u"не является обычным файлом (это устройство или канал)."_s;
    const QString database = u"нельзя заменить: это рабочая база данных программы."_s;
    QTest::newRow("folder") << u"folder"_s << u"является папкой, а не файлом."_s;
    QTest::newRow("FIFO") << u"fifo"_s << device;
    QTest::newRow("device") << u"/dev/null"_s << device;
    // The database the save reads, protected by the save itself.
    QTest::newRow("the working database") << u"database"_s << database;
    QTest::newRow("the working database's journal") << u"journal"_s << database;
    // The file is marked as an input of the run through OutputFile::protect before the save, and
    // unmarked after it.
    QTest::newRow("a file the run reads")
        << u"input"_s << u"нельзя заменить: из этого файла читаются сведения."_s;
    // The symbolic link is replaced by a regular file of its own, while the target keeps its
    // bytes.
    QTest::newRow("a symlink, replaced itself") << u"symlink"_s << QString();
}

void TestUserData::hostileSaveNames()
{
    QFETCH(QString, place);
    QFETCH(QString, reason);

    std::unique_ptr<TestDatabase> t = emptied();
    QVERIFY(fill(*t));
    QTemporaryDir dir;
    QString path = dir.filePath(u"out.udt"_s);
    const QString target = dir.filePath(u"target.udt"_s);
    if (place == u"folder") {
        QVERIFY(QDir(dir.path()).mkdir(u"out.udt"_s));
    } else if (place == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (place == u"database") {
        path = t->filePath();
    } else if (place == u"journal") {
        path = t->filePath() + u"-wal"_s;
    } else if (place == u"input") {
        QVERIFY(writeBytes(path, "input"));
    } else if (place == u"symlink") {
        QVERIFY(writeBytes(target, "target"));
        QVERIFY(QFile::link(target, path));
    } else {
        path = place;
    }
    // The inode is read before the save, so a refusal can be shown to leave the very same file in
    // place.
    const ino_t before = inode(path);
    if (place == u"input")
        OutputFile::protect(path, OutputFile::Protection::Input);
    const UserData::SaveResult result = UserData::save(t->db(), path);
    // saveRefusal must give the same message as the failed save, and nothing for an allowed name.
    const QString refusal = UserData::saveRefusal(t->db(), path);
    if (place == u"input")
        OutputFile::unprotect(path);

    if (reason.isEmpty()) {
        QCOMPARE(result.outcome, UserData::SaveResult::Outcome::Saved);
        QCOMPARE(refusal, QString());
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(readAll(path).startsWith("Dez----"));
        QCOMPARE(readAll(target), QByteArray("target"));
        return;
    }
    const QString message = CannotCreate + u"\r\nФайл\r\n"_s + path + u"\r\n"_s + reason;
    QCOMPARE(result.outcome, UserData::SaveResult::Outcome::Failed);
    QCOMPARE(result.message, message);
    QCOMPARE(refusal, message);
    QCOMPARE(inode(path), before);
    if (place == u"input")
        QCOMPARE(readAll(path), QByteArray("input"));
    // fill put two tariffs in, and the count shows the database itself came through the refused
    // save.
    QCOMPARE(t->scalar(u"SELECT COUNT(*) FROM TariffBank"_s).toInt(), 2);
}

void TestUserData::windows()
{
    std::unique_ptr<TestDatabase> t = emptied();
    QVERIFY(fill(*t));
    FakeDialogs dialogs;
    const QString path = m_dir.filePath(u"window"_s);
    const QString folder = m_dir.filePath(u"folder.udt"_s);
    QVERIFY(QDir(m_dir.path()).mkpath(u"folder.udt"_s));
    {
        TUserDataSave_Form save(t->db());
        QVERIFY(save.findChild<QLabel*>(u"Label1"_s)->text().startsWith(u"Сохранение:\n"_s));
        // Each file dialog takes the next of fileNames in order: a cancel, the folder, then the
        // name without an extension.
        dialogs.fileNames = {QString(), folder, path};
        dialogs.answers = {true};
        // Cancelled, nothing happens; a folder is refused before any question; then a name
        // without an extension gets ".udt", the one the restore's dialog shows.
        save.UserDataSave_BBtnClick();
        QVERIFY(dialogs.texts(FakeDialogs::Kind::Question).isEmpty());
        // The first dialog of the run opens in the program's own folder, made if missing.
        const QString own = SysFolders::UserDataFolder();
        QCOMPARE(dialogs.fileDialogStarts.value(0),
                 own + UserData::proposedFileName(QDate::currentDate()));
        QVERIFY(QFileInfo(own).isDir());
        save.UserDataSave_BBtnClick();
        QCOMPARE(dialogs.texts(FakeDialogs::Kind::Error),
                 QStringList{CannotCreate + u"\r\nФайл\r\n"_s + folder +
                             u"\r\nявляется папкой, а не файлом."_s});
        QVERIFY(dialogs.texts(FakeDialogs::Kind::Question).isEmpty());
        // After the error the form stays enabled, so another name can be chosen.
        QVERIFY(save.isEnabled());
        save.UserDataSave_BBtnClick();
        QCOMPARE(dialogs.texts(FakeDialogs::Kind::Notice), QStringList{u"Файл сформирован."_s});
        QCOMPARE(save.result(), int(QDialog::Accepted));
        QVERIFY(QFile::exists(path + u".udt"_s));
    }
    dialogs.clear();
    {
        TUserDataRestore_Form restore(t->db());
        // A file in another code page is told and the window stays.
        const QString utf8 = m_dir.filePath(u"utf8.udt"_s);
        // The saved file, decoded from 866 and re-encoded as UTF-8, gives a file the restore must
        // recognise as the wrong code page.
        QVERIFY(writeBytes(utf8, CommonFnc::OemToAnsi(readAll(path + u".udt"_s)).toUtf8()));
        dialogs.fileNames = {utf8, path + u".udt"_s};
        restore.UserDataRestore_BBtnClick();
        // It opens where the file was saved in this run.
        QCOMPARE(dialogs.fileDialogStarts.value(0), m_dir.path() + u'/');
        QCOMPARE(dialogs.texts(FakeDialogs::Kind::Error),
                 QStringList{CannotRead + u"\r\nФайл\r\n"_s + utf8 +
                             u"\r\nпо-видимому, в кодировке UTF-8, а нужна 866."_s});
        // The refusal leaves the dialog open and not accepted.
        QCOMPARE(restore.result(), int(QDialog::Rejected));
        restore.UserDataRestore_BBtnClick();
        // The database is the one the file was saved from, so its house line is a duplicate and
        // the notice reports one skipped line.
        QCOMPARE(dialogs.texts(FakeDialogs::Kind::Notice),
                 QStringList{u"Данные пользователя восстановлены.\r\nПропущено строк файла, "
                             "которые не удалось прочитать или записать: 1."_s});
        QCOMPARE(restore.result(), int(QDialog::Accepted));
    }
}

QTEST_MAIN(TestUserData)
#include "tst_userdata.moc"
