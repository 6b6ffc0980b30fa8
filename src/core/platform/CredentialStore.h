#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// The operating system's protected per-user credential storage (Secret Service on Linux, the
// Credential Manager on Windows) through QtKeychain, under the app's service name. Entries are
// texts under a key. Never falls back to a plain file.
//
// read() yields nothing for an absent entry; every other failure (no keyring, access denied) is an
// AppException with the keychain's text.
class CredentialStore
{
public:
    static QString serviceName(); // "Navri movies"

    static QCoro::Task<std::optional<QString>> read(const QString &key);
    static QCoro::Task<> write(const QString &key, const QString &value);
    static QCoro::Task<> remove(const QString &key); // an absent entry is not an error
};
