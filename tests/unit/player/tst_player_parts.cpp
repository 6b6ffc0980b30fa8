#include "TestSupport.h"

#include "core/services/device/ConnectivityService.h"
#include "player/ConnectivityPause.h"
#include "player/FocusPause.h"
#include "player/ProgressSaver.h"
#include "player/TrackMenu.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <stdexcept>

using namespace TestSupport;
using Track = MpvPlayer::Track;

namespace {

// Opens a write held by the fake writer.
class Gate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

// The fake backend a saver writes to: what it was given, whether it fails, and whether a write
// waits for the gate.
struct FakeBackend
{
    QList<ProgressSaver::Snapshot> written;
    bool fail = false;
    Gate *gate = nullptr;
};
FakeBackend *backend = nullptr;

QCoro::Task<> fakeWrite(ProgressSaver::Snapshot s)
{
    if (backend->gate)
        co_await qCoro(backend->gate, &Gate::opened);
    if (backend->fail)
        throw std::runtime_error("backend down");
    backend->written << s;
}

// A stand-in for the player the pausing parts work on: whether it plays, and how often it was
// paused, played, saved and opened.
struct StandIn
{
    bool playing = true;
    int pauses = 0, plays = 0, saves = 0, opens = 0;
    PlayerHooks hooks()
    {
        return {.playing = [this] { return playing; },
                .pause = [this] { playing = false, ++pauses; },
                .play = [this] { playing = true, ++plays; }};
    }
};

QVariantList entry(int id, const QString &label, bool selected)
{
    return {QVariantMap{{"id", id}, {"label", label}, {"selected", selected}}};
}

} // namespace

class PlayerPartsTest : public QObject
{
    Q_OBJECT

    FakeBackend m_backend;
    ProgressSaver::Source m_source;

    std::unique_ptr<ProgressSaver> saver()
    {
        m_backend = {};
        backend = &m_backend;
        m_source = {"user-1", "m1", "movie", QVariantMap{{"title", "First"}}, 0, 100};
        auto s = std::make_unique<ProgressSaver>();
        s->setSource([this] { return m_source; });
        s->setWriter(&fakeWrite);
        return s;
    }
    QList<qint64> writtenPositions() const
    {
        QList<qint64> out;
        for (const auto &s : m_backend.written)
            out << s.position;
        return out;
    }

private slots:
    // The saver without a page: the 10-s and 5-s rules, nothing for a signed-out user or a
    // title without an id, a failed write that is not counted as saved (the next save tries
    // again), and the full length once the video was left for the next episode.
    void progressSaverRules()
    {
        auto s = saver();
        QSignalSpy saved(s.get(), &ProgressSaver::saved);
        for (double position : {5.0, 12.0, 14.0, 17.0})
            m_source.position = position, run(s->save());
        QCOMPARE(writtenPositions(), (QList<qint64>{12, 17}));
        QCOMPARE(saved.count(), 2);
        QCOMPARE(s->lastSavedPosition(), 17);

        m_source.position = 40;
        m_source.userId.clear();
        run(s->save());
        m_source.userId = "user-1";
        m_source.contentId = QVariant();
        run(s->save());
        QCOMPARE(writtenPositions().size(), 2);
        m_source.contentId = "m1";

        m_backend.fail = true;
        run(s->save());
        QCOMPARE(saved.count(), 2);
        QCOMPARE(s->lastSavedPosition(), 17);
        m_backend.fail = false;
        run(s->save());
        QCOMPARE(writtenPositions(), (QList<qint64>{12, 17, 40}));

        s->setFinished(true);
        m_source.position = 41; // within 5 s, but leaving counts as watched to the end
        run(s->save());
        run(s->save());
        QCOMPARE(writtenPositions(), (QList<qint64>{12, 17, 40, 100}));
        QCOMPARE(m_backend.written.last().duration, 100);
        s->setFinished(false);
        m_source.position = 60;
        run(s->save());
        QCOMPARE(writtenPositions().last(), 60);

        // Without a known length the entry is written as an hour long.
        m_source.duration = 0;
        m_source.position = 70;
        run(s->save());
        QCOMPARE(m_backend.written.last().duration, 3600);
    }

    // The position saved is where playback is when the write lands, so the next save keeps its
    // 5-s distance from that; a saver gone meanwhile records nothing.
    void progressSaverDuringAWrite()
    {
        auto s = saver();
        Gate gate;
        m_backend.gate = &gate;
        m_source.position = 20;
        auto pending = s->save();
        m_source.position = 23;
        emit gate.opened();
        run(std::move(pending));
        QCOMPARE(writtenPositions(), (QList<qint64>{20}));
        QCOMPARE(s->lastSavedPosition(), 23);
        m_backend.gate = nullptr;
        m_source.position = 26;
        run(s->save());
        QCOMPARE(writtenPositions().size(), 1);

        m_backend.gate = &gate;
        m_source.position = 40;
        pending = s->save();
        s.reset();
        emit gate.opened();
        run(std::move(pending));
        QCOMPARE(writtenPositions(), (QList<qint64>{20, 40}));
    }

    void progressSaverPeriodic()
    {
        auto s = saver();
        m_source.position = 30;
        s->startPeriodic(10);
        QVERIFY(waitUntil([this] { return !m_backend.written.isEmpty(); }));
        s->stop();
        QVERIFY(!s->periodic());
    }

    // The focus pause against a stand-in player: the first state is only recorded; hidden pauses
    // and saves at once and front again plays after the resume delay; a brief inactive spell does
    // not pause, a long one does; what the user paused stays paused; closing cancels what is due.
    void focusPause()
    {
        StandIn p;
        auto pause = std::make_unique<FocusPause>();
        pause->setDelays(50, 10);
        pause->setHooks({.player = p.hooks(), .save = [&p] { ++p.saves; }});
        pause->handle("hidden");
        QCOMPARE(p.pauses, 0);

        pause->handle("hidden");
        QVERIFY(pause->paused());
        QCOMPARE(p.pauses, 1);
        QCOMPARE(p.saves, 1);
        pause->handle("resumed");
        QVERIFY(waitUntil([&p] { return p.playing; }));
        QVERIFY(!pause->paused());

        pause->handle("inactive");
        pause->handle("resumed");
        QTest::qWait(150);
        QCOMPARE(p.pauses, 1);
        pause->handle("inactive");
        QVERIFY(waitUntil([&p] { return !p.playing; }));
        QCOMPARE(p.saves, 2);
        pause->handle("resumed");
        QVERIFY(waitUntil([&p] { return p.playing; }));

        p.playing = false; // paused by the user
        pause->handle("hidden");
        pause->handle("resumed");
        QTest::qWait(50);
        QCOMPARE(p.plays, 2);

        pause->handle("detached"); // saved even when paused
        QCOMPARE(p.saves, 3);

        p.playing = true;
        pause->handle("inactive");
        pause->stop();
        pause->handle("hidden");
        QTest::qWait(150);
        QCOMPARE(p.pauses, 2);
    }

    // The connectivity pause against a stand-in player, fed by the connectivity service's own
    // signal: a page started offline waits with the banner up and opens once on the return; a
    // loss pauses what plays and shows the banner; the return hides it and plays again after the
    // resume delay with the "back" banner, which hides after its time; what was not playing stays
    // paused; a loss again before the resume delay keeps it paused until the next return.
    void connectivityPause()
    {
        StandIn p;
        p.playing = false;
        auto *service = ConnectivityService::instance();
        auto pause = std::make_unique<ConnectivityPause>();
        pause->setDelays({.resumeMs = 30, .bannerMs = 60});
        pause->setHooks({.player = p.hooks(), .open = [&p] { ++p.opens; }});
        QVERIFY(!service->isConnected());
        pause->start(false);
        QCOMPARE(p.opens, 0);
        QVERIFY(pause->bannerVisible() && !pause->bannerSuccess());
        emit service->statusChanged(ConnectivityStatus::checking);
        QVERIFY(pause->bannerVisible());
        emit service->statusChanged(ConnectivityStatus::connected);
        QCOMPARE(p.opens, 1);
        QVERIFY(!pause->bannerVisible());

        p.playing = true;
        emit service->statusChanged(ConnectivityStatus::disconnected);
        QVERIFY(!p.playing && pause->paused());
        QVERIFY(pause->bannerVisible() && !pause->bannerSuccess());
        emit service->statusChanged(ConnectivityStatus::connected);
        QVERIFY(!pause->bannerVisible() && !p.playing);
        QVERIFY(waitUntil([&] { return p.playing; }));
        QVERIFY(pause->bannerVisible() && pause->bannerSuccess() && !pause->paused());
        QVERIFY(waitUntil([&] { return !pause->bannerVisible(); }));
        QCOMPARE(p.opens, 1); // opened once only

        // Lost again within the resume delay: no "back" banner, and it plays on the next return.
        p.playing = true;
        emit service->statusChanged(ConnectivityStatus::disconnected);
        emit service->statusChanged(ConnectivityStatus::connected);
        emit service->statusChanged(ConnectivityStatus::disconnected);
        QTest::qWait(80);
        QVERIFY(!p.playing && pause->bannerVisible() && !pause->bannerSuccess());
        emit service->statusChanged(ConnectivityStatus::connected);
        QVERIFY(waitUntil([&] { return p.playing; }));
        QCOMPARE(p.plays, 2);

        // Paused by the user: the return does not play it.
        p.playing = false;
        pause->handle("disconnected");
        pause->handle("connected");
        QTest::qWait(80);
        QCOMPARE(p.plays, 2);

        // Closing cancels the resume under way and lets the service go.
        p.playing = true;
        pause->handle("disconnected");
        pause->handle("connected");
        pause->stop();
        emit service->statusChanged(ConnectivityStatus::disconnected);
        QTest::qWait(80);
        QCOMPARE(p.plays, 2);
        QVERIFY(!pause->bannerVisible());
    }

    // A file on this machine opens at once while offline, and losses neither pause it nor show
    // the banner.
    void connectivityPauseLocalFile()
    {
        StandIn p;
        ConnectivityPause pause;
        pause.setHooks({.player = p.hooks(), .open = [&p] { ++p.opens; }});
        pause.start(true);
        QCOMPARE(p.opens, 1);
        emit ConnectivityService::instance()->statusChanged(ConnectivityStatus::disconnected);
        QVERIFY(p.playing && !pause.bannerVisible() && !pause.paused());
    }

    // Menu entries from a track list: only the type asked for (ids repeat across types), the
    // chosen one marked, "Off" first among the subtitles and marked while they are hidden.
    void trackMenuEntries_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QVariantList>("entries");
        const QString english = "English · AAC";
        const QString commentary = "Commentary · English · AAC";
        const QString french = "French · SRT";
        const QString forced = "Forced · SRT";
        QTest::newRow("audio") << true << 2 << true << (entry(1, english, false) + entry(2, commentary, true));
        QTest::newRow("audio, none chosen") << true << 0 << true << (entry(1, english, false) + entry(2, commentary, false));
        QTest::newRow("subtitle")
            << false << 2 << true << (entry(0, "Off", false) + entry(1, french, false) + entry(2, forced, true));
        QTest::newRow("subtitles hidden")
            << false << 2 << false << (entry(0, "Off", true) + entry(1, french, false) + entry(2, forced, false));
        QTest::newRow("subtitles off")
            << false << 0 << true << (entry(0, "Off", true) + entry(1, french, false) + entry(2, forced, false));
    }
    void trackMenuEntries()
    {
        QFETCH(bool, audio);
        QFETCH(int, selected);
        QFETCH(bool, visible);
        QFETCH(QVariantList, entries);
        const QList<Track> tracks = {
            {.id = 1, .type = "audio", .language = "eng", .codec = "aac"},
            {.id = 2, .type = "audio", .title = "Commentary", .language = "en", .codec = "aac"},
            {.id = 1, .type = "sub", .language = "fre", .codec = "subrip"},
            {.id = 2, .type = "sub", .title = "Forced", .codec = "subrip"},
            {.id = 1, .type = "video", .codec = "h264"},
        };
        QCOMPARE(audio ? TrackMenu::audioEntries(tracks, selected) : TrackMenu::subtitleEntries(tracks, selected, visible),
                 entries);
    }

    // Without a player (none yet, or the page closed) the menu is empty, the speed is 1× and
    // nothing the user does counts as a change.
    void trackMenuWithoutPlayer()
    {
        TrackMenu menu;
        QSignalSpy used(&menu, &TrackMenu::used);
        menu.chooseAudioTrack(1);
        menu.chooseSubtitleTrack(1);
        menu.cycleAudioTrack();
        menu.cycleSubtitleTrack();
        menu.toggleSubtitles();
        menu.stepSpeed(1);
        menu.resetSpeed();
        QCOMPARE(used.count(), 0);
        QVERIFY(menu.audioTracks().isEmpty() && menu.subtitleTracks().isEmpty());
        QCOMPARE(menu.speed(), 1.0);
        QCOMPARE(menu.speedText(), QString());
        QCOMPARE(menu.speedOptions().size(), TrackMenu::speedSteps().size());
    }
};

QTEST_GUILESS_MAIN(PlayerPartsTest)
#include "tst_player_parts.moc"
