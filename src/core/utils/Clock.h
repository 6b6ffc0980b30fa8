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
    // (YYYY-MM-DDTHH:MM:SS.ffffff): the form every timestamp written to the backend takes.
    static QString nowIsoLocal();
    static QString isoLocal(const QDateTime &time);

    // Tests: fix the clock at a moment, move it, or let it run again.
    static void setNowMs(qint64 ms);
    static void advanceMs(qint64 ms);
    static void reset();

private:
    static std::optional<qint64> s_fixed;
};
