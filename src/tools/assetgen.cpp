// Renders the app's artwork from its SVG sources at build time:
//   navri-assetgen SOURCE_ASSETS_DIR OUTPUT_ASSETS_DIR
// and the desktop icon in the hicolor theme's sizes (OUTPUT_DIR/NxN/apps/NAME.png):
//   navri-assetgen --icons LOGO_SVG OUTPUT_DIR NAME SIZE...
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Draws one SVG into a new image and writes it to disk. The drawing is scaled to fill the whole
// size, so a source with other proportions is stretched. Returns false, with a message on stderr,
// when the source cannot be read or the result cannot be written.
static bool render(const QString &svg, const QString &out, QSize size, const char *format, int quality)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(svg));
        return false;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
    // The painter must let go of the image before it is converted or saved.
    painter.end();
    // JPEG stores no alpha, so the image is made opaque first.
    if (QByteArray(format) == "JPEG")
        image = image.convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QFileInfo(out).absolutePath());
    if (!image.save(out, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return false;
    }
    return true;
}

int main(int argc, char *argv[])
{
    // Qt takes its own options, such as -platform, out of argc and argv here, so the counts below
    // see only what is left.
    QGuiApplication app(argc, argv);
    if (argc >= 5 && QByteArray(argv[1]) == "--icons") {
        const QString svg = QString::fromLocal8Bit(argv[2]);
        const QString out = QString::fromLocal8Bit(argv[3]);
        const QString name = QString::fromLocal8Bit(argv[4]);
        bool ok = true;
        for (int i = 5; i < argc; ++i) {
            const int size = QByteArray(argv[i]).toInt();
            // toInt() gives 0 for text that is no number, so this catches words as well as zero
            // and negatives. Icons already written stay.
            if (size <= 0) {
                std::fprintf(stderr, "invalid icon size %s\n", argv[i]);
                return 2;
            }
            // render() stands left of && so that the remaining sizes are still drawn after one
            // fails. Size 48 goes to 48x48/apps.
            ok = render(svg, QStringLiteral("%1/%2x%2/apps/%3.png").arg(out).arg(size).arg(name), QSize(size, size),
                        "PNG", -1)
                 && ok;
        }
        return ok ? 0 : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: navri-assetgen SOURCE_ASSETS_DIR OUTPUT_ASSETS_DIR\n");
        return 2;
    }
    const QString src = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    bool ok = render(src + "/images/welcome_background.svg", out + "/images/welcome_background.jpeg",
                     QSize(1920, 1080), "JPEG", 88);
    ok = render(src + "/images/logo.svg", out + "/images/android-chrome-512x512.png", QSize(512, 512), "PNG", -1)
         && ok;
    // Exit code 1 means a picture failed, 2 means bad arguments.
    return ok ? 0 : 1;
}
