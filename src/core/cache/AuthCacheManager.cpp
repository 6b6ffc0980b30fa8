/*
 * Keeps one sign-in as a single "username|password" text under a fixed key in CredentialStore;
 * saving writes that entry, and reading passes it through parse, which yields nothing for an
 * unusable one.
 */
#include "AuthCacheManager.h"

#include "core/platform/CredentialStore.h"

QString AuthCacheManager::entryKey()
{
    return QStringLiteral("last_successful_login_credentials");
}

std::optional<AuthCacheManager::Credentials> AuthCacheManager::parse(const QString &entry)
{
    // Empty parts are kept: "a|" gives an empty password, while text without "|" is one part and
    // rejected.
    const QStringList parts = entry.split(QLatin1Char('|'));
    if (parts.size() != 2)
        return std::nullopt;
    return Credentials{parts.at(0), parts.at(1)};
}

QCoro::Task<> AuthCacheManager::saveCredentials(const QString &username, const QString &password)
{
    co_await CredentialStore::write(entryKey(), username + QLatin1Char('|') + password);
}

QCoro::Task<std::optional<AuthCacheManager::Credentials>> AuthCacheManager::getCredentials()
{
    const std::optional<QString> entry = co_await CredentialStore::read(entryKey());
    if (!entry)
        co_return std::nullopt;
    co_return parse(*entry);
}
