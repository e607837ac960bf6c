// orbelon-files recalc: the statement recalculated by the tariff bank of the working
// database, then checked and written as convert writes it.

#include "Commands.h"

#include "CommandLine.h"
#include "Context.h"
#include "LoadedStatement.h"
#include "Progress.h"
#include "Recalculation.h"

using namespace Qt::Literals::StringLiterals;

namespace Tool {

namespace {

/// Tells how far the recalculation is, every few seconds.
class RecalculationProgress final : public Bulk::RecalculationListener
{
public:
    explicit RecalculationProgress(Context& context)
        : m_progress(context)
    {}

    void phaseStarted(Phase phase, qint64 total) override
    {
        m_what = phase == Phase::Charges ? u"Пересчет начислений: "_s
                                         : u"Пересчет итогов плательщиков: "_s;
        m_total = total;
    }
    void recordDone(qint64 done) override { m_progress.tell(m_what, done, m_total); }

private:
    Progress m_progress;
    QString m_what;
    qint64 m_total = 0;
};

/// Recalculates the loaded statement for `period`. Returns Clean when it was done (or had
/// no charges to do), else the exit code, told.
int recalculate(Context& context, Database& db, const QDate& period)
{
    // As the window does: nothing is recalculated while a service lacks its tariff.
    QString error;
    const QStringList missing = Bulk::missingTariffs(db, period, &error);
    if (!error.isEmpty()) {
        context.note(u"Ошибка чтения данных.\r\n"_s + error);
        return Failed;
    }
    if (!missing.isEmpty()) {
        context.note(Bulk::missingTariffsMessage());
        for (const QString& service : missing)
            context.note(u"  "_s + service);
        context.note(u"Пересчет не произведен, файлы не сформированы."_s);
        return Findings;
    }
    // The window asks before it prices these 0; with no one to ask, they are named and the
    // run goes on: the files are new ones, the statement read stays as it was.
    const QList<Bulk::UnpricedCharges> unpriced = Bulk::unpricedCharges(db, &error);
    if (!error.isEmpty()) {
        context.note(u"Ошибка чтения данных.\r\n"_s + error);
        return Failed;
    }
    if (!unpriced.isEmpty()) {
        context.note(u"Для следующих начислений в справочнике услуг нет услуги или ее варианта, "
                     "ставка/тариф и суммы по ним будут равны 0:"_s);
        for (const Bulk::UnpricedCharges& group : unpriced)
            context.note(u"  "_s + Bulk::unpricedChargesLine(group));
    }
    RecalculationProgress progress(context);
    const Bulk::RecalculationResult result = Bulk::recalculate(db, period, progress);
    switch (result.outcome) {
    case Bulk::RecalculationResult::Outcome::NoCharges:
        context.note(result.message);
        break;
    case Bulk::RecalculationResult::Outcome::Failed:
        context.note(result.message);
        return Failed;
    case Bulk::RecalculationResult::Outcome::Done:
        context.note(u"Перерасчет произведен: начислений "_s + QString::number(result.charges) +
                     u", плательщиков "_s + QString::number(result.payers) + u'.');
        break;
    }
    return Clean;
}

} // namespace

Help recalcHelp()
{
    return {
        uR"(  orbelon-files recalc ФАЙЛ_I ФАЙЛ_II ФАЙЛ_III ПАПКА --org КОД --period ММГГГГ [--db БАЗА]
)"_s,
        uR"(  recalc   загружает файлы, пересчитывает начисления по ставкам/тарифам справочника
           рабочей базы за период ММГГГГ, как окно "Пересчет", затем проверяет и
           записывает файлы, как convert. Если на какие-то услуги нет ставок/тарифов за
           период, они перечисляются, а пересчет и файлы не делаются (код 1).
           Начисления без услуги или ее варианта в справочнике (нет типа запирающего
           устройства или плиты, неизвестный код услуги) перечисляются и получают
           ставку/тариф и суммы 0.
)"_s};
}

int cmdRecalc(Context& context, const QStringList& arguments)
{
    const Syntax syntax{u"recalc"_s,
                        {u"--db"_s, u"--org"_s, u"--period"_s},
                        4,
                        u"команде recalc нужны три файла и папка для новых файлов."_s};
    QString error;
    const std::optional<CommandLine> line = CommandLine::parse(syntax, arguments, error);
    StampOptions stamp;
    if (!line || !line->readRequiredStamp(stamp, error))
        return context.usageError(error);

    LoadedStatement statement(context, true);
    const QString folder = line->arguments().at(3);
    if (!statement.load(*line, LoadedStatement::exchangeFileNames(folder, stamp)))
        return Failed;
    if (const int recalculated = recalculate(context, statement.db(), stamp.period);
        recalculated != Clean)
        return recalculated;
    if (!statement.check())
        return Failed;
    return statement.writeFiles(folder, stamp);
}

} // namespace Tool
