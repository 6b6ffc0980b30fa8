#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

// Turns the address of a web server's folder listing into the address of the first video file it
// lists. Listing links are outside input: only a result with the http or https scheme is accepted,
// so a listing can never point the player at a local file or an inline payload.
class DirectoryResolver
{
public:
    // True when the address ends with ".mp4", ".mkv", ".avi" or ".mov" (exact case).
    static bool hasVideoFileEnding(const QString &url);

    // The anchors of an HTML page in document order; the first whose "href" has a video-file ending
    // and resolves (against `listingUrl`) to an http or https address with a host wins.
    static std::optional<QString> firstVideoLink(const QByteArray &html, const QUrl &listingUrl);

    // GET of the listing (no extra header; redirects followed, and the names are resolved against
    // the final address); none for a status other than 200, no match, a listing over 1 MB or any
    // failure (logged "Error fetching video file from directory: …").
    static QCoro::Task<std::optional<QString>> resolveVideoFromDirectory(QString url);
};
