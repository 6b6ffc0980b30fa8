/*
 * Turns loosely typed record maps into the texts, flags and sizes that cards show. The functions
 * keep no state and read fields through Records, so a missing field leads to an empty text, a
 * false flag or the caller's fallback. The spoken description is built from the series, VJ and
 * exclusive rules here, so a change to one of those changes it too.
 */
#include "CardHelper.h"

#include "core/utils/Records.h"
#include "core/utils/ResponsiveUtils.h"

namespace {
bool nonNull(const QVariantMap &record, const char *key)
{
    return Records::isPresent(record, QLatin1String(key));
}

QString textOf(const QVariantMap &record, const char *key)
{
    return Records::text(record, QLatin1String(key));
}
} // namespace

qreal CardHelper::ribbonWidthFor(const QString &name, qreal fontSize)
{
    // At font size 10, a 5-character name gives 5 × 0.7 × 10 + 16 = 51; an empty name gives 16,
    // raised to 40, and 20 characters give 156, cut to 100.
    return qBound<qreal>(40, name.size() * 0.7 * fontSize + 16, 100);
}

QString CardHelper::vjNameOf(const QVariantMap &record)
{
    if (!nonNull(record, "vjs"))
        return {};
    const QVariant vjs = record.value(QStringLiteral("vjs"));
    // A "vjs" value that is not convertible to a map becomes an empty map, which has no name to
    // find.
    const QVariantMap map = vjs.toMap();
    return Records::text(map, QStringLiteral("name"));
}

QString CardHelper::titleOf(const QVariantMap &record, const QString &fallback)
{
    return Records::text(record, QStringLiteral("title"), fallback);
}

bool CardHelper::isExclusiveRecord(const QVariantMap &record)
{
    auto isTrue = [&](const char *key) {
        const QVariant v = record.value(QLatin1String(key));
        // Only a real boolean counts: toBool() alone would also accept a number such as 1 or the
        // text "true".
        return v.metaType().id() == QMetaType::Bool && v.toBool();
    };
    return isTrue("exclusive_from_navri_movies") || isTrue("exclusive_from_navri");
}

bool CardHelper::isSeriesRecord(const QVariantMap &record)
{
    return nonNull(record, "seasons") || nonNull(record, "number_of_seasons") || nonNull(record, "series_type");
}

QString CardHelper::spokenDescriptionOf(const QVariantMap &record)
{
    QStringList parts{isSeriesRecord(record) ? QStringLiteral("Series") : QStringLiteral("Movie")};
    const QString vj = vjNameOf(record);
    if (!vj.isEmpty())
        parts << vj;
    if (isExclusiveRecord(record))
        parts << QStringLiteral("Exclusive");
    return parts.join(QStringLiteral(", "));
}

qreal CardHelper::cardScaleFor(qreal windowWidth)
{
    return ResponsiveUtils::isTabletWidth(windowWidth) ? 0.95 : 1.0;
}

QVariantMap CardHelper::withTextId(const QVariantMap &record)
{
    QVariantMap copy = record;
    const QVariant id = record.value(QStringLiteral("id"));
    // A missing or null id stays as it was, since converting it would put an empty text in its
    // place.
    if (id.isValid() && !id.isNull())
        copy.insert(QStringLiteral("id"), id.toString());
    return copy;
}

QVariantList CardHelper::sectionEntriesFor(const QVariantList &items)
{
    QVariantList out;
    // With 7 items, indexes 0 to 4 become records and index 5 the "more" tile, so two items are
    // not shown; with exactly 6, every item is shown.
    const bool more = items.size() > 6;
    const int count = qMin<int>(6, items.size());
    for (int i = 0; i < count; ++i) {
        if (more && i == 5)
            out << QVariantMap{{QStringLiteral("more"), true}, {QStringLiteral("record"), QVariantMap()}};
        else
            out << QVariantMap{{QStringLiteral("more"), false}, {QStringLiteral("record"), items.at(i)}};
    }
    return out;
}

QString CardHelper::yearOf(const QVariantMap &record)
{
    QString date = textOf(record, "release_date");
    if (date.isEmpty())
        date = textOf(record, "first_air_date");
    if (date.isEmpty())
        return {};
    // "2021-05-03" gives "2021"; a date without a dash is returned whole.
    return date.section(QLatin1Char('-'), 0, 0);
}

QString CardHelper::synopsisOf(const QVariantMap &record, const QString &fallback)
{
    // An empty overview is passed over just like a missing one.
    const QString overview = textOf(record, "overview");
    if (!overview.isEmpty())
        return overview;
    const QString description = textOf(record, "description");
    if (!description.isEmpty())
        return description;
    return fallback;
}
