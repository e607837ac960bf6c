#include "ListReading.h"

#include "AppInfo.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

/// The bar counts in thousands of rows: a list may hold more rows than its int range.
int thousands(qint64 rows)
{
    return int(qMin<qint64>((rows + 999) / 1000, std::numeric_limits<int>::max()));
}

QString rowsText(qint64 rows, qint64 expected)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    return u"прочитано %1 из %2"_s.arg(russian.toString(rows), russian.toString(expected));
}

} // namespace

TListReading_Form::TListReading_Form(qint64 expected, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
    , m_expected(qMax<qint64>(expected, 0))
{
    setObjectName(u"ListReading_Form"_s);
    setWindowTitle(AppInfo::appTitle());
    setModal(true);
    auto* caption = new QLabel(u"Чтение списка плательщиков ..."_s, this);
    Rows_Label = new QLabel(rowsText(0, m_expected), this);
    Rows_Label->setObjectName(u"Rows_Label"_s);
    Read_ProgressBar = new QProgressBar(this);
    Read_ProgressBar->setObjectName(u"Read_ProgressBar"_s);
    Read_ProgressBar->setRange(0, thousands(m_expected));
    Read_ProgressBar->setValue(0);
    Read_ProgressBar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(Read_ProgressBar);
    layout->addWidget(Rows_Label);
    setFixedSize(sizeHint().expandedTo(QSize(380, 0)));
}

void TListReading_Form::setRowsRead(qint64 rows)
{
    // The list may have grown since it was counted.
    m_expected = qMax(m_expected, rows);
    Read_ProgressBar->setMaximum(thousands(m_expected));
    Read_ProgressBar->setValue(thousands(rows));
    Rows_Label->setText(rowsText(rows, m_expected));
}

void TListReading_Form::reject()
{
    // Esc does not close it: the list is not in yet.
}

void TListReading_Form::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
