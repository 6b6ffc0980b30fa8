#pragma once

#include <QList>
#include <QString>

// Makes the app the handler of zorbex:// links for the current user on Windows: the classic
// per-user URL protocol entry under HKEY_CURRENT_USER\Software\Classes\zorbex, whose open
// command starts the app as `"<exe>" -- "<link>"`. Elsewhere the installed .desktop file
// declares the scheme (`Exec=navri -- %u`) and this does nothing.
class UrlSchemeRegistration
{
public:
    struct Value
    {
        QString key;   // below HKEY_CURRENT_USER, backslash-separated
        QString name;  // empty: the key's default value
        QString data;
        bool operator==(const Value &) const = default;
    };

    static constexpr const char *kScheme = "zorbex";

    // What the registration holds for an app at exePath (any separators).
    static QList<Value> values(const QString &exePath);

    // Writes the values that are missing or differ (Windows only). True when the registration
    // is in place afterwards; false elsewhere.
    static bool ensureRegistered(const QString &exePath);
};
