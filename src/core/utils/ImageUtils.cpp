/*
 * Turns a record's picture fields into full addresses and packs such addresses into ids for the
 * image provider. imageUrl and safeTmdbImageUrl pass the text they pick to completeUrl, which
 * reads the base address shared by the whole process; setImageBaseUrl must have stored it before
 * paths are completed.
 */
#include "ImageUtils.h"

#include "Records.h"
#include "Urls.h"

namespace {

QString &imageBase()
{
    static QString base;
    return base;
}

} // namespace

QString ImageUtils::completeUrl(const QString &value, const QString &size)
{
    // Without this check an empty value would be joined into an address that names no picture.
    if (value.isEmpty())
        return {};
    if (value.startsWith(QLatin1String("http")))
        return value;
    return Urls::join(Urls::join(imageBase(), size), value);
}

QString ImageUtils::imageUrl(const QVariantMap &record, const QString &size)
{
    for (const char *key : {"thumbnail_url", "poster_path", "cover_image_url"}) {
        const QString value = Records::text(record, QLatin1String(key));
        if (!value.isEmpty())
            return completeUrl(value, size);
    }
    return {};
}

QString ImageUtils::heroImageText(const QVariantMap &record)
{
    for (const char *key : {"cover_image_url", "backdrop_path", "poster_path", "thumbnail_url"}) {
        const QString value = Records::text(record, QLatin1String(key));
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString ImageUtils::cachedSource(const QString &url)
{
    if (url.isEmpty())
        return {};
    return QStringLiteral("image://") + cachedProviderId() + QLatin1Char('/') + encodeCachedId(url);
}

void ImageUtils::setImageBaseUrl(const QString &base)
{
    imageBase() = Urls::normalizedBase(base);
}

QString ImageUtils::imageBaseUrl()
{
    return imageBase();
}

QString ImageUtils::encodeCachedId(const QString &url)
{
    // The URL alphabet has no "/" or "+", and the "=" padding is left off, so the id stays a
    // single path segment: "http" becomes "aHR0cA".
    return QString::fromLatin1(
        url.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString ImageUtils::decodeCachedId(const QString &id)
{
    QString clean = id;
    // "?" is not in the alphabet used for ids, so cutting there loses no part of one. Left in
    // place, the letters of a query would be decoded as further bytes, since fromBase64 skips only
    // characters it does not know.
    const int query = clean.indexOf(QLatin1Char('?'));
    if (query >= 0)
        clean.truncate(query);
    return QString::fromUtf8(QByteArray::fromBase64(clean.toLatin1(), QByteArray::Base64UrlEncoding));
}

bool ImageUtils::isValidImagePath(const QVariant &value)
{
    if (Records::isAbsent(value))
        return false;
    const QString text = value.toString();
    // A null that was turned into text arrives as the word "null", which would otherwise be
    // completed like a path.
    return !text.isEmpty() && text != QLatin1String("null");
}

std::optional<QString> ImageUtils::safeTmdbImageUrl(const QVariantMap &details, const QString &key,
                                                    const QString &size)
{
    if (details.isEmpty() || !isValidImagePath(details.value(key)))
        return std::nullopt;
    return completeUrl(details.value(key).toString(), size);
}
