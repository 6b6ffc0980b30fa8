#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <utility>

// How the player draws subtitles: text size, colour, the box behind the text (none, translucent,
// solid), an outline, the vertical position, and whether styled subtitles (ASS/SSA, which bring
// their own look) are drawn this way too. Kept in the preferences; applied through the playback
// engine's subtitle options. Values read back from the preferences that are not among the
// choices fall back to the default of that field.
struct SubtitleStyle
{
    int size = 32;                               // text height in the engine's scaled pixels
    QString color = QStringLiteral("#FFFFFF");   // text colour (#RRGGBB)
    QString background = QStringLiteral("translucent"); // "none", "translucent" or "solid"
    bool outline = false;
    int position = 100; // 100: the bottom, smaller: higher up (share of the picture's height)
    bool overrideStyled = false;

    // The choices of each field, for the menu: {value, label}.
    static const QList<std::pair<int, QString>> &sizes();
    static const QList<std::pair<QString, QString>> &colors();
    static const QList<std::pair<QString, QString>> &backgrounds();
    static const QList<std::pair<int, QString>> &positions();
    static QVariantList choices(const QString &field);

    // The engine's options for this style, in the order they are applied. Newer engines draw the
    // box behind the lines only when their border style says so (`sub-border-style`); older ones
    // do not know that option and draw it from the box colour alone, so it is set only where the
    // engine knows it.
    QList<std::pair<QByteArray, QByteArray>> engineOptions(bool engineHasBorderStyle = false) const;
    // The position (as `position`) that keeps the lines above something covering this share of
    // the picture's height from its bottom (the player's controls): `position` when that is
    // high enough already or nothing covers it.
    int positionClearOf(double coveredShare) const;

    // One field changed by its name ("size", "color", "background", "outline", "position",
    // "overrideStyled"); false (and unchanged) for an unknown field or a value not offered.
    bool set(const QString &field, const QVariant &value);
    QVariantMap toVariant() const;

    static SubtitleStyle load();
    void save() const;

    bool operator==(const SubtitleStyle &) const = default;
};
