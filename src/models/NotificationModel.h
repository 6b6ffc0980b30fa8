#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// One notification of the local inbox. Immutable: copied to change.
class NotificationModel
{
public:
    NotificationModel() = default;
    NotificationModel(QString id, QString title, QString message, QDateTime timestamp, bool isRead = false,
                      QString type = QStringLiteral("general"),
                      std::optional<QVariantMap> additionalData = std::nullopt);

    const QString &id() const { return m_id; }
    const QString &title() const { return m_title; }
    const QString &message() const { return m_message; }
    const QDateTime &timestamp() const { return m_timestamp; }
    bool isRead() const { return m_isRead; }
    const QString &type() const { return m_type; }
    const std::optional<QVariantMap> &additionalData() const { return m_additionalData; }

    NotificationModel copyWith(std::optional<bool> isRead) const;

    // "timestamp" is local time without a zone designator, with three fractional digits (six
    // when the microseconds are not zero). "isRead" and "type" may be missing or null.
    QJsonObject toJson() const;
    // Throws AppException when a required field is missing or the timestamp cannot be read.
    static NotificationModel fromJson(const QJsonObject &json);

    static QString formatTimestamp(const QDateTime &time);

    // The card's icon (Material icon name) and avatar colour for a type.
    static QString iconFor(const QString &type);
    static QString colorFor(const QString &type);

    QVariantMap toVariant() const; // for the views

    bool operator==(const NotificationModel &other) const = default;

private:
    QString m_id;
    QString m_title;
    QString m_message;
    QDateTime m_timestamp;
    bool m_isRead = false;
    QString m_type = QStringLiteral("general");
    std::optional<QVariantMap> m_additionalData;
};
