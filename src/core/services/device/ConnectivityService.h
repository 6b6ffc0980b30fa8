#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

// Whether the machine can reach the internet: the connectivity probe says whether any link
// exists, then a name lookup of the probe host (a setting; without it the backend's host) limited
// to 5 seconds decides, so a link without a working internet counts as disconnected.
//
// The current status is readable at any time; `statusChanged` is the stream of changes (a
// listener receives only changes made after it connected, never the same status twice in a row).
class ConnectivityService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ConnectivityStatus status READ currentStatus NOTIFY statusChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY statusChanged)

public:
    enum class ConnectivityStatus { checking, connected, disconnected };
    Q_ENUM(ConnectivityStatus)

    static constexpr int kLookupTimeoutMs = 5000;

    static ConnectivityService *instance();

    // Runs a check and waits for it; from then on a new check runs on every link change.
    // Calling it again runs another check (the change listener is attached once).
    QCoro::Task<> initialize();
    // One check: link kinds, then the host lookup; ends by setting the status.
    QCoro::Task<> checkConnectivity();

    ConnectivityStatus currentStatus() const { return m_status; }
    bool isConnected() const { return m_status == ConnectivityStatus::connected; }

    // "ConnectivityStatus.connected"
    static QString toString(ConnectivityStatus status);

    // Tests: back to `checking`, with the lookup time limit shortened or restored.
    void resetForTesting();
    void setLookupTimeoutMsForTesting(int ms) { m_lookupTimeoutMs = ms; }

signals:
    void statusChanged(ConnectivityService::ConnectivityStatus status);

private:
    ConnectivityService();
    void setStatus(ConnectivityStatus status);
    void listenToLinkChanges();
    QCoro::Task<bool> lookupProbeHost(QString host, int timeoutMs);

    ConnectivityStatus m_status = ConnectivityStatus::checking;
    bool m_listening = false;
    int m_lookupTimeoutMs = kLookupTimeoutMs;
};

using ConnectivityStatus = ConnectivityService::ConnectivityStatus;
