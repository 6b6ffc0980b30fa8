/*
 * Brings what the system was told in line with what is asked for: setInhibited() and the
 * destructor change m_wanted, and sync() acts only where that differs from m_held. On Windows one
 * call settles it at once. On the bus an Inhibit stays pending until its reply brings the cookie,
 * and the reply handler then runs sync() again.
 */
#include "ScreenSaverInhibitor.h"

#include "player/LogCategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#ifdef NAVRI_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
const QString tag = QStringLiteral("ScreenSaverInhibitor -");
#ifdef NAVRI_HAVE_DBUS
const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
#endif
} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QString reason, QObject *parent)
    : QObject(parent), m_reason(std::move(reason))
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    // With an Inhibit still pending, sync() returns at once and the reply handler gives the cookie
    // back.
    m_wanted = false;
    sync();
}

void ScreenSaverInhibitor::setInhibited(bool inhibited)
{
    if (inhibited == m_wanted)
        return;
    m_wanted = inhibited;
    sync();
}

void ScreenSaverInhibitor::sync()
{
#ifdef Q_OS_WIN
    if (m_wanted != m_held) {
        // ES_CONTINUOUS alone clears the earlier request. The state belongs to the calling thread,
        // so hold and release must come from the same one.
        SetThreadExecutionState(m_wanted ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
        m_held = m_wanted;
    }
#elif defined(NAVRI_HAVE_DBUS)
    // One Inhibit at a time: m_cookie has room for a single cookie, and a second would overwrite
    // the first.
    if (m_pending || m_wanted == m_held)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    if (!m_wanted) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("UnInhibit"));
        call << m_cookie;
        bus.asyncCall(call);
        m_held = false;
        m_cookie = 0;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << m_reason;
    m_pending = true;
    // Without a parent and as its own connection context, the watcher outlives this object and
    // still receives the reply.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QPointer<ScreenSaverInhibitor> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [self, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        // m_held stays false, so a later release sends no UnInhibit.
        if (reply.isError()) {
            qCDebug(lcPlayer).noquote() << tag << "screen saver not inhibited:" << reply.error().message();
            if (self)
                self->m_pending = false;
            return;
        }
        if (!self) {
            // The owner went away while the call was on its way: hand the cookie back at once.
            QDBusMessage undo = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("UnInhibit"));
            undo << reply.value();
            QDBusConnection::sessionBus().asyncCall(undo);
            return;
        }
        self->m_pending = false;
        self->m_held = true;
        self->m_cookie = reply.value();
        self->sync(); // a release asked for meanwhile
    });
#endif
}
