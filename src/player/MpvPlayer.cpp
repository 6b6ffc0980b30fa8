/*
 * Runs one libmpv core and mirrors its state in fields and signals. The constructor sets options,
 * starts the core and observes properties; after that, mpv's wakeup callback queues
 * processEvents(), which passes each event to handleEvent(). Commands and property changes leave
 * through submit(), which files a promise under a request id, and the reply event completes it in
 * finishRequest(). open() waits for two things in turn: the command's reply, then the file's own
 * result in m_load. The core is shared through MpvHandle and ends on a separate thread once its
 * last holder lets go.
 */
#include "MpvPlayer.h"

#include "core/AppException.h"
#include "player/LogCategories.h"
#include "player/PlaybackEngine.h"
#include "core/utils/Log.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDebug>
#include <QFile>
#include <QThreadPool>
#include <QTimer>
#include <mutex>
#include "player/MpvApi.h"

namespace {

const QString tag = QStringLiteral("MpvPlayer -");

// These ids go in with mpv_observe_property and come back as reply_userdata, where handleEvent()
// switches on them. The request ids of submit() use the same field but arrive with other event
// types, so equal numbers do not clash.
enum ObservedProperty : quint64 {
    TimePos = 1,
    Duration,
    Pause,
    PausedForCache,
    EofReached,
    Volume,
    Mute,
    Speed,
    TrackList,
    AudioId,
    SubtitleId,
    SubVisibility,
    HwdecCurrent,
    ChapterList,
    CurrentChapter,
};

QString nodeText(const mpv_node &node)
{
    return node.format == MPV_FORMAT_STRING && node.u.string ? QString::fromUtf8(node.u.string) : QString();
}

// An array of maps (the engine's lists): `read(item, key, value)` fills one T per map.
template<typename T, typename Read>
QList<T> readMaps(const mpv_node &list, Read read)
{
    QList<T> items;
    if (list.format != MPV_FORMAT_NODE_ARRAY || !list.u.list)
        return items;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node &entry = list.u.list->values[i];
        // Entries that are not maps are skipped, so the result can be shorter than the engine's
        // list.
        if (entry.format != MPV_FORMAT_NODE_MAP || !entry.u.list)
            continue;
        T item;
        for (int k = 0; k < entry.u.list->num; ++k)
            read(item, entry.u.list->keys[k], entry.u.list->values[k]);
        items.append(item);
    }
    return items;
}

// The engine's "track-list" node.
QList<MpvPlayer::Track> readTrackList(const mpv_node &list)
{
    QList<MpvPlayer::Track> tracks =
        readMaps<MpvPlayer::Track>(list, [](MpvPlayer::Track &t, const char *key, const mpv_node &v) {
            if (qstrcmp(key, "id") == 0 && v.format == MPV_FORMAT_INT64)
                t.id = int(v.u.int64);
            else if (qstrcmp(key, "type") == 0)
                t.type = nodeText(v);
            else if (qstrcmp(key, "title") == 0)
                t.title = nodeText(v);
            else if (qstrcmp(key, "lang") == 0)
                t.language = nodeText(v);
            else if (qstrcmp(key, "codec") == 0)
                t.codec = nodeText(v);
            else if (qstrcmp(key, "selected") == 0 && v.format == MPV_FORMAT_FLAG)
                t.selected = v.u.flag != 0;
            else if (qstrcmp(key, "external") == 0 && v.format == MPV_FORMAT_FLAG)
                t.external = v.u.flag != 0;
        });
    // An id of 0 means "no track" in trackIdOf() and the track setters, so an entry without a
    // positive id could not be selected.
    tracks.removeIf([](const MpvPlayer::Track &t) { return t.id <= 0 || t.type.isEmpty(); });
    return tracks;
}

// The engine's "chapter-list" node: "time" and "title" of each chapter.
QList<MpvPlayer::Chapter> readChapterList(const mpv_node &list)
{
    // The time is accepted as a double or as a whole number; with another format the chapter keeps
    // its default time.
    return readMaps<MpvPlayer::Chapter>(list, [](MpvPlayer::Chapter &c, const char *key, const mpv_node &v) {
        if (qstrcmp(key, "time") == 0 && v.format == MPV_FORMAT_DOUBLE)
            c.time = v.u.double_;
        else if (qstrcmp(key, "time") == 0 && v.format == MPV_FORMAT_INT64)
            c.time = double(v.u.int64);
        else if (qstrcmp(key, "title") == 0)
            c.title = nodeText(v);
    });
}

// Only single values are converted; lists, maps and an empty node give an invalid QVariant.
// Strings are copied, so the caller may free the node afterwards.
QVariant nodeValue(const mpv_node &node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING:
        return node.u.string ? QString::fromUtf8(node.u.string) : QString();
    case MPV_FORMAT_FLAG:
        return node.u.flag != 0;
    case MPV_FORMAT_INT64:
        return qlonglong(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    default:
        return QVariant();
    }
}

// "aid"/"sid" as a node: a track id, or "no"/"auto" (no track).
int trackIdOf(const mpv_event_property &prop)
{
    if (prop.format == MPV_FORMAT_NODE && prop.data) {
        const auto *node = static_cast<const mpv_node *>(prop.data);
        if (node->format == MPV_FORMAT_INT64)
            return int(node->u.int64);
    }
    return 0;
}

// Sets an option given as a map of texts (mpv's key-value list options).
void setMapOption(mpv_handle *h, const char *name, const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    // The nodes point into these vectors and into the bytes of `entries`. That is enough because
    // mpv copies the value before mpv_set_option returns. The casts are needed only because mpv's
    // structs hold non-const pointers; the text is not changed.
    std::vector<mpv_node> values(entries.size());
    std::vector<char *> keys(entries.size());
    for (size_t i = 0; i < size_t(entries.size()); ++i) {
        keys[i] = const_cast<char *>(entries[qsizetype(i)].first.constData());
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = const_cast<char *>(entries[qsizetype(i)].second.constData());
    }
    mpv_node_list list{int(entries.size()), values.data(), keys.data()};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_MAP;
    node.u.list = &list;
    mpv_set_option(h, name, MPV_FORMAT_NODE, &node);
}

} // namespace

namespace {

// One thread ends the cores, in the order they were let go.
QThreadPool &coreEnder()
{
    // Lives to the end of the process; its end waits for the cores still ending.
    static QThreadPool pool;
    static std::once_flag configured;
    // The language makes the construction of the static pool thread-safe, but not the settings
    // that follow it. Two threads may let go of their first core at the same time, hence the once
    // flag.
    std::call_once(configured, [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(5000);
    });
    return pool;
}

// The observer is set on one thread and called on the thread that ends the cores.
std::mutex s_observerMutex;
std::function<void(const MpvHandle *)> s_endObserver;

} // namespace

// Takes over the raw handle: from here on ~MpvHandle ends the core, and it runs on the pool's
// thread, not where the last reference was dropped.
std::shared_ptr<MpvHandle> MpvHandle::make(mpv_handle *handle)
{
    return std::shared_ptr<MpvHandle>(new MpvHandle(handle), [](MpvHandle *owned) {
        // Whoever lets go last (the UI thread, or the render thread after freeing its render
        // context) only queues the end; mpv_terminate_destroy waits for the core's threads.
        coreEnder().start([owned] { delete owned; });
    });
}

void MpvHandle::waitForEndedCores()
{
    // Waits only for cores already queued. A handle that someone still holds is not in the queue
    // and is not waited for.
    coreEnder().waitForDone();
}

void MpvHandle::setEndObserverForTesting(std::function<void(const MpvHandle *)> observer)
{
    std::lock_guard lock(s_observerMutex);
    s_endObserver = std::move(observer);
}

MpvHandle::~MpvHandle()
{
    {
        // The observer runs while the core still exists. It is called under the lock, so it must
        // not call setEndObserverForTesting() itself. The block releases the lock before the slow
        // mpv_terminate_destroy.
        std::lock_guard lock(s_observerMutex);
        if (s_endObserver)
            s_endObserver(this);
    }
    if (m_handle) {
        mpv_terminate_destroy(m_handle);
        PlaybackEngine::releaseFreedMemory();
    }
}

// A failure here does not throw: it is logged and m_handle stays empty. open() then throws, and
// submit() answers with MPV_ERROR_UNINITIALIZED.
MpvPlayer::MpvPlayer(const Options &options, QObject *parent) : QObject(parent)
{
    if (!PlaybackEngine::isInitialized())
        PlaybackEngine::initialize();
    QString loadError;
    if (!MpvApi::load(&loadError)) {
        qCWarning(lcPlayer).noquote() << tag << loadError;
        return;
    }
    mpv_handle *h = mpv_create();
    if (!h) {
        qCWarning(lcPlayer).noquote() << tag << "Could not create the playback engine";
        return;
    }
    // A refused option is logged and skipped, so one that this mpv build does not know does not
    // keep the player from starting.
    auto set = [h](const char *name, const QByteArray &value) {
        const int err = mpv_set_option_string(h, name, value.constData());
        if (err < 0)
            qCWarning(lcPlayer).noquote() << tag << "option" << name << "refused:" << mpv_error_string(err);
    };
    set("vo", "libmpv");
    set("terminal", "no");
    set("config", "no");
    set("load-scripts", "no");
    set("ytdl", "no");
    set("osc", "no");
    set("input-default-bindings", "no");
    set("input-vo-keyboard", "no");
    set("idle", "yes");
    set("keep-open", "yes");
    set("audio-fallback-to-null", "yes"); // a machine without a sound device still shows the video
    set("pause", "yes");
    set("force-media-title", options.mediaTitle.toUtf8());
    set("demuxer-max-bytes", QByteArray::number(options.demuxerMaxBytes));
    // Blank text counts as not set and becomes "auto-safe". The value is kept for
    // decoderLogLine(), which names it when decoding falls back to software.
    m_hwdecRequested = options.hwdec.trimmed().isEmpty() ? QStringLiteral("auto-safe") : options.hwdec.trimmed();
    set("hwdec", m_hwdecRequested.toUtf8());
    set("sub-font-size", "32");
    set("sub-color", "#FFFFFFFF");
    set("sub-back-color", "#99000000");
    set("sub-border-size", "0");
    set("sub-align-y", "bottom");
    // These come after the options above, so an extra option of the same name replaces the
    // built-in value. The protocol lists below are set later still and are not replaced by them.
    for (const auto &[name, value] : options.extraOptions)
        set(name.constData(), value);
    const QByteArray protocols = options.protocols.join(QLatin1Char(',')).toUtf8();
    // FFmpeg takes the protocols as one comma-separated text, such as "http,https". Written as
    // plain option text, mpv would split it at those commas, so it goes in as a map node. Demuxer
    // and stream each open connections of their own and both need it.
    setMapOption(h, "demuxer-lavf-o", {{"protocol_whitelist", protocols}});
    setMapOption(h, "stream-lavf-o", {{"protocol_whitelist", protocols}});

    const int err = mpv_initialize(h);
    if (err < 0) {
        qCWarning(lcPlayer).noquote() << tag << "Could not start the playback engine:" << mpv_error_string(err);
        // The handle is not yet wrapped in an MpvHandle, so it has to be ended directly here.
        mpv_terminate_destroy(h);
        return;
    }
    mpv_request_log_messages(h, options.logLevel.toUtf8().constData());
    // mpv reports each observed property once at the start and then on every change, so the fields
    // fill without being queried.
    mpv_observe_property(h, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, Pause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(h, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(h, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(h, Volume, "volume", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, Mute, "mute", MPV_FORMAT_FLAG);
    mpv_observe_property(h, Speed, "speed", MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, TrackList, "track-list", MPV_FORMAT_NODE);
    // Read as nodes because the value is either a number or a text such as "no"; see trackIdOf().
    mpv_observe_property(h, AudioId, "aid", MPV_FORMAT_NODE);
    mpv_observe_property(h, SubtitleId, "sid", MPV_FORMAT_NODE);
    mpv_observe_property(h, SubVisibility, "sub-visibility", MPV_FORMAT_FLAG);
    mpv_observe_property(h, HwdecCurrent, "hwdec-current", MPV_FORMAT_STRING);
    mpv_observe_property(h, ChapterList, "chapter-list", MPV_FORMAT_NODE);
    mpv_observe_property(h, CurrentChapter, "chapter", MPV_FORMAT_INT64);
    // Stored before the callback is installed, as processEvents() does nothing without a handle.
    // The callback holds a bare pointer to this object, which dispose() withdraws before the
    // object goes.
    m_handle = MpvHandle::make(h);
    // mpv's threads only post a call to the UI thread; the events are read there.
    mpv_set_wakeup_callback(
        h,
        [](void *ctx) {
            QMetaObject::invokeMethod(static_cast<MpvPlayer *>(ctx), &MpvPlayer::processEvents,
                                      Qt::QueuedConnection);
        },
        this);
}

MpvPlayer::~MpvPlayer()
{
    dispose();
}

// Can be called more than once; the destructor calls it as well. The order of the steps matters.
void MpvPlayer::dispose()
{
    if (m_disposed)
        return;
    // Set before the signal, so a slot that calls back into the player gets an "uninitialized"
    // answer from submit() and no new request starts.
    m_disposed = true;
    // Emitted while m_handle is still held, so listeners can let go of the core before the player
    // does.
    emit disposing();
    if (m_handle) {
        mpv_handle *h = m_handle->get();
        // After this, no mpv thread calls into this object any more.
        mpv_set_wakeup_callback(h, nullptr, nullptr);
        const char *stop[] = {"stop", nullptr};
        // A render surface may keep the core alive for a while, so playback is stopped explicitly.
        // Nobody waits for the reply.
        mpv_command_async(h, 0, stop);
    }
    // No more events are read from here on, so the open requests would never be answered; they are
    // all ended with an error instead. The map is emptied first, because a continuation attached
    // to a future can run inside finish().
    auto pending = std::exchange(m_pending, {});
    for (auto &[id, promise] : pending) {
        promise.addResult(MPV_ERROR_UNINITIALIZED);
        promise.finish();
    }
    finishLoad(QStringLiteral("Player closed"));
    // The core ends when the last render surface has freed its render context, too.
    m_handle.reset();
    if (m_playing) {
        m_playing = false;
        emit playingChanged(false);
    }
}

// Sends one asynchronous request. `send` gets the request id and returns mpv's immediate result;
// the future gives the final error code, negative on failure.
template<typename Send>
QFuture<int> MpvPlayer::submit(Send send)
{
    QPromise<int> promise;
    QFuture<int> future = promise.future();
    promise.start();
    // Without a core the caller gets a future that is already finished, so awaiting it does not
    // hang.
    if (m_disposed || !m_handle) {
        promise.addResult(MPV_ERROR_UNINITIALIZED);
        promise.finish();
        return future;
    }
    const quint64 id = m_nextRequest++;
    // Filed before sending, so the entry exists whichever way the answer comes.
    m_pending.emplace(id, std::move(promise));
    const int err = send(id);
    // A request refused at once gets no reply event, so it has to be completed here.
    if (err < 0)
        finishRequest(id, err);
    return future;
}

QFuture<int> MpvPlayer::request(const QList<QByteArray> &command)
{
    std::vector<const char *> args;
    for (const QByteArray &a : command)
        args.push_back(a.constData());
    // mpv finds the end of the command by this null pointer. The pointers need to last only for
    // the call, as mpv copies the arguments.
    args.push_back(nullptr);
    return submit([&](quint64 id) { return mpv_command_async(m_handle->get(), id, args.data()); });
}

QFuture<int> MpvPlayer::setPropertyAsync(const char *name, const QByteArray &value)
{
    // For MPV_FORMAT_STRING mpv expects a pointer to a char pointer, hence `text` and its address.
    // The value is copied during the call, so these locals may go afterwards.
    QByteArray copy = value;
    char *text = copy.data();
    return submit([&](quint64 id) { return mpv_set_property_async(m_handle->get(), id, name, MPV_FORMAT_STRING, &text); });
}

void MpvPlayer::finishRequest(quint64 id, int error)
{
    auto it = m_pending.find(id);
    // An id without an entry is ignored.
    if (it == m_pending.end())
        return;
    // Taken out of the map before it is finished: a continuation may run inside finish() and send
    // a request of its own, which changes m_pending.
    QPromise<int> promise = std::move(it->second);
    m_pending.erase(it);
    promise.addResult(error);
    promise.finish();
}

// Turns a negative code into an exception whose text reads like "Seeking failed: " and mpv's
// description. The parameters are taken by value because the coroutine can outlive the caller's
// temporaries.
QCoro::Task<> MpvPlayer::awaitRequest(QFuture<int> future, QString what)
{
    const int err = co_await future;
    if (err < 0)
        throw AppException(what + QStringLiteral(" failed: ") + QString::fromUtf8(mpv_error_string(err)));
}

QCoro::Task<> MpvPlayer::open(QString url, QStringList httpHeaders)
{
    if (m_disposed || !m_handle)
        throw AppException(QStringLiteral("Player is not available"));
    // State of the previous file is cleared first, so its errors, end mark and first frame do not
    // count for the new one.
    m_loggedErrors.clear();
    m_loaded = false;
    m_frameRendered = false;
    m_eof = false;
    // The headers must be in place before "loadfile", since the connection is opened with them.
    setHttpHeaders(m_handle->get(), httpHeaders);
    // An earlier open() that is still waiting ends here with this text, which it throws to its own
    // caller.
    finishLoad(QStringLiteral("Superseded by another file"));
    m_load.emplace();
    m_load->start();
    // The future is taken before anything is awaited, because finishLoad() drops m_load as soon as
    // the result is known.
    QFuture<QString> loaded = m_load->future();
    QList<QByteArray> command;
    command << "loadfile" << url.toUtf8() << "replace";
    co_await awaitRequest(request(command), QStringLiteral("Opening the media"));
    // The reply to "loadfile" only tells that the command was accepted. Whether the file opens is
    // known later: an empty text means success, anything else is the error.
    const QString error = co_await loaded;
    if (!error.isEmpty())
        throw AppException(error);
}

QCoro::Task<> MpvPlayer::play()
{
    if (m_eof) { // at the end: play again from the start, as a player's play button does
        QList<QByteArray> command;
        command << "seek" << "0" << "absolute";
        co_await awaitRequest(request(command), QStringLiteral("Seeking"));
    }
    // Reached only when the seek above succeeded or was not needed; a failed seek throws and
    // leaves the pause setting as it was.
    co_await awaitRequest(setPropertyAsync("pause", "no"), QStringLiteral("Playing"));
}

QCoro::Task<> MpvPlayer::pause()
{
    co_await awaitRequest(setPropertyAsync("pause", "yes"), QStringLiteral("Pausing"));
}

QCoro::Task<> MpvPlayer::seek(double seconds)
{
    QList<QByteArray> command;
    // Negative times become 0 and the text has three decimals: 12.34567 is sent as "12.346", -3 as
    // "0.000". There is no upper limit here.
    command << "seek" << QByteArray::number(std::max(0.0, seconds), 'f', 3) << "absolute";
    co_await awaitRequest(request(command), QStringLiteral("Seeking"));
}

void MpvPlayer::setVolume(double volume)
{
    // Limited to 0 to 100, so 150 is sent as "100.0". The future is dropped, so a failure is not
    // reported, and m_volume changes only when the engine reports the new value.
    setPropertyAsync("volume", QByteArray::number(std::clamp(volume, 0.0, 100.0), 'f', 1));
}

void MpvPlayer::setMuted(bool muted)
{
    setPropertyAsync("mute", muted ? "yes" : "no");
}

void MpvPlayer::setFit(const QString &fit)
{
    // Each mode sets both properties, because the previous mode may have changed either one: going
    // from "cover" to the default has to put panscan back to 0. An unknown name gets the default,
    // which shows the whole picture with its proportions kept.
    if (fit == QLatin1String("fill")) {
        setPropertyAsync("keepaspect", "no");
        setPropertyAsync("panscan", "0");
    } else if (fit == QLatin1String("cover")) {
        setPropertyAsync("keepaspect", "yes");
        setPropertyAsync("panscan", "1");
    } else {
        setPropertyAsync("keepaspect", "yes");
        setPropertyAsync("panscan", "0");
    }
}

void MpvPlayer::setAudioTrack(int id)
{
    // An id of 0 or less switches audio off.
    setPropertyAsync("aid", id > 0 ? QByteArray::number(id) : QByteArray("no"));
}

void MpvPlayer::setSubtitleTrack(int id)
{
    setPropertyAsync("sid", id > 0 ? QByteArray::number(id) : QByteArray("no"));
}

void MpvPlayer::setSubtitlesVisible(bool visible)
{
    setPropertyAsync("sub-visibility", visible ? "yes" : "no");
}

// Speeds are limited to 0.25 to 4, so 10 is sent as "4.000".
void MpvPlayer::setSpeed(double speed)
{
    // The engine keeps the audio's pitch at other speeds by default.
    setPropertyAsync("speed", QByteArray::number(std::clamp(speed, 0.25, 4.0), 'f', 3));
}

void MpvPlayer::setHttpHeaders(mpv_handle *handle, const QStringList &headers)
{
    // A list option takes its entries as a node list (header values may hold commas).
    std::vector<QByteArray> storage;
    for (const QString &h : headers)
        storage.push_back(h.toUtf8());
    // The nodes point into `storage`, which must not change from here until the property is set.
    std::vector<mpv_node> values(storage.size());
    for (size_t i = 0; i < storage.size(); ++i) {
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = storage[i].data();
    }
    // An array node has no keys, hence the null pointer.
    mpv_node_list list{int(values.size()), values.data(), nullptr};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    // A synchronous call, so the local nodes outlive it and the headers are set when it returns.
    // The new list replaces the old one, and an empty list clears the headers of the previous
    // file.
    mpv_set_property(handle, "http-header-fields", MPV_FORMAT_NODE, &node);
}

void MpvPlayer::stepChapter(int direction)
{
    // A negative direction goes one chapter back; anything else, 0 included, goes one forward.
    request({"add", "chapter", direction < 0 ? QByteArray("-1") : QByteArray("1")});
}

void MpvPlayer::setOption(const char *name, const QByteArray &value)
{
    setPropertyAsync(name, value);
}

QCoro::Task<> MpvPlayer::addSubtitleFile(QString path)
{
    // "select": shown at once; the file's name becomes the track's title.
    co_await awaitRequest(request({"sub-add", QFile::encodeName(path), "select"}), QStringLiteral("Loading subtitles"));
}

// Asks the engine directly and waits for its answer, unlike the fields, which follow the events.
// The result is invalid when there is no core, the property is unavailable or its value is not a
// single one.
QVariant MpvPlayer::property(const char *name) const
{
    if (!m_handle || m_disposed)
        return QVariant();
    mpv_node node;
    if (mpv_get_property(m_handle->get(), name, MPV_FORMAT_NODE, &node) < 0)
        return QVariant();
    const QVariant value = nodeValue(node);
    // The engine allocated the node's contents, and nodeValue() has already copied what is needed.
    mpv_free_node_contents(&node);
    return value;
}

bool MpvPlayer::knowsOption(const QByteArray &name) const
{
    // For "hwdec" this reads "option-info/hwdec/name", which gives the name back. For an unknown
    // option the read fails and the empty result does not match.
    return property(("option-info/" + name + "/name").constData()).toByteArray() == name;
}

void MpvPlayer::reportRenderContext(bool attached)
{
    // The flag changes at once on the calling thread; the signal follows on the player's own
    // thread.
    m_renderAttached = attached;
    QMetaObject::invokeMethod(this, &MpvPlayer::renderContextChanged, Qt::QueuedConnection);
}

void MpvPlayer::reportFrameRendered()
{
    // The whole check is posted, so m_loaded and m_frameRendered are read on the player's thread.
    // Only the first frame after a file has loaded is announced; open() arms it again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_frameRendered || !m_loaded)
                return;
            m_frameRendered = true;
            emit frameRendered();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> MpvPlayer::waitForRenderContext(int timeoutMs)
{
    if (m_renderAttached)
        co_return;
    // The wait ends on the next change of the render context or after the timeout, without telling
    // which. Running out of time is not an error here.
    co_await qCoro(this, &MpvPlayer::renderContextChanged, std::chrono::milliseconds(timeoutMs));
}

void MpvPlayer::finishLoad(const QString &error)
{
    // The first result counts: once it is delivered m_load is empty, and later calls do nothing
    // until the next open().
    if (!m_load)
        return;
    m_load->addResult(error);
    m_load->finish();
    m_load.reset();
}

// Prefers the first line from "ffmpeg", then the first line of all. Lines "stream: Failed" and
// "ffmpeg: HTTP error 404" with the reason "loading failed" give "ffmpeg: HTTP error 404 (loading
// failed)". With neither lines nor a reason the text is empty, and the caller supplies one.
QString MpvPlayer::composeErrorText(const QStringList &loggedErrors, const QString &reason)
{
    QString cause;
    for (const QString &line : loggedErrors)
        if (line.startsWith(QLatin1String("ffmpeg"))) {
            cause = line;
            break;
        }
    if (cause.isEmpty() && !loggedErrors.isEmpty())
        cause = loggedErrors.first();
    if (cause.isEmpty())
        return reason;
    return reason.isEmpty() ? cause : cause + QStringLiteral(" (") + reason + QLatin1Char(')');
}

QString MpvPlayer::decoderName(const QString &current)
{
    // The engine says "no" when it decodes in software; a name such as "vaapi" becomes "hardware
    // (vaapi)".
    if (current.isEmpty() || current == QLatin1String("no"))
        return QStringLiteral("software");
    return QStringLiteral("hardware (%1)").arg(current);
}

QString MpvPlayer::decoderLogLine(const QString &requested, const QString &current, const QString &codec)
{
    // With "auto-safe" requested, "no" in use and codec "h264", the line reads "Video decoding of
    // h264: software - no hardware decoder fits (hwdec=auto-safe), falling back". Without a codec
    // the " of h264" part drops out.
    const QString what = codec.isEmpty() ? QString() : QStringLiteral(" of %1").arg(codec);
    if (!current.isEmpty() && current != QLatin1String("no"))
        return QStringLiteral("Video decoding%1: hardware (%2)").arg(what, current);
    if (requested.isEmpty() || requested == QLatin1String("no"))
        return QStringLiteral("Video decoding%1: software (hardware decoding is off)").arg(what);
    return QStringLiteral("Video decoding%1: software - no hardware decoder fits (hwdec=%2), falling back")
        .arg(what, requested);
}

void MpvPlayer::updateDecoder(const QString &current)
{
    // Reported empty while no video is decoded (between files, audio only).
    const QString name = current.isEmpty() ? QString() : decoderName(current);
    if (name != m_decoder) {
        m_decoder = name;
        emit decoderChanged();
    }
    // One log line per file: the start of the next file clears m_decoderLogged.
    if (current.isEmpty() || m_decoderLogged)
        return;
    m_decoderLogged = true;
    QString codec;
    for (const Track &t : std::as_const(m_tracks))
        if (t.type == QLatin1String("video") && t.selected)
            codec = t.codec;
    qCInfo(lcPlayer).noquote() << tag << decoderLogLine(m_hwdecRequested, current, codec);
}

void MpvPlayer::processEvents()
{
    // One wakeup can stand for several events, so the queue is read until it is empty. The
    // condition is checked each time because a slot called from handleEvent() may dispose of the
    // player. The timeout of 0 keeps the call from blocking.
    while (m_handle && !m_disposed) {
        mpv_event *event = mpv_wait_event(m_handle->get(), 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvPlayer::updatePlaying()
{
    // Playing is derived from three reported values, and the signal is sent only when the result
    // changes. Waiting for the cache is not part of it: playback then still counts as playing, and
    // setBuffering() reports the wait.
    const bool playing = m_loaded && !m_paused && !m_eof;
    if (playing != m_playing) {
        m_playing = playing;
        emit playingChanged(playing);
    }
}

void MpvPlayer::setBuffering(bool buffering)
{
    if (buffering != m_buffering) {
        m_buffering = buffering;
        emit bufferingChanged(buffering);
    }
}

void MpvPlayer::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *msg = static_cast<mpv_event_log_message *>(event.data);
        const QString text = QString::fromUtf8(msg->text).trimmed();
        const QString line = Log::redact(QStringLiteral("[%1] %2").arg(QString::fromUtf8(msg->prefix), text));
        qCDebug(lcPlayer).noquote() << tag << line;
        // Errors, and the network library's warnings (where "HTTP error 404" is reported).
        const bool fromNetwork = qstrncmp(msg->prefix, "ffmpeg", 6) == 0;
        // mpv's levels grow with detail, so <= ERROR takes errors and fatal errors. At most 20
        // lines are kept, the earliest ones, where the cause is most likely to be; open() clears
        // them.
        if ((msg->log_level <= MPV_LOG_LEVEL_ERROR || (fromNetwork && msg->log_level <= MPV_LOG_LEVEL_WARN))
            && !text.isEmpty() && m_loggedErrors.size() < 20)
            m_loggedErrors.append(Log::redact(QString::fromUtf8(msg->prefix) + QStringLiteral(": ") + text));
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
        finishRequest(event.reply_userdata, event.error);
        break;
    case MPV_EVENT_START_FILE:
        m_decoderLogged = false;
        m_loaded = false;
        updatePlaying();
        break;
    case MPV_EVENT_FILE_LOADED:
        m_loaded = true;
        m_eof = false;
        updatePlaying();
        // The state is updated first, so code that continues after open() already sees the file as
        // loaded.
        finishLoad(QString());
        emit fileLoaded();
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<mpv_event_end_file *>(event.data);
        m_loaded = false;
        updatePlaying();
        qCDebug(lcPlayer).noquote() << tag << "end of file, reason" << int(end->reason) << mpv_error_string(end->error);
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            // The engine's log lines travel apart from its events and may arrive just after this
            // one: give them a moment, so the error names its cause.
            const QString reason = QString::fromUtf8(mpv_error_string(end->error));
            QTimer::singleShot(100, this, [this, reason] {
                // Picks up the late log lines first, so m_loggedErrors is as full as possible when
                // the text is composed.
                processEvents();
                const QString text = composeErrorText(m_loggedErrors, reason);
                finishLoad(text.isEmpty() ? QStringLiteral("loading failed") : text);
                emit errorOccurred(text);
            });
        } else if (end->reason == MPV_END_FILE_REASON_EOF) {
            // Has an effect only when the file ended before it was loaded; otherwise open()
            // already has its result and this does nothing.
            finishLoad(QStringLiteral("End of file before playback"));
            emit endReached();
        } else {
            finishLoad(QStringLiteral("Playback stopped"));
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *prop = static_cast<mpv_event_property *>(event.data);
        // A property without a value at the moment arrives with MPV_FORMAT_NONE. Position,
        // duration, volume and speed then keep their last value, while the end mark, buffering and
        // the lists are reset.
        const bool has = prop->format != MPV_FORMAT_NONE && prop->data;
        switch (event.reply_userdata) {
        case TimePos:
            if (has && prop->format == MPV_FORMAT_DOUBLE) {
                m_position = *static_cast<double *>(prop->data);
                emit positionChanged(m_position);
            }
            break;
        case Duration:
            if (has && prop->format == MPV_FORMAT_DOUBLE) {
                m_duration = *static_cast<double *>(prop->data);
                emit durationChanged(m_duration);
            }
            break;
        case Pause:
            if (has)
                m_paused = *static_cast<int *>(prop->data) != 0;
            updatePlaying();
            break;
        case EofReached:
            m_eof = has && *static_cast<int *>(prop->data) != 0;
            updatePlaying();
            // With "keep-open" the file stays loaded at its end, so the normal end is noticed here
            // and not through MPV_EVENT_END_FILE.
            if (m_eof)
                emit endReached();
            break;
        case PausedForCache:
            m_pausedForCache = has && *static_cast<int *>(prop->data) != 0;
            setBuffering(m_pausedForCache);
            break;
        case Volume:
            if (has && prop->format == MPV_FORMAT_DOUBLE) {
                m_volume = *static_cast<double *>(prop->data);
                emit volumeChanged();
            }
            break;
        case Mute:
            if (has) {
                m_muted = *static_cast<int *>(prop->data) != 0;
                emit mutedChanged();
            }
            break;
        case Speed:
            if (has && prop->format == MPV_FORMAT_DOUBLE) {
                m_speed = *static_cast<double *>(prop->data);
                emit speedChanged();
            }
            break;
        case TrackList:
            m_tracks = has && prop->format == MPV_FORMAT_NODE ? readTrackList(*static_cast<mpv_node *>(prop->data))
                                                               : QList<Track>();
            emit tracksChanged();
            break;
        case AudioId:
        case SubtitleId: {
            const int id = trackIdOf(*prop);
            // Both ids are handled alike; the reference picks the field to compare and update, and
            // 0 stands for no track.
            int &target = event.reply_userdata == AudioId ? m_audioTrack : m_subtitleTrack;
            if (id != target) {
                target = id;
                emit tracksChanged();
            }
            break;
        }
        case HwdecCurrent:
            // For a string the data points to a char pointer, hence the extra dereference. No
            // value is passed on as empty text, which means that no video is being decoded.
            updateDecoder(has && prop->format == MPV_FORMAT_STRING ? QString::fromUtf8(*static_cast<char **>(prop->data))
                                                                  : QString());
            break;
        case ChapterList:
            m_chapters = has && prop->format == MPV_FORMAT_NODE ? readChapterList(*static_cast<mpv_node *>(prop->data))
                                                                 : QList<Chapter>();
            emit chaptersChanged();
            break;
        case CurrentChapter: {
            // -1 stands for no current chapter. A change is announced with the same signal as a
            // new chapter list.
            const int index = has && prop->format == MPV_FORMAT_INT64 ? int(*static_cast<qint64 *>(prop->data)) : -1;
            if (index != m_chapter) {
                m_chapter = index;
                emit chaptersChanged();
            }
            break;
        }
        case SubVisibility:
            if (has) {
                m_subtitlesVisible = *static_cast<int *>(prop->data) != 0;
                emit tracksChanged();
            }
            break;
        default:
            break;
        }
        break;
    }
    case MPV_EVENT_SHUTDOWN:
        qCDebug(lcPlayer).noquote() << tag << "engine shut down";
        break;
    default:
        break;
    }
}
