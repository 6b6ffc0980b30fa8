/*
 * Reads the deployment settings from an INI file into a table of texts and hands them out by key.
 * load() picks the file, loadFile() reads the known keys and checks the required ones, and set()
 * is the single way into the table, so values set by hand are cleaned like those from the file.
 * The shared instance also passes the image base address on to ImageUtils.
 */
#include "AppConfig.h"

#include "Folders.h"
#include "core/utils/ImageUtils.h"
#include "core/utils/Urls.h"

#include <QFileInfo>
#include <QSettings>
#include <QUrl>

AppConfig &AppConfig::instance()
{
    static AppConfig config;
    return config;
}

// loadFile() asks for these keys and no others, so an entry missing from this list is ignored in
// the file and absent from describe().
const QStringList &AppConfig::knownKeys()
{
    static const QStringList keys = {
        QStringLiteral("backend.url"),        QStringLiteral("backend.anonKey"),
        QStringLiteral("website.baseUrl"),    QStringLiteral("tmdb.apiBaseUrl"),
        QStringLiteral("tmdb.apiKey"),        QStringLiteral("tmdb.imageBaseUrl"),
        QStringLiteral("youtube.baseUrl"),    QStringLiteral("media.host"),
        QStringLiteral("media.user"),         QStringLiteral("media.password"),
        QStringLiteral("connectivity.probeHost"), QStringLiteral("update.configUrl"),
        QStringLiteral("update.defaultDownloadUrl"), QStringLiteral("downloads.enabled"),
        QStringLiteral("player.hwdec"),
    };
    return keys;
}

// The order matters a little: loadFile() names the first of these that is empty.
const QStringList &AppConfig::requiredKeys()
{
    static const QStringList keys = {
        QStringLiteral("backend.url"),     QStringLiteral("backend.anonKey"),
        QStringLiteral("tmdb.apiBaseUrl"), QStringLiteral("tmdb.apiKey"),
        QStringLiteral("tmdb.imageBaseUrl"),
    };
    return keys;
}

bool AppConfig::isSecret(const QString &key)
{
    return key == QLatin1String("backend.anonKey") || key == QLatin1String("tmdb.apiKey")
        || key == QLatin1String("media.password");
}

// An earlier source wins even if its file turns out to be unusable; there is no falling back to
// the next. An empty NAVRI_CONFIG counts as not set.
bool AppConfig::load(const QString &commandLinePath, QString *error)
{
    QString path = commandLinePath;
    if (path.isEmpty())
        path = qEnvironmentVariable("NAVRI_CONFIG");
    if (path.isEmpty())
        path = Folders::defaultConfigFile();
    return loadFile(path, error);
}

bool AppConfig::loadFile(const QString &path, QString *error)
{
    // Cleared first, so values of an earlier file cannot mix with this one. The path is kept even
    // when loading fails.
    clear();
    m_path = path;
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("The settings file %1 does not exist. Start the app with "
                                    "--config FILE or set NAVRI_CONFIG.").arg(path);
        return false;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("The settings file %1 cannot be read.").arg(path);
        return false;
    }
    for (const QString &key : knownKeys()) {
        // QSettings separates groups with a slash: "backend.url" is read as "backend/url", which
        // is the entry url under [backend].
        const QVariant v = ini.value(QString(key).replace(QLatin1Char('.'), QLatin1Char('/')));
        if (v.isValid())
            set(key, v.toString().trimmed());
    }
    for (const QString &key : requiredKeys()) {
        // A key that is present but blank counts as missing, because values were trimmed above.
        if (value(key).isEmpty()) {
            if (error)
                *error = QStringLiteral("The setting \"%1\" is missing in %2.").arg(key, path);
            return false;
        }
    }
    return true;
}

bool AppConfig::isBaseAddress(const QString &key)
{
    static const QStringList keys{QStringLiteral("backend.url"), QStringLiteral("website.baseUrl"),
                                  QStringLiteral("tmdb.apiBaseUrl"), QStringLiteral("tmdb.imageBaseUrl"),
                                  QStringLiteral("youtube.baseUrl")};
    return keys.contains(key);
}

void AppConfig::set(const QString &key, const QString &value)
{
    const QString stored = isBaseAddress(key) ? Urls::normalizedBase(value) : value;
    m_values.insert(key, stored);
    // ImageUtils holds one address for the whole program, so a separate AppConfig object must not
    // change it.
    if (this == &instance() && key == QLatin1String("tmdb.imageBaseUrl"))
        ImageUtils::setImageBaseUrl(stored);
}

void AppConfig::clear()
{
    m_values.clear();
    m_path.clear();
    if (this == &instance())
        ImageUtils::setImageBaseUrl({});
}

// An unknown key and an empty value both give an empty text.
QString AppConfig::value(const QString &key) const
{
    return m_values.value(key);
}

// The fallback keeps just the host part of the backend address, without scheme, port or path.
QString AppConfig::probeHost() const
{
    const QString host = value(QStringLiteral("connectivity.probeHost"));
    return host.isEmpty() ? QUrl(backendUrl()).host() : host;
}

QString AppConfig::describe() const
{
    QStringList lines;
    for (const QString &key : knownKeys()) {
        const QString v = value(key);
        // An empty secret is shown as empty rather than masked, so the log reveals that it is not
        // set. Both texts go into one arg() call, so a "%1" inside a value is left as it is.
        lines << QStringLiteral("%1 = %2").arg(key, isSecret(key) && !v.isEmpty() ? QStringLiteral("***") : v);
    }
    return lines.join(QLatin1Char('\n'));
}
