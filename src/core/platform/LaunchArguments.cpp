/*
 * Finds one cut index in the command line, with isLink() as a test for it: options lie before the
 * cut, links after.
 */
#include "LaunchArguments.h"

#include "core/platform/UrlSchemeRegistration.h"

bool LaunchArguments::isLink(const QString &argument)
{
    static const QString prefix = QLatin1String(UrlSchemeRegistration::kScheme) + QLatin1Char(':');
    return argument.startsWith(prefix, Qt::CaseInsensitive);
}

LaunchArguments LaunchArguments::split(const QStringList &arguments)
{
    LaunchArguments result;
    qsizetype i = 0;
    for (; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (i > 0 && a == QLatin1String("--")) {
            ++i;
            break;
        }
        // Stops without advancing i, so the link itself opens links, whereas "--" is skipped.
        if (i > 0 && isLink(a))
            break;
        result.options.append(a);
    }
    result.links = arguments.mid(i);
    return result;
}
