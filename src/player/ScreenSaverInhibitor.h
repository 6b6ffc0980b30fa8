#pragma once

#include <QObject>
#include <QString>

// Keeps the screen awake while held: on Linux through the desktop's org.freedesktop.ScreenSaver
// service on the session bus (Inhibit / UnInhibit with the cookie it hands out), on Windows
// through SetThreadExecutionState. Calls on the bus are asynchronous; a release that comes while
// the inhibit is still on its way is applied as soon as the cookie arrives. Without a session bus
// or a screen-saver service it does nothing. Released when destroyed.
class ScreenSaverInhibitor : public QObject
{
    Q_OBJECT

public:
    explicit ScreenSaverInhibitor(QString reason, QObject *parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // Holds or releases the inhibit; repeated calls with the same value do nothing.
    void setInhibited(bool inhibited);
    bool isInhibited() const { return m_wanted; }

private:
    void sync();

    QString m_reason;
    bool m_wanted = false;
    bool m_pending = false; // an Inhibit call awaits its cookie
    bool m_held = false;
    uint m_cookie = 0;
};
