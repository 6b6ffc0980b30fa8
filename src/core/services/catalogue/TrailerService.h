#pragma once

#include <QCoroTask>
#include <QUrl>

#include "core/backend/ContentRecord.h"

// Opens a title's trailer in the system browser, or a YouTube search for
// "{title} {year} trailer" when the record has none or it cannot be opened.
class TrailerService
{
public:
    static QCoro::Task<> playTrailer(ContentRecord content);
    // The YouTube results page searching for the title's trailer.
    static QUrl searchUrl(const ContentRecord &content);
};
