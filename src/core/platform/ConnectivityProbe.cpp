/*
 * Answers whether there is a link by asking QNetworkInformation afresh on each hasLink() call, and
 * relays its change signals as linksChanged(). A test override wins over the platform's answer.
 */
#include "ConnectivityProbe.h"

#include <QNetworkInformation>

ConnectivityProbe *ConnectivityProbe::instance()
{
    static ConnectivityProbe *probe = new ConnectivityProbe();
    return probe;
}

ConnectivityProbe::ConnectivityProbe()
{
    m_backendLoaded = QNetworkInformation::loadDefaultBackend();
    if (m_backendLoaded) {
        if (QNetworkInformation *info = QNetworkInformation::instance()) {
            connect(info, &QNetworkInformation::reachabilityChanged, this, &ConnectivityProbe::linksChanged);
            // A move from cable to Wi-Fi may leave reachability as it is, so the medium is watched
            // too; hasLink() can give the same answer before and after the signal.
            connect(info, &QNetworkInformation::transportMediumChanged, this, &ConnectivityProbe::linksChanged);
        } else {
            m_backendLoaded = false;
        }
    }
}

bool ConnectivityProbe::hasLink() const
{
    if (m_override)
        return *m_override;
    if (!m_backendLoaded)
        return true;
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return true;
    // Unknown means the backend cannot tell; only a definite "disconnected" is no link.
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

QString ConnectivityProbe::backendName() const
{
    const QNetworkInformation *info = m_backendLoaded ? QNetworkInformation::instance() : nullptr;
    return info ? info->backendName() : QString();
}

void ConnectivityProbe::setLinkOverrideForTesting(std::optional<bool> hasLink)
{
    // Stored before the signal, so slots that call hasLink() see the new answer.
    m_override = hasLink;
    emit linksChanged();
}
