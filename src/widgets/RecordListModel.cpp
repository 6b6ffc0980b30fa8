/*
 * Serves a list of records to views, taking each role from the record itself or from a card
 * computed from it. Replacing the records resets the model and empties the card cache, which card
 * then fills one row at a time as data asks for card roles. The cache has one slot per record
 * whenever a maker is set, and card relies on that when it indexes.
 */
#include "RecordListModel.h"

#include "core/utils/ImageUtils.h"
#include "widgets/CardHelper.h"

RecordListModel::RecordListModel(QObject *parent) : QAbstractListModel(parent) {}

void RecordListModel::setRecords(const QVariantList &records)
{
    // The present maker stays, but its cards are made anew for the new records.
    setRecords(records, m_cardMaker);
}

void RecordListModel::setRecords(const QVariantList &records, CardMaker maker)
{
    // Compared before the assignment below, which overwrites the old size.
    const bool countChange = records.size() != m_records.size();
    beginResetModel();
    m_records = records;
    m_cardMaker = std::move(maker);
    m_cards.clear();
    if (m_cardMaker)
        m_cards.resize(m_records.size());
    endResetModel();
    if (countChange)
        emit countChanged();
}

void RecordListModel::setCardFields(const QList<QByteArray> &fields)
{
    // A full reset, because views take up role names again only when the model resets.
    beginResetModel();
    m_cardFields = fields;
    endResetModel();
}

QVariantMap RecordListModel::get(int index) const
{
    return index >= 0 && index < m_records.size() ? m_records.at(index).toMap() : QVariantMap();
}

QVariantMap RecordListModel::card(int index) const
{
    if (!m_cardMaker || index < 0 || index >= m_records.size())
        return {};
    QVariantMap &card = m_cards[index];
    // Empty means not made yet, so a maker that returns an empty map is called again on each read.
    if (card.isEmpty())
        card = m_cardMaker(m_records.at(index).toMap());
    return card;
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    if (role >= FirstCardRole) {
        // Card roles are numbered by position in the field list: FirstCardRole + 2 reads the third
        // field, and a number past the end gives an invalid value.
        const qsizetype field = role - FirstCardRole;
        return field < m_cardFields.size() ? card(index.row()).value(QString::fromLatin1(m_cardFields.at(field)))
                                           : QVariant();
    }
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
    case SpokenDescriptionRole:
        return CardHelper::spokenDescriptionOf(record);
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordListModel::roleNames() const
{
    QHash<int, QByteArray> names{{RecordRole, "record"},   {TitleRole, "title"},         {ImageUrlRole, "imageUrl"},
                                 {VjNameRole, "vjName"},   {ExclusiveRole, "exclusive"}, {SeriesRole, "isSeries"},
                                 {SpokenDescriptionRole, "spokenDescription"}};
    for (qsizetype i = 0; i < m_cardFields.size(); ++i) {
        // Views bind by name, so a name must belong to one role. A first card field called "title"
        // removes TitleRole from the names and puts FirstCardRole in its place.
        names.removeIf([&](const auto &it) { return it.value() == m_cardFields.at(i); });
        names.insert(FirstCardRole + int(i), m_cardFields.at(i));
    }
    return names;
}
