#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// What the splash initialises, in its three groups, and the update check it runs afterwards.
// The program entry fills it; tests replace members to show the start-up's failure rules.
struct StartupServices
{
    using Op = std::function<QCoro::Task<>()>;
    struct Named
    {
        QString name;
        Op op;
    };

    static StartupServices &instance();

    QList<Named> core;       // started together, awaited as one
    QList<Named> secondary;  // started together, awaited as one
    QList<Named> background; // started together, not awaited
    std::function<void()> afterBackground; // runs when every background operation completed
    // The name of the background operation that ends the auth service's loading. The splash
    // waits for that loading to end, so when an earlier group fails and the background group is
    // never started, the splash starts this one operation by itself.
    QString sessionGate;
    Op updateManagerInit;
    std::function<QCoro::Task<>(QPointer<QObject> splash)> updateCheck;

    void clear();
};
