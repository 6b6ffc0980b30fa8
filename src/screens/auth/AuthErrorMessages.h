#pragma once

#include <QString>

// The friendly texts the sign-in and sign-up screens show for a failure, chosen by ordered
// tables of pieces of the failure's text (first match wins).
namespace AuthErrorMessages {
QString signIn(const QString &errorText);  // case-sensitive
QString signUp(const QString &errorText);  // on the lower-cased text
// The sign-up form's own checks, in order; empty when the inputs pass.
QString validateSignUp(const QString &email, const QString &password, const QString &confirmation);
}
