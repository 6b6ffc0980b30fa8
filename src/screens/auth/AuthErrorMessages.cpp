/*
 * Turns the raw text of a failed sign-in or sign-up into a message for the user by searching it
 * for known pieces, and checks the sign-up inputs beforehand. The functions keep no state between
 * calls, and text that matches no piece gets a general message.
 */
#include "AuthErrorMessages.h"

#include <utility>

namespace AuthErrorMessages {

QString signIn(const QString &text)
{
    // Order decides when several pieces occur: text holding both "network" and "email" gives the
    // network message. Matching respects case, so the credentials piece is listed in two
    // spellings.
    static const std::pair<const char *, const char *> table[] = {
        {"invalid login credentials", "Incorrect email or password."},
        {"Invalid login credentials", "Incorrect email or password."},
        {"network", "Network error. Please check your connection."},
        {"SocketException", "Network error. Please check your connection."},
        {"email", "Please enter a valid email address."},
        {"password", "Password is incorrect or too short."},
        {"not found", "No account found with that email."},
    };
    for (const auto &[piece, message] : table)
        if (text.contains(QLatin1String(piece), Qt::CaseSensitive))
            return QString::fromLatin1(message);
    return QStringLiteral("Sign in failed. Please try again.");
}

QString signUp(const QString &text)
{
    const QString lower = text.toLower();
    // Pieces must be written in lower case, because they are compared with the lowered text.
    static const std::pair<const char *, const char *> table[] = {
        {"invalid", "Please enter a valid email address."},
        {"password", "Password must be at least 6 characters."},
        {"already registered", "Email is already registered."},
        {"duplicate", "Email is already registered."},
        {"network", "Network error. Please check your connection."},
        {"socketexception", "Network error. Please check your connection."},
    };
    for (const auto &[piece, message] : table)
        if (lower.contains(QLatin1String(piece)))
            return QString::fromLatin1(message);
    return QStringLiteral("Sign up failed. Please try again.");
}

QString validateSignUp(const QString &email, const QString &password, const QString &confirmation)
{
    // Nothing is trimmed here, so spaces count as input. "abcde" entered twice passes the first
    // two checks and fails the third, as 5 is below 6.
    if (email.isEmpty() || password.isEmpty() || confirmation.isEmpty())
        return QStringLiteral("All fields are required.");
    if (password != confirmation)
        return QStringLiteral("Passwords do not match.");
    if (password.size() < 6)
        return QStringLiteral("Password must be at least 6 characters long.");
    return QString();
}

} // namespace AuthErrorMessages
