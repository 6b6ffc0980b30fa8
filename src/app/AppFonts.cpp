/*
 * Keeps one shared object for C++ and QML that registers the bundled font files once, names Inter
 * as the application font and then reports ready.
 */
#include "AppFonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace {

const char *const kFontFiles[] = {":/fonts/Inter-Regular.otf", ":/fonts/Inter-Medium.otf",
                                  ":/fonts/Inter-SemiBold.otf", ":/fonts/Inter-Bold.otf",
                                  ":/fonts/MaterialIcons-Regular.ttf"};

} // namespace

AppFonts *AppFonts::instance()
{
    static AppFonts *fonts = new AppFonts();
    return fonts;
}

AppFonts *AppFonts::create(QQmlEngine *, QJSEngine *)
{
    AppFonts *f = instance();
    // Without this the QML engine could delete the object that C++ callers reach through
    // instance().
    QJSEngine::setObjectOwnership(f, QJSEngine::CppOwnership);
    return f;
}

AppFonts::AppFonts(QObject *parent) : QObject(parent) {}

void AppFonts::useAppFont()
{
    // Only a description of the font: Qt looks the family up when text is first laid out.
    if (!QFile::exists(QStringLiteral(":/fonts/Inter-Regular.otf")))
        return;
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    // An equal font is not set again, so load() after useAppFont() causes no second font change.
    if (QGuiApplication::font() != font)
        QGuiApplication::setFont(font);
}

void AppFonts::load()
{
    if (m_ready)
        return;
    for (const char *file : kFontFiles)
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    useAppFont();
    // Set before the signal, so a handler that reads ready sees true.
    m_ready = true;
    emit readyChanged();
}
