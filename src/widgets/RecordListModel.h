#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QVariantList>
#include <functional>

// A list of catalogue records for the row and grid views. Views read each record's fields on
// demand, so a list of thousands of titles costs nothing until its cards scroll into view.
//
// A screen whose cards show values worked out from a record (a date, a position, a percentage)
// names those values once with setCardFields(): each becomes a role, read from the record's card,
// which is made on first use and kept until the records change.
class RecordListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the controllers")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RecordRole = Qt::UserRole + 1, TitleRole, ImageUrlRole, VjNameRole, ExclusiveRole, SeriesRole, SpokenDescriptionRole };
    using CardMaker = std::function<QVariantMap(const QVariantMap &record)>;

    explicit RecordListModel(QObject *parent = nullptr);

    void setRecords(const QVariantList &records);
    const QVariantList &records() const { return m_records; }
    int count() const { return int(m_records.size()); }
    Q_INVOKABLE QVariantMap get(int index) const;

    // The card roles replace the record roles of the same name; set them before a view is attached.
    void setCardFields(const QList<QByteArray> &fields);
    // Records and the maker of their cards, together (the cards depend on both).
    void setRecords(const QVariantList &records, CardMaker maker);
    // The card of one record (empty when there is no maker or no such record).
    QVariantMap card(int index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The picture size segment for non-"http" picture values ("w780" for cards).
    void setImageSize(const QString &size) { m_imageSize = size; }

signals:
    void countChanged();

private:
    static constexpr int FirstCardRole = Qt::UserRole + 100;

    QVariantList m_records;
    QString m_imageSize = QStringLiteral("w780");
    QList<QByteArray> m_cardFields;
    CardMaker m_cardMaker;
    mutable QList<QVariantMap> m_cards; // made on demand; an empty map is one not made yet
};
