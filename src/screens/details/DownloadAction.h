#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <optional>

#include "core/backend/ContentRecord.h"

// The download buttons of a details page: the title's own (films and single episodes) and one per
// episode row. A start resolves the address (a folder's listing to its first video file), then
// hands it to the download service; its flag stays set until the service reports completion,
// failure or a cancel, or the start fails earlier. Offline, nothing starts. A flag set makes its
// button do nothing; each episode row has a flag of its own.
class DownloadAction : public QObject
{
    Q_OBJECT

public:
    explicit DownloadAction(QObject *parent = nullptr);

    // The title the page shows and its media type ("movie", "series" or "episode").
    void setTitle(const QVariantMap &content, const QString &mediaType);
    // A film or a single episode has a download of its own; a series downloads by its episodes.
    bool canDownload() const;
    bool downloading() const { return m_downloading; }
    // The ids of the episodes whose download is starting or running, each mapped to true.
    QVariantMap episodeDownloading() const { return m_episodeDownloading; }
    bool isEpisodeDownloading(const QString &id) const { return m_episodeDownloading.value(id).toBool(); }

    QCoro::Task<> downloadTitle();
    QCoro::Task<> downloadEpisode(ContentRecord episode);

signals:
    void changed();

private:
    void setDownloading(bool on);
    void setEpisodeDownloading(const QString &id, bool on);
    // The address as given when it names a video file, else the video file of the folder it names.
    // None (after "No video file found in directory!") when there is none.
    QCoro::Task<std::optional<QString>> downloadableUrl(QString url);

    QVariantMap m_content;
    QString m_mediaType = QStringLiteral("movie");
    bool m_downloading = false;
    QVariantMap m_episodeDownloading;
};
