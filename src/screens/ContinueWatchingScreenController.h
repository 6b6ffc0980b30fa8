#pragma once

#include "widgets/ContinueWatchingHelper.h"

// The grid page of "/continueWatching": every visible item, following the store; resume, start
// over, details and removal with its question.
class ContinueWatchingScreenController : public ContinueWatchingListController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString heading READ heading NOTIFY changed)

public:
    explicit ContinueWatchingScreenController(QObject *parent = nullptr);

    QString heading() const { return QStringLiteral("Continue Watching (%1)").arg(count()); }

    // Movies: the details route with the item's stored form; episodes: the series' page.
    Q_INVOKABLE void viewDetails(int index);
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void browse();

    QCoro::Task<bool> removeAsked(QString id);
};
