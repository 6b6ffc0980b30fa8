#pragma once

#include <QCoroQmlTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include "models/Profile.h"

// The profiles list: the signed-in user's `profiles` row (read through the content data service's
// cache) with edit and delete, and adding a profile by name. The list is read again after every
// add, edit and delete; failures of add and delete leave it as it was and are not reported.
// One add is written at a time: while it runs, another "Add" does nothing.
class ProfilesScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // Rows to draw: {"id", "name", "role", "avatarUrl" ("" when the profile has none),
    // "pictureUrl" (the picture to load, "" for the person icon)}.
    Q_PROPERTY(QVariantList profiles READ profileRows NOTIFY stateChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY stateChanged)
    // An add's write is under way.
    Q_PROPERTY(bool adding READ adding NOTIFY stateChanged)

public:
    explicit ProfilesScreenController(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QList<Profile> profiles() const { return m_profiles; }
    QVariantList profileRows() const;
    // A profile's picture: its avatar address when that is a web address; an avatar id or nothing
    // gives none (the row shows a person icon).
    static QString pictureUrl(const Profile &profile);
    // Adding needs a signed-in backend session.
    bool canAdd() const;
    bool adding() const { return m_adding; }

    QCoro::Task<> load();
    Q_INVOKABLE QCoro::QmlTask add(const QString &name);
    QCoro::Task<> addProfile(QString name);
    Q_INVOKABLE QCoro::QmlTask edit(int index);
    QCoro::Task<> editProfile(int index);
    Q_INVOKABLE QCoro::QmlTask remove(int index);
    QCoro::Task<> deleteProfile(int index);

signals:
    void stateChanged();
    // The add dialog closes when the write has finished.
    void addFinished();

private:
    bool m_loading = true;
    bool m_adding = false;
    QList<Profile> m_profiles;
};
