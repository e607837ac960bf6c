/*
 * Helpers for grids and list windows: sorting a grid's record model by a clicked column, drawing
 * the list commands' icons, refreshing a query, and exporting a table view to a spreadsheet file
 * that is then opened. Both sorts go through sortableField, which gives a field only when the
 * column maps to a field of the record set. A query grid builds its next sort text from the
 * current one, while memory-table grids share one direction flag. The export opens its file
 * through a replaceable opener, which SetFileOpener swaps.
 */
#include "GridRoutines.h"

#include "CommonFnc.h"
#include "DataGrid.h"
#include "Dialogs.h"
#include "RecordSetModel.h"
#include "Spreadsheet.h"
#include "SysFolders.h"
#include "WaitCursor.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QPainter>
#include <QToolButton>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace CommonFnc {

namespace {

FileOpener& opener()
{
    // The default opener asks the desktop to open the local file and returns false when nothing
    // can.
    static FileOpener instance = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return instance;
}

/// Field of a column when it shows one of the rows' fields; empty otherwise.
QString sortableField(DataGrid* grid, int column)
{
    RecordSetModel* model = grid ? grid->recordModel() : nullptr;
    // A null grid, a missing model or a column outside 0..columnCount-1 gives empty, and then both
    // sorts do nothing.
    if (!model || column < 0 || column >= model->columnCount())
        return {};
    const QString field = model->column(column).field;
    // A column whose field is not one of the record set's fields also gives empty, so it cannot be
    // sorted.
    return model->recordSet().fieldIndex(field) >= 0 ? field : QString();
}

} // namespace

void SortQueryByColumn(DataGrid* grid, int column)
{
    const QString field = sortableField(grid, column);
    if (field.isEmpty())
        return;
    WaitCursor wait;
    RecordSetModel* model = grid->recordModel();
    // The current sort text and the clicked field together decide the new sort.
    model->setSort(NextSortText(model->recordSet().sort(), field));
}

bool& MemTableSortDescending()
{
    // One flag for every memory-table grid: it starts false, so a first click on A sorts "A DESC"
    // and a later click on B sorts "B ASC".
    static bool descending = false;
    return descending;
}

void SortMemTableByColumn(DataGrid* grid, int column)
{
    const QString field = sortableField(grid, column);
    if (field.isEmpty())
        return;
    bool& descending = MemTableSortDescending();
    descending = !descending;
    grid->recordModel()->setSort(field + (descending ? u" DESC"_s : u" ASC"_s));
}

namespace {

/// The list commands' icons: a page with a coloured mark (a green plus to add, a blue
/// pencil to edit, a red cross to delete). The style's own grey page icons look the same
/// locked or not; the coloured mark greys out when the command is locked.
QIcon listIcon(const QStyle* style, QStyle::StandardPixmap kind)
{
    QColor mark;
    switch (kind) {
    case QStyle::SP_FileIcon:
        mark = QColor(0x2e, 0x8b, 0x3a);
        break;
    case QStyle::SP_FileDialogDetailedView:
        mark = QColor(0x1f, 0x5f, 0xbf);
        break;
    case QStyle::SP_TrashIcon:
        mark = QColor(0xc6, 0x28, 0x28);
        break;
    default:
        // Any other kind keeps the style's own icon.
        return style->standardIcon(kind);
    }
    QIcon icon;
    // Both sizes are drawn on the same 20-unit grid, scaled by 1 or 2, so the icon also has a
    // double-density pixmap.
    for (const int size : {20, 40}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 20.0, size / 20.0);
        // The page, its corner folded.
        const QPolygonF page{{3.5, 1.5}, {12.5, 1.5}, {16.5, 5.5}, {16.5, 18.5}, {3.5, 18.5}};
        painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        painter.setBrush(Qt::white);
        painter.drawPolygon(page);
        painter.drawPolyline(QPolygonF{{12.5, 1.5}, {12.5, 5.5}, {16.5, 5.5}});
        painter.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 1));
        for (const double y : {8.5, 11.5})
            painter.drawLine(QPointF(6, y), QPointF(14, y));
        QPen markPen(mark, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(markPen);
        switch (kind) {
        case QStyle::SP_FileIcon:
            painter.drawLine(QPointF(13.5, 11), QPointF(13.5, 18));
            painter.drawLine(QPointF(10, 14.5), QPointF(17, 14.5));
            break;
        case QStyle::SP_FileDialogDetailedView:
            painter.drawLine(QPointF(8, 17.5), QPointF(17, 8.5));
            // The pencil's tip is drawn thinner than its shaft.
            markPen.setWidthF(1.2);
            painter.setPen(markPen);
            painter.drawLine(QPointF(6.5, 19), QPointF(8, 17.5));
            break;
        // Only SP_TrashIcon reaches here, because every other kind returned above.
        default:
            painter.drawLine(QPointF(10, 11), QPointF(17, 18));
            painter.drawLine(QPointF(17, 11), QPointF(10, 18));
            break;
        }
        // The painter is ended before the pixmap is added to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QToolButton* MakeListButton(QWidget* parent, const QString& name, QStyle::StandardPixmap icon,
                            const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(listIcon(parent->style(), icon));
    // 20 matches the smaller of the two pixmaps drawn by listIcon.
    button->setIconSize(QSize(20, 20));
    button->setToolTip(hint);
    return button;
}

bool RefreshQueryKeepPosition(DataGrid* grid)
{
    if (!grid || !grid->recordModel())
        return false;
    // Repainting is off while the model refreshes and back on afterwards, whatever refresh
    // returns.
    grid->setUpdatesEnabled(false);
    const bool ok = grid->recordModel()->refresh();
    grid->setUpdatesEnabled(true);
    return ok;
}

QString ExportGridToExcel(QTableView* grid)
{
    QAbstractItemModel* model = grid ? grid->model() : nullptr;
    // An empty or missing model gives an empty path and shows no message.
    if (!model || model->rowCount() < 1)
        return {};
    QString path;
    try {
        // The name is stamped to the second, so two exports within one second get the same name.
        path = SysFolders::FilesFolder() + u"Таблица_"_s +
               QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmss"_s) + u".xlsx"_s;
    } catch (const SysFolders::FolderError& e) {
        Dialogs::current().error(e.message());
        return {};
    }

    QList<QStringList> rows;
    {
        // The wait cursor lasts only while cells are gathered and written, and is gone before the
        // file is opened.
        WaitCursor wait;
        QStringList titles;
        for (int c = 0; c < model->columnCount(); ++c)
            titles << model->headerData(c, Qt::Horizontal).toString();
        // The first row holds the header titles; every cell is written as its display text.
        rows << titles;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(r, c).data().toString();
            rows << cells;
        }
        QString error;
        if (!Spreadsheet::writeTextTable(path, rows, &error)) {
            Dialogs::current().error(u"Не удалось сохранить таблицу.\r\n"_s + error);
            return {};
        }
    }
    // The file is saved even when nothing opens it, so its path is still returned.
    if (!opener()(path))
        Dialogs::current().notice(u"Таблица сохранена в файл:\r\n"_s + path +
                                  u"\r\nНе найдена программа, которая может открыть этот файл."_s);
    return path;
}

void SetFileOpener(FileOpener newOpener)
{
    opener() = std::move(newOpener);
}

void FreezeMinSize(QWidget* window)
{
    // A null window is ignored; otherwise its current size becomes its minimum.
    if (window)
        window->setMinimumSize(window->size());
}

} // namespace CommonFnc
