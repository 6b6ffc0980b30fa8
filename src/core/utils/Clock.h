#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <optional>

// The app's one source of "now". Expiry rules read it; tests set it.
class Clock
{
public:
    static qint64 nowMs();
    static QDateTime now();
    // Local time as ISO-8601 without a zone designator, with microseconds
    // (YYYY-MM-DDTHH:MM:SS.ffffff): for times only shown or kept on this machine.
    static QString nowIsoLocal();
    static QString isoLocal(const QDateTime &time);
    // Local time with its UTC offset (YYYY-MM-DDTHH:MM:SS.ffffff+09:00): an instant. Every time
    // written to the backend takes this form, since the server reads a zone-less time in its own
    // zone, not in this machine's.
    static QString nowIsoWithOffset();
    static QString isoWithOffset(const QDateTime &time);

    // Tests: fix the clock at a moment, move it, or let it run again.
    static void setNowMs(qint64 ms);
    static void advanceMs(qint64 ms);
    static void reset();

private:
    static std::optional<qint64> s_fixed;
};
