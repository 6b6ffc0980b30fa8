#pragma once

#include <QCoroQmlTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <functional>

// The avatar picker: the selection starts at the given id ("avatar_1" without one); tapping a
// tile only selects; "Save Avatar" stores the choice, hands it to the caller and closes. Closing
// with the back button saves nothing and hands nothing over.
//
// The caller gets the chosen id as the screen's result (Navigator::pushForResult), through
// the avatarChosen signal, or through a callback set with setOnAvatarChosen.
class AvatarSelectionScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currentAvatarId READ currentAvatarId WRITE setCurrentAvatarId NOTIFY currentAvatarIdChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap selectedOption READ selectedOption NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList options READ options CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    explicit AvatarSelectionScreenController(QObject *parent = nullptr);

    QString currentAvatarId() const { return m_currentAvatarId; }
    void setCurrentAvatarId(const QString &id);
    QString selectedId() const { return m_selectedId; }
    QVariantMap selectedOption() const;
    QVariantList options() const;
    bool saving() const { return m_saving; }

    void setOnAvatarChosen(std::function<void(const QString &)> callback) { m_callback = std::move(callback); }

    Q_INVOKABLE void select(const QString &id);
    Q_INVOKABLE QCoro::QmlTask save();
    QCoro::Task<> saveAvatar();
    Q_INVOKABLE void back();

    static QVariantMap optionMap(const QString &id);

signals:
    void currentAvatarIdChanged();
    void selectionChanged();
    void savingChanged();
    void avatarChosen(const QString &id);

private:
    QString m_currentAvatarId;
    QString m_selectedId = QStringLiteral("avatar_1");
    bool m_saving = false;
    std::function<void(const QString &)> m_callback;
};
