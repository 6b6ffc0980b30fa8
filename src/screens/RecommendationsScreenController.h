/*
 * Declares a screen driven by one state text, with the picked titles in a model and a message for
 * the error case. Loading starts in the constructor, and retry() runs it again while raising a
 * separate flag.
 */
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <functional>
#include <optional>

#include "widgets/RecordListModel.h"

// Twenty titles picked at random from the translated movies and series.
class RecommendationsScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString state READ state NOTIFY changed) // "loading", "error", "empty", "ready"
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool retrying READ retrying NOTIFY changed)
    Q_PROPERTY(RecordListModel *items READ items CONSTANT)

public:
    // The functions load() depends on, gathered so that a test can put in its own before the
    // controller is created.
    struct Sources
    {
        std::function<bool()> signedIn;
        std::function<QCoro::Task<QVariantList>()> movies;
        std::function<QCoro::Task<QVariantList>()> series;
        static Sources defaults();
    };
    static void setSourcesForTesting(std::optional<Sources> sources);

    explicit RecommendationsScreenController(QObject *parent = nullptr);

    static QString messageFor(const QString &errorText);

    QString state() const { return m_state; }
    QString errorMessage() const { return m_errorMessage; }
    bool retrying() const { return m_retrying; }
    RecordListModel *items() const { return m_items; }

    Q_INVOKABLE void retry();
    Q_INVOKABLE void open(int index);
    QCoro::Task<> load();

signals:
    void changed();

private:
    Sources m_sources;
    QString m_state = QStringLiteral("loading");
    QString m_errorMessage;
    // Set by retry() and cleared by load() on success and on failure; it also tells load() to skip
    // the "loading" state.
    bool m_retrying = false;
    RecordListModel *m_items;
};
