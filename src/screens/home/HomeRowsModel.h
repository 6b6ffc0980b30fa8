#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>

#include "widgets/RecordListModel.h"

// The home screen's rows below the hero, in scroll order. Rows are matched by key when the list
// is rebuilt, so a row that stays keeps its view (and its scroll position and pictures).
class HomeRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by HomeScreenController")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Row
    {
        QString key;
        QString kind;   // "source", "seriesSource", "list", "genre"
        QString title;
        QString state;  // "loading", "error", "empty", "ready"
        QString message; // the error or empty text
        bool seriesRow = false;
        bool gold = false;
        QPointer<RecordListModel> items;
        quint64 revision = 0;

        bool sameView(const Row &o) const
        {
            return kind == o.kind && title == o.title && state == o.state && message == o.message
                   && seriesRow == o.seriesRow && gold == o.gold && items == o.items && revision == o.revision;
        }
    };
    enum Roles { KeyRole = Qt::UserRole + 1, KindRole, TitleRole, StateRole, MessageRole, SeriesRowRole, GoldRole, ItemsRole };

    explicit HomeRowsModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setRows(const QList<Row> &rows);
    const QList<Row> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<Row> m_rows;
};
