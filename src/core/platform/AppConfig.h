#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Deployment settings, read once at start from an INI file: `--config FILE`, else NAVRI_CONFIG,
// else navri.ini in the app's config folder. Nothing of the service's addresses or keys is built
// into the code.
class AppConfig
{
public:
    static AppConfig &instance();

    // Every key the app knows (group.key).
    static const QStringList &knownKeys();
    // Keys without which the app cannot start.
    static const QStringList &requiredKeys();
    // Keys whose values are secrets and are never printed.
    static bool isSecret(const QString &key);

    // Picks the file as described above. Returns false with a message naming the file or the
    // first missing key when the app cannot start with it.
    bool load(const QString &commandLinePath, QString *error);
    bool loadFile(const QString &path, QString *error);

    QString value(const QString &key) const;
    QString path() const { return m_path; }

    // Tests and the demo can set values directly. Base addresses are cleaned as when read.
    void set(const QString &key, const QString &value);
    void clear();

    // The keys holding a base address that paths are joined onto; their values are kept without
    // surrounding white space and trailing slashes.
    static bool isBaseAddress(const QString &key);

    // Convenience accessors of the known keys.
    QString backendUrl() const { return value(QStringLiteral("backend.url")); }
    QString backendAnonKey() const { return value(QStringLiteral("backend.anonKey")); }
    QString websiteBaseUrl() const { return value(QStringLiteral("website.baseUrl")); }
    QString tmdbApiBaseUrl() const { return value(QStringLiteral("tmdb.apiBaseUrl")); }
    QString tmdbApiKey() const { return value(QStringLiteral("tmdb.apiKey")); }
    QString tmdbImageBaseUrl() const { return value(QStringLiteral("tmdb.imageBaseUrl")); }
    QString youtubeBaseUrl() const { return value(QStringLiteral("youtube.baseUrl")); }
    QString mediaHost() const { return value(QStringLiteral("media.host")); }
    QString mediaUser() const { return value(QStringLiteral("media.user")); }
    QString mediaPassword() const { return value(QStringLiteral("media.password")); }
    // The host looked up to tell whether the network works. Optional: without it, the host of
    // backend.url is looked up (the one host the app cannot work without).
    QString probeHost() const;
    QString updateConfigUrl() const { return value(QStringLiteral("update.configUrl")); }
    QString updateDefaultDownloadUrl() const { return value(QStringLiteral("update.defaultDownloadUrl")); }

    // One line per key for the start-up log, secrets masked as ***.
    QString describe() const;

private:
    QHash<QString, QString> m_values;
    QString m_path;
};
