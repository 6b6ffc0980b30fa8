#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include "player/MpvPlayer.h"

// The player's tracks and speed menu (and the keys # j v [ ] Backspace): lists the engine's audio
// and subtitle tracks as menu entries and switches them, and steps the playback speed through
// the speeds offered. Every change the user makes is followed by used().
class TrackMenu : public QObject
{
    Q_OBJECT

public:
    explicit TrackMenu(QObject *parent = nullptr);

    // A track's menu label: its title, its language's name and its codec, those it has.
    static QString trackLabel(const MpvPlayer::Track &track);
    // The track after `current` in `ids` (wrapping); with `withOff`, "none" (0) follows the last.
    static int nextTrack(const QList<int> &ids, int current, bool withOff);
    // The speeds offered, slowest first; a step moves to the neighbouring one (the ends hold).
    static const QList<double> &speedSteps();
    static double steppedSpeed(double current, int direction);
    static QString speedLabel(double speed);
    // Menu entries {id, label, selected} from a track list: the audio tracks, and the subtitle
    // tracks after "Off" (id 0). `selected` is the chosen track's id (0: none); hidden subtitles
    // show as "Off".
    static QVariantList audioEntries(const QList<MpvPlayer::Track> &tracks, int selected);
    static QVariantList subtitleEntries(const QList<MpvPlayer::Track> &tracks, int selected, bool visible);

    void setPlayer(MpvPlayer *player) { m_player = player; }

    QVariantList audioTracks() const;
    QVariantList subtitleTracks() const;
    double speed() const { return m_player ? m_player->speed() : 1.0; }
    // "1.5×" while the speed is not 1×, else empty.
    QString speedText() const;
    QVariantList speedOptions() const;

    void chooseAudioTrack(int id);
    void chooseSubtitleTrack(int id);
    void cycleAudioTrack();
    void cycleSubtitleTrack();
    void toggleSubtitles();
    void chooseSpeed(double speed);
    void stepSpeed(int direction);
    void resetSpeed();

signals:
    // The user changed a track, the subtitles' visibility or the speed.
    void used();

private:
    QList<int> trackIds(const QString &type) const;

    QPointer<MpvPlayer> m_player;
};
