#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <optional>

#include "core/backend/ContentRecord.h"
#include "widgets/RecordListModel.h"

// "Watch History": the signed-in user's backend history rows (titles with a VJ), each with the
// last position the player saved for it; open a title, remove one row with a question. A failed
// load leaves what was shown and says so, with a way to try again.
class HistoryScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RecordListModel *cards READ cards CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)

public:
    explicit HistoryScreenController(QObject *parent = nullptr);

    // What one card shows, from a history row and the saved position of its title: "title",
    // "watchedOn" (the local date of "watched_at", or its first ten characters when it is not a
    // time), "minutesWatched" (-1 without a position), "progress" (0..1 for the bar), "percent"
    // (whole number, not limited; -1 without progress), "vjName", "imageUrl", "hasPosition",
    // "episodeLine" ("S2 E5 • title" for an episode, else empty).
    static QVariantMap cardOf(const ContentRecord &row, std::optional<int> position);
    // Rows whose "movie_data" is a map with a non-null "vj_id".
    static ContentRecordList shownRows(const ContentRecordList &rows);
    // The id the player saved a row's position under: the episode's for an episode (the row itself
    // is the series'), else "movie_id".
    static QString positionIdOf(const ContentRecord &row);
    // "{n} Title Watched" / "{n} Titles Watched".
    static QString countLineFor(int n);
    // The newest position per title from the user's "playback_positions" rows (newest first).
    static QHash<QString, int> positionsOf(const QVariantList &rows);

    // One card per shown row (what the list draws), in order.
    QVariantList rows() const;
    RecordListModel *cards() const { return m_cards; }
    int count() const { return m_cards->count(); }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    QString countLine() const { return countLineFor(count()); }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void open(int index);
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void browse();

    QCoro::Task<> load();
    QCoro::Task<bool> removeAt(int index);

signals:
    void changed();

private:
    std::optional<int> positionOf(const ContentRecord &row) const;
    // The user's saved positions of these titles (newest first), for a page of `pageRows` history
    // rows: read in one list filter, and on from where the answer ended while a row cap may have
    // cut it.
    // Titles named in one read of their saved positions.
    static constexpr int kTitlesPerRead = 100;
    static QCoro::Task<QVariantList> positionsOfTitles(QString userId, QStringList ids, int pageRows);

    ContentRecordList m_rows;
    QHash<QString, int> m_positions;
    RecordListModel *m_cards;
    bool m_loading = true;
    bool m_failed = false;
    QString m_userId;
    int m_generation = 0;
};
