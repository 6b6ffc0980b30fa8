#include "RecordListModel.h"

#include "core/utils/ImageUtils.h"
#include "widgets/CardHelper.h"

RecordListModel::RecordListModel(QObject *parent) : QAbstractListModel(parent) {}

void RecordListModel::setRecords(const QVariantList &records)
{
    const bool countChange = records.size() != m_records.size();
    beginResetModel();
    m_records = records;
    endResetModel();
    if (countChange)
        emit countChanged();
}

QVariantMap RecordListModel::get(int index) const
{
    return index >= 0 && index < m_records.size() ? m_records.at(index).toMap() : QVariantMap();
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const QVariantMap record = m_records.at(index.row()).toMap();
    switch (role) {
    case RecordRole:
        return record;
    case TitleRole:
        return CardHelper::titleOf(record);
    case ImageUrlRole:
        return ImageUtils::imageUrl(record, m_imageSize);
    case VjNameRole:
        return CardHelper::vjNameOf(record);
    case ExclusiveRole:
        return CardHelper::isExclusiveRecord(record);
    case SeriesRole:
        return CardHelper::isSeriesRecord(record);
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordListModel::roleNames() const
{
    return {{RecordRole, "record"},     {TitleRole, "title"},         {ImageUrlRole, "imageUrl"},
            {VjNameRole, "vjName"},     {ExclusiveRole, "exclusive"}, {SeriesRole, "isSeries"}};
}
