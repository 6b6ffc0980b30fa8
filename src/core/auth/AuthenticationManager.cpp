/*
 * Keeps the signed-in user and profile row in memory and mirrors the profile, plus a small session
 * record, in the preferences store. initialize() starts from the client's current session, or from
 * the cached profile when there is none, and then subscribes to auth events. From then on
 * _handleAuthStateChange() applies sign-ins, sign-outs and token refreshes. getUserProfile() goes
 * from memory to the backend to the cached row. Observers learn of session changes through
 * changed().
 */
#include "AuthenticationManager.h"

#include "core/AppException.h"
#include "core/backend/BackendClient.h"
#include "core/platform/PreferencesStore.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"
#include "core/utils/LogCategories.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kCachedSession = QStringLiteral("cached_session");
const QString kCachedUserData = QStringLiteral("cached_user_data");
const QString kLastLogin = QStringLiteral("last_successful_login");

// Absent text, malformed JSON and JSON that is not an object all give nullopt: "[1]" is refused,
// while "{}" yields an empty map that counts as present.
std::optional<QVariantMap> decodeObject(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object().toVariantMap();
}
} // namespace

AuthenticationManager *AuthenticationManager::instance()
{
    static AuthenticationManager *manager = new AuthenticationManager();
    return manager;
}

AuthenticationManager::AuthenticationManager(QObject *parent) : QObject(parent) {}

QCoro::Task<> AuthenticationManager::initialize()
{
    // The flag is set only when the whole start-up has succeeded, so a call after a failed attempt
    // runs everything again.
    if (m_isInitialized)
        co_return;
    emit changed();
    bool failed = false;
    try {
        BackendClient *client = BackendClient::instance();
        if (!client->isInitialized())
            throw AppException(QStringLiteral("The backend client is not initialized"));
        const auto session = client->auth()->currentSession();
        if (!session) {
            _tryRestoreFromCache();
        } else {
            m_currentUser = session->user;
            co_await _cacheUserSession(*session);
            co_await _loadUserProfile();
        }
        // Subscribing comes last, so an attempt that fails earlier leaves no listener behind for a
        // retry to double. The client replays its latest event on a later turn of the event loop,
        // not inside this call.
        client->auth()->onAuthStateChange(this, [this](AuthEvent event, const std::optional<BackendSession> &s) {
            _handleAuthStateChange(event, s);
        });
        m_isInitialized = true;
    } catch (...) {
        qCWarning(lcAuth).noquote() << "AuthenticationManager - initialization failed:" << errorText(std::current_exception());
        failed = true;
    }
    // C++ forbids co_await inside a catch handler, so the failure is carried out in a flag and the
    // fall-back runs here. An error from the fall-back is held back until changed() has been
    // emitted.
    if (failed) {
        std::exception_ptr offlineError;
        try {
            co_await _tryOfflineMode();
        } catch (...) {
            offlineError = std::current_exception();
        }
        emit changed();
        if (offlineError)
            std::rethrow_exception(offlineError);
        co_return;
    }
    emit changed();
}

void AuthenticationManager::_handleAuthStateChange(AuthEvent event, const std::optional<BackendSession> &session)
{
    switch (event) {
    case AuthEvent::SignedIn:
        m_currentUser = session ? std::optional<BackendUser>(session->user) : std::nullopt;
        if (session)
            Coro::detach(_cacheUserSession(*session), "session cache");
        break;
    case AuthEvent::SignedOut:
        m_currentUser.reset();
        m_userProfile.reset();
        break;
    case AuthEvent::TokenRefreshed:
        if (session)
            Coro::detach(_cacheUserSession(*session), "session cache");
        break;
    default:
        break;
    }
    emit changed();
}

// A QCoro::Task starts at once and this body never suspends, so `session` is read before the call
// returns. A co_await placed before those reads would let a detached call outlive its argument.
// The record holds expiry, user id and write time, but no tokens.
QCoro::Task<> AuthenticationManager::_cacheUserSession(const BackendSession &session)
{
    QJsonObject record;
    record.insert(QStringLiteral("expires_at"),
                  session.expiresAt ? QJsonValue(double(*session.expiresAt)) : QJsonValue(QJsonValue::Null));
    record.insert(QStringLiteral("user_id"), session.user.id);
    record.insert(QStringLiteral("timestamp"), double(Clock::nowMs()));
    PreferencesStore::instance().setString(kCachedSession,
                                           QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
    co_return;
}

void AuthenticationManager::_tryRestoreFromCache()
{
    try {
        const auto record = decodeObject(PreferencesStore::instance().getString(kCachedSession));
        if (!record)
            return;
        const QVariant expiresAt = record->value(QStringLiteral("expires_at"));
        const int type = expiresAt.metaType().id();
        const bool isNumber = type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int;
        if (!isNumber)
            return;
        // The clock gives milliseconds while expires_at is in seconds. With expires_at 6, a clock
        // of 5999 gives 5 and restores the profile; 6000 gives 6 and does not. Only the profile
        // comes back; m_currentUser stays as it was.
        const qint64 nowSeconds = Clock::nowMs() / 1000;
        if (double(nowSeconds) < expiresAt.toDouble())
            m_userProfile = _getCachedUserProfile();
    } catch (...) {
        // An unreadable record counts as absent.
    }
}

QCoro::Task<> AuthenticationManager::_tryOfflineMode()
{
    const auto last = PreferencesStore::instance().getInt(kLastLogin);
    if (!last)
        co_return;
    // Whole days, rounded down: 30 days and 23 hours count as 30 and still allow the cached
    // profile, 31 full days do not.
    const qint64 days = (Clock::nowMs() - *last) / (24LL * 60 * 60 * 1000);
    if (days <= 30)
        m_userProfile = _getCachedUserProfile();
}

std::optional<QVariantMap> AuthenticationManager::_getCachedUserProfile() const
{
    return decodeObject(PreferencesStore::instance().getString(kCachedUserData));
}

QCoro::Task<> AuthenticationManager::_loadUserProfile()
{
    // A row that was found is already stored by getUserProfile(); the assignment matters when the
    // lookup failed, as it keeps the cached row in memory for later calls.
    m_userProfile = co_await getUserProfile();
}

// A missing row yields nothing, without a look at the cache; only a failed lookup falls back to
// the cached row. That fall-back is not stored here, so a direct caller's next call asks the
// backend again.
QCoro::Task<std::optional<QVariantMap>> AuthenticationManager::getUserProfile()
{
    if (m_userProfile)
        co_return m_userProfile;
    if (!m_currentUser)
        co_return std::nullopt;
    try {
        const auto row = co_await BackendClient::instance()
                             ->from(QStringLiteral("profiles"))
                             .select(QStringLiteral("*"))
                             .eq(QStringLiteral("id"), m_currentUser->id)
                             .maybeSingle();
        if (!row)
            co_return std::nullopt;
        m_userProfile = *row;
        PreferencesStore::instance().setString(
            kCachedUserData,
            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(*row)).toJson(QJsonDocument::Compact)));
        co_return m_userProfile;
    } catch (...) {
        qCWarning(lcAuth).noquote() << "AuthenticationManager - profile lookup failed:" << errorText(std::current_exception());
        co_return _getCachedUserProfile();
    }
}

void AuthenticationManager::resetForTesting()
{
    m_currentUser.reset();
    m_userProfile.reset();
    m_isInitialized = false;
}
