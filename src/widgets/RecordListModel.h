#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QVariantList>

// A list of catalogue records for the row and grid views. Views read each record's fields on
// demand, so a list of thousands of titles costs nothing until its cards scroll into view.
class RecordListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the controllers")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RecordRole = Qt::UserRole + 1, TitleRole, ImageUrlRole, VjNameRole, ExclusiveRole, SeriesRole };

    explicit RecordListModel(QObject *parent = nullptr);

    void setRecords(const QVariantList &records);
    const QVariantList &records() const { return m_records; }
    int count() const { return int(m_records.size()); }
    Q_INVOKABLE QVariantMap get(int index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The picture size segment for non-"http" picture values ("w780" for cards).
    void setImageSize(const QString &size) { m_imageSize = size; }

signals:
    void countChanged();

private:
    QVariantList m_records;
    QString m_imageSize = QStringLiteral("w780");
};
