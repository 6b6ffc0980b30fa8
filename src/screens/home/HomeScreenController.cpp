/*
 * Fills the home screen step by step, so that early rows appear while later ones still load.
 * progressiveLoad() runs the steps in order with short pauses: hero, latest, exclusive, VJ and
 * genre rows. Each step stores its list with a new number from m_revisionCounter, then rebuild()
 * derives the whole row list from the stored state and refills the record models whose number
 * changed. Profile, continue watching and app services run beside this as detached coroutines. Any
 * of them may outlive the controller, so members are touched after a wait behind a QPointer check.
 */
#include "HomeScreenController.h"

#include "core/AppException.h"
#include "core/navigation/Navigator.h"
#include "core/services/device/ContrastSettings.h"
#include "core/services/notifications/NotificationStorageService.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"
#include "screens/LogCategories.h"
#include "widgets/CardHelper.h"

#include <QDebug>

namespace {
// The sources and the hero interval are read in the constructor, so they must be set before a
// controller is made. The pause scale is read at each pause and also affects a controller that is
// already running.
std::optional<HomeSources> g_testSources;
double g_pauseScale = 1.0;
int g_heroIntervalMs = 15000;

// A row's key ties together its model, its last seen revision, its list in listFor() and a waiting
// "More", so rebuild() and listFor() must use the same one.
const QString kLatestMovies = QStringLiteral("latest_movies");
const QString kLatestSeries = QStringLiteral("latest_series");
const QString kExclusiveMovies = QStringLiteral("exclusive_movies");
const QString kExclusiveSeries = QStringLiteral("exclusive_series");

QString vjKey(int i) { return QStringLiteral("vj_%1").arg(i); }
// "Drama" gives "genre_series_Drama" or "genre_movies_Drama", which keeps the two rows of one
// genre apart.
QString genreKey(const QString &genre, bool series)
{
    return (series ? QStringLiteral("genre_series_") : QStringLiteral("genre_movies_")) + genre;
}

// Uses no controller state, so catch blocks can call it before they know whether the controller
// still exists.
void logLine(const QString &prefix, std::exception_ptr error)
{
    qCDebug(lcHome).noquote() << prefix + errorText(error);
}
} // namespace

// ---------------------------------------------------------------------------------------------

const QStringList &HomeScreenController::genreNames()
{
    // The order is both the loading order and the order of the rows. The names are looked up as
    // they stand in m_genreMap, so a name that the genre source spells differently finds no id and
    // gets no row.
    static const QStringList names = {QStringLiteral("Action"),    QStringLiteral("Romance"),
                                      QStringLiteral("Drama"),     QStringLiteral("Science Fiction"),
                                      QStringLiteral("Adventure"), QStringLiteral("Mystery"),
                                      QStringLiteral("Thriller"),  QStringLiteral("Indian"),
                                      QStringLiteral("Asian")};
    return names;
}

const QList<HomeScreenController::FeaturedVj> &HomeScreenController::featuredVjs()
{
    // The first text is the fragment searched for and must be in lower case, because filterByVj()
    // lowers only the record's name: "oru k" finds "VJ Oru K". The position in this list is also
    // the index into m_vjLists and the number in the row key.
    static const QList<FeaturedVj> vjs = {
        {QStringLiteral("zarino"), QStringLiteral("VJ Zarino"), QStringLiteral("No VJ Zarino movies")},
        {QStringLiteral("omba"), QStringLiteral("VJ Omba"), QStringLiteral("No VJ Omba movies")},
        {QStringLiteral("oru k"), QStringLiteral("Oru K"), QStringLiteral("No Oru K movies")},
    };
    return vjs;
}

// Takes the profile's name, then the part of the email before the "@", then "User". An empty name
// counts as missing.
QString HomeScreenController::drawerNameFor(const QVariantMap &profile, const QString &email)
{
    const QVariant name = profile.value(QStringLiteral("name"));
    if (name.isValid() && !name.isNull() && !name.toString().isEmpty())
        return name.toString();
    if (!email.isEmpty())
        return email.section(QLatin1Char('@'), 0, 0);
    return QStringLiteral("User");
}

namespace {

// Every 30 records the filters give the event loop a turn (input, a due frame) and go on. A
// zero-length timer rather than a 1 ms sleep: measured on a 10,000-title catalogue, each sleep
// came back after about 7 ms, and the 5,000-odd yields of one home load added up to over half
// a minute of an idle window with rows still missing.
QCoro::Task<> yieldToWindow()
{
    co_await Coro::delay(0);
}

} // namespace

// The parameters are taken by value because the coroutine suspends, and a reference could then
// point to a list that has gone. It touches no member, so it needs no check of the controller; the
// caller checks after the wait.
QCoro::Task<QVariantList> HomeScreenController::filterByVj(QVariantList records, QString fragment)
{
    QVariantList out;
    for (qsizetype start = 0; start < records.size(); start += 10) {
        const qsizetype end = qMin<qsizetype>(start + 10, records.size());
        for (qsizetype i = start; i < end; ++i) {
            const QString name = CardHelper::vjNameOf(records.at(i).toMap());
            if (!name.isEmpty() && name.toLower().contains(fragment))
                out.append(records.at(i));
        }
        // True after the batches that start at 0, 30, 60 and so on. With 100 records there are ten
        // batches and four turns for the event loop, after 10, 40, 70 and 100 records.
        if (start % 30 == 0)
            co_await yieldToWindow();
    }
    co_return out;
}

QCoro::Task<QVariantList> HomeScreenController::filterByGenreId(QVariantList records, QString genreId)
{
    QVariantList out;
    for (qsizetype start = 0; start < records.size(); start += 10) {
        const qsizetype end = qMin<qsizetype>(start + 10, records.size());
        for (qsizetype i = start; i < end; ++i) {
            const QVariant ids = records.at(i).toMap().value(QStringLiteral("genre_ids"));
            // A record without a proper list is left out. A QStringList has another type id and is
            // left out too, although toList() could convert it.
            if (ids.metaType().id() != QMetaType::QVariantList)
                continue;
            const QVariantList list = ids.toList();
            // Only a text element equals the id: a number does not.
            const bool match = std::any_of(list.cbegin(), list.cend(), [&](const QVariant &v) {
                return v.metaType().id() == QMetaType::QString && v.toString() == genreId;
            });
            if (match)
                out.append(records.at(i));
        }
        if (start % 30 == 0)
            co_await yieldToWindow();
    }
    co_return out;
}

QString HomeScreenController::mediaTypeFor(const QString &rowKind, bool seriesRow, const QVariantMap &record)
{
    // These rows hold series by definition, so the record is not asked. Other rows can be mixed,
    // as the VJ rows are filtered from movies and series together, and there the record decides.
    if (rowKind == QLatin1String("seriesSource") || (rowKind == QLatin1String("genre") && seriesRow))
        return QStringLiteral("series");
    return CardHelper::isSeriesRecord(record) ? QStringLiteral("series") : QStringLiteral("movie");
}

void HomeScreenController::setSourcesForTesting(std::optional<HomeSources> sources) { g_testSources = std::move(sources); }
void HomeScreenController::setPauseScaleForTesting(double scale) { g_pauseScale = scale; }
void HomeScreenController::setHeroIntervalForTesting(int ms) { g_heroIntervalMs = ms; }

// ---------------------------------------------------------------------------------------------

HomeScreenController::HomeScreenController(QObject *parent)
    : QObject(parent), m_sources(g_testSources ? *g_testSources : HomeSources::defaults()),
      m_rows(new HomeRowsModel(this))
{
    // Must come before the first rebuild(), which reads one list per featured VJ with at(i) long
    // before the VJ step has filled them.
    m_vjLists.resize(featuredVjs().size());
    m_heroTimer.setInterval(g_heroIntervalMs);
    connect(&m_heroTimer, &QTimer::timeout, this, &HomeScreenController::heroTick);
    // Single shot and restarted by each window change, so a series of changes leads to one
    // refresh, 250 ms after the last.
    m_windowSettle.setSingleShot(true);
    m_windowSettle.setInterval(250);
    connect(&m_windowSettle, &QTimer::timeout, this, &HomeScreenController::dependencyStep);
    connect(ContrastSettings::instance(), &ContrastSettings::changed, this, &HomeScreenController::dependencyStep);

    rebuild();

    // 1. The progressive load and the profile, not awaited.
    Coro::detach(progressiveLoad(), "HomeScreen.progressiveLoad");
    Coro::detach(loadProfile(), "HomeScreen.loadProfile");
    // The dependency step runs once after creation.
    QTimer::singleShot(0, this, &HomeScreenController::dependencyStep);

    // 2. After 500 ms: continue watching and its change stream.
    QTimer::singleShot(int(500 * g_pauseScale), this, [this] {
        Coro::detach(loadContinueWatchingItems(), "HomeScreen.continueWatching");
        if (m_sources.listenContinueWatching)
            m_sources.listenContinueWatching(this, [self = QPointer(this)] {
                // The listener may be called after the controller has gone, hence the QPointer in
                // place of a plain this. A change also ends the loading state, since there is now
                // something to show.
                if (!self)
                    return;
                self->m_cwLoading = false;
                emit self->continueWatchingChanged();
            });
    });
    // 3. After 1 s: the hero timer and the app-services step.
    QTimer::singleShot(int(1000 * g_pauseScale), this, [this] {
        // With the default values the hero first moves on 16 seconds after creation: 1 second
        // until this start, then one interval of 15 seconds.
        m_heroTimer.start();
        emit heroTimerActiveChanged();
        Coro::detach(appServicesStep(), "HomeScreen.appServices");
    });
}

HomeScreenController::~HomeScreenController()
{
    m_heroTimer.stop();
}

QCoro::Task<> HomeScreenController::pause(int ms)
{
    // A scale of 0.5 turns 200 ms into 100. Zero still goes through the event loop, and qMax keeps
    // a negative scale from giving a negative delay.
    co_await Coro::delay(qMax(0, int(ms * g_pauseScale)));
}

void HomeScreenController::setCurrentHeroIndex(int index)
{
    if (index == m_currentHeroIndex)
        return;
    m_currentHeroIndex = index;
    emit currentHeroIndexChanged();
}

void HomeScreenController::heroTick()
{
    if (m_heroItems.isEmpty())
        return;
    // Wraps at the end: with five items, index 4 gives 5 % 5 = 0. The empty check above also keeps
    // this from dividing by zero.
    const int next = (m_currentHeroIndex + 1) % int(m_heroItems.size());
    setCurrentHeroIndex(next);
    emit heroAnimateTo(next);
}

// ---------------------------------------------------------------------------------------------
// Profile, continue watching, app services, dependency step

QCoro::Task<> HomeScreenController::loadProfile()
{
    QPointer<HomeScreenController> self(this);
    try {
        // Read before the first wait, so the email is stored even when loading the profile fails.
        if (m_sources.currentEmail)
            m_email = m_sources.currentEmail();
        std::optional<QVariantMap> profile;
        if (m_sources.currentUserProfile)
            profile = co_await m_sources.currentUserProfile();
        if (!self)
            co_return;
        m_profile = profile.value_or(QVariantMap());
        emit profileChanged();
    } catch (...) {
        logLine(QStringLiteral("Error loading profile: "), std::current_exception());
        // m_profile keeps its earlier value after a failure, but the email may be new, so the
        // signal is sent all the same.
        if (self)
            emit profileChanged();
    }
}

QCoro::Task<> HomeScreenController::loadContinueWatchingItems()
{
    // The flag serves both as the loading state and as a lock: a second call during a load returns
    // at once.
    if (m_cwLoading)
        co_return;
    QPointer<HomeScreenController> self(this);
    m_cwLoading = true;
    emit continueWatchingChanged();
    try {
        if (m_sources.loadContinueWatching)
            co_await m_sources.loadContinueWatching();
    } catch (...) {
        logLine(QStringLiteral("Error loading continue watching: "), std::current_exception());
    }
    // Reached after success and after failure, so an error cannot leave the loading state on.
    if (!self)
        co_return;
    m_cwLoading = false;
    emit continueWatchingChanged();
}

// Refreshes the profile and continue watching just after creation, when the contrast setting
// changes and when the window has settled.
void HomeScreenController::dependencyStep()
{
    Coro::detach(loadProfile(), "HomeScreen.loadProfile");
    // The load function is passed as a parameter and not captured, because a coroutine's
    // parameters live in its frame, while captures die with the temporary lambda at the first
    // wait. This refresh leaves m_cwLoading alone, so no loading state appears.
    if (m_sources.loadContinueWatching)
        Coro::detach([](std::function<QCoro::Task<>()> load) -> QCoro::Task<> {
            try {
                co_await load();
            } catch (...) {
                logLine(QStringLiteral("Error refreshing continue watching: "), std::current_exception());
            }
        }(m_sources.loadContinueWatching), "HomeScreen.refreshContinueWatching");
}

void HomeScreenController::notifyWindowChanged()
{
    // Calling start() on a running timer begins its wait anew. Changes at 0, 100 and 200 ms give a
    // single step at 450 ms.
    m_windowSettle.start();
}

QCoro::Task<> HomeScreenController::appServicesStep()
{
    try {
        if (m_sources.setDefaultAvatarIfNeeded)
            co_await m_sources.setDefaultAvatarIfNeeded();
    } catch (...) {
        // Logged and passed over, so that a failed avatar does not hold back the welcome
        // notification.
        logLine(QStringLiteral("Error setting default avatar: "), std::current_exception());
    }
    auto *store = NotificationStorageService::instance();
    const auto existing = co_await store->getNotifications();
    // An empty store is the only condition, so a store that has been emptied gets the welcome
    // again the next time this step runs.
    if (existing.isEmpty()) {
        co_await store->addNotification(NotificationModel(
            QString::number(Clock::nowMs()), QStringLiteral("Welcome to Navri Movies!"),
            QStringLiteral("Discover amazing VJ-translated movies and series. Enjoy your viewing experience!"),
            Clock::now(), false, QStringLiteral("welcome")));
    }
}

// ---------------------------------------------------------------------------------------------
// The progressive load

QCoro::Task<QVariantList> HomeScreenController::track(QPointer<HomeScreenController> self,
                                                      Source HomeScreenController::*source,
                                                      QCoro::Task<QVariantList> task)
{
    // Awaits one source and mirrors its outcome in the Source member that the pointer names, so
    // the row changes as soon as its own data is there, whatever the other source does. The list
    // is also returned, as the later steps filter it.
    try {
        QVariantList list = co_await task;
        if (self) {
            Source &s = self.data()->*source;
            s.state = SourceState::Ready;
            s.list = list;
            // Without a new revision rebuild() would take the model as up to date and leave the
            // old records in it. It has to be set before the rebuild, and the rebuild has to come
            // before openMoreNow(), which reads the row's state.
            s.revision = ++self->m_revisionCounter;
            self->rebuild();
            self->openMoreNow(QString()); // a "More" that waited for its source
        }
        co_return list;
    } catch (...) {
        if (self) {
            (self.data()->*source).state = SourceState::Failed;
            self->rebuild();
            // Drops the waiting "More" of the rows this source failed; the others keep waiting.
            self->openMoreNow(QString());
        }
        // Passed on so that progressiveLoad() learns of the failure too; here only the row has
        // been marked.
        throw;
    }
}

// The fallback when the progressive load breaks off. It starts both latest sources again,
// including one that had already succeeded, and its new empty revisions clear the models while the
// rows show as loading.
void HomeScreenController::startLatestSources()
{
    m_latestMovies = Source{SourceState::Pending, {}, ++m_revisionCounter};
    m_latestSeries = Source{SourceState::Pending, {}, ++m_revisionCounter};
    // The small wrapper awaits the task and drops its list, which gives detach a task without a
    // result. The task is a parameter so that it lives in the wrapper's frame.
    Coro::detach([](QCoro::Task<QVariantList> t) -> QCoro::Task<> { co_await t; }(
                     track(this, &HomeScreenController::m_latestMovies, m_sources.translatedMovies())),
                 "Latest Movies");
    Coro::detach([](QCoro::Task<QVariantList> t) -> QCoro::Task<> { co_await t; }(
                     track(this, &HomeScreenController::m_latestSeries, m_sources.translatedSeries())),
                 "Latest Series");
    rebuild();
}

QCoro::Task<> HomeScreenController::progressiveLoad()
{
    // Errors in the hero, exclusive and genre map steps are logged and the load goes on. A failure
    // of a latest source ends the sequence, because the VJ and genre steps filter those two lists.
    QPointer<HomeScreenController> self(this);
    try {
        // 1. Hero: the first five of the newest translated movies.
        try {
            const QVariantList movies = co_await m_sources.translatedMovies();
            if (!self)
                co_return;
            if (!movies.isEmpty()) {
                // With fewer than five movies mid() returns what there is. An empty result leaves
                // the hero as it was and sends no signal.
                m_heroItems = movies.mid(0, 5);
                emit heroItemsChanged();
            }
        } catch (...) {
            logLine(QStringLiteral("Error loading hero movies: "), std::current_exception());
        }
        // Needed after the catch as well: the exception may have arrived after a wait during which
        // the controller was destroyed.
        if (!self)
            co_return;
        rebuild();
        co_await pause(200);
        if (!self)
            co_return;

        // 2. Latest rows: both sources started together, then awaited in order.
        m_latestMovies = Source{SourceState::Pending, {}, ++m_revisionCounter};
        m_latestSeries = Source{SourceState::Pending, {}, ++m_revisionCounter};
        // The tasks begin running when they are created, so the series request is under way before
        // the movies are awaited.
        auto moviesTask = track(self, &HomeScreenController::m_latestMovies, m_sources.translatedMovies());
        auto seriesTask = track(self, &HomeScreenController::m_latestSeries, m_sources.translatedSeries());
        rebuild();
        QVariantList movies;
        QVariantList series;
        std::exception_ptr latestFailure;
        // Each await has its own try, so a failure of the movies does not stop the wait for the
        // series. The first error is kept and thrown once both have settled.
        try {
            movies = co_await moviesTask;
        } catch (...) {
            latestFailure = std::current_exception();
        }
        try {
            series = co_await seriesTask;
        } catch (...) {
            if (!latestFailure)
                latestFailure = std::current_exception();
        }
        if (!self)
            co_return;
        // Goes to the outer catch, which skips the remaining steps and starts the two sources
        // again.
        if (latestFailure)
            std::rethrow_exception(latestFailure);
        rebuild();
        co_await pause(150);
        if (!self)
            co_return;

        // 3. Exclusive rows.
        try {
            QVariantList exclusiveMovies = co_await m_sources.exclusiveMovies();
            if (!self)
                co_return;
            QVariantList exclusiveSeries = co_await m_sources.exclusiveSeries();
            if (!self)
                co_return;
            // Stored after both calls have succeeded, so an error in the second does not leave one
            // exclusive row without the other.
            m_exclusiveMovies = exclusiveMovies;
            m_exclusiveMoviesRevision = ++m_revisionCounter;
            // Marked ready even with an empty list, which makes the series row appear with its
            // empty text. The movies row is left out when it is empty.
            m_exclusiveSeriesSource = Source{SourceState::Ready, exclusiveSeries, ++m_revisionCounter};
        } catch (...) {
            logLine(QStringLiteral("⚠️ Error loading Navri Exclusive content: "), std::current_exception());
        }
        if (!self)
            co_return;
        rebuild();
        co_await pause(200);
        if (!self)
            co_return;

        // 4. Featured VJs over movies followed by series.
        const QVariantList combined = movies + series;
        for (int i = 0; i < featuredVjs().size(); ++i) {
            // Pauses between the VJs, not before the first.
            if (i > 0) {
                co_await pause(200);
                if (!self)
                    co_return;
            }
            // Held in a local until the controller has been checked, since the filter gives up
            // control many times on a long list.
            QVariantList matched = co_await filterByVj(combined, featuredVjs().at(i).fragment);
            if (!self)
                co_return;
            m_vjLists[i] = matched;
        }
        // One revision serves all the VJ rows, so their models are refilled together in the
        // rebuild that follows the last filter.
        m_vjRevision = ++m_revisionCounter;
        rebuild();
        co_await pause(300);
        if (!self)
            co_return;

        // 5. Genre map.
        try {
            const QVariantList genres = co_await m_sources.genres();
            if (!self)
                co_return;
            for (const QVariant &g : genres) {
                const QVariantMap row = g.toMap();
                const QVariant name = row.value(QStringLiteral("name"));
                const QVariant id = row.value(QStringLiteral("id"));
                // A numeric id such as 28 becomes the text "28", the form filterByGenreId()
                // compares with. Rows without a name or id are passed over, and a repeated name
                // keeps its last id.
                const QString nameText = name.isNull() ? QString() : name.toString();
                const QString idText = id.isNull() ? QString() : id.toString();
                if (!nameText.isEmpty() && !idText.isEmpty())
                    m_genreMap.insert(nameText, idText);
            }
        } catch (...) {
            logLine(QStringLiteral("⚠️ Error loading genre mappings: "), std::current_exception());
        }
        if (!self)
            co_return;

        // 6. Genre rows, movies then series for each genre, with short pauses.
        for (const QString &genre : genreNames()) {
            // Nine genres with two halves each make 18 rounds, so the pauses alone add up to 1.8
            // seconds at normal scale.
            for (const bool seriesHalf : {false, true}) {
                co_await genreFilter(seriesHalf ? series : movies, genre, seriesHalf);
                if (!self)
                    co_return;
                const auto &byGenre = seriesHalf ? m_seriesByGenre : m_moviesByGenre;
                // Nothing in the loaded lists carried the genre's id, so the database is asked for
                // it directly.
                if (byGenre.value(genre).isEmpty()) {
                    co_await genreFetch(genre, seriesHalf);
                    if (!self)
                        co_return;
                }
                co_await pause(100);
                if (!self)
                    co_return;
            }
        }
        // 7.
        rebuild();
    } catch (...) {
        if (!self)
            co_return;
        logLine(QStringLiteral("⚠️ Error in progressive data loading: "), std::current_exception());
        // Starts the sources without waiting for them, so the load counts as finished below while
        // the latest rows may still show as loading.
        startLatestSources();
    }
    if (self) {
        m_loadFinished = true;
        emit loadFinishedChanged();
    }
}

QCoro::Task<> HomeScreenController::genreFilter(QVariantList list, QString genre, bool series)
{
    QPointer<HomeScreenController> self(this);
    const auto id = m_genreMap.constFind(genre);
    // Without an id there is nothing to compare the records with. genreFetch() looks the id up
    // again and gives up if it is still missing.
    if (id == m_genreMap.cend()) {
        qCDebug(lcHome).noquote() << QStringLiteral("⚠️ Genre ID not found for: %1. Trying database fallback...").arg(genre);
        co_await genreFetch(genre, series);
        co_return;
    }
    // The id is copied into the filter's parameter when the call is made, so the iterator is not
    // used after the wait, when the map might have changed.
    const QVariantList kept = co_await filterByGenreId(list, *id);
    if (!self)
        co_return;
    setGenreList(genre, series, kept);
}

QCoro::Task<> HomeScreenController::genreFetch(QString genre, bool series)
{
    QPointer<HomeScreenController> self(this);
    const auto id = m_genreMap.constFind(genre);
    if (id == m_genreMap.cend()) {
        qCDebug(lcHome).noquote() << QStringLiteral("⚠️ Genre ID not found for: %1").arg(genre);
        co_return;
    }
    try {
        // This call takes the plural "movies", unlike the "movie" that mediaTypeFor() gives the
        // details screen. If it fails, the genre's earlier list stays.
        const QVariantList list =
            co_await m_sources.contentByGenre(*id, series ? QStringLiteral("series") : QStringLiteral("movies"));
        if (!self)
            co_return;
        setGenreList(genre, series, list);
    } catch (...) {
        logLine(QStringLiteral("Error fetching %1 %2 from database: ")
                    .arg(genre, series ? QStringLiteral("series") : QStringLiteral("movies")),
                std::current_exception());
    }
}

void HomeScreenController::setGenreList(const QString &genre, bool series, const QVariantList &list)
{
    (series ? m_seriesByGenre : m_moviesByGenre).insert(genre, list);
    // The revision is stored under the row key, where rebuild() looks for it, and before the
    // rebuild, so that the new list reaches the model.
    m_genreRevisions.insert(genreKey(genre, series), ++m_revisionCounter);
    rebuild();
}

// ---------------------------------------------------------------------------------------------
// Rows

RecordListModel *HomeScreenController::modelFor(const QString &key)
{
    // A reference into the map: an unknown key inserts a null pointer, which is then filled in
    // place. Models are kept when their row drops out, so a row that returns gets the same model
    // and its view stays valid.
    RecordListModel *&model = m_models[key];
    if (!model)
        model = new RecordListModel(this);
    return model;
}

// Returns a pointer to the stored list itself, valid until that member is changed; the caller
// copies from it at once. Null means an unknown key or a genre without a list.
const QVariantList *HomeScreenController::listFor(const QString &key) const
{
    if (key == kLatestMovies)
        return &m_latestMovies.list;
    if (key == kLatestSeries)
        return &m_latestSeries.list;
    if (key == kExclusiveMovies)
        return &m_exclusiveMovies;
    if (key == kExclusiveSeries)
        return &m_exclusiveSeriesSource.list;
    for (int i = 0; i < m_vjLists.size(); ++i)
        if (key == vjKey(i))
            return &m_vjLists.at(i);
    for (const QString &genre : genreNames()) {
        if (key == genreKey(genre, false)) {
            const auto it = m_moviesByGenre.constFind(genre);
            return it == m_moviesByGenre.cend() ? nullptr : &*it;
        }
        if (key == genreKey(genre, true)) {
            const auto it = m_seriesByGenre.constFind(genre);
            return it == m_seriesByGenre.cend() ? nullptr : &*it;
        }
    }
    return nullptr;
}

void HomeScreenController::rebuild()
{
    QList<HomeRowsModel::Row> rows;
    auto add = [&](const QString &key, const QString &kind, const QString &title, const QString &state,
                   const QString &message, bool seriesRow, const QVariantList &list, quint64 revision) {
        RecordListModel *model = modelFor(key);
        // The default, the largest quint64, stands for a key not yet seen and differs from any
        // count reached in practice, so a new model is filled the first time. After that an equal
        // revision skips the refill, which makes frequent rebuilds cheap.
        if (m_modelRevisions.value(key, quint64(-1)) != revision) {
            model->setRecords(list);
            m_modelRevisions.insert(key, revision);
        }
        HomeRowsModel::Row row;
        row.key = key;
        row.kind = kind;
        row.title = title;
        row.state = state;
        row.message = message;
        row.seriesRow = seriesRow;
        row.gold = title.contains(QLatin1String("Navri"));
        row.items = model;
        row.revision = revision;
        rows.append(row);
    };
    auto addSource = [&](const QString &key, const QString &title, const Source &s, bool seriesRow) {
        if (s.state == SourceState::Absent)
            return;
        const QString emptyText = seriesRow ? QStringLiteral("No series found") : QStringLiteral("No movies found");
        const QString errorText = QStringLiteral("Error loading ") + title;
        // Pending and failed are tested before the list, because an empty list means "empty" only
        // once the source has answered.
        const QString state = s.state == SourceState::Pending  ? QStringLiteral("loading")
                              : s.state == SourceState::Failed ? QStringLiteral("error")
                              : s.list.isEmpty()               ? QStringLiteral("empty")
                                                               : QStringLiteral("ready");
        const QString message = state == QLatin1String("error")   ? errorText
                                : state == QLatin1String("empty") ? emptyText
                                                                  : QString();
        add(key, seriesRow ? QStringLiteral("seriesSource") : QStringLiteral("source"), title, state, message,
            seriesRow, s.list, s.revision);
    };

    addSource(kLatestMovies, QStringLiteral("Latest Movies"), m_latestMovies, false);
    addSource(kLatestSeries, QStringLiteral("Latest Series"), m_latestSeries, true);
    // Shown only when it has records. The kind "list" leaves the media type to each record.
    if (!m_exclusiveMovies.isEmpty())
        add(kExclusiveMovies, QStringLiteral("list"), QStringLiteral("Navri Exclusive Movies"), QStringLiteral("ready"),
            QString(), false, m_exclusiveMovies, m_exclusiveMoviesRevision);
    addSource(kExclusiveSeries, QStringLiteral("Navri Exclusive Series"), m_exclusiveSeriesSource, true);
    // These rows are added even when their lists are empty, with the VJ's own empty text, so they
    // keep their place from the first rebuild on.
    for (int i = 0; i < featuredVjs().size(); ++i) {
        const QVariantList &list = m_vjLists.at(i);
        add(vjKey(i), QStringLiteral("list"), featuredVjs().at(i).title,
            list.isEmpty() ? QStringLiteral("empty") : QStringLiteral("ready"),
            list.isEmpty() ? featuredVjs().at(i).emptyText : QString(), false, list, m_vjRevision);
    }
    // All movie genres come first and then all series genres, although the load alternates between
    // the two. A new row can therefore appear between existing ones.
    for (const bool seriesHalf : {false, true}) {
        const auto &byGenre = seriesHalf ? m_seriesByGenre : m_moviesByGenre;
        for (const QString &genre : genreNames()) {
            const QVariantList list = byGenre.value(genre);
            if (list.isEmpty())
                continue;
            const QString key = genreKey(genre, seriesHalf);
            add(key, QStringLiteral("genre"), genre + (seriesHalf ? QStringLiteral(" Series") : QStringLiteral(" Movies")),
                QStringLiteral("ready"), QString(), seriesHalf, list, m_genreRevisions.value(key));
        }
    }
    m_rows->setRows(rows);
}

QStringList HomeScreenController::rowTitles() const
{
    QStringList titles;
    for (const auto &row : m_rows->rows())
        titles << row.title;
    return titles;
}

// ---------------------------------------------------------------------------------------------
// Navigation

void HomeScreenController::openCard(const QString &rowKey, int index)
{
    // Searched by key, since a row's position shifts while others are being added. The index is
    // checked against the model's present count, and a model that has gone reads as null.
    const auto &rows = m_rows->rows();
    const auto it = std::find_if(rows.cbegin(), rows.cend(), [&](const auto &r) { return r.key == rowKey; });
    if (it == rows.cend() || !it->items || index < 0 || index >= it->items->count())
        return;
    const QVariantMap record = CardHelper::withTextId(it->items->get(index));
    Navigator::instance()->push(QStringLiteral("UnifiedDetailsScreen"),
                                {{QStringLiteral("content"), record},
                                 {QStringLiteral("mediaType"), mediaTypeFor(it->kind, it->seriesRow, record)}},
                                QStringLiteral("fade"));
}

void HomeScreenController::openHero(int index)
{
    // The hero list may have been replaced by a shorter one since the view took its index.
    if (index < 0 || index >= m_heroItems.size())
        return;
    // The hero record goes unchanged, always as a movie.
    Navigator::instance()->push(QStringLiteral("UnifiedDetailsScreen"),
                                {{QStringLiteral("content"), m_heroItems.at(index).toMap()},
                                 {QStringLiteral("mediaType"), QStringLiteral("movie")}},
                                QStringLiteral("fade"));
}

void HomeScreenController::openMore(const QString &rowKey)
{
    const auto &rows = m_rows->rows();
    const auto it = std::find_if(rows.cbegin(), rows.cend(), [&](const auto &r) { return r.key == rowKey; });
    if (it == rows.cend())
        return;
    // The key is queued once, however often it is pressed, so the screen opens a single time when
    // the source is ready.
    if (it->state == QLatin1String("loading")) {
        // "More" of a source row waits for its source.
        if (!m_pendingMore.contains(rowKey))
            m_pendingMore << rowKey;
        return;
    }
    if (it->state == QLatin1String("error"))
        return;
    // A ready or empty row takes the same path as a waiting one: it is queued and handled at once.
    // An empty row opens the screen with no records.
    m_pendingMore << rowKey;
    openMoreNow(QString());
}

void HomeScreenController::openMoreNow(const QString &)
{
    // A copy, because the loop removes keys from m_pendingMore as it goes.
    const QStringList waiting = m_pendingMore;
    for (const QString &key : waiting) {
        const auto &rows = m_rows->rows();
        const auto it = std::find_if(rows.cbegin(), rows.cend(), [&](const auto &r) { return r.key == key; });
        // A key whose row is missing or still loading stays in the queue for the next call.
        if (it == rows.cend() || it->state == QLatin1String("loading"))
            continue;
        // Removed before the screen is pushed and before the error test, so a failed row does not
        // open by itself after a later success.
        m_pendingMore.removeAll(key);
        if (it->state == QLatin1String("error"))
            continue;
        const QVariantList *list = listFor(key);
        // The same rule as in mediaTypeFor(), so the "More" screen and the cards agree on which
        // rows hold series.
        const bool seriesFlag = it->kind == QLatin1String("seriesSource")
                                || (it->kind == QLatin1String("genre") && it->seriesRow);
        Navigator::instance()->push(QStringLiteral("MoreMoviesScreen"),
                                    {{QStringLiteral("title"), it->title},
                                     {QStringLiteral("records"), list ? *list : QVariantList()},
                                     {QStringLiteral("isSeries"), seriesFlag}});
    }
}

void HomeScreenController::openRoute(const QString &route)
{
    Navigator::instance()->pushNamed(route);
}
