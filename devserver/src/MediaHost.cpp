/*
 * Serves files and folder listings from one root folder over HTTP. A request passes the method
 * check, then the credentials check, then path confinement, and only then is the disk entry turned
 * into a listing, a redirect or a file response. File responses carry a path, an offset and a
 * length instead of the bytes, and a Range header merely narrows that window. Nothing here changes
 * the object, since both the handler and its helpers are const.
 */
#include "MediaHost.h"

#include "Crypto.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QUrl>

namespace navri::dev {

namespace {


// Picks the type from the suffix alone, ignoring case, so "CLIP.MP4" gives video/mp4. The file's
// content is never looked at, and an unlisted suffix falls back to plain binary.
QByteArray contentType(const QString &fileName)
{
    const QString l = fileName.toLower();
    if (l.endsWith(QLatin1String(".mp4")))
        return "video/mp4";
    if (l.endsWith(QLatin1String(".mkv")))
        return "video/x-matroska";
    if (l.endsWith(QLatin1String(".mov")))
        return "video/quicktime";
    if (l.endsWith(QLatin1String(".avi")))
        return "video/x-msvideo";
    if (l.endsWith(QLatin1String(".jpg")) || l.endsWith(QLatin1String(".jpeg")))
        return "image/jpeg";
    if (l.endsWith(QLatin1String(".png")))
        return "image/png";
    if (l.endsWith(QLatin1String(".srt")) || l.endsWith(QLatin1String(".txt")))
        return "text/plain; charset=utf-8";
    if (l.endsWith(QLatin1String(".html")))
        return "text/html; charset=utf-8";
    return "application/octet-stream";
}

// The time is converted to UTC first because 'GMT' is literal text in the pattern. The C locale
// keeps day and month names English whatever the system language. If-Range is compared with this
// exact string, so the format must stay the same in both uses.
QByteArray httpDate(const QDateTime &t)
{
    return QLocale::c().toString(t.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

QString htmlEscape(const QString &s) { return s.toHtmlEscaped(); }

} // namespace

bool MediaHost::authorized(const HttpRequest &req) const
{
    const QByteArray auth = req.header("authorization");
    if (!auth.startsWith("Basic ") && !auth.startsWith("basic "))
        return false;
    const QByteArray decoded = QByteArray::fromBase64(auth.mid(6).trimmed());
    // The pair is compared as one string instead of being split at a colon, so a password that
    // contains colons still works.
    const QByteArray expected = (m_user + QLatin1Char(':') + m_password).toUtf8();
    return constantTimeEquals(decoded, expected);
}

// Credentials are checked before the path is touched, so a caller without them gets 401 whether or
// not the file exists.
HttpResponse MediaHost::handle(const HttpRequest &req, const QString &subPath) const
{
    if (req.method != "GET" && req.method != "HEAD") {
        HttpResponse r = HttpResponse::text(405, "Method Not Allowed");
        r.setHeader("Allow", "GET, HEAD");
        return r;
    }
    if (m_requireAuth && !authorized(req)) {
        HttpResponse r = HttpResponse::text(401, "<html><head><title>401 Authorization Required</title></head>"
                                                 "<body><center><h1>401 Authorization Required</h1></center></body></html>\n",
                                            "text/html; charset=utf-8");
        r.setHeader("WWW-Authenticate", "Basic realm=\"Navri media\"");
        return r;
    }

    // Confine the request to the root: no '..' segments, no NUL, and the resolved file must
    // lie inside the root even after symbolic links are followed.
    const QStringList segments = subPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Empty segments were dropped by the split, so "/a//b" is treated as "/a/b". Backslashes are
    // refused because Windows also reads them as separators.
    for (const QString &s : segments) {
        if (s == QLatin1String("..") || s == QLatin1String(".") || s.contains(QChar(0)) || s.contains(QLatin1Char('\\')))
            return HttpResponse::text(400, "Bad Request");
    }
    const QString rootCanonical = QFileInfo(m_root).canonicalFilePath();
    const QFileInfo info(QDir(m_root).filePath(segments.join(QLatin1Char('/'))));
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty for an entry that does not exist, so missing files and links
    // leading outside get the same 404. The added slash matters: with root /srv/media,
    // /srv/media2/x would otherwise pass as a prefix match.
    if (rootCanonical.isEmpty() || canonical.isEmpty()
        || (canonical != rootCanonical && !canonical.startsWith(rootCanonical + QLatin1Char('/'))))
        return HttpResponse::text(404, "<html><head><title>404 Not Found</title></head><body><center><h1>404 Not Found</h1>"
                                       "</center></body></html>\n", "text/html; charset=utf-8");
    // The root is exempt, so a root folder whose own name begins with a dot can still be listed.
    if (info.fileName().startsWith(QLatin1Char('.')) && !segments.isEmpty())
        return HttpResponse::text(404, "Not Found");

    if (info.isDir()) {
        const QString urlPath = m_prefix + QLatin1Char('/') + segments.join(QLatin1Char('/'))
            + (segments.isEmpty() ? QString() : QStringLiteral("/"));
        // Listing links are relative, so the folder URL must end in a slash. Without it a browser
        // at /films/old would resolve "a.mp4" to /films/a.mp4.
        if (!subPath.endsWith(QLatin1Char('/'))) {
            HttpResponse r = HttpResponse::text(301, "Moved Permanently");
            r.setHeader("Location", QUrl::toPercentEncoding(urlPath, "/"));
            return r;
        }
        HttpResponse r = listing(canonical, urlPath);
        r.headOnly = req.method == "HEAD";
        return r;
    }

    const qint64 size = info.size();
    // Modification time and size, both in hex, form the tag, so it can be built without reading
    // the file.
    const QByteArray etag = '"' + QByteArray::number(info.lastModified().toSecsSinceEpoch(), 16) + '-'
        + QByteArray::number(size, 16) + '"';
    HttpResponse r;
    r.filePath = canonical;
    r.setHeader("Content-Type", contentType(info.fileName()));
    r.setHeader("Accept-Ranges", "bytes");
    r.setHeader("Last-Modified", httpDate(info.lastModified()));
    r.setHeader("ETag", etag);
    r.headOnly = req.method == "HEAD";
    r.fileOffset = 0;
    r.fileLength = size;
    // Hands over the shared value, not its current number, which is how a later setThrottle()
    // reaches transfers already running.
    r.bytesPerSecond = m_throttle;

    QByteArray range = req.header("range").trimmed();
    const QByteArray ifRange = req.header("if-range");
    // The client's partial copy belongs to another version of the file. Dropping the range sends
    // the whole file, so pieces of two versions are not joined.
    if (!ifRange.isEmpty() && ifRange != etag && ifRange != httpDate(info.lastModified()))
        range.clear();
    if (range.isEmpty())
        return r;
    if (!range.startsWith("bytes=") || range.contains(','))
        return r;   // unknown units or several ranges: the whole file
    const QByteArray rangeValue = range.mid(6).trimmed();
    const qsizetype dash = rangeValue.indexOf('-');
    if (dash < 0)
        return r;
    const QByteArray a = rangeValue.left(dash).trimmed();
    const QByteArray b = rangeValue.mid(dash + 1).trimmed();
    bool okA = true, okB = true;
    qint64 first = 0, last = size - 1;
    // A suffix range counts from the end: "bytes=-500" on a 2000-byte file gives first 1500 and
    // last 1999. A suffix longer than the file starts at 0.
    if (a.isEmpty()) {
        const qint64 suffix = b.toLongLong(&okB);
        if (!okB || suffix < 0)
            return r;
        if (suffix == 0 || size == 0) {
            first = size;   // unsatisfiable
        } else {
            first = qMax<qint64>(0, size - suffix);
        }
    } else {
        first = a.toLongLong(&okA);
        // An end past the file is clipped, so "bytes=0-9999" on 2000 bytes ends at 1999. With no
        // end given, last keeps its initial value, the final byte.
        if (!b.isEmpty())
            last = qMin(b.toLongLong(&okB), size - 1);
        // The end is compared before clipping. For "bytes=5000-6000" on 2000 bytes the clipped
        // end, 1999, would look reversed and the header would be ignored instead of answered with
        // 416.
        if (!okA || !okB || first < 0 || (!b.isEmpty() && b.toLongLong() < first))
            return r;   // syntactically invalid: ignore the header
    }
    if (first >= size) {
        HttpResponse u = HttpResponse::text(416, "Range Not Satisfiable");
        u.setHeader("Content-Range", "bytes */" + QByteArray::number(size));
        return u;
    }
    r.status = 206;
    r.fileOffset = first;
    // Both ends are inclusive: 0 to 99 is 100 bytes.
    r.fileLength = last - first + 1;
    r.setHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                + QByteArray::number(size));
    return r;
}

// Builds the page from unescaped names and escapes them only on insertion, so column widths count
// visible characters.
HttpResponse MediaHost::listing(const QString &dir, const QString &urlPath) const
{
    const QString title = QStringLiteral("Index of ") + htmlEscape(urlPath);
    QString html = QStringLiteral("<html>\r\n<head><title>%1</title></head>\r\n<body>\r\n<h1>%1</h1><hr><pre>"
                                  "<a href=\"../\">../</a>\r\n")
                       .arg(title);
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                          QDir::DirsFirst | QDir::Name);
    for (const QFileInfo &e : entries) {
        QString name = e.fileName() + (e.isDir() ? QStringLiteral("/") : QString());
        // The slash is added after encoding, which would otherwise turn it into %2F.
        const QString href = QString::fromLatin1(QUrl::toPercentEncoding(e.fileName()))
            + (e.isDir() ? QStringLiteral("/") : QString());
        QString shown = name.size() > 50 ? name.left(47) + QStringLiteral("..>") : name;
        const QString date = QLocale::c().toString(e.lastModified().toUTC(), QStringLiteral("dd-MMM-yyyy hh:mm"));
        const QString size = e.isDir() ? QStringLiteral("-") : QString::number(e.size());
        // Both values go into a single arg() call. Chained calls would scan the inserted href
        // again and could take an encoded comma, %2C, for the %2 marker.
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(htmlEscape(href), htmlEscape(shown));
        // Shortened names are 47 characters plus "..>", so shown is at most 50 long and at least
        // one space precedes the date.
        html += QString(qMax(1, 51 - static_cast<int>(shown.size())), QLatin1Char(' '));
        html += date + QString(qMax(1, 20 - static_cast<int>(size.size())), QLatin1Char(' ')) + size + QStringLiteral("\r\n");
    }
    html += QStringLiteral("</pre><hr></body>\r\n</html>\r\n");
    return HttpResponse::text(200, html.toUtf8(), "text/html; charset=utf-8");
}

} // namespace navri::dev
