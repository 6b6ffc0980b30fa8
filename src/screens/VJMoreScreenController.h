/*
 * Keeps the two source lists, the chip choice and the search text, and derives the grid's rows
 * from them. Setters that affect the rows go through apply(), which refilters everything from the
 * full lists, so the properties can be set in any order. Texts and counts are computed on reading.
 */
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <functional>
#include <optional>

#include "widgets/RecordListModel.h"

// One VJ's titles in a grid, with "All" / "Movies" / "Series" chips and a search field.
class VJMoreScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString vjName READ vjName WRITE setVjName NOTIFY changed)
    Q_PROPERTY(QVariantList movies READ movies WRITE setMovies NOTIFY changed)
    Q_PROPERTY(QVariantList series READ series WRITE setSeries NOTIFY changed)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(RecordListModel *shown READ shown CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QStringList chipLabels READ chipLabels NOTIFY changed)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY changed)

public:
    explicit VJMoreScreenController(QObject *parent = nullptr);

    static QVariantList filtered(const QVariantList &movies, const QVariantList &series, const QString &filter,
                                 const QString &search);
    static QStringList chipLabelsFor(int movies, int series);
    // Grid columns: 5 wider than 1024, 4 wider than 600, else 3.
    Q_INVOKABLE int columns(qreal width) const { return width > 1024 ? 5 : width > 600 ? 4 : 3; }

    QString vjName() const { return m_name; }
    // The name appears only in the search hint, so the rows need no refiltering.
    void setVjName(const QString &n) { m_name = n; emit changed(); }
    QVariantList movies() const { return m_movies; }
    // Refilters on every assignment, without comparing the lists, unlike the two text setters
    // below.
    void setMovies(const QVariantList &m) { m_movies = m; apply(); }
    QVariantList series() const { return m_series; }
    void setSeries(const QVariantList &s) { m_series = s; apply(); }
    QString filter() const { return m_filter; }
    void setFilter(const QString &f) { if (f != m_filter) { m_filter = f; apply(); } }
    QString searchText() const { return m_search; }
    void setSearchText(const QString &t) { if (t != m_search) { m_search = t; apply(); } }
    RecordListModel *shown() const { return m_shown; }
    // Counts the full lists, whatever the chip or search: 12 movies and 5 series stay "17 items".
    QString countText() const { return QStringLiteral("%1 items").arg(m_movies.size() + m_series.size()); }
    QStringList chipLabels() const { return chipLabelsFor(int(m_movies.size()), int(m_series.size())); }
    QString searchHint() const { return QStringLiteral("Search %1 content...").arg(m_name); }

    Q_INVOKABLE void open(int index);

signals:
    // Shared by all the notifying properties, so one emission makes bindings to any of them read
    // again.
    void changed();

private:
    void apply();
    QString m_name;
    QVariantList m_movies;
    QVariantList m_series;
    // Compared as exact text with "Movies" and "Series" in filtered(); this start value excludes
    // neither kind.
    QString m_filter = QStringLiteral("All");
    QString m_search;
    // Set once in the constructor, with this object as parent; only its rows change, which is why
    // the property can be CONSTANT.
    RecordListModel *m_shown;
};
