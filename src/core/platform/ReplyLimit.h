#pragma once

#include <QString>
#include <QtGlobal>

class QNetworkReply;

// Caps on how much of a reply the app reads into memory. A reply is read whole before it is
// decoded, so a server that answers with more than any real answer could hold (a broken proxy,
// a hostile listing) would otherwise cost memory without bound. watch() aborts a reply as soon as
// its announced length or the bytes received pass the cap; the caller then checks exceeded() and
// fails with tooLargeMessage() instead of reading a cut body.
namespace ReplyLimit {

// Backend and movie-database replies: a whole catalogue list is a few megabytes.
constexpr qint64 kCatalogueBytes = 64LL * 1024 * 1024;
// A folder listing or the update document: a few kilobytes.
constexpr qint64 kDocumentBytes = 1024LL * 1024;

// Starts watching `reply` (before its first byte is read).
void watch(QNetworkReply *reply, qint64 maxBytes);
// True when watch() aborted `reply` because it was too large.
bool exceeded(const QNetworkReply *reply);
// "Reply too large: more than 1 MB (what)".
QString tooLargeMessage(qint64 maxBytes, const QString &what);

} // namespace ReplyLimit
