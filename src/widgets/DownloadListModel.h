#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QStringList>

#include "core/services/downloads/DownloadStore.h"

// The downloads under way as a list model, for the Downloads tab's "Downloading" cards and the
// floating panel. It follows the download store and changes rows, never the whole list: a change
// of one record updates that record's row (dataChanged), a download that joins inserts a row, one
// that leaves removes its row. The views' delegates therefore live as long as their download, so
// a press on a card's button is never lost to a redraw, and a tooltip stays put. The rows hold
// only ids; what a row shows is read from the store when asked.
//
// `running` false (the tab): every record the active-download registry lists, with the fields of
// ActiveDownload::toView(). `running` true (the panel): the records the progress registry lists
// that are downloading or pending, with the fields of DownloadProgress::toView(). Either way one
// role, "entry", holds the row's fields.
class DownloadListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { EntryRole = Qt::UserRole + 1 };

    explicit DownloadListModel(QObject *parent = nullptr);

    bool running() const { return m_running; }
    void setRunning(bool running);
    int count() const { return int(m_ids.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void runningChanged();
    void countChanged();

private:
    DownloadStore::Registry registry() const { return m_running ? DownloadStore::progress : DownloadStore::active; }
    // Whether a record as it is now has a row here.
    bool shows(const DownloadRecord &record, DownloadStore::Registries listed) const;
    // One record changed: its row is updated, inserted or removed.
    void onChanged(const DownloadStore::Change &change);
    // Brings every row in line with the store (after a load or a clear): removes, moves, inserts
    // and updates by id.
    void sync();

    bool m_running = false;
    QStringList m_ids;
};
