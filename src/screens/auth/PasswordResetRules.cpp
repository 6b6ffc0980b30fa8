/*
 * Checks e-mail and password input and turns failure texts into messages for the user. The
 * validators return the first message that applies, or an empty string when the input passes, so a
 * caller tests isEmpty(). The failure functions each hand their own table to one shared lookup, in
 * which row order decides.
 */
#include "PasswordResetRules.h"

#include <QRegularExpression>
#include <initializer_list>
#include <utility>

namespace {

using Table = std::initializer_list<std::pair<const char *, const char *>>;

// The table is a view of an array that lives until the calling expression ends, so it must not be
// stored. A text that matches no row gets the fallback.
QString firstMatch(const QString &text, Table table, const char *fallback)
{
    for (const auto &[piece, message] : table) {
        if (text.contains(QLatin1String(piece), Qt::CaseSensitive))
            return QString::fromUtf8(message);
    }
    return QString::fromUtf8(fallback);
}

} // namespace

namespace PasswordResetRules {

QString validateEmail(const QString &email)
{
    if (email.isEmpty())
        return QStringLiteral("Email is required");
    // \w is ASCII only here (no Unicode option), as the address check has always been.
    static const QRegularExpression pattern(QStringLiteral(R"(^[\w\-\.]+@([\w-]+\.)+[\w-]{2,4}$)"));
    // The last label must have two to four characters: "com" passes as an ending, "museum" with
    // six does not.
    if (!pattern.match(email).hasMatch())
        return QStringLiteral("Please enter a valid email address");
    return {};
}

bool hasMinimumLength(const QString &password)
{
    return password.size() >= kMinimumLength;
}

bool hasLetterAndDigit(const QString &password)
{
    // Both lookaheads start at the first character, so letter and digit may come in either order:
    // "abc123" and "123abc" pass, "123456" does not. Letters outside a-z and A-Z do not count.
    static const QRegularExpression pattern(QStringLiteral(R"(^(?=.*[a-zA-Z])(?=.*\d))"));
    return pattern.match(password).hasMatch();
}

bool passwordsMatch(const QString &password, const QString &confirmation)
{
    // Two empty fields are equal but must not tick the checklist.
    return !password.isEmpty() && password == confirmation;
}

QString validateNewPassword(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("Password is required");
    // The message spells out the 6, so it has to change together with kMinimumLength.
    if (!hasMinimumLength(password))
        return QStringLiteral("Password must be at least 6 characters");
    if (!hasLetterAndDigit(password))
        return QStringLiteral("Password must contain at least one letter and one number");
    return {};
}

QString validateConfirmation(const QString &confirmation, const QString &password)
{
    if (confirmation.isEmpty())
        return QStringLiteral("Please confirm your password");
    if (confirmation != password)
        return QStringLiteral("Passwords do not match");
    return {};
}

QString resetRequestFailure(const QString &errorText)
{
    return firstMatch(errorText,
                      {{"Invalid email", "Please enter a valid email address"},
                       {"User not found", "No account found with this email address"},
                       {"Too many requests", "Too many reset attempts. Please wait before trying again"}},
                      "Failed to send reset link. Please try again");
}

// Specific pieces stand before general ones: "token has expired" matches the "expired" row and
// never reaches "token".
QString setNewPasswordFailure(const QString &errorText)
{
    return firstMatch(errorText,
                      {{"Password should be at least 6 characters", "Password must be at least 6 characters long"},
                       {"weak", "Password is too weak. Please choose a stronger password"},
                       {"invalid", "Reset link has expired or is invalid. Please request a new password reset."},
                       {"expired", "Reset link has expired or is invalid. Please request a new password reset."},
                       {"token", "Invalid reset token. Please request a new password reset."}},
                      "Failed to reset password. Please try again");
}

// Here "invalid" and "expired" have different texts, so their order shows: a failure containing
// both gets the "invalid" message.
QString updatePasswordFailure(const QString &errorText)
{
    return firstMatch(errorText,
                      {{"Password should be at least 6 characters", "Password must be at least 6 characters long"},
                       {"weak", "Password is too weak. Please choose a stronger password"},
                       {"invalid", "Invalid reset link. Please request a new password reset"},
                       {"expired", "Reset link has expired. Please request a new password reset"}},
                      "Failed to update password. Please try again");
}

} // namespace PasswordResetRules
