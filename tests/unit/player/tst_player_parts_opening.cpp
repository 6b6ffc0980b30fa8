/*
 * Runs one video opening after another through a real playback engine and a local media server,
 * and checks what the opening reports: its error text, the opened URL, the start position and the
 * signals it emits. The setup starts the server, loads the settings the server wrote and makes a
 * short clip, and later tests rely on all three. Each test builds its opening through one helper,
 * starts it as a detached coroutine and then waits for playback or an error. The current player
 * and the flag that holds errors back are members, because the opening's hooks reach them through
 * the test object.
 */
#include "TestSupport.h"

#include "DevServer.h"
#include "core/navigation/Messenger.h"
#include "core/platform/AppConfig.h"
#include "core/utils/Coro.h"
#include "player/MpvPlayer.h"
#include "player/PlaybackEngine.h"
#include "player/PlaybackOpening.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace TestSupport;
using navri::dev::DevServer;

// The opening of a video without a page: a real engine against the stand-in's media host, which
// asks for its credentials, and its open folder.
class PlayerOpeningTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevServer m_server;
    QString m_mediaUrl; // on the media host
    // The player is deleted in cleanup(), and QPointer turns null by itself then, so a later
    // cleanup() finds nothing to dispose of when its test made no player.
    QPointer<MpvPlayer> m_player;
    // Read by the errorsHeld hook each time it is called, so a test can switch it while an opening
    // is alive. The test that sets it also puts it back, since cleanup() does not.
    bool m_held = false;

    // The surface wait and the seek delay are zero so that tests do not sit through them, while
    // the probe keeps 5 s for a real request. With engineStarts false the hook returns null, which
    // is how an engine that fails to start looks to the opening.
    std::unique_ptr<PlaybackOpening> opening(bool engineStarts = true)
    {
        auto part = std::make_unique<PlaybackOpening>();
        part->setDelays({.surfaceWaitMs = 0, .probeTimeoutMs = 5000, .startSeekDelayMs = 0});
        part->setHooks({.createPlayer = [this, engineStarts]() -> MpvPlayer * {
                            if (!engineStarts)
                                return nullptr;
                            MpvPlayer::Options options;
                            options.extraOptions = {{"vo", "null"}}; // no surface to draw on here
                            // The test object is the parent, so the player outlives the opening, a
                            // local of the test function. It is still there for cleanup() to
                            // dispose of.
                            m_player = new MpvPlayer(options, this);
                            return m_player;
                        },
                        .errorsHeld = [this] { return m_held; }});
        return part;
    }
    // Returns true for either outcome, so the caller has to check which one came. The 15 s limit
    // leaves room for the full 5 s probe timeout and the loading after it.
    static bool settled(const PlaybackOpening &part, const QSignalSpy &playing)
    {
        return waitUntil([&] { return part.hasError() || playing.count() > 0; }, 15000);
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        PlaybackEngine::initialize();
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        NAVRI_REQUIRE(!ffmpeg.isEmpty(), QStringLiteral("ffmpeg is needed to make the test video"));
        QString error;
        QVERIFY2(m_server.start({m_dir.path(), 0, QString()}, &error), qPrintable(error));
        // The settings file comes from the running server, so the order is start, write, load. The
        // media address and the password used later depend on it.
        QVERIFY(m_server.writeAppConfig(m_dir.filePath("navri.ini")));
        QVERIFY2(AppConfig::instance().loadFile(m_dir.filePath("navri.ini"), &error), qPrintable(error));
        QDir(m_dir.path()).mkpath("media/test");
        // The blank in the name is deliberate test data: the URL below has to carry it as %20 and
        // still find the file.
        const QString clip = m_dir.filePath("media/test/two seconds.mp4");
        QProcess make;
        // The clip lasts 4 s at 10 frames a second, whatever its name says. The start position of
        // 2 s used below therefore lies inside it with playable video left.
        make.start(ffmpeg, {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=10",
                            "-t", "4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip});
        QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);
        // QFile::copy makes no directories, so public/ has to exist by now, while media/test is
        // made above. The same clip under both paths means that only the access rules differ
        // between the rows.
        QVERIFY(QFile::copy(clip, m_dir.filePath("public/open.mp4")));
        m_mediaUrl = m_server.baseUrl() + "/media/test/two%20seconds.mp4";
    }
    void cleanup()
    {
        if (m_player) {
            m_player->dispose();
            delete m_player;
        }
        // One row sets a wrong password in the shared settings. Without this line each later test
        // would fail its probe.
        AppConfig::instance().set("media.password", m_server.mediaPassword());
    }

    // The media host's address is probed with its credentials and opened with them in the URL;
    // a failed probe opens nothing; the same file under another host name goes out without
    // credentials, which the host refuses; an open folder elsewhere plays as given. A start
    // position seeks there first and says so.
    void openingRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("password");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("mediaRequests"); // -1: not counted
        // Both names reach the same server on this machine, but the host text differs, and that is
        // what decides whether credentials are sent.
        const QString elsewhere = QString(m_server.baseUrl()).replace("127.0.0.1", "localhost");
        QTest::newRow("media host") << m_mediaUrl << "" << qint64(2) << "" << -1;
        // The single counted request is the probe itself; a second one would mean that the engine
        // had tried to open the video after the refusal.
        QTest::newRow("media host, probe refused")
            << m_mediaUrl << "wrong" << qint64(0)
            << "Unable to access video. The server may be temporarily unavailable or authentication failed. Please try again later."
            << 1;
        QTest::newRow("media file under another host name")
            << elsewhere + "/media/test/two%20seconds.mp4" << "" << qint64(0)
            << "Access denied. Authentication failed. Please contact support." << -1;
        QTest::newRow("open folder elsewhere") << elsewhere + "/public/open.mp4" << "" << qint64(0) << "" << 0;
        QTest::newRow("missing file elsewhere")
            << elsewhere + "/public/none.mp4" << "" << qint64(0)
            << "Video not available. The content may have been moved or removed." << 0;
    }
    void openingRules()
    {
        QFETCH(QString, url);
        QFETCH(QString, password);
        QFETCH(qint64, start);
        QFETCH(QString, message);
        QFETCH(int, mediaRequests);
        if (!password.isEmpty())
            AppConfig::instance().set("media.password", password);
        m_server.resetRequestCounts();
        auto part = opening();
        // The spies are attached before open() is called, since a signal emitted earlier would be
        // missed.
        QSignalSpy playing(part.get(), &PlaybackOpening::startedPlaying);
        QSignalSpy seeked(part.get(), &PlaybackOpening::seekedToStart);
        QSignalSpy notes(Messenger::instance(), &Messenger::snackBarRequested);
        Coro::detach(part->open(url, start), "test opening");
        // Checked before the event loop runs again, so open() has to mark itself as begun and
        // initialising before it first suspends.
        QVERIFY(part->begun() && part->initialising());
        QVERIFY(settled(*part, playing));
        QCOMPARE(part->errorMessage(), message);
        QCOMPARE(part->hasError(), !message.isEmpty());
        QVERIFY(!part->initialising());
        if (mediaRequests >= 0)
            QCOMPARE(m_server.requestCount("/media/"), mediaRequests);
        if (message.isEmpty()) {
            const bool mediaHost = url.startsWith(m_server.baseUrl());
            QCOMPARE(QUrl(part->openedUrl()).userName(), mediaHost ? m_server.mediaUser() : QString());
            QCOMPARE(QUrl(part->openedUrl()).password(), mediaHost ? m_server.mediaPassword() : QString());
            QVERIFY(part->openedHeaders().isEmpty());
        }
        QCOMPARE(seeked.count(), start > 0 ? 1 : 0);
        if (start > 0) {
            QCOMPARE(seeked.at(0).at(0).toLongLong(), start);
            QCOMPARE(notes.count(), 1);
            QCOMPARE(notes.at(0).at(1).toString(), QStringLiteral("Resumed from 00:02"));
        }
    }

    // What the engine reports once the video plays becomes words, unless errors are held (the
    // page paused while its window was away); an engine that does not start says so.
    void engineErrors()
    {
        auto part = opening();
        QSignalSpy playing(part.get(), &PlaybackOpening::startedPlaying);
        Coro::detach(part->open(m_mediaUrl, std::nullopt), "test opening");
        QVERIFY(settled(*part, playing) && !part->hasError());
        // Created only after playback has started, so the count of 1 below covers just the two
        // errors emitted here. The held one adds nothing, then or once the hold is lifted.
        QSignalSpy failed(part.get(), &PlaybackOpening::failed);
        m_held = true;
        // Emitting the player's own signal by hand feeds the opening an engine error without
        // needing a real network failure.
        emit m_player->errorOccurred("tcp: Connection reset by peer");
        QVERIFY(!part->hasError());
        m_held = false;
        emit m_player->errorOccurred("tcp: Connection reset by peer");
        QCOMPARE(part->errorMessage(),
                 "Network connection issue. The video server may be unreachable. Please check your internet and try again.");
        QCOMPARE(failed.count(), 1);

        auto noEngine = opening(false);
        Coro::detach(noEngine->open(m_mediaUrl, std::nullopt), "test opening");
        QTRY_VERIFY(noEngine->hasError());
        QCOMPARE(noEngine->errorMessage(), "Unable to play video. Please check your connection and try again.");
    }

    // Stopped (the page closed) while the probe is out: nothing opens and no error shows.
    void stoppedWhileOpening()
    {
        auto part = opening();
        // The 300 ms delay keeps the probe unanswered long enough for stop() to come in between.
        // The 600 ms wait below then runs past the answer, so anything it wrongly triggered would
        // show.
        m_server.addFault("/media/", DevServer::FaultRule{.delayMs = 300});
        m_server.resetRequestCounts();
        Coro::detach(part->open(m_mediaUrl, std::nullopt), "test opening");
        // Stopping before the request has reached the server would test a different case, in which
        // no probe is out.
        QVERIFY(waitUntil([&] { return m_server.requestCount("/media/") == 1; }));
        part->stop();
        QTest::qWait(600);
        // The opening ended with neither playback nor an error, so it still counts as
        // initialising.
        QVERIFY(!part->hasError() && part->initialising());
        QCOMPARE(m_server.requestCount("/media/"), 1);
        // This dereferences m_player, so the opening must have created its player before the probe
        // was answered. A stopped opening has to ignore what that player reports.
        emit m_player->errorOccurred("tcp: Connection reset by peer");
        QVERIFY(!part->hasError());
    }
};

// Runs with a QCoreApplication and so needs no display, which fits the null video output chosen in
// opening().
QTEST_GUILESS_MAIN(PlayerOpeningTest)
#include "tst_player_parts_opening.moc"
