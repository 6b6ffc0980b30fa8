/*
 * Builds the track and speed menus from the player's state and carries out the choices made in
 * them. The static functions are plain rules on their arguments; the other methods feed them from
 * m_player and pass the result back to it. m_player is a guarded pointer, so with no player set,
 * or after it is destroyed, the lists are empty, the speed reads 1 and the commands do nothing.
 * Commands that reach the player end with used(), even when the value was already set.
 */
#include "TrackMenu.h"

#include <QHash>
#include <QLocale>
#include <algorithm>

TrackMenu::TrackMenu(QObject *parent) : QObject(parent) {}

// Joins title, language and codec. No title, language "eng" and codec "subrip" give "English ·
// SRT".
QString TrackMenu::trackLabel(const MpvPlayer::Track &track)
{
    static const QHash<QString, QString> codecNames = {
        {QStringLiteral("subrip"), QStringLiteral("SRT")},       {QStringLiteral("mov_text"), QStringLiteral("Timed text")},
        {QStringLiteral("ass"), QStringLiteral("ASS")},          {QStringLiteral("ssa"), QStringLiteral("SSA")},
        {QStringLiteral("webvtt"), QStringLiteral("WebVTT")},    {QStringLiteral("hdmv_pgs_subtitle"), QStringLiteral("PGS")},
        {QStringLiteral("dvd_subtitle"), QStringLiteral("VobSub")}, {QStringLiteral("opus"), QStringLiteral("Opus")},
        {QStringLiteral("vorbis"), QStringLiteral("Vorbis")},    {QStringLiteral("flac"), QStringLiteral("FLAC")},
    };
    QString language;
    const QString code = track.language.trimmed();
    // "und" is the standard code for an undetermined language, so it is treated like no language.
    // A code Qt does not know is shown as it stands.
    if (!code.isEmpty() && code.compare(QLatin1String("und"), Qt::CaseInsensitive) != 0) {
        const QLocale::Language lang = QLocale::codeToLanguage(code.toLower(), QLocale::AnyLanguageCode);
        language = lang == QLocale::AnyLanguage ? code : QLocale::languageToString(lang);
    }
    QStringList parts;
    const QString title = track.title.trimmed();
    if (!title.isEmpty())
        parts << title;
    // A title that is just the language's name would otherwise read "English · English".
    if (!language.isEmpty() && language.compare(title, Qt::CaseInsensitive) != 0)
        parts << language;
    // Checked before the codec is added, so a track without title and language reads "Track 2 ·
    // FLAC" and not just "FLAC".
    if (parts.isEmpty())
        parts << QStringLiteral("Track %1").arg(track.id);
    const QString codec = track.codec.trimmed().toLower();
    if (!codec.isEmpty())
        parts << codecNames.value(codec, codec.toUpper());
    return parts.join(QStringLiteral(" · "));
}

// With ids 1 and 2 and withOff, the order is 1, 2, 0: after 2 comes 0, and after 0 comes 1 again.
// A current id that is not in the order leads to its first entry.
int TrackMenu::nextTrack(const QList<int> &ids, int current, bool withOff)
{
    QList<int> order = ids;
    if (withOff)
        order.append(0);
    if (order.isEmpty())
        return 0;
    const qsizetype at = order.indexOf(current);
    return at < 0 ? order.first() : order.at((at + 1) % order.size());
}

const QList<double> &TrackMenu::speedSteps()
{
    // Must stay sorted and non-empty: steppedSpeed() takes the first match in order, and
    // chooseSpeed() uses the two ends as its limits.
    static const QList<double> steps = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
    return steps;
}

// Also works from a speed between two steps: from 1.1, up gives 1.25 and down gives 1.0. The small
// tolerance keeps a speed that differs from a step only by rounding from landing on that same step
// again. Direction 0 gives normal speed.
double TrackMenu::steppedSpeed(double current, int direction)
{
    const QList<double> &steps = speedSteps();
    if (direction > 0) {
        for (double s : steps)
            if (s > current + 1e-6)
                return s;
        return steps.last();
    }
    if (direction < 0) {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            if (*it < current - 1e-6)
                return *it;
        return steps.first();
    }
    return 1.0;
}

QString TrackMenu::speedLabel(double speed)
{
    return QString::number(speed, 'g', 3) + QStringLiteral("×");
}

namespace {

void appendEntries(QVariantList &out, const QList<MpvPlayer::Track> &tracks, QLatin1String type, int selected)
{
    for (const MpvPlayer::Track &t : tracks)
        if (t.type == type)
            out.append(QVariantMap{{QStringLiteral("id"), t.id},
                                   {QStringLiteral("label"), TrackMenu::trackLabel(t)},
                                   {QStringLiteral("selected"), t.id == selected}});
}

} // namespace

QVariantList TrackMenu::audioEntries(const QList<MpvPlayer::Track> &tracks, int selected)
{
    QVariantList out;
    appendEntries(out, tracks, QLatin1String("audio"), selected);
    return out;
}

QVariantList TrackMenu::subtitleEntries(const QList<MpvPlayer::Track> &tracks, int selected, bool visible)
{
    // Hidden subtitles may still have a track chosen in the engine. Clearing the local copy marks
    // "Off" and leaves the tracks unmarked.
    if (!visible)
        selected = 0;
    QVariantList out{QVariantMap{{QStringLiteral("id"), 0},
                                 {QStringLiteral("label"), QStringLiteral("Off")},
                                 {QStringLiteral("selected"), selected == 0}}};
    appendEntries(out, tracks, QLatin1String("sub"), selected);
    return out;
}

QList<int> TrackMenu::trackIds(const QString &type) const
{
    QList<int> ids;
    if (m_player)
        for (const MpvPlayer::Track &t : m_player->tracks())
            if (t.type == type)
                ids << t.id;
    return ids;
}

QVariantList TrackMenu::audioTracks() const
{
    return m_player ? audioEntries(m_player->tracks(), m_player->audioTrack()) : QVariantList();
}

QVariantList TrackMenu::subtitleTracks() const
{
    return m_player ? subtitleEntries(m_player->tracks(), m_player->subtitleTrack(), m_player->subtitlesVisible())
                    : QVariantList();
}

QString TrackMenu::speedText() const
{
    const double s = speed();
    return qAbs(s - 1.0) < 1e-6 ? QString() : speedLabel(s);
}

QVariantList TrackMenu::speedOptions() const
{
    QVariantList out;
    for (double s : speedSteps())
        out.append(QVariantMap{{QStringLiteral("value"), s}, {QStringLiteral("label"), speedLabel(s)}});
    return out;
}

void TrackMenu::chooseAudioTrack(int id)
{
    if (!m_player)
        return;
    m_player->setAudioTrack(id);
    emit used();
}

void TrackMenu::chooseSubtitleTrack(int id)
{
    if (!m_player)
        return;
    m_player->setSubtitleTrack(id);
    // Choosing a real track while subtitles are hidden would otherwise change nothing on screen.
    // Choosing 0 leaves the visibility as it is.
    if (id > 0 && !m_player->subtitlesVisible())
        m_player->setSubtitlesVisible(true);
    emit used();
}

void TrackMenu::cycleAudioTrack()
{
    if (!m_player)
        return;
    const QList<int> ids = trackIds(QStringLiteral("audio"));
    // With one audio track there is nothing to change to, so used() is not sent either.
    if (ids.size() < 2)
        return;
    m_player->setAudioTrack(nextTrack(ids, m_player->audioTrack(), false));
    emit used();
}

void TrackMenu::cycleSubtitleTrack()
{
    if (!m_player)
        return;
    const QList<int> ids = trackIds(QStringLiteral("sub"));
    if (ids.isEmpty())
        return;
    // Steps from the engine's chosen track, even if it is hidden: with tracks 1 and 2, and 1
    // chosen but hidden, this chooses 2 and shows it.
    chooseSubtitleTrack(nextTrack(ids, m_player->subtitleTrack(), true));
}

void TrackMenu::toggleSubtitles()
{
    if (!m_player)
        return;
    m_player->setSubtitlesVisible(!m_player->subtitlesVisible());
    emit used();
}

void TrackMenu::chooseSpeed(double value)
{
    if (!m_player)
        return;
    // Limits any value to the offered range, so 3.0 becomes 2.0, but a value between two steps is
    // kept.
    m_player->setSpeed(std::clamp(value, speedSteps().first(), speedSteps().last()));
    emit used();
}

void TrackMenu::stepSpeed(int direction)
{
    chooseSpeed(steppedSpeed(speed(), direction));
}

void TrackMenu::resetSpeed()
{
    chooseSpeed(1.0);
}
