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

// One VJ's titles for the VJ list (memoised by the screen): "loading", "failed" or "ready".
class VJSectionLoad : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by VJsScreenController")
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QVariantList movies READ movies NOTIFY changed)
    Q_PROPERTY(QVariantList series READ series NOTIFY changed)
public:
    explicit VJSectionLoad(QObject *parent = nullptr) : QObject(parent) {}
    QString state() const { return m_state; }
    QVariantList movies() const { return m_movies; }
    QVariantList series() const { return m_series; }
    void setResult(const QString &state, const QVariantList &movies = {}, const QVariantList &series = {})
    {
        m_state = state;
        m_movies = movies;
        m_series = series;
        emit changed();
    }
signals:
    void changed();

private:
    QString m_state = QStringLiteral("loading");
    QVariantList m_movies;
    QVariantList m_series;
};

// The VJ list: every VJ with up to 6 of its newest movies and series.
class VJsScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QVariantList vjs READ vjs NOTIFY changed)

public:
    struct Sources
    {
        std::function<QCoro::Task<QVariantList>()> vjs;
        std::function<QCoro::Task<QVariantList>(QString vjId, QString table)> titles;
        static Sources defaults();
    };
    static void setSourcesForTesting(std::optional<Sources> sources);

    explicit VJsScreenController(QObject *parent = nullptr);

    QString state() const { return m_state; } // "loading", "error", "empty", "ready"
    QVariantList vjs() const { return m_vjs; }

    // The memoised load of one VJ's titles (started at the first call).
    Q_INVOKABLE VJSectionLoad *sectionFor(const QVariantMap &vj);
    Q_INVOKABLE void openTitle(const QVariantMap &record, const QString &mediaType);
    Q_INVOKABLE void openMore(const QVariantMap &vj, VJSectionLoad *load);

    QCoro::Task<> load();

signals:
    void changed();

private:
    Sources m_sources;
    QString m_state = QStringLiteral("loading");
    QVariantList m_vjs;
    QHash<QString, VJSectionLoad *> m_sections;
};
