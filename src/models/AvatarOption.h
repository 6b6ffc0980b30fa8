/*
 * Describes an avatar as a small value type that QML can read but not write, with its colour and
 * resource address derived from the stored fields on each read.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One built-in avatar.
struct AvatarOption
{
    Q_GADGET
    QML_VALUE_TYPE(avatarOption)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(QString assetPath MEMBER assetPath CONSTANT)
    Q_PROPERTY(QColor color READ qcolor CONSTANT)
    Q_PROPERTY(QString assetUrl READ assetUrl CONSTANT)

public:
    QString id;
    QString name;
    QString description;
    QString assetPath; // "assets/avatars/avatar_1.svg"
    // The default 0 is fully transparent; 0xFF336699 is an opaque blue.
    quint32 color = 0; // 32-bit ARGB

    // fromRgba keeps the alpha byte, which QColor's plain QRgb constructor would ignore.
    QColor qcolor() const { return QColor::fromRgba(color); }
    // The asset inside the app's resources, for an Image source.
    QString assetUrl() const { return QStringLiteral("qrc:/") + assetPath; }

    // Identity is the id alone, so differing names or colours still compare equal.
    bool operator==(const AvatarOption &o) const { return id == o.id; }
};
