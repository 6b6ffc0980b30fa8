#pragma once

#include <QObject>
#include <optional>

// Whether the machine has a network link at all, and when that changes. Backed by the
// platform's network information when a backend for it is available; without one the probe
// cannot tell and reports that a link exists, so the host lookup decides.
class ConnectivityProbe : public QObject
{
    Q_OBJECT

public:
    static ConnectivityProbe *instance();

    bool hasLink() const;
    // Name of the platform backend in use, or empty when none is available.
    QString backendName() const;

    // Tests: pretend a link is (or is not) there and announce the change; nullopt returns to
    // the platform's answer.
    void setLinkOverrideForTesting(std::optional<bool> hasLink);

signals:
    // The set of links changed (a cable, Wi-Fi or VPN came or went).
    void linksChanged();

private:
    ConnectivityProbe();
    bool m_backendLoaded = false;
    std::optional<bool> m_override;
};
