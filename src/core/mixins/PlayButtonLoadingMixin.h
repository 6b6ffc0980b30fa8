#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

// The play guard of a screen: one play action at a time. The owner is the screen's controller;
// `changed` is called whenever the guard changes (the owner redraws), and nothing is touched once
// the owner is gone.
class PlayButtonLoadingMixin
{
public:
    PlayButtonLoadingMixin(QObject *owner, std::function<void()> changed);

    bool isRunning() const { return m_running; }
    std::optional<QString> loadingId() const { return m_id; }
    // True while a play action for this id runs.
    bool isVideoLoading(const QString &id) const;

    // Runs `action` unless one is already running ("Play action blocked - already loading").
    // A failure is logged ("Error during play: …") and shown as "Failed to start video: …"; the
    // guard is cleared in every case while the owner still exists.
    QCoro::Task<> playWithLoading(std::function<QCoro::Task<>()> action, QString id);

private:
    QPointer<QObject> m_owner;
    std::function<void()> m_changed;
    bool m_running = false;
    std::optional<QString> m_id;
};
