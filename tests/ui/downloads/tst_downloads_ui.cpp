// The Downloads tab in the real window, offline: the stored downloads drawn as cards (one file on
// disk, one that vanished, a damaged entry skipped) and the type chips and search narrowing them;
// the same by keyboard and as a screen reader reads it; a download under way in the tab and in
// the floating panel over every tab; the offline banner and the move to device storage behind its
// dialog.
#include "AppWindowSupport.h"
#include "KeyboardSupport.h"
#include "TestSupport.h"

#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/ConnectivityProbe.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/downloads/ActiveDownloadManager.h"
#include "core/services/downloads/DownloadManager.h"
#include "core/services/downloads/DownloaderService.h"
#include "core/utils/Records.h"

#include <QAccessible>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

class DownloadsUiTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QTemporaryDir m_files;

    QQuickItem *find(const QString &name) { return findItem(m_window->contentItem(), name); }
    QString focusedName() { return m_window->activeFocusItem() ? m_window->activeFocusItem()->objectName() : QString(); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window, k, modifiers);
        QTest::qWait(30);
    }
    // The keyboard comes to rest on the item named, marked by its ring; what is wrong otherwise.
    QString keyboardOn(const QString &name)
    {
        if (!waitUntil([&] { return focusedName() == name && focusProblem(m_window).isEmpty(); }, 10000))
            return QStringLiteral("the keyboard is on %1 (%2), not on %3")
                .arg(describeObject(m_window->activeFocusItem()), focusProblem(m_window), name);
        return QString();
    }
    static QString accessibleText(QQuickItem *item, QAccessible::Text which)
    {
        QAccessibleInterface *node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return node ? node->text(which) : QString();
    }
    // Opens the Downloads tab afresh (from Home) and waits for its list.
    QObject *reopenTab()
    {
        key(Qt::Key_1, Qt::ControlModifier);
        waitUntil([&] { return find(QStringLiteral("HomeScreen")) != nullptr; });
        key(Qt::Key_3, Qt::ControlModifier);
        QObject *c = nullptr;
        waitUntil([&] { return (c = controller()) && !c->property("loading").toBool(); }, 10000);
        return c;
    }
    void noUnnamedControls(const QString &root)
    {
        const AccessibleWalk walk = walkAccessibleTree(find(root));
        QVERIFY2(walk.unnamed.isEmpty(), qPrintable(QStringLiteral("no accessible name: ") + walk.unnamed.join(QStringLiteral(", "))));
        QVERIFY(walk.focusable > 5);
    }
    void shoot(const QString &name) { QVERIFY(saveScreenshot(m_window, QStringLiteral("downloads"), name)); }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        QVERIFY2(item && item->isVisible(), qPrintable(name));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    QObject *controller()
    {
        QQuickItem *screen = find(QStringLiteral("downloadsScreen"));
        return screen ? screen->findChild<QObject *>(QStringLiteral("downloadsController")) : nullptr;
    }
    // The card of the downloaded file shown at `index` (its play button sits in the card's row).
    QQuickItem *card(int index)
    {
        QQuickItem *play = find(QStringLiteral("play_%1").arg(index));
        return play && play->parentItem() ? play->parentItem()->parentItem() : nullptr;
    }
    // A real download of a movie from `silent`, which never answers: the engine's task keeps running.
    static QString startStalledDownload(const QTcpServer &silent, const QString &title, const QString &file)
    {
        AppConfig::instance().set(QStringLiteral("downloads.enabled"), QStringLiteral("true"));
        run(DownloaderService::downloadFile(QStringLiteral("http://127.0.0.1:%1/%2").arg(silent.serverPort()).arg(file),
                                            title, QStringLiteral("movie"), QString(), std::nullopt, std::nullopt,
                                            std::nullopt, {}));
        return DownloadTasks::instance()->allTasks().constLast().taskId;
    }
    static QByteArray md5Of(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5) : QByteArray();
    }
    static QString record(const QVariantMap &map)
    {
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        QAccessible::setActive(true); // as with a screen reader running
        // A name with an escape-like "%41" and a "#": the player must still get this very file.
        const QString kept = m_files.filePath(QStringLiteral("Amber Harbor 100%41 #1.mp4"));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes(3 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        file.write(bytes);
        file.close();
        PreferencesStore::instance().setStringList(
            QStringLiteral("downloads"),
            {record({{"title", "Amber Harbor"}, {"type", "movie"}, {"filePath", kept}, {"filename", "Amber Harbor 100%41 #1.mp4"},
                     {"downloadedAt", "2026-12-14T18:00:00.000000"}}),
             record({{"title", "Broken River S1E2"}, {"type", "episode"},
                     {"filePath", m_files.filePath(QStringLiteral("gone.mp4"))}, {"filename", "gone.mp4"},
                     {"downloadedAt", "2026-12-13T18:00:00.000000"}}),
             QStringLiteral("{not json")});
        m_window = loadAppWindow(m_engine);
        QVERIFY(m_window);
        Navigator::instance()->push(QStringLiteral("MainNavigation"), {}, QStringLiteral("none"));
        QVERIFY(waitUntil([&] { return find(QStringLiteral("HomeScreen")) != nullptr; }));
    }

    void tabListsStoredDownloads()
    {
        QTest::keyClick(m_window, Qt::Key_3, Qt::ControlModifier);
        QQuickItem *screen = nullptr;
        QVERIFY(waitUntil([&] { return (screen = find(QStringLiteral("downloadsScreen"))) != nullptr; }));
        QObject *controller = screen->findChild<QObject *>(QStringLiteral("downloadsController"));
        QVERIFY(controller);
        QVERIFY(waitUntil([&] { return !controller->property("loading").toBool(); }, 10000));
        // The damaged entry is skipped, the other two are listed; the vanished file is marked.
        QCOMPARE(controller->property("allCount").toInt(), 2);
        QCOMPARE(controller->property("shownCount").toInt(), 2);
        const QVariantList shown = controller->property("shown").toList();
        QStringList titles;
        for (const QVariant &v : shown)
            titles << v.toMap().value(QStringLiteral("title")).toString();
        QVERIFY(titles.contains(QStringLiteral("Amber Harbor")));
        QQuickItem *list = find(QStringLiteral("downloadsList"));
        QVERIFY(list && list->isVisible());
        QVERIFY(waitUntil([&] { return find(QStringLiteral("play_0")) != nullptr && find(QStringLiteral("play_1")) != nullptr; }));
        QVERIFY(find(QStringLiteral("play_0"))->width() > 0);
        // Only the card whose file is gone carries the missing-file badge.
        for (int i = 0; i < shown.size(); ++i) {
            QQuickItem *badge = findItem(card(i), QStringLiteral("missingBadge"));
            QVERIFY(badge);
            QCOMPARE(badge->isVisible(), shown.at(i).toMap().value(QStringLiteral("title")) == QStringLiteral("Broken River S1E2"));
        }
        QTest::qWait(300);
        shoot(QStringLiteral("downloads_list"));

        // Play on the card opens the player on the file; the record names no title id, so none is
        // handed on (the player would save the watch progress under an empty one).
        click(QStringLiteral("play_%1").arg(titles.indexOf(QStringLiteral("Amber Harbor"))));
        Navigator *nav = Navigator::instance();
        QVERIFY(waitUntil([&] { return nav->currentScreen() == QStringLiteral("VideoPlayerPage"); }));
        const QVariantMap props = nav->stack().last().props;
        QCOMPARE(QUrl(props.value(QStringLiteral("videoUrl")).toString()).toLocalFile(),
                 m_files.filePath(QStringLiteral("Amber Harbor 100%41 #1.mp4")));
        QVERIFY(Records::isAbsent(props.value(QStringLiteral("contentId"))));
        QVERIFY(waitForStackAtRest(m_window, 10000));
        nav->pop();
        QVERIFY(waitUntil([&] { return nav->currentScreen() == QStringLiteral("MainNavigation"); }));
        QVERIFY(waitForStackAtRest(m_window, 10000));

        // Narrowing by type to episodes leaves only the episode.
        controller->setProperty("typeFilter", QStringLiteral("Episodes"));
        QVERIFY(waitUntil([&] { return controller->property("shownCount").toInt() == 1; }));

        // A search with no match lists nothing; the "no downloads" state is only for an empty store.
        controller->setProperty("typeFilter", QStringLiteral("All"));
        controller->setProperty("searchText", QStringLiteral("zzqx"));
        QVERIFY(waitUntil([&] { return controller->property("shownCount").toInt() == 0; }));
        QVERIFY(!find(QStringLiteral("emptyState"))->isVisible());
        controller->setProperty("searchText", QString());
    }

    // By keys: the tab opens on its first file; Up/Down walk the cards and leave the list for the
    // chips, Right walks a card's buttons; Delete asks first (Escape keeps the file); Enter plays,
    // and Back from the player returns to the same card. Every control reads a name, a card its
    // title and what it is.
    void storedDownloadsByKeys()
    {
        QObject *c = reopenTab();
        QVERIFY(c);
        QCOMPARE(c->property("shownCount").toInt(), 2);
        REQUIRE(keyboardOn(QStringLiteral("fileCard_0")));
        QTest::qWait(300);
        shoot(QStringLiteral("downloads_keys_card"));
        noUnnamedControls(QStringLiteral("downloadsScreen"));
        const QVariantList shown = c->property("shown").toList();
        for (int i = 0; i < shown.size(); ++i) {
            const QVariantMap record = shown.at(i).toMap();
            QQuickItem *fileCard = find(QStringLiteral("fileCard_%1").arg(i));
            QCOMPARE(accessibleText(fileCard, QAccessible::Name), record.value(QStringLiteral("displayTitle")).toString());
            const QString description = accessibleText(fileCard, QAccessible::Description);
            QVERIFY2(description.startsWith(record.value(QStringLiteral("isMovie")).toBool() ? "Movie" : "Episode"), qPrintable(description));
            QCOMPARE(description.contains(QStringLiteral("File missing")), record.value(QStringLiteral("fileExists")) == false);
        }
        QCOMPARE(accessibleText(find(QStringLiteral("play_0")), QAccessible::Name), QStringLiteral("Play"));
        // The type filter reads as radio buttons, the current one checked.
        for (const QString chip : {QStringLiteral("All"), QStringLiteral("Movies"), QStringLiteral("Episodes")}) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(find(QStringLiteral("chip_") + chip));
            QCOMPARE(iface->role(), QAccessible::RadioButton);
            QCOMPARE(bool(iface->state().checked), chip == QLatin1String("All"));
        }

        key(Qt::Key_Down);
        REQUIRE(keyboardOn(QStringLiteral("fileCard_1")));
        key(Qt::Key_Up);
        REQUIRE(keyboardOn(QStringLiteral("fileCard_0")));
        key(Qt::Key_Up); // out of the list, to the chips above it
        QVERIFY2(focusedName().startsWith(QLatin1String("chip_")), qPrintable(focusedName()));
        REQUIRE(focusProblem(m_window));
        key(Qt::Key_Down);
        REQUIRE(keyboardOn(QStringLiteral("fileCard_0")));
        for (const char *button : {"play_0", "move_0", "delete_0"}) {
            key(Qt::Key_Right);
            REQUIRE(keyboardOn(QString::fromLatin1(button)));
        }
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        REQUIRE(keyboardOn(QStringLiteral("move_0")));

        // Delete on the card asks; Escape answers "Cancel" and nothing is deleted.
        key(Qt::Key_Down);
        REQUIRE(keyboardOn(QStringLiteral("fileCard_1")));
        key(Qt::Key_Delete);
        QVERIFY(waitUntil([] { return !Messenger::instance()->openDialogs().isEmpty(); }));
        QCOMPARE(Messenger::instance()->lastDialog()->title, QStringLiteral("Delete Download"));
        key(Qt::Key_Escape);
        QVERIFY(waitUntil([] { return Messenger::instance()->openDialogs().isEmpty(); }));
        QCOMPARE(c->property("allCount").toInt(), 2);
        REQUIRE(keyboardOn(QStringLiteral("fileCard_1")));

        // Enter on the file that is on disk plays it; Back comes back to its card.
        int onDisk = -1;
        for (int i = 0; i < shown.size(); ++i)
            if (shown.at(i).toMap().value(QStringLiteral("fileExists")).toBool())
                onDisk = i;
        QVERIFY(onDisk >= 0);
        if (onDisk == 0)
            key(Qt::Key_Up);
        const QString onDiskCard = QStringLiteral("fileCard_%1").arg(onDisk);
        REQUIRE(keyboardOn(onDiskCard));
        key(Qt::Key_Return);
        Navigator *nav = Navigator::instance();
        QVERIFY(waitUntil([&] { return nav->currentScreen() == QStringLiteral("VideoPlayerPage"); }));
        QVERIFY(waitForStackAtRest(m_window, 10000));
        QTest::qWait(300);
        key(Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return nav->currentScreen() == QStringLiteral("MainNavigation"); }));
        QVERIFY(waitForStackAtRest(m_window, 10000));
        REQUIRE(keyboardOn(onDiskCard));
    }

    // A download under way, as the downloader enters it in both registries: a card in the tab's
    // "Downloading" section and the floating panel, which the collapse button hides until the next
    // change and which leaves when the download is paused from it.
    void runningDownloadAndFloatingPanel()
    {
        DownloadProgress p;
        p.id = p.title = QStringLiteral("Night Market");
        p.type = QStringLiteral("movie");
        p.url = QStringLiteral("http://127.0.0.1/media/night.mp4");
        p.status = DownloadStatus::downloading;
        p.progress = 0.42;
        p.totalBytes = 1610612736;
        p.downloadedBytes = qint64(p.totalBytes * p.progress);
        p.startTime = QDateTime::currentDateTime().addSecs(-90).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000"));
        DownloadManager::instance()->put(p);
        ActiveDownload a;
        a.id = a.title = p.title;
        a.type = p.type;
        a.progress = p.progress;
        a.taskId = p.id;
        ActiveDownloadManager::instance()->put(a);

        QQuickItem *panel = find(QStringLiteral("floatingDownloadProgress"));
        QVERIFY(panel);
        QVERIFY(waitUntil([&] { return panel->isVisible() && panel->property("reveal").toReal() == 1.0; }));
        QCOMPARE(find(QStringLiteral("floatingDownloadsHeader"))->property("text").toString(), QStringLiteral("Downloads (1)"));
        QCOMPARE(find(QStringLiteral("downloadStatusText"))->property("text").toString(), QStringLiteral("42% \u2022 1.5 GB"));
        QVERIFY(find(QStringLiteral("downloadTimeRemaining"))->property("text").toString().startsWith("Time remaining: 2m"));
        QVERIFY(waitUntil([&] { return controller()->property("active").toList().size() == 1; }));
        QTest::qWait(300);
        shoot(QStringLiteral("downloads_running"));

        click(QStringLiteral("collapseDownloads"));
        QVERIFY(waitUntil([&] { return !panel->isVisible(); }));
        DownloadManager::instance()->updateProgress(p.id, 0.5, DownloadStatus::downloading, p.totalBytes / 2, p.totalBytes);
        QVERIFY(waitUntil([&] { return panel->isVisible(); }));

        QSignalSpy paused(DownloadManager::instance(), &DownloadManager::pauseRequested);
        QVERIFY(waitUntil([&] { return panel->property("reveal").toReal() == 1.0; }));
        click(QStringLiteral("pauseButton"));
        QCOMPARE(paused.size(), 1);
        QCOMPARE(DownloadManager::instance()->get(p.id)->status, DownloadStatus::paused);
        QVERIFY(waitUntil([&] { return !panel->isVisible(); }));
        ActiveDownloadManager::instance()->clear();
        DownloadManager::instance()->clearForTests();
    }

    // Pause and Resume pressed 20 times on a download's card in the tab while its progress moves
    // four times a second: every press lands (the card is updated in place, never rebuilt under
    // the pointer), and the engine's task follows each one.
    void pressesLandDuringProgress()
    {
        QTcpServer silent; // takes the request and never answers: the task stays running
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString id = startStalledDownload(silent, QStringLiteral("Steady Stream"), QStringLiteral("slow.mp4"));
        auto status = [&] { return DownloadTasks::instance()->taskForId(id)->status; };
        QCOMPARE(status(), DownloadTasks::Status::running);
        double fraction = 0.0;
        QTimer stream; // what the engine's progress events do to the registries
        stream.setInterval(250);
        connect(&stream, &QTimer::timeout, this, [&] {
            fraction += 0.001;
            ActiveDownloadManager::instance()->updateProgress(id, fraction);
            DownloadManager::instance()->updateProgress(id, fraction, DownloadManager::instance()->get(id)->status,
                                                        qint64(fraction * 1e9), qint64(1e9));
        });
        stream.start();
        QRandomGenerator rng(3);
        for (int press = 0; press < 20; ++press) {
            QQuickItem *button = nullptr;
            QVERIFY(waitUntil([&] { return (button = find(QStringLiteral("toggleButton"))) && button->isVisible(); }));
            const QPoint at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
            const auto before = status();
            QTest::mousePress(m_window, Qt::LeftButton, {}, at);
            QTest::qWait(int(rng.bounded(150, 400))); // held across at least one progress event
            QTest::mouseRelease(m_window, Qt::LeftButton, {}, at);
            const auto expected = before == DownloadTasks::Status::running ? DownloadTasks::Status::paused
                                                                            : DownloadTasks::Status::running;
            QVERIFY2(waitUntil([&] { return status() == expected; }, 2000), qPrintable(QString::number(press)));
        }
        stream.stop();
        QVERIFY(run(DownloaderService::cancelDownload(id)));
        AppConfig::instance().set(QStringLiteral("downloads.enabled"), QStringLiteral("false"));
        ActiveDownloadManager::instance()->clear();
        DownloadManager::instance()->clearForTests();
    }

    // A download under way by keys: above the files, its card reads its title and state; Space
    // pauses and resumes it, Right reaches its buttons, Delete cancels it, and the keyboard stays on
    // a shown card when the cancelled one leaves. The floating panel's buttons are named too.
    void activeDownloadByKeys()
    {
        QTcpServer silent; // takes the request and never answers: the task stays running
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString id = startStalledDownload(silent, QStringLiteral("Quiet Signal"), QStringLiteral("quiet.mp4"));
        auto status = [&] { return DownloadTasks::instance()->taskForId(id)->status; };
        QVERIFY(reopenTab());
        REQUIRE(keyboardOn(QStringLiteral("fileCard_0")));
        key(Qt::Key_Up);
        REQUIRE(keyboardOn(QStringLiteral("activeCard_0")));
        QQuickItem *activeCard = find(QStringLiteral("activeCard_0"));
        QCOMPARE(accessibleText(activeCard, QAccessible::Name), QStringLiteral("Quiet Signal"));
        QCOMPARE(accessibleText(activeCard, QAccessible::Description), QStringLiteral("Movie, Downloading... 0%"));
        noUnnamedControls(QStringLiteral("MainNavigation")); // the tab and the floating panel over it

        key(Qt::Key_Space);
        QVERIFY(waitUntil([&] { return status() == DownloadTasks::Status::paused; }));
        QVERIFY(waitUntil([&] { return accessibleText(activeCard, QAccessible::Description) == QLatin1String("Movie, Paused at 0%"); }));
        key(Qt::Key_Right);
        REQUIRE(keyboardOn(QStringLiteral("toggleButton")));
        QCOMPARE(accessibleText(find(QStringLiteral("toggleButton")), QAccessible::Name), QStringLiteral("Resume"));
        key(Qt::Key_Return);
        QVERIFY(waitUntil([&] { return status() == DownloadTasks::Status::running; }));
        QVERIFY(waitUntil([&] { return accessibleText(find(QStringLiteral("toggleButton")), QAccessible::Name) == QLatin1String("Pause"); }));
        key(Qt::Key_Right);
        REQUIRE(keyboardOn(QStringLiteral("cancelActiveButton")));
        QTest::qWait(300);
        shoot(QStringLiteral("downloads_keys_active"));
        key(Qt::Key_Down); // back to the files
        REQUIRE(keyboardOn(QStringLiteral("fileCard_0")));
        // The floating panel over the tab: Tab goes on from the last card's buttons to its own.
        key(Qt::Key_Down);
        REQUIRE(keyboardOn(QStringLiteral("fileCard_1")));
        for (const char *control : {"play_1", "move_1", "delete_1", "collapseDownloads", "pauseButton", "cancelButton"}) {
            key(Qt::Key_Tab);
            REQUIRE(keyboardOn(QString::fromLatin1(control)));
        }
        QVERIFY(find(QStringLiteral("floatingDownloadProgress"))->isAncestorOf(m_window->activeFocusItem()));
        for (const char *control : {"pauseButton", "collapseDownloads", "delete_1", "move_1", "play_1", "fileCard_1"}) {
            key(Qt::Key_Backtab, Qt::ShiftModifier);
            REQUIRE(keyboardOn(QString::fromLatin1(control)));
        }
        key(Qt::Key_Up);
        key(Qt::Key_Up);
        REQUIRE(keyboardOn(QStringLiteral("activeCard_0")));

        key(Qt::Key_Delete);
        QVERIFY(waitUntil([&] { return !DownloadTasks::instance()->taskForId(id) || status() == DownloadTasks::Status::canceled; }));
        QVERIFY(waitUntil([&] { return !find(QStringLiteral("activeCard_0")); }));
        waitUntil([&] { return focusProblem(m_window).isEmpty(); });
        REQUIRE(focusProblem(m_window));
        AppConfig::instance().set(QStringLiteral("downloads.enabled"), QStringLiteral("false"));
        ActiveDownloadManager::instance()->clear();
        DownloadManager::instance()->clearForTests();
    }

    // A failed download keeps its card, with its error, "Retry" and "Discard" in place of pause.
    void failedDownloadOffersRetryAndDiscard()
    {
        ActiveDownload a{.id = "broken", .title = "Broken Reel", .type = "movie", .progress = 0.37};
        a.taskId = a.id;
        ActiveDownloadManager::instance()->put(a);
        ActiveDownloadManager::instance()->failDownload(a.id, QStringLiteral("HTTP error 500"));
        QVERIFY(waitUntil([&] { return find(QStringLiteral("retryButton")) && find(QStringLiteral("retryButton"))->isVisible(); }));
        QVERIFY(find(QStringLiteral("discardButton"))->isVisible());
        QVERIFY(!find(QStringLiteral("toggleButton")));
        QCOMPARE(find(QStringLiteral("activeStatus"))->property("text").toString(), QStringLiteral("Error: HTTP error 500"));
        QTest::qWait(300);
        shoot(QStringLiteral("downloads_failed"));
        ActiveDownloadManager::instance()->clear();
    }

    // Offline, a red bar with "Retry" tops the list; moving a file shows a dialog that stays up
    // while the copy runs, then the list reloads with the file in device storage: the same bytes
    // there, none left in the old place.
    void offlineBannerAndMove()
    {
        ConnectivityProbe::instance()->setLinkOverrideForTesting(false);
        run(ConnectivityService::instance()->initialize());
        QVERIFY(waitUntil([&] { return find(QStringLiteral("connectivityBanner"))->isVisible(); }));
        QCOMPARE(find(QStringLiteral("connectivityText"))->property("text").toString(), QStringLiteral("No internet connection"));
        QVERIFY(find(QStringLiteral("connectivityRetry"))->isVisible());
        shoot(QStringLiteral("downloads_offline"));

        QObject *c = controller();
        const QVariantList shown = c->property("shown").toList();
        int index = -1;
        for (int i = 0; i < shown.size(); ++i)
            if (shown.at(i).toMap().value("title") == QStringLiteral("Amber Harbor"))
                index = i;
        QVERIFY(index >= 0);
        const QString from = shown.at(index).toMap().value(QStringLiteral("filePath")).toString();
        const QByteArray bytes = md5Of(from);
        QVERIFY(!bytes.isEmpty());
        QObject *dialog = find(QStringLiteral("downloadsScreen"))->findChild<QObject *>(QStringLiteral("movingDialog"));
        QVERIFY(dialog);
        QMetaObject::invokeMethod(c, "move", Q_ARG(int, index));
        QVERIFY(c->property("moving").toBool());
        QVERIFY(dialog->property("visible").toBool());
        QCOMPARE(dialog->property("closePolicy").toInt(), 0); // no way to dismiss it
        QVERIFY(waitUntil([&] { return !c->property("moving").toBool(); }, 10000));
        QVERIFY(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        QVERIFY(Messenger::instance()->lastSnackBar()->text.startsWith("File moved to device storage successfully!"));
        QString to;
        QVERIFY(waitUntil([&] {
            for (const QVariant &v : c->property("shown").toList())
                if (v.toMap().value("title") == QStringLiteral("Amber Harbor")) {
                    to = v.toMap().value("filePath").toString();
                    return v.toMap().value("movedToDeviceStorage").toBool();
                }
            return false;
        }));
        QVERIFY2(to != from, qPrintable(to));
        QCOMPARE(md5Of(to), bytes);
        QVERIFY(!QFile::exists(from));
        QVERIFY(waitUntil([&] { return find(QStringLiteral("storageBadge")) && find(QStringLiteral("storageBadge"))->isVisible(); }));
        shoot(QStringLiteral("downloads_moved"));
    }

    // With nothing stored the tab opens on Refresh (its empty state has no button of its own); with
    // only a download under way, on that download's card.
    void opensOnItsFirstUsefulControl()
    {
        PreferencesStore::instance().setStringList(QStringLiteral("downloads"), {});
        QObject *c = reopenTab();
        QVERIFY(c);
        QCOMPARE(c->property("allCount").toInt(), 0);
        QVERIFY(find(QStringLiteral("emptyState"))->isVisible());
        REQUIRE(keyboardOn(QStringLiteral("refreshButton")));
        QCOMPARE(accessibleText(find(QStringLiteral("refreshButton")), QAccessible::Name), QStringLiteral("Refresh"));
        // A screen reader presses it through its press action: the list loads again.
        QSignalSpy reloads(c, SIGNAL(changed()));
        QAccessible::queryAccessibleInterface(find(QStringLiteral("refreshButton")))->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QVERIFY(waitUntil([&] { return !reloads.isEmpty(); }));

        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString id = startStalledDownload(silent, QStringLiteral("Slow Tide"), QStringLiteral("tide.mp4"));
        QVERIFY(reopenTab());
        REQUIRE(keyboardOn(QStringLiteral("activeCard_0")));
        QCOMPARE(accessibleText(find(QStringLiteral("activeCard_0")), QAccessible::Name), QStringLiteral("Slow Tide"));
        QVERIFY(run(DownloaderService::cancelDownload(id)));
        AppConfig::instance().set(QStringLiteral("downloads.enabled"), QStringLiteral("false"));
        DownloadManager::instance()->clearForTests();
        ActiveDownloadManager::instance()->clear();
    }
};

QTEST_MAIN(DownloadsUiTest)
#include "tst_downloads_ui.moc"
