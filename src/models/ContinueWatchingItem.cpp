/*
 * Converts a partly watched film or episode between JSON, a typed record and the map shown on
 * screen, and works out its progress, titles and picture. Reading is strict: a missing required
 * field or a wrong type throws an AppException, so a half-filled item is never returned. Absent
 * optional fields stay empty and are written back as JSON null. The display texts are computed on
 * demand from the stored fields.
 */
#include "ContinueWatchingItem.h"

#include "core/AppException.h"
#include "core/utils/ImageUtils.h"

#include <QDateTime>
#include <QJsonValue>
#include <cmath>

namespace {

// An empty string is accepted; only a missing, null or non-text value throws.
QString requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    if (!v.isString())
        throw AppException(QStringLiteral("ContinueWatchingItem: \"%1\" missing or not text").arg(key));
    return v.toString();
}

// A JSON number that is whole and fits in 64 bits (a larger one cannot become a qint64).
bool isInteger(const QJsonValue &v)
{
    const double d = v.toDouble();
    // The upper bound is exclusive because 2^63 is one more than the largest qint64, and
    // converting it would be undefined. So 3.0 passes, while 3.5 and 9223372036854775808 do not.
    return v.isDouble() && d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

qint64 requiredInt(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    if (!isInteger(v))
        throw AppException(QStringLiteral("ContinueWatchingItem: \"%1\" missing or not an integer").arg(key));
    // The value passes through a double, which is exact for whole numbers up to 2^53
    // (9,007,199,254,740,992).
    return qint64(v.toDouble());
}

std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    // A missing key and an explicit null mean the same. A present value of the wrong type still
    // throws instead of being dropped quietly.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw AppException(QStringLiteral("ContinueWatchingItem: \"%1\" is not text").arg(key));
    return v.toString();
}

std::optional<qint64> optionalInt(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!isInteger(v))
        throw AppException(QStringLiteral("ContinueWatchingItem: \"%1\" is not an integer").arg(key));
    return qint64(v.toDouble());
}

QJsonValue jsonOf(const std::optional<QString> &v)
{
    // An empty optional is written as null, so the key is always present and optionalText reads it
    // back as empty.
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue jsonOf(const std::optional<qint64> &v)
{
    return v ? QJsonValue(double(*v)) : QJsonValue(QJsonValue::Null);
}

QVariant variantOf(const std::optional<QString> &v)
{
    // An empty optional becomes an invalid QVariant, which QML sees as undefined.
    return v ? QVariant(*v) : QVariant();
}

QVariant variantOf(const std::optional<qint64> &v)
{
    return v ? QVariant(*v) : QVariant();
}

} // namespace

ContinueWatchingItem ContinueWatchingItem::fromJson(const QJsonObject &json)
{
    ContinueWatchingItem item;
    item.id = requiredText(json, QStringLiteral("id"));
    item.title = requiredText(json, QStringLiteral("title"));
    item.thumbnailUrl = optionalText(json, QStringLiteral("thumbnailUrl"));
    item.posterPath = optionalText(json, QStringLiteral("posterPath"));
    item.coverImageUrl = optionalText(json, QStringLiteral("coverImageUrl"));
    item.backdropPath = optionalText(json, QStringLiteral("backdropPath"));
    item.type = requiredText(json, QStringLiteral("type"));
    item.currentPosition = requiredInt(json, QStringLiteral("currentPosition"));
    item.totalDuration = requiredInt(json, QStringLiteral("totalDuration"));
    item.lastWatched = requiredText(json, QStringLiteral("lastWatched"));
    // The date is parsed only to check it. The original text is what gets stored, so toJson writes
    // it back unchanged.
    if (!QDateTime::fromString(item.lastWatched, Qt::ISODateWithMs).isValid())
        throw AppException(QStringLiteral("ContinueWatchingItem: invalid date \"%1\"").arg(item.lastWatched));
    item.seriesId = optionalText(json, QStringLiteral("seriesId"));
    item.seasonId = optionalText(json, QStringLiteral("seasonId"));
    item.episodeNumber = optionalInt(json, QStringLiteral("episodeNumber"));
    item.seasonNumber = optionalInt(json, QStringLiteral("seasonNumber"));
    item.seriesTitle = optionalText(json, QStringLiteral("seriesTitle"));
    item.episodeTitle = optionalText(json, QStringLiteral("episodeTitle"));
    item.vjName = optionalText(json, QStringLiteral("vjName"));
    item.localFilePath = optionalText(json, QStringLiteral("localFilePath"));
    const QJsonValue downloaded = json.value(QStringLiteral("isDownloaded"));
    // A missing or null flag counts as false, but 1 or "true" is refused.
    if (!downloaded.isUndefined() && !downloaded.isNull() && !downloaded.isBool())
        throw AppException(QStringLiteral("ContinueWatchingItem: \"isDownloaded\" is not a boolean"));
    item.isDownloaded = downloaded.toBool(false);
    return item;
}

QJsonObject ContinueWatchingItem::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("thumbnailUrl"), jsonOf(thumbnailUrl));
    o.insert(QStringLiteral("posterPath"), jsonOf(posterPath));
    o.insert(QStringLiteral("coverImageUrl"), jsonOf(coverImageUrl));
    o.insert(QStringLiteral("backdropPath"), jsonOf(backdropPath));
    o.insert(QStringLiteral("type"), type);
    o.insert(QStringLiteral("currentPosition"), double(currentPosition));
    o.insert(QStringLiteral("totalDuration"), double(totalDuration));
    o.insert(QStringLiteral("lastWatched"), lastWatched);
    o.insert(QStringLiteral("seriesId"), jsonOf(seriesId));
    o.insert(QStringLiteral("seasonId"), jsonOf(seasonId));
    o.insert(QStringLiteral("episodeNumber"), jsonOf(episodeNumber));
    o.insert(QStringLiteral("seasonNumber"), jsonOf(seasonNumber));
    o.insert(QStringLiteral("seriesTitle"), jsonOf(seriesTitle));
    o.insert(QStringLiteral("episodeTitle"), jsonOf(episodeTitle));
    o.insert(QStringLiteral("vjName"), jsonOf(vjName));
    o.insert(QStringLiteral("localFilePath"), jsonOf(localFilePath));
    o.insert(QStringLiteral("isDownloaded"), isDownloaded);
    return o;
}

double ContinueWatchingItem::progress() const
{
    // An unknown or zero duration counts as no progress and avoids a division by zero.
    if (totalDuration <= 0)
        return 0.0;
    // The saved position may lie outside the duration: 130 of 120 gives 1.0 and a negative
    // position gives 0.0.
    return std::clamp(double(currentPosition) / double(totalDuration), 0.0, 1.0);
}

QString ContinueWatchingItem::displayTitle() const
{
    // The episode's own title is preferred, as in "Show - Pilot". Without it come the numbers,
    // "Show - S2E5", and if either number is missing, "Show - Episode 5", with 1 standing in for
    // an unknown episode. Films and episodes without a series title fall through to the plain
    // title.
    if (type == QLatin1String("episode") && seriesTitle) {
        if (episodeTitle && !episodeTitle->isEmpty())
            return *seriesTitle + QStringLiteral(" - ") + *episodeTitle;
        if (seasonNumber && episodeNumber)
            return QStringLiteral("%1 - S%2E%3").arg(*seriesTitle).arg(*seasonNumber).arg(*episodeNumber);
        return QStringLiteral("%1 - Episode %2").arg(*seriesTitle).arg(episodeNumber.value_or(1));
    }
    return title;
}

QString ContinueWatchingItem::subtitle() const
{
    // Dividing by 60 treats both times as seconds. Position 1800 of 5400 gives 33 percent and 3600
    // / 60 = 60 minutes, so the usual text is "33% watched • 60m left".
    const qint64 percent = std::llround(progress() * 100.0);
    const qint64 minutesLeft = std::llround(double(totalDuration - currentPosition) / 60.0);
    const QString bullet = QStringLiteral(" \u2022 ");
    // Tested before the just-started case, so this wording wins if both should hold.
    if (isNearlyFinished())
        return QStringLiteral("Almost finished") + bullet + QString::number(percent) + QStringLiteral("% watched");
    if (isJustStarted())
        return QStringLiteral("Just started") + bullet + QString::number(minutesLeft) + QStringLiteral("m left");
    return QString::number(percent) + QStringLiteral("% watched") + bullet + QString::number(minutesLeft)
           + QStringLiteral("m left");
}

std::optional<QString> ContinueWatchingItem::getBestThumbnailUrl() const
{
    // The order is the preference, and the first candidate with text wins. Pointers are used so
    // that the optionals are not copied into the list.
    for (const auto *candidate : {&thumbnailUrl, &posterPath, &coverImageUrl, &backdropPath}) {
        if (!*candidate || (*candidate)->isEmpty())
            continue;
        const QString &value = **candidate;
        // The prefix covers both http and https addresses, which are returned as they are.
        // Anything else is taken as a partial path and completed with the "w342" size.
        if (value.startsWith(QLatin1String("http")))
            return value;
        return ImageUtils::completeUrl(value, QStringLiteral("w342"));
    }
    return std::nullopt;
}

ContinueWatchingItem ContinueWatchingItem::withProgress(qint64 position, qint64 duration,
                                                        const QString &watchedAt) const
{
    // The item itself stays unchanged; callers must use the returned copy.
    ContinueWatchingItem copy = *this;
    copy.currentPosition = position;
    copy.totalDuration = duration;
    copy.lastWatched = watchedAt;
    return copy;
}

QVariantMap ContinueWatchingItem::toVariantMap() const
{
    // The stored fields come from toJson, so a field added there appears here too. The inserts
    // below replace entries of the same name, giving the numbers as qint64 rather than as JSON
    // numbers.
    QVariantMap m = toJson().toVariantMap();
    m.insert(QStringLiteral("currentPosition"), currentPosition);
    m.insert(QStringLiteral("totalDuration"), totalDuration);
    m.insert(QStringLiteral("seasonNumber"), variantOf(seasonNumber));
    m.insert(QStringLiteral("episodeNumber"), variantOf(episodeNumber));
    // These are values from the moment of the call; a map made earlier does not follow later
    // progress.
    m.insert(QStringLiteral("progress"), progress());
    m.insert(QStringLiteral("displayTitle"), displayTitle());
    m.insert(QStringLiteral("subtitle"), subtitle());
    m.insert(QStringLiteral("bestThumbnailUrl"), variantOf(getBestThumbnailUrl()));
    return m;
}
