#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>

// The update-required screen: "Update Now" runs the update action of UpdateService and reports
// the outcome in a dialog ("Download Started" or "Update Failed"); "updating" is set meanwhile.
class UpdateRequiredScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool updating READ updating NOTIFY updatingChanged)
    Q_PROPERTY(QString currentVersionText READ currentVersionText CONSTANT)

public:
    explicit UpdateRequiredScreenController(QObject *parent = nullptr);

    bool updating() const { return m_updating; }
    QString currentVersionText() const { return QStringLiteral("Current version: Unknown"); }

    Q_INVOKABLE void updateNow();
    QCoro::Task<> _handleUpdate();

signals:
    void updatingChanged();

private:
    void setUpdating(bool value);
    bool m_updating = false;
};
