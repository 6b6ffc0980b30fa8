/*
 * Derives all its times from nowMs(), so fixing that one value freezes the date and text forms
 * together. The text forms convert to this machine's zone first.
 */
#include "Clock.h"

#include <cstdlib>

std::optional<qint64> Clock::s_fixed;

qint64 Clock::nowMs()
{
    return s_fixed ? *s_fixed : QDateTime::currentMSecsSinceEpoch();
}

QDateTime Clock::now()
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

QString Clock::nowIsoLocal()
{
    return isoLocal(now());
}

QString Clock::isoLocal(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    // Qt keeps milliseconds; the microsecond digits are the milliseconds padded with zeros.
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000");
}

QString Clock::nowIsoWithOffset()
{
    return isoWithOffset(now());
}

QString Clock::isoWithOffset(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const int offsetSeconds = local.offsetFromUtc();
    // The sign is written separately, so the absolute value is split: -12600 seconds is 210
    // minutes, giving "-03:30".
    const int minutes = std::abs(offsetSeconds) / 60;
    return isoLocal(local) + QLatin1Char(offsetSeconds < 0 ? '-' : '+')
           + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

void Clock::setNowMs(qint64 ms) { s_fixed = ms; }
// Also stops a running clock, fixing it at the current moment plus ms.
void Clock::advanceMs(qint64 ms) { s_fixed = nowMs() + ms; }
void Clock::reset() { s_fixed.reset(); }
