/*
 * Builds the player page's arguments and passes play requests to a single shared entry function,
 * which setEntry has to install before play can open anything.
 */
#include "Playback.h"

#include "core/utils/LogCategories.h"

namespace {

Playback::Entry &entry()
{
    static Playback::Entry e;
    return e;
}

} // namespace

QVariantMap PlayRequest::arguments() const
{
    QVariantMap props{{QStringLiteral("videoUrl"), videoUrl},
                      {QStringLiteral("title"), title},
                      {QStringLiteral("contentId"), contentId ? QVariant(*contentId) : QVariant()},
                      {QStringLiteral("contentType"), contentType},
                      {QStringLiteral("contentData"), contentData}};
    // An unset start position or series leaves its key out altogether, whereas a missing contentId
    // above keeps its key with a null value.
    if (startPosition)
        props.insert(QStringLiteral("startPosition"), *startPosition);
    if (series)
        props.insert(QStringLiteral("series"), *series);
    return props;
}

namespace Playback {

void setEntry(Entry e)
{
    entry() = std::move(e);
}

bool play(const PlayRequest &request)
{
    if (!entry()) {
        qCWarning(lcVideo).noquote() << "Playback - no player to open" << request.title;
        return false;
    }
    return entry()(request);
}

} // namespace Playback
