#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariant>

// What an AvatarWidget draws for its inputs. With neither an avatar id nor an address given, the
// stored choice (AvatarService) is used; otherwise the inputs as they are. Then, first rule that
// applies: a non-empty id → that built-in avatar's SVG (an unknown id → "avatar_1"); a non-empty
// address → the picture at that address; otherwise the default picture.
class AvatarResolver : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant avatarId READ avatarId WRITE setAvatarId NOTIFY inputsChanged)
    Q_PROPERTY(QVariant avatarUrl READ avatarUrl WRITE setAvatarUrl NOTIFY inputsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY resolved)
    Q_PROPERTY(QString kind READ kind NOTIFY resolved)        // "loading", "asset", "network", "default"
    Q_PROPERTY(QString assetUrl READ assetUrl NOTIFY resolved)
    Q_PROPERTY(QString networkUrl READ networkUrl NOTIFY resolved)

public:
    explicit AvatarResolver(QObject *parent = nullptr);

    QVariant avatarId() const { return m_avatarId; }
    QVariant avatarUrl() const { return m_avatarUrl; }
    void setAvatarId(const QVariant &v);
    void setAvatarUrl(const QVariant &v);
    bool loading() const { return m_loading; }
    QString kind() const { return m_loading ? QStringLiteral("loading") : m_kind; }
    QString assetUrl() const { return m_assetUrl; }
    QString networkUrl() const { return m_networkUrl; }

    // Resolves the inputs now (the view calls it when created; input changes call it again).
    Q_INVOKABLE void resolve();

    struct Result
    {
        QString kind;
        QString assetUrl;
        QString networkUrl;
    };
    static Result resolveInputs(const QVariant &avatarId, const QVariant &avatarUrl);

signals:
    void inputsChanged();
    void resolved();

private:
    QVariant m_avatarId;
    QVariant m_avatarUrl;
    bool m_loading = true;
    bool m_started = false;
    QString m_kind = QStringLiteral("default");
    QString m_assetUrl;
    QString m_networkUrl;
};
