/*
 * Cleans base addresses and glues paths onto them using plain string work, without parsing or
 * checking them as URLs.
 */
#include "Urls.h"

namespace Urls {

QString normalizedBase(const QString &base)
{
    // Trimming comes first, because a trailing space would hide the slashes from the loop.
    QString out = base.trimmed();
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

QString join(const QString &base, const QString &path)
{
    if (base.isEmpty())
        return path;
    QString left = base;
    while (left.endsWith(QLatin1Char('/')))
        left.chop(1);
    qsizetype start = 0;
    while (start < path.size() && path.at(start) == QLatin1Char('/'))
        ++start;
    // A path of slashes alone counts as empty.
    if (start == path.size())
        return left;
    return left + QLatin1Char('/') + path.mid(start);
}

} // namespace Urls
