#pragma once

#include <QString>

// The checks and texts of the password screens (reset request, set new password, update
// password). Failure texts are mapped by ordered tables of pieces of the failure's text, first
// match winning, case-sensitive.
namespace PasswordResetRules {

// The reset request's e-mail check on the untrimmed input; empty when it passes.
QString validateEmail(const QString &email);
// The new password's checks, in order, on the untrimmed input; empty when it passes.
QString validateNewPassword(const QString &password);
// The confirmation's checks; empty when it passes.
QString validateConfirmation(const QString &confirmation, const QString &password);

// The requirements checklist.
bool hasMinimumLength(const QString &password);
bool hasLetterAndDigit(const QString &password);
bool passwordsMatch(const QString &password, const QString &confirmation);

QString resetRequestFailure(const QString &errorText);
QString setNewPasswordFailure(const QString &errorText);
QString updatePasswordFailure(const QString &errorText);

inline constexpr int kMinimumLength = 6;
inline constexpr int kRedirectDelayMs = 2000;

} // namespace PasswordResetRules
