#pragma once

#include <QString>

// Console logging: single lines through Qt's message handler. Everything printed passes through
// redact() first, so a credentialed URL, an API key or a token never reaches the console.
namespace Log {
void install();
QString redact(const QString &line);
}
