#include "ImageUtils.h"

#include "core/platform/AppConfig.h"
#include "core/widgets/PersistentCachedImageProvider.h"

namespace {

// The text of a field when it is present and not empty (null and missing count as absent).
QString presentText(const QVariantMap &record, const char *key)
{
    const auto it = record.constFind(QLatin1String(key));
    if (it == record.cend() || it->isNull() || !it->isValid())
        return {};
    if (it->metaType().id() == QMetaType::QVariantMap || it->metaType().id() == QMetaType::QVariantList)
        return {};
    return it->toString();
}

} // namespace

QString ImageUtils::completeUrl(const QString &value, const QString &size)
{
    if (value.isEmpty())
        return {};
    if (value.startsWith(QLatin1String("http")))
        return value;
    QString base = AppConfig::instance().tmdbImageBaseUrl();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString path = value;
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return base + size + path;
}

QString ImageUtils::imageUrl(const QVariantMap &record, const QString &size)
{
    for (const char *key : {"thumbnail_url", "poster_path", "cover_image_url"}) {
        const QString value = presentText(record, key);
        if (!value.isEmpty())
            return completeUrl(value, size);
    }
    return {};
}

QString ImageUtils::heroImageText(const QVariantMap &record)
{
    for (const char *key : {"cover_image_url", "backdrop_path", "poster_path", "thumbnail_url"}) {
        const QString value = presentText(record, key);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString ImageUtils::cachedSource(const QString &url)
{
    if (url.isEmpty())
        return {};
    return QStringLiteral("image://") + PersistentCachedImageProvider::providerId() + QLatin1Char('/')
           + PersistentCachedImageProvider::encodeId(url);
}
