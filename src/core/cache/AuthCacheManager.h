#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// A one-entry cache of the last successful sign-in (e-mail and password) in the operating
// system's protected credential storage — never in the preferences or a plain file. Used only as
// the offline fall-back of sign-in.
class AuthCacheManager
{
public:
    struct Credentials
    {
        QString username;
        QString password;
    };

    static QCoro::Task<> saveCredentials(const QString &username, const QString &password);
    // The stored entry, or nothing. An entry that does not split at "|" into exactly two parts
    // reads as absent.
    static QCoro::Task<std::optional<Credentials>> getCredentials();

    static std::optional<Credentials> parse(const QString &entry);
    static QString entryKey(); // the credential-store key
};
