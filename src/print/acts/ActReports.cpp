/*
 * Builds the layouts and data queries for six summary acts over the working statement tables:
 * service totals (plain, by house, by house and flat), counts of entered data, and payer lists
 * with or without the persons living with each payer. reportTemplate picks a layout builder by
 * Kind, and prepareReport then fills the heading memos by name. For the entered-data act,
 * prepareReport computes every figure first through enteredData. For the other acts it binds
 * streaming query data sets under the names that the templates' field and sum expressions use
 * (dataSetOf), and lays the pages out. personsSql must sort exactly as payersSql(true) does, so
 * that each detail row arrives beside its payer. Every failure comes back as an empty optional,
 * with the text in the error out-parameter.
 */
#include "ActReports.h"

#include "Database.h"
#include "Query.h"
#include "ReportData.h"
#include "ReportFormat.h"
#include "Schema.h"

using namespace Qt::Literals::StringLiterals;

namespace Acts {

namespace {

// Every layout places items from 0 to this right edge; the last entry of each columns array is
// Width.
constexpr double Width = 718; ///< the page's inner width, report pixels
// Display mask shared by every money cell and total in the services and payer lists.
const QString Money = u"# ##0.00"_s;

// Sets only size and weight; every other font property keeps the Report::Font default.
Report::Font arial(double pointSize, bool bold = false)
{
    Report::Font font;
    font.pointSize = pointSize;
    font.bold = bold;
    return font;
}

/// A name or address of any length stays readable: it takes a second line rather than
/// shrinking to a size hard to read.
Report::TextItem& readable(Report::TextItem& item)
{
    item.fit = Report::Fit::Shrink;
    item.minPointSize = Report::ReadablePointSize;
    return item;
}

/// The data set name of a report's rows, as its expressions write it.
QString dataSetOf(Kind kind)
{
    // These names go into cell expressions through field() and sum(), and prepareReport binds the
    // data under dataSetOf(kind) too, so the two always agree.
    switch (kind) {
    case Kind::Services:
        return u"Services_ADOQ"_s;
    case Kind::HousesServices:
        return u"HousesServices_ADOQ"_s;
    case Kind::HousesFlatsServices:
        return u"HousesFlatsServices_ADOQ"_s;
    case Kind::EnteredData:
        return u"File_ADOQ"_s;
    case Kind::Payers:
        return u"SpisokPotreb_ADOQ"_s;
    case Kind::PayersWithPersons:
        return u"SpisokPotrebS_ADOQ"_s;
    }
    // Only reached for a value outside the enum; it yields an empty data set name.
    return {};
}

// For example, field("File_ADOQ", "Numls") gives [File_ADOQ."Numls"], an expression the report
// engine resolves per row.
QString field(const QString& dataSet, const char* name)
{
    return u"["_s + dataSet + u".\""_s + QLatin1StringView(name) + u"\"]"_s;
}

// For example, sum("Services_ADOQ", "SummaService") gives [SUM(Services_ADOQ."SummaService")],
// which totals over the band it sits in.
QString sum(const QString& dataSet, const char* name)
{
    return u"[SUM("_s + dataSet + u".\""_s + QLatin1StringView(name) + u"\")]"_s;
}

/// Title, organisation, month and date of printing; the title on one or two lines.
void addTitle(Report::Template& report, const QStringList& titleLines, const QString& dateCaption)
{
    // Each title line is 22 high, and the band adds 72 for the organisation (top +8), month (+26)
    // and date (+44) rows, each 18 high. With two title lines: titleHeight 44, band 116, date row
    // from 88 to 106.
    const double titleHeight = 22.0 * titleLines.size();
    report.addBand(Report::BandKind::ReportTitle, titleHeight + 72);
    for (int i = 0; i < titleLines.size(); ++i) {
        // The first line is named Title_Memo and later ones Title2_Memo and so on. The
        // organisation and month memos below start empty; prepareReport fills Dez_Memo and
        // Mes_Memo by these names.
        readable(report.addText(i == 0 ? u"Title_Memo"_s : u"Title%1_Memo"_s.arg(i + 1),
                                {0, 22.0 * i, Width, 22}, titleLines.at(i), arial(13, true),
                                Qt::AlignCenter));
    }
    const auto memo = [&](const QString& name, double top) {
        readable(report.addText(name, {0, titleHeight + top, Width, 18}, {}, arial(10),
                                Qt::AlignLeft | Qt::AlignVCenter));
    };
    memo(u"Dez_Memo"_s, 8);
    memo(u"Mes_Memo"_s, 26);
    // The date follows its caption closely.
    const double captionWidth = dateCaption.size() > 12 ? 124 : 84;
    report.addText(u"PrintDateCaption_Memo"_s, {0, titleHeight + 44, captionWidth, 18}, dateCaption,
                   arial(9), Qt::AlignLeft | Qt::AlignVCenter);
    // [DATE] is the printing date, shown with the day, the month name and the year.
    report
        .addText(u"PrintDate_Memo"_s, {captionWidth, titleHeight + 44, 240, 18}, u"[DATE]"_s,
                 arial(9), Qt::AlignLeft | Qt::AlignVCenter)
        .format = u"d mmmm yyyy"_s;
}

void addPageFooter(Report::Template& report)
{
    // The caption ends at Width - 70, leaving a 4-pixel gap before the page number, which runs
    // from Width - 66 to the right edge.
    report.addBand(Report::BandKind::PageFooter, 20);
    report.addText(u"PageCaption_Memo"_s, {Width - 160, 2, 90, 16}, u"страница:"_s, arial(8),
                   Qt::AlignRight | Qt::AlignVCenter);
    report.addText(u"Page_Memo"_s, {Width - 66, 2, 66, 16}, u"[PAGE#]"_s, arial(8),
                   Qt::AlignLeft | Qt::AlignVCenter);
}

Report::TextItem& cell(Report::Template& report, const QString& name, double left, double width,
                       double height, const QString& text, const Report::Font& font,
                       Qt::Alignment alignment, const QString& format = {})
{
    // Cells sit at the top of their band, framed on all sides and shrunk to fit. Callers may
    // change the fit afterwards, as the column headers do. An empty format leaves the value
    // unformatted.
    Report::TextItem& item = report.addText(name, {left, 0, width, height}, text, font, alignment);
    item.frame = Report::Side::All;
    item.fit = Report::Fit::Shrink;
    item.format = format;
    return item;
}

Report::Template servicesTemplate(Kind kind)
{
    // The kind's title names the template and is also its single title line.
    Report::Template report(title(kind));
    const QString set = dataSetOf(kind);
    addTitle(report, {title(kind)}, u"дата печати:"_s);

    // Code, name, count, the two sums.
    const double columns[] = {0, 70, 408, 478, 598, Width};
    const auto width = [&](int column) {
        return columns[column + 1] - columns[column];
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

    report.addBand(Report::BandKind::ColumnHeader, 32);
    const QString headings[] = {u"Код услуги"_s, u"Наименование услуги"_s, u"Количество"_s,
                                u"Сумма по услуге"_s, u"Сумма за вычетом льготы"_s};
    // Headings wrap rather than shrink, so long captions such as the discounted-sum one take two
    // lines in the 32-high band.
    for (int column = 0; column < 5; ++column) {
        cell(report, u"Header%1_Memo"_s.arg(column + 1), columns[column], width(column), 32,
             headings[column], arial(8.5, true), Qt::AlignCenter)
            .fit = Report::Fit::Wrap;
    }

    // Both per-address kinds group their rows, and only the plain Services kind has no group
    // bands.
    const bool grouped = kind != Kind::Services;
    if (grouped) {
        Report::Band& header = report.addBand(Report::BandKind::GroupHeader, 22);
        // A new group starts whenever the address changes. servicesSql orders rows by address
        // rank, so each address comes as one run.
        header.groupExpression = field(set, "Address");
        readable(report.addText(u"Address_Memo"_s, {0, 2, Width, 20}, field(set, "Address"),
                                arial(9, true), left));
    }

    Report::Band& data = report.addBand(Report::BandKind::MasterData, 18);
    data.dataSet = set;
    cell(report, u"ServiceID_Memo"_s, columns[0], width(0), 18, field(set, "ServiceID"), arial(9),
         Qt::AlignCenter);
    readable(cell(report, u"ServiceName_Memo"_s, columns[1], width(1), 18,
                  field(set, "ServiceName"), arial(9), left));
    cell(report, u"CountServices_Memo"_s, columns[2], width(2), 18, field(set, "CountServices"),
         arial(9), right);
    cell(report, u"SummaService_Memo"_s, columns[3], width(3), 18, field(set, "SummaService"),
         arial(9), right, Money);
    cell(report, u"SummaServiceWOBenefit_Memo"_s, columns[4], width(4), 18,
         field(set, "SummaServiceWOBenefit"), arial(9), right, Money);

    if (grouped) {
        report.addBand(Report::BandKind::GroupFooter, 22);
        // The caption spans from 0 to columns[3] (478), covering the code, name and count columns.
        // It says "by house" or "by flat" after the kind.
        cell(report, u"GroupTotal_Memo"_s, 0, columns[3], 18,
             kind == Kind::HousesServices ? u"Итого по дому:"_s : u"Итого по квартире:"_s,
             arial(9, true), right);
        cell(report, u"GroupSummaService_Memo"_s, columns[3], width(3), 18,
             sum(set, "SummaService"), arial(9, true), right, Money);
        cell(report, u"GroupSummaServiceWOBenefit_Memo"_s, columns[4], width(4), 18,
             sum(set, "SummaServiceWOBenefit"), arial(9, true), right, Money);
    }

    report.addBand(Report::BandKind::ReportSummary, 50);
    const auto total = [&](double top, const QString& caption, const QString& name,
                           const char* fieldName, int column) {
        // The caption ends 6 pixels before its value column, e.g. 472 wide for column 3. The value
        // is the sum over the whole data set.
        report.addText(name + u"Caption"_s, {0, top, columns[column] - 6, 18}, caption,
                       arial(9, true), right);
        Report::TextItem& value = report.addText(name, {columns[column], top, width(column), 18},
                                                 sum(set, fieldName), arial(9, true), right);
        value.format = Money;
        value.fit = Report::Fit::Shrink;
    };
    total(8, u"Общая сумма по услугам:"_s, u"TotalSummaService_Memo"_s, "SummaService", 3);
    total(28, u"Общая сумма по услугам за вычетом льготы:"_s, u"TotalSummaServiceWOBenefit_Memo"_s,
          "SummaServiceWOBenefit", 4);
    addPageFooter(report);
    return report;
}

Report::Template enteredDataTemplate()
{
    // Nothing here is bound to a data set. prepareReport writes every figure into the memos below
    // by name, so these names must match the ones it uses.
    Report::Template report(title(Kind::EnteredData));
    report.addBand(Report::BandKind::ReportTitle, 420);
    report.addText(u"Title_Memo"_s, {0, 0, Width, 22}, title(Kind::EnteredData), arial(13, true),
                   Qt::AlignCenter);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const auto memo = [&](const QString& name, double top) {
        readable(report.addText(name, {0, top, Width, 18}, {}, arial(10), left));
    };
    memo(u"Dez_Memo"_s, 32);
    memo(u"BName_Memo"_s, 50);
    memo(u"Mes_Memo"_s, 68);
    // A caption and its figure on each line, the figures in one column at the right.
    const auto line = [&](double top, const QString& caption, const QString& name) {
        Report::TextItem& label =
            report.addText(name + u"Caption"_s, {0, top, 560, 32}, caption, arial(10), left);
        label.fit = Report::Fit::Wrap;
        report.addText(name, {560, top, Width - 560, 32}, {}, arial(10, true), right).fit =
            Report::Fit::Shrink;
    };
    line(104, u"Количество улиц:"_s, u"Streets_Memo"_s);
    line(136, u"Количество домов:"_s, u"Houses_Memo"_s);
    line(168, u"Количество квартир:"_s, u"Flats_Memo"_s);
    line(200, u"Количество лицевых счетов:"_s, u"NumLS_Memo"_s);
    // Starting at 244 rather than 232 leaves a 12-pixel gap between the counts and the sums.
    line(244, u"Общая сумма по услугам:"_s, u"SummaService_Memo"_s);
    line(276, u"Общая сумма по услугам за вычетом льготы:"_s, u"SummaServiceWOBenefit_Memo"_s);
    line(308, u"Общая сумма по услугам, приходящаяся на постоянно зарегистрированных:"_s,
         u"SummaServiceReg_Memo"_s);
    line(
        340,
        u"Общая сумма по услугам за вычетом льготы, приходящаяся на постоянно зарегистрированных:"_s,
        u"SummaServiceWOBenefitReg_Memo"_s);
    // This act lays out its own date row with a fixed 84-wide caption instead of using addTitle.
    report.addText(u"PrintDateCaption_Memo"_s, {0, 390, 84, 18}, u"дата печати:"_s, arial(9), left);
    report.addText(u"PrintDate_Memo"_s, {84, 390, 240, 18}, u"[DATE]"_s, arial(9), left).format =
        u"d mmmm yyyy"_s;
    addPageFooter(report);
    return report;
}

Report::Template payersTemplate(Kind kind)
{
    const bool persons = kind == Kind::PayersWithPersons;
    Report::Template report(title(kind));
    const QString set = dataSetOf(kind);
    // With persons, the title is split over two lines, so addTitle makes Title_Memo and
    // Title2_Memo and a 116-high title band.
    addTitle(report,
             persons ? QStringList{u"Список лиц, которые учитываются при расчете платы"_s,
                                   u"за жилищно-коммунальные и прочие услуги "_s}
                     : QStringList{title(kind)},
             u"дата печати списка:"_s);

    // Number, code over account, name over address, the two sums.
    const double columns[] = {0, 34, 144, 478, 598, Width};
    const auto width = [&](int column) {
        return columns[column + 1] - columns[column];
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

    report.addBand(Report::BandKind::ColumnHeader, 36);
    const auto heading = [&](const QString& name, int column, double top, double height,
                             const QString& text) {
        Report::TextItem& item = report.addText(name, {columns[column], top, width(column), height},
                                                text, arial(9, true), Qt::AlignCenter);
        item.frame = Report::Side::All;
        item.fit = Report::Fit::Wrap;
    };
    // The number and both sums span the full 36-pixel height. The stacked headings take two
    // 18-pixel rows in columns 1 and 2.
    heading(u"Header1_Memo"_s, 0, 0, 36, u"№"_s);
    heading(u"Header2_Memo"_s, 1, 0, 18, u"Код плательщика"_s);
    heading(u"Header3_Memo"_s, 1, 18, 18, u"Лицевой счет"_s);
    heading(u"Header4_Memo"_s, 2, 0, 18, u"Фамилия, Имя, Отчество  "_s);
    heading(u"Header5_Memo"_s, 2, 18, 18, u"Адрес"_s);
    heading(u"Header6_Memo"_s, 3, 0, 36, u"Сумма по услугам"_s);
    heading(u"Header7_Memo"_s, 4, 0, 36, u"Сумма за вычетом льготы"_s);

    // The payer's block; with the persons, their heading closes it even when none follow.
    Report::Band& data = report.addBand(Report::BandKind::MasterData, persons ? 54 : 36);
    data.dataSet = set;
    const auto value = [&](const QString& name, int column, double top, double height,
                           const QString& text, Qt::Alignment alignment,
                           const QString& format = {}) {
        Report::TextItem& item = report.addText(name, {columns[column], top, width(column), height},
                                                text, arial(9), alignment);
        item.fit = Report::Fit::Shrink;
        item.format = format;
    };
    // A rule above every payer's block.
    report.addLine({0, 0, Width, 0}, 0.5);
    // [LINE#] numbers the payers in print order.
    value(u"Line_Memo"_s, 0, 0, 18, u"[LINE#]"_s, Qt::AlignCenter);
    value(u"ENumlsID_Memo"_s, 1, 0, 18, field(set, "ENumlsID"), left);
    value(u"Numls_Memo"_s, 1, 18, 18, field(set, "Numls"), left);
    value(u"Name_Memo"_s, 2, 0, 18, field(set, "Name"), left);
    value(u"Address_Memo"_s, 2, 18, 18, field(set, "Address"), left);
    // value() returns nothing, so the two wide text items are found again by name to make them
    // readable. Both names were just added, so findText finds them.
    for (const char16_t* name : {u"Name_Memo", u"Address_Memo"})
        readable(*report.findText(QStringView(name)));
    value(u"SummaFull_Memo"_s, 3, 0, 18, field(set, "SummaFull"), right, Money);
    value(u"SummaWOBenefit_Memo"_s, 4, 0, 18, field(set, "SummaWOBenefit"), right, Money);
    if (persons) {
        report.addText(u"Persons_Memo"_s, {columns[1], 36, 400, 18},
                       u"Проживают по данному адресу:"_s, arial(9, true), left);
        // Detail rows are matched to the current payer through T1_ID on both sides. personsSql
        // yields them in the payers' order.
        Report::Band& detail = report.addBand(Report::BandKind::DetailData, 16);
        detail.dataSet = u"SpisokPotrebSDet_ADOQ"_s;
        detail.masterField = u"T1_ID"_s;
        detail.detailField = u"T1_ID"_s;
        readable(report.addText(u"PersonName_Memo"_s, {columns[2], 0, width(2), 16},
                                field(u"SpisokPotrebSDet_ADOQ"_s, "Name"), arial(9), left));
        // The relation column runs from columns[3] to the right edge, 240 pixels, across both sum
        // columns.
        readable(report.addText(u"Relation_Memo"_s, {columns[3], 0, Width - columns[3], 16},
                                field(u"SpisokPotrebSDet_ADOQ"_s, "Relation"), arial(9), left));
    }

    report.addBand(Report::BandKind::ReportSummary, 50);
    const auto total = [&](double top, const QString& caption, const QString& name,
                           const char* fieldName, int column) {
        report.addText(name + u"Caption"_s, {0, top, columns[column] - 6, 18}, caption,
                       arial(9, true), right);
        Report::TextItem& item = report.addText(name, {columns[column], top, width(column), 18},
                                                sum(set, fieldName), arial(9, true), right);
        item.format = Money;
        item.fit = Report::Fit::Shrink;
    };
    total(8, u"Общая сумма:"_s, u"TotalSummaFull_Memo"_s, "SummaFull", 3);
    total(28, u"Общая сумма за вычетом льготы:"_s, u"TotalSummaWOBenefit_Memo"_s, "SummaWOBenefit",
          4);
    addPageFooter(report);
    return report;
}

QString countText(qint64 count)
{
    // A plain number with no group separators, unlike the sums, which prepareReport formats with a
    // mask.
    return QString::number(count);
}

} // namespace

QString noOrganisationMessage()
{
    return u"Не указана организация."_s;
}

QString title(Kind kind)
{
    // Also used as each template's name and as the title line of every act except the two-line
    // persons list.
    switch (kind) {
    case Kind::Services:
        return u"Сводные данные по услугам"_s;
    case Kind::HousesServices:
        return u"Сводные данные по услугам с разбивкой по домам"_s;
    case Kind::HousesFlatsServices:
        return u"Сводные данные по услугам с разбивкой по домам и квартирам"_s;
    case Kind::EnteredData:
        return u"Сводные данные по введенной информации"_s;
    case Kind::Payers:
        return u"Список плательщиков за жилищно-коммунальные и прочие услуги"_s;
    case Kind::PayersWithPersons:
        return u"Список лиц, которые учитываются при расчете платы за жилищно-коммунальные и "
               "прочие услуги"_s;
    }
    return {};
}

// Expects the aliases sp (payer) and ss (street) in the surrounding query. Each of house, building
// and structure is added only when TEXTKEY of its field is non-empty, and each added part ends in
// ", ".
QString houseAddressSql()
{
    // A number of blanks only is no number: the files pad their fields with blanks.
    return uR"((ss.StreetName || ' ' ||
IIF(TEXTKEY(sp.HouseNum) <> '', 'д. ' || TRIM(sp.HouseNum) || ', ', '') ||
IIF(TEXTKEY(sp.KorpNum) <> '', 'корп. ' || TRIM(sp.KorpNum) || ', ', '') ||
IIF(TEXTKEY(sp.StroenNum) <> '', 'стр. ' || TRIM(sp.StroenNum) || ', ', '')))"_s;
}

QString flatAddressSql()
{
    // Adds the flat after the house parts. A missing flat number adds only the prefix, since
    // IFNULL turns it into an empty string.
    return u"("_s + houseAddressSql() + u" || 'кв. ' || IFNULL(TRIM(sp.FlatNum), ''))"_s;
}

QString servicesSql(Kind kind)
{
    // A service has one catalogue row per variant: its name is taken once per code.
    const QString names = uR"(LEFT OUTER JOIN (SELECT ServiceID, MIN(ServiceName) AS ServiceName
                 FROM Sprav_Services GROUP BY ServiceID) sv ON sv.ServiceID = t2.ServiceID)"_s;
    // Shared by both query forms. COUNT(*) counts charge rows in SvedNach_T2 per group, not
    // distinct payers.
    const QString columns = uR"(t2.ServiceID, COUNT(*) AS CountServices, sv.ServiceName,
       SUM(t2.SummaService) AS SummaService, SUM(t2.SummaServiceWOBenefit) AS SummaServiceWOBenefit)"_s;
    if (kind == Kind::Services) {
        // Without addresses there is one row per service code, in code order.
        return u"SELECT "_s + columns + u"\nFROM SvedNach_T2 t2\n"_s + names +
               u"\nGROUP BY t2.ServiceID\nORDER BY t2.ServiceID"_s;
    }
    // The house form groups all flats of a house together; the flat form keeps each flat apart.
    const QString address = kind == Kind::HousesServices ? houseAddressSql() : flatAddressSql();
    // Addresses in text order without regard to letter case; one address however its
    // numbers are spelt ("11а" and "11А" are one house, shown in one of its spellings); the
    // payers of streets the book lacks have none and come first, as one group. Each payer's
    // address is made and ranked once, so that a million charges group by a number instead
    // of by a text.
    return uR"(WITH addresses AS MATERIALIZED (
    SELECT T1_ID, Address, TEXTKEY(Address) AS AddressKey FROM (
        SELECT sp.T1_ID, )"_s +
           address + uR"( AS Address
        FROM SvedPotreb_T1 sp
        LEFT OUTER JOIN Sprav_Streets ss ON ss.StreetID_BTI = sp.StreetID_BTI AND ss.StreetID_BTI <> 0)),
payers AS MATERIALIZED (
    SELECT T1_ID, DENSE_RANK() OVER (ORDER BY AddressKey) AS Rank,
           MIN(Address) OVER (PARTITION BY AddressKey) AS Address
    FROM addresses)
SELECT p.Address, )"_s +
           columns + uR"(
FROM SvedNach_T2 t2
JOIN payers p ON p.T1_ID = t2.T1_ID
)"_s + names +
           u"\nGROUP BY p.Rank, t2.ServiceID\nORDER BY p.Rank, t2.ServiceID"_s;
}

// With withKey, T1_ID is both selected and used as the last sort key, which makes the order match
// personsSql exactly. Without it, DISTINCT works over the shown columns only. The name parts are
// joined with single spaces, and any missing part becomes empty.
QString payersSql(bool withKey)
{
    // Every payer its own row comes in one fixed order, the payer's key after the
    // address: the persons are read in the same order beside them (personsSql()).
    return u"SELECT * FROM (\nSELECT DISTINCT "_s + (withKey ? u"sp.T1_ID, "_s : QString()) +
           uR"(sp.ENumlsID, sp.Numls,
(IFNULL(sp.Name1, '') || ' ' || IFNULL(sp.Name2, '') || ' ' || IFNULL(sp.Name3, '')) AS Name,
)"_s + flatAddressSql() +
           uR"( AS Address,
sp.SummaFull, sp.SummaWOBenefit
FROM SvedPotreb_T1 sp
LEFT OUTER JOIN Sprav_Streets ss ON ss.StreetID_BTI = sp.StreetID_BTI AND ss.StreetID_BTI <> 0
) ttt
ORDER BY FOLD(Address), Address)"_s +
           (withKey ? u", T1_ID"_s : QString());
}

// The inner join drops persons whose T1_ID has no payer. Within a payer, persons are ordered by
// TEXTKEY of their name parts, and T3_ID breaks the last ties.
QString personsSql()
{
    // In the order of payersSql(true), so that the list reads its persons beside its
    // payers instead of holding all of them by payer; a person of no payer has no place.
    return uR"(SELECT t3.T1_ID,
(IFNULL(t3.Name1, '') || ' ' || IFNULL(t3.Name2, '') || ' ' || IFNULL(t3.Name3, '')) AS Name,
t3.Relation
FROM (SELECT sp.T1_ID, )"_s +
           flatAddressSql() + uR"( AS Address
      FROM SvedPotreb_T1 sp
      LEFT OUTER JOIN Sprav_Streets ss ON ss.StreetID_BTI = sp.StreetID_BTI AND ss.StreetID_BTI <> 0) p
JOIN SvedPotrebRelations_T3 t3 ON t3.T1_ID = p.T1_ID
ORDER BY FOLD(p.Address), p.Address, p.T1_ID, TEXTKEY(t3.Name1), TEXTKEY(t3.Name2),
         TEXTKEY(t3.Name3), t3.T3_ID)"_s;
}

// error must point to a string: every failure path writes to it before returning nullopt.
std::optional<EnteredData> enteredData(Database& db, const QVariant& dezId, QString* error)
{
    EnteredData data;
    // A number left empty, one of blanks and one never given are the same house, and so
    // are "11а" and "11А": the editors and the files write either, and the acts by house
    // group them as one. (The personal account is the statement's key, compared as the
    // receiving side compares it.)
    Query counts(db, uR"(SELECT
(SELECT COUNT(*) FROM (SELECT DISTINCT Numls, ENumlsID FROM SvedPotreb_T1)) AS NumLS,
(SELECT COUNT(*) FROM (SELECT DISTINCT StreetID_BTI FROM SvedPotreb_T1)) AS Streets,
(SELECT COUNT(*) FROM (SELECT DISTINCT StreetID_BTI, TEXTKEY(HouseNum), TEXTKEY(KorpNum),
                       TEXTKEY(StroenNum) FROM SvedPotreb_T1)) AS Houses,
(SELECT COUNT(*) FROM (SELECT DISTINCT StreetID_BTI, TEXTKEY(HouseNum), TEXTKEY(KorpNum),
                       TEXTKEY(StroenNum), TEXTKEY(FlatNum) FROM SvedPotreb_T1)) AS Flats)"_s);
    // A failed statement or a missing result row both end the call with the query's error text.
    if (!counts.exec() || !counts.next()) {
        *error = counts.errorText();
        return std::nullopt;
    }
    // The columns are read by position, in the order of the SELECT above.
    data.numLs = counts.value(0).toLongLong();
    data.streets = counts.value(1).toLongLong();
    data.houses = counts.value(2).toLongLong();
    data.flats = counts.value(3).toLongLong();

    // The inner IFNULL counts a missing amount as 0, and the outer one gives 0 instead of NULL
    // when SvedNach_T2 has no rows.
    Query sums(db, uR"(SELECT
IFNULL(SUM(IFNULL(sn.SummaService, 0)), 0), IFNULL(SUM(IFNULL(sn.SummaServiceWOBenefit, 0)), 0),
IFNULL(SUM(IFNULL(sn.SummaServiceReg, 0)), 0), IFNULL(SUM(IFNULL(sn.SummaServiceWOBenefitReg, 0)), 0)
FROM SvedNach_T2 sn)"_s);
    if (!sums.exec() || !sums.next()) {
        *error = sums.errorText();
        return std::nullopt;
    }
    // The sums are read as whole numbers and become Decimal at the scale Schema reports for
    // SummaService. That one scale serves all four sums.
    const int money = Schema::decimalScale(u"SummaService");
    for (int i = 0; i < 4; ++i)
        data.sums[size_t(i)] = Decimal::fromUnits(sums.value(i).toLongLong(), money);

    Query accountant(
        db, uR"(SELECT IFNULL(RTRIM(BName1), '') || ' ' || IFNULL(RTRIM(BName2), '') || ' ' ||
       IFNULL(RTRIM(BName3), '') FROM Sprav_Dez WHERE DezID = :DezID)"_s);
    accountant.bind(u":DezID"_s, dezId);
    if (!accountant.exec()) {
        *error = accountant.errorText();
        return std::nullopt;
    }
    // An organisation with no Sprav_Dez row is no error; the accountant keeps the value
    // EnteredData starts with.
    if (accountant.next())
        data.accountant = accountant.value(0).toString();
    return data;
}

Report::Template reportTemplate(Kind kind)
{
    // The three service kinds share one builder and the two payer kinds another. Each builder
    // branches on the kind internally.
    switch (kind) {
    case Kind::Services:
    case Kind::HousesServices:
    case Kind::HousesFlatsServices:
        return servicesTemplate(kind);
    case Kind::EnteredData:
        return enteredDataTemplate();
    case Kind::Payers:
    case Kind::PayersWithPersons:
        return payersTemplate(kind);
    }
    // Only reached for a value outside the enum: an empty template.
    return Report::Template();
}

std::optional<Report::Prepared> prepareReport(Database& db, Kind kind, const Heading& heading,
                                              QString* error, const Report::PrepareOptions& options)
{
    Report::Template report = reportTemplate(kind);
    // Dez_Memo and Mes_Memo exist in every template, made by addTitle or by enteredDataTemplate.
    report.setText(u"Dez_Memo", u"Организация: "_s + heading.organisationName);
    report.setText(u"Mes_Memo",
                   u"Месяц: "_s + Report::formatDate(heading.period, u"mmmm yyyy г."_s));

    // This act has no data set: its figures are computed now and written into the template before
    // layout.
    if (kind == Kind::EnteredData) {
        const std::optional<EnteredData> data = enteredData(db, heading.dezId, error);
        if (!data)
            return std::nullopt;
        report.setText(u"BName_Memo", u"Бухгалтер: "_s + data->accountant);
        report.setText(u"Streets_Memo", countText(data->streets));
        report.setText(u"Houses_Memo", countText(data->houses));
        report.setText(u"Flats_Memo", countText(data->flats));
        report.setText(u"NumLS_Memo", countText(data->numLs));
        const char16_t* names[] = {u"SummaService_Memo", u"SummaServiceWOBenefit_Memo",
                                   u"SummaServiceReg_Memo", u"SummaServiceWOBenefitReg_Memo"};
        for (int i = 0; i < 4; ++i) {
            const Decimal& value = data->sums[size_t(i)];
            // Each sum is shown with its own scale under a mask that groups digits in threes.
            report.setText(
                QStringView(names[i]),
                Report::formatValue(value.toVariant(), value.scale(), u"### ### ##0.00"_s));
        }
        return Report::prepare(report, options);
    }

    // The rows are read as the pages are laid out, a few at a time: a whole statement's
    // report takes the memory of a page.
    const QString sql = kind == Kind::Payers              ? payersSql(false)
                        : kind == Kind::PayersWithPersons ? payersSql(true)
                                                          : servicesSql(kind);
    // The query is checked before binding, so a bad statement ends the call before any layout.
    const Report::QueryData data(db, sql);
    if (!data.isValid()) {
        *error = data.errorString();
        return std::nullopt;
    }
    // The report holds pointers to data and persons, which are locals. Report::prepare finishes
    // with them before this function returns.
    report.bind(dataSetOf(kind), &data);
    // Only the persons list needs a detail set; for other kinds this stays empty and is never
    // bound.
    std::optional<Report::QueryData> persons;
    if (kind == Kind::PayersWithPersons) {
        persons.emplace(db, personsSql());
        if (!persons->isValid()) {
            *error = persons->errorString();
            return std::nullopt;
        }
        report.bind(u"SpisokPotrebSDet_ADOQ"_s, &*persons);
    }
    Report::Prepared prepared = Report::prepare(report, options);
    // A failure to read on ends the rows early: what was laid out is not the report.
    for (const Report::QueryData* set :
         std::initializer_list<const Report::QueryData*>{&data, persons ? &*persons : nullptr}) {
        if (set && !set->isValid()) {
            *error = set->errorString();
            return std::nullopt;
        }
    }
    // Only a layout whose data sets were read to the end is returned.
    return prepared;
}

} // namespace Acts
