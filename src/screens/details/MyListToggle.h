#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>

// The My List button of a details page: whether the title is in the signed-in user's watchlist as
// far as this page knows (false when it opens), the add or remove with its "UNDO", and "RETRY"
// after a failed write. Signed out, nothing is written and the user is asked to log in.
class MyListToggle : public QObject
{
    Q_OBJECT

public:
    explicit MyListToggle(QObject *parent = nullptr);

    // The record of the title the page shows: what an add writes, whose "id" a remove names.
    void setTitle(const QVariantMap &record) { m_title = record; }
    bool inMyList() const { return m_inMyList; }

    // Removes the title when it is in the list, else adds it; the snack bar offers the undo.
    QCoro::Task<> toggle();
    // The undo of a toggle: restore puts a removed title back, else an added one goes again.
    QCoro::Task<> undo(bool restore);

signals:
    void changed();

private:
    void setInMyList(bool on);
    void showToggleFailure();

    QVariantMap m_title;
    bool m_inMyList = false;
};
