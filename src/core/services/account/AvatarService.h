#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <optional>

// The avatar chosen on this installation, kept in the preferences store ("selected_avatar_id";
// "custom_avatar_url" is read and removed, never written). Choosing an avatar never writes the
// backend profile. Preference errors are logged and never reach the caller.
class AvatarService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static AvatarService *instance();
    static AvatarService *create(QQmlEngine *, QJSEngine *);

    static QString selectedAvatarKey() { return QStringLiteral("selected_avatar_id"); }
    static QString customAvatarKey() { return QStringLiteral("custom_avatar_url"); }

    // Stores the id, then removes the custom address.
    Q_INVOKABLE void saveAvatarId(const QString &id);
    std::optional<QString> getCurrentAvatarId() const;
    std::optional<QString> getCurrentAvatarUrl() const;
    Q_INVOKABLE bool hasSelectedAvatar() const;
    // Stores "avatar_1" when nothing is chosen yet.
    Q_INVOKABLE void setDefaultAvatarIfNeeded();

    // QML: the same reads, "" for none.
    Q_INVOKABLE QString currentAvatarId() const { return getCurrentAvatarId().value_or(QString()); }
    Q_INVOKABLE QString currentAvatarUrl() const { return getCurrentAvatarUrl().value_or(QString()); }

signals:
    void avatarSaved(const QString &id);

private:
    explicit AvatarService(QObject *parent = nullptr);
};
