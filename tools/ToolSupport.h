#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>

class Database;

/// What the tools share: a fresh working database and the period they are given.
namespace ToolSupport {

/// Builds a fresh working database at `file` from db/ and opens it. False with `error`
/// when either fails.
bool openFreshDatabase(const QString& file, Database& db, QString* error);

/// A period written "MMYYYY" (1901 to 2100); an invalid date for any other text.
QDate periodFromText(const QString& text);

/// The middle one of a benchmark's rounds (the upper middle of an even count); 0 for none.
qint64 median(QList<qint64> values);
/// The quickest of a benchmark's rounds; 0 for none.
qint64 least(const QList<qint64>& values);
/// "1.48x median, 1.41x least": the program's rounds over the reference's.
QString ratios(const QList<qint64>& program, const QList<qint64>& reference);

/// A memory figure of this process from /proc/self/status in kB: "VmHWM" is the peak
/// resident memory, "VmRSS" the resident memory now; -1 when unknown.
qint64 memoryKb(const char* field = "VmHWM");

/// Ticks every 10 ms on the thread that made it: the longest gap between two ticks is the
/// longest time that thread did not get back to its event loop (for a window's thread, the
/// longest time the window could not repaint). Ticks from its making on.
class StallWatch
{
public:
    StallWatch();
    /// Forgets the gaps so far and starts the clock of elapsed() again.
    void restart();
    /// The longest gap since restart(), counting the one running now, in ms.
    qint64 longest();
    /// When that gap began, in ms after restart().
    qint64 longestFrom() const { return m_longestFrom; }
    /// The ticks since restart().
    int ticks() const { return m_ticks; }
    /// The ms since restart().
    qint64 elapsed() const { return m_clock.elapsed(); }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestFrom = 0;
    int m_ticks = 0;
};

} // namespace ToolSupport
