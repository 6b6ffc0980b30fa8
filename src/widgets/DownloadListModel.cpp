/*
 * Mirrors one registry of the download store as an ordered list of ids. Single record changes go
 * through onChanged(), which touches at most one row, while relisting or switching `running` goes
 * through sync(), which reconciles all rows. Both ask shows() whether a record belongs here, and
 * data() looks the record up in the store on each request.
 */
#include "DownloadListModel.h"

#include <QSet>

#include "core/services/downloads/ActiveDownloadManager.h"
#include "core/services/downloads/DownloadManager.h"

DownloadListModel::DownloadListModel(QObject *parent) : QAbstractListModel(parent)
{
    DownloadStore *store = DownloadStore::instance();
    connect(store, &DownloadStore::changed, this, &DownloadListModel::onChanged);
    connect(store, &DownloadStore::relisted, this, [this](DownloadStore::Registries registries) {
        if (registries & registry())
            sync();
    });
    sync();
}

void DownloadListModel::setRunning(bool running)
{
    if (running == m_running)
        return;
    // Must be set before sync(), since registry(), shows() and data() all read it to choose the
    // registry and the fields.
    m_running = running;
    sync();
    emit runningChanged();
}

bool DownloadListModel::shows(const DownloadRecord &record, DownloadStore::Registries listed) const
{
    if (!(listed & registry()))
        return false;
    return !m_running || record.status == DownloadStatus::downloading || record.status == DownloadStatus::pending;
}

void DownloadListModel::onChanged(const DownloadStore::Change &change)
{
    if (!change.concerns(registry()))
        return;
    const qsizetype row = m_ids.indexOf(change.id);
    const bool shown = shows(change.after, change.listedAfter);
    if (row >= 0 && shown) {
        // Compared in the form the rows are built from, so a change outside that form causes no
        // redraw.
        const bool same = m_running ? DownloadProgress::of(change.before) == DownloadProgress::of(change.after)
                                    : ActiveDownload::of(change.before) == ActiveDownload::of(change.after);
        if (!same)
            emit dataChanged(index(int(row)), index(int(row)), {EntryRole});
        return;
    }
    if (row >= 0) {
        beginRemoveRows({}, int(row), int(row));
        m_ids.removeAt(row);
        endRemoveRows();
        emit countChanged();
        return;
    }
    if (!shown)
        return;
    // In the registry's order: before the first row that joined it later.
    const DownloadStore *store = DownloadStore::instance();
    // Walks back from the end past rows that joined later. With rows of order 2, 5 and 9 and a new
    // place of 7, it passes 9, stops after 5 and inserts at row 1 + 1 = 2.
    const quint64 place = store->order(change.id, registry());
    qsizetype at = m_ids.size();
    while (at > 0 && store->order(m_ids.at(at - 1), registry()) > place)
        --at;
    beginInsertRows({}, int(at), int(at));
    m_ids.insert(at, change.id);
    endInsertRows();
    emit countChanged();
}

void DownloadListModel::sync()
{
    QStringList next;
    for (const DownloadRecord &r : DownloadStore::instance()->listed(registry()))
        if (shows(r, registry()))
            next.append(r.id);
    const QSet<QString> ids(next.cbegin(), next.cend());
    const qsizetype before = m_ids.size();
    // Runs backwards so that a removal does not shift the rows still to be visited.
    for (qsizetype i = m_ids.size() - 1; i >= 0; --i) {
        if (ids.contains(m_ids.at(i)))
            continue;
        beginRemoveRows({}, int(i), int(i));
        m_ids.removeAt(i);
        endRemoveRows();
    }
    // Rows before i already match `next`. For rows A, B, C and a target of C, A, D: B was removed
    // above, C moves from row 1 to 0, A stays, and D is inserted at row 2.
    for (qsizetype i = 0; i < next.size(); ++i) {
        const QString &id = next.at(i);
        if (i < m_ids.size() && m_ids.at(i) == id)
            continue;
        const qsizetype found = m_ids.indexOf(id, i + 1);
        if (found >= 0) {
            beginMoveRows({}, int(found), int(found), {}, int(i));
            m_ids.move(found, i);
            endMoveRows();
        } else {
            beginInsertRows({}, int(i), int(i));
            m_ids.insert(i, id);
            endInsertRows();
        }
    }
    // What the kept rows show may have changed with the load.
    if (!m_ids.isEmpty())
        emit dataChanged(index(0), index(int(m_ids.size()) - 1), {EntryRole});
    // Only the size counts here: one download replaced by another leaves the count as it was and
    // sends no signal.
    if (m_ids.size() != before)
        emit countChanged();
}

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    if (role != EntryRole || !index.isValid() || index.row() >= m_ids.size())
        return {};
    // A row can outlast its record for a moment; it then yields an empty value.
    const DownloadRecord *record = DownloadStore::instance()->find(m_ids.at(index.row()));
    if (!record)
        return {};
    return m_running ? DownloadProgress::of(*record).toView() : ActiveDownload::of(*record).toView();
}

QHash<int, QByteArray> DownloadListModel::roleNames() const
{
    return {{EntryRole, "entry"}};
}
