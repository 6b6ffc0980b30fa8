#pragma once

#include <QCoroQmlTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>
#include <optional>

// The account screen: the signed-in e-mail, the two password paths (change, reset by e-mail) and
// sign-out behind a confirmation. It follows the accessibility settings: `look` gives the sizes
// and the Theme colour roles of the current high-contrast and large-text choice.
//
// Opened without a signed-in user it stays in its loading state (nothing to show).
class AccountManagementScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString emailText READ emailText NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap look READ look NOTIFY lookChanged)

public:
    explicit AccountManagementScreenController(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString emailText() const { return m_email ? *m_email : QStringLiteral("Not available"); }
    QVariantMap look() const;

    // Sizes ("titleSize", "sectionTitleSize", "actionTitleSize", "actionSubtitleSize",
    // "infoLabelSize", "infoValueSize") and Theme roles ("accentRole" for the title, section
    // titles, icons and spinner; "valueRole" for action titles and information values;
    // "destructiveRole", red in every mode).
    static QVariantMap lookFor(bool highContrast, bool largeText);

    QCoro::Task<> load();

    Q_INVOKABLE void changePassword();
    Q_INVOKABLE void resetPassword();
    Q_INVOKABLE void back();
    Q_INVOKABLE QCoro::QmlTask signOut();
    QCoro::Task<> confirmAndSignOut();

signals:
    void stateChanged();
    void lookChanged();

private:
    bool m_loading = true;
    std::optional<QString> m_email;
};
