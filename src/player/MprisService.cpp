/*
 * Puts the player's state on the session bus and turns bus calls into signals for the owner. The
 * setters store a value and announce it only when it changed; while unpublished they just store
 * it, so a later publish() shows current values. The adaptors hold no state: they read from the
 * service and emit its request signals. Built without NAVRI_HAVE_DBUS, publish() returns false and
 * nothing is sent.
 */
#include "MprisService.h"

#include "player/LogCategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <algorithm>

#ifdef NAVRI_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

namespace {
const QString tag = QStringLiteral("MprisService -");
const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The one "track" of the player: the open video.
const QString trackPath = QStringLiteral("/org/navri/track/current");
} // namespace

const QString MprisService::serviceName = QStringLiteral("org.mpris.MediaPlayer2.navri");

MprisService::MprisService(QObject *parent) : QObject(parent)
{
#ifdef NAVRI_HAVE_DBUS
    // The adaptors are children of the service, which deletes them with itself. ExportAdaptors
    // exports exactly such children, so they have to exist before publish().
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
#endif
}

MprisService::~MprisService()
{
    withdraw();
}

bool MprisService::publish()
{
#ifdef NAVRI_HAVE_DBUS
    if (m_published)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The object is registered before the name, so a client that sees the name appear finds the
    // object in place. If the name is refused, the object is taken back and a later publish() can
    // start afresh.
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors)) {
        qCDebug(lcPlayer).noquote() << tag << "media controls not published: the object path is taken";
        return false;
    }
    if (!bus.registerService(serviceName)) {
        qCDebug(lcPlayer).noquote() << tag << "media controls not published:" << bus.lastError().message();
        bus.unregisterObject(objectPath);
        return false;
    }
    m_published = true;
    return true;
#else
    return false;
#endif
}

void MprisService::withdraw()
{
#ifdef NAVRI_HAVE_DBUS
    if (!m_published)
        return;
    m_published = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName);
    bus.unregisterObject(objectPath);
#endif
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map;
#ifdef NAVRI_HAVE_DBUS
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackPath)));
#endif
    map.insert(QStringLiteral("xesam:title"), m_title);
    // An unknown length leaves the key out instead of announcing 0. The bus counts in
    // microseconds: 60.5 s is sent as 60500000.
    if (m_length > 0)
        map.insert(QStringLiteral("mpris:length"), qint64(m_length * 1e6));
    if (!m_artUrl.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), m_artUrl);
    return map;
}

void MprisService::setMetadata(const QString &title, const QString &artUrl, double lengthSeconds)
{
    // Lengths are compared in whole microseconds, the unit that is sent, so a difference too small
    // to show on the bus causes no signal.
    if (title == m_title && artUrl == m_artUrl && qint64(lengthSeconds * 1e6) == qint64(m_length * 1e6))
        return;
    m_title = title;
    m_artUrl = artUrl;
    m_length = lengthSeconds;
    propertiesChanged(playerInterface, {{QStringLiteral("Metadata"), metadata()}});
}

void MprisService::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    propertiesChanged(playerInterface, {{QStringLiteral("PlaybackStatus"), playbackStatus()}});
}

void MprisService::setCanGoNext(bool can)
{
    if (can == m_canGoNext)
        return;
    m_canGoNext = can;
    propertiesChanged(playerInterface, {{QStringLiteral("CanGoNext"), can}});
}

void MprisService::announceSeek(double seconds)
{
    m_position = seconds;
#ifdef NAVRI_HAVE_DBUS
    if (!m_published)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, playerInterface, QStringLiteral("Seeked"));
    signal << qlonglong(seconds * 1e6);
    QDBusConnection::sessionBus().send(signal);
#endif
}

void MprisService::propertiesChanged(const QString &interface, const QVariantMap &changed)
{
#ifdef NAVRI_HAVE_DBUS
    if (!m_published)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The last argument lists properties without their new value; it is empty because the new
    // values are in the map.
    signal << interface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
#else
    Q_UNUSED(interface)
    Q_UNUSED(changed)
#endif
}

#ifdef NAVRI_HAVE_DBUS
QString MprisRootAdaptor::identity() const
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Navri") : name;
}

void MprisPlayerAdaptor::Seek(qlonglong offsetMicroseconds)
{
    // Worked in seconds from the last stored position: at 5 s an offset of -10000000 gives -5,
    // which becomes 0. At 95 s of a 100 s video, +10000000 gives 105 and asks for the next video.
    // With length 0 (unknown) there is no upper limit.
    const double target = std::max(0.0, m_service->positionMicroseconds() / 1e6 + offsetMicroseconds / 1e6);
    if (m_service->lengthSeconds() > 0 && target > m_service->lengthSeconds()) {
        emit m_service->nextRequested(); // MPRIS: a seek past the end acts as Next
        return;
    }
    emit m_service->seekRequested(target);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong positionMicroseconds)
{
    // A request that names another track is ignored, and so is a position outside the video.
    // Unlike Seek(), going past the end does not act as Next here.
    if (trackId.path() != trackPath || positionMicroseconds < 0)
        return;
    if (m_service->lengthSeconds() > 0 && positionMicroseconds / 1e6 > m_service->lengthSeconds())
        return;
    emit m_service->seekRequested(positionMicroseconds / 1e6);
}
#endif
