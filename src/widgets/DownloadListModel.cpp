#include "DownloadListModel.h"

#include "core/services/ActiveDownloadManager.h"
#include "core/services/DownloadManager.h"

namespace {
QString idOf(const QVariantMap &row)
{
    return row.value(QStringLiteral("id")).toString();
}
} // namespace

DownloadListModel::DownloadListModel(QObject *parent) : QAbstractListModel(parent)
{
    connect(ActiveDownloadManager::instance(), &ActiveDownloadManager::downloadsChanged, this, [this] {
        if (!m_running)
            sync();
    });
    connect(DownloadManager::instance(), &DownloadManager::changed, this, [this] {
        if (m_running)
            sync();
    });
    sync();
}

void DownloadListModel::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    sync();
    emit runningChanged();
}

void DownloadListModel::sync()
{
    const QVariantList source =
        m_running ? DownloadManager::instance()->activeList() : ActiveDownloadManager::instance()->list();
    QList<QVariantMap> next;
    QSet<QString> ids;
    next.reserve(source.size());
    for (const QVariant &v : source) {
        next.append(v.toMap());
        ids.insert(idOf(next.last()));
    }
    const qsizetype before = m_rows.size();
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (ids.contains(idOf(m_rows.at(i))))
            continue;
        beginRemoveRows({}, int(i), int(i));
        m_rows.removeAt(i);
        endRemoveRows();
    }
    for (qsizetype i = 0; i < next.size(); ++i) {
        const QString id = idOf(next.at(i));
        if (i < m_rows.size() && idOf(m_rows.at(i)) == id) {
            if (m_rows.at(i) != next.at(i)) {
                m_rows[i] = next.at(i);
                emit dataChanged(index(int(i)), index(int(i)), {EntryRole});
            }
            continue;
        }
        qsizetype found = -1;
        for (qsizetype j = i + 1; j < m_rows.size(); ++j)
            if (idOf(m_rows.at(j)) == id)
                found = j;
        if (found >= 0) {
            beginMoveRows({}, int(found), int(found), {}, int(i));
            m_rows.move(found, i);
            endMoveRows();
            if (m_rows.at(i) != next.at(i)) {
                m_rows[i] = next.at(i);
                emit dataChanged(index(int(i)), index(int(i)), {EntryRole});
            }
        } else {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, next.at(i));
            endInsertRows();
        }
    }
    if (m_rows.size() != before)
        emit countChanged();
}

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    if (role != EntryRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    return m_rows.at(index.row());
}

QHash<int, QByteArray> DownloadListModel::roleNames() const
{
    return {{EntryRole, "entry"}};
}
