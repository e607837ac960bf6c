/*
 * Tests the tariff bank, which holds chains of tariff periods for a service variant. Each period
 * has a start month and an amount. rebuildChain orders a chain latest first and ends each period
 * on the day before the next later start, leaving the latest one open. replacePeriods writes one
 * variant's chain, readPeriods reads it back, and Tariffs::inForce answers the amount for a month.
 * The three windows are also driven: the list TTariffBank_Form showing each service's tariff for a
 * chosen month, TTariffBankEdit_Form for one variant's chain, and TTariffBankEditDetail_Form
 * editing one period inside the caller's list. FakeDialogs answers their questions and records
 * messages, and whenModal acts on a modal window once it opens.
 */
#include "DataGrid.h"
#include "FakeDialogs.h"
#include "KeyTyping.h"
#include "ModalWindow.h"
#include "RecordSetModel.h"
#include "TariffBank.h"
#include "TariffBankEdit.h"
#include "TariffBankEditDetail.h"
#include "TariffPeriods.h"
#include "Tariffs.h"
#include "TestDatabase.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace RefBooks;

namespace {

// A variant of the catalogue the seed gives no tariff.
constexpr int Variant = 15;

// Only the start and amount are set. The amount is in kopecks with two fraction digits, so 1000
// reads as 10,00 and 1250 as 12,50.
TariffPeriod period(const QDate& start, qint64 kopecks)
{
    TariffPeriod p;
    p.start = start;
    p.summa = Decimal::fromUnits(kopecks, 2);
    return p;
}

// Renders a chain in list order as start-end pairs separated by spaces, with … for an open end,
// e.g. "01.07.2023-… 01.01.2023-30.06.2023". An empty list gives an empty string, which the tests
// use for no periods.
QString endsOf(const QList<TariffPeriod>& periods)
{
    QStringList ends;
    for (const TariffPeriod& p : periods)
        ends << p.start.toString(u"dd.MM.yyyy"_s) + u'-' +
                    (p.end.isValid() ? p.end.toString(u"dd.MM.yyyy"_s) : u"…"_s);
    return ends.join(u' ');
}

} // namespace

class TestTariffBank : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void chainsAndLookups_data();
    void chainsAndLookups();
    void amounts_data();
    void amounts();
    void failedSaveLeavesTheBank();

    void listShowsTheTariffOfTheMonth();
    void listMarksProvidedServicesWithoutTariff();
    void listShowsNamesWholeOrInTooltips();
    void periodWindowTakesTheFirstOfTheMonth();
    void takenMonthIsRefused_data();
    void takenMonthIsRefused();
    void wrongAmountIsRefused();
    void editWindowSavesAndAsksOnClose();
    void keyboard_data();
    void keyboard();
    void enterPressesTheFocusedControl_data();
    void enterPressesTheFocusedControl();

private:
    // Static and given the window, since the windows are local to each test.
    template <typename T> static T* child(QWidget* window, const char* name)
    {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QString stored(int variant);

    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<FakeDialogs> m_dialogs;
};

void TestTariffBank::init()
{
    m_t = std::make_unique<TestDatabase>();
    QVERIFY2(m_t->isValid(), qPrintable(m_t->error()));
    m_dialogs = std::make_unique<FakeDialogs>();
}

void TestTariffBank::cleanup()
{
    // The dialog fake is destroyed before the database, as in init's reverse order.
    m_dialogs.reset();
    m_t.reset();
}

QString TestTariffBank::stored(int variant)
{
    // Reading through readPeriods checks what the bank holds, not the caller's list. A failed read
    // yields "<failed>", which no expected chain equals.
    const auto periods = readPeriods(m_t->db(), variant, {});
    return periods ? endsOf(*periods) : u"<failed>"_s;
}

void TestTariffBank::chainsAndLookups_data()
{
    // Periods are appended in this order and the chain is rebuilt after each append.
    QTest::addColumn<QList<QDate>>("starts"); // in the order the operator adds them
    QTest::addColumn<int>("removed");         // index in the rebuilt chain; -1 none
    QTest::addColumn<QString>("chain");       // start-end, latest first
    QTest::addColumn<QList<QDate>>("months"); // looked up
    QTest::addColumn<QList<int>>("answers"); // index into `starts` of the period answering; -1 none

    // December 2022 lies before the first start, so it has no tariff. Any month from July 2023 on,
    // even 2031, falls in the open latest period.
    QTest::newRow("two periods")
        << QList<QDate>{{2023, 1, 1}, {2023, 7, 1}} << -1 << u"01.07.2023-… 01.01.2023-30.06.2023"_s
        << QList<QDate>{{2022, 12, 1}, {2023, 1, 1}, {2023, 6, 1}, {2023, 7, 1}, {2031, 5, 1}}
        << QList<int>{-1, 0, 0, 1, 1};
    // The late-added October 2022 period is sorted to the end and closes on 31.12.2022, the day
    // before 01.01.2023. It answers for December 2022, which is index 2 in starts.
    QTest::newRow("added before all")
        << QList<QDate>{{2023, 1, 1}, {2023, 7, 1}, {2022, 10, 1}} << -1
        << u"01.07.2023-… 01.01.2023-30.06.2023 01.10.2022-31.12.2022"_s
        << QList<QDate>{{2022, 9, 1}, {2022, 12, 1}, {2023, 1, 1}} << QList<int>{-1, 2, 0};
    // The rebuilt chain is 10.2023, 07.2023, 01.2023, so index 1 removes July. January then runs
    // to 30.09.2023 and answers for July and September.
    QTest::newRow("middle of three deleted")
        << QList<QDate>{{2023, 1, 1}, {2023, 7, 1}, {2023, 10, 1}} << 1
        << u"01.10.2023-… 01.01.2023-30.09.2023"_s
        << QList<QDate>{{2023, 7, 1}, {2023, 9, 1}, {2023, 10, 1}} << QList<int>{0, 0, 2};
    // Removing the only period leaves an empty chain, so no month has a tariff.
    QTest::newRow("the only one deleted")
        << QList<QDate>{{2023, 1, 1}} << 0 << QString() << QList<QDate>{{2023, 1, 1}, {2024, 1, 1}}
        << QList<int>{-1, -1};
}

void TestTariffBank::chainsAndLookups()
{
    QFETCH(QList<QDate>, starts);
    QFETCH(int, removed);
    QFETCH(QString, chain);
    QFETCH(QList<QDate>, months);
    QFETCH(QList<int>, answers);

    // Each period is priced by its place in `starts`, so the answer names it.
    QList<TariffPeriod> periods;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        periods.append(period(starts.at(i), 1000 + i));
        // Rebuilt after every append, so that removed indexes the sorted chain, as the data column
        // says.
        rebuildChain(periods);
    }
    if (removed >= 0) {
        periods.removeAt(removed);
        rebuildChain(periods);
    }
    QCOMPARE(endsOf(periods), chain);
    // Written under Variant, which has no tariff of its own, so the lookups see only these
    // periods.
    const BookWrite written = replacePeriods(m_t->db(), Variant, periods);
    QVERIFY2(written.ok, qPrintable(written.message));
    QCOMPARE(stored(Variant), chain);
    for (qsizetype i = 0; i < months.size(); ++i) {
        // An amount of 1000 + i identifies the period at starts[i]; a null Decimal means no period
        // covers the month.
        const Decimal tariff = Tariffs::inForce(m_t->db(), Variant, months.at(i));
        if (answers.at(i) < 0)
            QVERIFY2(tariff.isNull(), qPrintable(months.at(i).toString()));
        else
            QCOMPARE(tariff.units(), qint64(1000 + answers.at(i)));
    }
}

void TestTariffBank::amounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("kopecks"); // null: "Ошибочная сумма."
    // The comma and the point both act as the decimal separator.
    QTest::newRow("comma") << u"12,5"_s << QVariant(qint64(1250));
    QTest::newRow("point") << u"12.50"_s << QVariant(qint64(1250));
    // 0,125 is 12.5 kopecks, and the half rounds up to 13.
    QTest::newRow("rounded to kopecks") << u"0,125"_s << QVariant(qint64(13));
    QTest::newRow("zero") << u"0,00"_s << QVariant(qint64(0));
    QTest::newRow("empty") << QString() << QVariant();
    QTest::newRow("two separators") << u"1,2,3"_s << QVariant();
    // Refused although it parses, because it exceeds what the bank accepts.
    QTest::newRow("too large for the bank") << u"1000000"_s << QVariant();
}

void TestTariffBank::amounts()
{
    QFETCH(QString, text);
    QFETCH(QVariant, kopecks);
    const std::optional<Decimal> amount = parseTariffAmount(text);
    // Failing to parse must match a null expected value. Otherwise the kopecks must agree exactly.
    QCOMPARE(amount.has_value(), !kopecks.isNull());
    if (amount)
        QCOMPARE(amount->units(), kopecks.toLongLong());
}

void TestTariffBank::failedSaveLeavesTheBank()
{
    const QString before = stored(1);
    QVERIFY(!before.isEmpty());
    // The trigger aborts every insert into TariffBank, which makes replacePeriods fail partway
    // through the write.
    QVERIFY(m_t->exec(
        u"CREATE TRIGGER refuse BEFORE INSERT ON TariffBank BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    QList<TariffPeriod> periods = {period({2020, 1, 1}, 100)};
    const BookWrite written = replacePeriods(m_t->db(), 1, periods);
    QVERIFY(!written.ok);
    QCOMPARE(written.message, u"Ошибка записи данных."_s);
    // The whole replace must be undone: variant 1 keeps its old chain and no transaction is left
    // open.
    QCOMPARE(stored(1), before);
    QVERIFY(!m_t->db().inTransaction());
}

void TestTariffBank::listShowsTheTariffOfTheMonth()
{
    // Variant 1 is provided and has a chain; variant 15 has a period but is not provided.
    QVERIFY(replacePeriods(m_t->db(), Variant, {period({2020, 1, 1}, 777)}).ok);
    TTariffBank_Form list(m_t->db());
    auto* grid = child<DataGrid>(&list, "Tariff_DBG");
    const RecordSet& rows = grid->recordModel()->recordSet();
    QCOMPARE(child<QLabel>(&list, "ColServices_Label")->text(),
             m_t->scalar(u"SELECT COUNT(*) FROM Sprav_Services"_s).toString());
    // Scans the record model's columns for the one bound to the field, then reads its display text
    // on the variant's row. A missing field returns "<no column>" so the comparison fails
    // readably.
    const auto shown = [&](int variant, QStringView field) {
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (grid->recordModel()->column(c).field == field)
                return grid->model()
                    ->index(grid->recordModel()->rowOfKey({variant}), c)
                    .data()
                    .toString();
        }
        return u"<no column>"_s;
    };
    // Changing the year or month recomputes the list for that month.
    child<QSpinBox>(&list, "Year_RxSE")->setValue(2024);
    child<QComboBox>(&list, "Month_CB")->setCurrentIndex(5); // June
    // In June 2024, variant 1 answers from the period 01.01.2024-30.06.2024. In July the next
    // period answers, and it ends 30.06.2025.
    QCOMPARE(shown(1, u"SummaT"), u"28,45"_s);
    QCOMPARE(shown(1, u"DateStart"), u"01.01.2024 г."_s);
    QCOMPARE(shown(1, u"DateEnd"), u"30.06.2024 г."_s);
    // Variant has a period in force since 2020 but is not provided, so no amount shows.
    QCOMPARE(shown(Variant, u"SummaT"), QString());
    child<QComboBox>(&list, "Month_CB")->setCurrentIndex(6); // July
    QCOMPARE(shown(1, u"SummaT"), u"31,24"_s);
    QCOMPARE(shown(1, u"DateEnd"), u"30.06.2025 г."_s);
    // Sorted by code, and the list stays on its row when the month changes.
    QCOMPARE(rows.value(0, u"ServiceID").toInt(),
             m_t->scalar(u"SELECT MIN(ServiceID) FROM Sprav_Services"_s).toInt());
    // Makes the variant's row current, which must survive the month change rather than fall back
    // to the first row.
    QVERIFY(grid->locate({Variant}));
    child<QComboBox>(&list, "Month_CB")->setCurrentIndex(0);
    QCOMPARE(rows.value(rows.currentRow(), u"ServiceTotalID").toInt(), Variant);
}

void TestTariffBank::listMarksProvidedServicesWithoutTariff()
{
    // The list opens on the month it is given (the statement's), not on today's.
    TTariffBank_Form list(m_t->db(), nullptr, QDate(2023, 12, 1));
    QCOMPARE(list.shownMonth(), QDate(2023, 12, 1));
    auto* grid = child<DataGrid>(&list, "Tariff_DBG");
    auto* label = child<QLabel>(&list, "NoTariff_Label");
    // Column 3 is checked to be SummaT before the cell lambda reads it.
    const int amount = 3;
    QCOMPARE(grid->recordModel()->column(amount).field, u"SummaT"_s);
    const auto cell = [&](int variant, int role) {
        return grid->model()->index(grid->recordModel()->rowOfKey({variant}), amount).data(role);
    };
    // Counts provided services (Opt = 1) that have no period covering the month, meaning no row
    // that starts on or before it and has no end or a later end.
    const auto lacking = [&](const QString& month) {
        return m_t
            ->scalar(
                u"SELECT COUNT(*) FROM Sprav_Services ss WHERE ss.Opt = 1 AND NOT EXISTS "
                "(SELECT 1 FROM TariffBank tb WHERE tb.ServiceTotalID = ss.ServiceTotalID "
                "AND tb.DateStart <= '%1' AND (tb.DateEnd IS NULL OR tb.DateEnd > '%1'))"_s.arg(
                    month))
            .toInt();
    };
    const int provided =
        m_t->scalar(u"SELECT COUNT(*) FROM Sprav_Services WHERE Opt = 1"_s).toInt();
    // Variant starts unprovided, so it is neither counted nor marked.
    QVERIFY(m_t->scalar(u"SELECT Opt FROM Sprav_Services WHERE ServiceTotalID = %1"_s.arg(Variant))
                .toInt() == 0);
    // Before the bank begins, every provided service is marked, and only those.
    QCOMPARE(lacking(u"2023-12-01"_s), provided);
    QCOMPARE(list.servicesWithoutTariff(), provided);
    // A marked cell reads "нет" and gets a background; an unprovided service gets neither.
    QCOMPARE(cell(1, Qt::DisplayRole).toString(), u"нет"_s);
    QVERIFY(cell(1, Qt::BackgroundRole).isValid());
    QCOMPARE(cell(Variant, Qt::DisplayRole).toString(), QString());
    QVERIFY(!cell(Variant, Qt::BackgroundRole).isValid());
    QVERIFY(!label->isHidden());
    QVERIFY2(label->text().endsWith(u": "_s + QString::number(provided)),
             qPrintable(label->text()));
    // A month of the bank: only a provided service without a period then is marked.
    QVERIFY(
        m_t->exec(u"UPDATE Sprav_Services SET Opt = 1 WHERE ServiceTotalID = %1"_s.arg(Variant)));
    child<QSpinBox>(&list, "Year_RxSE")->setValue(2024);
    // Only the year changes, so the list keeps December.
    QCOMPARE(list.shownMonth(), QDate(2024, 12, 1));
    const int marked = lacking(u"2024-12-01"_s);
    QVERIFY(marked >= 1);
    QCOMPARE(list.servicesWithoutTariff(), marked);
    QCOMPARE(cell(Variant, Qt::DisplayRole).toString(), u"нет"_s);
    QVERIFY(cell(1, Qt::DisplayRole).toString() != u"нет"_s);
    QVERIFY(!cell(1, Qt::BackgroundRole).isValid());
}

void TestTariffBank::listShowsNamesWholeOrInTooltips()
{
    TTariffBank_Form list(m_t->db(), nullptr, QDate(2026, 12, 1));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    auto* grid = child<DataGrid>(&list, "Tariff_DBG");
    const RecordSet& rows = grid->recordModel()->recordSet();
    // The longest service name is shown whole: its row grows to the lines it needs.
    int longest = 0;
    // Starts at row 1, since row 0 is the first candidate.
    for (int row = 1; row < rows.rowCount(); ++row) {
        if (rows.value(row, u"ServiceName").toString().size() >
            rows.value(longest, u"ServiceName").toString().size())
            longest = row;
    }
    const QModelIndex name = grid->model()->index(longest, 1);
    const QRect cellRect = grid->visualRect(name);
    // The word-wrapped text, measured inside the cell less 4 pixels on each side, must fit the
    // row's height.
    const QRect needed = grid->fontMetrics().boundingRect(cellRect.adjusted(4, 0, -4, 0),
                                                          Qt::TextWordWrap, name.data().toString());
    QVERIFY2(needed.height() <= cellRect.height(),
             qPrintable(u"%1 for %2"_s.arg(cellRect.height()).arg(needed.height())));
    QVERIFY(grid->columnWidth(1) > 300);

    // A text cut short by a narrowed column shows whole as the tooltip; a whole one shows none.
    const auto tipAt = [&](const QModelIndex& index) {
        grid->scrollTo(index);
        const QPoint at = grid->visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &help);
        const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return text;
    };
    const QModelIndex unit = grid->model()->index(0, 4);
    QVERIFY(!unit.data().toString().isEmpty());
    QCOMPARE(tipAt(unit), QString());
    // Narrowing column 4 to 12 pixels cuts the unit short, so its whole text must appear as the
    // tooltip.
    grid->setColumnWidth(4, 12);
    QCOMPARE(tipAt(unit), unit.data().toString());
    list.hide();
}

void TestTariffBank::periodWindowTakesTheFirstOfTheMonth()
{
    QList<TariffPeriod> periods = {period({2023, 1, 1}, 1000)};
    TTariffBankEditDetail_Form window(m_t->db(), Variant, u"Тарифы"_s, QString(), periods, 0, true);
    auto* date = child<QDateEdit>(&window, "Date_DE");
    // A new period starts on the first of the current month.
    QCOMPARE(date->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    // Even a new period starts from the current one's amount.
    QCOMPARE(child<QLineEdit>(&window, "Summa_ME")->text(), u"10,00"_s);
    date->setDate(QDate(2024, 3, 15));
    // Any chosen day moves to the first of its month: 15.03.2024 becomes 01.03.2024.
    QCOMPARE(date->date(), QDate(2024, 3, 1));
    auto* amount = child<QLineEdit>(&window, "Summa_ME");
    amount->selectAll();
    typeText(amount, u"12.5"_s);
    // A typed point shows as a comma.
    QCOMPARE(amount->text(), u"12,5"_s);
    QVERIFY(window.Save_BBtnClick());
    // Save inserts into the caller's list and rebuilds the chain. The old period ends on
    // 29.02.2024, the day before 01.03.2024 in that leap year.
    QCOMPARE(endsOf(periods), u"01.03.2024-… 01.01.2023-29.02.2024"_s);
    QCOMPARE(periods.first().summa.units(), 1250);
    // The edit date is stamped with today.
    QCOMPARE(periods.first().edited, QDate::currentDate());
}

void TestTariffBank::takenMonthIsRefused_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<int>("current"); // the period changed, or the one a new one starts from
    QTest::addColumn<QDate>("chosen");
    QTest::addColumn<QString>("chain"); // afterwards; empty when refused

    // Periods 01.07.2023 (index 0) and 01.01.2023 (index 1).
    QTest::newRow("added into a taken month") << true << 0 << QDate(2023, 1, 20) << QString();
    // April is free, so the older period is split at 01.04.2023.
    QTest::newRow("added into a free month") << true << 0 << QDate(2023, 4, 1)
                                             << u"01.07.2023-… 01.04.2023-30.06.2023 "
                                                "01.01.2023-31.03.2023"_s;
    // Moving the older period onto the newer one's month would leave two of one start: the
    // lower never answers, and the months before it lose their tariff.
    QTest::newRow("older changed onto the newer one's month")
        << false << 1 << QDate(2023, 7, 1) << QString();
    QTest::newRow("newer changed onto the older one's month")
        << false << 0 << QDate(2023, 1, 1) << QString();
    // The day moves back to the 1st, leaving the same month and an unchanged chain.
    QTest::newRow("changed within its own month")
        << false << 1 << QDate(2023, 1, 25) << u"01.07.2023-… 01.01.2023-30.06.2023"_s;
    QTest::newRow("changed into a free month")
        << false << 1 << QDate(2023, 3, 1) << u"01.07.2023-… 01.03.2023-30.06.2023"_s;
}

void TestTariffBank::takenMonthIsRefused()
{
    QFETCH(bool, adding);
    QFETCH(int, current);
    QFETCH(QDate, chosen);
    QFETCH(QString, chain);
    QList<TariffPeriod> periods = {period({2023, 7, 1}, 2000), period({2023, 1, 1}, 1000)};
    rebuildChain(periods);
    const QString before = endsOf(periods);
    // periods is the list the window edits, so its contents after Save show the result.
    TTariffBankEditDetail_Form window(m_t->db(), Variant, {}, {}, periods, current, adding);
    child<QDateEdit>(&window, "Date_DE")->setDate(chosen);
    typeText(child<QLineEdit>(&window, "Summa_ME"), u"5"_s);
    // Save succeeds exactly when a resulting chain is expected.
    QCOMPARE(window.Save_BBtnClick(), !chain.isEmpty());
    if (chain.isEmpty()) {
        QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList{u"Недопустимая дата."_s});
        QCOMPARE(endsOf(periods), before);
        // The refusal drops the typed change: closing does not ask to save it again.
        window.reject();
        QVERIFY(m_dialogs->texts(FakeDialogs::Kind::Question).isEmpty());
    } else {
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(endsOf(periods), chain);
    }
}

void TestTariffBank::wrongAmountIsRefused()
{
    QList<TariffPeriod> periods = {period({2023, 1, 1}, 1000)};
    TTariffBankEditDetail_Form window(m_t->db(), Variant, {}, {}, periods, 0, true);
    // Put in directly rather than typed, so the parser itself must refuse it.
    child<QLineEdit>(&window, "Summa_ME")->setText(u"1,2,3"_s);
    QVERIFY(!window.Save_BBtnClick());
    QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Error), QStringList{u"Ошибочная сумма."_s});
    // The refused amount adds nothing to the list.
    QCOMPARE(periods.size(), 1);
}

void TestTariffBank::editWindowSavesAndAsksOnClose()
{
    QVERIFY(replacePeriods(m_t->db(), Variant, {period({2023, 1, 1}, 1000)}).ok);
    {
        TTariffBankEdit_Form edit(m_t->db(), Variant, u"Содержание мусоропровода"_s, QString(),
                                  u"кв.м"_s);
        QCOMPARE(child<QLabel>(&edit, "TariffName_Label")->text(),
                 u"Тарифы на услугу: \"Содержание мусоропровода\""_s);
        QCOMPARE(edit.periods().size(), 1);
        // The dimension given to the window is carried into each loaded period.
        QCOMPARE(edit.periods().first().dimension, u"кв.м"_s);
        // Registered before Add_BBtnClick opens the period window, which then sets a date and
        // saves.
        whenModal<TTariffBankEditDetail_Form>([](TTariffBankEditDetail_Form* window) {
            window->findChild<QDateEdit*>(u"Date_DE"_s)->setDate(QDate(2024, 2, 10));
            window->findChild<QPushButton*>(u"Save_BBtn"_s)->click();
        });
        edit.Add_BBtnClick();
        // 10.02.2024 moves to 01.02.2024, and the older period now ends on 31.01.2024.
        QCOMPARE(endsOf(edit.periods()), u"01.02.2024-… 01.01.2023-31.01.2024"_s);
        // Closing without Save asks; No drops the new period.
        m_dialogs->answers << false;
        edit.reject();
        QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Question),
                 QStringList{u"Сохранить изменения, если таковые были внесены?"_s});
        // The database still holds only the period written at the start.
        QCOMPARE(stored(Variant), u"01.01.2023-…"_s);
    }
    {
        // A deletion alone is a change too, and Save writes an empty chain.
        m_dialogs->clear();
        TTariffBankEdit_Form edit(m_t->db(), Variant, {}, {}, {});
        // Yes answers the deletion question.
        m_dialogs->answers << true;
        edit.Delete_BBtnClick();
        QVERIFY(edit.periods().isEmpty());
        QVERIFY(edit.Save_BBtnClick());
        QCOMPARE(stored(Variant), QString());
    }
}

void TestTariffBank::keyboard_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("after"); // the picker's date, or "grid changed" / "grid unchanged"

    // The picker opens on the month: the arrows step it, digits are not taken.
    QTest::newRow("month up") << u"picker"_s << int(Qt::Key_Up) << u"01.04.2024"_s;
    // The picker starts on 01.03.2024, so Up gives April and Down gives February.
    QTest::newRow("month down") << u"picker"_s << int(Qt::Key_Down) << u"01.02.2024"_s;
    // The digit leaves the date as it was.
    QTest::newRow("digit") << u"picker"_s << int(Qt::Key_5) << u"01.03.2024"_s;
    // In the periods, moving is no change; a typed character is.
    QTest::newRow("grid arrow") << u"grid"_s << int(Qt::Key_Down) << u"grid unchanged"_s;
    QTest::newRow("grid tab") << u"grid"_s << int(Qt::Key_Tab) << u"grid unchanged"_s;
    QTest::newRow("grid letter") << u"grid"_s << int(Qt::Key_A) << u"grid changed"_s;
}

void TestTariffBank::keyboard()
{
    QFETCH(QString, where);
    QFETCH(int, key);
    QFETCH(QString, after);
    if (where == u"picker") {
        QList<TariffPeriod> periods = {period({2024, 3, 1}, 1000)};
        // Opened on the existing period rather than adding a new one.
        TTariffBankEditDetail_Form window(m_t->db(), Variant, {}, {}, periods, 0, false);
        auto* date = child<QDateEdit>(&window, "Date_DE");
        QTest::keyClick(date, Qt::Key(key));
        QCOMPARE(date->date().toString(u"dd.MM.yyyy"_s), after);
        return;
    }
    QVERIFY(
        replacePeriods(m_t->db(), Variant, {period({2023, 1, 1}, 1000), period({2024, 1, 1}, 1100)})
            .ok);
    TTariffBankEdit_Form edit(m_t->db(), Variant, {}, {}, {});
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    auto* grid = edit.findChild<QWidget*>(u"TrEdit_DBG"_s);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key(key), Qt::NoModifier);
    QCOMPARE(edit.isChanged() ? u"grid changed"_s : u"grid unchanged"_s, after);
    // Tab leaves the grid rather than moving between its cells.
    if (key == Qt::Key_Tab)
        QVERIFY(!grid->hasFocus());
    edit.hide();
}

void TestTariffBank::enterPressesTheFocusedControl_data()
{
    QTest::addColumn<QString>("window");  // "list" or "periods"
    QTest::addColumn<QString>("focus");   // the control Enter is pressed in
    QTest::addColumn<QString>("outcome"); // what Enter did

    // Enter on a button presses it, in a list opens the row: never Save of the window.
    QTest::newRow("periods: Add") << u"periods"_s << u"Add_BBtn"_s << u"period window"_s;
    QTest::newRow("periods: Edit") << u"periods"_s << u"Edit_BBtn"_s << u"period window"_s;
    QTest::newRow("periods: Delete") << u"periods"_s << u"Delete_BBtn"_s << u"question"_s;
    QTest::newRow("periods: the grid") << u"periods"_s << u"TrEdit_DBG"_s << u"period window"_s;
    QTest::newRow("periods: Save") << u"periods"_s << u"Save_BBtn"_s << u"saved"_s;
    QTest::newRow("list: the grid") << u"list"_s << u"Tariff_DBG"_s << u"periods window"_s;
    QTest::newRow("list: the button") << u"list"_s << u"TariffEdit_BBtn"_s << u"periods window"_s;
    QTest::newRow("list: the month") << u"list"_s << u"Month_CB"_s << u"nothing"_s;
}

void TestTariffBank::enterPressesTheFocusedControl()
{
    QFETCH(QString, window);
    QFETCH(QString, focus);
    QFETCH(QString, outcome);
    QVERIFY(
        replacePeriods(m_t->db(), Variant, {period({2023, 1, 1}, 1000), period({2024, 1, 1}, 1100)})
            .ok);
    const QString before = stored(Variant);
    // Held as a QDialog so that either window can be driven by the same steps.
    std::unique_ptr<QDialog> form;
    if (window == u"list") {
        auto list = std::make_unique<TTariffBank_Form>(m_t->db(), nullptr, QDate(2024, 6, 1));
        QVERIFY(child<DataGrid>(list.get(), "Tariff_DBG")->locate({Variant}));
        form = std::move(list);
    } else {
        form = std::make_unique<TTariffBankEdit_Form>(m_t->db(), Variant, u"Услуга"_s, QString(),
                                                      u"кв.м"_s);
    }
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QString opened;
    // A modal is only expected for the window outcomes, and it is rejected at once so the key
    // click returns.
    if (outcome == u"period window")
        whenModal<TTariffBankEditDetail_Form>([&](TTariffBankEditDetail_Form* w) {
            opened = outcome;
            w->reject();
        });
    if (outcome == u"periods window")
        whenModal<TTariffBankEdit_Form>([&](TTariffBankEdit_Form* w) {
            opened = outcome;
            w->reject();
        });
    // Queued for the Delete question. No keeps the period, and the other rows never ask.
    m_dialogs->answers << false;
    auto* control = child<QWidget>(form.get(), focus.toLatin1().constData());
    control->setFocus();
    QVERIFY(control->hasFocus());
    QTest::keyClick(control, Qt::Key_Return);

    if (outcome == u"question")
        QCOMPARE(m_dialogs->texts(FakeDialogs::Kind::Question),
                 QStringList{u"Выбранная строка, содержащая сведения по тарифу, будет удалена.\r\n"
                             "Вы уверены?"_s});
    else if (outcome.endsWith(u"window"))
        QCOMPARE(opened, outcome);
    else
        QVERIFY(m_dialogs->messages.isEmpty());
    // Only Save closes the periods, and it writes them; nothing else did.
    QCOMPARE(form->isVisible(), outcome != u"saved");
    // Every row, Save included, must leave the stored chain equal to the one written above.
    QCOMPARE(stored(Variant), before);
    form->hide();
}

// Creates the application object that the widget windows need; the moc include serves the Q_OBJECT
// class in this .cpp.
QTEST_MAIN(TestTariffBank)
#include "tst_tariffbank.moc"
