/*
 * Turns a play request into a move to the player page, refusing one without a URL before the
 * navigator is touched.
 */
#include "PlayerEntry.h"

#include "core/navigation/Navigator.h"
#include "player/LogCategories.h"

namespace PlayerEntry {

bool open(const PlayRequest &request)
{
    if (request.videoUrl.isEmpty()) {
        qCWarning(lcPlayer).noquote() << "VideoPlayerPage - nothing to play for" << request.title;
        return false;
    }
    const QString page = QStringLiteral("VideoPlayerPage");
    Navigator *navigator = Navigator::instance();
    // With another screen on top, even a replacing request is pushed, so that screen stays.
    if (request.replacePlayer && navigator->currentScreen() == page)
        navigator->replace(page, request.arguments());
    else
        navigator->push(page, request.arguments());
    return true;
}

} // namespace PlayerEntry
