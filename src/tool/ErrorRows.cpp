/*
 * Turns the findings of the import and of the checks before export into TAB-separated rows on the
 * output, counting each source apart, and passes failures and notices on as notes.
 */
#include "ErrorRows.h"

#include <QTextStream>

namespace Tool {

ErrorRows::ErrorRows(Context& context, bool print)
    : m_context(context)
    , m_print(print)
{}

void ErrorRows::add(int file, qint64 line, const QString& message)
{
    // The callers count before calling this, so the totals still grow with m_print false.
    if (!m_print)
        return;
    // A row stays one line of three cells whatever a message holds.
    QString text = message;
    // A TAB or line break in a message would split the row, so "a\tb" becomes "a b".
    text.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
    m_context.out() << (file == 0 ? QString() : QString::number(file)) << '\t'
                    << (line == 0 ? QString() : QString::number(line)) << '\t' << text << '\n';
}

void ErrorRows::checkRow(int file, qint64 number, const QString& message)
{
    ++m_checkRows;
    add(file, number, message);
}

void ErrorRows::errorAdded(int file, qint64 line, const QString& message)
{
    ++m_importRows;
    add(file, line, message);
}

void ErrorRows::failure(const QString& message)
{
    m_context.note(message);
}

void ErrorRows::notice(const QString& message)
{
    m_context.note(message);
}

void ErrorRows::checkFinding(int file, qint64 number, const QString& message)
{
    checkRow(file, number, message);
}

} // namespace Tool
