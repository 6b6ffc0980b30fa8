#pragma once

#include <QObject>
#include <QQmlEngine>

// The app's typefaces, compiled into its resources: Inter for text, Material Icons for icons.
// Naming Inter as the application font costs nothing; registering the font files takes a few
// milliseconds, so at start-up they are registered once the splash's first frame (which holds
// no text) is on screen. Views that could show text before then wait for `ready`.
class AppFonts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    static AppFonts *instance();
    static AppFonts *create(QQmlEngine *, QJSEngine *);

    // True once the font files are registered.
    bool ready() const { return m_ready; }

    // Makes Inter (14 px) the application font when the app carries it. Registers nothing.
    static void useAppFont();
    // Registers the font files, once. Also makes Inter the application font.
    Q_INVOKABLE void load();

signals:
    void readyChanged();

private:
    explicit AppFonts(QObject *parent = nullptr);
    bool m_ready = false;
};
