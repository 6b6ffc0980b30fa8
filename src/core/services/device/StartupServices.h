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
        // An operation that may wait on the backend server (restoring and refreshing a stored
        // session, reading the profile). A server that accepts the connection and never answers
        // would hold the start up to the HTTP time limit, so the splash waits serverWaitLimitMs at
        // most for it; after that the start goes on, and the operation finishes in the background.
        bool waitsForServer = false;
    };

    // The same bound as the update check's.
    static constexpr int kServerWaitLimitMs = 10000;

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
    // How long the splash waits for an operation that waitsForServer (tests shorten it).
    int serverWaitLimitMs = kServerWaitLimitMs;

    void clear();
};
