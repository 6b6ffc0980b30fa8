#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The state of a download, one value for every view of it. Order matters: the progress
// registry's stored text is "DownloadStatus." and the member's name.
enum class DownloadStatus { pending, downloading, paused, completed, failed, cancelled, canceled = cancelled };
// The active-download registry's name for the same value. Its stored and shown forms know five
// names: pending reads there as downloading, and cancelled is spelt "canceled".
using DownloadState = DownloadStatus;

// Where the name of a status is stored or shown.
enum class DownloadStatusForm {
    progressText, // "download_manager_downloads": "DownloadStatus.cancelled"; unknown reads as pending
    stateText,    // "download_state": "DownloadState.canceled"; unknown reads as downloading
    progressName, // the progress item's "statusName": "cancelled"
    stateName,    // the active card's "stateName": "canceled"
};
// The one mapping between a status and its names.
QString downloadStatusName(DownloadStatus status, DownloadStatusForm form);
DownloadStatus downloadStatusFromName(const QString &name, DownloadStatusForm form);

QString downloadStatusText(DownloadStatus status);          // "DownloadStatus.paused"
DownloadStatus downloadStatusFromText(const QString &text); // unknown or empty: pending
QString downloadStateText(DownloadState state);             // "DownloadState.paused"
DownloadState downloadStateFromText(const QString &text);   // unknown: downloading

// Everything known about one download: what the active-download registry shows (title, progress,
// state, task) and what the progress registry tracks (URL, bytes, start, file) are fields of this
// one record.
struct DownloadRecord
{
    QString id;
    QString title;
    QString type;
    QString url;
    std::optional<QString> thumbnail;
    double progress = 0.0;
    DownloadStatus status = DownloadStatus::pending;
    qint64 downloadedBytes = 0;
    qint64 totalBytes = 0;
    QString startTime; // ISO-8601 local time
    std::optional<QString> filePath;
    std::optional<QString> error;
    std::optional<QString> taskId;
    int retryCount = 0;

    bool operator==(const DownloadRecord &) const = default;
};

// The one store of download records, keyed by download id. The two registries are views of it:
// each lists some of the records (the active-download registry the downloads of the tab, the
// progress registry the tracked ones of the panel), each in the order the records joined it. A
// record listed by neither is forgotten. Every write goes through modify(), which emits one
// `changed` with the record before and after; the registries, the list model and the stored keys
// follow from that one signal, so no view keeps a copy of its own.
class DownloadStore : public QObject
{
    Q_OBJECT
public:
    enum Registry { active = 1, progress = 2 };
    using Registries = int;

    struct Change
    {
        QString id;
        DownloadRecord before; // as it was (a default record when it is new)
        DownloadRecord after;  // as it is (as it was, when it has been forgotten)
        Registries listedBefore = 0;
        Registries listedAfter = 0;
        bool concerns(Registry r) const { return (listedBefore | listedAfter) & r; }
        bool listedThroughout(Registry r) const { return listedBefore & listedAfter & r; }
    };

    static DownloadStore *instance();

    const DownloadRecord *find(const QString &id) const;
    // The record when the registry lists it, else none.
    const DownloadRecord *findListed(const QString &id, Registry r) const;
    bool isListed(const QString &id, Registry r) const;
    // The place of a record in a registry's order (larger: later), 0 when it is not listed there.
    quint64 order(const QString &id, Registry r) const;
    // The records a registry lists, in its order.
    QList<DownloadRecord> listed(Registry r) const;
    int size() const { return int(m_entries.size()); }

    // The one write: `change` may alter the record and where it is listed. A record that does not
    // exist is made (with this id) only when `create` is set; false when there is none. Emits
    // `changed` once, and nothing when the record and its listing stay as they were.
    bool modify(const QString &id, const std::function<void(DownloadRecord &, Registries &)> &change,
                bool create = false);
    bool update(const QString &id, const std::function<void(DownloadRecord &)> &change)
    {
        return modify(id, [&](DownloadRecord &r, Registries &) { change(r); });
    }
    // Changes a record only when the registry lists it.
    bool updateListed(const QString &id, Registry r, const std::function<void(DownloadRecord &)> &change)
    {
        return modify(id, [&](DownloadRecord &record, Registries &listed) {
            if (listed & r)
                change(record);
        });
    }
    void unlist(const QString &id, Registry r)
    {
        modify(id, [r](DownloadRecord &, Registries &listed) { listed &= ~r; });
    }
    // Takes every record off a registry, as one change (relisted).
    void unlistAll(Registry r);
    // Runs a group of writes as one (a load, a clear): no `changed` for each, one `relisted` at
    // the end naming the registries announced and those whose records or listing changed.
    void batch(Registries announced, const std::function<void()> &writes);

signals:
    void changed(const DownloadStore::Change &change);
    void relisted(DownloadStore::Registries registries);

private:
    explicit DownloadStore(QObject *parent = nullptr);
    struct Entry
    {
        DownloadRecord record;
        quint64 order[2] = {0, 0}; // per registry; 0: not listed
        Registries listed() const { return (order[0] ? active : 0) | (order[1] ? progress : 0); }
    };
    qsizetype indexOf(const QString &id) const;

    QList<Entry> m_entries;
    quint64 m_nextOrder = 1;
    int m_batching = 0;
    Registries m_batchTouched = 0;
};
