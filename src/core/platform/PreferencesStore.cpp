#include "PreferencesStore.h"

#include "Folders.h"

// INI files keep every value as text; the typed readers convert back and treat a value of
// another kind as absent rather than guessing.

PreferencesStore &PreferencesStore::instance()
{
    static PreferencesStore store;
    return store;
}

PreferencesStore::PreferencesStore()
{
    reopen();
}

void PreferencesStore::reopen(const QString &path)
{
    if (m_settings)
        m_settings->sync();
    m_settings = std::make_unique<QSettings>(path.isEmpty() ? Folders::preferencesFile() : path,
                                             QSettings::IniFormat);
}

QString PreferencesStore::path() const
{
    return m_settings->fileName();
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    const QString s = v.toString().toLower();
    if (s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList();
    if (v.metaType().id() == QMetaType::QString) {
        // A list of one element is stored like a plain text; an empty list as @Invalid().
        return QStringList{v.toString()};
    }
    return v.toStringList();
}

void PreferencesStore::setBool(const QString &key, bool value)
{
    m_settings->setValue(key, value ? QStringLiteral("true") : QStringLiteral("false"));
    m_settings->sync();
}

void PreferencesStore::setInt(const QString &key, qint64 value)
{
    m_settings->setValue(key, QString::number(value));
    m_settings->sync();
}

void PreferencesStore::setString(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void PreferencesStore::setStringList(const QString &key, const QStringList &value)
{
    m_settings->setValue(key, QVariant(value));
    m_settings->sync();
}

bool PreferencesStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

void PreferencesStore::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
}

void PreferencesStore::clear()
{
    m_settings->clear();
    m_settings->sync();
}

void PreferencesStore::sync()
{
    m_settings->sync();
}
