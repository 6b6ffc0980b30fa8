#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>
#include <optional>

// How a record's picture fields become an address. A value beginning with "http" is used as it is;
// any other value is a TMDB image path, appended to the TMDB image base URL and a size segment.
class ImageUtils : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ImageUtils(QObject *parent = nullptr) : QObject(parent) {}
    static ImageUtils *create(QQmlEngine *, QJSEngine *) { return new ImageUtils(); }

    // The card picture: the first non-empty of "thumbnail_url", "poster_path", "cover_image_url",
    // completed at size "w780" (or the given size). Empty when none qualifies.
    static QString imageUrl(const QVariantMap &record, const QString &size = QStringLiteral("w780"));
    // The hero picture text: the first non-empty of "cover_image_url", "backdrop_path",
    // "poster_path", "thumbnail_url", unchanged.
    static QString heroImageText(const QVariantMap &record);
    // A picture text completed into an address: unchanged when it begins with "http", otherwise
    // the TMDB image base URL, the size segment and the path. Empty stays empty.
    static QString completeUrl(const QString &value, const QString &size);
    // A TMDB image path worth completing: present, non-empty and not the text "null".
    static bool isValidImagePath(const QVariant &value);
    // TMDB details' picture `key` completed at `size`; none when the details are empty or the path
    // is not valid.
    static std::optional<QString> safeTmdbImageUrl(const QVariantMap &details, const QString &key,
                                                   const QString &size);
    // The image-provider address of a picture address ("" for none).
    static QString cachedSource(const QString &url);

    // The TMDB image base URL ("…/t/p"), handed over by the settings when they are read.
    static void setImageBaseUrl(const QString &base);
    static QString imageBaseUrl();

    // The disk-cached picture provider's name and how a picture address travels in its ids.
    static QString cachedProviderId() { return QStringLiteral("cached"); }
    static QString encodeCachedId(const QString &url);
    static QString decodeCachedId(const QString &id);

    Q_INVOKABLE QString getImageUrl(const QVariant &record, const QString &size = QStringLiteral("w780")) const
    {
        return imageUrl(record.toMap(), size);
    }
    Q_INVOKABLE QString getHeroImageUrl(const QVariant &record) const { return heroImageText(record.toMap()); }
    Q_INVOKABLE QString heroImageAddress(const QVariant &record) const
    {
        return completeUrl(heroImageText(record.toMap()), QStringLiteral("original"));
    }
    Q_INVOKABLE QString complete(const QString &value, const QString &size) const { return completeUrl(value, size); }
    Q_INVOKABLE QString source(const QString &url) const { return cachedSource(url); }
};
