/*
 * Formats watched time, progress and thumbnail addresses, and keeps the item list behind the
 * continue-watching views. Lists arrive by two paths, a finished load() or an announcement from
 * ContinueWatchingService, and both end in setItems(), which emits changed(). A generation counter
 * shared by the two paths decides which result is still current. A separate connectivity signal
 * renews only the refresh key and leaves the items alone.
 */
#include "widgets/ContinueWatchingHelper.h"

#include "core/utils/ImageUtils.h"
#include "core/AppException.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/watching/ContinueWatchingService.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"
#include "core/utils/LogCategories.h"

#include <QDebug>
#include <cmath>

QString ContinueWatchingHelper::watchedTextFor(qint64 seconds)
{
    // A negative time counts as zero. 3725 seconds gives 1 hour and 2 minutes; the 5 seconds left
    // over are dropped, not rounded.
    const qint64 s = qMax<qint64>(0, seconds);
    const qint64 hours = s / 3600;
    const qint64 minutes = (s % 3600) / 60;
    if (hours > 0)
        return QStringLiteral("%1h %2m watched").arg(hours).arg(minutes);
    return QStringLiteral("%1m watched").arg(minutes);
}

QString ContinueWatchingHelper::progressTextFor(double progress)
{
    // NaN and both infinities become 0 before clamping, so an infinite progress reads "0%", not
    // "100%". A finite 1.7 is clamped to "100%", and 0.426 rounds to "43%".
    const double clamped = std::isfinite(progress) ? qBound(0.0, progress, 1.0) : 0.0;
    return QStringLiteral("%1% watched").arg(qRound(clamped * 100));
}

QString ContinueWatchingHelper::gridThumbnailUrlFor(const QVariant &thumbnailUrl)
{
    if (!thumbnailUrl.isValid() || thumbnailUrl.isNull() || thumbnailUrl.metaType().id() == QMetaType::Nullptr)
        return {};
    const QString value = thumbnailUrl.toString();
    if (value.isEmpty())
        return {};
    return ImageUtils::completeUrl(value, QStringLiteral("w500"));
}

// ---------------------------------------------------------------------------------------------

ContinueWatchingListController::ContinueWatchingListController(int limit, bool followStore, QObject *parent)
    : QObject(parent), m_limit(limit), m_refreshKey(QString::number(Clock::nowMs()))
{
    if (followStore) {
        connect(ContinueWatchingService::instance(), &ContinueWatchingService::continueWatchingStream, this,
                [this](const QList<ContinueWatchingItem> &items) {
                    ++m_generation; // an announced list is newer than a load still running
                    m_loading = false;
                    setItems(items);
                });
    }
    connect(ConnectivityService::instance(), &ConnectivityService::statusChanged, this,
            [this](ConnectivityService::ConnectivityStatus status) {
                if (status != ConnectivityService::ConnectivityStatus::connected)
                    return;
                m_refreshKey = QString::number(Clock::nowMs());
                emit refreshKeyChanged();
            });
    Coro::detach(load(), "continue watching load");
}

void ContinueWatchingListController::setItems(const QList<ContinueWatchingItem> &items)
{
    // A limit of 0 gives an empty list; only a negative one means no limit. The maps are rebuilt
    // from the cut list before the signal, so row i of both lists is the same item.
    m_items = m_limit >= 0 ? items.mid(0, m_limit) : items;
    m_maps.clear();
    m_maps.reserve(m_items.size());
    for (const ContinueWatchingItem &item : std::as_const(m_items))
        m_maps.append(item.toVariantMap());
    emit changed();
}

std::optional<ContinueWatchingItem> ContinueWatchingListController::itemAt(int index) const
{
    if (index < 0 || index >= m_items.size())
        return std::nullopt;
    return m_items.at(index);
}

QCoro::Task<> ContinueWatchingListController::load()
{
    // The controller may be destroyed while the load waits, so no member may be touched after
    // co_await until this pointer has been checked.
    QPointer<ContinueWatchingListController> self(this);
    // If load 1 is still waiting when reload() starts load 2, load 1 finds 1 != 2 on its return
    // and leaves both the items and the loading flag to load 2.
    const int generation = ++m_generation;
    if (!m_loading) {
        m_loading = true;
        emit changed();
    }
    QList<ContinueWatchingItem> items;
    try {
        auto *store = ContinueWatchingService::instance();
        // The limit alone picks the store call: any controller with a limit of 10 gets the home
        // screen items, whether or not it follows the store.
        items = m_limit == ContinueWatchingHelper::homeRowLimit ? co_await store->getHomeScreenItems()
                                                                : co_await store->getContinueWatchingItems();
    } catch (...) {
        qCWarning(lcWatch).noquote() << "Error loading continue watching items:" << errorText(std::current_exception());
    }
    if (!self || generation != m_generation)
        co_return;
    // Cleared before setItems() so that its single changed() announces the flag and the items
    // together. After a failed load items is empty, and the shown list becomes empty too.
    m_loading = false;
    setItems(items);
}

void ContinueWatchingListController::reload()
{
    Coro::detach(load(), "continue watching reload");
}

void ContinueWatchingListController::play(int index, bool startOver)
{
    const auto item = itemAt(index);
    if (!item)
        return;
    try {
        Coro::detach(ContinueWatchingService::instance()->playWithResume(*item, startOver), "playWithResume");
    } catch (...) {
        Messenger::instance()->showSnackBar(QStringLiteral("Error opening content"), Messenger::failure(), 3000);
    }
}

void ContinueWatchingListController::openAll()
{
    Navigator::instance()->push(QStringLiteral("ContinueWatchingFullScreen"));
}
