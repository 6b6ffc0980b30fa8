#include <QTest>

#include "TestSupport.h"
#include "screens/downloads/DownloadsScreenController.h"

class TestDownloadsScreenRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::useTemporaryDataRoot(); }

    void titles_data()
    {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("title");
        QTest::newRow("movie") << QVariantMap{{"type", "movie"}, {"title", "Dune"}} << "Dune";
        QTest::newRow("movie without title") << QVariantMap{{"type", "movie"}} << "Unknown Movie";
        QTest::newRow("episode with title")
            << QVariantMap{{"type", "episode"}, {"series_title", "Lake"}, {"season_number", 1}, {"episode_number", 5}, {"episode_title", "Night"}}
            << "Lake - S01E05: Night";
        QTest::newRow("episode, no episode title")
            << QVariantMap{{"type", "episode"}, {"series_title", "Lake"}, {"season_number", 1}, {"episode_number", 12}}
            << "Lake - S01E12";
        QTest::newRow("no season") << QVariantMap{{"type", "episode"}, {"title", "Ep"}} << "Ep";
        QTest::newRow("nothing") << QVariantMap{} << "Unknown Episode";
    }
    void titles()
    {
        QFETCH(QVariantMap, record);
        QFETCH(QString, title);
        QCOMPARE(DownloadsScreenController::formatTitle(record), title);
    }

    void thumbnails()
    {
        QCOMPARE(DownloadsScreenController::thumbnailUrl({{"type", "movie"}, {"thumbnail", "t"}, {"backdrop_url", "b"}}),
                 QStringLiteral("b"));
        QCOMPARE(DownloadsScreenController::thumbnailUrl({{"type", "episode"}, {"thumbnail", "t"}, {"still_path", "s"}}),
                 QStringLiteral("s"));
    }

    void filtering()
    {
        const QList<QVariantMap> all = {{{"type", "movie"}, {"title", "Night Train"}},
                                        {{"type", "episode"}, {"title", "Lake"}},
                                        {{"type", "Episode"}, {"title", "Sea"}}};
        QCOMPARE(DownloadsScreenController::filter(all, "All", "episode").size(), 2);
        QCOMPARE(DownloadsScreenController::filter(all, "Movies", "").size(), 1);
        QCOMPARE(DownloadsScreenController::filter(all, "Episodes", "sea").size(), 1);
        QCOMPARE(DownloadsScreenController::filter(all, "Movies", "lake").size(), 0);
    }

    void playChecks()
    {
        QCOMPARE(*DownloadsScreenController::playCheck({}), QStringLiteral("Exception: No file path found for downloaded video"));
        QCOMPARE(*DownloadsScreenController::playCheck({{"filePath", "/nope/x.mp4"}}),
                 QStringLiteral("Exception: Downloaded file not found at: /nope/x.mp4"));
        QCOMPARE(DownloadsScreenController::playKey({{"id", "7"}, {"type", "movie"}}), QStringLiteral("7_movie_downloaded"));
    }
};

QTEST_GUILESS_MAIN(TestDownloadsScreenRules)
#include "tst_downloads_screen_rules.moc"
