// The Downloads tab in the real window, offline: the stored downloads drawn as cards (one file on
// disk, one that vanished, a damaged entry skipped) and the type chips and search narrowing them.
#include "AppWindowSupport.h"
#include "TestSupport.h"

#include "core/navigation/Navigator.h"
#include "core/platform/PreferencesStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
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
    void shoot(const QString &name)
    {
        QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = QDir::currentPath() + QStringLiteral("/screenshots/downloads");
        QDir().mkpath(dir);
        QVERIFY(m_window->grabWindow().save(QStringLiteral("%1/%2_1280x800.png").arg(dir, name)));
    }
    static QString record(const QVariantMap &map)
    {
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        const QString kept = m_files.filePath(QStringLiteral("Amber Harbor.mp4"));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3 * 1024 * 1024, '\0'));
        file.close();
        PreferencesStore::instance().setStringList(
            QStringLiteral("downloads"),
            {record({{"title", "Amber Harbor"}, {"type", "movie"}, {"filePath", kept}, {"filename", "Amber Harbor.mp4"},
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
        QTest::qWait(300);
        shoot(QStringLiteral("downloads_list"));

        // Narrowing by type to episodes leaves only the episode.
        controller->setProperty("typeFilter", QStringLiteral("Episodes"));
        QVERIFY(waitUntil([&] { return controller->property("shownCount").toInt() == 1; }));

        // A search with no match lists nothing; the "no downloads" state is only for an empty store.
        controller->setProperty("typeFilter", QStringLiteral("All"));
        controller->setProperty("searchText", QStringLiteral("zzqx"));
        QVERIFY(waitUntil([&] { return controller->property("shownCount").toInt() == 0; }));
        QVERIFY(!find(QStringLiteral("emptyState"))->isVisible());
    }
};

QTEST_MAIN(DownloadsUiTest)
#include "tst_downloads_ui.moc"
