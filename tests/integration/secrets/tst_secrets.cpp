#include "AppWindowSupport.h"
#include "BenchSupport.h"
#include "RecoverySupport.h"

#include "app/MyApp.h"
#include "app/StartupRegistration.h"
#include "core/backend/BackendClient.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/ConnectivityProbe.h"
#include "core/services/account/AuthService.h"
#include "core/services/account/DeepLinkService.h"
#include "core/utils/Log.h"
#include "player/PlaybackEngine.h"
#include "player/VideoPlayerPageController.h"

#include <QDirIterator>
#include <QLoggingCategory>
#include <QProcess>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Refers to the statically linked QML plugin so that it stays in the binary and its module can be
// imported.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

namespace {
// What the process writes to its output and error streams, whoever writes it (the app's log
// handler, Qt, the playback engine, a library printing on its own): while it runs, both
// descriptors point at one file. Afterwards the original streams come back, and what was caught
// is shown on them redacted, so the test's log never holds a secret.
class CapturedOutput
{
public:
    bool start(const QString &path)
    {
        m_path = path;
        std::fflush(stdout);
        std::fflush(stderr);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        if (fd < 0)
            return false;
        m_out = ::dup(STDOUT_FILENO);
        m_err = ::dup(STDERR_FILENO);
        const bool ok = ::dup2(fd, STDOUT_FILENO) >= 0 && ::dup2(fd, STDERR_FILENO) >= 0;
        ::close(fd);
        return ok;
    }
    QByteArray stop()
    {
        if (m_out < 0)
            return {};
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_out, STDOUT_FILENO);
        ::dup2(m_err, STDERR_FILENO);
        ::close(m_out);
        ::close(m_err);
        m_out = m_err = -1;
        QFile file(m_path);
        const QByteArray caught = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        for (const QByteArray &line : caught.split('\n'))
            std::fprintf(stdout, "%s\n", Log::redact(QString::fromUtf8(line)).toUtf8().constData());
        std::fflush(stdout);
        return caught;
    }

private:
    QString m_path;
    int m_out = -1;
    int m_err = -1;
};
} // namespace

// The whole journey — sign in, browse, a film played from the media host, a password reset
// through the e-mailed link, sign out — with every log category at debug and everything the
// process writes to its output and error streams caught. Afterwards neither what it wrote nor any
// file in the data folder holds a password, an access or refresh token, the media host's password
// or the movie database's key (the keychain and the settings file, which live elsewhere, may).
class SecretsTest : public QObject
{
    Q_OBJECT

    QProcess m_server;
    QTemporaryDir m_serverDir;
    QTemporaryDir m_outputDir;
    CapturedOutput m_output;
    QString m_baseUrl;
    QString m_email;
    QString m_password;
    // Random, so it is found only where the app put it, and always 9 characters long: a shorter
    // secret is too short to search for.
    const QString m_newPassword = QStringLiteral("n%1").arg(QRandomGenerator::global()->bounded(0x7fffffff), 7, 36,
                                                            QLatin1Char('0'))
                                  + QStringLiteral("7");
    QStringList m_tokens;
    std::unique_ptr<MyApp> m_app;
    QQuickWindow *m_window = nullptr;

    QQuickItem *item(const QString &name)
    {
        // Looks beneath the current screen, so that items of the same name on covered screens are
        // not picked up.
        QQuickItem *top = findItem(m_window->contentItem(), Navigator::instance()->currentScreen());
        return top ? (top->objectName() == name ? top : findItem(top, name)) : nullptr;
    }
    QQuickItem *waitForItem(const QString &name, int timeoutMs = 10000)
    {
        waitUntil([&] { return item(name) && item(name)->isVisible(); }, timeoutMs);
        return item(name);
    }
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        // Clicks the horizontal middle, at most 20 pixels below the top edge: an item 300 high is
        // hit at 20, one 30 high at 15. A tall card that runs out of the window below is still
        // hit.
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, qMin<qreal>(20, target->height() / 2))).toPoint());
    }
    void type(const QString &field, const QString &text)
    {
        QQuickItem *f = waitForItem(field);
        QVERIFY2(f, qPrintable(field));
        // Starts from an empty field, since the keystrokes would be added to any text already
        // there.
        f->setProperty("text", QString());
        f->forceActiveFocus();
        typeText(m_window, text);
        QCOMPARE(f->property("text").toString(), text);
    }
    void keepTokens()
    {
        // Without a session there is nothing to note. Calling this again in the same session adds
        // nothing either, as duplicates are dropped.
        if (const auto session = BackendClient::instance()->auth()->currentSession()) {
            m_tokens << session->accessToken << session->refreshToken;
            m_tokens.removeDuplicates();
        }
    }
    void signInOnScreen(const QString &password)
    {
        Navigator::instance()->clearAndPushNamed(QStringLiteral("/login"));
        QVERIFY(waitForStackAtRest(m_window));
        type(QStringLiteral("emailField"), m_email);
        type(QStringLiteral("passwordField"), password);
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("MainNavigation"); }, 20000));
        // Must follow the wait above, because the session exists only once the sign-in has gone
        // through.
        keepTokens();
    }

private slots:
    void initTestCase()
    {
        // NAVRI_SECRETS_LOG keeps what was caught, to read what was searched.
        const QString caught = qEnvironmentVariableIsSet("NAVRI_SECRETS_LOG") ? qEnvironmentVariable("NAVRI_SECRETS_LOG")
                                                                            : m_outputDir.filePath(QStringLiteral("output"));
        QVERIFY(m_output.start(caught));
        useTemporaryDataRoot();
        QVERIFY(BenchSupport::startStandIn(QStringLiteral(NAVRI_DEVSERVER_BIN), {QStringLiteral("demo")}, m_serverDir.path(),
                                           m_server, &m_email, &m_password));
        m_baseUrl = AppConfig::instance().backendUrl();
        AppConfig::instance().set(QStringLiteral("connectivity.probeHost"), QStringLiteral("localhost"));
        ConnectivityProbe::instance()->setLinkOverrideForTesting(true);

        // The app's console handler, with every category (and the playback engine) at debug level.
        Log::install();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\nqt.*.debug=false\nqt.network.*.debug=true"));

        VideoPlayerPageController::engineLogLevel() = QStringLiteral("debug");
        PlaybackEngine::initialize();
        registerStartupServices(QString());
        m_app = std::make_unique<MyApp>();
        QVERIFY(m_app->start());
        m_window = qobject_cast<QQuickWindow *>(m_app->engine()->rootObjects().value(0));
        m_window->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("OnboardingScreen"); }, 20000));
    }

    void journey()
    {
        Navigator *nav = Navigator::instance();
        signInOnScreen(m_password);

        // Browse: a film from the home row, its page (the movie database is asked), Play.
        QQuickItem *row = nullptr;
        // The lambda keeps the found item in row as it polls, so the pointer can be used after the
        // wait.
        QVERIFY(waitUntil([&] { return (row = findItem(m_window->contentItem(), "cards_Latest Movies")) != nullptr; }, 20000));
        QQuickItem *card = nullptr;
        QVERIFY(waitUntil([&] { return (card = findItem(row, "card_0")) != nullptr; }, 10000));
        // Leaves the row time to settle, since the click goes to the position the card has at that
        // moment.
        QTest::qWait(300);
        click(card);
        QVERIFY(waitUntil([&] { return nav->currentScreen() == "UnifiedDetailsScreen"; }));
        QQuickItem *details = waitForItem(QStringLiteral("UnifiedDetailsScreen"));
        QVERIFY(details);
        // The controller is a plain QObject and not a visual item, so it is found through the
        // object tree.
        QObject *detailsController = details->findChild<QObject *>("detailsController");
        QVERIFY(waitUntil([&] { return !detailsController->property("loading").toBool(); }, 15000));
        QVERIFY(waitForStackAtRest(m_window, 10000));
        QTest::qWait(300);
        click(findItem(details, "playButton"));
        QVERIFY(waitUntil([&] { return nav->currentScreen() == "VideoPlayerPage"; }, 10000));
        QQuickItem *page = nullptr;
        QVERIFY(waitUntil([&] { return (page = findItem(m_window->contentItem(), "videoPlayerPage")) != nullptr; }));
        QObject *player = page->findChild<QObject *>("playerController");
        // A position of one second shows that the film really was opened and played; the last test
        // looks for that opening in the log.
        QVERIFY(waitUntil([&] { return player->property("position").toDouble() >= 1.0; }, 20000));
        QMetaObject::invokeMethod(player, "goBack");
        QVERIFY(waitUntil([&] { return nav->currentScreen() == "UnifiedDetailsScreen"; }));
        // Notes the tokens again in case the session was refreshed while browsing and playing.
        keepTokens();

        // A password reset asked for on its screen, the e-mailed link handed to the app.
        nav->clearAndPushNamed("/login");
        nav->pushNamed("/resetPassword");
        QVERIFY(waitForStackAtRest(m_window));
        type(QStringLiteral("emailField"), m_email);
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitForItem(QStringLiteral("sendAgainLink"), 10000));
        const QString link = appLinkFromMail(m_baseUrl, m_email);
        QVERIFY(!link.isEmpty());
        const QUrlQuery linkQuery(QUrl(link).query());
        // Taken from the link itself and fully decoded, so the plain form is what gets stored; the
        // search derives the percent-encoded form on its own.
        m_tokens << linkQuery.queryItemValue("access_token", QUrl::FullyDecoded)
                 << linkQuery.queryItemValue("refresh_token", QUrl::FullyDecoded);
        // Handed over inside this process, so whatever the link handling logs goes through
        // keepLine.
        DeepLinkService::instance()->handleLink(link);
        QVERIFY(waitUntil([&] { return nav->currentScreen() == "SetNewPasswordScreen"; }));
        QVERIFY(waitForItem(QStringLiteral("formState")));
        QVERIFY(waitForStackAtRest(m_window));
        // By now the session comes from the link, and its tokens may differ from those in the
        // link.
        keepTokens();
        type(QStringLiteral("newPasswordField"), m_newPassword);
        type(QStringLiteral("confirmationField"), m_newPassword);
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitForItem(QStringLiteral("successBox"), 10000));
        QVERIFY(waitUntil([&] { return nav->screens() == QStringList{"LoginScreen"}; }, 5000));

        // The new password in use, then signing out from the profile tab.
        signInOnScreen(m_newPassword);
        QQuickItem *tab = waitForItem(QStringLiteral("tab_Profile"));
        QVERIFY(waitForStackAtRest(m_window));
        click(tab);
        QQuickItem *signOut = nullptr;
        QVERIFY(waitUntil([&] { return (signOut = findItem(m_window->contentItem(), "signOutAction")) && signOut->isVisible(); },
                          10000));
        QTest::qWait(300);
        click(signOut);
        QVERIFY(waitUntil([] { return !Messenger::instance()->openDialogs().isEmpty(); }));
        // Answers the dialog opened last; the waits that follow confirm that this answer signs the
        // user out.
        Messenger::instance()->answerDialog(Messenger::instance()->openDialogs().last(), 1);
        QVERIFY(waitUntil([] { return !AuthService::instance()->currentUser().has_value(); }, 10000));
        QVERIFY(waitUntil([&] { return nav->currentScreen() == "LoginScreen"; }, 10000));
    }

    void noSecretInTheLogOrTheDataFolder()
    {
        m_app.reset();
        QTest::qWait(200);
        const QByteArray logged = m_output.stop();

        const AppConfig &config = AppConfig::instance();
        const QString media = config.mediaUser() + QLatin1Char(':') + config.mediaPassword();
        QMap<QString, QByteArray> secrets{
            {"password", m_password.toUtf8()},
            {"new password", m_newPassword.toUtf8()},
            {"media password", config.mediaPassword().toUtf8()},
            {"media credentials in Base64", media.toUtf8().toBase64()},
            {"movie database key", config.tmdbApiKey().toUtf8()},
        };
        m_tokens.removeAll(QString());
        QVERIFY2(m_tokens.size() >= 4, "the journey saw too few tokens");
        for (int i = 0; i < m_tokens.size(); ++i)
            secrets.insert(QStringLiteral("token %1").arg(i), m_tokens.at(i).toUtf8());
        for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
            QVERIFY2(it.value().size() >= 8, qPrintable(QStringLiteral("%1 is %2 bytes").arg(it.key()).arg(it.value().size())));

        QStringList hits;
        auto search = [&](const QString &where, const QByteArray &bytes) {
            for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
                if (bytes.contains(it.value()) || bytes.contains(QUrl::toPercentEncoding(QString::fromUtf8(it.value()))))
                    hits << it.key() + QStringLiteral(" in ") + where;
        };
        // The search finds what is there: the settings file the user wrote holds two secrets.
        QFile settings(QDir(m_serverDir.path()).filePath(QStringLiteral("navri.ini")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        search(QStringLiteral("settings"), settings.readAll());
        QCOMPARE(hits, (QStringList{"media password in settings", "movie database key in settings"}));
        hits.clear();

        search(QStringLiteral("what the process wrote"), logged);
        int files = 0;
        for (QDirIterator it(qEnvironmentVariable("NAVRI_DATA_DIR"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) {
                search(file.fileName(), file.readAll());
                ++files;
            }
        }
        qInfo("searched %lld bytes of output (%lld lines) and %d files for %lld secrets", qint64(logged.size()),
              qint64(logged.count('\n')), files, qint64(secrets.size()));
        // The log covers the journey: the credentialed opening, the recovery and the sign-out.
        for (const char *line : {"Opening with credentials", "Password reset deep link received", "SIGNED_OUT"})
            QVERIFY2(logged.contains(line), line);
        QVERIFY2(hits.isEmpty(), qPrintable(hits.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        m_output.stop();
        m_server.kill();
        m_server.waitForFinished(5000);
    }
};

QTEST_MAIN(SecretsTest)
#include "tst_secrets.moc"
