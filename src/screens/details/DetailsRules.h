#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "core/backend/ContentRecord.h"

// The details page's rules on plain values, without state: episode titles, the merge of
// the backend record with TMDB's, the header values, the share text and what a download hands to
// the download service. The page's controller carries them under its own name; its parts and the
// episode play read them here.
struct DetailsRules
{
    // An integer as is; any other value parsed from its text; none when null or unparsable.
    static std::optional<qint64> tmdbIdFrom(const QVariant &value);
    static QString episodeTitle(const QVariantMap &episode);
    static ContentRecord mergeDetails(const ContentRecord &backend, const ContentRecord &tmdb);
    static QString headerTitleOf(const QVariantMap &content, const QVariantMap &details);
    static QString backdropOf(const QVariantMap &content, const QVariantMap &details);
    static QString overviewOf(const QVariantMap &content, const QVariantMap &details);
    static QString yearOf(const QVariantMap &content, const QVariantMap &details);
    static QString ratingOf(const QVariantMap &content, const QVariantMap &details);
    static QString genresOf(const QVariantMap &content, const QVariantMap &details);
    static QString shareTextOf(const QVariantMap &content, const QString &videoUrl, const QString &trailerUrl);
    static constexpr int kOverviewMoreThreshold = 120;

    // What a download hands to the download service besides the address.
    struct DownloadRequest
    {
        QString title;
        QString type;
        QString thumbnail;
        std::optional<QString> seriesTitle;
        std::optional<int> seasonNumber;
        std::optional<int> episodeNumber;
        bool operator==(const DownloadRequest &) const = default;
    };
    // The title's own download: its "title" (else "Movie"), the media type, its "thumbnail_url".
    static DownloadRequest titleDownloadRequest(const QVariantMap &content, const QString &mediaType);
    // An episode row's download: the episode's "title" (else "Episode"), type "episode", the
    // episode's "thumbnail_url" (else the title's), the series' "title" (else "name") and the
    // episode's season and episode numbers when they are integers.
    static DownloadRequest episodeDownloadRequest(const QVariantMap &content, const QVariantMap &episode);
};
