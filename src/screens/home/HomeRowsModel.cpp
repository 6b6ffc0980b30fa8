/*
 * Brings the shown list in line with a new one through insert, remove and change signals instead
 * of a model reset, so the delegates of rows that stay are kept. setRows() walks both lists by
 * position and key, and announces the count once at the end. data() then serves the stored rows to
 * QML under the names given by roleNames().
 */
#include "HomeRowsModel.h"

void HomeRowsModel::setRows(const QList<Row> &rows)
{
    const int before = count();
    int i = 0;
    // Before pass i, the first i stored rows already carry the new list's keys. Old a, b, c and
    // new a, c, d: a matches, c is found at 2 so b is removed, then d is inserted at 2.
    for (; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        if (i < m_rows.size() && m_rows.at(i).key == row.key) {
            if (!m_rows.at(i).sameView(row)) {
                m_rows[i] = row;
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        // A row further down with this key: the rows in between went away.
        int found = -1;
        for (int j = i + 1; j < m_rows.size(); ++j)
            if (m_rows.at(j).key == row.key) {
                found = j;
                break;
            }
        if (found > 0) {
            beginRemoveRows({}, i, found - 1);
            m_rows.remove(i, found - i);
            endRemoveRows();
            if (!m_rows.at(i).sameView(row)) {
                m_rows[i] = row;
                emit dataChanged(index(i), index(i));
            }
        } else {
            beginInsertRows({}, i, i);
            m_rows.insert(i, row);
            endInsertRows();
        }
    }
    if (m_rows.size() > rows.size()) {
        beginRemoveRows({}, int(rows.size()), int(m_rows.size()) - 1);
        m_rows.resize(rows.size());
        endRemoveRows();
    }
    if (before != count())
        emit countChanged();
}

QVariant HomeRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case KeyRole: return row.key;
    case KindRole: return row.kind;
    case TitleRole: return row.title;
    case StateRole: return row.state;
    case MessageRole: return row.message;
    case SeriesRowRole: return row.seriesRow;
    case GoldRole: return row.gold;
    // The QPointer gives null once the items model has been destroyed.
    case ItemsRole: return QVariant::fromValue<QObject *>(row.items.data());
    default: return {};
    }
}

QHash<int, QByteArray> HomeRowsModel::roleNames() const
{
    return {{KeyRole, "rowKey"},   {KindRole, "kind"},           {TitleRole, "rowTitle"}, {StateRole, "rowState"},
            {MessageRole, "message"}, {SeriesRowRole, "seriesRow"}, {GoldRole, "gold"},   {ItemsRole, "items"}};
}
