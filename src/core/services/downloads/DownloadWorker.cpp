/*
 * Carries each download over the network and into its open file, on the worker's thread. start()
 * registers a transfer and send() issues its request; the reply's signals then lead through
 * onHeaders(), which judges the answer, onData(), which writes it, and onFinished(), which either
 * sends the next request of a redirect or closes the file and reports the end. The handlers pass
 * their verdicts to each other through the shared Transfer. The Control block is shared with the
 * other thread, so its file and flags are used here under its mutex.
 */
#include "DownloadWorker.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStorageInfo>

#include "core/services/downloads/DownloaderService.h"
#include "core/utils/Literals.h"

namespace {
using Literals::s;

// Writes `data` in slices, each under the transfer's lock; false when the transfer was stopped
// meanwhile (`*stopped` set) or a write fell short.
bool writeSliced(DownloadWorker::Control &control, const QByteArray &data, bool *stopped)
{
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const qint64 n = qMin(left, DownloadTasks::kWriteSliceBytes);
        // The lock is taken anew for each slice and `stopped` read again, because stop() may have
        // closed the file in between; writing to it then would look like a full disk.
        QMutexLocker lock(&control.mutex);
        if (control.stopped) {
            *stopped = true;
            return false;
        }
        if (control.file->write(p, n) != n)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// "bytes */1234" of a 416 answer: the size of the file on the server, else -1.
qint64 unsatisfiedRangeSize(const QByteArray &contentRange)
{
    const QByteArray v = contentRange.trimmed();
    if (!v.startsWith("bytes */"))
        return -1;
    bool ok = false;
    const qint64 size = v.mid(8).trimmed().toLongLong(&ok);
    return ok ? size : -1;
}
} // namespace

DownloadWorker::DownloadWorker(QObject *parent) : QObject(parent) {}

DownloadWorker::~DownloadWorker()
{
    // Quitting: the window's thread stopped every transfer; the replies go with the manager.
    for (const auto &t : std::as_const(m_transfers))
        if (t->reply)
            t->reply->disconnect(this);
    m_transfers.clear();
}

QNetworkAccessManager *DownloadWorker::nam()
{
    // Made on first use, so it belongs to this object's (the worker's) thread.
    if (!m_nam)
        m_nam = new QNetworkAccessManager(this);
    return m_nam;
}

// The lock makes this and the end in onFinished() exclude each other: whichever comes first
// decides. A second call finds the file closed and returns true again.
bool DownloadWorker::stop(Control &control)
{
    QMutexLocker lock(&control.mutex);
    if (control.done)
        return false;
    control.stopped = true;
    if (control.file && control.file->isOpen()) {
        control.file->flush();
        control.file->close();
    }
    return true;
}

void DownloadWorker::start(const Job &job)
{
    {
        QMutexLocker lock(&job.control->mutex);
        if (job.control->stopped)
            return; // paused or cancelled before the request was made
    }
    auto t = std::make_shared<Transfer>();
    t->job = job;
    t->sinceEmit.start();
    // A newer run replaces an older entry of the same task. The older transfer lives on in its
    // reply's lambdas, which is why onFinished() compares pointers before it removes an entry.
    m_transfers.insert(job.taskId, t);
    send(t);
}

void DownloadWorker::send(const std::shared_ptr<Transfer> &t)
{
    QNetworkRequest request = t->job.request;
    // Redirects are followed by hand (onHeaders, onFinished), so the credentials can be dropped.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = nam()->get(request);
    // Limits what a reply holds in memory: when the disk is slower than the network, the download
    // waits instead of growing.
    reply->setReadBufferSize(DownloadTasks::kReadBufferBytes);
    t->reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, t] { onHeaders(t); });
    connect(reply, &QNetworkReply::readyRead, this, [this, t] { onData(t); });
    connect(reply, &QNetworkReply::finished, this, [this, t] { onFinished(t); });
}

bool DownloadWorker::keepsCredentials(const QUrl &from, const QUrl &to, const QString &mediaHost)
{
    const bool downgrade = from.scheme().compare(s("https"), Qt::CaseInsensitive) == 0
                           && to.scheme().compare(s("https"), Qt::CaseInsensitive) != 0;
    return !downgrade && DownloaderService::isExactMediaHost(to, mediaHost);
}

void DownloadWorker::abort(const QString &taskId, quint64 run)
{
    // An abort queued for an earlier run must not hit the transfer of a task resumed since.
    const auto t = m_transfers.value(taskId);
    if (t && t->job.run == run && t->reply)
        t->reply->abort(); // finished follows at once; the stopped transfer reports nothing
}

void DownloadWorker::onHeaders(const std::shared_ptr<Transfer> &t)
{
    QNetworkReply *r = t->reply;
    if (!r)
        return;
    const int code = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) {
        // Location may be relative: "/b/film.mp4" is resolved against the address that answered
        // and keeps its host.
        const QUrl target = r->url().resolved(QUrl::fromEncoded(r->rawHeader("Location").trimmed()));
        const QString scheme = target.scheme().toLower();
        // `redirects` grows in onFinished(), so with a limit of 10 the eleventh redirect answer
        // fails.
        if (t->redirects >= kMaxRedirects)
            t->failure = s("Too many redirects");
        else if (!target.isValid() || target.host().isEmpty()
                 || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            t->failure = s("Redirected to an address that cannot be downloaded");
        else
            t->redirectTo = target; // followed once this answer has ended (onFinished)
        // abort() brings on onFinished(), so the verdict has to be in the transfer before this
        // call; the same holds for the aborts below.
        r->abort();
        return;
    }
    if (code == 416 && t->job.offset > 0 && unsatisfiedRangeSize(r->rawHeader("Content-Range")) == t->job.offset) {
        // Asked for the rest of a file that was already whole (stopped between its last byte and
        // its rename): nothing is missing.
        t->alreadyComplete = true;
        t->total = t->job.offset;
        r->abort();
        return;
    }
    if (code >= 300 || code == 0) {
        t->failure = s("HTTP error %1").arg(code);
        r->abort();
        return;
    }
    if (code == 200 && t->job.offset > 0) {
        // The server ignored the range or the file changed: start over.
        QMutexLocker lock(&t->job.control->mutex);
        if (t->job.control->stopped)
            return;
        t->job.control->file->resize(0);
        t->job.control->file->seek(0);
        t->job.offset = 0;
    }
    const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // Content-Length covers this answer only: 400 bytes on disk and 600 to come make 1000. Without
    // the header the total is 0, unknown.
    t->total = length > 0 ? t->job.offset + length : 0;
    QString validator = QString::fromUtf8(r->rawHeader("ETag"));
    if (validator.isEmpty())
        validator = QString::fromUtf8(r->rawHeader("Last-Modified"));
    emit headersReceived(t->job.taskId, t->job.run, t->total, validator);
    if (length > 0) {
        // Only the bytes still to come need space. A negative answer means the free space is
        // unknown, and the check is skipped.
        const qint64 available = QStorageInfo(t->job.directory).bytesAvailable();
        if (available >= 0 && length > available) {
            t->failure = DownloaderService::notEnoughSpaceMessage(length, available);
            r->abort();
        }
    }
}

void DownloadWorker::onData(const std::shared_ptr<Transfer> &t)
{
    QNetworkReply *r = t->reply;
    // The body of a redirect or an error answer must not end up in the file.
    if (!r || !t->failure.isEmpty() || t->alreadyComplete || !t->redirectTo.isEmpty())
        return;
    const QByteArray chunk = r->readAll();
    bool stopped = false;
    if (!writeSliced(*t->job.control, chunk, &stopped)) {
        if (stopped)
            return; // the window's thread stopped it and asks for the abort
        t->failure = s("Cannot write the file (disk full?)");
        r->abort();
        return;
    }
    t->received += chunk.size();
    if (t->sinceEmit.elapsed() >= DownloadTasks::kProgressIntervalMs) {
        t->sinceEmit.restart();
        {
            QMutexLocker lock(&t->job.control->mutex);
            if (t->job.control->stopped)
                return;
            t->job.control->file->flush();
        }
        emit progressed(t->job.taskId, t->job.run, t->job.offset + t->received, t->total);
    }
}

void DownloadWorker::onFinished(const std::shared_ptr<Transfer> &t)
{
    QNetworkReply *reply = t->reply;
    if (reply)
        reply->deleteLater();
    Control &control = *t->job.control;
    if (!t->redirectTo.isEmpty() && t->failure.isEmpty()) {
        {
            QMutexLocker lock(&control.mutex);
            if (control.stopped) {
                if (m_transfers.value(t->job.taskId) == t)
                    m_transfers.remove(t->job.taskId);
                return;
            }
        }
        const QUrl from = t->job.request.url();
        // Range and If-Range stay on the request, so the next address is asked for the same part.
        t->job.request.setUrl(t->redirectTo);
        if (!t->job.request.rawHeader("Authorization").isEmpty()
            && !keepsCredentials(from, t->redirectTo, t->job.mediaHost))
            t->job.request.setRawHeader("Authorization", QByteArray());
        // Left set, it would make onData() drop the next answer's bytes and onFinished() take its
        // end for another redirect.
        t->redirectTo.clear();
        ++t->redirects;
        send(t);
        return;
    }
    if (m_transfers.value(t->job.taskId) == t)
        m_transfers.remove(t->job.taskId);
    qint64 bytes = 0;
    {
        QMutexLocker lock(&control.mutex);
        if (control.stopped)
            return; // paused, cancelled or quitting: the window's thread already reported it
        // Bytes may still wait in the reply. They are written directly, since writeSliced() would
        // lock the same mutex again and hang.
        if (reply && reply->bytesAvailable() > 0 && t->failure.isEmpty() && !t->alreadyComplete
            && reply->error() == QNetworkReply::NoError) {
            const QByteArray rest = reply->readAll();
            if (control.file->write(rest) != rest.size())
                t->failure = s("Cannot write the file (disk full?)");
        }
        bytes = control.file->size();
        control.file->close();
        control.done = true;
    }
    // Our own reason goes first: after abort() the reply's error only says that the operation was
    // cancelled.
    QString failure = t->failure;
    if (failure.isEmpty() && !t->alreadyComplete && reply && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    // With 980 bytes on disk of 1000 expected the download failed; an unknown total of 0 cannot be
    // checked.
    if (failure.isEmpty() && t->total > 0 && bytes != t->total)
        failure = s("Download incomplete (%1 of %2 bytes)").arg(bytes).arg(t->total);
    emit finished(t->job.taskId, t->job.run, failure, bytes);
}
