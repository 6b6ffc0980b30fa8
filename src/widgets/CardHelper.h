#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

// The rules the shared card views draw by: poster card, VJ ribbon, VJ section rows, hero slide.
class CardHelper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit CardHelper(QObject *parent = nullptr) : QObject(parent) {}
    static CardHelper *create(QQmlEngine *, QJSEngine *) { return new CardHelper(); }

    // Ribbon width: characters × 0.7 × font size + 16, clamped to 40…100.
    static qreal ribbonWidthFor(const QString &name, qreal fontSize);
    // "vjs" → "name" as text, or empty.
    static QString vjNameOf(const QVariantMap &record);
    static QString titleOf(const QVariantMap &record, const QString &fallback = QStringLiteral("Unknown Title"));
    static bool isExclusiveRecord(const QVariantMap &record);
    // A record is a series when "seasons", "number_of_seasons" or "series_type" is non-null.
    static bool isSeriesRecord(const QVariantMap &record);
    // Cards are drawn at 95 % on tablet widths.
    static qreal cardScaleFor(qreal windowWidth);
    // A copy of the record whose "id" is its text form.
    static QVariantMap withTextId(const QVariantMap &record);
    // A VJ section row: up to 6 entries; with more than 6 items the sixth is the "MORE" tile.
    // Each entry: {"more": bool, "record": map}.
    static QVariantList sectionEntriesFor(const QVariantList &items);
    // What a screen reader says after a card's title: its type, its VJ and whether it is
    // exclusive ("Series, VJ Zarino, Exclusive"; "Movie" without a VJ).
    static QString spokenDescriptionOf(const QVariantMap &record);
    // Hero slide texts.
    static QString yearOf(const QVariantMap &record);
    static QString synopsisOf(const QVariantMap &record, const QString &fallback);

    Q_INVOKABLE qreal ribbonWidth(const QString &name, qreal fontSize) const { return ribbonWidthFor(name, fontSize); }
    Q_INVOKABLE QString vjName(const QVariant &record) const { return vjNameOf(record.toMap()); }
    Q_INVOKABLE QString title(const QVariant &record) const { return titleOf(record.toMap()); }
    Q_INVOKABLE QString titleOr(const QVariant &record, const QString &fallback) const
    {
        return titleOf(record.toMap(), fallback);
    }
    Q_INVOKABLE bool isExclusive(const QVariant &record) const { return isExclusiveRecord(record.toMap()); }
    Q_INVOKABLE bool isSeries(const QVariant &record) const { return isSeriesRecord(record.toMap()); }
    Q_INVOKABLE QString spokenDescription(const QVariant &record) const
    {
        return spokenDescriptionOf(record.toMap());
    }
    Q_INVOKABLE qreal cardScale(qreal windowWidth) const { return cardScaleFor(windowWidth); }
    Q_INVOKABLE qreal cardMarginH(qreal windowWidth) const { return windowWidth >= 1024 ? 4 : 6; }
    Q_INVOKABLE qreal cardMarginV(qreal windowWidth) const { return windowWidth >= 1024 ? 6 : 8; }
    Q_INVOKABLE QVariantList sectionEntries(const QVariantList &items) const { return sectionEntriesFor(items); }
    Q_INVOKABLE QString year(const QVariant &record) const { return yearOf(record.toMap()); }
    Q_INVOKABLE QString synopsis(const QVariant &record, const QString &fallback) const
    {
        return synopsisOf(record.toMap(), fallback);
    }
    // Hero carousel height: 500 when the window is wider than 800, else 400.
    Q_INVOKABLE qreal heroHeight(qreal windowWidth) const { return windowWidth > 800 ? 500 : 400; }
};
