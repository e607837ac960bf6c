/*
 * Builds the printable comparison from two report templates: a summary with the organisation, the
 * two months, the threshold and a table of per-service totals, then a list of the findings kept by
 * the threshold. Each table's rows come from a CellData set that calls serviceCells or
 * findingCells, so the printout shows the same texts as the lists. The constructor builds both
 * templates and binds their data sets by name; prepare() then joins summary and list, in that
 * order, into one prepared job titled by title().
 */
#include "CompareReport.h"

#include "Format.h"

using namespace Qt::Literals::StringLiterals;

namespace Compare {

namespace {

// A4 upright like the program's other printouts, so that the preview shows a whole line at
// 100 %: the columns are narrow and a long name or field takes a second line.
constexpr double Width = 717; ///< the page's inner width, report pixels

// A report font with only size and boldness set; everything else keeps Report::Font's defaults.
Report::Font arial(double pointSize, bool bold = false)
{
    Report::Font font;
    font.pointSize = pointSize;
    font.bold = bold;
    return font;
}

/// Rows read where they stand, as the texts the lists show.
class CellData final : public Report::DataSet
{
public:
    using Cells = std::function<QString(int row, int field)>;
    // `cells` is called for every value read, so whatever it captures must live as long as the
    // set.
    CellData(QStringList fields, int rows, Cells cells)
        : m_fields(std::move(fields))
        , m_rows(rows)
        , m_cells(std::move(cells))
    {}
    int rowCount() const override { return m_rows; }
    // Field names are matched ignoring case; an unknown name gives -1.
    int fieldIndex(QStringView name) const override
    {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    QVariant value(int row, int field) const override { return m_cells(row, field); }
    // Every field reports a scale of 0.
    int scale(int) const override { return 0; }

private:
    QStringList m_fields;
    int m_rows;
    Cells m_cells;
};

/// A table: a column header of `headings` and a data band over `set`, one cell a field.
void addTable(Report::Template& report, const QString& set, const QStringList& headings,
              const QStringList& fields, const std::vector<double>& edges,
              const std::vector<bool>& numeric)
{
    // Column header band, 34 high; each heading wraps inside its framed cell.
    report.addBand(Report::BandKind::ColumnHeader, 34);
    for (qsizetype i = 0; i < headings.size(); ++i) {
        // Column i spans edges[i] to edges[i+1], so `edges` holds one more entry than there are
        // columns; in the services table the name runs from 40 to 190, 150 wide.
        Report::TextItem& item =
            report.addText(u"Header%1_Memo"_s.arg(i + 1),
                           {edges[size_t(i)], 0, edges[size_t(i) + 1] - edges[size_t(i)], 34},
                           headings.at(i), arial(8, true), Qt::AlignCenter);
        item.frame = Report::Side::All;
        item.fit = Report::Fit::Wrap;
    }
    Report::Band& data = report.addBand(Report::BandKind::MasterData, 16);
    data.dataSet = set;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        Report::TextItem& item = report.addText(
            fields.at(i) + u"_Memo"_s,
            {edges[size_t(i)], 0, edges[size_t(i) + 1] - edges[size_t(i)], 16},
            u"["_s + set + u".\""_s + fields.at(i) + u"\"]"_s, arial(8),
            (numeric[size_t(i)] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        item.frame = Report::Side::All;
        // A long name or field shrinks a little, then takes a second line.
        item.fit = Report::Fit::Shrink;
        item.minPointSize = Report::ReadablePointSize;
    }
}

void addPageFooter(Report::Template& report)
{
    // The caption ends right-aligned at Width - 70 (647) and the page number starts left-aligned
    // at Width - 66 (651), leaving a small gap between them.
    report.addBand(Report::BandKind::PageFooter, 20);
    report.addText(u"PageCaption_Memo"_s, {Width - 160, 2, 90, 16}, u"страница:"_s, arial(8),
                   Qt::AlignRight | Qt::AlignVCenter);
    report.addText(u"Page_Memo"_s, {Width - 66, 2, 66, 16}, u"[PAGE#]"_s, arial(8),
                   Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

QString CompareReport::title()
{
    return u"Сравнение с прошлым месяцем"_s;
}

QString CompareReport::thresholdText(const Threshold& threshold)
{
    // Each limit that is set adds one part: a percent of 12.5 gives "более 12,5 %" with a decimal
    // comma; with both set the parts join with " и "; with neither the text is empty.
    QStringList parts;
    if (threshold.percent)
        parts << u"более "_s + QString::number(*threshold.percent, 'f', 1).replace(u'.', u',') +
                     u" %"_s;
    if (threshold.amount)
        parts << u"более "_s + formatNumber(*threshold.amount, 2) + u" руб."_s;
    return parts.isEmpty() ? QString() : u"Отобраны изменения "_s + parts.join(u" и "_s);
}

// The kept findings are chosen from the comparison by the threshold and passed on to the full
// constructor.
CompareReport::CompareReport(const Comparison& comparison, const Threshold& threshold,
                             const QString& organisationName)
    : CompareReport(comparison, threshold, organisationName, comparison.kept(threshold))
{}

CompareReport::CompareReport(const Comparison& comparison, const Threshold& threshold,
                             const QString& organisationName, std::vector<const Finding*> kept)
    : m_summary(title())
    , m_list(title())
{
    // The services set reads comparison.services by reference on every cell, so the comparison
    // must outlive this report; the kept pointers, by contrast, are copied into the changes set.
    const std::vector<ServiceSummary>& services = comparison.services;
    m_services = std::make_unique<CellData>(
        QStringList{u"Service"_s, u"Name"_s, u"PayersThen"_s, u"PayersNow"_s, u"SumThen"_s,
                    u"SumNow"_s, u"SumDiff"_s, u"TariffThen"_s, u"TariffNow"_s},
        int(services.size()), [&services](int row, int field) -> QString {
            return serviceCells(services[size_t(row)]).value(field);
        });
    m_changes =
        std::make_unique<CellData>(QStringList{u"Kind"_s, u"Payer"_s, u"PayerName"_s, u"Field"_s,
                                               u"Then"_s, u"Now"_s, u"Difference"_s, u"Percent"_s},
                                   int(kept.size()), [kept](int row, int field) -> QString {
                                       const Finding& finding = *kept[size_t(row)];
                                       // Field 2 is the payer name, which findingCells leaves out;
                                       // later fields move back by one, as in FindingsModel.
                                       if (field == 2)
                                           return finding.name;
                                       const QStringList cells = findingCells(finding);
                                       const int cell = field < 2 ? field : field - 1;
                                       return cells.value(cell);
                                   });

    // The title band is 124 high to hold the title (0 to 24), three text lines at 30, 48 and 66,
    // and the services heading from 96 to 118.
    m_summary.addBand(Report::BandKind::ReportTitle, 124);
    m_summary.addText(u"Title_Memo"_s, {0, 0, Width, 24}, title(), arial(13, true),
                      Qt::AlignCenter);
    const auto line = [&](const QString& name, double top, const QString& text) {
        Report::TextItem& item = m_summary.addText(name, {0, top, Width, 18}, text, arial(10),
                                                   Qt::AlignLeft | Qt::AlignVCenter);
        item.fit = Report::Fit::Shrink;
    };
    line(u"Dez_Memo"_s, 30, u"Организация: "_s + organisationName);
    line(u"Months_Memo"_s, 48,
         u"Прошлый месяц: "_s + Format::monthYear(comparison.previousMonth) + u"; этот месяц: "_s +
             Format::monthYear(comparison.currentMonth));
    // With no threshold set, this line is empty but keeps its place.
    line(u"Threshold_Memo"_s, 66, thresholdText(threshold));
    m_summary.addText(u"ServicesTitle_Memo"_s, {0, 96, Width, 22}, u"Итоги по услугам"_s,
                      arial(11, true), Qt::AlignLeft | Qt::AlignVCenter);
    addTable(m_summary, u"Services"_s,
             {u"Код услуги"_s, u"Наименование услуги"_s, u"Плательщиков было"_s,
              u"Плательщиков стало"_s, u"Сумма была"_s, u"Сумма стала"_s, u"Разница"_s,
              u"Тариф был"_s, u"Тариф стал"_s},
             {u"Service"_s, u"Name"_s, u"PayersThen"_s, u"PayersNow"_s, u"SumThen"_s, u"SumNow"_s,
              u"SumDiff"_s, u"TariffThen"_s, u"TariffNow"_s},
             {0, 40, 190, 254, 318, 396, 474, 550, 634, Width},
             {false, false, true, true, true, true, true, true, true});
    m_summary.bind(u"Services"_s, m_services.get());
    addPageFooter(m_summary);

    // The list goes on after the summary instead of starting a new page.
    m_list.continuesPreviousPage = true;
    m_list.addBand(Report::BandKind::ReportTitle, 30);
    // An empty selection still prints a heading, "Изменений нет", and the table header above no
    // rows.
    m_list.addText(u"ChangesTitle_Memo"_s, {0, 6, Width, 22},
                   kept.empty() ? u"Изменений нет"_s : u"Изменения"_s, arial(11, true),
                   Qt::AlignLeft | Qt::AlignVCenter);
    addTable(m_list, u"Changes"_s,
             {u"Вид изменения"_s, u"Код / лицевой счет"_s, u"Плательщик"_s, u"Показатель"_s,
              u"Было"_s, u"Стало"_s, u"Разница"_s, u"%"_s},
             {u"Kind"_s, u"Payer"_s, u"PayerName"_s, u"Field"_s, u"Then"_s, u"Now"_s,
              u"Difference"_s, u"Percent"_s},
             {0, 86, 196, 326, 490, 553, 616, 679, Width},
             {false, false, false, false, true, true, true, true});
    m_list.bind(u"Changes"_s, m_changes.get());
    addPageFooter(m_list);
}

CompareReport::~CompareReport() = default;

Report::Prepared CompareReport::prepare(const Report::PrepareOptions& options) const
{
    Report::CompositeReport job;
    // The summary is added before the list, so its pages come first.
    job.add(&m_summary);
    job.add(&m_list);
    Report::Prepared prepared = job.prepare(options);
    // The job's title is set on the result only after preparing.
    prepared.title = title();
    return prepared;
}

} // namespace Compare
