// orbelon-files receipts: the receipts of every house of the statement, or of one, in one
// PDF, as the receipts window prints them.

#include "Commands.h"

#include "CommandLine.h"
#include "Context.h"
#include "LoadedStatement.h"
#include "Progress.h"
#include "Receipts.h"
#include "ReportPainter.h"
#include "SameText.h"

#include <QFileInfo>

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

/// Writes the receipts of every house of the statement (or of `only`) into one PDF: streets
/// by name, houses by their numbers, flats in flat order, two receipts a sheet, each house
/// starting a sheet of its own. Pages go to the file as they are made. False, with the
/// reason told and the file left as it was, when they cannot be written.
bool writeReceipts(Context& context, Database& db, const Stamp& stamp,
                   const std::optional<HouseChoice>& only, const QString& pdfPath)
{
    const Receipts::Organisation organisation = Receipts::organisation(db, stamp.organisation);
    if (!organisation.isNamed()) {
        context.note(Receipts::noOrganisationMessage());
        return false;
    }

    // The flats first, house by house: their number is the run's length, and a house
    // that is asked for but absent stops the run before anything is written.
    QList<QList<qint64>> houses; // the payers of each house, in flat order
    qint64 total = 0;
    QString error;
    const QList<Receipts::Street> streets = Receipts::streets(db, &error);
    if (!error.isEmpty()) {
        context.note(u"Ошибка чтения данных.\n"_s + error);
        return false;
    }
    for (const Receipts::Street& street : streets) {
        if (only && street.id != only->street)
            continue;
        const QList<Receipts::House> streetHouses = Receipts::houses(db, street.id, &error);
        for (const Receipts::House& house : streetHouses) {
            if (only && (SameText::key(house.house) != SameText::key(only->house) ||
                         SameText::key(house.korp) != SameText::key(only->korp) ||
                         SameText::key(house.stroen) != SameText::key(only->stroen)))
                continue;
            QList<qint64>& payers = houses.emplaceBack();
            for (const Receipts::Flat& flat : Receipts::flats(db, street.id, house, &error))
                payers << flat.t1Id;
            total += payers.size();
        }
        if (!error.isEmpty()) {
            context.note(u"Ошибка чтения данных.\n"_s + error);
            return false;
        }
    }
    if (total == 0) {
        context.note(
            only ? u"Дом не найден в сведениях: улица с кодом БТИ "_s +
                       QString::number(only->street) + u", "_s +
                       Receipts::houseText(only->house, only->korp, only->stroen) + u'.'
                 : u"В сведениях нет плательщиков с улицей в кодировке БТИ: извещений нет."_s);
        return false;
    }

    Report::PdfStream pdf(pdfPath, u"Извещения"_s);
    Progress progress(context);
    qint64 done = 0;
    for (const QList<qint64>& house : std::as_const(houses)) {
        // Each house begins a sheet of its own: its receipts are cut and handed out together.
        Receipts::ReceiptJobs jobs(db, organisation, stamp.period,
                                   [&pdf](const Report::Prepared& job) { return pdf.add(job); });
        for (const qint64 payer : house) {
            if (!jobs.add(payer)) {
                context.note(pdf.error().isEmpty() ? jobs.error() : pdf.error());
                return false;
            }
            ++done;
            progress.tell(u"Извещения: "_s, done, total);
        }
        if (std::optional<Report::Prepared> waiting = jobs.takeWaiting();
            waiting && !pdf.add(*waiting)) {
            context.note(pdf.error());
            return false;
        }
    }
    if (!pdf.finish()) {
        context.note(pdf.error());
        return false;
    }
    context.note(u"Извещений: "_s + QString::number(done) + u", листов: "_s +
                 QString::number(pdf.pages()) + u"; записаны в файл "_s +
                 QFileInfo(pdfPath).absoluteFilePath());
    return true;
}

} // namespace

Help receiptsHelp()
{
    return {
        uR"(  orbelon-files receipts ФАЙЛ_I ФАЙЛ_II ФАЙЛ_III ФАЙЛ.pdf [--house УЛИЦА_БТИ/ДОМ[/КОРПУС[/СТРОЕНИЕ]]]
                [--org КОД] [--period ММГГГГ] [--db БАЗА]
)"_s,
        uR"(  receipts извещения всех домов (с --house - одного дома) в один ФАЙЛ.pdf: улицы по
           названию, дома по номерам, квартиры по порядку номеров, по два извещения на
           листе; каждый дом начинается с нового листа. Организация и период берутся
           из файла I, если не указаны.
)"_s};
}

int cmdReceipts(Context& context, const QStringList& arguments)
{
    const Syntax syntax{u"receipts"_s,
                        {u"--db"_s, u"--house"_s, u"--org"_s, u"--period"_s},
                        4,
                        u"команде receipts нужны три файла и файл PDF для извещений."_s};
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

    LoadedStatement statement(context, true);
    const QString pdf = line->arguments().at(3);
    if (!statement.load(*line, {pdf}) || !statement.check())
        return Failed;
    const std::optional<Stamp> stamp = statement.stamp(given, u"извещений"_s);
    if (!stamp || !writeReceipts(context, statement.db(), *stamp, house, pdf))
        return Failed;
    return statement.outcome();
}

} // namespace Tool
