/*
 * Reads a statement's streets, houses and flats for the notice dialog, then lays out and fills the
 * payment notices themselves. receiptTemplate builds one notice as bands of text items, with its
 * charge lines bound to a named data set. ReceiptJobs keeps two such templates: each add fills the
 * next one from a payer's row and charges, and every second add sends both as one prepared sheet.
 * printReceipts drives add over a payer list with progress and stop hooks. It then sends or
 * returns a last unpaired notice.
 */
#include "Receipts.h"

#include "Database.h"
#include "Decimal.h"
#include "Query.h"
#include "ReportFormat.h"
#include "Schema.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace Receipts {

namespace {

QString trimmedText(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString().trimmed();
}

/// "54,200" as a number reads: "54,2"; "1,000" gives "1".
QString withoutTrailingZeros(const QString& text)
{
    // Only text with a decimal comma is trimmed, so "100" keeps its zeros. "54,200" loses two
    // zeros, and "1,000" loses its zeros and then the bare comma.
    if (!text.contains(u','))
        return text;
    QString result = text;
    while (result.endsWith(u'0'))
        result.chop(1);
    if (result.endsWith(u','))
        result.chop(1);
    return result;
}

Report::Font arial(double pointSize, bool bold = false)
{
    // Only the size and boldness are set; the face is whatever Report::Font holds by default.
    Report::Font font;
    font.pointSize = pointSize;
    font.bold = bold;
    return font;
}

// The charges table: column edges across the page's inner width, in report pixels.
constexpr double Columns[] = {0, 24, 320, 374, 430, 488, 568, 638, 718};
// Width is the last column edge. Column i runs from Columns[i] to Columns[i + 1], so the nine
// edges make eight columns; the service column is 296 wide (24 to 320).
constexpr double Width = 718;
constexpr double RowHeight = 17;

} // namespace

QString payerSql()
{
    // Returns one row per payer by T1 id, with the street name; a street code of 0 never joins, so
    // its name comes back null.
    return uR"(SELECT t1.*, ss.StreetName
FROM SvedPotreb_T1 t1
LEFT OUTER JOIN Sprav_Streets ss ON ss.StreetID_BTI = t1.StreetID_BTI AND ss.StreetID_BTI <> 0
WHERE t1.T1_ID = :T1_ID)"_s;
}

QString chargesSql()
{
    // One line per charge, its service named once per code whatever variants the
    // catalogue holds.
    return uR"(SELECT t2.ServiceID, t2.Volume, t2.Tariff, t2.SummaService, t2.SummaServiceWOBenefit,
       (t2.SummaService - t2.SummaServiceWOBenefit) AS SummaBenefit,
       ss.ServiceName, sd.Dimension
FROM SvedNach_T2 t2
LEFT OUTER JOIN (SELECT ServiceID, MIN(ServiceName) AS ServiceName, MIN(DimensionID) AS DimensionID
                 FROM Sprav_Services GROUP BY ServiceID) ss ON ss.ServiceID = t2.ServiceID
LEFT OUTER JOIN Sprav_Dimension sd ON sd.DimensionID = ss.DimensionID
WHERE t2.T1_ID = :T1_ID
ORDER BY t2.ServiceID, t2.NumT2, t2.T2_ID)"_s;
}

QList<Street> streets(Database& db, QString* error)
{
    // Lists the street codes found among the payers, leaving out null codes. The sort is by
    // TEXTKEY of the name, then the name and the code, so ties fall in a fixed order.
    Query query(db, uR"(SELECT DISTINCT t1.StreetID_BTI, ss.StreetName
FROM SvedPotreb_T1 t1
LEFT OUTER JOIN Sprav_Streets ss ON ss.StreetID_BTI = t1.StreetID_BTI AND ss.StreetID_BTI <> 0
WHERE t1.StreetID_BTI IS NOT NULL
ORDER BY TEXTKEY(ss.StreetName), ss.StreetName, t1.StreetID_BTI)"_s);
    QList<Street> result;
    // On failure the error is written only when a pointer is given, and the list is empty; houses
    // and flats follow the same rule.
    if (!query.exec()) {
        if (error)
            *error = query.errorText();
        return result;
    }
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        // A code the street book lacks still lists, by its number.
        const QString name =
            query.value(1).isNull() ? u"(код улицы %1)"_s.arg(id) : query.value(1).toString();
        result.append({id, name});
    }
    return result;
}

// Blank parts are skipped: ("5", " 2", "") gives "дом 5, корпус 2", and three blanks give an empty
// string.
QString houseText(const QString& house, const QString& korp, const QString& stroen)
{
    QStringList parts;
    if (!house.trimmed().isEmpty())
        parts << u"дом "_s + house.trimmed();
    if (!korp.trimmed().isEmpty())
        parts << u"корпус "_s + korp.trimmed();
    if (!stroen.trimmed().isEmpty())
        parts << u"строение "_s + stroen.trimmed();
    return parts.join(u", "_s);
}

QList<House> houses(Database& db, qint64 street, QString* error)
{
    // One house however its numbers are spelt: a blank, an empty and a missing number are
    // one, and so are "11а" and "11А" (the group shows one of its spellings).
    Query query(
        db, uR"(SELECT MIN(IFNULL(HouseNum, '')) AS HouseNum, MIN(IFNULL(KorpNum, '')) AS KorpNum,
       MIN(IFNULL(StroenNum, '')) AS StroenNum
FROM SvedPotreb_T1
WHERE StreetID_BTI = :StreetID_BTI
GROUP BY TEXTKEY(HouseNum), TEXTKEY(KorpNum), TEXTKEY(StroenNum)
ORDER BY TEXTKEY(HouseNum), TEXTKEY(KorpNum), TEXTKEY(StroenNum))"_s);
    query.bind(u":StreetID_BTI"_s, street);
    QList<House> result;
    if (!query.exec()) {
        if (error)
            *error = query.errorText();
        return result;
    }
    while (query.next()) {
        // The display text is left empty in the initializer and is built from the three parts just
        // after.
        House house{
            query.value(0).toString(), query.value(1).toString(), query.value(2).toString(), {}};
        house.display = houseText(house.house, house.korp, house.stroen);
        result.append(house);
    }
    return result;
}

// Reads the leading ASCII digits, plus a fraction only when a dot is followed by a digit. "12а"
// gives 12, "3.5б" gives 3.5, "12." gives 12, and text not starting with a digit gives 0. The
// unicode check keeps out digits of other scripts that isDigit accepts.
double flatNumber(const QString& flatNum)
{
    const QString text = flatNum.trimmed();
    qsizetype end = 0;
    while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 128)
        ++end;
    if (end == 0)
        return 0;
    if (end + 1 < text.size() && text.at(end) == u'.' && text.at(end + 1).isDigit()) {
        ++end;
        while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 128)
            ++end;
    }
    return text.left(end).toDouble();
}

QList<Flat> flats(Database& db, qint64 street, const House& house, QString* error)
{
    Query query(db, uR"(SELECT IFNULL(TRIM(t1.FlatNum), '') AS FlatNum, t1.T1_ID, t1.Numls
FROM SvedPotreb_T1 t1
WHERE t1.StreetID_BTI = :StreetID_BTI
AND TEXTKEY(t1.HouseNum) = TEXTKEY(:HouseNum)
AND TEXTKEY(t1.KorpNum) = TEXTKEY(:KorpNum)
AND TEXTKEY(t1.StroenNum) = TEXTKEY(:StroenNum)
ORDER BY t1.T1_ID)"_s);
    // Each part of the house is compared through TEXTKEY, the same key houses groups by, so every
    // spelling in a group finds its flats.
    query.bind(u":StreetID_BTI"_s, street)
        .bind(u":HouseNum"_s, house.house)
        .bind(u":KorpNum"_s, house.korp)
        .bind(u":StroenNum"_s, house.stroen);
    QList<Flat> result;
    if (!query.exec()) {
        if (error)
            *error = query.errorText();
        return result;
    }
    while (query.next()) {
        Flat flat;
        flat.flatNum = query.value(0).toString();
        flat.t1Id = query.value(1).toLongLong();
        // The display joins the flat number and the account number, with blanks between.
        flat.display = flat.flatNum + u"     л.с. №"_s + trimmedText(query.value(2));
        flat.number = flatNumber(flat.flatNum);
        result.append(flat);
    }
    // Stable, so flats with equal numbers keep their T1 id order, and flats whose text has no
    // leading number (0) come first.
    std::stable_sort(result.begin(), result.end(),
                     [](const Flat& a, const Flat& b) { return a.number < b.number; });
    return result;
}

QString reversedRangeMessage()
{
    return u"Ошибочный диапазон печати."_s;
}

std::optional<QList<qint64>> flatRange(const QList<Flat>& flats, int from, int to)
{
    // Indexes outside the list give an empty list, not nullopt; only a last flat numbered below
    // the first is refused.
    if (from < 0 || to < 0 || from >= flats.size() || to >= flats.size())
        return QList<qint64>();
    if (flats.at(to).number < flats.at(from).number)
        return std::nullopt;
    QList<qint64> payers;
    // Collects from the first index until the entry whose T1 id is the last one's: with numbers 1,
    // 2, 2, 5 and from 1, to 2, it collects two payers.
    for (qsizetype i = from; i < flats.size(); ++i) {
        payers << flats.at(i).t1Id;
        if (flats.at(i).t1Id == flats.at(to).t1Id)
            break;
    }
    return payers;
}

QString noOrganisationMessage()
{
    return u"Не указана организация."_s;
}

// Builds a surname with initials: ("Smith", "John", "Paul") gives "Smith J. P.", without the first
// name "Smith P.", and without the patronymic "Smith J." once the trailing blank is trimmed.
QString shortName(const QVariant& surname, const QVariant& firstName, const QVariant& patronymic)
{
    QString result = trimmedText(surname);
    const QString first = trimmedText(firstName);
    const QString third = trimmedText(patronymic);
    if (!first.isEmpty())
        result += u' ' + first.left(1) + u". "_s;
    if (!third.isEmpty()) {
        if (first.isEmpty())
            result += u' ';
        result += third.left(1) + u'.';
    }
    return result.trimmed();
}

Organisation organisation(Database& db, const QVariant& dezId)
{
    Organisation result;
    // A null id, a failed query or no matching row all give an empty organisation, and no error is
    // passed back; the caller sees only a blank name.
    if (dezId.isNull())
        return result;
    Query query(db,
                u"SELECT DezName, BName1, BName2, BName3 FROM Sprav_Dez WHERE DezID = :DezID"_s);
    query.bind(u":DezID"_s, dezId);
    if (query.exec() && query.next()) {
        result.name = query.value(0).toString();
        result.accountant = shortName(query.value(1), query.value(2), query.value(3));
    }
    return result;
}

QString addressText(const QVariantMap& payer)
{
    // Missing or blank parts are skipped. Street "A", house "5" and flat "12" give "A, д. 5,
    // кв.12"; only the house prefix ends in a blank.
    QString address = trimmedText(payer.value(u"StreetName"_s));
    const auto add = [&](const char16_t* prefix, const char* field) {
        const QString value = trimmedText(payer.value(QString::fromLatin1(field)));
        if (!value.isEmpty())
            address += QString::fromUtf16(prefix) + value;
    };
    add(u", д. ", "HouseNum");
    add(u", корп.", "KorpNum");
    add(u", стр.", "StroenNum");
    add(u", кв.", "FlatNum");
    return address;
}

QString debtsText(const QVariant& colMesDebts)
{
    // A null count, or one of zero or below, reads as no debt. Otherwise the count's text loses
    // its trailing zeros, which happens only if it uses a decimal comma.
    const Decimal months = Decimal::fromVariant(colMesDebts, Schema::decimalScale(u"ColMesDebts"));
    if (months.isNull() || months.units() <= 0)
        return u"задолженность отсутствует"_s;
    return withoutTrailingZeros(months.toString());
}

// Builds one notice from four parts: a continuation header, the title block with payer fields, the
// charges table repeated per row of dataSet, and a summary with sums, debts, accountant and print
// date. ReceiptJobs::fill later sets the fixed texts through the item names.
Report::Template receiptTemplate(const QString& dataSet)
{
    Report::Template report(u"Печать извещения"_s);
    // The second receipt of a pair goes under the first on the same sheet.
    report.continuesPreviousPage = true;
    report.margins = QMarginsF(38, 30, 38, 30);

    const auto memo = [&](const QString& name, const QRectF& rect, const Report::Font& font,
                          Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
        // memo texts shrink to fit their rectangle, with no floor on the size.
        report.addText(name, rect, {}, font, alignment).fit = Report::Fit::Shrink;
    };
    // Names and addresses of any length stay readable: a second line rather than a tiny font.
    const auto name = [&](const QString& name, const QRectF& rect, const Report::Font& font) {
        Report::TextItem& item =
            report.addText(name, rect, {}, font, Qt::AlignLeft | Qt::AlignVCenter);
        item.fit = Report::Fit::Shrink;
        item.minPointSize = Report::ReadablePointSize;
    };

    // A receipt too long for one sheet names its payer on the next.
    report.addBand(Report::BandKind::PageHeader, 24).printOnFirstPage = false;
    name(u"Continued_Memo"_s, {0, 0, Width, 18}, arial(9, true));

    report.addBand(Report::BandKind::ReportTitle, 128);
    name(u"Dez_Memo"_s, {0, 0, Width, 18}, arial(9));
    memo(u"Mes_Memo"_s, {0, 20, Width, 22}, arial(12, true), Qt::AlignCenter);
    name(u"FIO_Memo"_s, {0, 46, Width, 18}, arial(10, true));
    name(u"Address_Memo"_s, {0, 64, Width, 18}, arial(9));
    memo(u"Numls_Memo"_s, {0, 84, Width / 2, 18}, arial(9));
    memo(u"ENumlsID_Memo"_s, {Width / 2, 84, Width / 2, 18}, arial(9));
    memo(u"SquareTotal_Memo"_s, {0, 104, 240, 18}, arial(9));
    memo(u"SquareLive_Memo"_s, {240, 104, 240, 18}, arial(9));
    memo(u"PplCntReg_Memo"_s, {480, 104, Width - 480, 18}, arial(9));

    const auto cell = [](int column) {
        // Column 0 gives a rectangle 24 wide and one row high; the headings stretch it to 32.
        return QRectF(Columns[column], 0, Columns[column + 1] - Columns[column], RowHeight);
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

    report.addBand(Report::BandKind::ColumnHeader, 32);
    const QString headings[] = {u"№"_s,
                                u"Услуга"_s,
                                u"Ед. изм."_s,
                                u"Кол-во"_s,
                                u"Тариф"_s,
                                u"Начислено по тарифу"_s,
                                u"Сумма льготы"_s,
                                u"Сумма к оплате"_s};
    for (int column = 0; column < 8; ++column) {
        QRectF rect = cell(column);
        rect.setHeight(32);
        Report::TextItem& heading = report.addText(u"Header%1_Memo"_s.arg(column + 1), rect,
                                                   headings[column], arial(8, true), centre);
        heading.frame = Report::Side::All;
    }

    // The band repeats once for each row of the data set bound under dataSet.
    Report::Band& lines = report.addBand(Report::BandKind::MasterData, RowHeight);
    lines.dataSet = dataSet;
    const auto field = [&](const char* name) -> QString {
        // For dataSet "D" and "Tariff" the expression is [D."Tariff"].
        return u"["_s + dataSet + u".\""_s + QLatin1StringView(name) + u"\"]"_s;
    };
    const struct
    {
        const char* name;
        QString text;
        Qt::Alignment alignment;
        QString format;
    } columns[] = {
        {"Line_Memo", u"[LINE#]"_s, centre, {}},
        {"ServiceName_Memo", field("ServiceName"), left, {}},
        {"Dimension_Memo", field("Dimension"), centre, {}},
        {"Volume_Memo", field("Volume"), right, {}},
        {"Tariff_Memo", field("Tariff"), right, u"0.00"_s},
        {"SummaService_Memo", field("SummaService"), right, u"0.00"_s},
        {"SummaBenefit_Memo", field("SummaBenefit"), right, u"0.00"_s},
        {"SummaServiceWOBenefit_Memo", field("SummaServiceWOBenefit"), right, u"0.00"_s},
    };
    for (int column = 0; column < 8; ++column) {
        Report::TextItem& item =
            report.addText(QString::fromLatin1(columns[column].name), cell(column),
                           columns[column].text, arial(8), columns[column].alignment);
        item.frame = Report::Side::All;
        item.fit = Report::Fit::Shrink;
        item.format = columns[column].format;
    }
    // findText here relies on the names given in the columns list above.
    report.findText(u"ServiceName_Memo")->minPointSize = Report::ReadablePointSize;
    // The volume as the statement holds it, without the zeros of its last decimals.
    report.findText(u"Volume_Memo")->hook = [](const QString& text, const Report::ItemContext&) {
        return withoutTrailingZeros(text);
    };

    report.addBand(Report::BandKind::ReportSummary, 116);
    // The caption spans columns 0 to 4, from x 0 to Columns[5] = 488, so the three sums line up
    // under the last three columns.
    QRectF total(Columns[0], 0, Columns[5], RowHeight);
    Report::TextItem& caption = report.addText(u"Total_Memo"_s, total, u"ИТОГО:"_s, arial(8, true),
                                               Qt::AlignRight | Qt::AlignVCenter);
    caption.frame = Report::Side::All;
    const char* sums[] = {"SummaService", "SummaBenefit", "SummaServiceWOBenefit"};
    for (int i = 0; i < 3; ++i) {
        Report::TextItem& sum =
            report.addText(u"Total%1_Memo"_s.arg(i + 1), cell(5 + i),
                           u"[SUM("_s + dataSet + u".\""_s + QLatin1StringView(sums[i]) + u"\")]"_s,
                           arial(8, true), right);
        sum.frame = Report::Side::All;
        sum.fit = Report::Fit::Shrink;
        sum.format = u"0.00"_s;
    }
    memo(u"Debts_Memo"_s, {0, 26, Width, 18}, arial(9));
    report.addText(u"Accountant_Memo"_s, {0, 54, 90, 18}, u"Бухгалтер"_s, arial(9), left);
    report.addLine({92, 70, 292, 70}, 0.75);
    memo(u"BName_Memo"_s, {296, 54, 320, 18}, arial(9));
    report.addText(u"PrintDateCaption_Memo"_s, {0, 80, 90, 18}, u"дата печати:"_s, arial(9), left);
    report.addText(u"PrintDate_Memo"_s, {92, 80, 200, 18}, u"[DATE]"_s, arial(9), left).format =
        u"d mmmm yyyy"_s;
    // Where the sheet is cut between the two receipts.
    report.addLine({0, 108, Width, 108}, 0.5);
    return report;
}

// Holds one notice being built: its template, the data set name its charge lines bind to, the
// payer and charge record sets, and the adapter over the charges that the template is bound to.
struct ReceiptJobs::Slot
{
    explicit Slot(const QString& dataSet)
        : report(receiptTemplate(dataSet))
        , dataSet(dataSet)
    {}
    Report::Template report;
    QString dataSet;
    RecordSet payer;
    RecordSet charges;
    std::unique_ptr<Report::RecordSetData> data;
};

ReceiptJobs::ReceiptJobs(Database& db, const Organisation& organisation, const QDate& period,
                         std::function<bool(const Report::Prepared&)> send,
                         const Report::PrepareOptions& options)
    : m_db(db)
    , m_organisation(organisation)
    , m_period(period)
    , m_send(std::move(send))
    , m_options(options)
{
    // The two slots have different data set names, so the upper and lower notice of a sheet bind
    // their own charges.
    m_slots[0] = std::make_unique<Slot>(u"Kvitok1_frDBDataSet"_s);
    m_slots[1] = std::make_unique<Slot>(u"Kvitok2_frDBDataSet"_s);
}

ReceiptJobs::~ReceiptJobs() = default;

// Reopens both record sets for the payer, then rebinds the charges and sets every fixed text, so
// no item set here keeps a value from the slot's previous payer.
bool ReceiptJobs::fill(Slot& slot, qint64 t1Id)
{
    const QueryParams params{{u":T1_ID"_s, t1Id}};
    if (!slot.payer.open(m_db, payerSql(), params) ||
        !slot.charges.open(m_db, chargesSql(), params)) {
        // The payer set's error is taken first, and the charges' error only when the payer's is
        // empty.
        QString reason = slot.payer.errorString();
        if (reason.isEmpty())
            reason = slot.charges.errorString();
        m_error = u"Ошибка чтения данных.\r\n"_s + reason;
        return false;
    }
    slot.data = std::make_unique<Report::RecordSetData>(slot.charges);
    // SummaBenefit is computed in the query, so it is given the scale of SummaService.
    slot.data->setScale(u"SummaBenefit", Schema::decimalScale(u"SummaService"));
    slot.report.bind(slot.dataSet, slot.data.get());

    // Only the first payer row is used.
    const QVariantMap payer = slot.payer.rowValues(0);
    Report::Template& r = slot.report;
    r.setText(u"Dez_Memo", u"Организация: "_s + m_organisation.name);
    r.setText(u"Mes_Memo",
              u"Расчет платежей за "_s + Report::formatDate(m_period, u"mmmm yyyy г."_s));
    QStringList name;
    for (const char* part : {"Name1", "Name2", "Name3"}) {
        const QString text = trimmedText(payer.value(QString::fromLatin1(part)));
        if (!text.isEmpty())
            name << text;
    }
    r.setText(u"FIO_Memo", name.join(u' '));
    r.setText(u"Address_Memo", addressText(payer));
    QStringList continued{name.join(u' '), addressText(payer)};
    // Empty parts are dropped, so a payer without a name gets just the address before the suffix,
    // with no leading comma.
    continued.removeAll(QString());
    r.setText(u"Continued_Memo", continued.join(u", "_s) + u" (продолжение)"_s);
    r.setText(u"Numls_Memo", u"Номер лицевого счета: "_s + trimmedText(payer.value(u"Numls"_s)));
    // The code as the lists and the exchange files print it: its number, without zeros
    // in front.
    r.setText(u"ENumlsID_Memo",
              u"Код плательщика: "_s + Report::formatValue(payer.value(u"ENumlsID"_s), 0, {}));
    const auto square = [&](const char* fieldName) -> QString {
        const QString field = QString::fromLatin1(fieldName);
        return Report::formatValue(payer.value(field), Schema::decimalScale(field), u"0.00"_s);
    };
    r.setText(u"SquareTotal_Memo", u"Общая площадь: "_s + square("SquareTotal"));
    r.setText(u"SquareLive_Memo", u"Жилая площадь: "_s + square("SquareLive"));
    r.setText(u"PplCntReg_Memo",
              u"Количество человек: "_s + trimmedText(payer.value(u"PplCntReg"_s)));
    r.setText(u"Debts_Memo",
              u"Количество месяцев задолженности: "_s + debtsText(payer.value(u"ColMesDebts"_s)));
    r.setText(u"BName_Memo", u"/ "_s + m_organisation.accountant);
    return true;
}

bool ReceiptJobs::add(qint64 t1Id)
{
    // The first notice of a pair always goes to slot 0 and the second to slot 1.
    Slot& slot = *m_slots[m_waiting ? 1 : 0];
    if (!fill(slot, t1Id))
        return false;
    // The count rises once the slot is filled and before any sending, so a receipt whose sheet
    // fails to send is still counted.
    ++m_filled;
    if (!m_waiting) {
        m_waiting = true;
        return true;
    }
    // For payers a, b and c: a fills slot 0 and waits, b fills slot 1 and both go out as one
    // sheet, and c fills slot 0 and waits for takeWaiting.
    m_waiting = false;
    Report::CompositeReport sheet;
    sheet.add(&m_slots[0]->report);
    sheet.add(&m_slots[1]->report);
    if (!m_send(sheet.prepare(m_options))) {
        m_error = u"Извещения не отправлены на печать."_s;
        return false;
    }
    return true;
}

std::optional<Report::Prepared> ReceiptJobs::takeWaiting()
{
    // The waiting notice is always in slot 0, so only that template is prepared; the flag is
    // cleared, so a second call returns nothing.
    if (!m_waiting)
        return std::nullopt;
    m_waiting = false;
    Report::CompositeReport single;
    single.add(&m_slots[0]->report);
    return single.prepare(m_options);
}

RunResult printReceipts(Database& db, const Organisation& organisation, const QDate& period,
                        const QList<qint64>& payers,
                        const std::function<bool(const Report::Prepared&)>& send,
                        const RunControl& control, bool keepSingle,
                        const Report::PrepareOptions& options)
{
    RunResult result;
    ReceiptJobs jobs(db, organisation, period, send, options);
    for (qsizetype i = 0; i < payers.size(); ++i) {
        if (!jobs.add(payers.at(i))) {
            result.failed = true;
            result.error = jobs.error();
            break;
        }
        // Progress follows each successful add with the count so far, whether the notice waits or
        // was just sent.
        if (control.progress)
            control.progress(jobs.filled());
        // Stop is checked after each notice except the last, so a stop raised during the last one
        // is not reported as stopped.
        if (control.stopped && control.stopped() && i + 1 < payers.size()) {
            result.stopped = true;
            break;
        }
    }
    result.filled = jobs.filled();
    // On failure a waiting notice is neither sent nor returned.
    if (result.failed)
        return result;
    // After a stop, the waiting half sheet is still sent or returned.
    if (std::optional<Report::Prepared> waiting = jobs.takeWaiting()) {
        if (keepSingle) {
            result.single = std::move(waiting);
        } else if (!send(*waiting)) {
            result.failed = true;
            result.error = u"Извещения не отправлены на печать."_s;
        }
    }
    return result;
}

} // namespace Receipts
