#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "core/backend/BackendClient.h"
#include "core/backend/ContentRecord.h"
#include "models/Profile.h"

// The gateway to the backend that most screens call directly: static operations on the one
// backend client. Failures are AppException texts (the backend's message), except where an
// operation says it rewords or swallows them.
class SupabaseService
{
public:
    // Initialises the backend client with the configured address and public key (start-up, core
    // group). A second call only logs.
    static QCoro::Task<> initialize();
    static BackendClient *client();

    // Catalogue.
    static QCoro::Task<ContentRecordList> getTranslatedMovies(); // published, vj_id set, newest first
    static QCoro::Task<ContentRecordList> getTranslatedSeries();
    static QCoro::Task<ContentRecordList> getVJs();              // "id, name", name descending
    // movies "video_url" of exactly one row (fails when there is none); nothing when it is null.
    static QCoro::Task<std::optional<QString>> getMovieVideoUrlById(const QString &movieId);

    // Profiles.
    static QCoro::Task<std::optional<Profile>> getProfile(const QString &userId);
    static QCoro::Task<std::optional<Profile>> getCurrentUserProfile();
    // Writes a first profile (named after the e-mail's local part, random avatar) unless the user
    // has one. Never fails: errors are logged.
    static QCoro::Task<> createInitialProfile(const QString &userId, const QString &email);
    static QCoro::Task<> updateProfile(const Profile &profile);
    // Upserts a row of `profiles` as given (the columns the caller names, nothing else).
    static QCoro::Task<> upsertProfileRow(QVariantMap row);
    // Deletes the `profiles` row with this id.
    static QCoro::Task<> deleteProfile(QString profileId);

    // Authentication.
    static QCoro::Task<AuthResponse> signIn(const QString &email, const QString &password);
    static QCoro::Task<AuthResponse> signUp(const QString &email, const QString &password);
    static QCoro::Task<> signOut();
    // Fails with "Failed to send password reset email: {error}".
    static QCoro::Task<> resetPassword(const QString &email);
    // Fails with "Failed to update password" when the answer carries no user.
    static QCoro::Task<> updatePassword(const QString &newPassword);
    // Recovery links. A link's tokens never become the client's session: whoever is signed in
    // stays signed in, and the link acts only through its own access token.
    // Both tokens must be non-empty and the auth server must accept them; otherwise fails with
    // "Invalid or expired reset token". Yields the session the link stands for (its user is the
    // account whose password the link resets).
    static QCoro::Task<BackendSession> validateResetToken(const QString &accessToken, const QString &refreshToken);
    // Sets the password of the account a link's access token belongs to. Fails with "Failed to
    // reset password: {error}".
    static QCoro::Task<> confirmPasswordReset(const QString &newPassword, const QString &linkAccessToken);

    // Per-user lists.
    static QCoro::Task<> addToWatchlist(const QString &userId, const ContentRecord &record);
    static QCoro::Task<> removeFromWatchlist(const QString &userId, const QString &movieId);
    static QCoro::Task<ContentRecordList> getWatchlist(const QString &userId);
    // Deletes the title's rows, then inserts one with watched_at = now.
    static QCoro::Task<> addToHistory(const QString &userId, const ContentRecord &record);
    // Every history row of the user, newest watched_at first, read page by page (a server's row
    // cap never cuts the list short).
    static QCoro::Task<ContentRecordList> getHistory(const QString &userId);
    // The rows from..from+count-1 of that order; fewer when the list ends there or the server caps
    // its answers (go on from the rows received; an empty page is the end).
    static QCoro::Task<ContentRecordList> getHistoryPage(const QString &userId, int from, int count);
    static constexpr int kHistoryPageRows = 1000; // the usual row cap of a hosted server
    static QCoro::Task<> savePlaybackPosition(const QString &userId, const QString &movieId, int seconds);
    // The most recently updated row's position_seconds; nothing without a row or for null.
    static QCoro::Task<std::optional<int>> getPlaybackPosition(const QString &userId, const QString &movieId);

    // The website's password reset page, the redirect of recovery e-mails.
    static QString resetPasswordRedirect();
};
