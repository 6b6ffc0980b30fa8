#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The user's profile: one row of the backend's `profiles` table. A plain value: copy it and
// change the copy (the "copy with" of a field is an assignment on a copy).
struct Profile
{
    QString id;                            // the backend user's id, "" when missing
    QString name = QStringLiteral("User");
    std::optional<QString> avatarUrl;      // an avatar id ("avatar_3") or an image address
    QString role = QStringLiteral("user");
    std::optional<QDateTime> createdAt;    // UTC when the text had a zone, local otherwise
    std::optional<QStringList> favoriteVjs;
    std::optional<QStringList> favoriteGenres;
    std::optional<QStringList> favoriteActors;

    // Missing or null keys take the defaults above; any JSON value of the text fields becomes its
    // text form; an unparsable "created_at" gives no date. A favourites value that is not a list
    // of texts is an error (AppException).
    static Profile fromJson(const QVariantMap &json);

    // The keys "id", "name", "avatar_url", "role", "created_at", "favorite_vjs",
    // "favorite_genres", "favorite_actors"; absent values are null.
    QVariantMap toJson() const;
    // The same as JSON text with the keys in exactly that order.
    QByteArray toJsonText() const;
    // (key, value) pairs in that order.
    QList<std::pair<QString, QVariant>> toJsonEntries() const;

    // ISO-8601 extended form with fractional seconds, "Z" for UTC and no zone for local time.
    static QString formatDateTime(const QDateTime &time, int extraMicroseconds = 0);
    // Lenient ISO-8601 reading: "T" or blank between date and time, any number of fractional
    // digits, "Z" or an offset (the result is then UTC), or a date alone.
    static std::optional<QDateTime> parseDateTime(const QString &text, int *extraMicroseconds = nullptr);

    bool operator==(const Profile &o) const = default;

    // Sub-millisecond digits of created_at as they were read, so that a profile read and written
    // back keeps its time exactly.
    int createdAtMicroseconds = 0;
};
