#include "SplashScreenController.h"

#include "core/AppException.h"
#include "core/navigation/Navigator.h"
#include "core/services/account/AuthService.h"
#include "core/services/device/StartupServices.h"
#include "core/utils/Coro.h"
#include "screens/LogCategories.h"

#include <QCoroTimer>
#include <QDebug>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <memory>

SplashScreenController::SplashScreenController(QObject *parent) : QObject(parent)
{
    // The splash page is created for the entry the navigator has just put on top.
    const auto &stack = Navigator::instance()->stack();
    if (!stack.isEmpty() && stack.last().screen == QLatin1String("SplashScreen"))
        m_entryId = stack.last().id;
}

bool SplashScreenController::isShownPage() const
{
    const auto &stack = Navigator::instance()->stack();
    return m_entryId != 0 && !stack.isEmpty() && stack.last().id == m_entryId;
}

void SplashScreenController::start()
{
    if (m_started)
        return;
    m_started = true;
    Coro::detach(_checkAuthAndNavigate(), "splash start-up");
}

void SplashScreenController::startWhenShown(QQuickItem *screen)
{
    if (m_shown || m_waitingForFrame)
        return;
    if (!screen) {
        markShown();
        return;
    }
    m_waitingForFrame = true;
    QTimer::singleShot(m_showTimeoutMs, this, &SplashScreenController::markShown);
    if (QQuickWindow *window = screen->window()) {
        startAfterFrameOf(window);
        return;
    }
    // Not in a window yet (still being placed on the stack).
    connect(screen, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) {
        if (window && !m_shown)
            startAfterFrameOf(window);
    });
}

void SplashScreenController::startAfterFrameOf(QQuickWindow *window)
{
    if (m_watchingFrames)
        return;
    m_watchingFrames = true;
    // frameSwapped may come from the render thread; the queued call runs on this thread.
    connect(window, &QQuickWindow::frameSwapped, this, &SplashScreenController::markShown,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void SplashScreenController::markShown()
{
    if (m_shown)
        return;
    m_shown = true;
    emit shownChanged();
    start();
    preloadNextScreens();
}

void SplashScreenController::preloadNextScreens()
{
    // Either screen may follow the splash. Loading their QML (and the modules they import) on the
    // engine's loader thread while the services start spares the window that pause when the
    // splash is replaced; the engine keeps what was compiled for the real creation.
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return;
    for (const QString &screen : {QStringLiteral("OnboardingScreen"), QStringLiteral("MainNavigation")}) {
        const QString url = Navigator::screenUrl(screen);
        if (!url.isEmpty())
            new QQmlComponent(engine, QUrl(url), QQmlComponent::Asynchronous, this);
    }
}

QString SplashScreenController::nextScreen(bool hasCurrentUser, bool sessionValid)
{
    return hasCurrentUser && sessionValid ? QStringLiteral("MainNavigation")
                                          : QStringLiteral("OnboardingScreen");
}

QCoro::Task<> SplashScreenController::_checkAuthAndNavigate()
{
    QPointer<SplashScreenController> self(this);
    co_await _initializeAllServices();
    if (!self || !self->isShownPage())
        co_return;

    auto &services = StartupServices::instance();
    if (services.updateManagerInit) {
        try {
            co_await services.updateManagerInit();
        } catch (...) {
            qCWarning(lcStartup).noquote() << "Update manager error:" << errorText(std::current_exception());
        }
    }
    if (!self || !self->isShownPage())
        co_return;
    if (services.updateCheck) {
        try {
            co_await services.updateCheck(QPointer<QObject>(self.data()));
        } catch (...) {
            qCWarning(lcStartup).noquote() << "Update check error:" << errorText(std::current_exception());
        }
    }

    while (self && self->isShownPage()) {
        AuthService *auth = AuthService::instance();
        if (auth->isLoading()) {
            co_await Coro::delay(100);
            continue;
        }
        const QString screen = nextScreen(auth->hasUser(), auth->isSessionValid());
        Navigator::instance()->replace(screen, {}, QStringLiteral("fade"));
        emit self->finished(screen);
        break;
    }
}

namespace {

// Waits for `task` at most `limitMs`. A task that finishes in time passes on its failure; one that
// does not is left to finish in the background (a later failure of it is logged) and the wait
// ends as if it had succeeded.
QCoro::Task<> waitAtMost(QString name, QCoro::Task<> task, int limitMs)
{
    struct Race
    {
        QTimer wake;
        bool finished = false;
        bool abandoned = false;
        std::exception_ptr failure;
    };
    auto race = std::make_shared<Race>();
    race->wake.setSingleShot(true);
    [](QCoro::Task<> t, std::shared_ptr<Race> r, QString label) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
            r->failure = std::current_exception();
        }
        r->finished = true;
        if (r->abandoned) {
            if (r->failure)
                qCWarning(lcStartup).noquote() << label << "failed after the start went on:"
                                     << errorText(r->failure);
            co_return;
        }
        r->wake.start(0);
    }(std::move(task), race, name);

    if (!race->finished) {
        race->wake.start(limitMs);
        co_await race->wake;
    }
    if (!race->finished) {
        race->abandoned = true;
        qCWarning(lcStartup).noquote() << name << "did not finish within" << limitMs
                             << "ms; the start goes on without it";
        co_return;
    }
    if (race->failure)
        std::rethrow_exception(race->failure);
}

std::vector<std::function<QCoro::Task<>()>> opsOf(const QList<StartupServices::Named> &group, int serverWaitLimitMs)
{
    std::vector<std::function<QCoro::Task<>()>> ops;
    for (const auto &named : group) {
        if (named.waitsForServer && named.op) {
            ops.push_back([named, serverWaitLimitMs] {
                return waitAtMost(named.name, named.op(), serverWaitLimitMs);
            });
        } else {
            ops.push_back(named.op);
        }
    }
    return ops;
}

QCoro::Task<> runBackground(std::vector<QCoro::Task<>> tasks, std::function<void()> afterwards)
{
    // A failure here is not the splash's to catch: it is reported as uncaught, and the work
    // that waits for the whole group (the download auto-save) is not started.
    co_await Coro::awaitAll(std::move(tasks));
    if (afterwards)
        afterwards();
    qCDebug(lcStartup).noquote() << "✅ Background services initialized";
}

} // namespace

QCoro::Task<> SplashScreenController::_initializeAllServices()
{
    qCDebug(lcStartup).noquote() << "🚀 Starting service initialization...";
    auto &services = StartupServices::instance();
    bool backgroundStarted = false;
    try {

        co_await Coro::startAll(opsOf(services.core, services.serverWaitLimitMs));
        qCDebug(lcStartup).noquote() << "✅ Core services initialized";
        co_await Coro::delay(100);

        co_await Coro::startAll(opsOf(services.secondary, services.serverWaitLimitMs));
        qCDebug(lcStartup).noquote() << "✅ Secondary services initialized";
        co_await Coro::delay(100);

        std::vector<QCoro::Task<>> background;
        backgroundStarted = true;
        for (const auto &named : services.background)
            background.push_back(named.op());
        Coro::detach(runBackground(std::move(background), services.afterBackground),
                     "background services");

        qCDebug(lcStartup).noquote() << "✅ All critical services initialized successfully";
    } catch (...) {
        qCWarning(lcStartup).noquote() << "⚠️ Service initialization error:" << errorText(std::current_exception());
        // Without the auth service's initialisation the splash would wait for ever; start it
        // alone so the user still reaches onboarding or the main shell.
        if (!backgroundStarted) {
            for (const auto &named : services.background)
                if (named.name == services.sessionGate && named.op)
                    Coro::detach(named.op(), "auth service initialization");
        }
    }
}
