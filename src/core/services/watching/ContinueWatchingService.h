#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <optional>

#include "models/ContinueWatchingItem.h"

// The local continue-watching list: titles the user started and has not finished, stored as one
// JSON array in the preferences store ("continue_watching_items"), most recently updated first.
// The player writes it while it plays; the home row and the continue-watching screens read it and
// follow `continueWatchingStream`, which delivers the visible list after every load and save.
//
// Rules: a position under 30 s is not stored; at 95 % or more the item is removed; at most 20
// items are kept. Every operation runs on the UI thread; update operations never fail towards
// the caller (they log).
class ContinueWatchingService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList items READ visibleItemsForQml NOTIFY continueWatchingStream)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY continueWatchingStream)

public:
    static constexpr const char *storageKey = "continue_watching_items";
    static constexpr qint64 minimumSeconds = 30;
    static constexpr double finishedRatio = 0.95;
    static constexpr int maximumItems = 20;
    static constexpr int homeScreenCount = 10;

    // Everything updateWatchProgress stores about a title.
    struct WatchProgress
    {
        QString id;
        QString type;
        QString title;
        std::optional<QString> thumbnailUrl;
        std::optional<QString> posterPath;
        std::optional<QString> coverImageUrl;
        std::optional<QString> backdropPath;
        qint64 currentPosition = 0;
        qint64 totalDuration = 0;
        std::optional<QString> vjName;
        std::optional<QString> seriesId;
        std::optional<QString> seasonId;
        std::optional<qint64> episodeNumber;
        std::optional<qint64> seasonNumber;
        std::optional<QString> seriesTitle;
        std::optional<QString> episodeTitle;
    };

    static ContinueWatchingService *instance();
    static ContinueWatchingService *create(QQmlEngine *, QJSEngine *);

    // The items under 95 %, newest "lastWatched" first (the stored list is read first when needed).
    QCoro::Task<QList<ContinueWatchingItem>> getContinueWatchingItems();
    // The first 10 of the visible list.
    QCoro::Task<QList<ContinueWatchingItem>> getHomeScreenItems();

    QCoro::Task<> updateWatchProgress(WatchProgress progress);
    QCoro::Task<> updateMovieProgress(QString id, QString title, std::optional<QString> thumbnailUrl,
                                      std::optional<QString> posterPath, std::optional<QString> coverImageUrl,
                                      std::optional<QString> backdropPath, qint64 currentPosition,
                                      qint64 totalDuration, std::optional<QString> vjName);
    QCoro::Task<> updateEpisodeProgress(QString episodeId, QString episodeTitle, std::optional<QString> thumbnailUrl,
                                        std::optional<QString> posterPath, std::optional<QString> coverImageUrl,
                                        std::optional<QString> backdropPath, qint64 currentPosition,
                                        qint64 totalDuration, std::optional<QString> vjName, QString seriesId,
                                        std::optional<QString> seasonId, std::optional<qint64> episodeNumber,
                                        std::optional<qint64> seasonNumber, QString seriesTitle);
    // Moves an item that is already stored; does nothing for a title that is not.
    QCoro::Task<> updateProgressOnly(qint64 currentPosition, QString id, qint64 totalDuration, QString type);
    QCoro::Task<> removeItem(QString id, QString type);
    QCoro::Task<> clearAll();
    QCoro::Task<std::optional<ContinueWatchingItem>> getItemProgress(QString id, QString type);

    // Resolves the item's video URL and opens the player at the saved second ("Start Over": at the
    // beginning). Failures end in a snack bar.
    QCoro::Task<> playWithResume(ContinueWatchingItem item, bool startOver = false);
    Q_INVOKABLE void playWithResume(const QVariantMap &item, bool startOver = false);

    // The visible list computed from a stored list (what the stream delivers).
    static QList<ContinueWatchingItem> visibleList(const QList<ContinueWatchingItem> &items);

    // The list as stored, in memory (tests, diagnostics).
    const QList<ContinueWatchingItem> &storedItems() const { return m_items; }
    bool isLoaded() const { return m_loaded; }
    QVariantList visibleItemsForQml() const;
    Q_INVOKABLE void refresh();

    // Tests: forget the list in memory so that the next operation reads the store again.
    void resetForTesting();

signals:
    // The visible list, after every load and every save.
    void continueWatchingStream(const QList<ContinueWatchingItem> &items);

private:
    explicit ContinueWatchingService(QObject *parent = nullptr);
    void ensureLoaded();
    void save();
    void notify();
    // Steps shared by the two update operations; false when the update ends here.
    QCoro::Task<bool> passesThresholds(const QString &id, const QString &type, qint64 position, qint64 duration);

    QList<ContinueWatchingItem> m_items;
    bool m_loaded = false;
};
