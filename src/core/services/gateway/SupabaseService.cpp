/*
 * Turns requests about accounts, profiles, watchlist, history and playback positions into table
 * queries and auth calls on one shared backend client, which initialize() gives its URL and key.
 * No state is kept here: the signed-in user is read from the client when needed. Optional results
 * use nullopt for a missing value, while most backend failures pass to the caller as exceptions;
 * the password reset methods reword them, and createInitialProfile only logs them. Many coroutines
 * take references, so arguments read after a co_await must outlive the task.
 */
#include "SupabaseService.h"

#include "constants/AvatarConstants.h"
#include "core/backend/BackendQueries.h"
#include "core/platform/AppConfig.h"
#include "core/utils/LogCategories.h"
#include "core/utils/Urls.h"
#include "core/utils/Clock.h"
#include "core/utils/TypeUtils.h"

#include <QDebug>
#include <QJsonDocument>

namespace {

// Compact JSON of a backend answer, for the log. The null check comes first because fromVariant
// builds a document only from maps and lists; a null, like a bare number, would give empty text.
QString describe(const QVariant &value)
{
    if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr)
        return QStringLiteral("null");
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

// Error text to be placed inside a new AppException message, with the exception prefix taken off
// so that it doesn't end up mid-sentence.
QString innerText(std::exception_ptr error)
{
    return stripExceptionPrefix(errorText(error));
}

// Shared by the movie and series lists. Both callers pass a temporary string and return the task
// without awaiting it, so `table` is gone once this coroutine has suspended: nothing after the
// co_await may read it.
QCoro::Task<ContentRecordList> translated(const QString &table)
{
    const QVariantList rows = co_await BackendQueries::translatedTitles(SupabaseService::client(), table).list();
    ContentRecordList records = TypeUtils::safeMapList(rows);
    co_return records;
}

} // namespace

BackendClient *SupabaseService::client()
{
    return BackendClient::instance();
}

QCoro::Task<> SupabaseService::initialize()
{
    const AppConfig &config = AppConfig::instance();
    co_await client()->initialize(config.backendUrl(), config.backendAnonKey());
}

QString SupabaseService::resetPasswordRedirect()
{
    return Urls::join(AppConfig::instance().websiteBaseUrl(), QStringLiteral("reset-password"));
}

QCoro::Task<ContentRecordList> SupabaseService::getTranslatedMovies()
{
    return translated(QStringLiteral("movies"));
}

QCoro::Task<ContentRecordList> SupabaseService::getTranslatedSeries()
{
    return translated(QStringLiteral("series"));
}

QCoro::Task<ContentRecordList> SupabaseService::getVJs()
{
    // Sorted by name from Z to A.
    const QVariantList rows = co_await client()
                                  ->from(QStringLiteral("vjs"))
                                  .select(QStringLiteral("id, name"))
                                  .order(QStringLiteral("name"), QueryBuilder::Descending)
                                  .list();
    ContentRecordList records = TypeUtils::safeMapList(rows);
    co_return records;
}

QCoro::Task<std::optional<QString>> SupabaseService::getMovieVideoUrlById(const QString &movieId)
{
    const ContentRecord row = co_await client()
                                  ->from(QStringLiteral("movies"))
                                  .select(QStringLiteral("video_url"))
                                  .eq(QStringLiteral("id"), movieId)
                                  .single();
    const QVariant url = row.value(QStringLiteral("video_url"));
    // A null video_url, or one that is not text, counts as no video. An empty string is still
    // returned as a value.
    if (url.metaType().id() != QMetaType::QString)
        co_return std::nullopt;
    co_return url.toString();
}

QCoro::Task<std::optional<Profile>> SupabaseService::getProfile(const QString &userId)
{
    const auto row = co_await client()
                         ->from(QStringLiteral("profiles"))
                         .select(QStringLiteral("*"))
                         .eq(QStringLiteral("id"), userId)
                         .maybeSingle();
    // A user without a profile row is an ordinary result here, not an error; createInitialProfile
    // depends on telling the two apart.
    if (!row)
        co_return std::nullopt;
    Profile profile = Profile::fromJson(TypeUtils::safeMap(*row));
    co_return profile;
}

QCoro::Task<std::optional<Profile>> SupabaseService::getCurrentUserProfile()
{
    const auto user = client()->auth()->currentUser();
    // With nobody signed in, no request is made. The caller gets the same nullopt as for a
    // signed-in user without a profile row.
    if (!user)
        co_return std::nullopt;
    std::optional<Profile> profile = co_await getProfile(user->id);
    co_return profile;
}

QCoro::Task<> SupabaseService::createInitialProfile(const QString &userId, const QString &email)
{
    try {
        // An existing profile is left untouched, so a repeated call cannot replace a chosen name
        // or avatar. `userId` and `email` are read again after this await and must stay alive
        // until the task ends.
        const auto existing = co_await getProfile(userId);
        if (existing)
            co_return;
        const AvatarOption avatar = AvatarConstants::getRandomAvatar();
        Profile profile;
        profile.id = userId;
        // The part before the first '@'. Text without an '@' is taken whole, and an empty email
        // gives an empty name.
        profile.name = email.section(QLatin1Char('@'), 0, 0);
        // The profile stores the option's id; the option's name goes only to the log line below.
        profile.avatarUrl = avatar.id;
        profile.role = QStringLiteral("user");
        profile.createdAt = Clock::now().toUTC(); // an instant: written with "Z"
        co_await updateProfile(profile);
        qCInfo(lcBackend).noquote() << "Initial profile created with random avatar:" << avatar.name;
    } catch (...) {
        // The failure ends here, so the caller cannot tell it from success. An error in
        // updateProfile is logged twice, there and here.
        qCWarning(lcBackend).noquote() << "Error creating initial profile:" << errorText(std::current_exception());
    }
}

QCoro::Task<> SupabaseService::updateProfile(const Profile &profile)
{
    // Serialised before the first co_await, so `profile` is not read after a suspension and the
    // log shows exactly the text that is sent.
    const QByteArray record = profile.toJsonText();
    try {
        qCInfo(lcBackend).noquote() << "Attempting to update profile:" << QString::fromUtf8(record);
        const QVariant response = co_await client()->from(QStringLiteral("profiles")).upsertJson(record, QueryBuilder::Rows);
        qCInfo(lcBackend).noquote() << "Profile update response:" << describe(response);
    } catch (...) {
        qCWarning(lcBackend).noquote() << "Error in updateProfile:" << errorText(std::current_exception());
        // Rethrown after logging, so the caller still has to handle the failure.
        throw;
    }
}

QCoro::Task<> SupabaseService::upsertProfileRow(QVariantMap row)
{
    co_await client()->from(QStringLiteral("profiles")).upsert(row);
}

QCoro::Task<> SupabaseService::deleteProfile(QString profileId)
{
    co_await client()->from(QStringLiteral("profiles")).eq(QStringLiteral("id"), profileId).remove();
}

QCoro::Task<AuthResponse> SupabaseService::signIn(const QString &email, const QString &password)
{
    // Not a coroutine: the auth client's task goes straight to the caller, and its errors arrive
    // without rewording. signUp and signOut work the same way.
    return client()->auth()->signInWithPassword(email, password);
}

QCoro::Task<AuthResponse> SupabaseService::signUp(const QString &email, const QString &password)
{
    return client()->auth()->signUp(email, password);
}

QCoro::Task<> SupabaseService::signOut()
{
    return client()->auth()->signOut();
}

QCoro::Task<> SupabaseService::resetPassword(const QString &email)
{
    std::exception_ptr failure;
    try {
        co_await client()->auth()->resetPasswordForEmail(email, resetPasswordRedirect());
        qCInfo(lcBackend).noquote() << "Password reset email sent to:" << email;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcBackend).noquote() << "Error sending password reset email:" << errorText(failure);
        // Whatever was thrown, the caller gets an AppException with this fixed beginning, so the
        // original exception type is lost and only its text remains.
        throw AppException(QStringLiteral("Failed to send password reset email: ") + innerText(failure));
    }
}

QCoro::Task<> SupabaseService::updatePassword(const QString &newPassword)
{
    QVariantMap attributes;
    attributes.insert(QStringLiteral("password"), newPassword);
    // No token is passed, unlike in confirmPasswordReset, which hands over the one from the reset
    // link. An answer without a user counts as failure, while exceptions pass through unchanged.
    const auto user = co_await client()->auth()->updateUser(attributes);
    if (!user)
        throw AppException(QStringLiteral("Failed to update password"));
}

QCoro::Task<> SupabaseService::confirmPasswordReset(const QString &newPassword, const QString &linkAccessToken)
{
    std::exception_ptr failure;
    try {
        QVariantMap attributes;
        attributes.insert(QStringLiteral("password"), newPassword);
        // The exception thrown for a negative answer is caught just below like any other, so it
        // too reaches the caller behind "Failed to reset password: ".
        if (!co_await client()->auth()->updateUserWithToken(linkAccessToken, attributes))
            throw AppException(QStringLiteral("Failed to update password"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw AppException(QStringLiteral("Failed to reset password: ") + innerText(failure));
}

QCoro::Task<BackendSession> SupabaseService::validateResetToken(const QString &accessToken, const QString &refreshToken)
{
    // A link lacking either token is rejected without a request.
    if (accessToken.isEmpty() || refreshToken.isEmpty())
        throw AppException(QStringLiteral("Invalid or expired reset token"));
    // Stays empty when the server refuses the tokens with a client error, which then ends in the
    // same message as missing tokens. Other backend errors leave through the rethrow, so a lost
    // connection is not reported as an expired link.
    std::optional<BackendSession> link;
    try {
        link = co_await client()->auth()->verifySession(accessToken, refreshToken);
    } catch (const BackendException &e) {
        // Refused by the server (or not a token at all). A network failure is passed on as it is.
        if (!e.isClientError())
            throw;
    }
    if (!link)
        throw AppException(QStringLiteral("Invalid or expired reset token"));
    co_return *link;
}

QCoro::Task<> SupabaseService::addToWatchlist(const QString &userId, const ContentRecord &record)
{
    QVariantMap row;
    row.insert(QStringLiteral("user_id"), userId);
    row.insert(QStringLiteral("movie_id"), record.value(QStringLiteral("id")));
    // The whole record is stored in the row, so getWatchlist needs no second query for the titles.
    // Whether adding a title again replaces its row depends on the table's key, since this is an
    // upsert.
    row.insert(QStringLiteral("movie_data"), record);
    co_await client()->from(QStringLiteral("watchlist")).upsert(row);
}

QCoro::Task<> SupabaseService::removeFromWatchlist(const QString &userId, const QString &movieId)
{
    // Both filters are needed: with user_id alone the request would cover the user's whole list,
    // with movie_id alone the title in everybody's list.
    co_await client()
        ->from(QStringLiteral("watchlist"))
        .eq(QStringLiteral("user_id"), userId)
        .eq(QStringLiteral("movie_id"), movieId)
        .remove();
}

QCoro::Task<ContentRecordList> SupabaseService::getWatchlist(const QString &userId)
{
    const QVariantList rows = co_await client()
                                  ->from(QStringLiteral("watchlist"))
                                  .select(QStringLiteral("*"))
                                  .eq(QStringLiteral("user_id"), userId)
                                  .list();
    ContentRecordList records = TypeUtils::safeMapList(rows);
    co_return records;
}

QCoro::Task<> SupabaseService::addToHistory(const QString &userId, const ContentRecord &record)
{
    const QVariant movieId = record.value(QStringLiteral("id"));
    // Removing the title's earlier row first keeps one row per title, which the paging in
    // getHistoryPage relies on: a title watched on Monday and again on Friday is listed once,
    // under Friday. If the removal throws, nothing is inserted. `userId` and `record` are read
    // again after this await.
    co_await client()
        ->from(QStringLiteral("history"))
        .eq(QStringLiteral("user_id"), userId)
        .eq(QStringLiteral("movie_id"), movieId)
        .remove();
    QVariantMap row;
    row.insert(QStringLiteral("user_id"), userId);
    row.insert(QStringLiteral("movie_id"), movieId);
    row.insert(QStringLiteral("movie_data"), record);
    row.insert(QStringLiteral("watched_at"), Clock::nowIsoWithOffset());
    co_await client()->from(QStringLiteral("history")).insert(row);
}

QCoro::Task<ContentRecordList> SupabaseService::getHistory(const QString &userId)
{
    ContentRecordList all;
    while (true) {
        // The offset is the number of rows received so far, not a page count, so a short page
        // leaves no gap: after pages of 40 and 15 rows the next request starts at 55. Only an
        // empty page ends the loop, which costs one extra request.
        const ContentRecordList page = co_await getHistoryPage(userId, int(all.size()), kHistoryPageRows);
        if (page.isEmpty())
            break;
        all += page;
    }
    co_return all;
}

// Newest first. `from` counts from 0 and both ends of the range are included, hence the -1: from
// 20 with count 10 asks for rows 20 to 29. `count` must be at least 1, or the end would lie before
// the start.
QCoro::Task<ContentRecordList> SupabaseService::getHistoryPage(const QString &userId, int from, int count)
{
    // One row per title: the title breaks ties between equal times, so consecutive pages neither
    // repeat nor skip a row.
    const QVariantList rows = co_await client()
                                  ->from(QStringLiteral("history"))
                                  .select(QStringLiteral("*"))
                                  .eq(QStringLiteral("user_id"), userId)
                                  .order(QStringLiteral("watched_at"), QueryBuilder::Descending)
                                  .order(QStringLiteral("movie_id"), QueryBuilder::Descending)
                                  .range(from, from + count - 1)
                                  .list();
    ContentRecordList records = TypeUtils::safeMapList(rows);
    co_return records;
}

QCoro::Task<> SupabaseService::savePlaybackPosition(const QString &userId, const QString &movieId, int seconds)
{
    QVariantMap row;
    row.insert(QStringLiteral("user_id"), userId);
    row.insert(QStringLiteral("movie_id"), movieId);
    row.insert(QStringLiteral("position_seconds"), seconds);
    // getPlaybackPosition sorts by this time, so it must be renewed with every save.
    row.insert(QStringLiteral("updated_at"), Clock::nowIsoWithOffset());
    co_await client()->from(QStringLiteral("playback_positions")).upsert(row);
}

QCoro::Task<std::optional<int>> SupabaseService::getPlaybackPosition(const QString &userId, const QString &movieId)
{
    // Should a title have several rows, the latest save wins.
    const QVariantList rows = co_await client()
                                  ->from(QStringLiteral("playback_positions"))
                                  .select(QStringLiteral("position_seconds"))
                                  .eq(QStringLiteral("user_id"), userId)
                                  .eq(QStringLiteral("movie_id"), movieId)
                                  .order(QStringLiteral("updated_at"), QueryBuilder::Descending)
                                  .limit(1)
                                  .list();
    // No saved position is nullopt, distinct from a saved position of 0.
    if (rows.isEmpty())
        co_return std::nullopt;
    const QVariant v = rows.first().toMap().value(QStringLiteral("position_seconds"));
    // JSON numbers arrive as LongLong or Double. A JSON null is Nullptr and an absent column is
    // UnknownType; both mean no position. Text such as "90" is not converted but throws.
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        co_return int(v.toLongLong());
    case QMetaType::Nullptr:
    case QMetaType::UnknownType:
        co_return std::nullopt;
    default:
        throw AppException(QStringLiteral("Unexpected value type of position_seconds: %1").arg(QString::fromLatin1(v.typeName())));
    }
}
