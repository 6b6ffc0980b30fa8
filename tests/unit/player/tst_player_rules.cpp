/*
 * Checks the rules around the player mostly as pure functions: a table of inputs goes in and the
 * text, number or option that comes out is compared. Beyond those, it drives the next-episode card
 * with hand-fed timelines and short ticks, and the continue-watching store through its coroutines,
 * down to the JSON kept in the preferences. Settings, preferences, clock and store are
 * process-wide singletons. The setup therefore fixes the base addresses once, and the state that
 * tests change is put back before every test function and data row.
 */
#include "TestSupport.h"

#include "core/AppException.h"
#include "core/platform/AppConfig.h"
#include "player/MpvPlayer.h"
#include "player/NextEpisodeCard.h"
#include "player/PlaybackEngine.h"
#include "player/SubtitleStyle.h"
#include "core/platform/PreferencesStore.h"
#include "core/platform/UrlLauncher.h"
#include "core/services/watching/ContinueWatchingService.h"
#include "core/services/account/DeepLinkService.h"
#include "core/services/catalogue/TMDBService.h"
#include "core/services/catalogue/TrailerService.h"
#include "core/services/catalogue/VideoService.h"
#include "core/utils/Clock.h"
#include "core/utils/Log.h"
#include "models/ContinueWatchingItem.h"
#include "player/VideoPlayerPageController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

// A statically linked QML module has nothing else that refers to its plugin class, so the linker
// could drop it. The macro creates that reference and registers the plugin.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;
using Player = VideoPlayerPageController;
using Store = ContinueWatchingService;

// Qt Test calls each slot by name and pairs it with the slot of the same name ending in _data.
// Every row is a run of its own with init() before it, so rows may not rely on each other's
// effects.
class PlayerRulesTest : public QObject
{
    Q_OBJECT

    static Store *store() { return Store::instance(); }
    // With the default duration of 100 the position reads directly as a percentage: movie("1", 95)
    // is 95% watched. The fields for episodes keep their defaults.
    static Store::WatchProgress movie(const QString &id, qint64 position, qint64 duration = 100)
    {
        Store::WatchProgress p;
        p.id = id;
        p.type = QStringLiteral("movie");
        p.title = QStringLiteral("Movie ") + id;
        p.currentPosition = position;
        p.totalDuration = duration;
        return p;
    }
    // Gives the stored list in its own order, including entries that the visible list hides. The
    // type is part of each text because a movie and an episode may share an id.
    static QStringList storedIds()
    {
        QStringList out;
        for (const auto &i : store()->storedItems())
            out << i.type + QLatin1Char(':') + i.id;
        return out;
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        PlaybackEngine::initialize();
        // The expected URLs in the thumbnail, trailer and TMDB tests are written out against these
        // four values, so a change here has to be made there too.
        AppConfig::instance().set(QStringLiteral("tmdb.imageBaseUrl"), QStringLiteral("https://img.example/t/p"));
        AppConfig::instance().set(QStringLiteral("tmdb.apiBaseUrl"), QStringLiteral("https://api.example/3"));
        AppConfig::instance().set(QStringLiteral("tmdb.apiKey"), QStringLiteral("0123456789abcdef0123456789abcdef"));
        AppConfig::instance().set(QStringLiteral("youtube.baseUrl"), QStringLiteral("https://yt.example"));
    }
    // The store holds its list in memory besides the text in the preferences, so both are emptied;
    // otherwise one row's titles would show up in the next. Resetting the clock undoes the fixed
    // times that some store tests set.
    void init()
    {
        Clock::reset();
        PreferencesStore::instance().clear();
        store()->resetForTesting();
    }

    // ---- Logging

    // One area's debug lines can be had alone, as with QT_LOGGING_RULES="navri.player.debug=true":
    // the player's show, another area's debug lines do not, and warnings stay on everywhere.
    // Rules that name none of the app's areas leave every area's debug lines on.
    void loggingRulesPickOneArea()
    {
        struct Line
        {
            QByteArray category;
            QtMsgType type;
            QString text;
        };
        // A Qt message handler is a plain function pointer, so the lambda below cannot capture
        // anything. A static local can be reached without a capture, but it outlives the call and
        // has to be cleared first.
        static QList<Line> lines;
        lines.clear();
        // The base rules go under the user's, which Qt applies after them.
        const QString userRules = QStringLiteral("navri.player.debug=true");
        // When several rules match a category the last one wins. The base rule switches off debug
        // lines for all of the app's areas and the user's line after it switches the player's back
        // on.
        QLoggingCategory::setFilterRules(Log::baseRules(userRules) + QLatin1Char('\n') + userRules);
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                lines.append({QByteArray(context.category), type, text});
            });
        {
            // The inner block destroys the player while the handler is still installed, so lines
            // logged by its destructor are collected as well.
            Player player;
            player.handleLifecycleState(QStringLiteral("resumed")); // the first event is only recorded
            player.handleLifecycleState(QStringLiteral("resumed")); // the player's debug line
        }
        // The link is one character over the limit. Whatever the service logs about it, neither a
        // debug line nor a warning of its area may turn up in the two lists below.
        DeepLinkService::instance()->handleLink(QString(DeepLinkService::kMaxLinkLength + 1, QLatin1Char('x')));
        run(store()->getContinueWatchingItems()); // the watch area's debug line on loading an empty store
        UrlLauncher::launch(QUrl(QStringLiteral("file:///etc/passwd"))); // the platform's warning
        // The handler and the rules go back before the first check, because a failing QCOMPARE
        // returns from the function at once and would leave both in place for later tests.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());

        QStringList debugAreas, warnings;
        for (const Line &line : lines) {
            // Debug areas are listed once each, since only which areas speak matters. Warnings are
            // all kept, so a repeated or unexpected one makes the comparison below fail.
            if (line.type == QtDebugMsg && !debugAreas.contains(QString::fromLatin1(line.category)))
                debugAreas << QString::fromLatin1(line.category);
            if (line.type == QtWarningMsg)
                warnings << QString::fromLatin1(line.category) + QStringLiteral(": ") + line.text;
        }
        QCOMPARE(debugAreas, QStringList{QStringLiteral("navri.player")});
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const Line &l) { return l.text.endsWith(QStringLiteral("Resumed - nothing to restart")); }));
        QCOMPARE(warnings, QStringList{QStringLiteral("navri.platform: UrlLauncher - refused to open file:///etc/passwd")});

        // Only rules that name an area of the app take the other areas' debug lines away.
        for (const QString &rules : {QStringLiteral("navri.cache.debug=true"), QStringLiteral("qt.qpa.*=true;navri.player.debug=true"),
                                     QStringLiteral(" navri.*=true\n")})
            QCOMPARE(Log::baseRules(rules), QStringLiteral("navri.*.debug=false"));
        // The last of these would silence the app's areas too, but it does not name one. The test
        // is whether the text mentions an area of the app, not whether its pattern matches one.
        for (const QString &rules : {QString(), QStringLiteral("qt.qpa.*=true"), QStringLiteral("*.debug=false")})
            QVERIFY2(Log::baseRules(rules).isEmpty(), qPrintable(rules));
    }

    // ---- Player rules

    void friendlyErrors_data()
    {
        QTest::addColumn<QString>("error");
        // An index into the message list in friendlyErrors(). Several rows contain words of two
        // groups, and they pin the order in which the groups are tried.
        QTest::addColumn<int>("row");
        QTest::newRow("empty") << "" << 1;
        // Once the prefix is taken off nothing is left, so this has to give the same message as an
        // empty error.
        QTest::newRow("only the exception prefix") << "Exception: " << 1;
        QTest::newRow("failed probe") << "Exception: Cannot access video URL. Server may be down or authentication failed."
                                      << 2;
        QTest::newRow("401") << "ffmpeg/http: HTTP error 401 Unauthorized (loading failed)" << 3;
        // "tcp" alone would give the network message, number 4. The 403 is looked at first and
        // gives number 3, since a refused login is the more exact answer.
        QTest::newRow("403 wins over network words") << "HTTP error 403 on tcp stream" << 3;
        QTest::newRow("refused connection") << "tcp: Connection to tcp://127.0.0.1:9 failed: Connection refused" << 4;
        // "Failed to open" counts as a network problem and is tried before the 404, so this text
        // gives number 4. A 404 without such words gives number 5, as in the next row.
        QTest::newRow("network before 404") << "Failed to open http://h/x.mp4: 404" << 4;
        QTest::newRow("404") << "HTTP error 404 Not Found (loading failed)" << 5;
        QTest::newRow("no such file") << "No such file or directory" << 5;
        QTest::newRow("format") << "unrecognized file format" << 6;
        QTest::newRow("lone 503") << "503" << 7;
        // The server group is matched loosely: a single digit 5 is enough, and so is the word
        // "Internal" without a number in the next row.
        QTest::newRow("only the digit 5") << "error code 5" << 7;
        QTest::newRow("internal") << "Internal error" << 7;
        QTest::newRow("anything else") << "loading failed" << 8;
    }
    void friendlyErrors()
    {
        QFETCH(QString, error);
        QFETCH(int, row);
        // The rows count from 1, as position 0 is not expected by any of them. The wording is what
        // the user reads, so a changed message has to be changed here as well.
        static const QStringList messages = {
            "",
            "Unable to play video. Please try again.",
            "Unable to access video. The server may be temporarily unavailable or authentication failed. Please try again later.",
            "Access denied. Authentication failed. Please contact support.",
            "Network connection issue. The video server may be unreachable. Please check your internet and try again.",
            "Video not available. The content may have been moved or removed.",
            "Video format not supported. Please try a different video.",
            "Server temporarily unavailable. Please try again in a few moments.",
            "Unable to play video. Please check your connection and try again.",
        };
        QCOMPARE(Player::friendlyErrorMessage(error), messages.at(row));
    }

    // The engine's playing and buffering reports, in order: "p1" playing, "p0" not playing,
    // "b1" buffering, "b0" not buffering.
    void engineReports_data()
    {
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("buffering");
        // Reports are applied in the order given. A playing report ends buffering, but a buffering
        // report after it shows again, which is why the first two rows differ only in their order.
        QTest::newRow("playing clears buffering") << QStringList{"b1", "p1"} << true << false;
        QTest::newRow("buffering while playing shows") << QStringList{"p1", "b1"} << true << true;
        QTest::newRow("stopping keeps buffering") << QStringList{"b1", "p0"} << false << true;
        QTest::newRow("buffering ends") << QStringList{"p1", "b1", "b0"} << true << false;
    }
    // The reports go straight into the controller's handlers, so no engine or video is needed. The
    // letter chooses the handler and the final digit gives its argument.
    void engineReports()
    {
        QFETCH(QStringList, reports);
        Player player;
        for (const QString &r : reports) {
            if (r.startsWith(QLatin1Char('p')))
                player.onPlayingChanged(r.endsWith(QLatin1Char('1')));
            else
                player.onBufferingChanged(r.endsWith(QLatin1Char('1')));
        }
        QTEST(player.playing(), "playing");
        QTEST(player.buffering(), "buffering");
    }

    // Hours appear only from 3600 s up, so 3599 gives "59:59" with two parts and 3600 gives
    // "01:00:00" with three. For 3725 the parts are 1 hour, 2 minutes and 5 seconds, each padded
    // to two digits.
    void durationFormat_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("65 s") << qint64(65) << "01:05";
        QTest::newRow("95 s") << qint64(95) << "01:35";
        QTest::newRow("just under an hour") << qint64(3599) << "59:59";
        QTest::newRow("an hour") << qint64(3600) << "01:00:00";
        QTest::newRow("3725 s") << qint64(3725) << "01:02:05";
    }
    void durationFormat()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(Player::formatDuration(seconds), text);
    }

    // Two conditions must both hold: the position is at least 10 s, and it lies at least 5 s from
    // the last saved one. Position 9 against 0 has moved far enough but is too early. Position 40
    // against 45 saves because the distance counts in both directions.
    void saveThresholds_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("lastSaved");
        QTest::addColumn<bool>("saves");
        QTest::newRow("moved only 4 s") << qint64(24) << qint64(20) << false;
        QTest::newRow("moved 5 s") << qint64(25) << qint64(20) << true;
        QTest::newRow("under 10 s") << qint64(9) << qint64(0) << false;
        QTest::newRow("at 10 s") << qint64(10) << qint64(0) << true;
        QTest::newRow("moved back 5 s") << qint64(40) << qint64(45) << true;
    }
    void saveThresholds()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, lastSaved);
        QFETCH(bool, saves);
        QCOMPARE(Player::shouldSave(position, lastSaved), saves);
    }

    // Track menu labels: title, language name (ISO 639-1 or -2 codes), codec; "und" and empty
    // fields are left out; a nameless track is called by its number.
    void trackLabels_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("label");
        QTest::newRow("language and codec") << "" << "eng" << "aac" << "English · AAC";
        QTest::newRow("two-letter code") << "" << "fr" << "ac3" << "French · AC3";
        // The name comes from the language data and not from the code's usual English spelling, so
        // "Ganda" is the expected text here.
        QTest::newRow("Luganda") << "" << "lug" << "aac" << "Ganda · AAC";
        QTest::newRow("title, language, subtitle codec") << "Commentary" << "eng" << "subrip" << "Commentary · English · SRT";
        // The title and the language name are the same word, which must appear once and not as
        // "English · English".
        QTest::newRow("title repeats the language") << "English" << "en" << "mov_text" << "English · Timed text";
        // The number stands in place of the missing title and language only; the codec still
        // follows it.
        QTest::newRow("undetermined language") << "" << "und" << "opus" << "Track 2 · Opus";
        // A code that no language data knows is shown as it is, so the user can still tell such
        // tracks apart.
        QTest::newRow("unknown code kept") << "" << "qqz" << "" << "qqz";
        QTest::newRow("nothing known") << "" << "" << "" << "Track 2";
    }
    void trackLabels()
    {
        QFETCH(QString, title);
        QFETCH(QString, language);
        QFETCH(QString, codec);
        QFETCH(QString, label);
        MpvPlayer::Track track;
        // The number in the "Track 2" labels is this id.
        track.id = 2;
        track.type = QStringLiteral("audio");
        track.title = title;
        track.language = language;
        track.codec = codec;
        QCOMPARE(Player::trackLabel(track), label);
    }

    // Cycling: audio goes round its tracks; subtitles go round theirs and then "Off" (0).
    void trackCycling_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("withOff");
        QTest::addColumn<int>("next");
        QTest::newRow("audio 1 -> 2") << QList<int>{1, 2} << 1 << false << 2;
        QTest::newRow("audio wraps") << QList<int>{1, 2} << 2 << false << 1;
        // The current id 0 is not in the list, so the search finds no place to go on from and
        // starts with the first track.
        QTest::newRow("audio off -> first") << QList<int>{1, 2} << 0 << false << 1;
        QTest::newRow("subtitles off -> first") << QList<int>{1} << 0 << true << 1;
        QTest::newRow("subtitles last -> off") << QList<int>{1, 2} << 2 << true << 0;
        // Id 9 belongs to no track here, as can happen when the list has changed. It leads to the
        // first track, 3, even though "Off" is part of the round.
        QTest::newRow("unknown current -> first") << QList<int>{3, 4} << 9 << true << 3;
        // With nothing to choose from the result stays 0, so an empty list must not be indexed.
        QTest::newRow("no tracks") << QList<int>{} << 0 << true << 0;
    }
    void trackCycling()
    {
        QFETCH(QList<int>, ids);
        QFETCH(int, current);
        QFETCH(bool, withOff);
        QFETCH(int, next);
        QCOMPARE(Player::nextTrack(ids, current, withOff), next);
    }

    // Speed steps 0.5x .. 2x: a step moves to the neighbour, the ends hold, an off-table speed
    // snaps to the next step in the asked direction; the labels.
    void speedSteps_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("next");
        QTest::addColumn<QString>("label");
        QTest::newRow("1 up") << 1.0 << 1 << 1.25 << "1.25×";
        QTest::newRow("1 down") << 1.0 << -1 << 0.75 << "0.75×";
        QTest::newRow("0.75 down") << 0.75 << -1 << 0.5 << "0.5×";
        QTest::newRow("1.5 up") << 1.5 << 1 << 2.0 << "2×";
        QTest::newRow("top holds") << 2.0 << 1 << 2.0 << "2×";
        QTest::newRow("bottom holds") << 0.5 << -1 << 0.5 << "0.5×";
        // 1.1 lies between the steps 1.0 and 1.25. Going up gives 1.25 and going down gives 1.0,
        // so neither direction skips a step or stays at 1.1.
        QTest::newRow("off-table up") << 1.1 << 1 << 1.25 << "1.25×";
        QTest::newRow("off-table down") << 1.1 << -1 << 1.0 << "1×";
        // Direction 0 means back to normal speed from wherever the speed is, here from 1.5 to 1.0.
        QTest::newRow("reset") << 1.5 << 0 << 1.0 << "1×";
    }
    void speedSteps()
    {
        QFETCH(double, current);
        QFETCH(int, direction);
        QFETCH(double, next);
        QFETCH(QString, label);
        // The steps are halves and quarters, which a double holds exactly, so the results can be
        // compared directly. The label is taken from the expected speed and so is checked on its
        // own.
        QCOMPARE(Player::steppedSpeed(current, direction), next);
        QCOMPARE(Player::speedLabel(next), label);
        // The menu offers these values and stepping moves along the same ones, so a new step also
        // changes the neighbours expected in the rows above.
        QCOMPARE(Player::speedSteps(), (QList<double>{0.5, 0.75, 1.0, 1.25, 1.5, 2.0}));
    }

    // A URL belongs to the media host only when both host and port agree with the setting.
    // Credentials are then put into the URL, while path, query and fragment must survive
    // unchanged, including an escaped slash such as %2F.
    void mediaHostCredentials_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("mediaHost");
        QTest::addColumn<bool>("isMediaHost");
        QTest::addColumn<QString>("rebuilt");
        // The "@" in the user and in the password has to become %40, or the host would seem to
        // begin too early. The colon inside the password may stay, because only the first colon
        // separates user from password.
        QTest::newRow("host and port")
            << "http://127.0.0.1:8080/media/a%2Fb.mp4?x=1#t" << "127.0.0.1:8080" << true
            << "http://u%40x:p:w%40rd@127.0.0.1:8080/media/a%2Fb.mp4?x=1#t";
        QTest::newRow("another port") << "http://127.0.0.1:9090/media/a.mp4" << "127.0.0.1:8080" << false << "";
        // Host names ignore case, so "Media.Example" matches the setting in lower case. Neither
        // side names a port, and the blank in the path is escaped when the URL is rebuilt.
        QTest::newRow("host name, default port, blank escaped")
            << "https://Media.Example/films/My Film.mp4" << "media.example" << true
            << "https://u%40x:p:w%40rd@media.example/films/My%20Film.mp4";
        QTest::newRow("another host") << "https://cdn.example/a.mp4" << "media.example" << false << "";
        QTest::newRow("local file") << "file:///home/u/a.mp4" << "media.example" << false << "";
        // The configured name is only the beginning of this host. The comparison must cover the
        // whole name, since a prefix match would send the media password to a different server.
        QTest::newRow("look-alike host") << "https://media.example.evil.test/a.mp4" << "media.example" << false << "";
    }
    void mediaHostCredentials()
    {
        QFETCH(QString, url);
        QFETCH(QString, mediaHost);
        QFETCH(bool, isMediaHost);
        QFETCH(QString, rebuilt);
        QCOMPARE(Player::isMediaHostUrl(QUrl(url, QUrl::TolerantMode), mediaHost), isMediaHost);
        // The rebuilt URL is compared for matching rows only; the others leave that column empty
        // because credentials have no business there.
        if (isMediaHost)
            QCOMPARE(Player::withCredentials(url, "u@x", "p:w@rd").value_or(QString()), rebuilt);
        QCOMPARE(Player::basicAuthorization("user", "pass"), QStringLiteral("Basic dXNlcjpwYXNz"));
    }

    // Follows an error from the engine's log lines to the words the user sees, through
    // composeErrorText() and then friendlyErrorMessage().
    void engineErrorText()
    {
        // The most telling line of the engine's log leads, so a 404 reads as a missing video.
        const QString text = MpvPlayer::composeErrorText(
            {"stream: Failed to open http://***@h/x.mp4.", "ffmpeg: http: HTTP error 404 Not Found"}, "loading failed");
        // The line chosen is not the first one. "Failed to open" would have been read as a network
        // problem, whereas the 404 line leads to the message about a missing video. The engine's
        // own reason follows in brackets.
        QCOMPARE(text, QStringLiteral("ffmpeg: http: HTTP error 404 Not Found (loading failed)"));
        QCOMPARE(Player::friendlyErrorMessage(text),
                 QStringLiteral("Video not available. The content may have been moved or removed."));
        // With no log lines the reason stands alone, without brackets.
        QCOMPARE(MpvPlayer::composeErrorText({}, "unrecognized file format"), QStringLiteral("unrecognized file format"));
    }

    // How a video is decoded, as the log and the statistics panel say it: a hardware decoder by
    // its name; software because it was asked for, or because no hardware decoder fits.
    void decoderDescription_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::newRow("hardware") << "auto-safe" << "vaapi" << "hardware (vaapi)" << "Video decoding of h264: hardware (vaapi)";
        // A current decoder of "no" means software decoding. What was asked for then decides the
        // explanation: "auto-safe" means that none fitted, and "no" means that hardware decoding
        // was switched off.
        QTest::newRow("fallback") << "auto-safe" << "no" << "software"
                                  << "Video decoding of h264: software - no hardware decoder fits (hwdec=auto-safe), falling back";
        QTest::newRow("switched off") << "no" << "no" << "software" << "Video decoding of h264: software (hardware decoding is off)";
    }
    void decoderDescription()
    {
        QFETCH(QString, requested);
        QFETCH(QString, current);
        QFETCH(QString, name);
        QFETCH(QString, line);
        QCOMPARE(MpvPlayer::decoderName(current), name);
        QCOMPARE(MpvPlayer::decoderLogLine(requested, current, "h264"), line);
    }

    // The subtitle style as the engine's options: the box behind the text by its opacity, the
    // outline, the place, styled subtitles forced only when asked.
    void subtitleStyleOptions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("option");
        QTest::addColumn<QByteArray>("expected");
        // An empty field name leaves the style untouched, so this row checks a default. The colour
        // is written with its opacity first: hexadecimal 99 is 153 of 255, a box that is 60%
        // opaque.
        QTest::newRow("default box") << "" << QVariant() << QByteArray("sub-back-color") << QByteArray("#99000000");
        QTest::newRow("no box") << "background" << QVariant("none") << QByteArray("sub-back-color") << QByteArray("#00000000");
        QTest::newRow("solid box") << "background" << QVariant("solid") << QByteArray("sub-back-color") << QByteArray("#FF000000");
        QTest::newRow("outline") << "outline" << QVariant(true) << QByteArray("sub-border-size") << QByteArray("3");
        // The stored colour has no opacity, so FF for fully opaque goes in front and the digits
        // come out in upper case: #ffeb3b becomes #FFFFEB3B.
        QTest::newRow("colour") << "color" << QVariant("#ffeb3b") << QByteArray("sub-color") << QByteArray("#FFFFEB3B");
        QTest::newRow("size") << "size" << QVariant(54) << QByteArray("sub-font-size") << QByteArray("54");
        QTest::newRow("raised") << "position" << QVariant(90) << QByteArray("sub-pos") << QByteArray("90");
        QTest::newRow("styled kept") << "" << QVariant() << QByteArray("sub-ass-override") << QByteArray("scale");
        QTest::newRow("styled forced") << "overrideStyled" << QVariant(true) << QByteArray("sub-ass-override") << QByteArray("force");
    }
    // Changes at most one field of a default style and then looks for a single engine option, so
    // each row shows what that one field controls.
    void subtitleStyleOptions()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, option);
        QFETCH(QByteArray, expected);
        SubtitleStyle style;
        if (!field.isEmpty())
            QVERIFY(style.set(field, value));
        // Stays empty when the option is missing from the list. Every row expects some text, so a
        // missing option fails the comparison.
        QByteArray got;
        for (const auto &[name, v] : style.engineOptions())
            if (name == option)
                got = v;
        QCOMPARE(got, expected);
    }

    // The border style only for an engine that knows the option (an older one refuses it and
    // draws the box from its colour alone): a box when one is chosen, else the plain outline.
    void subtitleBorderStyle_data()
    {
        QTest::addColumn<bool>("engineKnows");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QByteArray>("expected"); // empty: the option is not set
        QTest::newRow("unknown, translucent") << false << "translucent" << QByteArray();
        QTest::newRow("unknown, solid") << false << "solid" << QByteArray();
        QTest::newRow("unknown, none") << false << "none" << QByteArray();
        QTest::newRow("known, translucent") << true << "translucent" << QByteArray("background-box");
        QTest::newRow("known, solid") << true << "solid" << QByteArray("background-box");
        QTest::newRow("known, none") << true << "none" << QByteArray("outline-and-shadow");
    }
    // Builds the options for one background, with and without an engine that knows the border
    // style, and compares both lists.
    void subtitleBorderStyle()
    {
        QFETCH(bool, engineKnows);
        QFETCH(QString, background);
        QFETCH(QByteArray, expected);
        SubtitleStyle style;
        QVERIFY(style.set(QStringLiteral("background"), background));
        const auto options = style.engineOptions(engineKnows);
        // Every match is collected rather than the last one, so an option that is set twice would
        // fail as well as one that is missing.
        QByteArrayList set;
        for (const auto &[name, v] : options)
            if (name == "sub-border-style")
                set.append(v);
        QCOMPARE(set, expected.isEmpty() ? QByteArrayList() : QByteArrayList{expected});
        // The rest of the style is the same either way.
        auto without = options;
        // With the border style taken out, the list must equal the one for an engine that does not
        // know it, in content and in order.
        without.removeIf([](const auto &o) { return o.first == "sub-border-style"; });
        QCOMPARE(without, style.engineOptions(false));
    }

    // Lines above the player's controls: the chosen place when it is high enough, else just above
    // the share the controls cover.
    void subtitlesClearOfControls_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("covered");
        QTest::addColumn<int>("expected");
        QTest::newRow("nothing covers") << 100 << 0.0 << 100;
        // The controls cover 20.37% from the bottom, which leaves 79.63. The result is cut down to
        // 79 and not rounded up to 80, since 80 would reach into the covered part.
        QTest::newRow("bottom, a fifth covered") << 100 << 0.2037 << 79;
        QTest::newRow("raised, still under") << 90 << 0.2 << 80;
        QTest::newRow("higher, clear already") << 75 << 0.2 << 75;
        // A share above 1 would give a negative place, so the result stops at 0, the top of the
        // picture.
        QTest::newRow("all covered") << 100 << 1.5 << 0;
        // A share that is not a number would spoil every comparison made with it, so it counts as
        // nothing covered and the chosen place stays.
        QTest::newRow("no sensible share") << 100 << qQNaN() << 100;
    }
    void subtitlesClearOfControls()
    {
        QFETCH(int, position);
        QFETCH(double, covered);
        QFETCH(int, expected);
        SubtitleStyle style;
        // 100 is the default place, so those rows need no change. The other positions go through
        // set(), which must accept them as offered values.
        QVERIFY(position == 100 || style.set("position", position));
        QCOMPARE(style.positionClearOf(covered), expected);
    }

    // Only the offered values are taken, from the menu and from the preferences alike; what is
    // chosen is kept.
    void subtitleStyleKept()
    {
        // Refused values must leave no trace: after five of them the style still equals a new one.
        // The last names a field that does not exist, the others give a known field a value that
        // is not offered.
        SubtitleStyle style;
        QVERIFY(!style.set("size", 33));
        QVERIFY(!style.set("color", "#123456"));
        QVERIFY(!style.set("background", "checkered"));
        QVERIFY(!style.set("position", 0));
        QVERIFY(!style.set("font", "Comic"));
        QCOMPARE(style, SubtitleStyle());
        QVERIFY(style.set("size", 42) && style.set("background", "solid") && style.set("outline", true));
        style.save();
        QCOMPARE(SubtitleStyle::load(), style);
        // Two of the saved values are overwritten behind the style's back, with a size and a
        // background that set() would refuse.
        PreferencesStore::instance().setInt("player_subtitle_size", 7); // from an older or damaged file
        PreferencesStore::instance().setString("player_subtitle_background", "checkered");
        const SubtitleStyle loaded = SubtitleStyle::load();
        QCOMPARE(loaded.size, SubtitleStyle().size);
        QCOMPARE(loaded.background, SubtitleStyle().background);
        // A bad value costs only its own field. The outline saved above is still read, while size
        // and background fall back to their defaults.
        QVERIFY(loaded.outline);
    }

    // The statistics panel's rows: sizes, dropped frames, cache; the network speed for streams
    // only; figures the engine has not got show a dash.
    void statisticsRows()
    {
        // The cache figure of 12.34 s has to come out with one decimal, as "12.3 s", and the
        // network speed likewise.
        const QVariantMap figures{{"decoder", "software"}, {"codec", "h264"}, {"videoWidth", 1920}, {"videoHeight", 1080},
                                  {"displayWidth", 1280}, {"displayHeight", 720}, {"dropped", 3},
                                  {"cacheSeconds", 12.34}, {"bytesPerSecond", 1650000.0}};
        // Joins each row's label and value into one text, so content and order are checked
        // together.
        auto text = [](const QVariantList &rows) {
            QStringList out;
            for (const QVariant &r : rows)
                out << r.toMap().value("label").toString() + ": " + r.toMap().value("value").toString();
            return out;
        };
        QCOMPARE(text(Player::statisticsRows(figures, true)),
                 (QStringList{"Decoder: software, h264", "Video: 1920×1080", "Display: 1280×720", "Dropped frames: 3",
                              "Cache ahead: 12.3 s", "Network: 1.6 MB/s"}));
        // For a local file the network row is left out altogether, which brings the six rows down
        // to five.
        QCOMPARE(text(Player::statisticsRows(figures, false)).size(), 5);
        // Missing figures are not all treated alike: dropped frames and network speed start from
        // zero, the others show the dash.
        QCOMPARE(text(Player::statisticsRows({}, true)),
                 (QStringList{"Decoder: –", "Video: –", "Display: –", "Dropped frames: 0", "Cache ahead: –",
                              "Network: 0 B/s"}));
    }

    // ---- The next-episode card

    void nextEpisodeRules()
    {
        using Card = NextEpisodeCard;
        QCOMPARE(Card::cardText({{"title", "Pilot"}, {"season_number", 2}, {"episode_number", 1}}),
                 QStringLiteral("Next episode: 2x1 Pilot"));
        // A null title is replaced by the word "Episode" with its number. The season number
        // arrives as text here and must read the same as a number.
        QCOMPARE(Card::cardText({{"title", QVariant::fromValue(nullptr)}, {"season_number", "1"}, {"episode_number", 3}}),
                 QStringLiteral("Next episode: 1x3 Episode 3"));
        // 10 s before the end; media under 20 s only at its end.
        QVERIFY(!Card::isDue(49.9, 60, false));
        // For 60 s of media the card is due from 60 - 10 = 50 s on, so 49.9 is still too early.
        // With 19 s of media that rule would start at 9 s, into the playing video, so only the
        // final flag for the end counts.
        QVERIFY(Card::isDue(50, 60, false));
        QVERIFY(!Card::isDue(18, 19, false));
        QVERIFY(Card::isDue(19, 19, true));

        // The list is deliberately out of order, e3 before e1. The next episode has to be found by
        // its number, because its place in the list says nothing.
        const ContentRecordList episodes{{{"id", "e3"}, {"episode_number", 3}}, {{"id", "e1"}, {"episode_number", 1}},
                                         {{"id", "e2"}, {"episode_number", 2}}};
        // After episode 1 comes number 2, although e1 is followed by e2 only by chance here; after
        // e3, the first entry, nothing follows, since no number is higher than 3.
        QCOMPARE(Episodes::nextInSeason(episodes, {{"id", "e1"}, {"episode_number", 1}})->value("id"), QVariant("e2"));
        QVERIFY(!Episodes::nextInSeason(episodes, {{"id", "e3"}, {"episode_number", 3}}));
        // An unpublished episode is followed by the next number.
        QCOMPARE(Episodes::nextInSeason(episodes, {{"id", "x"}, {"episode_number", 2}})->value("id"), QVariant("e3"));

        // Seasons come last to first; the next one is the next higher "order".
        const ContentRecordList seasons{{{"id", "s3"}, {"order", 3}}, {{"id", "s2"}, {"order", 2}}, {{"id", "s1"}, {"order", 1}}};
        // The result is turned round into viewing order: from season 1 it gives s2 and then s3, so
        // a caller can try them one after the other.
        const auto after = Episodes::seasonsAfter(seasons, "s1", 1);
        QCOMPARE(after.size(), 2);
        QCOMPARE(after.first().value("id"), QVariant("s2"));
        QVERIFY(Episodes::seasonsAfter(seasons, "s3", 3).isEmpty());
        // An id that is not in the list falls back on the order given with it. Above 2 there is
        // only s3.
        QCOMPARE(Episodes::seasonsAfter(seasons, "unpublished", 2).first().value("id"), QVariant("s3"));
    }

    // The countdown starts the episode that follows when it runs out, holds while paused, hides
    // when the user seeks back; Cancel stops it; without a next episode nothing shows.
    void nextEpisodeCountdown()
    {
        NextEpisodeCard card;
        // A tick stands for one second of the countdown. At 20 ms each, the ten ticks take about
        // 200 ms, and the waits below are chosen to fit that.
        card.setTickMs(20);
        QStringList started;
        card.setStart([&](NextEpisodeCard::Next next) -> QCoro::Task<> {
            started << next.episode.value("id").toString();
            co_return;
        });
        const NextEpisodeCard::Next next{{{"id", "e2"}, {"title", "Two"}, {"season_number", 1}, {"episode_number", 2}},
                                         {{"id", "s1"}},
                                         {{"id", "series"}}};

        // The arguments are position, duration, whether the video plays and whether it has reached
        // its end. Position 55 of 60 is inside the last 10 s, so only the missing next episode
        // keeps the card away.
        card.setTimeline(55, 60, true, false);
        QVERIFY(!card.shown()); // nothing follows yet
        card.setNext(next);
        // The card is up without another timeline report. It has to remember the last one, since
        // the next episode may become known after the position was reported.
        QVERIFY(card.shown());
        QCOMPARE(card.text(), QStringLiteral("Next episode: 1x2 Two"));
        card.setTimeline(55, 60, false, false); // paused: the countdown holds
        // 150 ms would be about seven ticks if the countdown ran on. The seconds left must still
        // be the full ten.
        QTest::qWait(150);
        QCOMPARE(card.secondsLeft(), 10);
        card.setTimeline(20, 60, true, false); // seeked back
        QVERIFY(!card.shown());
        // Returning to the last seconds brings the card up again. Seeking back had hidden it
        // without giving up the next episode.
        card.setTimeline(59, 60, true, false);
        // The start callback runs from the countdown's timer, so the event loop has to turn. The
        // limit of 3 s is far above the 200 ms the countdown needs.
        QVERIFY(waitUntil([&] { return !started.isEmpty(); }, 3000));
        QCOMPARE(started, QStringList{"e2"});
        QVERIFY(!card.shown()); // the episode did not replace this page: the card stays away

        NextEpisodeCard cancelled;
        cancelled.setTickMs(20);
        cancelled.setStart([&](NextEpisodeCard::Next n) -> QCoro::Task<> {
            started << n.episode.value("id").toString();
            co_return;
        });
        cancelled.setNext(next);
        // At the end the video no longer plays, yet the card must still show: the end flag counts
        // although the playing flag is false.
        cancelled.setTimeline(60, 60, false, true); // at the end
        QVERIFY(cancelled.shown());
        cancelled.cancel();
        QVERIFY(!cancelled.shown());
        // 400 ms is twice the length of the whole countdown. The count stays at the 1 from the
        // first card, so the cancelled one started nothing.
        QTest::qWait(400);
        QCOMPARE(started.size(), 1);

        NextEpisodeCard none;
        none.setNext(std::nullopt);
        none.setTimeline(60, 60, false, true);
        QVERIFY(!none.shown() && !none.available());
        // Asking for the card directly does not get round the rule that an episode must follow.
        none.showNow();
        QVERIFY(!none.shown());
    }

    // "Skip credits" brings the card up early with its full countdown; seeking back before that
    // point takes it away, and it comes back only when due.
    void nextEpisodeShownEarly()
    {
        NextEpisodeCard card;
        // With 10 s a tick, none falls within this test. The seconds left can then be compared
        // exactly, without a race against the timer.
        card.setTickMs(10000);
        card.setStart([](NextEpisodeCard::Next) -> QCoro::Task<> { co_return; });
        card.setNext(NextEpisodeCard::Next{{{"id", "e2"}}, {{"id", "s1"}}, {{"id", "series"}}});
        card.setTimeline(30, 60, true, false);
        QVERIFY(!card.shown());
        // Asked for at 30 s, well before the card would be due at 50 s. That position is
        // remembered as the point before which a seek takes the card away.
        card.showNow();
        QVERIFY(card.shown());
        QCOMPARE(card.secondsLeft(), NextEpisodeCard::kCountdownSeconds);
        card.setTimeline(35, 60, true, false); // playing on
        QVERIFY(card.shown());
        // 12 lies before the 30 s where the card was asked for, so it goes. Going to 35 afterwards
        // does not bring it back, because that request is used up; 51 does, by the usual rule of
        // the last 10 s.
        card.setTimeline(12, 60, true, false); // seeked back
        QVERIFY(!card.shown());
        card.setTimeline(35, 60, true, false);
        QVERIFY(!card.shown());
        card.setTimeline(51, 60, true, false);
        QVERIFY(card.shown());
    }

    // Chapter titles: openings offer "Skip intro"; closing credits offer "Skip credits" only
    // when an episode follows and its card is not up yet; anything else offers nothing.
    void chapterSkips_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("nextEpisode");
        QTest::addColumn<bool>("cardShown");
        QTest::addColumn<QString>("label");
        QTest::newRow("Intro") << "Intro" << false << false << "Skip intro";
        // The title holds the word "Credits" as well, so openings have to be recognised before
        // closing credits. The next episode is set to true here to make a wrong choice visible.
        QTest::newRow("opening credits") << "Opening Credits" << true << false << "Skip intro";
        QTest::newRow("OP") << "OP" << false << false << "Skip intro";
        QTest::newRow("title sequence") << "Title sequence" << false << false << "Skip intro";
        QTest::newRow("end credits, next episode") << "End credits" << true << false << "Skip credits";
        QTest::newRow("ED1") << "ED1" << true << false << "Skip credits";
        QTest::newRow("outro") << "Outro" << true << false << "Skip credits";
        // With no episode to go to, skipping the credits would lead nowhere, so the label is empty
        // although the chapter is recognised.
        QTest::newRow("credits, nothing follows") << "Credits" << false << false << "";
        QTest::newRow("credits, card up") << "Credits" << true << true << "";
        QTest::newRow("a story chapter") << "Chapter 3" << true << false << "";
        // "Operation" begins with OP and "Edwin" with ED. The short forms must match as words of
        // their own, with at most a number after them as in "ED1".
        QTest::newRow("words that only contain the short forms") << "Operation Edwin" << true << false << "";
        QTest::newRow("untitled") << "" << true << false << "";
    }
    void chapterSkips()
    {
        QFETCH(QString, title);
        QFETCH(bool, nextEpisode);
        QFETCH(bool, cardShown);
        QFETCH(QString, label);
        // Two steps are tested as one: the title gives the kind of chapter, and the kind together
        // with the two flags gives the label.
        QCOMPARE(Player::skipLabel(Player::chapterKind(title), nextEpisode, cardShown), label);
    }

    // ---- The continue-watching item

    void itemDerivedValues_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QVariantMap>("episode");
        QTest::addColumn<QString>("displayTitle");
        QTest::addColumn<QString>("subtitle");
        const QString b = QStringLiteral(" \u2022 ");
        // 30 of 100 s is 30%, and the 70 s that remain are cut down to whole minutes, so the text
        // says 1m.
        QTest::newRow("movie at 30 of 100") << "movie" << qint64(30) << qint64(100) << QVariantMap{} << "Film"
                                            << "30% watched" + b + "1m left";
        // Near the end the text changes its form: the words come first, then the percentage, and
        // the remaining time is dropped.
        QTest::newRow("92 percent") << "movie" << qint64(92) << qint64(100) << QVariantMap{} << "Film"
                                    << "Almost finished" + b + "92% watched";
        // 120 of 6000 s is 2%, too little to be worth a figure, so words replace it. The 5880 s
        // that remain are exactly 98 minutes.
        QTest::newRow("just started") << "movie" << qint64(120) << qint64(6000) << QVariantMap{} << "Film"
                                      << "Just started" + b + "98m left";
        // An empty episode title counts as none, so season and number take its place and the
        // result does not end in a bare dash.
        QTest::newRow("S2E5 with an empty episode title")
            << "episode" << qint64(600) << qint64(1200)
            << QVariantMap{{"seriesTitle", "Tides"}, {"episodeTitle", ""}, {"seasonNumber", 2}, {"episodeNumber", 5}}
            << "Tides - S2E5" << "50% watched" + b + "10m left";
        QTest::newRow("episode title") << "episode" << qint64(600) << qint64(1200)
                                       << QVariantMap{{"seriesTitle", "Tides"}, {"episodeTitle", "Pilot"}}
                                       << "Tides - Pilot" << "50% watched" + b + "10m left";
        // With neither title nor numbers the episode number falls back to 1, and the season is
        // left out.
        QTest::newRow("no numbers") << "episode" << qint64(600) << qint64(1200)
                                    << QVariantMap{{"seriesTitle", "Tides"}} << "Tides - Episode 1"
                                    << "50% watched" + b + "10m left";
        // Without a series title there is nothing to put in front, so the item's own title is used
        // as for a movie.
        QTest::newRow("episode without series title") << "episode" << qint64(600) << qint64(1200) << QVariantMap{}
                                                      << "Film" << "50% watched" + b + "10m left";
    }
    // The item is built from JSON, the form in which the store keeps it, so reading the fields and
    // deriving the texts are tested together.
    void itemDerivedValues()
    {
        QFETCH(QString, type);
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(QVariantMap, episode);
        QFETCH(QString, displayTitle);
        QFETCH(QString, subtitle);
        QJsonObject json{{"id", "1"}, {"title", "Film"}, {"type", type}, {"currentPosition", double(position)},
                         {"totalDuration", double(duration)}, {"lastWatched", "2026-01-02T03:04:05.123456"}};
        for (auto it = episode.cbegin(); it != episode.cend(); ++it)
            json.insert(it.key(), QJsonValue::fromVariant(it.value()));
        const ContinueWatchingItem item = ContinueWatchingItem::fromJson(json);
        QCOMPARE(item.displayTitle(), displayTitle);
        QCOMPARE(item.subtitle(), subtitle);
        // A round trip through JSON keeps every field.
        const ContinueWatchingItem again = ContinueWatchingItem::fromJson(item.toJson());
        // The JSON is compared and not the items, because two items are already equal when id and
        // type agree. A lost field would go unnoticed with ==.
        QCOMPARE(again.toJson(), item.toJson());
    }

    void itemJsonAndEquality()
    {
        QJsonObject json{{"id", "7"}, {"title", "T"}, {"type", "movie"}, {"currentPosition", 40},
                         {"totalDuration", 100}, {"lastWatched", "2026-01-02T03:04:05.123456"},
                         {"localFilePath", "/x/y.mp4"}};
        const ContinueWatchingItem item = ContinueWatchingItem::fromJson(json);
        // A path to a local file does not imply a download: without its own field the flag is
        // false, and the path is kept all the same.
        QVERIFY(!item.isDownloaded);
        QCOMPARE(item.localFilePath.value_or(QString()), QStringLiteral("/x/y.mp4"));
        ContinueWatchingItem other = item;
        other.title = QStringLiteral("Other");
        other.currentPosition = 1;
        QVERIFY(other == item); // same id and type
        // Hashed containers need equal items to have equal hashes, so title and position must stay
        // out of the hash just as they stay out of the comparison.
        QCOMPARE(qHash(other), qHash(item));
        other.type = QStringLiteral("episode");
        QVERIFY(other != item);

        // Broken entries are refused: a missing field, a wrong type, an unreadable date, a number
        // no 64-bit integer can hold.
        for (const auto &[key, value] : QList<std::pair<QString, QJsonValue>>{
                 {"id", QJsonValue()}, {"currentPosition", "40"}, {"lastWatched", "yesterday"},
                 {"totalDuration", 7.2e65}, {"episodeNumber", -1e19}}) {
            // Each turn spoils one field of a good record, so a refusal can only come from that
            // field. A null value stands for taking the field out.
            QJsonObject broken = json;
            if (value.isNull())
                broken.remove(key);
            else
                broken.insert(key, value);
            // The episode number is optional and missing from the good record, yet a bad one is
            // refused too: -1e19 lies below the smallest 64-bit integer, about -9.2e18, and could
            // not be converted.
            QVERIFY_THROWS_EXCEPTION(AppException, ContinueWatchingItem::fromJson(broken));
        }
    }

    // The rows fix parts of the order of choice: a thumbnail goes before a poster, and an empty
    // thumbnail gives way to the cover image. Paths that start with a slash are joined to the
    // image address with a size, while full URLs are used as they are.
    void bestThumbnail_data()
    {
        QTest::addColumn<QVariantMap>("images");
        QTest::addColumn<QString>("url");
        QTest::newRow("poster path only") << QVariantMap{{"posterPath", "/p.jpg"}}
                                          << "https://img.example/t/p/w342/p.jpg";
        QTest::newRow("empty thumbnail skipped") << QVariantMap{{"thumbnailUrl", ""}, {"coverImageUrl", "http://c/x.jpg"}}
                                                 << "http://c/x.jpg";
        QTest::newRow("thumbnail first") << QVariantMap{{"thumbnailUrl", "https://t/1.jpg"}, {"posterPath", "/p.jpg"}}
                                         << "https://t/1.jpg";
        QTest::newRow("backdrop last") << QVariantMap{{"backdropPath", "/b.jpg"}} << "https://img.example/t/p/w342/b.jpg";
        QTest::newRow("none") << QVariantMap{} << "";
    }
    void bestThumbnail()
    {
        QFETCH(QVariantMap, images);
        QFETCH(QString, url);
        ContinueWatchingItem item;
        // A key that is missing gives no value, and a key with an empty text gives an empty one.
        // Both can occur in an item, and both must be passed over.
        item.thumbnailUrl = images.contains("thumbnailUrl") ? std::optional(images["thumbnailUrl"].toString()) : std::nullopt;
        item.posterPath = images.contains("posterPath") ? std::optional(images["posterPath"].toString()) : std::nullopt;
        item.coverImageUrl = images.contains("coverImageUrl") ? std::optional(images["coverImageUrl"].toString()) : std::nullopt;
        item.backdropPath = images.contains("backdropPath") ? std::optional(images["backdropPath"].toString()) : std::nullopt;
        QCOMPARE(item.getBestThumbnailUrl().value_or(QString()), url);
    }

    // ---- The continue-watching store

    void storeThresholds()
    {
        // The spy sees what listeners of the store are told. Its last signal is checked below to
        // carry the one item just saved.
        QSignalSpy stream(store(), &Store::continueWatchingStream);
        run(store()->updateWatchProgress(movie("1", 29)));
        QVERIFY(store()->storedItems().isEmpty());
        // A title below the threshold is not merely hidden. Nothing at all is written, so the key
        // does not even exist.
        QVERIFY(!PreferencesStore::instance().contains(Store::storageKey));

        // One more than the 29 above, which puts the smallest position that is stored at exactly
        // 30 for this duration.
        run(store()->updateWatchProgress(movie("1", 30)));
        auto items = run(store()->getContinueWatchingItems());
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().subtitle(), QStringLiteral("30% watched \u2022 1m left"));
        QVERIFY(stream.count() >= 1);
        QCOMPARE(stream.last().first().value<QList<ContinueWatchingItem>>().size(), 1);

        // 95 of 100 removes the item of that id and type, and only it.
        Store::WatchProgress episode = movie("1", 40);
        episode.type = QStringLiteral("episode");
        run(store()->updateWatchProgress(episode));
        QCOMPARE(storedIds(), QStringList({"episode:1", "movie:1"})); // one id, two items
        // 95% counts as finished, so the update removes the entry instead of changing it. The
        // episode with the same id stays because id and type identify an item together.
        run(store()->updateWatchProgress(movie("1", 95)));
        QCOMPARE(storedIds(), QStringList({"episode:1"}));

        // Stored whole as JSON under its key; a fresh read gives the same list.
        store()->resetForTesting();
        // resetForTesting() drops the list in memory, so this one item can only come from the text
        // in the preferences.
        QCOMPARE(run(store()->getContinueWatchingItems()).size(), 1);
    }

    void storeKeepsTwentyNewestFirst()
    {
        for (int i = 1; i <= 21; ++i) {
            // Each update gets a time of its own, 1 s after the one before. With the real clock
            // the updates could fall into the same moment and leave the order open.
            Clock::setNowMs(1'700'000'000'000 + i * 1000);
            run(store()->updateWatchProgress(movie(QString::number(i), 40)));
        }
        QCOMPARE(store()->storedItems().size(), 20);
        // Of the 21 titles, number 1 has the oldest time and has to make room; number 21 has the
        // newest and leads the list.
        QVERIFY(!storedIds().contains("movie:1")); // the least recently updated one went
        QCOMPARE(storedIds().first(), QStringLiteral("movie:21"));
        // The home screen shows at most half of what is stored, and the store itself still holds
        // all 20.
        QCOMPARE(run(store()->getHomeScreenItems()).size(), 10);

        // Updating an old title moves it to the front.
        Clock::setNowMs(1'700'000'100'000);
        run(store()->updateProgressOnly(50, "5", 100, "movie"));
        QCOMPARE(run(store()->getContinueWatchingItems()).first().id, QStringLiteral("5"));
        QCOMPARE(store()->storedItems().first().currentPosition, 50);
    }

    // Writes the stored text by hand to reach a state that the store would not produce itself: a
    // title at 96% that is still in the list.
    void storeVisibleListAndProgressOnly()
    {
        // 92 % is shown ("Almost finished"), 96 % written by hand is stored but hidden.
        QJsonArray stored;
        stored.append(QJsonObject{{"id", "a"}, {"title", "A"}, {"type", "movie"}, {"currentPosition", 92},
                                  {"totalDuration", 100}, {"lastWatched", "2026-01-01T10:00:00.000000"},
                                  {"isDownloaded", true}, {"localFilePath", "/d/a.mp4"}});
        stored.append(QJsonObject{{"id", "b"}, {"title", "B"}, {"type", "movie"}, {"currentPosition", 96},
                                  {"totalDuration", 100}, {"lastWatched", "2026-01-02T10:00:00.000000"}});
        PreferencesStore::instance().setString(Store::storageKey,
                                               QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
        // The visible list leaves out the finished title without deleting it, so storedItems()
        // still counts two.
        const auto visible = run(store()->getContinueWatchingItems());
        QCOMPARE(visible.size(), 1);
        QCOMPARE(visible.first().subtitle(), QStringLiteral("Almost finished \u2022 92% watched"));
        QCOMPARE(store()->storedItems().size(), 2);

        // A progress-only update moves an existing item and keeps its other fields ...
        run(store()->updateProgressOnly(60, "a", 100, "movie"));
        // The lookup needs id and type, like every other access to an item. Position 60 is new,
        // whereas the download flag and the path come from the record written by hand.
        const auto a = run(store()->getItemProgress("a", "movie"));
        QVERIFY(a);
        QCOMPARE(a->currentPosition, 60);
        QVERIFY(a->isDownloaded);
        QCOMPARE(a->localFilePath.value_or(QString()), QStringLiteral("/d/a.mp4"));
        // ... and never adds a title that is not there.
        run(store()->updateProgressOnly(60, "zzz", 100, "movie"));
        QVERIFY(!run(store()->getItemProgress("zzz", "movie")));

        run(store()->clearAll());
        QVERIFY(run(store()->getContinueWatchingItems()).isEmpty());
        // Clearing writes an empty list rather than removing the key, so the preferences hold "[]"
        // afterwards.
        QCOMPARE(PreferencesStore::instance().getString(Store::storageKey).value_or(QString()), QStringLiteral("[]"));
    }

    // The first row is not JSON at all. The other two are valid lists whose only record is
    // unusable, one without a title and one with a date that cannot be read.
    void storeUnreadableListIsEmpty_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << "{oops";
        QTest::newRow("missing field") << R"([{"id":"1","type":"movie","currentPosition":1,"totalDuration":2,"lastWatched":"2026-01-01T00:00:00"}])";
        QTest::newRow("bad date") << R"([{"id":"1","title":"t","type":"movie","currentPosition":1,"totalDuration":2,"lastWatched":"soon"}])";
    }
    void storeUnreadableListIsEmpty()
    {
        QFETCH(QString, stored);
        PreferencesStore::instance().setString(Store::storageKey, stored);
        // Reading must give an empty list and not an exception, since the player page and the home
        // screen would otherwise fail over one bad text.
        QVERIFY(run(store()->getContinueWatchingItems()).isEmpty());
        // The next save replaces it.
        run(store()->updateWatchProgress(movie("1", 40)));
        // Dropping the list in memory proves that the new text in the preferences can be read
        // again.
        store()->resetForTesting();
        QCOMPARE(run(store()->getContinueWatchingItems()).size(), 1);
    }

    void storeSkipsOnlyADamagedRecord_data()
    {
        // The value is put between two good records, so the test also shows that reading goes on
        // after the damaged one.
        QTest::addColumn<QJsonValue>("damaged");
        QTest::newRow("missing title") << QJsonValue(QJsonObject{{"id", "x"}, {"type", "movie"}, {"currentPosition", 50},
                                                                {"totalDuration", 100}, {"lastWatched", "2026-01-01T09:00:00"}});
        QTest::newRow("bad date") << QJsonValue(QJsonObject{{"id", "x"}, {"title", "X"}, {"type", "movie"}, {"currentPosition", 50},
                                                           {"totalDuration", 100}, {"lastWatched", "soon"}});
        // Even an entry that is no object is passed over on its own and does not make the whole
        // list unreadable.
        QTest::newRow("not an object") << QJsonValue(42);
    }
    void storeSkipsOnlyADamagedRecord()
    {
        QFETCH(QJsonValue, damaged);
        // Builds a complete record; only id and time differ, and the title is the id in capitals.
        auto record = [](const QString &id, const QString &watched) {
            return QJsonObject{{"id", id}, {"title", id.toUpper()}, {"type", "movie"}, {"currentPosition", 50},
                               {"totalDuration", 100}, {"lastWatched", watched}};
        };
        const QJsonArray stored{record("a", "2026-01-02T10:00:00.000000"), damaged,
                                record("b", "2026-01-01T10:00:00.000000")};
        PreferencesStore::instance().setString(Store::storageKey,
                                               QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
        QCOMPARE(run(store()->getContinueWatchingItems()).size(), 2);
        QCOMPARE(storedIds(), QStringList({"movie:a", "movie:b"}));

        // The next save keeps the records that could be read.
        run(store()->updateWatchProgress(movie("c", 40)));
        store()->resetForTesting();
        QCOMPARE(run(store()->getContinueWatchingItems()).size(), 3);
        // The new title leads and the two good records follow by their times, a on 2 January
        // before b on 1 January. The damaged record is gone from the stored text, which is
        // rewritten from what was read.
        QCOMPARE(storedIds(), QStringList({"movie:c", "movie:a", "movie:b"}));
    }

    // ---- Video sources and trailers

    void trailerPick_data()
    {
        QTest::addColumn<QVariantList>("videos");
        QTest::addColumn<QString>("url");
        // Makes one video entry with the four fields the choice looks at.
        auto v = [](const char *type, const char *site, bool official, const char *key) {
            return QVariant(QVariantMap{{"type", type}, {"site", site}, {"official", official}, {"key", key}});
        };
        QTest::newRow("unofficial trailer after a teaser")
            << QVariantList{v("Teaser", "YouTube", true, "T"), v("Trailer", "YouTube", false, "K")}
            << "https://yt.example/watch?v=K";
        // An official trailer wins over an unofficial one that stands earlier in the list, so B is
        // taken and not A.
        QTest::newRow("official trailer first")
            << QVariantList{v("Trailer", "YouTube", false, "A"), v("Trailer", "YouTube", true, "B")}
            << "https://yt.example/watch?v=B";
        // The entry is chosen first and its site looked at afterwards. The official trailer is on
        // another site, so there is no URL, and the YouTube entry is not tried instead.
        QTest::newRow("chosen entry on another site")
            << QVariantList{v("Trailer", "Vimeo", true, "V"), v("Trailer", "YouTube", false, "Y")} << "";
        QTest::newRow("no trailer: first entry") << QVariantList{v("Clip", "YouTube", false, "C")}
                                                 << "https://yt.example/watch?v=C";
        QTest::newRow("empty") << QVariantList{} << "";
    }
    void trailerPick()
    {
        QFETCH(QVariantList, videos);
        QFETCH(QString, url);
        QCOMPARE(VideoService::pickTrailer(videos).value_or(QString()), url);
    }

    // Ids arrive as integers, as text or as doubles from JSON. 550.0 is accepted because it is
    // whole, while 5.5 is refused rather than cut to 5, which would name another title.
    void tmdbIds()
    {
        QCOMPARE(VideoService::tmdbIdOf(QVariant(qint64(550))), 550);
        QCOMPARE(VideoService::tmdbIdOf(QVariant(QStringLiteral("550"))), 550);
        QCOMPARE(VideoService::tmdbIdOf(QVariant(550.0)), 550);
        QVERIFY_THROWS_EXCEPTION(AppException, VideoService::tmdbIdOf(QVariant(QStringLiteral("tt550"))));
        QVERIFY_THROWS_EXCEPTION(AppException, VideoService::tmdbIdOf(QVariant(5.5)));
    }

    void tmdbRequests()
    {
        // Has to match the key set in initTestCase(). The URLs are compared as whole texts, so the
        // order of the parameters matters too.
        const QString k = QStringLiteral("api_key=0123456789abcdef0123456789abcdef");
        QCOMPARE(TMDBService::videosUrl(5, "movie").toString(QUrl::FullyEncoded),
                 "https://api.example/3/movie/5/videos?" + k + "&language=en-US");
        // The app's word "series" becomes "tv" in the path, while "movie" stays as it is.
        QCOMPARE(TMDBService::videosUrl(5, "series").toString(QUrl::FullyEncoded),
                 "https://api.example/3/tv/5/videos?" + k + "&language=en-US");
        QCOMPARE(TMDBService::tvDetailsUrl(9).toString(QUrl::FullyEncoded),
                 "https://api.example/3/tv/9?" + k + "&language=en-US&append_to_response=credits%2Cimages%2Csimilar%2Cvideos%2Cseasons");
        // A title is one query value, whatever it holds.
        QCOMPARE(TMDBService::discoverUrl(QStringLiteral("Tom & Jerry=1+2"), "tv").toString(QUrl::FullyEncoded),
                 "https://api.example/3/search/tv?" + k + "&language=en-US&query=Tom%20%26%20Jerry%3D1%2B2&include_adult=false&page=1");
        // An empty title has nothing to search for, so the request goes to the list of popular
        // titles at another path and with other parameters.
        QCOMPARE(TMDBService::discoverUrl(QString(), "movie").toString(QUrl::FullyEncoded),
                 "https://api.example/3/discover/movie?" + k
                     + "&language=en-US&sort_by=popularity.desc&include_adult=false&include_video=false&page=1");
    }

    // Either trailer field is opened directly. Without a usable one the address becomes a search
    // for title, year and the word "trailer".
    void playTrailer_data()
    {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("opened");
        QTest::newRow("trailer url") << QVariantMap{{"title", "X"}, {"trailer_url", "https://yt.example/watch?v=1"}}
                                     << "https://yt.example/watch?v=1";
        QTest::newRow("youtube_trailer field") << QVariantMap{{"youtube_trailer", "https://yt.example/watch?v=2"}}
                                               << "https://yt.example/watch?v=2";
        QTest::newRow("no trailer: search with year")
            << QVariantMap{{"title", "Amber Harbor"}, {"release_date", "2011-05-02"}}
            << "https://yt.example/results?search_query=Amber%20Harbor%202011%20trailer";
        // "Movie" takes the place of a missing title, and the missing year leaves an empty text
        // between its two blanks, hence %20 twice.
        QTest::newRow("no title, no date") << QVariantMap{} << "https://yt.example/results?search_query=Movie%20%20trailer";
        // The file address is passed over as if there were no trailer. The "&" in the title is
        // escaped so that it stays inside the query, and a date shorter than four characters is
        // used whole.
        QTest::newRow("another scheme is never opened: search instead")
            << QVariantMap{{"title", "A&B"}, {"trailer_url", "file:///etc/passwd"}, {"release_date", "99"}}
            << "https://yt.example/results?search_query=A%26B%2099%20trailer";
    }
    void playTrailer()
    {
        QFETCH(QVariantMap, record);
        QFETCH(QString, opened);
        QStringList launched;
        // The handler takes the place of the system's browser and keeps a reference to the local
        // list, so it must be taken out again before this function returns.
        UrlLauncher::setHandlerForTesting([&](const QUrl &u) {
            launched << u.toString(QUrl::FullyEncoded);
            return true;
        });
        run(TrailerService::playTrailer(record));
        // Removed before the comparison, because a failing QCOMPARE returns at once and would
        // leave a handler that refers to a list already destroyed.
        UrlLauncher::setHandlerForTesting({});
        QCOMPARE(launched, QStringList{opened});
    }

    void urlLauncherSchemes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://a.example/x" << true;
        QTest::newRow("http") << "http://a.example/x" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom handler") << "zorbex://reset-password" << false;
        QTest::newRow("no host") << "https:///x" << false;
    }
    void urlLauncherSchemes()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(UrlLauncher::canLaunch(QUrl(url)), allowed);
    }
};

// Unlike the test of the opening, this one creates a GUI application where the build links Qt's
// GUI modules.
QTEST_MAIN(PlayerRulesTest)
#include "tst_player_rules.moc"
