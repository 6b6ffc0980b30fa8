#pragma once

#include <QString>

// Console logging: single lines through Qt's message handler. Everything printed passes through
// redact() first, so a credentialed URL, an API key or a token never reaches the console.
namespace Log {
// The handler, and the rules under the user's QT_LOGGING_RULES (see baseRules).
void install();
QString redact(const QString &line);
// The rules that go under the user's logging rules (QT_LOGGING_RULES), which Qt applies after
// them: when the user's rules name one of the app's areas ("navri.…"), every other area's debug
// lines are off, so "navri.player.debug=true" shows the player's alone, as Qt's own areas behave.
// Empty when they name none: every area's debug lines show, as without rules.
QString baseRules(const QString &userRules);
}
