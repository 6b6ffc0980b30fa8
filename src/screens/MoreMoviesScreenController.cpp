/*
 * Narrows a given list of records by a search text and opens the chosen one. The full list stays
 * in m_records while the model holds only the matches, so apply() can filter from scratch on a
 * change and a shorter text brings records back. Indexes given to open() count within the matches.
 */
#include "MoreMoviesScreenController.h"

#include "core/navigation/Navigator.h"
#include "widgets/CardHelper.h"

MoreMoviesScreenController::MoreMoviesScreenController(QObject *parent)
    : QObject(parent), m_shown(new RecordListModel(this))
{
    m_shown->setImageSize(QStringLiteral("w500"));
}

QVariantList MoreMoviesScreenController::filter(const QVariantList &records, const QString &text)
{
    if (text.isEmpty())
        return records;
    const QString needle = text.toLower();
    QVariantList out;
    for (const QVariant &v : records) {
        const QVariantMap r = v.toMap();
        // A missing or null field never matches, so a record lacking a description can still be
        // found by its title.
        auto has = [&](const char *key) {
            const QVariant f = r.value(QLatin1String(key));
            return !f.isNull() && f.isValid() && f.toString().toLower().contains(needle);
        };
        if (has("title") || has("description") || has("overview")
            || CardHelper::vjNameOf(r).toLower().contains(needle))
            out << v;
    }
    return out;
}

QString MoreMoviesScreenController::countLine() const
{
    return QStringLiteral("%1 %2 found").arg(m_shown->count()).arg(m_isSeries ? QStringLiteral("series")
                                                                              : QStringLiteral("movies"));
}

void MoreMoviesScreenController::apply()
{
    m_shown->setRecords(filter(m_records, m_search));
    emit changed();
}

void MoreMoviesScreenController::open(int index)
{
    if (index < 0 || index >= m_shown->count())
        return;
    // The record passes through withTextId first, and the media type comes from the screen's own
    // flag, not from the record.
    Navigator::instance()->push(QStringLiteral("UnifiedDetailsScreen"),
                                {{QStringLiteral("content"), CardHelper::withTextId(m_shown->get(index))},
                                 {QStringLiteral("mediaType"),
                                  m_isSeries ? QStringLiteral("series") : QStringLiteral("movie")}});
}
