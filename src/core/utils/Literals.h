#pragma once

#include <QString>

// A text from a UTF-8 literal, for code that names many record keys and messages: s("title").
namespace Literals {

inline QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace Literals
