#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <functional>
#include <optional>

// The start-up update check and the forced-update dialog.
//
// At every start the running build number is compared with "latest_build_number" of the published
// update document (update.configUrl, fetched with "Cache-Control: no-cache" and a 10 s limit).
// When the published build is newer, the "Update Required" dialog is shown over the root navigator
// after the next frame: it cannot be dismissed, and its one button opens the download page
// ("download_url", else update.defaultDownloadUrl) in the system browser. Only http and https
// addresses are opened; anything else fails like a launch the system refused. The version names
// and "force_update" are logged only. No failure of the check reaches its caller: a network
// failure, a status other than 200, an undecodable body, a field of the wrong JSON type or a
// running build number that is not an integer ends the check without a dialog.
//
// The dialog's state lives here (QML singleton); the root window draws it while dialogShown.
class AppUpdateService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dialogShown READ dialogShown NOTIFY dialogChanged)
    Q_PROPERTY(QString message READ message NOTIFY dialogChanged)
    Q_PROPERTY(QString downloadUrl READ downloadUrl NOTIFY dialogChanged)
    Q_PROPERTY(bool launchFailed READ launchFailed NOTIFY dialogChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY dialogChanged)

public:
    static constexpr int kFetchTimeoutMs = 10000;
    static constexpr int kNavigatorRetryMs = 300;
    static constexpr int kNavigatorMaxRetries = 10;

    // The fields of the update document, with their defaults applied.
    struct VersionInfo
    {
        QString latestVersion;
        qint64 latestBuildNumber = 0;
        bool forceUpdate = false;
        QString updateMessage;
        QString downloadUrl;

        // Throws AppException when a present, non-null field has the wrong JSON type.
        static VersionInfo fromJson(const QJsonObject &doc, const QString &defaultDownloadUrl);
        // The reply body as a JSON object; none (with the reason in `why`) for anything else.
        static std::optional<QJsonObject> readDocument(const QByteArray &body, QString *why = nullptr);
    };
    static QString defaultMessage() { return QStringLiteral("A new version is available!"); }
    static QString instructionText()
    {
        return QStringLiteral("Please download and install the latest version to continue using the app.");
    }

    static AppUpdateService *instance();
    static AppUpdateService *create(QQmlEngine *, QJSEngine *);

    // Runs the check once. `context` is the splash: while it exists the splash is shown; once it
    // is gone no dialog is scheduled or shown. Never fails.
    QCoro::Task<> checkForUpdates(QPointer<QObject> context);

    QCoro::Task<> _checkShorebirdUpdates();
    QCoro::Task<> _checkAppStoreUpdates(QPointer<QObject> context);
    // The decoded document, or nothing (logged) on any failure.
    QCoro::Task<std::optional<QJsonObject>> _fetchVersionInfo();
    void _showForceUpdateDialog(const QString &message, const QString &url);
    QCoro::Task<> _waitForNavigatorAndShowDialog(QString message, QString url, int currentRetry);
    void _showDialogInternal(const QString &message, const QString &url);
    // Opens the URL in the system browser; throws AppException("Could not launch URL: …") when
    // it cannot.
    void _launchUpdateUrl(const QString &url);

    // The dialog's button ("Download Update", or "Retry" after a failed launch).
    Q_INVOKABLE void downloadUpdate();

    bool dialogShown() const { return m_dialogShown; }
    QString message() const { return m_message; }
    QString downloadUrl() const { return m_downloadUrl; }
    bool launchFailed() const { return m_launchFailed; }
    QString errorText() const { return m_errorText; }

    // Tests: shorter time limits, another running build, a navigator stand-in, a fresh state.
    void setFetchTimeoutMs(int ms) { m_fetchTimeoutMs = ms; }
    void setNavigatorRetryMs(int ms) { m_navigatorRetryMs = ms; }
    void setRunningBuildForTesting(const QString &build) { m_runningBuildOverride = build; }
    void setNavigatorReadyForTesting(std::function<bool()> ready) { m_navigatorReady = std::move(ready); }
    int navigatorAttempts() const { return m_navigatorAttempts; }
    void resetForTesting();

signals:
    void dialogChanged();
    // The wait for the navigator ended (with or without a dialog).
    void navigatorWaitFinished(bool shown);

private:
    explicit AppUpdateService(QObject *parent = nullptr);
    bool navigatorReady() const;
    QString runningBuild() const;

    bool m_dialogShown = false;
    QString m_message;
    QString m_downloadUrl;
    bool m_launchFailed = false;
    QString m_errorText;

    int m_fetchTimeoutMs = kFetchTimeoutMs;
    int m_navigatorRetryMs = kNavigatorRetryMs;
    int m_navigatorAttempts = 0;
    std::optional<QString> m_runningBuildOverride;
    std::function<bool()> m_navigatorReady;
};
