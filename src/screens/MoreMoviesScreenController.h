/*
 * Declares the state of a searchable record grid and the setters that keep it current. The setters
 * for records and search text go through apply(), which refilters and then signals; the ones for
 * the title and the kind only signal, as filtering does not depend on them. One changed() signal
 * covers the properties that can change, while the model pointer stays constant and reports its
 * own rows.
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

// The "More" screen of a home row: the given records, searchable, in a grid.
class MoreMoviesScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QVariantList records READ records WRITE setRecords NOTIFY changed)
    Q_PROPERTY(bool isSeries READ isSeries WRITE setIsSeries NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(RecordListModel *shown READ shown CONSTANT)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY changed)

public:
    explicit MoreMoviesScreenController(QObject *parent = nullptr);

    // Records whose lower-cased title, description, overview or VJ name contains the lower-cased
    // text (not trimmed); every record for an empty text.
    static QVariantList filter(const QVariantList &records, const QString &text);

    QString title() const { return m_title; }
    // Also refreshes searchHint, which is built from the title.
    void setTitle(const QString &t) { m_title = t; emit changed(); }
    QVariantList records() const { return m_records; }
    // Filters with the current search text, so properties set in any order end in the same list.
    void setRecords(const QVariantList &r) { m_records = r; apply(); }
    bool isSeries() const { return m_isSeries; }
    void setIsSeries(bool s) { m_isSeries = s; emit changed(); }
    QString searchText() const { return m_search; }
    // The comparison avoids filtering the whole list again when the field reports the text it
    // already has.
    void setSearchText(const QString &t) { if (t != m_search) { m_search = t; apply(); } }
    RecordListModel *shown() const { return m_shown; }
    QString countLine() const;
    QString emptyTitle() const { return m_isSeries ? QStringLiteral("No series found") : QStringLiteral("No movies found"); }
    QString searchHint() const { return QStringLiteral("Search in %1...").arg(m_title); }

    Q_INVOKABLE void open(int index);

signals:
    void changed();

private:
    void apply();
    QString m_title;
    QVariantList m_records;
    bool m_isSeries = false;
    QString m_search;
    // Created with the controller as parent, which deletes it. Holds the matches only, never the
    // full list.
    RecordListModel *m_shown;
};
