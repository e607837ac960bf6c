// orbelon-files receipts: the receipts of every house of the statement, or of one, in one
// PDF or in one PDF a house, as the receipts window prints them.

#include "Commands.h"

#include "CommandLine.h"
#include "Context.h"
#include "LoadedStatement.h"
#include "Progress.h"
#include "Query.h"
#include "Receipts.h"
#include "ReportPainter.h"
#include "SameText.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace Tool {

namespace {

/// One house: its street's BTI code and its numbers, korpus and stroenie empty when the
/// house has none.
struct HouseChoice
{
    qint64 street = 0;
    QString house;
    QString korp;
    QString stroen;
};

/// Reads "STREET_BTI/HOUSE[/KORP[/STROEN]]"; nothing when it is not such a text.
std::optional<HouseChoice> houseChoice(const QString& text)
{
    const QStringList parts = text.split(u'/');
    if (parts.size() < 2 || parts.size() > 4)
        return std::nullopt;
    HouseChoice choice;
    bool ok = false;
    choice.street = parts[0].trimmed().toLongLong(&ok);
    if (!ok || choice.street <= 0)
        return std::nullopt;
    choice.house = parts[1].trimmed();
    choice.korp = parts.value(2).trimmed();
    choice.stroen = parts.value(3).trimmed();
    if (choice.house.isEmpty())
        return std::nullopt;
    return choice;
}

bool sameHouse(const Receipts::House& house, const HouseChoice& choice)
{
    return SameText::key(house.house) == SameText::key(choice.house) &&
           SameText::key(house.korp) == SameText::key(choice.korp) &&
           SameText::key(house.stroen) == SameText::key(choice.stroen);
}

/// A house of the run: its street and its place among the streets (from 1), its place
/// among the street's houses (from 1), and its payers in flat order.
struct HouseRun
{
    const Receipts::Street* street = nullptr;
    int streetNumber = 0;
    const Receipts::House* house = nullptr;
    int houseNumber = 0;
    QList<qint64> payers;
};

/// Goes through the houses of the statement (or `only`) in the order of the receipts:
/// streets by name, houses by their numbers. The flats of one house are read at a time,
/// so that the run holds no more than a house. False, with `error`, when the database
/// could not be read or `visit` said stop.
bool forEachHouse(Database& db, const std::optional<HouseChoice>& only,
                  const std::function<bool(const HouseRun&)>& visit, QString& error)
{
    const QList<Receipts::Street> streets = Receipts::streets(db, &error);
    if (!error.isEmpty())
        return false;
    for (qsizetype s = 0; s < streets.size(); ++s) {
        const Receipts::Street& street = streets.at(s);
        if (only && street.id != only->street)
            continue;
        const QList<Receipts::House> houses = Receipts::houses(db, street.id, &error);
        if (!error.isEmpty())
            return false;
        for (qsizetype h = 0; h < houses.size(); ++h) {
            if (only && !sameHouse(houses.at(h), *only))
                continue;
            HouseRun run{&street, int(s + 1), &houses.at(h), int(h + 1), {}};
            for (const Receipts::Flat& flat : Receipts::flats(db, street.id, houses.at(h), &error))
                run.payers << flat.t1Id;
            if (!error.isEmpty() || !visit(run))
                return false;
        }
    }
    return true;
}

/// How many receipts the run makes: every payer with a street code, or the house's.
qint64 receiptCount(Database& db, const std::optional<HouseChoice>& only, QString& error)
{
    if (only) {
        qint64 count = 0;
        forEachHouse(
            db, only,
            [&count](const HouseRun& run) {
                count += run.payers.size();
                return true;
            },
            error);
        return count;
    }
    Query query(db, u"SELECT COUNT(*) FROM SvedPotreb_T1 WHERE StreetID_BTI IS NOT NULL"_s);
    if (!query.exec() || !query.next()) {
        error = query.errorText();
        return 0;
    }
    return query.value(0).toLongLong();
}

/// "0003-0012 ул. Мичурина, дом 5, корпус 1.pdf": the street's and the house's places in
/// the run, so that the files sort as the receipts run, then what the house is, with the
/// characters a file name cannot hold replaced.
QString houseFileName(const HouseRun& run, int streetDigits, int houseDigits)
{
    QString name = run.street->name.trimmed();
    if (!run.house->display.isEmpty())
        name += u", "_s + run.house->display;
    for (QChar& ch : name) {
        if (ch < u' ' || QStringView(u"/\\:*?\"<>|").contains(ch))
            ch = u'_';
    }
    // A name of a street and a house stays far below what a file name may hold.
    name = name.left(150).trimmed();
    while (name.endsWith(u'.'))
        name.chop(1);
    return u"%1-%2 "_s.arg(run.streetNumber, streetDigits, 10, QChar(u'0'))
               .arg(run.houseNumber, houseDigits, 10, QChar(u'0')) +
           name + u".pdf"_s;
}

/// Writes the receipts of every house of the statement (or of `only`): into one PDF at
/// `target`, or, with `perHouse`, one PDF a house into the folder `target`. Streets by
/// name, houses by their numbers, flats in flat order, two receipts a sheet, each house
/// starting a sheet of its own. Pages go to the files as they are made; each file is put
/// in place only when whole. False, with the reason told, when they cannot be written: the
/// single PDF is left as it was; of a folder, the houses before the one that failed are
/// written, and the run stops there.
bool writeReceipts(Context& context, Database& db, const Stamp& stamp,
                   const std::optional<HouseChoice>& only, const QString& target, bool perHouse)
{
    const Receipts::Organisation organisation = Receipts::organisation(db, stamp.organisation);
    if (!organisation.isNamed()) {
        context.note(Receipts::noOrganisationMessage());
        return false;
    }

    // The count first: it is the run's length, and a house that is asked for but absent
    // stops the run before anything is written.
    QString error;
    const qint64 total = receiptCount(db, only, error);
    if (!error.isEmpty()) {
        context.note(u"Ошибка чтения данных.\n"_s + error);
        return false;
    }
    if (total == 0) {
        context.note(
            only ? u"Дом не найден в сведениях: улица с кодом БТИ "_s +
                       QString::number(only->street) + u", "_s +
                       Receipts::houseText(only->house, only->korp, only->stroen) + u'.'
                 : u"В сведениях нет плательщиков с улицей в кодировке БТИ: извещений нет."_s);
        return false;
    }
    if (perHouse && !QDir().mkpath(target)) {
        context.note(u"Не удалось создать папку "_s + QDir::toNativeSeparators(target));
        return false;
    }

    std::unique_ptr<Report::PdfStream> single;
    if (!perHouse)
        single = std::make_unique<Report::PdfStream>(target, u"Извещения"_s);
    Progress progress(context);
    qint64 done = 0;
    qint64 sheets = 0;
    int files = 0;
    QString failure;
    // The widths of the places in the names: as many digits as the largest place needs.
    int streetDigits = 4;
    int houseDigits = 4;
    if (perHouse) {
        const qsizetype streets = Receipts::streets(db).size();
        streetDigits = qMax(4, int(QString::number(streets).size()));
    }
    const bool written = forEachHouse(
        db, only,
        [&](const HouseRun& run) {
            std::unique_ptr<Report::PdfStream> own;
            Report::PdfStream* pdf = single.get();
            QString path;
            if (perHouse) {
                path = QDir(target).filePath(houseFileName(run, streetDigits, houseDigits));
                QString title = u"Извещения "_s + run.street->name;
                if (!run.house->display.isEmpty())
                    title += u", "_s + run.house->display;
                own = std::make_unique<Report::PdfStream>(path, title);
                pdf = own.get();
            }
            Receipts::RunControl control;
            const qint64 before = done;
            control.progress = [&](int filled) {
                done = before + filled;
                progress.tell(u"Извещения: "_s, done, total);
            };
            // Each house begins a sheet of its own: its receipts are cut and handed out
            // together.
            const Receipts::RunResult result = Receipts::printReceipts(
                db, organisation, stamp.period, run.payers,
                [pdf](const Report::Prepared& job) { return pdf->add(job); }, control);
            if (result.failed) {
                failure = pdf->error().isEmpty() ? result.error : pdf->error();
                return false;
            }
            if (own) {
                if (!own->finish()) {
                    failure = own->error();
                    return false;
                }
                sheets += own->pages();
                ++files;
            }
            return true;
        },
        error);
    if (!written) {
        if (!error.isEmpty())
            failure = u"Ошибка чтения данных.\n"_s + error;
        if (perHouse && files > 0)
            failure += u"\nИзвещения домов до него записаны: файлов "_s + QString::number(files) +
                       u" в папке "_s + QDir(target).absolutePath();
        context.note(failure);
        return false;
    }
    if (single) {
        if (!single->finish()) {
            context.note(single->error());
            return false;
        }
        sheets = single->pages();
    }
    QString where = u"; записаны в файл "_s + QFileInfo(target).absoluteFilePath();
    if (perHouse)
        where = u", файлов: "_s + QString::number(files) + u"; записаны в папку "_s +
                QDir(target).absolutePath();
    context.note(u"Извещений: "_s + QString::number(done) + u", листов: "_s +
                 QString::number(sheets) + where);
    return true;
}

} // namespace

Help receiptsHelp()
{
    return {
        uR"(  orbelon-files receipts ФАЙЛ_I ФАЙЛ_II ФАЙЛ_III ФАЙЛ.pdf [--house УЛИЦА_БТИ/ДОМ[/КОРПУС[/СТРОЕНИЕ]]]
                [--org КОД] [--period ММГГГГ] [--db БАЗА]
  orbelon-files receipts ФАЙЛ_I ФАЙЛ_II ФАЙЛ_III --per-house ПАПКА [--house ...] [--org КОД]
                [--period ММГГГГ] [--db БАЗА]
)"_s,
        uR"(  receipts извещения всех домов (с --house - одного дома) в один ФАЙЛ.pdf: улицы по
           названию, дома по номерам, квартиры по порядку номеров, по два извещения на
           листе; каждый дом начинается с нового листа. С --per-house ПАПКА - по файлу
           на дом в ПАПКУ (создается, если ее нет), имена вида
           "0003-0012 ул. Мичурина, дом 5, корпус 1.pdf": номер улицы и номер дома на ней
           в том же порядке, так что файлы идут по порядку улиц и домов. Каждый файл
           появляется только целиком; если файл дома записать не удалось, работа
           останавливается, записанные до него файлы остаются. Организация и период
           берутся из файла I, если не указаны.
)"_s};
}

int cmdReceipts(Context& context, const QStringList& arguments)
{
    // With a folder for the houses, no single PDF is named.
    bool perHouse = false;
    for (const QString& argument : arguments) {
        if (argument == u"--"_s)
            break;
        if (argument == u"--per-house"_s || argument.startsWith(u"--per-house="_s))
            perHouse = true;
    }
    const Syntax syntax{
        u"receipts"_s,
        {u"--db"_s, u"--house"_s, u"--org"_s, u"--period"_s, u"--per-house"_s},
        perHouse ? 3 : 4,
        perHouse ? u"команде receipts с --per-house нужны три файла и папка для извещений."_s
                 : u"команде receipts нужны три файла и файл PDF для извещений."_s};
    QString error;
    const std::optional<CommandLine> line = CommandLine::parse(syntax, arguments, error);
    if (!line)
        return context.usageError(error);
    std::optional<HouseChoice> house;
    if (const QString text = line->value(u"--house"_s); !text.isEmpty()) {
        house = houseChoice(text);
        if (!house)
            return context.usageError(
                u"неверный дом \""_s + text +
                u"\": нужно КОД_УЛИЦЫ_БТИ/ДОМ[/КОРПУС[/СТРОЕНИЕ]], например 8500069/3."_s);
    }
    StampOptions given;
    if (!line->readStamp(given, error))
        return context.usageError(error);

    const QString target = perHouse ? line->value(u"--per-house"_s) : line->arguments().at(3);
    if (perHouse && QFileInfo(target).exists() && !QFileInfo(target).isDir()) {
        context.note(u"Не удалось создать папку "_s + QDir::toNativeSeparators(target) +
                     u": под этим именем уже есть файл."_s);
        return Failed;
    }
    LoadedStatement statement(context, true);
    if (!statement.load(*line, perHouse ? QStringList() : QStringList{target}) ||
        !statement.check())
        return Failed;
    const std::optional<Stamp> stamp = statement.stamp(given, u"извещений"_s);
    if (!stamp || !writeReceipts(context, statement.db(), *stamp, house, target, perHouse))
        return Failed;
    return statement.outcome();
}

} // namespace Tool
