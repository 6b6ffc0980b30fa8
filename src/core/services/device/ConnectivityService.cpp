/*
 * Decides whether the device is online by asking for a network link first and then looking up the
 * configured probe host by name. checkConnectivity() passes each outcome through setStatus(),
 * which emits only on a change. initialize() runs one check and then subscribes to link changes,
 * each of which starts another check. The lookup is a HostLookup object, so that a coroutine can
 * await its signal under a time limit.
 */
#include "ConnectivityService.h"

#include "core/AppException.h"
#include "core/platform/AppConfig.h"
#include "core/platform/ConnectivityProbe.h"
#include "core/utils/Coro.h"
#include "core/utils/LogCategories.h"

#include <QCoroSignal>
#include <QDebug>
#include <QHostInfo>
#include <QPointer>
#include <QTimer>

namespace {

// One host lookup with a time limit: `finished` is emitted exactly once, with whether the
// lookup found at least one usable address.
class HostLookup : public QObject
{
    Q_OBJECT
public:
    // Starts the lookup and the timer side by side; whichever ends first sets the result. Both
    // callbacks are bound to this object, so deleting it cancels the one still pending.
    void start(const QString &host, int timeoutMs)
    {
        m_id = QHostInfo::lookupHost(host, this, [this](const QHostInfo &info) {
            m_id = -1;
            bool found = false;
            if (info.error() == QHostInfo::NoError) {
                for (const QHostAddress &address : info.addresses()) {
                    if (!address.isNull() && !address.toString().isEmpty()) {
                        found = true;
                        break;
                    }
                }
            }
            finish(found);
        });
        QTimer::singleShot(timeoutMs, this, [this] {
            // An id below zero means that no lookup is pending, so there is nothing to abort.
            if (m_id >= 0)
                QHostInfo::abortHostLookup(m_id);
            m_id = -1;
            finish(false);
        });
    }
    bool result() const { return m_result; }
    bool isDone() const { return m_done; }

signals:
    void finished();

private:
    void finish(bool found)
    {
        // Keeps a late timer or lookup from changing the result or emitting a second time.
        if (m_done)
            return;
        m_done = true;
        m_result = found;
        emit finished();
    }
    int m_id = -1;
    bool m_done = false;
    bool m_result = false;
};

} // namespace

ConnectivityService *ConnectivityService::instance()
{
    static ConnectivityService *service = new ConnectivityService();
    return service;
}

ConnectivityService::ConnectivityService() = default;

QString ConnectivityService::toString(ConnectivityStatus status)
{
    switch (status) {
    case ConnectivityStatus::checking: return QStringLiteral("ConnectivityStatus.checking");
    case ConnectivityStatus::connected: return QStringLiteral("ConnectivityStatus.connected");
    case ConnectivityStatus::disconnected: return QStringLiteral("ConnectivityStatus.disconnected");
    }
    return QString();
}

QCoro::Task<> ConnectivityService::initialize()
{
    co_await checkConnectivity();
    listenToLinkChanges();
}

void ConnectivityService::listenToLinkChanges()
{
    // A second initialize() must not connect again, or each link change would start two checks.
    if (m_listening)
        return;
    m_listening = true;
    connect(ConnectivityProbe::instance(), &ConnectivityProbe::linksChanged, this,
            [this] { Coro::detach(checkConnectivity(), "connectivity check"); });
}

QCoro::Task<> ConnectivityService::checkConnectivity()
{
    // The service may be destroyed while the lookup is awaited, so the guard is tested before
    // members are touched again.
    QPointer<ConnectivityService> self(this);
    try {
        if (!ConnectivityProbe::instance()->hasLink()) {
            setStatus(ConnectivityStatus::disconnected);
            co_return;
        }
        const QString host = AppConfig::instance().probeHost();
        // The throw ends in the catch below, so a missing host counts as disconnected.
        if (host.isEmpty())
            throw AppException(QStringLiteral("no probe host is configured (connectivity.probeHost, else the host of backend.url)"));
        const bool reachable = co_await lookupProbeHost(host, m_lookupTimeoutMs);
        if (self)
            setStatus(reachable ? ConnectivityStatus::connected : ConnectivityStatus::disconnected);
        co_return;
    } catch (...) {
        qCDebug(lcConnectivity).noquote() << "Connectivity check error:" << errorText(std::current_exception());
    }
    if (self)
        setStatus(ConnectivityStatus::disconnected);
}

QCoro::Task<bool> ConnectivityService::lookupProbeHost(QString host, int timeoutMs)
{
    auto *lookup = new HostLookup();
    lookup->start(host, timeoutMs);
    // A lookup that is already done has emitted its signal, and waiting for it now would never
    // end.
    if (!lookup->isDone())
        co_await qCoro(lookup, &HostLookup::finished);
    const bool found = lookup->result();
    // The coroutine may be resumed from inside this object's own signal, so deletion is left to
    // the event loop.
    lookup->deleteLater();
    co_return found;
}

void ConnectivityService::setStatus(ConnectivityStatus status)
{
    if (status == m_status)
        return;
    // Stored before the signal, so that slots reading the status see the new value.
    m_status = status;
    emit statusChanged(status);
    qCDebug(lcConnectivity).noquote() << "Connectivity status changed:" << toString(status);
}

// Emits no signal and leaves an existing link-change connection in place.
void ConnectivityService::resetForTesting()
{
    m_status = ConnectivityStatus::checking;
    m_lookupTimeoutMs = kLookupTimeoutMs;
}

#include "ConnectivityService.moc"
