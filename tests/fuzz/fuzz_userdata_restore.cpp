// libFuzzer target: restoring a user data file into a working database.
//
// The input is the file's bytes. One working database is built from db/ per process, with
// the books a restore fills emptied (organisations, tariff bank, houses, the street and
// service marks) and then given a small baseline (one of each); before every input they are
// put back to that baseline, so every input starts from the same database and the work per
// input grows with the input only.
//
// Oracles, besides the sanitizers:
// - a file the restore refuses (CannotRead) changed nothing: the books hold the baseline,
//   compared whole, and no transaction is left open;
// - a file that is no text in code page 866 is refused: a NUL byte, a line longer than
//   2000 characters, a CR not before its LF, or a start that reads as UTF-8 or UTF-16;
//   a file restored has none of these;
// - a file that is taken always restores (no database failure) and every line that is
//   not blank is counted once, as applied or as skipped (overlapping tariff periods
//   among them);
// - what a restore takes in, a save writes and a restore brings back whole: the file saved
//   after restoring the input restores into the emptied database without a skipped line,
//   and saving again gives the same lines (in any order: the save reads without ORDER BY).
//   Where the saved file's start happens to read as another code page (names of box
//   drawing signs, say), it is refused instead and only that is checked.
//
// Negative numbers are inputs like any other: a save writes their sign within the field,
// and the inputs in tests/fuzz/crashes/fuzz_userdata_restore/ (which once failed here) are
// replayed first.
//
// An oracle failure prints what differed and traps, so libFuzzer keeps the input.

#include "CodePage.h"
#include "CommonFnc.h"
#include "Database.h"
#include "DbBuilder.h"
#include "UserData.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "ORACLE FAILED: %s\n", what.toLocal8Bit().constData());
    std::fflush(stderr);
    __builtin_trap();
}

// The message is built only when the check fails: most checks run for every line.
#define CHECK(ok, what)                                                                            \
    do {                                                                                           \
        if (!(ok))                                                                                 \
            fail(what);                                                                            \
    } while (false)

struct Fixture
{
    QTemporaryDir dir;
    Database db;
    QString input;
    QString saved;
    QString baseline; ///< fingerprint() of the books before each input
    QString emptied;  ///< fingerprint() of the books before the saved file is restored
};

Fixture* g_fixture = nullptr;

void exec(const QString& sql)
{
    CHECK(g_fixture->db.execute(sql), sql + u": "_s + g_fixture->db.errorString());
}

/// Empties what a restore fills; the street and service catalogues stay, unmarked.
void emptyBooks()
{
    Database& db = g_fixture->db;
    CHECK(db.beginTransaction(), u"emptying: "_s + db.errorString());
    for (const char* sql :
         {"DELETE FROM Sprav_Dez", "DELETE FROM TariffBank", "DELETE FROM Sprav_HousesBTI",
          "DELETE FROM sqlite_sequence WHERE name = 'Sprav_HousesBTI'",
          "UPDATE Sprav_Streets SET Opt = 0 WHERE Opt IS NOT 0",
          "UPDATE Sprav_Services SET Opt = 0 WHERE Opt IS NOT 0"})
        exec(QString::fromLatin1(sql));
    CHECK(db.commit(), u"emptying: "_s + db.errorString());
}

/// One of each kind of data a restore touches, for a refused file to leave as it was.
void fillBaseline()
{
    Database& db = g_fixture->db;
    CHECK(db.beginTransaction(), u"baseline: "_s + db.errorString());
    for (const char* sql :
         {"INSERT INTO Sprav_Dez (DezID, DezName, BName1, BName2, BName3) "
          "VALUES (117, 'Управляющая компания', 'Иванова', '', NULL)",
          "INSERT INTO TariffBank (ServiceTotalID, SummaT, DateStart, DateEnd) "
          "VALUES (1, 2845, '2024-01-01', NULL)",
          "INSERT INTO Sprav_HousesBTI (StreetID, StreetID_BTI, HouseID_BTI, HouseNum, KorpNum, "
          "StroenNum) VALUES (192, 6422456, 7777777, '99', '', '')",
          "UPDATE Sprav_Streets SET Opt = 1 WHERE StreetID = 101",
          "UPDATE Sprav_Services SET Opt = 1 WHERE ServiceID = 1"})
        exec(QString::fromUtf8(sql));
    CHECK(db.commit(), u"baseline: "_s + db.errorString());
}

/// Everything a restore may change, as one text.
QString fingerprint()
{
    QString out;
    for (const char* sql :
         {"SELECT quote(DezID), quote(DezName), quote(BName1), quote(BName2), quote(BName3) "
          "FROM Sprav_Dez ORDER BY DezID",
          "SELECT quote(ServiceTotalID), quote(SummaT), quote(DateStart), quote(DateEnd), "
          "quote(DateEdit) FROM TariffBank ORDER BY rowid",
          "SELECT quote(ID), quote(StreetID), quote(StreetID_BTI), quote(HouseID_BTI), "
          "quote(HouseNum), quote(KorpNum), quote(StroenNum) FROM Sprav_HousesBTI ORDER BY ID",
          "SELECT StreetID FROM Sprav_Streets WHERE Opt IS NOT 0 ORDER BY StreetID",
          "SELECT ServiceTotalID FROM Sprav_Services WHERE Opt IS NOT 0 ORDER BY ServiceTotalID"}) {
        QSqlQuery query(g_fixture->db.connection());
        CHECK(query.exec(QString::fromLatin1(sql)), u"fingerprint: "_s + QString::fromLatin1(sql));
        const int columns = query.record().count();
        while (query.next()) {
            for (int i = 0; i < columns; ++i)
                out += query.value(i).toString() + u',';
            out += u';';
        }
        out += u'#';
    }
    return out;
}

/// What makes a file no user data file whatever its lines say; empty when nothing does.
QString formatFault(const QByteArray& bytes)
{
    const CodePage::Guess guess = CodePage::guess(bytes.left(CodePage::SampleBytes));
    if (guess == CodePage::Guess::Utf8 || guess == CodePage::Guess::Utf16)
        return CodePage::name(guess);
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.contains('\0'))
            return u"a NUL byte"_s;
        if (line.contains('\r'))
            return u"a CR not before LF"_s;
        if (line.size() > 2000)
            return u"a line of %1 bytes"_s.arg(line.size());
    }
    return {};
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
              file.write(bytes) == bytes.size() && file.flush(),
          u"cannot write "_s + path);
}

/// The lines a save writes from the working database now.
QStringList savedLines(const char* when)
{
    const UserData::SaveResult saved = UserData::save(g_fixture->db, g_fixture->saved);
    CHECK(saved.outcome == UserData::SaveResult::Outcome::Saved,
          QString::fromLatin1(when) + u": the save refused what the restore took in: "_s +
              saved.message);
    QFile file(g_fixture->saved);
    CHECK(file.open(QIODevice::ReadOnly), u"cannot read the saved file"_s);
    QStringList lines = CommonFnc::OemToAnsi(file.readAll()).split(u"\r\n"_s);
    CHECK(lines.takeLast().isEmpty(), u"the saved file does not end with CR LF"_s);
    CHECK(lines.size() == saved.lines, u"the save's line count"_s);
    return lines;
}

qint64 nonBlankLines(const QByteArray& bytes)
{
    qint64 n = 0;
    for (const QString& line : CommonFnc::OemToAnsi(bytes).split(u'\n'))
        n += line.trimmed().isEmpty() ? 0 : 1;
    return n;
}

/// Restores the file at `path` into books whose fingerprint() is `before`; checks the
/// oracles of a refused or a restored file.
UserData::RestoreResult restoreChecked(const QString& path, const QString& before, const char* what)
{
    QFile file(path);
    CHECK(file.open(QIODevice::ReadOnly), u"cannot read "_s + path);
    const QByteArray bytes = file.readAll();
    file.close();
    const UserData::RestoreResult result = UserData::restore(g_fixture->db, path);
    CHECK(!g_fixture->db.inTransaction(), u"a transaction is left open"_s);
    const QString fault = formatFault(bytes);
    if (result.outcome == UserData::RestoreResult::Outcome::CannotRead) {
        CHECK(fingerprint() == before,
              QString::fromLatin1(what) + u": refused, yet the books changed: "_s + result.message);
        return result;
    }
    CHECK(result.outcome == UserData::RestoreResult::Outcome::Restored,
          QString::fromLatin1(what) + u": not restored: "_s + result.message);
    CHECK(fault.isEmpty(), QString::fromLatin1(what) + u": restored despite "_s + fault);
    CHECK(result.applied + result.skipped == nonBlankLines(bytes),
          u"%1: %2 applied + %3 skipped, %4 lines"_s.arg(QString::fromLatin1(what))
              .arg(result.applied)
              .arg(result.skipped)
              .arg(nonBlankLines(bytes)));
    return result;
}

QStringList sorted(QStringList lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    g_fixture = new Fixture;
    // The temporary folder goes when the run ends (a crash leaves it to the caller's
    // TMPDIR). Only the files: Qt's own statics may be gone by then, so the connection is
    // left open.
    g_fixture->dir.setAutoRemove(false);
    static std::string folder;
    folder = g_fixture->dir.path().toStdString();
    std::atexit([] { std::filesystem::remove_all(folder); });
    CHECK(g_fixture->dir.isValid(), u"no temporary folder"_s);
    const QString work = g_fixture->dir.filePath(u"work.b"_s);
    QString error;
    CHECK(DbBuilder::build(DbBuilder::defaultSourceDir(), work, &error), error);
    CHECK(g_fixture->db.open(work), g_fixture->db.errorString());
    // Nothing here needs to survive a crash of the machine, and no other connection opens
    // the file: fewer syncs and no file locks for every statement.
    exec(u"PRAGMA synchronous = OFF"_s);
    exec(u"PRAGMA locking_mode = EXCLUSIVE"_s);
    emptyBooks();
    g_fixture->emptied = fingerprint();
    fillBaseline();
    g_fixture->baseline = fingerprint();
    g_fixture->input = g_fixture->dir.filePath(u"input.udt"_s);
    g_fixture->saved = g_fixture->dir.filePath(u"saved.udt"_s);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    writeFile(g_fixture->input, bytes);
    const UserData::RestoreResult input =
        restoreChecked(g_fixture->input, g_fixture->baseline, "the input");
    if (input.outcome == UserData::RestoreResult::Outcome::CannotRead)
        return 0;
    const QStringList first = sorted(savedLines("after the input"));

    emptyBooks();
    const UserData::RestoreResult again =
        restoreChecked(g_fixture->saved, g_fixture->emptied, "the saved file");
    if (again.outcome == UserData::RestoreResult::Outcome::CannotRead) {
        QFile saved(g_fixture->saved);
        CHECK(saved.open(QIODevice::ReadOnly), u"cannot read the saved file"_s);
        CHECK(CodePage::guess(saved.read(CodePage::SampleBytes)) != CodePage::Guess::Cp866,
              u"the saved file is refused: "_s + again.message);
    } else {
        CHECK(
            again.skipped == 0,
            u"the saved file does not restore whole: %1 of its lines skipped"_s.arg(again.skipped));
        const QStringList second = sorted(savedLines("after the saved file"));
        if (first != second) {
            QString diff;
            for (const QString& line : first)
                if (!second.contains(line))
                    diff += u"\n  lost:  "_s + line;
            for (const QString& line : second)
                if (!first.contains(line))
                    diff += u"\n  added: "_s + line;
            fail(u"the saved file does not restore as it was:"_s + diff);
        }
    }
    emptyBooks();
    fillBaseline();
    return 0;
}
