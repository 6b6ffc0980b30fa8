/*
 * Holds an editable copy of a profile and writes it back on request. Setting a profile fills the
 * fields, while the genre and VJ options load separately; chips are computed from both whenever
 * they are read, so either may arrive first. Saving validates, writes twice and turns any failure
 * into one text for the screen. Coroutines hold a QPointer to the controller and test it after
 * waiting, because the screen may close meanwhile.
 */
#include "ProfileEditorScreenController.h"

#include "core/AppException.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/services/account/AuthService.h"
#include "core/services/account/AvatarService.h"
#include "core/services/catalogue/DataService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Clock.h"
#include "core/utils/LogCategories.h"

#include <QDebug>
#include <QJSValue>
#include <QPointer>

ProfileEditorScreenController::ProfileEditorScreenController(QObject *parent) : QObject(parent)
{
    // Queued, so loading starts from the event loop after construction has finished and QML has
    // had the chance to connect to the signals.
    QMetaObject::invokeMethod(this, [this] { loadOptions(); }, Qt::QueuedConnection);
}

void ProfileEditorScreenController::setProfile(const QVariant &value)
{
    // From QML the map may arrive wrapped as a script value.
    QVariant v = value;
    if (v.metaType() == QMetaType::fromType<QJSValue>())
        v = v.value<QJSValue>().toVariant();
    // Stays empty for null, for any value that is not a map and for a map that fails to parse; in
    // each case the editor is cleared rather than left with the previous profile.
    std::optional<Profile> profile;
    if (v.metaType().id() == QMetaType::QVariantMap) {
        try {
            profile = Profile::fromJson(v.toMap());
        } catch (...) {
            // The leading :: is needed because the errorText() member hides the free function of
            // the same name.
            qCWarning(lcProfile).noquote() << "ProfileEditor - unreadable profile:" << ::errorText(std::current_exception());
        }
    }
    setEditedProfile(profile);
}

void ProfileEditorScreenController::setEditedProfile(const std::optional<Profile> &profile)
{
    // There is no equality check: each call overwrites unsaved edits. All fields are assigned
    // before the first signal, so a handler never sees a mix of old and new profile.
    m_profile = profile;
    if (profile) {
        m_name = profile->name;
        m_selectedVjs = profile->favoriteVjs.value_or(QStringList());
        m_selectedGenres = profile->favoriteGenres.value_or(QStringList());
        // Nothing here edits the actors; they are kept so that a save can write them back.
        m_carriedActors = profile->favoriteActors.value_or(QStringList());
        // The avatar id comes from the local service, not from the profile passed in.
        m_avatarId = AvatarService::instance()->getCurrentAvatarId();
    } else {
        m_name.clear();
        m_selectedVjs.clear();
        m_selectedGenres.clear();
        m_carriedActors.clear();
        m_avatarId.reset();
    }
    emit profileChanged();
    emit nameChanged();
    emit selectionChanged();
    emit chipsChanged();
    emit avatarIdChanged();
}

void ProfileEditorScreenController::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

QVariant ProfileEditorScreenController::avatarUrl() const
{
    if (m_profile && m_profile->avatarUrl)
        return *m_profile->avatarUrl;
    // An invalid variant reaches QML as undefined, which differs from an empty string.
    return QVariant();
}

QString ProfileEditorScreenController::chipLabel(const QVariantMap &option)
{
    const QVariant name = option.value(QStringLiteral("name"));
    // Only a missing or null name becomes "Unknown"; an empty string stays an empty label.
    if (!name.isValid() || name.isNull())
        return QStringLiteral("Unknown");
    return name.toString();
}

QStringList ProfileEditorScreenController::toggled(QStringList selection, const QString &id)
{
    // Works on its own copy of the list. Toggling "a" in [a, b] gives [b], and toggling it again
    // gives [b, a], so the order follows the taps, not the options.
    if (selection.contains(id))
        selection.removeAll(id);
    else
        selection.append(id);
    return selection;
}

QVariantList ProfileEditorScreenController::chips(const QVariantList &options, const QStringList &selection)
{
    QVariantList out;
    // Only options produce chips. A selected id without a matching option is not drawn, yet it
    // stays in the selection and is saved with it.
    for (const QVariant &o : options) {
        const QVariantMap option = o.toMap();
        const QString id = option.value(QStringLiteral("id")).toString();
        out.append(QVariantMap{{QStringLiteral("id"), id},
                               {QStringLiteral("label"), chipLabel(option)},
                               {QStringLiteral("selected"), selection.contains(id)}});
    }
    return out;
}

QString ProfileEditorScreenController::saveFailureMessage(const QString &failure)
{
    // The checks are case-sensitive and the first match wins. For example, a text reading: column
    // "role" does not exist, fails the first two tests and matches the third. Text that matches
    // none is shown whole behind a prefix.
    if (failure.contains(QStringLiteral("relation \"profiles\" does not exist")))
        return QStringLiteral("Database table \"profiles\" does not exist. Please set up the database schema.");
    if (failure.contains(QStringLiteral("permission denied")))
        return QStringLiteral("Permission denied. Please check Row Level Security policies.");
    if (failure.contains(QStringLiteral("column")) && failure.contains(QStringLiteral("does not exist")))
        return QStringLiteral("Database column missing. Please check table structure.");
    return QStringLiteral("Database error: ") + failure;
}

void ProfileEditorScreenController::toggleGenre(const QString &id)
{
    m_selectedGenres = toggled(m_selectedGenres, id);
    emit selectionChanged();
    emit chipsChanged();
}

void ProfileEditorScreenController::toggleVj(const QString &id)
{
    m_selectedVjs = toggled(m_selectedVjs, id);
    emit selectionChanged();
    emit chipsChanged();
}

QCoro::Task<> ProfileEditorScreenController::loadOptions()
{
    QPointer<ProfileEditorScreenController> self(this);
    // Both lists are collected in locals and published together, so if the second fetch fails the
    // first result is dropped too and the previous options remain.
    QVariantList vjs;
    QVariantList genres;
    bool ok = true;
    try {
        vjs = co_await DataService::fetchVJs();
        if (!self)
            co_return;
        genres = co_await DataService::fetchGenres();
    } catch (...) {
        ok = false;
        qCWarning(lcProfile).noquote() << "Error loading options:" << ::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (ok) {
        m_vjOptions = vjs;
        m_genreOptions = genres;
    }
    // Cleared after a failure as well, otherwise the screen would stay in its loading state.
    m_loadingOptions = false;
    emit optionsChanged();
    emit chipsChanged();
}

void ProfileEditorScreenController::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void ProfileEditorScreenController::setErrorText(const QString &text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

QCoro::QmlTask ProfileEditorScreenController::save()
{
    return saveProfile();
}

QCoro::Task<> ProfileEditorScreenController::saveProfile()
{
    // A second call while a save is waiting on the network ends here without writing.
    if (m_saving)
        co_return;
    QPointer<ProfileEditorScreenController> self(this);
    setSaving(true);
    setErrorText(QString());

    QString failure;
    try {
        // Only the written name is trimmed; the field keeps what was typed. A name of spaces alone
        // becomes empty and is rejected before any write.
        const QString name = m_name.trimmed();
        if (name.isEmpty())
            throw AppException(QStringLiteral("Name cannot be empty"));
        const auto user = AuthService::instance()->signedInUser();
        if (!user)
            throw AppException(QStringLiteral("Not logged in. Please sign in again."));

        // One instant for both steps when the profile has no creation time yet.
        const QDateTime now = Clock::now();
        const QString role = m_profile ? m_profile->role : QStringLiteral("user");
        std::optional<QDateTime> createdAt = m_profile ? m_profile->createdAt : std::nullopt;
        // The microseconds are carried beside the QDateTime, which holds only milliseconds, so
        // that rewriting an existing creation time does not shorten it.
        const int createdMicros = (m_profile && createdAt) ? m_profile->createdAtMicroseconds : 0;
        const QString createdText = createdAt ? Profile::formatDateTime(*createdAt, createdMicros)
                                              : Clock::isoWithOffset(now);

        Profile full;
        full.id = user->id;
        full.name = name;
        full.avatarUrl = m_profile ? m_profile->avatarUrl : std::nullopt;
        full.role = role;
        // Must describe the same instant as createdText, since both writes carry the creation
        // time.
        full.createdAt = createdAt ? createdAt : std::optional<QDateTime>(now.toUTC());
        full.createdAtMicroseconds = createdMicros;
        // An empty selection is not assigned, so the record holds no list instead of an empty one.
        // The same goes for genres and actors.
        if (!m_selectedVjs.isEmpty())
            full.favoriteVjs = m_selectedVjs;
        if (!m_selectedGenres.isEmpty())
            full.favoriteGenres = m_selectedGenres;
        if (!m_carriedActors.isEmpty())
            full.favoriteActors = m_carriedActors;

        // Write errors are caught apart from the checks above, so only they pass through
        // saveFailureMessage; "Name cannot be empty" reaches the screen without a database prefix.
        std::exception_ptr writeFailure;
        try {
            co_await SupabaseService::upsertProfileRow(QVariantMap{{QStringLiteral("id"), user->id},
                                                                   {QStringLiteral("name"), name},
                                                                   {QStringLiteral("role"), role},
                                                                   {QStringLiteral("created_at"), createdText}});
            // Runs only if the upsert succeeded. It uses locals alone, so it does not depend on
            // the controller still existing.
            co_await SupabaseService::updateProfile(full);
        } catch (...) {
            writeFailure = std::current_exception();
        }
        if (writeFailure) {
            const QString text = ::errorText(writeFailure);
            qCWarning(lcProfile).noquote() << "Error saving profile:" << text;
            // Caught by the outer handler, which turns it into the failure text.
            throw AppException(saveFailureMessage(text));
        }
    } catch (...) {
        failure = ::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // An empty text is the mark of success.
    if (failure.isEmpty()) {
        setSaving(false);
        Messenger::SnackBar bar;
        bar.text = QStringLiteral("Profile updated successfully!");
        bar.color = Messenger::accent();
        bar.icon = QStringLiteral("check_circle");
        Messenger::instance()->showSnackBar(bar);
        Navigator::instance()->pop(true);
        co_return;
    }
    // Drops every "Exception: " from the text shown. The error is set before saving ends, so the
    // reason is already there when the busy state goes.
    setErrorText(QString(failure).replace(QStringLiteral("Exception: "), QString()));
    setSaving(false);
}

QCoro::QmlTask ProfileEditorScreenController::chooseAvatar()
{
    return pickAvatar();
}

QCoro::Task<> ProfileEditorScreenController::pickAvatar()
{
    QPointer<ProfileEditorScreenController> self(this);
    const QVariant result = co_await Navigator::instance()->pushForResult(
        QStringLiteral("AvatarSelectionScreen"),
        QVariantMap{{QStringLiteral("currentAvatarId"), m_avatarId.value_or(QString())}});
    if (!self)
        co_return;
    // Leaving the picker with its back button pops without an id, so anything but a non-empty
    // string keeps the current avatar. The picker has already stored the chosen id; only the copy
    // shown here is updated.
    if (result.metaType().id() == QMetaType::QString && !result.toString().isEmpty()) {
        m_avatarId = result.toString();
        emit avatarIdChanged();
    }
}

void ProfileEditorScreenController::back()
{
    Navigator::instance()->pop();
}
