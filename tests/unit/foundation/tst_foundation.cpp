#include "TestSupport.h"

#include "app/MyApp.h"
#include "core/AppException.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/MemoryPolicy.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/account/AuthService.h"
#include "core/services/device/ContrastSettings.h"
#include "core/services/account/DeepLinkService.h"
#include "core/services/device/StartupServices.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"
#include "core/utils/Log.h"
#include "core/utils/ImageUtils.h"
#include "core/utils/Records.h"
#include "core/utils/ResponsiveUtils.h"
#include "core/utils/Urls.h"
#include "screens/splash/SmokePainter.h"
#include "screens/splash/SplashScreenController.h"

#include <QLockFile>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#endif

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

namespace {

// What a preferences file holds on disk: read from a copy under a name of its own, since QSettings
// answers for a file this process wrote from its in-process cache.
QVariantMap preferencesOnDisk(const QString &file)
{
    const QString copy = file + QStringLiteral(".copy.ini");
    QFile::remove(copy);
    if (!QFile::copy(file, copy))
        return {{QStringLiteral("(no file)"), file}};
    QSettings settings(copy, QSettings::IniFormat);
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// The auth service finishes loading a little later, as it does for real.
void addSlowAuthService(StartupServices &services, AuthService *auth)
{
    services.sessionGate = "auth service";
    services.background.append({"auth service", [auth]() -> QCoro::Task<> {
                                    co_await Coro::delay(150);
                                    co_await auth->initialize();
                                }});
}

} // namespace

class FoundationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTemporaryDataRoot(); }
    void init()
    {
        Clock::reset();
        Navigator::instance()->resetForTesting();
        PreferencesStore::instance().clear();
    }

    void routeArguments_data();
    void routeArguments();
    void sessionValidity_data();
    void sessionValidity();
    void splashDecision_data();
    void splashDecision();
    void splashLogsAndGoesOnWhenAServiceFails();
    void splashStartsOnceDrawn();
    void splashKeepsAScreenALinkOpenedDuringStartUp();
    void contrastSettingsLoadPersistNotify();
    void onboardingWidth_data();
    void onboardingWidth();
    void screenPadding_data();
    void screenPadding();
    void smokeGeometry();
    void smokeBandShowsTheWholePicture_data();
    void smokeBandShowsTheWholePicture();
    void smokePreparedPictureIsTheDrawnOne_data();
    void smokePreparedPictureIsTheDrawnOne();
    void resetHandlerWithAndWithoutNavigator();
    void deepLinks_data();
    void deepLinks();
    void redaction_data();
    void redaction();
    void settingsFile();
    void baseAddressesJoinOnce_data();
    void baseAddressesJoinOnce();
    void recordFields();
    void preferencesRoundTrip();
    void preferencesWriteBehind();
    void preferencesCallersNeverTouchTheDisk();
    void preferencesWriteFailureIsReported();
    void preferencesWriteThroughAnOwnerlessLock();
    void dialogDismissalCountsAsNo();
    void largeBlocksGoBackToTheSystemAfterALargerOneIsFreed();
};

void FoundationTest::routeArguments_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QVariantMap>("props");

    const QVariantMap series{{"id", "s1"}, {"title", "Night Train"}, {"seasons", QVariantList{1}}};
    QTest::newRow("details copies the record, always a movie")
        << "/movieDetails" << QVariant(series) << true << "UnifiedDetailsScreen"
        << QVariantMap{{"content", series}, {"mediaType", "movie"}};
    QTest::newRow("details without a map is refused")
        << "/movieDetails" << QVariant(QStringLiteral("s1")) << false << "" << QVariantMap{};
    QTest::newRow("update password without argument has no token")
        << "/updatePassword" << QVariant() << true << "UpdatePasswordScreen"
        << QVariantMap{{"accessToken", QVariant()}};
    QTest::newRow("update password with a token")
        << "/updatePassword" << QVariant(QVariantMap{{"accessToken", "tok"}}) << true
        << "UpdatePasswordScreen" << QVariantMap{{"accessToken", "tok"}};
    QTest::newRow("update password ignores a token that is not text")
        << "/updatePassword" << QVariant(QVariantMap{{"accessToken", 42}}) << true
        << "UpdatePasswordScreen" << QVariantMap{{"accessToken", QVariant()}};
    QTest::newRow("set new password with one token")
        << "/setNewPassword" << QVariant(QVariantMap{{"accessToken", "a"}}) << true << "SetNewPasswordScreen"
        << QVariantMap{{"accessToken", "a"}, {"refreshToken", QVariant()}};
    QTest::newRow("a route without argument ignores one")
        << "/accessibility" << QVariant(QVariantMap{{"x", 1}}) << true << "AccessibilityScreen" << QVariantMap{};
    QTest::newRow("unknown route") << "/nowhere" << QVariant() << false << "" << QVariantMap{};
}

void FoundationTest::routeArguments()
{
    QFETCH(QString, route);
    QFETCH(QVariant, argument);
    QFETCH(bool, accepted);
    QFETCH(QString, screen);
    QFETCH(QVariantMap, props);

    Navigator *nav = Navigator::instance();
    QCOMPARE(nav->pushNamed(route, argument), accepted);
    if (!accepted) {
        QCOMPARE(nav->depth(), 0);
        return;
    }
    QCOMPARE(nav->currentScreen(), screen);
    QVariantMap got = nav->stack().last().props;
    got.remove("screenName"); // added for pages still to come
    QCOMPARE(got, props);
}

void FoundationTest::sessionValidity_data()
{
    QTest::addColumn<bool>("hasSession");
    QTest::addColumn<QVariant>("expiresAt");
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<bool>("valid");

    const qint64 exp = 1'700'000'000;
    QTest::newRow("no session") << false << QVariant() << exp * 1000 << false;
    QTest::newRow("session without expiry") << true << QVariant() << exp * 1000 << false;
    QTest::newRow("expires in an hour") << true << QVariant(exp) << (exp - 3600) * 1000 << true;
    QTest::newRow("one millisecond before expiry") << true << QVariant(exp) << exp * 1000 - 1 << true;
    QTest::newRow("expiring exactly now") << true << QVariant(exp) << exp * 1000 << false;
    QTest::newRow("expired") << true << QVariant(exp) << exp * 1000 + 1 << false;
}

void FoundationTest::sessionValidity()
{
    QFETCH(bool, hasSession);
    QFETCH(QVariant, expiresAt);
    QFETCH(qint64, nowMs);
    QFETCH(bool, valid);

    std::optional<AuthService::SessionInfo> session;
    if (hasSession) {
        session = AuthService::SessionInfo{"u1", "a@b.c", {}};
        if (expiresAt.isValid())
            session->expiresAt = expiresAt.toLongLong();
    }
    QCOMPARE(AuthService::isSessionValidAt(session, nowMs), valid);
}

void FoundationTest::splashDecision_data()
{
    QTest::addColumn<bool>("hasSession");
    QTest::addColumn<qint64>("expiresInMs");
    QTest::addColumn<bool>("backendFails");
    QTest::addColumn<QString>("expected");

    QTest::newRow("valid session") << true << qint64(3600'000) << false << "MainNavigation";
    QTest::newRow("no stored session") << false << qint64(0) << false << "OnboardingScreen";
    QTest::newRow("expired session") << true << qint64(-1000) << false << "OnboardingScreen";
    QTest::newRow("session expiring exactly now") << true << qint64(0) << false << "OnboardingScreen";
    QTest::newRow("backend fails to start") << false << qint64(0) << true << "OnboardingScreen";
}

void FoundationTest::splashDecision()
{
    QFETCH(bool, hasSession);
    QFETCH(qint64, expiresInMs);
    QFETCH(bool, backendFails);
    QFETCH(QString, expected);

    const qint64 now = 1'800'000'000'000;
    Clock::setNowMs(now);
    AuthService *auth = AuthService::instance();
    auth->resetForTesting();
    if (hasSession) {
        const qint64 exp = (now + expiresInMs) / 1000;
        auth->setSessionSource([exp] { return AuthService::SessionInfo{"u1", "viewer@example.com", exp}; });
    }

    auto &services = StartupServices::instance();
    services.clear();
    if (backendFails)
        services.core.append({"backend client", []() -> QCoro::Task<> {
                                  throw AppException("backend unreachable");
                                  co_return;
                              }});
    addSlowAuthService(services, auth);

    Navigator *nav = Navigator::instance();
    nav->push("SplashScreen");
    SplashScreenController splash;
    splash.start();
    QVERIFY(waitUntil([&] { return nav->currentScreen() != "SplashScreen"; }));
    QCOMPARE(nav->screens(), QStringList{expected}); // replaced: Back cannot return to the splash
}

void FoundationTest::splashLogsAndGoesOnWhenAServiceFails()
{
    AuthService::instance()->resetForTesting();
    auto &services = StartupServices::instance();
    services.clear();
    bool autoSaveStarted = false;
    services.secondary.append({"notifications", []() -> QCoro::Task<> {
                                   throw AppException("no notifications");
                                   co_return;
                               }});
    services.sessionGate = "auth";
    services.background.append({"auth", [] { return AuthService::instance()->initialize(); }});
    services.background.append({"failing restore", []() -> QCoro::Task<> {
                                    throw AppException("restore failed");
                                    co_return;
                                }});
    services.afterBackground = [&] { autoSaveStarted = true; };

    QTest::ignoreMessage(QtWarningMsg, "⚠️ Service initialization error: Exception: no notifications");
    Navigator::instance()->push("SplashScreen");
    SplashScreenController splash;
    splash.start();
    QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == "OnboardingScreen"; }));
    // The secondary group failed, so the background group was never started.
    QVERIFY(!autoSaveStarted);
}

void FoundationTest::splashStartsOnceDrawn()
{
    auto &services = StartupServices::instance();
    services.clear();
    int starts = 0;
    services.core.append({"probe", [&starts]() -> QCoro::Task<> {
                              ++starts;
                              co_return;
                          }});
    services.sessionGate = "auth";
    services.background.append({"auth", [] { return AuthService::instance()->initialize(); }});
    Navigator *nav = Navigator::instance();
    auto showSplash = [nav] {
        AuthService::instance()->resetForTesting();
        nav->resetForTesting();
        nav->push("SplashScreen");
    };
    // Each sequence runs to its end: no stored session, so onboarding replaces the splash.
    auto runsToTheEnd = [nav] { return waitUntil([nav] { return nav->currentScreen() == "OnboardingScreen"; }); };

    // Nothing to be drawn in: the sequence begins at once.
    {
        showSplash();
        SplashScreenController splash;
        splash.startWhenShown(nullptr);
        QVERIFY(splash.shown());
        QCOMPARE(starts, 1);
        QVERIFY(runsToTheEnd());
    }

    // In a window: not before the window has drawn a frame, then right after it.
    {
        showSplash();
        QQuickWindow window;
        window.resize(320, 240);
        QQuickItem screen(window.contentItem());
        SplashScreenController splash;
        splash.setShowTimeoutMs(60'000); // only the frame can start it here
        splash.startWhenShown(&screen);
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        QTest::qWait(50);
        QVERIFY(!splash.shown());
        QCOMPARE(starts, 1);
        window.show();
        QVERIFY(waitUntil([&] { return splash.shown(); }, 10000));
        QVERIFY(frames.count() >= 1);
        QCOMPARE(starts, 2);
        QVERIFY(runsToTheEnd());
    }

    // A window that never draws (never shown) does not hold the start-up back for ever.
    {
        showSplash();
        QQuickWindow window;
        QQuickItem screen(window.contentItem());
        SplashScreenController splash;
        splash.setShowTimeoutMs(100);
        splash.startWhenShown(&screen);
        QVERIFY(waitUntil([&] { return splash.shown(); }, 10000));
        QCOMPARE(starts, 3);
        QVERIFY(runsToTheEnd());
    }
    services.clear();
}

void FoundationTest::splashKeepsAScreenALinkOpenedDuringStartUp()
{
    AuthService *auth = AuthService::instance();
    auth->resetForTesting();
    auto &services = StartupServices::instance();
    services.clear();
    // A recovery link the app was started with is handled by the deep-link service in the
    // background group, before the auth service has finished loading.
    services.background.append({"deep links", []() -> QCoro::Task<> {
                                    MyApp::handlePasswordReset("acc", "ref");
                                    co_return;
                                }});
    addSlowAuthService(services, auth);

    Navigator *nav = Navigator::instance();
    nav->attach();
    nav->push("SplashScreen");
    SplashScreenController splash;
    QSignalSpy finished(&splash, &SplashScreenController::finished);
    run(splash._checkAuthAndNavigate());
    QVERIFY(waitUntil([auth] { return !auth->isLoading(); }));
    QCoreApplication::processEvents();
    QCOMPARE(nav->screens(), QStringList{"SetNewPasswordScreen"});
    QCOMPARE(finished.count(), 0);
    services.clear();
}

void FoundationTest::contrastSettingsLoadPersistNotify()
{
    {
        ContrastSettings first(nullptr);
        QSignalSpy changed(&first, &ContrastSettings::changed);
        QVERIFY(!first.largeText() && !first.highContrast());
        QVERIFY(changed.wait(1000));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!first.largeText() && !first.highContrast()); // first run: nothing stored
        first.setLargeText(true);
        QCOMPARE(changed.count(), 2);
    }
    // "Restart": a new notifier reads what was stored.
    ContrastSettings second(nullptr);
    QVERIFY(!second.largeText()); // not loaded yet
    QSignalSpy loaded(&second, &ContrastSettings::loaded);
    QVERIFY(loaded.wait(1000));
    QVERIFY(second.largeText());
    QVERIFY(!second.highContrast());
    QCOMPARE(second.size(18, 28), 28.0);
}

void FoundationTest::onboardingWidth_data()
{
    QTest::addColumn<qreal>("window");
    QTest::addColumn<qreal>("content");
    QTest::newRow("desktop 1024") << 1024.0 << 600.0;
    QTest::newRow("wide desktop") << 1920.0 << 600.0;
    QTest::newRow("tablet 1023") << 1023.0 << 963.0;
    QTest::newRow("tablet 768") << 768.0 << 708.0;
    QTest::newRow("narrow 767") << 767.0 << 727.0;
}

void FoundationTest::onboardingWidth()
{
    QFETCH(qreal, window);
    QFETCH(qreal, content);
    ResponsiveUtils utils;
    QCOMPARE(utils.onboardingContentWidth(window), content);
}

void FoundationTest::screenPadding_data()
{
    QTest::addColumn<qreal>("window");
    QTest::addColumn<qreal>("horizontal");
    QTest::addColumn<qreal>("vertical");
    QTest::newRow("desktop 1024") << 1024.0 << 40.0 << 30.0;
    QTest::newRow("tablet 1023") << 1023.0 << 30.0 << 25.0;
    QTest::newRow("tablet 768") << 768.0 << 30.0 << 25.0;
    QTest::newRow("narrow 767") << 767.0 << 20.0 << 20.0;
}

void FoundationTest::screenPadding()
{
    QFETCH(qreal, window);
    QFETCH(qreal, horizontal);
    QFETCH(qreal, vertical);
    ResponsiveUtils utils;
    const QVariantMap padding = utils.getScreenPadding(window);
    QCOMPARE(padding.value("left").toReal(), horizontal);
    QCOMPARE(padding.value("right").toReal(), horizontal);
    QCOMPARE(padding.value("top").toReal(), vertical);
    QCOMPARE(padding.value("bottom").toReal(), vertical);
    QCOMPARE(utils.getHorizontalPadding(window), horizontal);
    QCOMPARE(utils.getVerticalPadding(window), vertical);
}

void FoundationTest::smokeGeometry()
{
    // t = 0 on a 100 × 100 canvas: the first puff sits at the bottom centre, radius 25, alpha 8 %.
    const auto small = SmokePainter::circles(100, 100, 0.0);
    QVERIFY(!small.isEmpty());
    const auto &puff = small.first();
    QCOMPARE(puff.x, 50.0);
    QCOMPARE(puff.y, 100.0);
    QCOMPARE(puff.radius, 25.0);
    QCOMPARE(puff.color.alpha(), 20);

    for (qreal t : {0.0, 0.33, 0.5, 0.97}) {
        const auto circles = SmokePainter::circles(100, 100, t);
        QVERIFY(circles.size() <= 5 + 12 * 8);
        for (const auto &c : circles) {
            // Everything drawn lies at least partly on the canvas.
            QVERIFY(c.x > -c.radius && c.x < 100 + c.radius);
            QVERIFY(c.y > -c.radius && c.y < 100 + c.radius);
            QVERIFY(c.radius > 0.5);
            QVERIFY(c.color.alpha() <= 44); // 15 % × 1.15 at most
        }
        // The streams spread 90 units either side of the centre: a wider canvas shows more.
        QVERIFY(SmokePainter::circles(800, 600, t).size() > circles.size());
    }
}

void FoundationTest::smokeBandShowsTheWholePicture_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::newRow("desktop window") << QSize(1280, 800);
    QTest::newRow("odd width") << QSize(1023, 701);
    QTest::newRow("narrower than the band") << QSize(300, 240);
}

void FoundationTest::smokeBandShowsTheWholePicture()
{
    // The smoke item covers only the band of the canvas the smoke can reach; nothing may be cut.
    QFETCH(QSize, canvas);
    const qreal w = canvas.width(), h = canvas.height();
    const QRectF band = SmokePainter::band(w, h);
    QCOMPARE(band.top(), 0.0);
    QCOMPARE(band.height(), h);
    QVERIFY(band.left() >= 0 && band.right() <= w);
    if (w > 400)
        QVERIFY(band.width() < w / 2);

    // Every circle of a whole smoke cycle, clipped to the canvas, lies inside the band.
    for (int step = 0; step < 1000; ++step) {
        for (const auto &c : SmokePainter::circles(w, h, step / 1000.0)) {
            const QRectF box = QRectF(c.x - c.radius, c.y - c.radius, 2 * c.radius, 2 * c.radius)
                                   .intersected(QRectF(0, 0, w, h));
            QVERIFY2(box.isEmpty() || band.contains(box),
                     qPrintable(QString("t=%1 circle at %2,%3 r %4").arg(step / 1000.0).arg(c.x).arg(c.y).arg(c.radius)));
        }
    }

    // The band item draws the same pixels as an item covering the whole canvas.
    SmokePainter whole;
    whole.setSize(canvas);
    SmokePainter part;
    part.setCanvasSize(canvas);
    QCOMPARE(QRectF(part.position(), part.size()), band);
    for (qreal t : {0.0, 0.13, 0.5, 0.77, 0.999}) {
        whole.setT(t);
        part.setT(t);
        QImage full(canvas, QImage::Format_ARGB32_Premultiplied);
        full.fill(Qt::transparent);
        QPainter fullPainter(&full);
        whole.paint(&fullPainter);
        fullPainter.end();
        QImage strip(band.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
        QPainter stripPainter(&strip);
        part.paint(&stripPainter);
        stripPainter.end();
        QCOMPARE(strip, full.copy(band.toRect()));
    }
}

void FoundationTest::smokePreparedPictureIsTheDrawnOne_data()
{
    QTest::addColumn<QSizeF>("prepared");
    QTest::addColumn<qreal>("t");
    QTest::newRow("its canvas, first value") << QSizeF(1280, 800) << 0.0;
    QTest::newRow("another canvas") << QSizeF(1024, 768) << 0.0;
    QTest::newRow("a later value") << QSizeF(1280, 800) << 0.13;
}

void FoundationTest::smokePreparedPictureIsTheDrawnOne()
{
    // The splash's first smoke picture may be painted ahead on a worker; whether the item's first
    // picture is that one or one it paints itself, it has the same pixels as every later one.
    QFETCH(QSizeF, prepared);
    QFETCH(qreal, t);
    SmokePainter item;
    item.setCanvasSize(QSizeF(1280, 800));
    item.setT(t);
    const QSize pixels = item.size().toSize();
    SmokePainter::preparePicture(prepared);
    const QImage first = item.picture(pixels, 1).copy();
    QCOMPARE(first.size(), pixels);
    QCOMPARE(first, item.picture(pixels, 1));
    // The picture is the item's paint.
    QImage painted(pixels, QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    QPainter painter(&painted);
    item.paint(&painter);
    painter.end();
    QCOMPARE(first, painted);
}

void FoundationTest::resetHandlerWithAndWithoutNavigator()
{
    Navigator *nav = Navigator::instance();
    nav->push("OnboardingScreen");
    QTest::ignoreMessage(QtDebugMsg, "Password reset deep link received");
    QTest::ignoreMessage(QtDebugMsg, "Navigator context not available");
    MyApp::handlePasswordReset("acc", "ref");
    QCOMPARE(nav->screens(), QStringList{"OnboardingScreen"});

    nav->attach();
    nav->push("LoginScreen");
    MyApp::handlePasswordReset("acc", "ref");
    QCOMPARE(nav->screens(), QStringList{"SetNewPasswordScreen"});
    QCOMPARE(nav->stack().last().route, QString("/setNewPassword"));
    QCOMPARE(nav->stack().last().props.value("accessToken").toString(), QString("acc"));
    QCOMPARE(nav->stack().last().props.value("refreshToken").toString(), QString("ref"));
}

void FoundationTest::deepLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("refresh");

    QTest::newRow("recovery link") << "zorbex://reset-password?access_token=a%2Bb&refresh_token=r1&type=recovery"
                                   << true << "r1";
    QTest::newRow("empty refresh token still reaches the screen")
        << "zorbex://reset-password?access_token=a&refresh_token=&type=recovery" << true << "";
    QTest::newRow("tokens in the fragment") << "zorbex://reset-password#access_token=a&refresh_token=r&type=recovery"
                                            << false << "";
    QTest::newRow("other type") << "zorbex://reset-password?access_token=a&refresh_token=r&type=signup" << false << "";
    QTest::newRow("no refresh token") << "zorbex://reset-password?access_token=a&type=recovery" << false << "";
    QTest::newRow("underscore host") << "zorbex://reset_password?access_token=a&refresh_token=r&type=recovery"
                                     << false << "";
    QTest::newRow("other scheme") << "https://reset-password?access_token=a&refresh_token=r&type=recovery" << false << "";
    QTest::newRow("not a link") << "::::" << false << "";
}

void FoundationTest::deepLinks()
{
    QFETCH(QString, link);
    QFETCH(bool, handled);
    QFETCH(QString, refresh);

    QStringList calls;
    DeepLinkService::instance()->setPasswordResetHandler(
        [&](const QString &access, const QString &ref) { calls << access << ref; });
    DeepLinkService::instance()->handleLink(link);
    QCOMPARE(!calls.isEmpty(), handled);
    if (handled) {
        QCOMPARE(calls.value(1), refresh);
        if (link.contains("a%2Bb"))
            QCOMPARE(calls.value(0), QString("a+b")); // values are percent-decoded
    }
    DeepLinkService::instance()->setPasswordResetHandler(nullptr);
}

void FoundationTest::redaction_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("credentialed url") << "Opening https://vj:s3cret@media.example.org/films/a.mp4"
                                      << "Opening https://***@media.example.org/films/a.mp4";
    QTest::newRow("api key") << "GET http://tmdb/3/movie/5?api_key=abc123&language=en-US"
                             << "GET http://tmdb/3/movie/5?api_key=***&language=en-US";
    QTest::newRow("bearer token") << "Authorization: Bearer eyJhbGciOi.J9.sig" << "Authorization: Bearer ***";
    QTest::newRow("json tokens") << R"({"access_token":"abc","user":"u"})" << R"({"access_token":"***","user":"u"})";
    QTest::newRow("plain line") << "VideoService - Fetching movie 42" << "VideoService - Fetching movie 42";
}

void FoundationTest::redaction()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(Log::redact(line), expected);
}

void FoundationTest::settingsFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("navri.ini");
    auto write = [&](const QByteArray &body) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    };
    AppConfig config;
    QString error;
    write("[backend]\nurl=http://127.0.0.1:1\n[tmdb]\napiBaseUrl=http://x/3\napiKey=k\nimageBaseUrl=http://x/t/p\n");
    QVERIFY(!config.loadFile(path, &error));
    QVERIFY2(error.contains("\"backend.anonKey\""), qPrintable(error));

    write("[backend]\nurl=http://127.0.0.1:1\nanonKey=secret-key\n[tmdb]\napiBaseUrl=http://x/3\napiKey=k\n"
          "imageBaseUrl=http://x/t/p\n[media]\nhost=127.0.0.1:9\n");
    QVERIFY2(config.loadFile(path, &error), qPrintable(error));
    QCOMPARE(config.backendUrl(), QString("http://127.0.0.1:1"));
    QCOMPARE(config.mediaHost(), QString("127.0.0.1:9"));
    QVERIFY(!config.describe().contains("secret-key"));

    QVERIFY(!config.loadFile(dir.filePath("missing.ini"), &error));
    QVERIFY(error.contains("missing.ini"));

    // Base addresses are cleaned when read, however they were written.
    write("[backend]\nurl= http://127.0.0.1:1// \nanonKey=k\n[tmdb]\napiBaseUrl=http://x/3/\napiKey=k\n"
          "imageBaseUrl=http://x/t/p/\n[website]\nbaseUrl=https://site.example/\n");
    QVERIFY2(config.loadFile(path, &error), qPrintable(error));
    QCOMPARE(config.backendUrl(), QString("http://127.0.0.1:1"));
    QCOMPARE(config.tmdbApiBaseUrl(), QString("http://x/3"));
    QCOMPARE(config.tmdbImageBaseUrl(), QString("http://x/t/p"));
    QCOMPARE(config.websiteBaseUrl(), QString("https://site.example"));
}

void FoundationTest::baseAddressesJoinOnce_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("joined");
    QTest::newRow("plain") << "http://h/t/p" << "w500" << "http://h/t/p/w500";
    QTest::newRow("slashes on both sides") << "http://h/t/p//" << "//w500/a.jpg" << "http://h/t/p/w500/a.jpg";
    QTest::newRow("query kept") << "https://y.example/" << "watch?v=a/b" << "https://y.example/watch?v=a/b";
    QTest::newRow("empty path") << "http://h/" << "" << "http://h";
    QTest::newRow("only slashes") << "http://h" << "/" << "http://h";
    QTest::newRow("no base") << "" << "/a.jpg" << "/a.jpg";
}

void FoundationTest::baseAddressesJoinOnce()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, joined);
    QCOMPARE(Urls::join(base, path), joined);
}

void FoundationTest::recordFields()
{
    const QVariantMap r{{"title", "Night Train"}, {"empty", ""}, {"none", QVariant::fromValue(nullptr)},
                        {"n", 7}, {"d", 12.6}, {"big", 1e30}, {"digits", "42"}, {"half", "4.5"},
                        {"map", QVariantMap{{"a", 1}}}, {"flag", true}};
    struct Row { const char *key; bool present; std::optional<QString> text; std::optional<qint64> integer; };
    const Row rows[] = {
        {"title", true, "Night Train", std::nullopt},
        {"empty", true, "", std::nullopt},
        {"none", false, std::nullopt, std::nullopt},
        {"missing", false, std::nullopt, std::nullopt},
        {"n", true, "7", 7},
        {"d", true, "12.6", 13},
        {"big", true, "1e+30", std::nullopt},      // out of range is no number, not a wrong one
        {"digits", true, "42", 42},
        {"half", true, "4.5", std::nullopt},
        {"map", true, "", std::nullopt},           // maps have no text form
        {"flag", true, "true", std::nullopt},
    };
    for (const Row &row : rows) {
        const QString key = QString::fromLatin1(row.key);
        QVERIFY2(Records::isPresent(r, key) == row.present, row.key);
        QVERIFY2(Records::optionalText(r, key) == row.text, row.key);
        QVERIFY2(Records::integer(r, key) == row.integer, row.key);
    }
    QCOMPARE(Records::text(r, "none", "fallback"), QString("fallback"));
    QCOMPARE(Records::text(r, "empty", "fallback"), QString(""));
    QCOMPARE(Records::nonEmptyText(r, "empty", "fallback"), QString("fallback"));
    QCOMPARE(Records::strictText(r, "title"), std::optional<QString>("Night Train"));
    QVERIFY(!Records::strictText(r, "none"));
    QVERIFY_THROWS_EXCEPTION(AppException, Records::strictText(r, "n"));

    // Numbers worked out for display: past 64 bits they stop at the end; not a number gives 0.
    QCOMPARE(Records::roundedClamped(12.5), 13);
    QCOMPARE(Records::roundedClamped(-2.5), -3);
    QCOMPARE(Records::roundedClamped(1e68), std::numeric_limits<qint64>::max());
    QCOMPARE(Records::roundedClamped(-1e68), std::numeric_limits<qint64>::min());
    QCOMPARE(Records::roundedClamped(std::nan("")), 0);

    // One TMDB image address builder, fed by the settings.
    AppConfig::instance().set("tmdb.imageBaseUrl", "http://x/t/p/");
    QCOMPARE(ImageUtils::completeUrl("/a.jpg", "w342"), QString("http://x/t/p/w342/a.jpg"));
    QCOMPARE(ImageUtils::completeUrl("a.jpg", "w500"), QString("http://x/t/p/w500/a.jpg"));
    QCOMPARE(ImageUtils::completeUrl("https://cdn/a.jpg", "w500"), QString("https://cdn/a.jpg"));
}

void FoundationTest::preferencesRoundTrip()
{
    auto &prefs = PreferencesStore::instance();
    const QString json = R"({"expires_at":1700000000,"user_id":"a,b","note":"say \"hi\""})";
    prefs.setString("cached_session", json);
    prefs.setStringList("items", {"one, two", "three"});
    prefs.setStringList("single", {"only"});
    prefs.setStringList("empty", {});
    prefs.setBool("highContrast", true);
    prefs.setInt("last_successful_login", 1'700'000'000'123);

    prefs.reopen(); // read back from the file
    QCOMPARE(prefs.getString("cached_session").value(), json);
    QCOMPARE(prefs.getStringList("items").value(), (QStringList{"one, two", "three"}));
    QCOMPARE(prefs.getStringList("single").value(), QStringList{"only"});
    QCOMPARE(prefs.getStringList("empty").value_or(QStringList{"x"}), QStringList{});
    QCOMPARE(prefs.getBool("highContrast"), std::optional<bool>(true));
    QCOMPARE(prefs.getInt("last_successful_login"), std::optional<qint64>(1'700'000'000'123));
    QVERIFY(!prefs.getBool("largeText").has_value());
}

// Setters change the value at once and write behind; sync() and reopen() put every change on disk.
void FoundationTest::preferencesWriteBehind()
{
    auto &prefs = PreferencesStore::instance();
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.ini");
    prefs.reopen(file);

    for (int i = 0; i < 300; ++i) {
        const QString key = "progress/" + QString::number(i % 30);
        prefs.setInt(key, i);
        QCOMPARE(prefs.getInt(key), std::optional<qint64>(i));
    }
    prefs.setStringList("queue", {"a, b", "c"});
    prefs.setString("gone/child", "x");
    prefs.remove("gone"); // a group goes with what is under it, as in QSettings
    QVERIFY(!prefs.contains("gone/child"));
    QVERIFY(prefs.sync());

    QVariantMap expected{{"queue", QStringList{"a, b", "c"}}};
    for (int k = 0; k < 30; ++k)
        expected.insert("progress/" + QString::number(k), QString::number(270 + k));
    QCOMPARE(preferencesOnDisk(file), expected);

    // Unsynced changes are written before the store turns to another file, and read back from it.
    prefs.setBool("highContrast", true);
    prefs.remove("queue");
    prefs.reopen(dir.filePath("other.ini"));
    QVERIFY(!prefs.contains("highContrast"));
    QVERIFY(QFile::copy(file, dir.filePath("copy.ini")));
    prefs.reopen(dir.filePath("copy.ini"));
    QCOMPARE(prefs.getBool("highContrast"), std::optional<bool>(true));
    QCOMPARE(prefs.getInt("progress/29"), std::optional<qint64>(299));
    QVERIFY(!prefs.contains("queue"));
    prefs.reopen();
}

#ifdef Q_OS_LINUX
namespace {
// The read and write system calls this thread has made so far (Linux's per-thread I/O counters).
// Each call makes exactly one read of its own, counted from the next call on.
struct ThreadIo
{
    qint64 reads = -1;
    qint64 writes = -1;
};
ThreadIo threadIo()
{
    ThreadIo io;
    const int fd = ::open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return io;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    for (const QByteArray &line : QByteArray(buffer, qMax<ssize_t>(0, n)).split('\n')) {
        if (line.startsWith("syscr: "))
            io.reads = line.mid(7).toLongLong();
        else if (line.startsWith("syscw: "))
            io.writes = line.mid(7).toLongLong();
    }
    return io;
}

// How often this thread has given up the processor: waiting (voluntary) or preempted.
struct ThreadSwitches
{
    qint64 waited = -1;
    qint64 preempted = -1;
};
ThreadSwitches threadSwitches()
{
    ThreadSwitches switches;
    QFile status(QStringLiteral("/proc/thread-self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return switches;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            switches.waited = line.mid(24).trimmed().toLongLong();
        else if (line.startsWith("nonvoluntary_ctxt_switches:"))
            switches.preempted = line.mid(27).trimmed().toLongLong();
    }
    return switches;
}
} // namespace
#endif

// Setters and getters never touch the disk on the caller's thread nor wait for the writer, and a
// burst of changes reaches the file in one write: a store that wrote as it was told, on this
// thread or by waiting for its writer, would make hundreds.
void FoundationTest::preferencesCallersNeverTouchTheDisk()
{
#ifndef Q_OS_LINUX
    QSKIP("counts with Linux's per-thread I/O counters and inotify");
#else
    auto &prefs = PreferencesStore::instance();
    QTemporaryDir dir;
    const QByteArray name = "prefs.ini";
    prefs.reopen(dir.filePath(QString::fromLatin1(name)));
    prefs.setString("seed", "x");
    QVERIFY(prefs.sync());

    // Every write of the file ends in a rename onto its name.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_MOVED_TO) >= 0);

    const ThreadSwitches switchesBefore = threadSwitches();
    const ThreadIo before = threadIo();
    const ThreadIo probe = threadIo();
    QVERIFY(before.reads >= 0 && before.writes >= 0 && switchesBefore.waited >= 0);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 300; ++i) {
        const QString key = "burst/" + QString::number(i % 30);
        prefs.setInt(key, i);
        QCOMPARE(prefs.getInt(key), std::optional<qint64>(i));
    }
    const qint64 burstMs = clock.elapsed();
    const ThreadIo after = threadIo();
    const ThreadSwitches switchesAfter = threadSwitches();
    QCOMPARE(after.writes - probe.writes, 0);
    QCOMPARE(after.reads - probe.reads, probe.reads - before.reads); // only the counters' own reads
    // A wait now and then for the lock the writer takes for a moment, not one per change.
    const qint64 waited = switchesAfter.waited - switchesBefore.waited;
    QVERIFY2(waited <= 30, qPrintable(QStringLiteral("the burst waited %1 times").arg(waited)));
    // The writer may write in the middle of the burst only when this thread was preempted (for
    // longer than the writer's quiet time, 10 ms) or the burst outlasted its longest wait (100 ms).
    const qint64 preempted = switchesAfter.preempted - switchesBefore.preempted;

    QVERIFY(prefs.sync());
    int writes = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (char *at = events; at < events + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            if (event->len > 0 && QByteArray(event->name) == name)
                ++writes;
            at += sizeof(inotify_event) + event->len;
        }
    const qint64 allowed = 1 + preempted + burstMs / 100;
    QVERIFY2(writes >= 1 && writes <= allowed,
             qPrintable(QStringLiteral("%1 writes for a burst of 300 changes in %2 ms (preempted %3 times)")
                            .arg(writes).arg(burstMs).arg(preempted)));
    QCOMPARE(preferencesOnDisk(dir.filePath(QString::fromLatin1(name))).value("burst/29").toString(), QStringLiteral("299"));
    prefs.reopen();
#endif
}

// A file that cannot be written is reported, the values stay readable, and the write is tried
// again before the store moves on.
void FoundationTest::preferencesWriteFailureIsReported()
{
    auto &prefs = PreferencesStore::instance();
    QTemporaryDir dir;
    QFile notAFolder(dir.filePath("not-a-folder"));
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    prefs.reopen(notAFolder.fileName() + "/prefs.ini");

    const QRegularExpression failure("could not write .*prefs.ini");
    QTest::ignoreMessage(QtWarningMsg, failure);
    prefs.setString("language", "en");
    QVERIFY(!prefs.sync());
    QCOMPARE(prefs.getString("language"), std::optional<QString>("en"));

    QTest::ignoreMessage(QtWarningMsg, failure);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("1 change.* given up"));
    prefs.reopen();
    QVERIFY(prefs.sync());
}

// A process killed while QSettings was creating its lock file leaves an empty one. The next
// process's writes go through at once instead of waiting out QLockFile's 30 s stale time; a lock
// that names its owner is left to QLockFile.
void FoundationTest::preferencesWriteThroughAnOwnerlessLock()
{
    auto &prefs = PreferencesStore::instance();
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.ini");
    QFile lock(file + ".lock");
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();
    prefs.reopen(file);

    QElapsedTimer clock;
    clock.start();
    prefs.setString("language", "en");
    QVERIFY(prefs.sync());
    // Far below the stale time the write would otherwise wait for.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QStringLiteral("the write waited %1 ms").arg(clock.elapsed())));
    QCOMPARE(QSettings(file, QSettings::IniFormat).value("language").toString(), QStringLiteral("en"));
    QVERIFY(!QFile::exists(lock.fileName()));

    // A lock held by a live owner stays its owner's.
    QLockFile held(file + ".lock");
    QVERIFY(held.tryLock(0));
    prefs.setString("language", "fr");
    turnEventLoop(500); // the writer has taken the change and waits for the lock
    QVERIFY(QFile::exists(held.fileName()));
    // Read as bytes: QSettings objects share a lock the waiting writer holds.
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().contains("language=en"));
    held.unlock();
    QVERIFY(prefs.sync());
    QCOMPARE(QSettings(file, QSettings::IniFormat).value("language").toString(), QStringLiteral("fr"));
    prefs.reopen();
}

void FoundationTest::dialogDismissalCountsAsNo()
{
    Messenger *m = Messenger::instance();
    QSignalSpy asked(m, &Messenger::dialogRequested);
    auto pending = m->confirm("Remove", "Remove this title?", "Remove", "Cancel");
    QCOMPARE(asked.count(), 1);
    m->answerDialog(asked.at(0).at(0).toInt(), -1);
    QCOMPARE(run(std::move(pending)), false);

    auto second = m->confirm("Remove", "Remove this title?", "Remove", "Cancel");
    m->answerDialog(asked.at(1).at(0).toInt(), 1);
    QCOMPARE(run(std::move(second)), true);
}

// A picture-sized block the heap has no room for is mapped on its own (and so returned when freed),
// even after a larger block has come and gone, which by the C library's default would have raised
// the threshold above it and put the block in the heap.
void FoundationTest::largeBlocksGoBackToTheSystemAfterALargerOneIsFreed()
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    QSKIP("the C library's own allocator only");
#else
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    QSKIP("the C library's own allocator only");
#endif
#endif
    MemoryPolicy::apply();
    constexpr size_t kLarge = 16 << 20, kPicture = 4 << 20; // a 1280 x 800 picture is 4 MB
    void *large = std::malloc(kLarge);
    QVERIFY(large);
    std::memset(large, 1, kLarge);
    std::free(large);
    const size_t mapped = mallinfo2().hblks;
    void *picture = std::malloc(kPicture);
    QVERIFY(picture);
    const size_t mappedWithPicture = mallinfo2().hblks;
    std::free(picture);
    QCOMPARE(mappedWithPicture, mapped + 1);
    QCOMPARE(mallinfo2().hblks, mapped);
#endif
}

QTEST_MAIN(FoundationTest)
#include "tst_foundation.moc"
