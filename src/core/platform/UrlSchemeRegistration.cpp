#include "UrlSchemeRegistration.h"

#include "core/utils/LogCategories.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <QDebug>
#include <QSettings>
#endif

QList<UrlSchemeRegistration::Value> UrlSchemeRegistration::values(const QString &exePath)
{
    const QString exe = QDir::toNativeSeparators(exePath);
    // Windows builds the paths with backslashes; toNativeSeparators does so only on Windows.
    QString winExe = exe;
    winExe.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString root = QStringLiteral("Software\\Classes\\") + QLatin1String(kScheme);
    return {
        {root, QString(), QStringLiteral("URL:Navri link")},
        {root, QStringLiteral("URL Protocol"), QString()},
        {root + QStringLiteral("\\DefaultIcon"), QString(), QStringLiteral("\"%1\",0").arg(winExe)},
        // "--": whatever the link holds (a quote splits it into several arguments) is read as
        // link text, never as options (LaunchArguments).
        {root + QStringLiteral("\\shell\\open\\command"), QString(),
         QStringLiteral("\"%1\" -- \"%2\"").arg(winExe, QStringLiteral("%1"))},
    };
}

bool UrlSchemeRegistration::ensureRegistered(const QString &exePath)
{
#ifdef Q_OS_WIN
    QSettings hkcu(QStringLiteral("HKEY_CURRENT_USER"), QSettings::NativeFormat);
    int written = 0;
    for (const Value &v : values(exePath)) {
        // QSettings names a key's default value "Default".
        QString path = v.key + QLatin1Char('/') + (v.name.isEmpty() ? QStringLiteral("Default") : v.name);
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (hkcu.contains(path) && hkcu.value(path).toString() == v.data)
            continue;
        hkcu.setValue(path, v.data);
        ++written;
    }
    hkcu.sync();
    if (hkcu.status() != QSettings::NoError) {
        qCWarning(lcLinks).noquote() << "UrlSchemeRegistration - could not register the zorbex scheme";
        return false;
    }
    if (written > 0)
        qCDebug(lcLinks).noquote() << "UrlSchemeRegistration - registered the zorbex scheme for this user";
    return true;
#else
    Q_UNUSED(exePath);
    return false;
#endif
}
