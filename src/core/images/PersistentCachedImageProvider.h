#pragma once

#include <QAtomicInt>
#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>

#include "core/utils/ImageUtils.h"

// The disk-cached network picture behind every poster and hero slide ("image://cached/<id>", the
// id being the picture address in URL-safe Base64; ImageUtils::cachedSource makes it).
//
// A request is answered, in this order, from the decoded copies kept in memory, from the copy on
// disk (the documents folder's "navri_image_cache"), or from the network; the downloaded picture
// is written to disk at most 1600 × 2400 pixels. Downloads run on the UI thread's network manager
// (identical downloads in flight are merged); reading, decoding and scaling run on a thread pool,
// so the window never waits for a picture.
class PersistentCachedImageProvider : public QQuickAsyncImageProvider
{
public:
    PersistentCachedImageProvider();
    ~PersistentCachedImageProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    static QString providerId() { return ImageUtils::cachedProviderId(); }
    static QString encodeId(const QString &url);
    static QString decodeId(const QString &id);

    static constexpr int kMaxDiskWidth = 1600;
    static constexpr int kMaxDiskHeight = 2400;
    // A picture larger than 1600 × 2400 scaled down (aspect kept) for the disk copy.
    static QImage capForDisk(const QImage &image);
    // The size a picture of `source` size is decoded at to cover `requested` (never enlarged).
    static QSize decodeSize(const QSize &source, const QSize &requested);

    static QString cacheDir();
    static QString diskPath(const QString &url);

    // A picture's download ends failed after this long without data (30 s; tests shorten it).
    static void setTimeoutMs(int ms);

    // Counters for tests and benchmarks.
    static int networkFetches();
    static int diskDecodes();
    static void clearMemoryCache();
    static void resetCounters();
};
