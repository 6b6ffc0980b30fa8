// The player page on a real X display (Xvfb) with the OpenGL scene graph: each OpenGL render path
// puts the video's picture on the screen, under the page's controls.
#include "TestSupport.h"

#include <QtQml/QQmlExtensionPlugin>

#include "player/PlaybackEngine.h"
#include "player/VideoPlayerPageController.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

class PlayerGLTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_clip;

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        PlaybackEngine::initialize();
        NAVRI_REQUIRE(QGuiApplication::platformName() == QLatin1String("xcb"),
                      QStringLiteral("needs an X display (run under xvfb-run)"));
        NAVRI_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                      QStringLiteral("ffmpeg is needed to make the test video"));
        // One flat colour, so any place of the picture not under the controls shows it.
        m_clip = m_dir.filePath(QStringLiteral("red.mp4"));
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                                "color=c=0xD01010:size=320x180:rate=10", "-t", "20", "-c:v",
                                                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", m_clip});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        VideoPlayerPageController::timings().startSeekDelayMs = 0;
        VideoPlayerPageController::timings().controlsMs = 300; // their shade dims the picture
    }

    // Asked for by NAVRI_PLAYER_RENDER, or not: the underlay is the default.
    void pictureOnScreen_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("path");
        QTest::newRow("default") << "" << "underlay";
        QTest::newRow("underlay") << "underlay" << "underlay";
        QTest::newRow("framebuffer") << "framebuffer" << "framebuffer";
    }
    void pictureOnScreen()
    {
        QFETCH(QString, asked);
        QFETCH(QString, path);
        if (asked.isEmpty())
            qunsetenv("NAVRI_PLAYER_RENDER");
        else
            qputenv("NAVRI_PLAYER_RENDER", asked.toLatin1());
        auto restore = qScopeGuard([] { qunsetenv("NAVRI_PLAYER_RENDER"); });
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(640, 360);
        view.setInitialProperties({{"videoUrl", QUrl::fromLocalFile(m_clip).toString()}, {"title", "Red"}});
        view.setSource(QUrl(QStringLiteral("qrc:/Navri/player/VideoPlayerPage.qml")));
        QVERIFY(view.rootObject());
        auto *controller = view.rootObject()->findChild<VideoPlayerPageController *>(QStringLiteral("playerController"));
        QVERIFY(controller);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(waitUntil([&] { return controller->openGLSurface(); }, 5000));
        QCOMPARE(controller->renderPath(), path);
        QVERIFY(waitUntil([&] { return !controller->initialising() && controller->player(); }, 15000));

        // What the X server shows of the window, not a grab the scene graph renders again: a
        // place left of the middle, between the controls' top and bottom shades.
        auto shown = [&] {
            const QImage image = view.screen()->grabWindow(view.winId()).toImage();
            if (image.isNull())
                return QColor();
            return image.pixelColor(image.width() / 5, image.height() / 2);
        };
        QColor seen;
        const bool red = waitUntil(
            [&] {
                seen = shown();
                return seen.red() > 100 && 3 * seen.green() < seen.red() && 3 * seen.blue() < seen.red();
            },
            10000);
        QVERIFY2(red, qPrintable(QStringLiteral("the window shows %1, not the red picture").arg(seen.name())));
    }
};

int main(int argc, char *argv[])
{
    // Without a display the test starts itself again under Xvfb.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsSet("NAVRI_TEST_XVFB")
        && !QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        qputenv("NAVRI_TEST_XVFB", "1");
        QStringList args{QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x720x24"),
                         QString::fromLocal8Bit(argv[0])};
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        QProcess xvfb;
        xvfb.setProcessChannelMode(QProcess::ForwardedChannels);
        xvfb.start(QStringLiteral("xvfb-run"), args);
        xvfb.waitForFinished(-1);
        return xvfb.exitStatus() == QProcess::NormalExit ? xvfb.exitCode() : 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("QT_QUICK_BACKEND");
    QGuiApplication app(argc, argv);
    PlayerGLTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_player_gl.moc"
