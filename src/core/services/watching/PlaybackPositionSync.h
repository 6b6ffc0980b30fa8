#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

// Watch positions on their way to the backend's `playback_positions`. A position the backend
// does not take (offline, the server away, a refused write) waits in the preferences
// ("pending_playback_positions": one JSON object keyed by user and title id holding the newest
// position of each), survives a restart, and is sent when the connection comes back (and at the
// next start). A position that reaches the backend replaces the one waiting for its title. The
// local continue-watching entry is written by the player whatever happens here: until the backend
// has the position, that entry is the truth.
class PlaybackPositionSync : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kPreferencesKey = "pending_playback_positions";

    // The first call starts listening to the connectivity monitor.
    static PlaybackPositionSync *instance();

    // Sends one position; true when the backend took it, false when it waits.
    QCoro::Task<bool> save(QString userId, QString contentId, int seconds);
    // Sends every waiting position once; those the backend takes stop waiting.
    QCoro::Task<> flush();
    int pendingCount() const;

private:
    PlaybackPositionSync();
    bool m_flushing = false;
};
