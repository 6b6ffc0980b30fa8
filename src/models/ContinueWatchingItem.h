#pragma once

#include <QHash>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <optional>

// One title the user started and has not finished, as kept by ContinueWatchingService. A plain
// value: changing it means building a changed copy (the `with…` helpers). Two items are the same
// item when "id" and "type" are equal.
struct ContinueWatchingItem
{
    QString id;
    QString title;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> posterPath;
    std::optional<QString> coverImageUrl;
    std::optional<QString> backdropPath;
    QString type; // "movie" or "episode"
    qint64 currentPosition = 0;
    qint64 totalDuration = 0;
    QString lastWatched; // local ISO-8601
    std::optional<QString> seriesId;
    std::optional<QString> seasonId;
    std::optional<qint64> episodeNumber;
    std::optional<qint64> seasonNumber;
    std::optional<QString> seriesTitle;
    std::optional<QString> episodeTitle;
    std::optional<QString> vjName;
    std::optional<QString> localFilePath;
    bool isDownloaded = false;

    // JSON with the field names as keys. fromJson throws AppException when a required field is
    // missing or of the wrong type, or when "lastWatched" is not a date.
    static ContinueWatchingItem fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // currentPosition / totalDuration within 0..1 (0 without a duration).
    double progress() const;
    bool isJustStarted() const { return progress() < 0.05; }
    bool isNearlyFinished() const { return progress() > 0.9; }
    QString displayTitle() const;
    QString subtitle() const;
    // The first non-empty image; a TMDB path gets the image base URL and the w342 size.
    std::optional<QString> getBestThumbnailUrl() const;

    ContinueWatchingItem withProgress(qint64 position, qint64 duration, const QString &watchedAt) const;

    // For views: the fields plus progress, displayTitle, subtitle and bestThumbnailUrl.
    QVariantMap toVariantMap() const;

    bool operator==(const ContinueWatchingItem &other) const { return id == other.id && type == other.type; }
    bool operator!=(const ContinueWatchingItem &other) const { return !(*this == other); }
};

inline size_t qHash(const ContinueWatchingItem &item, size_t seed = 0)
{
    return qHashMulti(seed, item.id, item.type);
}

Q_DECLARE_METATYPE(ContinueWatchingItem)
