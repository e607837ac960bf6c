// orbelon-files userdata save|restore: the user data file written from, or restored into,
// the working database itself.

#include "Commands.h"

#include "CommandLine.h"
#include "Context.h"
#include "Database.h"
#include "LoadedStatement.h"
#include "OutputFile.h"
#include "UserData.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace Tool {

namespace {

/// Opens the working database at `path` for the user data; false, told, when it is absent,
/// cannot be opened, lacks tables or is damaged.
bool openWorkingDatabase(Context& context, Database& db, const QString& path)
{
    // An absent database is not made anew: there would be nothing to save, and a restore
    // into it would be lost.
    if (!QFileInfo(path).isFile()) {
        context.note(u"Не найдена рабочая база данных "_s + path);
        return false;
    }
    if (!db.open(path)) {
        context.note(u"Невозможно открыть базу данных "_s + path + u": "_s + db.errorString());
        return false;
    }
    if (!hasRequiredTables(context, db, path))
        return false;
    if (QString problem; !db.checkIntegrity(&problem)) {
        context.note(u"База данных "_s + path + u" повреждена ("_s + problem + u")."_s);
        return false;
    }
    return true;
}

/// Protects a file from every writer of the run while it lives.
class FileProtection
{
public:
    FileProtection(QString path, OutputFile::Protection what)
        : m_path(std::move(path))
    {
        OutputFile::protect(m_path, what);
    }
    ~FileProtection() { OutputFile::unprotect(m_path); }
    FileProtection(const FileProtection&) = delete;
    FileProtection& operator=(const FileProtection&) = delete;

private:
    QString m_path;
};

} // namespace

Help userDataHelp()
{
    return {
        uR"(  orbelon-files userdata save ФАЙЛ [--db БАЗА]
  orbelon-files userdata restore ФАЙЛ [--db БАЗА]
)"_s,
        uR"(  userdata save     записывает в ФАЙЛ данные пользователя из рабочей базы: организации,
                    обслуживаемые улицы и услуги, тарифы, коды БТИ домов. Файл
                    записывается целиком или не записывается вовсе; папка, устройство,
                    канал и рабочая база вместо ФАЙЛА не принимаются.
  userdata restore  восстанавливает данные пользователя из ФАЙЛА в рабочую базу, как окно
                    "Восстановление данных пользователя": тарифы заменяются, организации
                    дополняются и обновляются, отметки улиц и услуг добавляются, дома
                    добавляются. Все или ничего: при сбое база остается прежней. ФАЙЛ
                    в другой кодировке (не 866), не текстовый или без единой строки
                    данных пользователя не принимается, и база не меняется.
)"_s};
}

int cmdUserData(Context& context, const QStringList& arguments)
{
    const QString action = arguments.value(0);
    if (action != u"save"_s && action != u"restore"_s)
        return context.usageError(u"команде userdata нужно действие: save или restore."_s);
    const Syntax syntax{u"userdata"_s,
                        {u"--db"_s},
                        1,
                        u"команде userdata "_s + action +
                            u" нужен один файл данных пользователя."_s};
    QString error;
    const std::optional<CommandLine> line = CommandLine::parse(syntax, arguments.mid(1), error);
    if (!line)
        return context.usageError(error);

    const QString file = line->arguments().first();
    const QString dbPath = context.databasePath(line->database());
    // For the whole run no file is written over the working database, nor over the file a
    // restore reads.
    const FileProtection database(dbPath, OutputFile::Protection::Database);
    Database db;
    if (!openWorkingDatabase(context, db, dbPath))
        return Failed;
    if (action == u"save"_s) {
        const UserData::SaveResult result = UserData::save(db, file);
        context.note(result.message);
        if (result.outcome != UserData::SaveResult::Outcome::Saved)
            return Failed;
        context.note(u"Записано строк: "_s + QString::number(result.lines));
        return Clean;
    }
    const FileProtection input(file, OutputFile::Protection::Input);
    const UserData::RestoreResult result = UserData::restore(db, file);
    context.note(result.message);
    if (result.outcome != UserData::RestoreResult::Outcome::Restored)
        return Failed;
    return result.skipped > 0 ? Findings : Clean;
}

} // namespace Tool
