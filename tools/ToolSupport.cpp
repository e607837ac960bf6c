/*
 * Helpers for tools: building and opening a fresh database, parsing six-character period text,
 * summarizing qint64 samples by median and minimum and comparing them with a reference, and
 * reading a memory field from /proc/self/status. StallWatch fires a 10 ms precise timer and
 * records the longest gap between firings, which shows how long the event loop was blocked.
 */
#include "ToolSupport.h"

#include "CommonFnc.h"
#include "Database.h"
#include "DbBuilder.h"

#include <QFile>

#include <algorithm>

namespace ToolSupport {

bool openFreshDatabase(const QString& file, Database& db, QString* error)
{
    // The database is built before opening. On open failure error is dereferenced, so it must not
    // be null.
    if (!DbBuilder::build(DbBuilder::defaultSourceDir(), file, error))
        return false;
    if (!db.open(file)) {
        *error = db.errorString();
        return false;
    }
    return true;
}

QDate periodFromText(const QString& text)
{
    // Any other length returns an invalid QDate without decoding.
    if (text.size() != 6)
        return {};
    try {
        const QDate period = CommonFnc::DecodeMonthYearChecked(text);
        // The decoder's empty date also maps to an invalid QDate.
        return period == CommonFnc::EmptyDate() ? QDate() : period;
    } catch (const CommonFnc::ConversionError&) {
        return {};
    }
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    // Even counts take the upper middle: for {1,2,3,4}, index 2 gives 3. An empty list gives 0.
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

qint64 least(const QList<qint64>& values)
{
    return values.isEmpty() ? 0 : *std::min_element(values.begin(), values.end());
}

QString ratios(const QList<qint64>& program, const QList<qint64>& reference)
{
    const auto ratio = [](qint64 a, qint64 b) {
        // A zero or negative reference value yields 0.00 instead of dividing.
        return QString::number(b > 0 ? double(a) / double(b) : 0.0, 'f', 2);
    };
    return ratio(median(program), median(reference)) + QStringLiteral("x median, ") +
           ratio(least(program), least(reference)) + QStringLiteral("x least");
}

qint64 memoryKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

StallWatch::StallWatch()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        tick();
        // m_ticks counts firings since the last restart.
        ++m_ticks;
    });
    restart();
    m_timer.start();
}

void StallWatch::restart()
{
    m_clock.start();
    m_last = 0;
    m_longest = 0;
    m_longestFrom = 0;
    m_ticks = 0;
}

qint64 StallWatch::longest()
{
    // Ticking first counts the gap still open since the last firing, so a stall in progress is
    // included.
    tick();
    return m_longest;
}

void StallWatch::tick()
{
    const qint64 now = m_clock.elapsed();
    if (now - m_last > m_longest) {
        m_longest = now - m_last;
        // m_longestFrom is the start of the longest gap, in ms since restart.
        m_longestFrom = m_last;
    }
    m_last = now;
}

} // namespace ToolSupport
