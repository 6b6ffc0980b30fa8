#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QVariantList>

#include "core/backend/ContentRecord.h"

// "My Watchlist": the signed-in user's saved titles (with a VJ) in the backend's order; open a
// title, remove one with a question and an undo, select several and remove them one after
// another. The list changes only after the backend agreed.
//
// A removal names its title by id, never by where the card stood when it began: removals that
// overlap, or a refresh while one runs, move the cards, and each removal still takes away its own
// card (and only its own card's button shows it is busy).
class WatchlistScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY changed)
    Q_PROPERTY(QVariantList selected READ selectedList NOTIFY changed)
    Q_PROPERTY(QVariantList removing READ removingList NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString header READ header NOTIFY changed)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)

public:
    explicit WatchlistScreenController(QObject *parent = nullptr);

    static ContentRecordList shownRows(const ContentRecordList &rows);
    // "Title" for one, "Titles" otherwise; "item" / "items" likewise.
    static QString headerFor(int n);
    static QString itemsNoun(int n) { return n == 1 ? QStringLiteral("item") : QStringLiteral("items"); }
    // Grid columns by window width.
    static int columnsFor(qreal width);
    // What a card draws from a row: "title", "imageUrl", "vjName".
    static QVariantMap cardOf(const ContentRecord &row);
    // The title id of a row ("movie_data" "id" as text).
    static QString idOf(const ContentRecord &row);

    QVariantList items() const { return m_cards; }
    int count() const { return int(m_rows.size()); }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    bool selectionMode() const { return m_selectionMode; }
    QVariantList selectedList() const;
    QVariantList removingList() const;
    QString title() const;
    QString header() const { return headerFor(count()); }
    bool allSelected() const { return !m_rows.isEmpty() && m_selected.size() == m_rows.size(); }
    const ContentRecordList &rows() const { return m_rows; }

    Q_INVOKABLE int columns(qreal width) const { return columnsFor(width); }
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void open(int index);
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void enterSelection(int index = -1);
    Q_INVOKABLE void leaveSelection();
    Q_INVOKABLE void toggle(int index);
    Q_INVOKABLE void toggleAll();
    Q_INVOKABLE void removeSelected();
    Q_INVOKABLE void browse();

    QCoro::Task<> load();
    QCoro::Task<> removeOne(QVariantMap movieData, int position);
    QCoro::Task<> undo(QVariantMap movieData, int position);
    QCoro::Task<> removeSelection();

signals:
    void changed();

private:
    void rebuildCards();
    int indexOfId(const QString &id) const;
    // Takes the row away and moves the selection of the rows after it up by one.
    void removeRowAt(int index);

    ContentRecordList m_rows;
    QVariantList m_cards;
    bool m_loading = true;
    bool m_failed = false;
    QString m_userId;
    QSet<QString> m_removing; // title ids whose single removal is under way
    bool m_selectionMode = false;
    QSet<int> m_selected;
};
