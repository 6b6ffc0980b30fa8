#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// What to play, as every way to the player describes it: continue watching's resume, a downloaded
// file, a film or an episode from its details page, the next episode. The player page receives
// it as its arguments.
struct PlayRequest
{
    QString videoUrl;                     // an http(s) address, or the file:// address of a downloaded file
    QString title;                        // the player's title line
    std::optional<QString> contentId;     // the film's or the episode's id; none: the player gets a null id
    QString contentType;                  // "movie", "episode" (what the player's progress saves)
    QVariantMap contentData;              // the record the player saves progress and history from
    std::optional<qint64> startPosition;  // the second to start at; none: from the start
    std::optional<QVariantMap> series;    // an episode's series, as the details page describes it
    bool replacePlayer = false;           // in place of a player page on top (the next episode)

    // The player page's arguments.
    QVariantMap arguments() const;
};

// The one way from a service to the player page. The app installs the player's entry at start-up;
// a service that opens the player (continue watching) calls play() and knows nothing of the
// screens.
namespace Playback {

using Entry = std::function<bool(const PlayRequest &)>;
void setEntry(Entry entry);
// Opens the player with the request through the installed entry: false when it refused the
// request or when no entry is installed.
bool play(const PlayRequest &request);

} // namespace Playback
