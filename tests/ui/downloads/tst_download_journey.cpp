// A film downloaded and then watched from disk, the whole way through the real window: the
// details page's Download button, the real downloader (the stand-in's settings turn it on) with
// its progress in the floating panel, the Downloads tab listing the finished file, and the player
// playing that file after the backend has gone away.
#include "AppWindowSupport.h"
#include "BenchSupport.h"
#include "TestSupport.h"

#include "app/MyApp.h"
#include "app/StartupRegistration.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/ConnectivityProbe.h"
#include "core/services/account/AuthService.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/downloads/DownloadManager.h"
#include "core/services/downloads/StoragePermissionService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Records.h"
#include "player/PlaybackEngine.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

class DownloadJourneyTest : public QObject
{
    Q_OBJECT

    QProcess m_server;
    QTemporaryDir m_serverDir;
    QString m_email;
    QString m_password;
    QQuickWindow *m_window = nullptr;

    QQuickItem *find(const QString &name) { return findItem(m_window->contentItem(), name); }
    void shoot(const QString &name) { QVERIFY(saveScreenshot(m_window, QStringLiteral("downloads"), name)); }
    // Clicks near the top of an item (one low in the window may run under the bottom bar).
    void click(QQuickItem *item)
    {
        QVERIFY(item && item->isVisible() && item->isEnabled());
        const QPointF point = item->mapToScene(QPointF(item->width() / 2, qMin<qreal>(20, item->height() / 2)));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, point.toPoint());
    }
    // The stand-in's rate for media files, in bytes a second (0: full speed).
    void throttleMedia(qint64 bytesPerSecond)
    {
        QNetworkAccessManager nam;
        QUrl url(AppConfig::instance().backendUrl() + QStringLiteral("/_dev/throttle"));
        url.setQuery(QStringLiteral("bytesPerSecond=%1").arg(bytesPerSecond));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
        QScopedPointer<QNetworkReply> reply(nam.post(request, QByteArray()));
        QVERIFY(waitUntil([&] { return reply->isFinished(); }, 30000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
    }
    static bool failureShownSince(int firstId)
    {
        for (const Messenger::SnackBar &bar : Messenger::instance()->history())
            if (bar.id >= firstId && bar.color == Messenger::failure())
                return true;
        return false;
    }
    static bool snackShown(const QString &text)
    {
        for (const Messenger::SnackBar &bar : Messenger::instance()->history())
            if (bar.text == text)
                return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        PlaybackEngine::initialize();
        // Its own process, so that it can be stopped the way a server goes away.
        QVERIFY(BenchSupport::startStandIn(QStringLiteral(NAVRI_DEVSERVER_BIN), {QStringLiteral("demo")},
                                           m_serverDir.path(), m_server, &m_email, &m_password));
        QCOMPARE(AppConfig::instance().value(QStringLiteral("downloads.enabled")), QStringLiteral("true"));
        run(SupabaseService::initialize());
        run(AuthService::instance()->initialize());
        QVERIFY(run(AuthService::instance()->signIn(m_email, m_password)).user.has_value());
    }

    void downloadAFilmAndWatchItFromDiskWithTheServerGone()
    {
        registerStartupServices(QString());
        MyApp app;
        QVERIFY(app.start());
        m_window = qobject_cast<QQuickWindow *>(app.engine()->rootObjects().value(0));
        QVERIFY(m_window);
        m_window->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        Navigator *nav = Navigator::instance();
        QVERIFY(waitUntil([&] { return nav->currentScreen() == QStringLiteral("MainNavigation"); }, 60000));

        // A film from the home row, its details page.
        QQuickItem *row = nullptr;
        QVERIFY(waitUntil([&] { return (row = find(QStringLiteral("cards_Latest Movies"))) != nullptr; }, 30000));
        QQuickItem *card = nullptr;
        QVERIFY(waitUntil([&] { return (card = findItem(row, QStringLiteral("card_0"))) != nullptr; }, 20000));
        QVERIFY(waitForStackAtRest(m_window, 10000));
        // The home sections place their rows as their cards arrive: click once the card has come to
        // rest above the bottom bar (and again should a click still land while something moves).
        QPointF last(-1, -1);
        QVERIFY(waitUntil([&] {
            const QPointF at = card->mapToScene(QPointF(0, 0));
            const bool still = at == last;
            last = at;
            return still && at.y() >= 0 && at.y() + 40 < m_window->height() - 64;
        }, 20000));
        for (int attempt = 0; attempt < 3 && nav->currentScreen() != QStringLiteral("UnifiedDetailsScreen"); ++attempt) {
            click(card);
            waitUntil([&] { return nav->currentScreen() == QStringLiteral("UnifiedDetailsScreen"); }, 5000);
        }
        QCOMPARE(nav->currentScreen(), QStringLiteral("UnifiedDetailsScreen"));
        const QVariantMap film = nav->stack().last().props.value(QStringLiteral("content")).toMap();
        const QString title = film.value(QStringLiteral("title")).toString();
        const QString filmId = Records::text(film, QStringLiteral("id"), QString());
        QVERIFY(!title.isEmpty());
        QVERIFY(!filmId.isEmpty());
        QQuickItem *details = nullptr;
        QVERIFY(waitUntil([&] { return (details = find(QStringLiteral("UnifiedDetailsScreen"))) != nullptr; }));
        QObject *detailsController = details->findChild<QObject *>(QStringLiteral("detailsController"));
        QVERIFY(detailsController);
        QVERIFY(waitUntil([&] { return !detailsController->property("loading").toBool(); }, 30000));
        QVERIFY(waitForStackAtRest(m_window, 10000));

        // Download, held back by the stand-in so that it is seen under way.
        throttleMedia(32 * 1024);
        QQuickItem *downloadButton = findItem(details, QStringLiteral("downloadButton"));
        QQuickItem *label = findItem(details, QStringLiteral("downloadButtonLabel"));
        QVERIFY(downloadButton && label);
        QCOMPARE(label->property("text").toString(), QStringLiteral("Download"));
        click(downloadButton);
        QVERIFY(waitUntil([&] { return snackShown(QStringLiteral("Starting download: ") + title); }, 10000));
        QVERIFY(waitUntil([&] { return label->property("text").toString() == QStringLiteral("Downloading..."); }));
        QVERIFY(!downloadButton->isEnabled());

        // The floating panel over the tabs lists it with its progress.
        QQuickItem *panel = find(QStringLiteral("floatingDownloadProgress"));
        QVERIFY(panel);
        QVERIFY(waitUntil([&] {
            const QList<DownloadProgress> active = DownloadManager::instance()->activeDownloads();
            return active.size() == 1 && active.first().title == title && active.first().progress > 0;
        }, 60000));
        QVERIFY(waitUntil([&] { return panel->property("reveal").toReal() == 1.0; }, 10000));
        QCOMPARE(findItem(panel, QStringLiteral("floatingDownloadsHeader"))->property("text").toString(),
                 QStringLiteral("Downloads (1)"));
        QCOMPARE(findItem(panel, QStringLiteral("downloadTitle"))->property("text").toString(), title);
        QVERIFY(findItem(panel, QStringLiteral("downloadStatusText"))->property("text").toString().contains(QStringLiteral("%")));
        shoot(QStringLiteral("journey_details_downloading"));

        // Full speed for the rest; the page reports the end.
        throttleMedia(0);
        QVERIFY(waitUntil([&] { return snackShown(QStringLiteral("Download complete: ") + title); }, 120000));
        QVERIFY(waitUntil([&] { return label->property("text").toString() == QStringLiteral("Download"); }));
        QVERIFY(!failureShownSince(0));

        // The Downloads tab lists the film; its file holds exactly what the stand-in served.
        nav->pop();
        QVERIFY(waitUntil([&] { return nav->currentScreen() == QStringLiteral("MainNavigation"); }));
        QVERIFY(waitForStackAtRest(m_window, 10000));
        click(find(QStringLiteral("tab_Downloads")));
        QQuickItem *screen = nullptr;
        QVERIFY(waitUntil([&] { return (screen = find(QStringLiteral("downloadsScreen"))) != nullptr; }, 10000));
        QObject *downloads = screen->findChild<QObject *>(QStringLiteral("downloadsController"));
        QVERIFY(downloads);
        int index = -1;
        QVariantMap record;
        QVERIFY(waitUntil([&] {
            if (downloads->property("loading").toBool())
                return false;
            const QVariantList shown = downloads->property("shown").toList();
            for (int i = 0; i < shown.size(); ++i)
                if (shown.at(i).toMap().value(QStringLiteral("title")).toString() == title) {
                    index = i;
                    record = shown.at(i).toMap();
                }
            return index >= 0;
        }, 20000));
        QCOMPARE(record.value(QStringLiteral("type")).toString(), QStringLiteral("movie"));
        // The finished record keeps the film's id: continue watching and the player find it by that.
        QCOMPARE(Records::text(record, QStringLiteral("id"), QString()), filmId);
        const QString filePath = record.value(QStringLiteral("filePath")).toString();
        QCOMPARE(QFileInfo(filePath).absolutePath(), QDir(StoragePermissionService::getDownloadDirectory()).absolutePath());
        const QString served = QUrl(record.value(QStringLiteral("url")).toString()).path();
        QVERIFY2(served.startsWith(QStringLiteral("/media/")), qPrintable(served));
        QFile original(m_serverDir.filePath(QStringLiteral("data") + served));
        QFile copy(filePath);
        QVERIFY2(original.open(QIODevice::ReadOnly), qPrintable(original.fileName()));
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(filePath));
        QVERIFY(original.size() > 0);
        QVERIFY(copy.readAll() == original.readAll());
        QVERIFY(!QFile::exists(filePath + QStringLiteral(".part")));
        // The finished download leaves the panel and, a moment later, the tab's "Downloading" list.
        QVERIFY(waitUntil([&] { return !panel->isVisible(); }, 10000));
        QVERIFY(waitUntil([&] { return downloads->property("active").toList().isEmpty(); }, 20000));
        QQuickItem *play = nullptr;
        QVERIFY(waitUntil([&] { return (play = find(QStringLiteral("play_%1").arg(index))) != nullptr && play->width() > 0; }));
        shoot(QStringLiteral("journey_downloads_tab"));

        // The backend goes away: its process ends and its port refuses.
        const quint16 port = QUrl(AppConfig::instance().backendUrl()).port();
        m_server.kill();
        QVERIFY(m_server.waitForFinished(30000));
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(!probe.waitForConnected(10000));
        QCOMPARE(probe.error(), QAbstractSocket::ConnectionRefusedError);
        // And no network at all.
        ConnectivityProbe::instance()->setLinkOverrideForTesting(false);
        run(ConnectivityService::instance()->initialize());
        QVERIFY(!ConnectivityService::instance()->isConnected());

        // Play from the card: the player opens the local file and plays it.
        QPointer<QQuickItem> playButton(play);
        // A click leaves the keyboard where it was: on the tab's first card, which holds the button.
        QPointer<QQuickItem> keyboardAt(m_window->activeFocusItem());
        QVERIFY(keyboardAt && keyboardAt->objectName().startsWith(QLatin1String("fileCard_")));
        const int firstBar = Messenger::instance()->history().isEmpty() ? 0 : Messenger::instance()->history().last().id + 1;
        click(play);
        QVERIFY(waitUntil([&] { return nav->currentScreen() == QStringLiteral("VideoPlayerPage"); }, 10000));
        QQuickItem *page = nullptr;
        QVERIFY(waitUntil([&] { return (page = find(QStringLiteral("videoPlayerPage"))) != nullptr; }));
        QObject *player = page->findChild<QObject *>(QStringLiteral("playerController"));
        QVERIFY(player);
        const QString videoUrl = player->property("videoUrl").toString();
        QCOMPARE(QUrl(videoUrl).scheme(), QStringLiteral("file"));
        QCOMPARE(QUrl(videoUrl).toLocalFile(), filePath);
        // The player saves the watch progress under the film's id.
        QCOMPARE(player->property("contentId").toString(), filmId);
        QVERIFY(waitUntil([&] {
            return player->property("duration").toDouble() > 0 && player->property("position").toDouble() >= 1.0;
        }, 60000));
        QVERIFY(player->property("playing").toBool());
        QVERIFY(!player->property("hasError").toBool());
        QVERIFY(!failureShownSince(firstBar));
        shoot(QStringLiteral("journey_player_from_disk"));

        // Back on the tab, the keyboard is where it was: starting the play did not rebuild the cards.
        QMetaObject::invokeMethod(player, "goBack");
        QVERIFY(waitUntil([&] { return nav->currentScreen() == QStringLiteral("MainNavigation"); }, 10000));
        QVERIFY(playButton);
        QVERIFY(keyboardAt);
        QVERIFY(waitUntil([&] { return keyboardAt->hasActiveFocus(); }));
        QVERIFY(!failureShownSince(firstBar));
    }
};

QTEST_MAIN(DownloadJourneyTest)
#include "tst_download_journey.moc"
