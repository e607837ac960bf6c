#pragma once

#include "Context.h"

#include <QElapsedTimer>

namespace Tool {

/// Tells on the error stream how far a long run is, every few seconds, so that the
/// operator sees it move without a line for every record.
class Progress
{
public:
    /// How often a long run tells how far it is, in milliseconds.
    static constexpr qint64 EveryMs = 2000;

    /// Starts the clock: the first note comes a few seconds from now.
    explicit Progress(Context& context);

    /// Tells "`what``done` из `total`" when the last note is a few seconds old.
    void tell(const QString& what, qint64 done, qint64 total);

private:
    Context& m_context;
    QElapsedTimer m_sinceTold;
};

} // namespace Tool
