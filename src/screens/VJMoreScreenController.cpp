/*
 * Merges the movie and series lists into the rows of one grid, narrowed by chip and search text.
 * Each row is tagged with its kind while merging, and open() reads that tag to choose the media
 * type. Indexes given to open() therefore refer to the filtered rows, not to the source lists.
 */
#include "VJMoreScreenController.h"

#include "core/navigation/Navigator.h"
#include "widgets/CardHelper.h"

VJMoreScreenController::VJMoreScreenController(QObject *parent) : QObject(parent), m_shown(new RecordListModel(this)) {}

QVariantList VJMoreScreenController::filtered(const QVariantList &movies, const QVariantList &series,
                                              const QString &filter, const QString &search)
{
    QVariantList out;
    auto addAll = [&](const QVariantList &list, const QString &type) {
        for (const QVariant &v : list) {
            // Works on a copy, so the source lists stay untagged; an existing content_type is
            // overwritten.
            QVariantMap copy = v.toMap();
            copy.insert(QStringLiteral("content_type"), type);
            out << copy;
        }
    };
    // Each test shuts out the opposite chip, so "All", or any unknown text, lets both kinds
    // through, movies first.
    if (filter != QLatin1String("Series"))
        addAll(movies, QStringLiteral("movie"));
    if (filter != QLatin1String("Movies"))
        addAll(series, QStringLiteral("series"));
    if (search.isEmpty())
        return out;
    const QString needle = search.toLower();
    QVariantList kept;
    for (const QVariant &v : out) {
        const QVariantMap r = v.toMap();
        for (const char *key : {"title", "description", "overview"}) {
            const QVariant f = r.value(QLatin1String(key));
            if (f.isValid() && !f.isNull() && f.toString().toLower().contains(needle)) {
                kept << v;
                // One matching field is enough; going on would add a row twice when both title and
                // description match.
                break;
            }
        }
    }
    return kept;
}

QStringList VJMoreScreenController::chipLabelsFor(int movies, int series)
{
    // With 3 movies and 0 series the labels are "All (3)", "Movies (3)" and "Series".
    return {QStringLiteral("All (%1)").arg(movies + series),
            movies > 0 ? QStringLiteral("Movies (%1)").arg(movies) : QStringLiteral("Movies"),
            series > 0 ? QStringLiteral("Series (%1)").arg(series) : QStringLiteral("Series")};
}

void VJMoreScreenController::apply()
{
    // Rows are replaced before the signal, so its handlers already see the new list.
    m_shown->setRecords(filtered(m_movies, m_series, m_filter, m_search));
    emit changed();
}

void VJMoreScreenController::open(int index)
{
    if (index < 0 || index >= m_shown->count())
        return;
    const QVariantMap record = CardHelper::withTextId(m_shown->get(index));
    Navigator::instance()->push(
        QStringLiteral("UnifiedDetailsScreen"),
        {{QStringLiteral("content"), record},
         {QStringLiteral("mediaType"), record.value(QStringLiteral("content_type")).toString() == QLatin1String("series")
                                           ? QStringLiteral("series")
                                           : QStringLiteral("movie")}});
}
