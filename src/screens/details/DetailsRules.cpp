/*
 * Turns the loosely typed maps of a details page into the values it displays, shares or hands to a
 * download. The functions keep no state and work on their arguments alone. mergeDetails combines
 * the two records into one; the header functions then look in the page's arguments first and in
 * the details second, so they can give a value before any details exist. Absent values lead to a
 * fallback text, an empty string or an empty optional.
 */
#include "DetailsRules.h"

#include <climits>
#include <algorithm>

#include "core/utils/ImageUtils.h"
#include "core/utils/Literals.h"
#include "core/utils/Records.h"

namespace {

using Literals::s;

// The text of `key`, or `fallback` when it is missing, null or empty.
QString textOr(const QVariantMap &map, const QString &key, const QString &fallback)
{
    return Records::nonEmptyText(map, key, fallback);
}

// An integer value (or its integral text) as is; none otherwise.
std::optional<int> intOf(const QVariant &value)
{
    const auto n = Records::integer(value);
    // The range check comes before the cast, so a number that does not fit gives none instead of a
    // wrong value: 3000000000 exceeds INT_MAX and is rejected.
    return n && *n >= INT_MIN && *n <= INT_MAX ? std::optional<int>(int(*n)) : std::nullopt;
}

} // namespace

std::optional<qint64> DetailsRules::tmdbIdFrom(const QVariant &value)
{
    if (Records::isAbsent(value))
        return std::nullopt;
    // Integer types are converted directly; strings, doubles and the rest go through their text
    // below.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
        return value.toLongLong();
    default:
        break;
    }
    bool ok = false;
    // The whole trimmed text must be an integer: " 550 " gives 550, while "550.5" and an empty
    // text give none.
    const qint64 id = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

QString DetailsRules::episodeTitle(const QVariantMap &episode)
{
    const QVariant numberValue = episode.value(QStringLiteral("episode_number"));
    // A missing number is shown as episode 1.
    const QString n = Records::isAbsent(numberValue) ? QStringLiteral("1") : numberValue.toString();
    const QVariant titleValue = episode.value(QStringLiteral("title"));
    const QString t = Records::isAbsent(titleValue) ? QString() : titleValue.toString();
    const QString plain = QStringLiteral("Episode %1").arg(n);
    if (t.isEmpty())
        return plain;
    // The comparisons ignore case, but the title is returned in its own spelling. For number 3,
    // "untitled" gives "Episode 3", "EPISODE 3 - Pilot" stays as it is, and "Pilot" becomes
    // "Episode 3: Pilot".
    const QString lower = t.toLower();
    const QString lowerPlain = plain.toLower();
    if (lower == lowerPlain || lower == QLatin1String("untitled"))
        return plain;
    if (lower.startsWith(lowerPlain))
        return t;
    return QStringLiteral("%1: %2").arg(plain, t);
}

ContentRecord DetailsRules::mergeDetails(const ContentRecord &backend, const ContentRecord &tmdb)
{
    if (tmdb.isEmpty())
        return backend;
    // Starts from TMDB's record and lays the backend's values over it. A null backend value does
    // not displace a TMDB entry: a backend title "A" with a null runtime over TMDB's "B" and 120
    // gives "A" and 120. A null under a key TMDB lacks is kept, so no backend key is lost.
    ContentRecord merged = tmdb;
    for (auto it = backend.cbegin(); it != backend.cend(); ++it) {
        if (!Records::isAbsent(it.value()) || !tmdb.contains(it.key()))
            merged.insert(it.key(), it.value());
    }
    const QVariant backendGenres = backend.value(QStringLiteral("genres"));
    const QVariant tmdbGenres = tmdb.value(QStringLiteral("genres"));
    // An empty list is not absent, so the loop has let it replace TMDB's genres; this puts them
    // back.
    if (backendGenres.metaType().id() == QMetaType::QVariantList && backendGenres.toList().isEmpty()
        && !Records::isAbsent(tmdbGenres))
        merged.insert(QStringLiteral("genres"), tmdbGenres);
    const QVariant backendOverview = backend.value(QStringLiteral("overview"));
    const QVariant tmdbOverview = tmdb.value(QStringLiteral("overview"));
    // The same repair for an overview that is present but an empty text.
    if ((Records::isAbsent(backendOverview) || backendOverview.toString().isEmpty()) && !Records::isAbsent(tmdbOverview))
        merged.insert(QStringLiteral("overview"), tmdbOverview);
    return merged;
}

QString DetailsRules::headerTitleOf(const QVariantMap &content, const QVariantMap &details)
{
    // The arguments win over the details, so a title shown from them does not change when loading
    // ends.
    QVariant v = Records::firstPresent(content, {s("title"), s("name")});
    if (Records::isAbsent(v))
        v = Records::firstPresent(details, {s("title"), s("name")});
    return Records::isAbsent(v) ? QStringLiteral("Unknown") : v.toString();
}

QString DetailsRules::backdropOf(const QVariantMap &content, const QVariantMap &details)
{
    QVariant v = Records::firstPresent(content, {s("cover_image_url"), s("backdrop_path")});
    QString chosen;
    // A value from the arguments is used without the validity check that the details' path must
    // pass.
    if (!Records::isAbsent(v))
        chosen = v.toString();
    else if (!details.isEmpty() && ImageUtils::isValidImagePath(details.value(s("backdrop_path"))))
        chosen = details.value(s("backdrop_path")).toString();
    else
        return QString();
    // A TMDB path (anything not starting with "http") goes under the image base at w780.
    return ImageUtils::completeUrl(chosen, QStringLiteral("w780"));
}

QString DetailsRules::overviewOf(const QVariantMap &content, const QVariantMap &details)
{
    QVariant v = Records::firstPresent(content, {s("overview"), s("description")});
    if (Records::isAbsent(v))
        v = details.value(s("overview"));
    return Records::isAbsent(v) ? QString() : v.toString();
}

QString DetailsRules::yearOf(const QVariantMap &content, const QVariantMap &details)
{
    QVariant v = Records::firstPresent(content, {s("release_date"), s("first_air_date")});
    if (Records::isAbsent(v))
        v = Records::firstPresent(details, {s("release_date"), s("first_air_date")});
    if (Records::isAbsent(v))
        return QString();
    const QString text = v.toString();
    // Keeps the leading four characters of a date such as "2021-05-14", giving "2021". They are
    // not checked to be digits; a shorter text gives an empty string.
    return text.size() < 4 ? QString() : text.left(4);
}

QString DetailsRules::ratingOf(const QVariantMap &content, const QVariantMap &details)
{
    QVariant v = content.value(s("rating"));
    if (Records::isAbsent(v))
        v = details.value(s("vote_average"));
    // The number is passed on as text without rounding.
    return Records::isAbsent(v) ? QString() : v.toString();
}

QString DetailsRules::genresOf(const QVariantMap &content, const QVariantMap &details)
{
    const QVariant own = content.value(s("genres"));
    // The arguments carry genres as plain names, which are joined directly. A list found here ends
    // the search, even an empty one.
    if (own.metaType().id() == QMetaType::QVariantList || own.metaType().id() == QMetaType::QStringList) {
        QStringList parts;
        for (const QVariant &g : own.toList())
            parts.append(g.toString());
        return parts.join(QStringLiteral(", "));
    }
    const QVariant merged = details.value(s("genres"));
    if (merged.metaType().id() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &g : merged.toList()) {
            // In the details, each genre is a map with a "name", as in TMDB's records: entries
            // named "Drama" and "Crime" give "Drama, Crime".
            const QVariant name = g.toMap().value(s("name"));
            parts.append(Records::isAbsent(name) ? QString() : name.toString());
        }
        return parts.join(QStringLiteral(", "));
    }
    return QString();
}

QString DetailsRules::shareTextOf(const QVariantMap &content, const QString &videoUrl, const QString &trailerUrl)
{
    const QVariant t = Records::firstPresent(content, {s("title"), s("name")});
    const QString title = Records::isAbsent(t) ? QStringLiteral("Movie/Series") : t.toString();
    // The video address is preferred to the trailer's. If both are empty, the text still ends with
    // the line break.
    const QString link = !videoUrl.isEmpty() ? videoUrl : trailerUrl;
    return QStringLiteral("Check this out: ") + title + QLatin1Char('\n') + link;
}

DetailsRules::DownloadRequest
DetailsRules::titleDownloadRequest(const QVariantMap &content, const QString &mediaType)
{
    // The series title and the season and episode numbers are left empty, which sets a title's own
    // download apart from an episode's.
    return DownloadRequest{.title = textOr(content, s("title"), s("Movie")),
                           .type = mediaType,
                           .thumbnail = textOr(content, s("thumbnail_url"), QString())};
}

DetailsRules::DownloadRequest
DetailsRules::episodeDownloadRequest(const QVariantMap &content, const QVariantMap &episode)
{
    // The inner call supplies the fallback for the outer one: "title", then "name", then an empty
    // text, which is turned into no value below.
    const QString series = textOr(content, s("title"), textOr(content, s("name"), QString()));
    return DownloadRequest{.title = textOr(episode, s("title"), s("Episode")),
                           .type = s("episode"),
                           .thumbnail = textOr(episode, s("thumbnail_url"), textOr(content, s("thumbnail_url"), QString())),
                           .seriesTitle = series.isEmpty() ? std::nullopt : std::optional<QString>(series),
                           .seasonNumber = intOf(episode.value(s("season_number"))),
                           .episodeNumber = intOf(episode.value(s("episode_number")))};
}
