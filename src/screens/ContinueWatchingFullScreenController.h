#pragma once

#include "widgets/ContinueWatchingHelper.h"

// The list page "See All" opens: every visible item as a compact row, "Clear All" with its
// question, removal of one row. It does not follow the store; it reloads after its own changes.
class ContinueWatchingFullScreenController : public ContinueWatchingListController
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ContinueWatchingFullScreenController(QObject *parent = nullptr);

    // Films and episodes resume; any other kind opens its details page.
    Q_INVOKABLE void open(int index);
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void clearAll();

    QCoro::Task<> removeAt(int index);
    QCoro::Task<bool> clearAllAsked();
};
