#pragma once

#include <QCoroQmlTask>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "models/Profile.h"

// The profile editor: display name, avatar (stored locally by the avatar picker, never part of
// the saved row) and favourite genres and VJs. Saving writes the `profiles` row in two steps: an
// upsert of the basic columns (id, name, role, created_at), then the whole record through the
// gateway's profile update. A failed save keeps every field and shows the reason; a successful one
// says so and closes the editor.
class ProfileEditorScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant profile READ profileValue WRITE setProfile NOTIFY profileChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QStringList selectedVjs READ selectedVjs NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selectedGenres READ selectedGenres NOTIFY selectionChanged)
    Q_PROPERTY(QVariant avatarId READ avatarId NOTIFY avatarIdChanged)
    Q_PROPERTY(QVariant avatarUrl READ avatarUrl NOTIFY profileChanged)
    Q_PROPERTY(bool loadingOptions READ loadingOptions NOTIFY optionsChanged)
    // Chips to draw, in the options' order: {"id", "label", "selected"}.
    Q_PROPERTY(QVariantList genreChips READ genreChips NOTIFY chipsChanged)
    Q_PROPERTY(QVariantList vjChips READ vjChips NOTIFY chipsChanged)

public:
    explicit ProfileEditorScreenController(QObject *parent = nullptr);

    QVariant profileValue() const { return m_profile ? QVariant(m_profile->toJson()) : QVariant(); }
    // The profile to edit (a profile map, or null for none): fills the name, the selections, the
    // carried actors and the avatar id.
    void setProfile(const QVariant &value);
    void setEditedProfile(const std::optional<Profile> &profile);
    QString name() const { return m_name; }
    void setName(const QString &name);
    bool saving() const { return m_saving; }
    QString errorText() const { return m_errorText; }
    QStringList selectedVjs() const { return m_selectedVjs; }
    QStringList selectedGenres() const { return m_selectedGenres; }
    QVariant avatarId() const { return m_avatarId ? QVariant(*m_avatarId) : QVariant(); }
    QVariant avatarUrl() const;
    bool loadingOptions() const { return m_loadingOptions; }
    QVariantList vjOptions() const { return m_vjOptions; }
    QVariantList genreOptions() const { return m_genreOptions; }
    QVariantList genreChips() const { return chips(m_genreOptions, m_selectedGenres); }
    QVariantList vjChips() const { return chips(m_vjOptions, m_selectedVjs); }

    // A chip's label: the option's "name", "Unknown" without one.
    static QString chipLabel(const QVariantMap &option);
    // Removes the id when it is selected, else appends it.
    static QStringList toggled(QStringList selection, const QString &id);
    static QVariantList chips(const QVariantList &options, const QStringList &selection);
    // The message shown for a failed write (the failure's text form).
    static QString saveFailureMessage(const QString &failure);

    Q_INVOKABLE void toggleGenre(const QString &id);
    Q_INVOKABLE void toggleVj(const QString &id);

    QCoro::Task<> loadOptions();
    Q_INVOKABLE QCoro::QmlTask save();
    QCoro::Task<> saveProfile();
    Q_INVOKABLE QCoro::QmlTask chooseAvatar();
    QCoro::Task<> pickAvatar();
    Q_INVOKABLE void back();

signals:
    void profileChanged();
    void nameChanged();
    void savingChanged();
    void errorTextChanged();
    void selectionChanged();
    void avatarIdChanged();
    void optionsChanged();
    void chipsChanged();

private:
    void setSaving(bool saving);
    void setErrorText(const QString &text);

    std::optional<Profile> m_profile;
    QString m_name;
    bool m_saving = false;
    QString m_errorText;
    QStringList m_selectedVjs;
    QStringList m_selectedGenres;
    QStringList m_carriedActors;
    std::optional<QString> m_avatarId;
    QVariantList m_vjOptions;
    QVariantList m_genreOptions;
    bool m_loadingOptions = true;
};
