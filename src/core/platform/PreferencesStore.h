#pragma once

#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

// The user's preferences: persistent string-keyed booleans, integers, texts and lists of texts in
// an INI file (QSettings). Never a secret: tokens and passwords go to the credential store.
// Every change is written at once, and atomically: QSettings writes a whole new file through
// QSaveFile and renames it over the old one (never in place), under a lock file that a dead
// process leaves stale and the next writer takes over. A process killed mid-write leaves the
// previous file whole.
class PreferencesStore
{
public:
    static PreferencesStore &instance();

    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);

    bool contains(const QString &key) const;
    void remove(const QString &key);
    void clear();
    void sync();

    // Tests: point the store at another file (or back at the default one).
    void reopen(const QString &path = QString());
    QString path() const;

private:
    PreferencesStore();
    std::unique_ptr<QSettings> m_settings;
};
