#pragma once

#include <QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>
#include <optional>

#include "core/navigation/Messenger.h"
#include "models/Profile.h"

// The Profile tab: who is signed in (follows the auth service), the profile row read once on
// creation and again whenever the profile editor closes, the links to the editor, the watchlist,
// the watch history and the downloads, and sign-out behind a confirmation.
class ProfileScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY authChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString email READ email NOTIFY stateChanged)
    Q_PROPERTY(QString emailText READ emailText NOTIFY stateChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY stateChanged)
    Q_PROPERTY(QVariant avatarUrl READ avatarUrl NOTIFY stateChanged)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY stateChanged)

public:
    explicit ProfileScreenController(QObject *parent = nullptr);

    bool signedIn() const;
    bool loading() const { return m_loading; }
    QString email() const { return m_email.value_or(QString()); }
    QString emailText() const { return m_email ? *m_email : QStringLiteral("Not available"); }
    QString displayName() const { return displayNameFor(m_profile, m_email); }
    QVariant avatarUrl() const;
    bool hasProfile() const { return m_profile.has_value(); }
    std::optional<Profile> profile() const { return m_profile; }

    // The profile's name; without a profile the e-mail's part before the first "@"; without an
    // e-mail "User".
    static QString displayNameFor(const std::optional<Profile> &profile, const std::optional<QString> &email);
    // The question asked before signing out (here and on the account screen): a red logout icon,
    // "Cancel" and a red "Sign Out".
    static Messenger::Dialog signOutDialog();
    // Asks, signs out and shows the sign-in screen alone, while the screen still exists; a
    // failure stays on it with a red snack bar of failurePrefix and the error.
    static QCoro::Task<> signOutFlow(QPointer<QObject> screen, QString failurePrefix);

    // Reads the signed-in user's e-mail and profile row; failures only leave what is known.
    QCoro::Task<> load();

    Q_INVOKABLE void signIn();
    Q_INVOKABLE QCoro::QmlTask editProfile();
    QCoro::Task<> openEditor();
    Q_INVOKABLE void openWatchlist();
    Q_INVOKABLE void openHistory();
    Q_INVOKABLE void openDownloads();
    Q_INVOKABLE QCoro::QmlTask signOut();
    QCoro::Task<> confirmAndSignOut();

signals:
    void authChanged();
    void stateChanged();

private:
    bool m_loading = true;
    std::optional<QString> m_email;
    std::optional<Profile> m_profile;
};
