/*
 * A tool window shows the totals of one payer: the name, the payer code with the account, two
 * groups of four sums (payer details and charge details) and two head counts. The constructor
 * builds the whole grid of labels once. showPayer refills every label from PayerTotals::of for the
 * given payer row. Closing only hides the window, so the same instance is shown again for later
 * payers, and placeAt moves it.
 */
#include "T1_TotalSumContext.h"

#include "PayerTotals.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both groups share these captions: caption i labels value i of each group, which showPayer fills
// from payerSums[i] and chargeSums[i].
const std::array<QString, 4>& captions()
{
    // Static, so the texts are built once, on the first call.
    static const std::array<QString, 4> texts = {
        u"общая сумма:"_s,
        u"сумма за вычетом льгот:"_s,
        u"общая сумма, приходящаяся на постоянно зарегистрированных:"_s,
        u"общая сумма, приходящаяся на постоянно зарегистрированных, за вычетом льготы:"_s,
    };
    return texts;
}

// Value labels are bold, right-aligned and at least 90 pixels wide; callers override the alignment
// for the name and code lines.
QLabel* valueLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(90);
    return label;
}

} // namespace

TT1_TotalSumContext_Form::TT1_TotalSumContext_Form(Database& db, QWidget* parent)
    // A tool window of the main window: above it, but below the modal windows opened over
    // it, which would otherwise be hidden under a window that cannot be closed meanwhile.
    : QWidget(parent, Qt::Tool)
    , m_db(db)
{
    setObjectName(u"T1_TotalSumContext_Form"_s);
    setWindowTitle(u"Общие суммы на лицевой счет"_s);

    auto* layout = new QGridLayout(this);
    // Column 0 takes all extra width, so the value column stays narrow at the right edge.
    layout->setColumnStretch(0, 1);
    int row = 0;
    FullName_Label = valueLabel(this, u"FullName_Label"_s);
    FullName_Label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The name line and the code line span both columns.
    layout->addWidget(FullName_Label, row++, 0, 1, 2);
    Code_Label = valueLabel(this, u"Code_Label"_s);
    Code_Label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(Code_Label, row++, 0, 1, 2);

    // Adds a heading row, then four caption/value rows. The value labels are stored in values and
    // named from the prefix, e.g. PayerSum1_Label to PayerSum4_Label. row is captured by
    // reference, so the second group continues below the first.
    auto addGroup = [&](const QString& heading, std::array<QLabel*, 4>& values,
                        const QString& prefix) {
        auto* title = new QLabel(heading, this);
        layout->addWidget(title, row++, 0, 1, 2);
        for (size_t i = 0; i < values.size(); ++i) {
            auto* caption = new QLabel(captions()[i], this);
            caption->setIndent(12);
            values[i] = valueLabel(this, prefix + QString::number(i + 1) + u"_Label"_s);
            layout->addWidget(caption, row, 0);
            layout->addWidget(values[i], row++, 1);
        }
    };
    addGroup(u"в \"Сведениях о плательщике\":"_s, m_payerSums, u"PayerSum"_s);
    addGroup(u"в \"Сведениях о начисленной плате\":"_s, m_chargeSums, u"ChargeSum"_s);

    PplCntReg_Label = valueLabel(this, u"PplCntReg_Label"_s);
    CntReg_Label = valueLabel(this, u"CntReg_Label"_s);
    layout->addWidget(new QLabel(u"Количество человек общее:"_s, this), row, 0);
    layout->addWidget(PplCntReg_Label, row++, 1);
    layout->addWidget(new QLabel(u"Количество постоянно зарегистрированных:"_s, this), row, 0);
    layout->addWidget(CntReg_Label, row++, 1);
    // The window cannot be resized. It takes its natural size, but never less than 560 pixels
    // wide.
    setFixedSize(sizeHint().expandedTo(QSize(560, 0)));
}

void TT1_TotalSumContext_Form::showPayer(const QVariantMap& payerRow)
{
    const PayerTotals totals = PayerTotals::of(m_db, payerRow);
    FullName_Label->setText(totals.fullName);
    // An empty payer row leaves the code line blank instead of showing a bare " / ".
    Code_Label->setText(payerRow.isEmpty() ? QString()
                                           : totals.payerCode + u" / "_s + totals.account);
    // Four sums in each group, in caption order.
    for (size_t i = 0; i < 4; ++i) {
        m_payerSums[i]->setText(totals.payerSums[i]);
        m_chargeSums[i]->setText(totals.chargeSums[i]);
    }
    PplCntReg_Label->setText(totals.persons);
    CntReg_Label->setText(totals.registered);
}

void TT1_TotalSumContext_Form::placeAt(const QPoint& anchor)
{
    move(anchor);
}

void TT1_TotalSumContext_Form::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the window lives as long as the main window.
    event->ignore();
    // Ignoring the event keeps the widget alive; hide() makes it disappear.
    hide();
}
