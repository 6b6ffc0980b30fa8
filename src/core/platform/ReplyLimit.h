#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QNetworkReply;

// Caps on how much of a reply the app reads into memory. A server that answers with more than any
// real answer could hold (a broken proxy, a hostile listing, a picture address pointing at a huge
// file) must not cost memory without bound, and counting only what the app keeps is not enough:
// Qt's network thread reads ahead of the app as fast as the connection allows. So watch() makes
// Qt hold at most kReadAheadBytes of the body ahead of the app and reads the body as it arrives;
// it aborts the reply as soon as its announced length or the bytes read pass the cap. Memory then
// stays within the cap plus kReadAheadBytes (and what the kernel's socket buffers hold) however
// fast the server sends. Once the reply finished, the caller checks exceeded() and fails with
// tooLargeMessage(), or takes the body from body() (never readAll(), which would miss what was
// already read).
namespace ReplyLimit {

// Backend and movie-database replies: a whole catalogue list is a few megabytes.
constexpr qint64 kCatalogueBytes = 64LL * 1024 * 1024;
// A folder listing or the update document: a few kilobytes.
constexpr qint64 kDocumentBytes = 1024LL * 1024;
// A poster or backdrop: TMDB's largest originals are a few megabytes.
constexpr qint64 kPictureBytes = 32LL * 1024 * 1024;
// How much of a body Qt's network thread holds ahead of the app.
constexpr qint64 kReadAheadBytes = 256 * 1024;

// Starts reading `reply` as it arrives (call before control returns to the event loop after the
// request was sent).
void watch(QNetworkReply *reply, qint64 maxBytes);
// True when watch() aborted `reply` because it was too large.
bool exceeded(const QNetworkReply *reply);
// The whole body of a watched reply that finished (what was read as it arrived and what is left).
QByteArray body(QNetworkReply *reply);
// "Reply too large: more than 1 MB (what)".
QString tooLargeMessage(qint64 maxBytes, const QString &what);

} // namespace ReplyLimit
