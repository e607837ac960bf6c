/*
 * Writes a table of texts as a workbook with one sheet through libxlsxwriter, with every cell in
 * the text format so that a string of digits stays text. The workbook is written into the
 * temporary path of an OutputFile, and commit() puts it under the final name only after the
 * workbook closed without error.
 */
#include "Spreadsheet.h"

#include "OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

using namespace Qt::Literals::StringLiterals;

namespace Spreadsheet {

bool writeTextTable(const QString& path, const QList<QStringList>& rows, QString* error)
{
    // Callers may pass no error pointer; the messages then go to this local.
    QString dummy;
    if (!error)
        error = &dummy;
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        *error = u"Не удалось создать папку "_s + target.absolutePath();
        return false;
    }
    // Written beside the name and put in place only when whole, as every file handed out.
    OutputFile file(target.absoluteFilePath());
    if (!file.open()) {
        *error = file.failureMessage();
        return false;
    }
    // The workbook writes straight into the OutputFile's temporary path, so nothing appears under
    // the final name until commit().
    lxw_workbook* workbook = workbook_new(QFile::encodeName(file.temporaryPath()).constData());
    if (!workbook) {
        *error = u"Не удалось создать файл "_s + target.absoluteFilePath();
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* text = workbook_add_format(workbook);
    // The "@" number format marks a cell as text in the spreadsheet.
    format_set_num_format(text, "@");
    lxw_error status = LXW_NO_ERROR;
    // Table row r goes to sheet row r + 1, so the first sheet row stays empty. Both loops stop at
    // the first failed write.
    for (int r = 0; r < rows.size() && status == LXW_NO_ERROR; ++r) {
        const QStringList& row = rows[r];
        for (int c = 0; c < row.size() && status == LXW_NO_ERROR; ++c) {
            // An empty text still gets the text format, as the operator may type into it.
            const QByteArray utf8 = row[c].toUtf8();
            status = utf8.isEmpty()
                         ? worksheet_write_blank(sheet, lxw_row_t(r + 1), lxw_col_t(c), text)
                         : worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                                  utf8.constData(), text);
        }
    }
    // The workbook is closed even after a failed write. The write's error is reported in
    // preference to the close's.
    const lxw_error closed = workbook_close(workbook);
    if (status == LXW_NO_ERROR)
        status = closed;
    if (status != LXW_NO_ERROR) {
        *error = u"Не удалось записать файл "_s + target.absoluteFilePath() + u": "_s +
                 QString::fromUtf8(lxw_strerror(status));
        return false;
    }
    if (!file.commit()) {
        *error = file.failureMessage();
        return false;
    }
    return true;
}

} // namespace Spreadsheet
