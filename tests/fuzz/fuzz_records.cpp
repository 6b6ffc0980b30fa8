// Records the app keeps in its preferences (continue watching, notifications, download progress
// and state) and the update document it fetches. The first byte picks the reader; the rest is the
// stored text. What a reader accepts, the app writes back and must read again unchanged.

#include "FuzzSupport.h"

#include "core/AppException.h"
#include "core/services/downloads/ActiveDownloadManager.h"
#include "core/services/downloads/DownloadManager.h"
#include "core/services/updates/AppUpdateService.h"
#include "models/ContinueWatchingItem.h"
#include "models/NotificationModel.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString text(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Reads `stored`, writes it, reads and writes again: the two written forms are equal.
template<typename Read, typename Write>
void checkRoundTrip(const QJsonObject &stored, Read read, Write write, const char *what)
{
    QJsonObject first;
    try {
        first = write(read(stored));
    } catch (const AppException &) {
        return; // a damaged record is skipped by its reader
    }
    QJsonObject second;
    try {
        second = write(read(first));
    } catch (const AppException &e) {
        fuzz::fail(what, QStringLiteral("the written record does not read back: %1\n%2").arg(e.message(), text(first)));
    }
    FUZZ_CHECK(first == second, QStringLiteral("%1 changed on a round trip:\n%2\n%3").arg(QLatin1String(what), text(first), text(second)));
}

std::optional<QJsonObject> object(const QByteArray &bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray body = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0: { // the continue-watching list: one array, one object per title
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        for (const QJsonValue &v : doc.array()) {
            if (!v.isObject())
                continue;
            checkRoundTrip(v.toObject(), &ContinueWatchingItem::fromJson,
                           [](const ContinueWatchingItem &item) {
                               item.toVariantMap(); // what the views draw
                               return item.toJson();
                           }, "continue-watching item");
        }
        break;
    }
    case 1: // one notification per stored text
        if (const auto o = object(body)) {
            checkRoundTrip(*o, &NotificationModel::fromJson, [](const NotificationModel &n) {
                n.toVariant();
                return n.toJson();
            }, "notification");
        }
        break;
    case 2: // one download progress record per stored text
        if (const auto o = object(body)) {
            checkRoundTrip(*o, &DownloadProgress::fromJson, [](const DownloadProgress &p) {
                p.toView();
                p.estimatedTimeRemainingMs(0);
                return p.toJson();
            }, "download progress");
        }
        break;
    case 3: // the saved state of the active downloads: id -> record
        if (const auto o = object(body)) {
            for (const QJsonValue &v : *o) {
                if (!v.isObject())
                    continue;
                checkRoundTrip(v.toObject(), &ActiveDownload::fromJson, [](const ActiveDownload &d) {
                    d.toView();
                    return d.toJson(QStringLiteral("2026-01-02T03:04:05.678"));
                }, "active download");
            }
        }
        break;
    case 4: // the update document
        if (const auto doc = AppUpdateService::VersionInfo::readDocument(body)) {
            try {
                AppUpdateService::VersionInfo::fromJson(*doc, QStringLiteral("https://example.test/download"));
            } catch (const AppException &) {
            }
        }
        break;
    }
    return 0;
}
