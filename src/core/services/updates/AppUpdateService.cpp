/*
 * Checks for updates in two independent stages, Shorebird first and then the published build
 * number, and raises the update dialog when the running build is older. The document is fetched,
 * decoded by VersionInfo and compared; a detached coroutine then waits for a frame and for the
 * navigator before it sets the dialog fields and emits dialogChanged(). The check therefore
 * returns without waiting for the dialog. downloadUpdate() later opens the address stored with the
 * dialog, and a failure there becomes dialog state too.
 */
#include "AppUpdateService.h"

#include "core/AppException.h"
#include "core/platform/AppConfig.h"
#include "core/platform/AppVersion.h"
#include "core/platform/ReplyLimit.h"
#include "core/platform/UrlLauncher.h"
#include "core/services/notifications/UserNotices.h"
#include "core/services/updates/ShorebirdUpdateService.h"
#include "core/utils/Coro.h"
#include "core/utils/LogCategories.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickWindow>
#include <QTimer>
#include <cmath>
#include <memory>

namespace {

// One manager serves all fetches and is built on the first one.
QNetworkAccessManager &network()
{
    static QNetworkAccessManager manager;
    return manager;
}

// Waits until the app's window has drawn its next frame. A window at rest draws nothing, so one
// frame is asked for; without a shown window (or one that never draws) the wait ends after a
// turn of the event loop, or after a second at most.
QCoro::Task<> nextFrame()
{
    QQuickWindow *window = nullptr;
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->isVisible()) {
            window = q;
            break;
        }
    }
    // Both cases end through this timer: it fires at once without a window, otherwise after 1000
    // ms unless a frame restarts it with 0. It is also the connection's context object, so the
    // lambda holding a reference to it cannot run once it is destroyed.
    QTimer wake;
    wake.setSingleShot(true);
    if (window) {
        // frameSwapped may come from the render thread; the queued call runs on this one.
        QObject::connect(window, &QQuickWindow::frameSwapped, &wake, [&wake] { wake.start(0); },
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        wake.start(1000);
        window->update();
    } else {
        wake.start(0);
    }
    co_await wake;
}

} // namespace

AppUpdateService *AppUpdateService::instance()
{
    static AppUpdateService *service = new AppUpdateService();
    return service;
}

// The factory a QML engine calls for a singleton type. The engine would otherwise take ownership
// and could delete the object that C++ callers share through instance().
AppUpdateService *AppUpdateService::create(QQmlEngine *, QJSEngine *)
{
    AppUpdateService *s = instance();
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

AppUpdateService::AppUpdateService(QObject *parent) : QObject(parent) {}

// Returned as text; _checkAppStoreUpdates() does the parsing and rejects what is not an integer.
QString AppUpdateService::runningBuild() const
{
    return m_runningBuildOverride ? *m_runningBuildOverride : AppVersion::buildNumber();
}

// A function set in m_navigatorReady takes precedence. Without one, the installed UserNotices
// decides, and none installed means not ready.
bool AppUpdateService::navigatorReady() const
{
    if (m_navigatorReady)
        return m_navigatorReady();
    const UserNotices *notices = UserNotices::instance();
    return notices && notices->windowReady();
}

// Each stage has its own try block, so a failed Shorebird check does not keep the second one from
// running, and no exception reaches the caller.
QCoro::Task<> AppUpdateService::checkForUpdates(QPointer<QObject> context)
{
    try {
        co_await _checkShorebirdUpdates();
    } catch (...) {
        qCWarning(lcUpdate).noquote() << "Shorebird update check failed:" << ::errorText(std::current_exception());
    }
    try {
        co_await _checkAppStoreUpdates(context);
    } catch (...) {
        qCWarning(lcUpdate).noquote() << "Update check failed:" << ::errorText(std::current_exception());
    }
}

QCoro::Task<> AppUpdateService::_checkShorebirdUpdates()
{
    qCDebug(lcUpdate).noquote() << "Checking Shorebird updates...";
    if (!ShorebirdUpdateService::isShorebirdSupported()) {
        qCDebug(lcUpdate).noquote() << "Shorebird not supported on this platform";
        co_return;
    }
    co_await ShorebirdUpdateService::checkForUpdates();
}

// Returns quietly when there is no document, the build is current or the context object is gone.
// Bad build numbers and wrongly typed fields throw, and checkForUpdates() logs them.
QCoro::Task<> AppUpdateService::_checkAppStoreUpdates(QPointer<QObject> context)
{
    qCDebug(lcUpdate).noquote() << "Checking for app updates...";
    const QString versionName = AppVersion::versionName();
    const QString buildText = runningBuild();
    bool isInteger = false;
    // Parsed before the fetch, so an unusable build number costs no request: " 41 " gives 41,
    // while "1.2" throws.
    const qint64 currentBuild = buildText.trimmed().toLongLong(&isInteger);
    if (!isInteger)
        throw AppException(QStringLiteral("the running build number \"%1\" is not an integer").arg(buildText));

    const std::optional<QJsonObject> doc = co_await _fetchVersionInfo();
    if (!doc) {
        qCDebug(lcUpdate).noquote() << "No version information; skipping the update check";
        co_return;
    }
    const VersionInfo info = VersionInfo::fromJson(*doc, AppConfig::instance().updateDefaultDownloadUrl());
    qCDebug(lcUpdate).noquote() << "Running" << versionName << "build" << currentBuild << "- published"
                       << info.latestVersion << "build" << info.latestBuildNumber
                       << "- force_update:" << info.forceUpdate;

    // Only build numbers are compared; the version names are just logged. Running 42 against a
    // published 42 stops here, running 41 goes on.
    if (currentBuild >= info.latestBuildNumber) {
        qCDebug(lcUpdate).noquote() << "App is up to date";
        co_return;
    }
    // The fetch above suspends, and the object may be destroyed meanwhile; the QPointer then reads
    // as null.
    if (!context) {
        qCDebug(lcUpdate).noquote() << "Update required, but the splash screen is gone; no dialog";
        co_return;
    }
    qCDebug(lcUpdate).noquote() << "Update required: build" << info.latestBuildNumber << "is available";
    // The dialog is shown after the next frame, through the navigator; the start goes on now.
    Coro::detach([](AppUpdateService *self, QPointer<QObject> splash, VersionInfo v) -> QCoro::Task<> {
        // The lambda captures nothing on purpose: parameters are copied into the coroutine's
        // frame, whereas captures would be gone with the temporary lambda at the first suspension.
        // The splash is tested again after the wait because it can disappear during that frame.
        co_await nextFrame();
        if (!splash) {
            qCDebug(lcUpdate).noquote() << "Splash screen gone before the update dialog could be shown";
            co_return;
        }
        self->_showForceUpdateDialog(v.updateMessage, v.downloadUrl);
    }(this, context, info), "update dialog");
}

// Yields the decoded object, or nothing after logging the cause. The checks after the wait run
// from the most specific cause to the most general.
QCoro::Task<std::optional<QJsonObject>> AppUpdateService::_fetchVersionInfo()
{
    const QUrl url(AppConfig::instance().updateConfigUrl());
    if (!url.isValid() || url.isEmpty()) {
        qCWarning(lcUpdate).noquote() << "No update configuration URL is set";
        co_return std::nullopt;
    }
    QNetworkRequest request(url);
    // Asks caches on the way to check with the server first, so a newly published build is not
    // hidden by an old copy.
    request.setRawHeader("Cache-Control", "no-cache");
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *raw = network().get(request);
    // Deleted later: an aborted reply resumes this coroutine from inside its own abort.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
    ReplyLimit::watch(raw, ReplyLimit::kDocumentBytes);
    // A limit on the whole request, not only on silence between bytes.
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    // The abort finishes the reply, which resumes the wait below with timedOut set. The timer is
    // declared after the flag and so destroyed before it; the captured reference stays valid as
    // long as the timer can fire.
    QObject::connect(&limit, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = true;
        raw->abort();
    });
    limit.start(m_fetchTimeoutMs);
    co_await qCoro(raw).waitForFinished();
    limit.stop();

    if (ReplyLimit::exceeded(raw)) {
        qCWarning(lcUpdate).noquote() << "Error fetching version info:"
                             << ReplyLimit::tooLargeMessage(ReplyLimit::kDocumentBytes, QStringLiteral("update document"));
        co_return std::nullopt;
    }
    // Tested before the status: the headers may have arrived with a 200 and the body been cut off
    // by the abort.
    if (timedOut) {
        qCWarning(lcUpdate).noquote() << "Update configuration request timed out after" << m_fetchTimeoutMs << "ms";
        co_return std::nullopt;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer came at all, for example when the host was not found or
    // refused the connection.
    if (!status.isValid()) {
        qCWarning(lcUpdate).noquote() << "Error fetching version info:" << reply->errorString();
        co_return std::nullopt;
    }
    if (status.toInt() != 200) {
        qCWarning(lcUpdate).noquote() << "Failed to fetch version info: HTTP" << status.toInt();
        co_return std::nullopt;
    }
    QString why;
    std::optional<QJsonObject> doc = VersionInfo::readDocument(ReplyLimit::body(raw), &why);
    if (!doc)
        qCWarning(lcUpdate).noquote() << "Error fetching version info:" << why;
    co_return doc;
}

// Starts a new series of attempts from zero and returns at once.
void AppUpdateService::_showForceUpdateDialog(const QString &message, const QString &url)
{
    m_navigatorAttempts = 0;
    Coro::detach(_waitForNavigatorAndShowDialog(message, url, 0), "update dialog");
}

// Each call makes one attempt, and while the navigator is not ready it pauses and awaits itself
// with the next currentRetry, up to kNavigatorMaxRetries. navigatorWaitFinished is emitted once
// per series, by the innermost call. The strings are taken by value because the coroutine outlives
// the caller's references.
QCoro::Task<> AppUpdateService::_waitForNavigatorAndShowDialog(QString message, QString url, int currentRetry)
{
    ++m_navigatorAttempts;
    if (navigatorReady()) {
        _showDialogInternal(message, url);
        emit navigatorWaitFinished(true);
        co_return;
    }
    if (currentRetry < kNavigatorMaxRetries) {
        co_await Coro::delay(m_navigatorRetryMs);
        co_await _waitForNavigatorAndShowDialog(message, url, currentRetry + 1);
        co_return;
    }
    qCWarning(lcUpdate).noquote() << "Navigator not ready after 10 attempts, giving up";
    emit navigatorWaitFinished(false);
}

// The fields are set before the signal, so whoever reads them on dialogChanged() sees the new
// values.
void AppUpdateService::_showDialogInternal(const QString &message, const QString &url)
{
    qCDebug(lcUpdate).noquote() << "Showing the update dialog";
    m_message = message;
    m_downloadUrl = url;
    m_dialogShown = true;
    emit dialogChanged();
}

// Strict parsing makes a malformed address an invalid QUrl instead of a repaired guess. A launch
// that reports failure is thrown for downloadUpdate() to catch.
void AppUpdateService::_launchUpdateUrl(const QString &url)
{
    // UrlLauncher opens http and https addresses only; the document comes from the network.
    if (!UrlLauncher::launch(QUrl(url, QUrl::StrictMode)))
        throw AppException(QStringLiteral("Could not launch URL: ") + url);
}

// Uses the address stored by _showDialogInternal(). A failure ends as m_launchFailed and
// m_errorText with a dialogChanged(); a success changes no state and emits nothing.
void AppUpdateService::downloadUpdate()
{
    try {
        _launchUpdateUrl(m_downloadUrl);
        qCDebug(lcUpdate).noquote() << "Opened the download page";
    } catch (...) {
        // The error look stays for the rest of the run, also after a later successful launch.
        m_launchFailed = true;
        m_errorText = ::errorText(std::current_exception());
        qCWarning(lcUpdate).noquote() << "Error launching the update URL:" << m_errorText;
        emit dialogChanged();
    }
}

// Restores the default times and drops the overrides as well as the dialog state, since the one
// instance carries them from test to test. Coroutines already detached are not stopped by it.
void AppUpdateService::resetForTesting()
{
    m_dialogShown = false;
    m_message.clear();
    m_downloadUrl.clear();
    m_launchFailed = false;
    m_errorText.clear();
    m_fetchTimeoutMs = kFetchTimeoutMs;
    m_navigatorRetryMs = kNavigatorRetryMs;
    m_navigatorAttempts = 0;
    m_runningBuildOverride.reset();
    m_navigatorReady = nullptr;
    emit dialogChanged();
}
