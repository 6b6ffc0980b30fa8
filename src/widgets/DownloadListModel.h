#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QVariantList>

// The downloads under way as a list model, for the Downloads tab's "Downloading" cards and the
// floating panel. It follows the download registries and changes rows, never the whole list: a
// progress event updates the row of its download (dataChanged), a new download inserts a row, one
// that leaves removes its row. The views' delegates therefore live as long as their download, so
// a press on a card's button is never lost to a redraw, and a tooltip stays put.
//
// `running` false (the tab): every entry of the active-download registry, with the fields of
// ActiveDownload::toView(). `running` true (the panel): the records of the progress registry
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
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void runningChanged();
    void countChanged();

private:
    // Brings the rows in line with the registry: removes, moves, inserts and updates by id.
    void sync();

    bool m_running = false;
    QList<QVariantMap> m_rows;
};
