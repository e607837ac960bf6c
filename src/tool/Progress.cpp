/*
 * Rate-limits progress notes: tell() writes one only when EveryMs has passed since construction or
 * the last note, then restarts the clock.
 */
#include "Progress.h"

using namespace Qt::Literals::StringLiterals;

namespace Tool {

Progress::Progress(Context& context)
    : m_context(context)
{
    m_sinceTold.start();
}

void Progress::tell(const QString& what, qint64 done, qint64 total)
{
    if (m_sinceTold.elapsed() < EveryMs)
        return;
    m_sinceTold.restart();
    m_context.note(what + QString::number(done) + u" из "_s + QString::number(total));
}

} // namespace Tool
