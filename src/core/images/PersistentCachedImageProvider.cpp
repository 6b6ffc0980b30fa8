/*
 * Answers picture requests without blocking the caller. Each request gets a response object that
 * queues its own start, looks in the memory cache, then passes disk work to a thread pool. When
 * the disk has no usable copy, a fetcher on the application's thread downloads the picture, a pool
 * thread stores it, and the waiting responses decode it from the stored file, not from the
 * downloaded bytes. Background work reaches a response only through a mutex-guarded link, so a
 * response may be deleted while its work is still running.
 */
#include "PersistentCachedImageProvider.h"

#include "core/platform/Folders.h"
#include "core/platform/ReplyLimit.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRunnable>
#include <QSaveFile>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace {

// Atomic because the download and decode threads raise these counters while other threads read
// them. Relaxed order is enough, as no other data depends on their values.
QAtomicInt g_networkFetches;
QAtomicInt g_timeoutMs(30000);
QAtomicInt g_diskDecodes;

// Decoded copies kept in memory (by address and requested size), so a row scrolled back shows its
// pictures at once. Bounded by bytes.
struct MemoryCache
{
    QMutex mutex;
    // The cost unit is bytes. A 1600 × 2400 picture at 4 bytes per pixel costs 15,360,000, so six
    // of them fit and a seventh pushes out the least recently used.
    QCache<QString, QImage> images{96 * 1024 * 1024};

    std::optional<QImage> get(const QString &key)
    {
        // Reading needs the lock as well, because object() also marks the entry as recently used.
        // The returned QImage shares the pixels and stays valid after the entry is evicted.
        QMutexLocker lock(&mutex);
        if (QImage *image = images.object(key))
            return *image;
        return std::nullopt;
    }
    void put(const QString &key, const QImage &image)
    {
        QMutexLocker lock(&mutex);
        // The cache owns the new copy and may delete it at once if it exceeds the whole budget, so
        // the pointer is not kept.
        images.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        images.clear();
    }
};

MemoryCache &memoryCache()
{
    static MemoryCache cache;
    return cache;
}

QThreadPool *decodePool()
{
    // Never deleted, so no destructor waits for running decodes at exit. At least two threads, so
    // one slow picture does not hold up the rest.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
        return p;
    }();
    return pool;
}

// Downloads on the UI thread, merging identical addresses in flight.
class ImageFetcher : public QObject
{
public:
    using Done = std::function<void(bool ok, const QString &error)>;

    static ImageFetcher *instance()
    {
        // The first call may come from a pool thread. Moving the object to the application's
        // thread makes the queued calls in fetch() run there.
        static ImageFetcher *fetcher = [] {
            auto *f = new ImageFetcher();
            if (QCoreApplication::instance())
                f->moveToThread(QCoreApplication::instance()->thread());
            return f;
        }();
        return fetcher;
    }

    // Called on any thread: the download starts on the UI thread; `done` runs on a pool thread
    // after the disk copy was written (or on failure).
    void fetch(const QString &url, Done done)
    {
        // Queued even when the caller is already on the UI thread. `m_pending` is therefore
        // touched on the fetcher's thread alone and needs no lock.
        QMetaObject::invokeMethod(this, [this, url, done = std::move(done)]() mutable {
            auto &waiters = m_pending[url];
            waiters.append(std::move(done));
            // Only the first waiter starts a download: three requests for one address make the
            // list 1, 2, then 3 long, with one start.
            if (waiters.size() == 1)
                start(url);
        }, Qt::QueuedConnection);
    }

private:
    void start(const QString &url)
    {
        // Created here and not in the constructor, because the manager must be made on the thread
        // that uses it.
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        g_networkFetches.fetchAndAddRelaxed(1);
        QNetworkRequest request{QUrl(url)};
        request.setTransferTimeout(g_timeoutMs.loadRelaxed());
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
        QNetworkReply *reply = m_network->get(request);
        ReplyLimit::watch(reply, ReplyLimit::kPictureBytes);
        connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
            reply->deleteLater();
            // Removing the address lets a later request start a fresh download, also after a
            // failure.
            const QList<Done> waiters = m_pending.take(url);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Status is 0 when the reply carries no HTTP status; then the size limit and the
            // reply's own error decide.
            if (ReplyLimit::exceeded(reply) || reply->error() != QNetworkReply::NoError || (status != 0 && status >= 400)) {
                const QString error = ReplyLimit::exceeded(reply)
                                          ? ReplyLimit::tooLargeMessage(ReplyLimit::kPictureBytes, QStringLiteral("picture"))
                                          : reply->errorString();
                // Failures are answered right here on the fetcher's thread, without a trip through
                // the pool, so a waiter must cope with either thread.
                for (const Done &d : waiters)
                    d(false, error);
                return;
            }
            const QByteArray bytes = ReplyLimit::body(reply);
            decodePool()->start([bytes, url, waiters] {
                // An empty text means the copy was stored; anything else is the error given to the
                // waiters.
                const QString error = storeOnDisk(url, bytes);
                for (const Done &d : waiters)
                    d(error.isEmpty(), error);
            });
        });
    }

    // Writes the picture to disk, scaled down to 1600 × 2400 when it is larger.
    static QString storeOnDisk(const QString &url, const QByteArray &bytes)
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Asks for the size without decoding the pixels. It may be invalid for formats that do not
        // tell it, and such pictures take the decoding branch below.
        const QSize size = reader.size();
        if (!reader.canRead())
            return QStringLiteral("Unsupported picture");
        QDir().mkpath(PersistentCachedImageProvider::cacheDir());
        // Writes go to a temporary file that replaces the target only on commit. Another thread
        // never reads a half-written picture, and an early return leaves an older copy in place.
        QSaveFile file(PersistentCachedImageProvider::diskPath(url));
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        if (size.isValid() && size.width() <= PersistentCachedImageProvider::kMaxDiskWidth
            && size.height() <= PersistentCachedImageProvider::kMaxDiskHeight) {
            // A picture within the limits keeps its original bytes, which avoids a decode and a
            // second lossy compression.
            file.write(bytes);
        } else {
            // A failed read gives a null image, which capForDisk returns unchanged, so the check
            // below catches it.
            const QImage image = PersistentCachedImageProvider::capForDisk(reader.read());
            if (image.isNull())
                return QStringLiteral("Unsupported picture");
            // JPEG has no alpha channel, so pictures with transparency are stored as PNG.
            image.save(&file, image.hasAlphaChannel() ? "PNG" : "JPG", 90);
        }
        // An earlier write error also surfaces here, since QSaveFile remembers it and refuses to
        // commit.
        if (!file.commit())
            return file.errorString();
        return {};
    }

    QNetworkAccessManager *m_network = nullptr;
    QHash<QString, QList<Done>> m_pending;
};

// The link between a response and the threads that answer it: a response that is cancelled and
// deleted unhooks itself, so a late answer goes nowhere.
struct ResponseLink
{
    // Guards `response`. Pending tasks share ownership of the link, so it outlives the response it
    // points to.
    QMutex mutex;
    class CachedImageResponse *response = nullptr;
};

class CachedImageResponse : public QQuickImageResponse
{
public:
    CachedImageResponse(const QString &url, const QSize &requested)
        : m_link(std::make_shared<ResponseLink>()), m_url(url), m_requested(requested)
    {
        // Set before the queued start, so begin() finds a working link. Qt drops the queued call
        // if the response is deleted first.
        m_link->response = this;
        // Begin once the loader has connected to `finished`.
        QMetaObject::invokeMethod(this, [this] { begin(); }, Qt::QueuedConnection);
    }
    ~CachedImageResponse() override
    {
        // Waits for a delivery in progress, which holds the same lock; later ones find null.
        QMutexLocker lock(&m_link->mutex);
        m_link->response = nullptr;
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    // Qt Quick takes an empty text as success, which is why good deliveries pass an empty error.
    QString errorString() const override { return m_error; }

private:
    static void deliver(const std::shared_ptr<ResponseLink> &link, const QImage &image, const QString &error)
    {
        // Held through the signal so the response cannot be destroyed halfway. A directly
        // connected slot must not delete the response, because the destructor takes this same
        // mutex.
        QMutexLocker lock(&link->mutex);
        if (CachedImageResponse *r = link->response) {
            if (r->m_done)
                return;
            r->m_done = true;
            r->m_image = image;
            r->m_error = error;
            emit r->finished();
        }
    }

    QString memoryKey() const
    {
        // The size is part of the key because decoded pixels differ by size: "address|300x450" and
        // "address|300x0" are separate entries.
        return m_url + QLatin1Char('|') + QString::number(m_requested.width()) + QLatin1Char('x')
               + QString::number(m_requested.height());
    }

    void begin()
    {
        const QString scheme = QUrl(m_url).scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            deliver(m_link, {}, QStringLiteral("Unsupported picture address"));
            return;
        }
        if (auto image = memoryCache().get(memoryKey())) {
            deliver(m_link, *image, {});
            return;
        }
        // Copies for the tasks, which must not capture `this`: the response may be gone when they
        // run.
        auto link = m_link;
        const QString url = m_url;
        const QSize requested = m_requested;
        const QString key = memoryKey();
        decodePool()->start([link, url, requested, key] {
            // A request cancelled while queued, as in fast scrolling, ends here without a decode.
            if (!isLinked(link))
                return;
            if (QFile::exists(PersistentCachedImageProvider::diskPath(url))) {
                QImage image = decodeFromDisk(url, requested);
                if (!image.isNull()) {
                    memoryCache().put(key, image);
                    deliver(link, image, {});
                    return;
                }
                // Removing it and falling through to the fetch replaces the bad file with a new
                // download.
                QFile::remove(PersistentCachedImageProvider::diskPath(url)); // unreadable copy
            }
            ImageFetcher::instance()->fetch(url, [link, url, requested, key](bool ok, const QString &error) {
                if (!ok) {
                    deliver(link, {}, error);
                    return;
                }
                // The download was still stored for later requests; only this response's decode is
                // skipped.
                if (!isLinked(link))
                    return;
                QImage image = decodeFromDisk(url, requested);
                if (image.isNull()) {
                    deliver(link, {}, QStringLiteral("Unsupported picture"));
                    return;
                }
                memoryCache().put(key, image);
                deliver(link, image, {});
            });
        });
    }

    static bool isLinked(const std::shared_ptr<ResponseLink> &link)
    {
        QMutexLocker lock(&link->mutex);
        return link->response != nullptr;
    }

    static QImage decodeFromDisk(const QString &url, const QSize &requested)
    {
        g_diskDecodes.fetchAndAddRelaxed(1);
        QImageReader reader(PersistentCachedImageProvider::diskPath(url));
        reader.setAutoTransform(true);
        const QSize target = PersistentCachedImageProvider::decodeSize(reader.size(), requested);
        // Scaling is requested before reading, so formats that support it can decode fewer pixels.
        if (target.isValid() && target != reader.size())
            reader.setScaledSize(target);
        return reader.read();
    }

    std::shared_ptr<ResponseLink> m_link;
    QString m_url;
    QSize m_requested;
    QImage m_image;
    QString m_error;
    bool m_done = false;
};

} // namespace

PersistentCachedImageProvider::PersistentCachedImageProvider() = default;
PersistentCachedImageProvider::~PersistentCachedImageProvider() = default;

QQuickImageResponse *PersistentCachedImageProvider::requestImageResponse(const QString &id,
                                                                         const QSize &requestedSize)
{
    return new CachedImageResponse(decodeId(id), requestedSize);
}

QString PersistentCachedImageProvider::encodeId(const QString &url)
{
    return ImageUtils::encodeCachedId(url);
}

QString PersistentCachedImageProvider::decodeId(const QString &id)
{
    return ImageUtils::decodeCachedId(id);
}

QImage PersistentCachedImageProvider::capForDisk(const QImage &image)
{
    // Larger pictures fit inside the box: 3200 × 2400 becomes 1600 × 1200.
    if (image.width() <= kMaxDiskWidth && image.height() <= kMaxDiskHeight)
        return image;
    return image.scaled(kMaxDiskWidth, kMaxDiskHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QSize PersistentCachedImageProvider::decodeSize(const QSize &source, const QSize &requested)
{
    // An invalid result tells decodeFromDisk to read without scaling.
    if (!source.isValid() || source.isEmpty())
        return {};
    const int rw = requested.width() > 0 ? requested.width() : 0;
    const int rh = requested.height() > 0 ? requested.height() : 0;
    if (rw == 0 && rh == 0)
        return source;
    const double sx = rw ? double(rw) / source.width() : 0;
    const double sy = rh ? double(rh) / source.height() : 0;
    // A side not asked for counts as 0 and drops out. From 1000 × 1500, a request of 200 × 0 gives
    // 200 × 300, and 400 × 400 gives 400 × 600.
    const double scale = qMax(sx, sy); // cover the requested box
    if (scale >= 1.0)
        return source; // never enlarged
    // Very flat pictures keep at least one pixel: 3000 × 2 at width 100 would otherwise round to
    // height 0.
    return QSize(qMax(1, qRound(source.width() * scale)), qMax(1, qRound(source.height() * scale)));
}

QString PersistentCachedImageProvider::cacheDir()
{
    return Folders::documentsDir() + QStringLiteral("/navri_image_cache");
}

QString PersistentCachedImageProvider::diskPath(const QString &url)
{
    // The hash gives any address a short, valid file name. Changing this scheme would orphan the
    // copies already stored.
    return cacheDir() + QLatin1Char('/')
           + QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex())
           + QStringLiteral(".img");
}

int PersistentCachedImageProvider::networkFetches() { return g_networkFetches.loadRelaxed(); }

// Read when a download starts, so those already running keep their old limit.
void PersistentCachedImageProvider::setTimeoutMs(int ms) { g_timeoutMs.storeRelaxed(ms); }
int PersistentCachedImageProvider::diskDecodes() { return g_diskDecodes.loadRelaxed(); }
void PersistentCachedImageProvider::clearMemoryCache() { memoryCache().clear(); }
void PersistentCachedImageProvider::resetCounters()
{
    // Cached pictures stay; a test counting decodes also needs clearMemoryCache(), since memory
    // hits add nothing.
    g_networkFetches.storeRelaxed(0);
    g_diskDecodes.storeRelaxed(0);
}
