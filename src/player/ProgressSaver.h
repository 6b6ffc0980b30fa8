#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <functional>

// The player's watch-position saving: every so often while a title plays (and when the page
// pauses or closes) the position goes to the backend and to the local continue-watching list,
// once it is at least 10 s in and at least 5 s away from the last saved position. Once the
// video has been left for the next episode it is saved as watched to its end.
class ProgressSaver : public QObject
{
    Q_OBJECT

public:
    // What the page plays, read at each save.
    struct Source
    {
        QString userId; // empty: signed out, nothing is saved
        QVariant contentId;
        QVariant contentType;
        QVariantMap contentData;
        double position = 0;
        double duration = 0;
    };
    // What a save writes, copied so that a save started by the closing page runs on its own.
    struct Snapshot
    {
        QString userId;
        QString contentId;
        QVariant contentType;
        QVariantMap contentData;
        qint64 position = 0;
        qint64 duration = 0;
    };
    using Writer = std::function<QCoro::Task<>(Snapshot)>;

    explicit ProgressSaver(QObject *parent = nullptr);

    // Whether a save is due: at least 10 s in and at least 5 s away from the last saved position.
    static bool shouldSave(qint64 position, qint64 lastSaved);
    // The backend's and the continue-watching list's write (what a saver uses unless told).
    static QCoro::Task<> write(Snapshot snapshot);

    void setSource(std::function<Source()> source) { m_source = std::move(source); }
    void setWriter(Writer writer) { m_writer = std::move(writer); }
    // Left for the next episode (true), or sought back before its end (false).
    void setFinished(bool finished) { m_finished = finished; }
    qint64 lastSavedPosition() const { return m_lastSavedPosition; }

    // Saves every `intervalMs` until stopped.
    void startPeriodic(int intervalMs) { m_timer.start(intervalMs); }
    void stop() { m_timer.stop(); }
    bool periodic() const { return m_timer.isActive(); }

    // Saves the position now when the rules allow.
    QCoro::Task<> save();

signals:
    // A save reached the backend and the store.
    void saved(qint64 seconds);

private:
    std::function<Source()> m_source;
    Writer m_writer = &ProgressSaver::write;
    QTimer m_timer;
    bool m_finished = false;
    qint64 m_lastSavedPosition = 0;
};
