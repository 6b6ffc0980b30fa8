#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

#include "models/ContinueWatchingItem.h"

// The numbers and texts the continue-watching cards and rows draw by.
class ContinueWatchingHelper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ContinueWatchingHelper(QObject *parent = nullptr) : QObject(parent) {}
    static ContinueWatchingHelper *create(QQmlEngine *, QJSEngine *) { return new ContinueWatchingHelper(); }

    static constexpr int homeRowLimit = 10;
    static constexpr int seeAllAbove = 3;

    // "{m}m watched" under an hour, "{h}h {m}m watched" from one hour on.
    static QString watchedTextFor(qint64 seconds);
    // What a screen reader says of a progress bar: "42% watched" (progress 0…1, rounded, clamped).
    static QString progressTextFor(double progress);
    // The grid card's picture: "thumbnailUrl" only; a TMDB path gets the image base URL and w500.
    static QString gridThumbnailUrlFor(const QVariant &thumbnailUrl);
    // "See All" shows when the home row holds more than three items.
    static bool showSeeAllFor(int count) { return count > seeAllAbove; }

    Q_INVOKABLE QString watchedText(qint64 seconds) const { return watchedTextFor(seconds); }
    Q_INVOKABLE QString progressText(double progress) const { return progressTextFor(progress); }
    Q_INVOKABLE QString gridThumbnailUrl(const QVariant &thumbnailUrl) const { return gridThumbnailUrlFor(thumbnailUrl); }
    Q_INVOKABLE bool showSeeAll(int count) const { return showSeeAllFor(count); }
};

// The state every continue-watching view keeps: its items (as maps for the delegates), a loading
// flag and the picture refresh key, renewed whenever the connection comes back so pictures that
// failed offline are fetched again. The home row uses it as it is (the first 10 items, following
// the store's changes); the two screens derive from it.
class ContinueWatchingListController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showSeeAll READ showSeeAll NOTIFY changed)
    Q_PROPERTY(QString refreshKey READ refreshKey NOTIFY refreshKeyChanged)

public:
    // limit: the most items shown (-1: all); followStore: take every list the store announces.
    explicit ContinueWatchingListController(QObject *parent = nullptr)
        : ContinueWatchingListController(ContinueWatchingHelper::homeRowLimit, true, parent)
    {
    }
    ContinueWatchingListController(int limit, bool followStore, QObject *parent);

    QVariantList items() const { return m_maps; }
    int count() const { return int(m_items.size()); }
    bool loading() const { return m_loading; }
    bool showSeeAll() const { return ContinueWatchingHelper::showSeeAllFor(count()); }
    QString refreshKey() const { return m_refreshKey; }
    const QList<ContinueWatchingItem> &itemList() const { return m_items; }

    Q_INVOKABLE void reload();
    // Resumes the item at the saved second; startOver: from the beginning.
    Q_INVOKABLE void play(int index, bool startOver = false);
    // The list page the home row's "See All" opens.
    Q_INVOKABLE void openAll();

signals:
    void changed();
    void refreshKeyChanged();

protected:
    QCoro::Task<> load();
    void setItems(const QList<ContinueWatchingItem> &items);
    std::optional<ContinueWatchingItem> itemAt(int index) const;

private:
    int m_limit;
    QList<ContinueWatchingItem> m_items;
    QVariantList m_maps;
    bool m_loading = true;
    QString m_refreshKey;
    int m_generation = 0;
};
