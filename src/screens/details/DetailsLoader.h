#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "core/backend/ContentRecord.h"

// The loading of a details page: the backend record with its playable and trailer addresses,
// TMDB's details merged under it (found by the title when the record has no TMDB id), the reviews,
// the "More Like This" row, and a series' seasons with the episodes of the one selected. Each
// loader loads one title once; a failing step is logged and the page shows what was loaded.
class DetailsLoader : public QObject
{
    Q_OBJECT

public:
    explicit DetailsLoader(QObject *parent = nullptr);

    // True until a load has ended (also before it starts).
    bool loading() const { return m_loading; }
    // The backend record with TMDB's over it; for an episode, the backend record alone.
    const ContentRecord &details() const { return m_details; }
    const ContentRecordList &moreLikeThis() const { return m_moreLikeThis; }
    const QVariantList &reviews() const { return m_reviews; }
    const ContentRecordList &seasons() const { return m_seasons; }
    // Each season's "name", else "Season  N".
    QStringList seasonLabels() const;
    // The selected season's episodes in their order.
    const ContentRecordList &episodes() const { return m_episodes; }
    int selectedSeason() const { return m_selectedSeason; }
    QString trailerUrl() const { return m_trailerUrl.value_or(QString()); }
    QString videoUrl() const { return m_videoUrl.value_or(QString()); }

    // Loads `content` (the arguments the page was opened with) as a "movie", "series" or "episode".
    QCoro::Task<> load(QVariantMap content, QString mediaType);
    // The episodes of the season at `seasonIndex`, which becomes the selected one once they came.
    QCoro::Task<> loadEpisodes(int seasonIndex);
    // Up to ten titles (translated films and series, shuffled) other than `ownId`; none on failure.
    QCoro::Task<ContentRecordList> moreLikeThisLookup(QString ownId);

signals:
    void changed();

private:
    QCoro::Task<> loadMovie(QString id, QVariantMap content);
    QCoro::Task<> loadSeries(QString id, QVariantMap content);
    QCoro::Task<> loadEpisode(QString id);

    bool m_loading = true;
    std::optional<QString> m_trailerUrl;
    std::optional<QString> m_videoUrl;
    ContentRecord m_details;
    ContentRecordList m_moreLikeThis;
    QVariantList m_reviews;
    ContentRecordList m_seasons;
    ContentRecordList m_episodes;
    int m_selectedSeason = 0;
};
