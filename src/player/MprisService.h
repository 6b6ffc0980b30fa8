#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#ifdef NAVRI_HAVE_DBUS
#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#endif

// The open video as an MPRIS2 media player on the session bus ("org.mpris.MediaPlayer2.navri"),
// so keyboard media keys and the desktop's media widgets can see and drive it. The owner feeds
// it the title, artwork, length, position and playing state, and answers its requests (play,
// pause, seek, next). It is published by publish() and gone from the bus by withdraw() or when
// destroyed. Position is read by the bus on demand, so updating it sends nothing.
class MprisService : public QObject
{
    Q_OBJECT

public:
    static const QString serviceName;

    explicit MprisService(QObject *parent = nullptr);
    ~MprisService() override;

    // Registers the service; false when there is no session bus or the name is taken.
    bool publish();
    void withdraw();
    bool isPublished() const { return m_published; }

    void setMetadata(const QString &title, const QString &artUrl, double lengthSeconds);
    void setPlaying(bool playing);
    void setPosition(double seconds) { m_position = seconds; }
    void setCanGoNext(bool can);
    // A jump in position (a seek) is announced to listeners.
    void announceSeek(double seconds);

    // What the bus sees.
    QVariantMap metadata() const;
    QString playbackStatus() const { return m_playing ? QStringLiteral("Playing") : QStringLiteral("Paused"); }
    qint64 positionMicroseconds() const { return qint64(m_position * 1e6); }
    bool canGoNext() const { return m_canGoNext; }
    double lengthSeconds() const { return m_length; }

signals:
    void playRequested();
    void pauseRequested();
    void playPauseRequested();
    void stopRequested();
    void nextRequested();
    // An absolute position in seconds.
    void seekRequested(double seconds);

private:
    void propertiesChanged(const QString &interface, const QVariantMap &changed);

    bool m_published = false;
    QString m_title;
    QString m_artUrl;
    double m_length = 0;
    double m_position = 0;
    bool m_playing = false;
    bool m_canGoNext = false;
};

#ifdef NAVRI_HAVE_DBUS
// org.mpris.MediaPlayer2 of the service.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit CONSTANT)
    Q_PROPERTY(bool CanRaise READ canRaise CONSTANT)
    Q_PROPERTY(bool HasTrackList READ hasTrackList CONSTANT)
    Q_PROPERTY(QString Identity READ identity CONSTANT)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry CONSTANT)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes CONSTANT)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes CONSTANT)

public:
    explicit MprisRootAdaptor(MprisService *parent) : QDBusAbstractAdaptor(parent) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const { return QStringLiteral("navri"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player of the service.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ yes)
    Q_PROPERTY(bool CanControl READ yes)

public:
    explicit MprisPlayerAdaptor(MprisService *parent) : QDBusAbstractAdaptor(parent), m_service(parent) {}
    QString playbackStatus() const { return m_service->playbackStatus(); }
    double rate() const { return 1.0; }
    QVariantMap metadata() const { return m_service->metadata(); }
    double volume() const { return 1.0; }
    qlonglong position() const { return m_service->positionMicroseconds(); }
    bool canGoNext() const { return m_service->canGoNext(); }
    bool no() const { return false; }
    bool yes() const { return true; }

public slots:
    void Next() { emit m_service->nextRequested(); }
    void Previous() {}
    void Pause() { emit m_service->pauseRequested(); }
    void PlayPause() { emit m_service->playPauseRequested(); }
    void Stop() { emit m_service->stopRequested(); }
    void Play() { emit m_service->playRequested(); }
    void Seek(qlonglong offsetMicroseconds);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong positionMicroseconds);
    void OpenUri(const QString &) {}

signals:
    void Seeked(qlonglong positionMicroseconds);

private:
    MprisService *m_service;
};
#endif
