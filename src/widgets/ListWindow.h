#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QVariantList>

// The first rows of a list, for a page that lays its rows out in a column (inside a page that
// scrolls as a whole, so a list view cannot recycle them). The view starts with `step` rows and
// asks for the next `step` with grow() as the user nears the end; rows already made stay, so a
// season of a thousand episodes costs only what is on screen and just below it.
//
//   Repeater { model: ListWindow { id: w; source: controller.episodes } ... }  // modelData, index
class ListWindow : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY stepChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int total READ total NOTIFY sourceChanged)
    Q_PROPERTY(bool complete READ complete NOTIFY countChanged)

public:
    explicit ListWindow(QObject *parent = nullptr);

    const QVariantList &source() const { return m_source; }
    void setSource(const QVariantList &source);
    int step() const { return m_step; }
    void setStep(int step);
    int count() const { return m_count; }
    int total() const { return int(m_source.size()); }
    bool complete() const { return m_count >= total(); }

    // Adds the next `step` rows (or what is left); returns whether any were added.
    Q_INVOKABLE bool grow();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void stepChanged();
    void countChanged();

private:
    void showFirst();

    QVariantList m_source;
    int m_step = 50;
    int m_count = 0;
};
