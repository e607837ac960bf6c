#pragma once

#include "Comparison.h"
#include "ReportData.h"
#include "ReportEngine.h"
#include "ReportTemplate.h"

#include <memory>
#include <vector>

namespace Compare {

/// The printed comparison: a heading with the organisation and both months, the summary
/// per service, then the changes the threshold keeps, one line each. Built from a
/// Comparison that must outlive it; the findings are read where they are, not copied.
class CompareReport
{
public:
    CompareReport(const Comparison& comparison, const Threshold& threshold,
                  const QString& organisationName);
    /// The same with the changes listed as `kept` has them (the window's list as the
    /// operator sorted and filtered it); `threshold` only names the filter in the heading.
    CompareReport(const Comparison& comparison, const Threshold& threshold,
                  const QString& organisationName, std::vector<const Finding*> kept);
    ~CompareReport();
    CompareReport(const CompareReport&) = delete;
    CompareReport& operator=(const CompareReport&) = delete;

    /// Lays both parts out as one document.
    Report::Prepared prepare(const Report::PrepareOptions& options = {}) const;

    /// "Сравнение с прошлым месяцем": the document's title.
    static QString title();
    /// "Отобраны изменения более 10 % и более 100,00 руб.", or empty without a threshold.
    static QString thresholdText(const Threshold& threshold);

private:
    std::unique_ptr<Report::DataSet> m_services;
    std::unique_ptr<Report::DataSet> m_changes;
    Report::Template m_summary;
    Report::Template m_list;
};

} // namespace Compare
