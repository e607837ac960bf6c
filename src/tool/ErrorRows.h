#pragma once

#include "Context.h"
#include "Exporter.h"
#include "Importer.h"

namespace Tool {

/// The error rows of a run, one a line on the output: file, line (both empty for 0) and
/// message, TABs between, so that a script can read them. Counts the rows of the import
/// and of the checks before export apart.
class ErrorRows final : public Exchange::ImportListener, public Exchange::ExportListener
{
public:
    /// `print` false counts the rows without printing them. Failures of the import are told
    /// as notes.
    ErrorRows(Context& context, bool print);

    /// A finding of the checks that is not one of theirs (the refusal of an empty table).
    void checkRow(int file, qint64 number, const QString& message);

    qint64 importRows() const { return m_importRows; }
    qint64 checkRows() const { return m_checkRows; }
    qint64 total() const { return m_importRows + m_checkRows; }

    // Exchange::ImportListener
    void linesCounted(qint64, qint64, qint64) override {}
    void linesRead(Exchange::FileKind, qint64) override {}
    void payerLineRead(const QDate&, const QVariant&) override {}
    void errorAdded(int file, qint64 line, const QString& message) override;
    void stepDone(int) override {}
    void failure(const QString& message) override;
    void notice(const QString& message) override;

    // Exchange::ExportListener
    void checkFinding(int file, qint64 number, const QString& message) override;

private:
    void add(int file, qint64 line, const QString& message);

    Context& m_context;
    bool m_print;
    qint64 m_importRows = 0;
    qint64 m_checkRows = 0;
};

} // namespace Tool
