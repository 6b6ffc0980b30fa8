#pragma once

#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

// The user's preferences: persistent string-keyed booleans, integers, texts and lists of texts in
// an INI file (QSettings' INI format). Never a secret: tokens and passwords go to the credential
// store.
//
// The values live in memory, read from the file when the store opens: a getter never touches the
// disk, and a setter changes the value at once and leaves the file to a writer thread, which
// gathers the changes of a burst into one write. Each write is atomic: QSettings writes a whole
// new file through QSaveFile and renames it over the old one (never in place), under a lock file
// that a dead process leaves stale and the next writer takes over. A process killed mid-write
// leaves the previous file whole and loses only the changes not yet written. sync() waits until
// every change made so far is on disk; reopen() and the end of the application write what is left.
// A failed write is logged and tried again with the next change or sync().
class PreferencesStore
{
public:
    static PreferencesStore &instance();
    ~PreferencesStore();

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
    // Blocks until every change made so far is written; false when that write failed (it is logged).
    bool sync();

    // Tests: point the store at another file (or back at the default one). The changes still
    // waiting for the current file are written first.
    void reopen(const QString &path = QString());
    QString path() const;

private:
    PreferencesStore();
    struct Impl;
    std::unique_ptr<Impl> d;
};
