/*
 * Keeps the search text, the chosen filters and three lists: results, trending and recommended.
 * Typing goes through a debounce timer, while submitting or choosing a filter calls search()
 * directly. A search reads one whole table, filters it on a worker thread and puts the kept rows
 * in m_results. Searches may overlap, so each takes a number from m_searchSeq and only the newest
 * may change the screen. The option lists load separately at start-up, and dropdowns, chips and
 * summary are built from them on request.
 */
#include "SearchScreenController.h"
#include "core/utils/Records.h"

#include "core/AppException.h"
#include "core/navigation/Navigator.h"
#include "core/services/catalogue/DataService.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"
#include "screens/LogCategories.h"
#include "widgets/CardHelper.h"

#include <QCoroFuture>
#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Copied by the constructor, so setting it does not affect a controller that already exists.
std::optional<SearchScreenController::Sources> g_sources;

// These keys go out with the dropdowns, chips and selected filters and come back through
// chooseFilter(), which ignores others; both directions must use the same texts.
const QString kType = QStringLiteral("type");
const QString kGenre = QStringLiteral("genre");
const QString kYear = QStringLiteral("year");
const QString kCast = QStringLiteral("cast");
const QString kVj = QStringLiteral("vj");

QVariantMap option(const QString &label, const QString &value)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

QVariantMap chip(const QString &label, const QString &value, const QString &current)
{
    // The "All" chips carry an empty value, so they are the selected ones while their filter is
    // unset.
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value},
            {QStringLiteral("selected"), value == current}};
}


// An element of "genre_ids" names the genre when it is that number, or the text of that number
// (the catalogue keeps the ids as texts, so a number-only test would never match there).
bool genreElementMatches(const QVariant &element, qlonglong id, const QString &idText)
{
    // The stored type is tested first, because QVariant would otherwise convert between texts and
    // numbers by itself and let unintended values match.
    switch (element.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return element.toLongLong() == id;
    case QMetaType::Double:
        // Compared as doubles so that nothing is cut off: 28.0 matches id 28, but 28.5 does not.
        return element.toDouble() == double(id);
    case QMetaType::QString:
        return element.toString() == idText;
    default:
        return false;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Rules

SearchScreenController::Sources SearchScreenController::Sources::defaults()
{
    Sources s;
    s.genres = &DataService::fetchGenres;
    s.searchContent = &DataService::searchContent;
    s.translatedMovies = &DataService::fetchTranslatedMovies;
    s.translatedSeries = &DataService::fetchTranslatedSeries;
    s.vjs = &DataService::fetchVJs;
    s.readTable = &DataService::readTranslatedTable;
    return s;
}

void SearchScreenController::setSourcesForTesting(std::optional<Sources> sources)
{
    g_sources = std::move(sources);
}

QString SearchScreenController::searchFailedMessage()
{
    return QStringLiteral("Search failed. Please check your connection.");
}

QString SearchScreenController::genresFailedMessage()
{
    return QStringLiteral("Failed to load genres and cast. Please check your connection.");
}

QVariantMap SearchScreenController::texts()
{
    return {
        {QStringLiteral("title"), QStringLiteral("Search")},
        {QStringLiteral("titleAccessible"), QStringLiteral("Search movies screen")},
        {QStringLiteral("fieldLabel"), QStringLiteral("Search movies")},
        {QStringLiteral("fieldAccessible"), QStringLiteral("Search field. Enter movie name.")},
        {QStringLiteral("results"), QStringLiteral("Results")},
        {QStringLiteral("trending"), QStringLiteral("Trending")},
        {QStringLiteral("recommended"), QStringLiteral("Recommended")},
        {QStringLiteral("noResults"), QStringLiteral("No results found")},
        {QStringLiteral("noResultsHint"), QStringLiteral("Try a different search or adjust your filters.")},
    };
}

QString SearchScreenController::tableFor(const QString &type)
{
    // An exact, case-sensitive match: each other value, the empty one included, names the movies
    // table.
    return type == QLatin1String("Series") ? QStringLiteral("series") : QStringLiteral("movies");
}

QStringList SearchScreenController::yearsFrom(int currentYear)
{
    QStringList out;
    out.reserve(kYearCount);
    // Newest first: from 2024 the list runs "2024", "2023", "2022" and so on, kYearCount entries
    // long.
    for (int i = 0; i < kYearCount; ++i)
        out << QString::number(currentYear - i);
    return out;
}

// Gives ids one text form, so an id from an option list can be compared with one from a row
// whether it was stored as a number or a text. An invalid or null id gives an empty string.
QString SearchScreenController::idText(const QVariant &id)
{
    if (!id.isValid() || id.isNull())
        return {};
    if (id.metaType().id() == QMetaType::Double) {
        const double d = id.toDouble();
        // A whole number held as a double is written with integer digits, 12.0 as "12"; one with a
        // fraction, such as 12.5, falls through to the plain conversion.
        if (d == double(qlonglong(d)))
            return QString::number(qlonglong(d));
    }
    return id.toString();
}

// Runs on a worker thread, so it is given its own values and uses no member of the controller. A
// row must pass every criterion that is set; an empty one is skipped. Kept rows stay in their
// order.
QVariantList SearchScreenController::filterRows(QVariantList rows, Criteria c)
{
    const QString query = c.query.toLower();
    bool idOk = false;
    // An empty genre id also leaves idOk false, which does no harm because the flag is read only
    // when a genre was chosen.
    const qlonglong genreId = c.genreId.toLongLong(&idOk);
    const QString genreText = QString::number(genreId);
    const QString title = QStringLiteral("title");
    const QString description = QStringLiteral("description");
    const QString overview = QStringLiteral("overview");
    const QString vjIdKey = QStringLiteral("vj_id");
    const QString genreIds = QStringLiteral("genre_ids");
    const QString releaseDate = QStringLiteral("release_date");

    QVariantList out;
    for (const QVariant &value : std::as_const(rows)) {
        const QVariantMap row = value.toMap();
        if (!query.isEmpty()) {
            // The overview is consulted only when the description does not count as present, so a
            // query found just in the overview of a row with a description does not match.
            const QString text = Records::isPresent(row, description) ? Records::text(row, description) : Records::text(row, overview);
            if (!Records::text(row, title).toLower().contains(query) && !text.toLower().contains(query))
                continue;
        }
        // Both sides are texts here: a row with the number 7 matches the chosen "7", and a row
        // without a VJ gives "" and is dropped.
        if (!c.vjId.isEmpty() && idText(row.value(vjIdKey)) != c.vjId)
            continue;
        if (!c.genreId.isEmpty()) {
            const QVariant ids = row.value(genreIds);
            // A chosen id that is not a number rejects every row, and so does a row's "genre_ids"
            // that is missing or not a list.
            if (!idOk || ids.metaType().id() != QMetaType::QVariantList)
                continue;
            const QVariantList list = ids.toList();
            // True for an empty list as well, so a title without genres is dropped while a genre
            // is chosen.
            if (std::none_of(list.cbegin(), list.cend(),
                             [&](const QVariant &e) { return genreElementMatches(e, genreId, genreText); }))
                continue;
        }
        if (!c.year.isEmpty()) {
            const QVariant date = row.value(releaseDate);
            // The year is compared as a prefix: "2021" accepts "2021-05-03". A row with no date,
            // or one not stored as text, is dropped.
            if (date.metaType().id() != QMetaType::QString || !date.toString().startsWith(c.year))
                continue;
        }
        out.append(value);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

SearchScreenController::SearchScreenController(QObject *parent)
    : QObject(parent), m_sources(g_sources ? *g_sources : Sources::defaults()), m_results(new RecordListModel(this)),
      m_trending(new RecordListModel(this)), m_recommended(new RecordListModel(this))
{
    for (RecordListModel *model : {m_results, m_trending, m_recommended})
        model->setImageSize(QStringLiteral("w500"));
    // Single shot with restart: a burst of typing leads to one timeout, kDebounceMs after the last
    // change.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { Coro::detach(search(), "SearchScreen.search"); });

    // Start-up loads, in this order, none waiting for another. No search runs yet.
    Coro::detach(fetchGenresAndCast(), "SearchScreen.genresAndCast");
    // Needs no backend, so the years are in place when the constructor returns, whatever the other
    // loads do.
    fetchYears();
    Coro::detach(fetchTrendingAndRecommended(), "SearchScreen.trending");
    Coro::detach(fetchVJs(), "SearchScreen.vjs");
}

SearchScreenController::~SearchScreenController()
{
    // No timeout can start a search during teardown. Coroutines still waiting hold a QPointer,
    // find it null when they resume, and return without using members.
    m_debounce.stop();
    releaseLater(m_results->records());
}

void SearchScreenController::fetchYears()
{
    // The local date decides: at 23:30 UTC on 31 December 2024, a user three hours ahead already
    // gets 2025 as the first year.
    m_years = yearsFrom(Clock::now().toLocalTime().date().year());
}

// Loads genres and cast as a pair: both are stored only after both reads succeed, so a failure of
// the second also discards the first and shows one shared message.
QCoro::Task<> SearchScreenController::fetchGenresAndCast()
{
    QPointer<SearchScreenController> self(this);
    try {
        const QVariantList genres = co_await m_sources.genres();
        if (!self)
            co_return;
        // An empty query with the kind "cast" asks for the list that fills the cast options.
        const QVariantList cast = co_await m_sources.searchContent(QString(), kCast);
        if (!self)
            co_return;
        m_genres = genres;
        m_castList = cast;
        emit filtersChanged();
        emit chipOptionsChanged();
    } catch (...) {
        qCDebug(lcSearch).noquote() << "Error loading genres and cast:" << errorText(std::current_exception());
        if (!self)
            co_return;
        m_errorMessage = genresFailedMessage();
    }
    emit changed();
}

// Fills trending from the movies and recommended from the series, both or neither. A failure is
// only logged, leaving the two lists as they were and m_errorMessage untouched.
QCoro::Task<> SearchScreenController::fetchTrendingAndRecommended()
{
    QPointer<SearchScreenController> self(this);
    try {
        const QVariantList movies = co_await m_sources.translatedMovies();
        if (!self)
            co_return;
        const QVariantList series = co_await m_sources.translatedSeries();
        if (!self)
            co_return;
        m_trending->setRecords(movies);
        m_recommended->setRecords(series);
        emit changed();
    } catch (...) {
        qCDebug(lcSearch).noquote() << "Error loading suggestions:" << errorText(std::current_exception());
    }
}

QCoro::Task<> SearchScreenController::fetchVJs()
{
    QPointer<SearchScreenController> self(this);
    try {
        const QVariantList vjs = co_await m_sources.vjs();
        if (!self)
            co_return;
        m_vjs = vjs;
        // Only the dropdowns offer VJs, so unlike the genres and cast this load does not announce
        // new chip options.
        emit filtersChanged();
    } catch (...) {
        qCDebug(lcSearch).noquote() << "Error loading VJs:" << errorText(std::current_exception());
    }
}

// Frees a large list of rows on a worker thread: tens of thousands of values take long enough
// to destroy that the window would miss a frame.
void SearchScreenController::releaseLater(QVariantList rows)
{
    // A short list is simply freed here as the parameter goes out of scope; a worker is not worth
    // starting for it.
    if (rows.size() < 500)
        return;
    (void)QtConcurrent::run([rows = std::move(rows)]() mutable { rows.clear(); });
}

// Runs one search from the current text and filters to the shown results. Errors and stale answers
// are handled after each wait, so a failed search keeps the old rows and only sets the message.
QCoro::Task<> SearchScreenController::search()
{
    QPointer<SearchScreenController> self(this);
    // If search 4 is still waiting when search 5 starts, m_searchSeq is 5 and number 4 returns
    // without touching results, message or m_loading, which then belong to 5.
    const quint64 seq = ++m_searchSeq;
    // Only the copy used for searching is trimmed; m_query stays as typed, so the field's text
    // does not change under the user.
    m_searchedQuery = m_query.trimmed();
    m_loading = true;
    m_errorMessage.clear();
    // The highlighted index belongs to the old list and would point at an unrelated row in the new
    // one.
    m_currentResult = -1;
    emit changed();
    emit searchStarted();

    // A snapshot taken before the first wait, so one search never mixes old and new filters. The
    // values are positional and must follow the order of the fields in Criteria.
    const Criteria criteria{m_searchedQuery, m_vj, m_genre, m_year};
    const QString table = tableFor(m_type);
    try {
        QVariantList rows = co_await m_sources.readTable(table);
        if (!self || seq != m_searchSeq)
            co_return; // a newer search owns the screen
        // Filtering a whole table would hold up the window. The rows are moved to the worker and
        // not used here again.
        QVariantList kept = co_await QtConcurrent::run(&SearchScreenController::filterRows, std::move(rows), criteria);
        // Checked a second time, because a newer search may have started, or the screen closed,
        // during the filtering.
        if (!self || seq != m_searchSeq)
            co_return;
        // Holding the old rows keeps setRecords() from destroying them on this thread;
        // releaseLater() then takes over this last reference held here.
        QVariantList previous = m_results->records();
        m_results->setRecords(kept);
        releaseLater(std::move(previous));
        m_loading = false;
        emit changed();
        emit resultsApplied();
    } catch (...) {
        qCDebug(lcSearch).noquote() << "Search error:" << errorText(std::current_exception());
        if (!self || seq != m_searchSeq)
            co_return;
        m_errorMessage = searchFailedMessage();
        m_loading = false;
        emit changed();
    }
}

// ---------------------------------------------------------------------------------------------
// Input

void SearchScreenController::setQuery(const QString &text)
{
    // An unchanged text neither emits nor restarts the timer, so writing the same value back from
    // the field causes no search.
    if (text == m_query)
        return;
    m_query = text;
    emit queryChanged();
    m_debounce.start(); // restarts a pending one
}

void SearchScreenController::submit()
{
    // Skips the debounce and the unchanged-text check, so the same query can be run again, for
    // instance after a failure.
    Coro::detach(search(), "SearchScreen.search");
}

// Stores one filter value, where an empty value clears that filter, and searches without the
// debounce, since a choice is a single finished action.
void SearchScreenController::chooseFilter(const QString &key, const QString &value)
{
    if (key == kType)
        m_type = value;
    else if (key == kGenre)
        m_genre = value;
    else if (key == kYear)
        m_year = value;
    else if (key == kCast)
        m_cast = value;
    else if (key == kVj)
        m_vj = value;
    else
        return;
    emit filtersChanged();
    emit changed();
    Coro::detach(search(), "SearchScreen.search");
}

void SearchScreenController::openResult(int index)
{
    if (index < 0 || index >= m_results->count())
        return;
    Navigator::instance()->pushNamed(QStringLiteral("/movieDetails"), m_results->get(index));
}

void SearchScreenController::openSuggestion(const QString &list, int index)
{
    // Every list name other than "recommended" means the trending list.
    RecordListModel *model = list == QLatin1String("recommended") ? m_recommended : m_trending;
    if (index < 0 || index >= model->count())
        return;
    const QVariantMap record = model->get(index);
    // The media type comes from the record itself, not from the list it was opened from.
    const QString mediaType = CardHelper::isSeriesRecord(record) ? QStringLiteral("series") : QStringLiteral("movie");
    Navigator::instance()->push(QStringLiteral("UnifiedDetailsScreen"),
                                {{QStringLiteral("content"), CardHelper::withTextId(record)},
                                 {QStringLiteral("mediaType"), mediaType}},
                                QStringLiteral("fade"));
}

void SearchScreenController::moveResult(int delta)
{
    if (!showResults())
        return;
    // -1 stands for no highlighted result. With three results, moving down from 2 stays at 2 and
    // emits nothing; moving up from 0 gives -1. An empty list allows only -1.
    const int next = qBound(-1, m_currentResult + delta, m_results->count() - 1);
    if (next == m_currentResult)
        return;
    m_currentResult = next;
    emit changed();
}

bool SearchScreenController::openCurrentResult()
{
    // The index is tested against the present count, since moveResult() limited it by the count at
    // the time of the move. The return value tells the caller whether a result was opened.
    if (!showResults() || m_currentResult < 0 || m_currentResult >= m_results->count())
        return false;
    openResult(m_currentResult);
    return true;
}

// ---------------------------------------------------------------------------------------------
// What the screen shows

QString SearchScreenController::genreName(const QString &id) const
{
    // A linear search by text id. The result is empty when the id is unknown or the genres have
    // not loaded, which summaryParts() has to handle.
    for (const QVariant &g : m_genres) {
        const QVariantMap genre = g.toMap();
        if (idText(genre.value(QStringLiteral("id"))) == id)
            return Records::text(genre, QStringLiteral("name"));
    }
    return {};
}

QString SearchScreenController::vjName(const QString &id) const
{
    for (const QVariant &v : m_vjs) {
        const QVariantMap vj = v.toMap();
        if (idText(vj.value(QStringLiteral("id"))) == id)
            return Records::text(vj, QStringLiteral("name"));
    }
    return {};
}

// Builds the dropdowns anew from the loaded lists on each call. A list that has not loaded still
// gives a usable dropdown with only its "All" entry.
QVariantList SearchScreenController::dropdowns() const
{
    auto dropdown = [](const QString &key, const QString &hint, const QString &value, QVariantList options) {
        QString display = hint;
        for (const QVariant &o : std::as_const(options)) {
            const QVariantMap m = o.toMap();
            // With no value the hint stays: an unset genre shows "Genre", not "All Genres". The
            // hint also remains when a chosen value is not among the options.
            if (!value.isEmpty() && m.value(QStringLiteral("value")).toString() == value) {
                display = m.value(QStringLiteral("label")).toString();
                break;
            }
        }
        return QVariantMap{{QStringLiteral("key"), key},
                           {QStringLiteral("hint"), hint},
                           {QStringLiteral("display"), display},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("options"), options}};
    };

    // Label and value differ here: "Movies" is shown, while "Movie" is stored in m_type and
    // appears in the summary. tableFor() depends on the exact value "Series".
    QVariantList types{option(QStringLiteral("All Types"), QString()), option(QStringLiteral("Movies"), QStringLiteral("Movie")),
                       option(QStringLiteral("Series"), QStringLiteral("Series"))};
    QVariantList genres{option(QStringLiteral("All Genres"), QString())};
    for (const QVariant &g : m_genres) {
        const QVariantMap genre = g.toMap();
        genres << option(Records::text(genre, QStringLiteral("name")), idText(genre.value(QStringLiteral("id"))));
    }
    QVariantList years{option(QStringLiteral("All Years"), QString())};
    for (const QString &y : m_years)
        years << option(y, y);
    QVariantList cast{option(QStringLiteral("All Cast"), QString())};
    for (const QVariant &c : m_castList) {
        // Cast entries are identified by name rather than id, so the name serves as both label and
        // value.
        const QString name = Records::text(c.toMap(), QStringLiteral("name"));
        cast << option(name, name);
    }
    QVariantList vjs{option(QStringLiteral("All VJs"), QString())};
    for (const QVariant &v : m_vjs) {
        const QVariantMap vj = v.toMap();
        vjs << option(Records::text(vj, QStringLiteral("name")), idText(vj.value(QStringLiteral("id"))));
    }
    return {dropdown(kType, QStringLiteral("All"), m_type, types), dropdown(kGenre, QStringLiteral("Genre"), m_genre, genres),
            dropdown(kYear, QStringLiteral("Year"), m_year, years), dropdown(kCast, QStringLiteral("Cast"), m_cast, cast),
            dropdown(kVj, QStringLiteral("VJ"), m_vj, vjs)};
}

QVariantMap SearchScreenController::selectedFilters() const
{
    return {{kType, m_type}, {kGenre, m_genre}, {kYear, m_year}, {kCast, m_cast}, {kVj, m_vj}};
}

// Offers a shorter form of the same filters as dropdowns(), with equal keys and values, so a
// choice made in either place shows in both.
QVariantList SearchScreenController::chipGroups() const
{
    QVariantList genres{chip(QStringLiteral("All Genres"), QString(), m_genre)};
    for (const QVariant &g : m_genres) {
        const QVariantMap genre = g.toMap();
        genres << chip(Records::text(genre, QStringLiteral("name")), idText(genre.value(QStringLiteral("id"))), m_genre);
    }
    QVariantList years{chip(QStringLiteral("All Years"), QString(), m_year)};
    // mid() copes with a list shorter than the limit. A chosen year beyond the first kChipYears
    // has no chip, so no chip in that group is selected.
    for (const QString &y : m_years.mid(0, kChipYears))
        years << chip(y, y, m_year);
    QVariantList cast{chip(QStringLiteral("All Cast"), QString(), m_cast)};
    for (const QVariant &c : m_castList.mid(0, kChipCast)) {
        const QString name = Records::text(c.toMap(), QStringLiteral("name"));
        cast << chip(name, name, m_cast);
    }
    auto group = [](const QString &key, const QVariantList &chips) {
        return QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("chips"), chips}};
    };
    return {group(kGenre, genres), group(kYear, years), group(kCast, cast)};
}

// Parts appear in a fixed order and only for filters that are set: 12 results with a genre named
// Action and the year 2021 give "Results: 12", "Genre: Action", "Year: 2021".
QStringList SearchScreenController::summaryParts() const
{
    QStringList parts{QStringLiteral("Results: %1").arg(m_results->count())};
    if (!m_genre.isEmpty()) {
        const QString name = genreName(m_genre);
        // A genre id without a known name is shown as "All" instead of as a bare id.
        parts << QStringLiteral("Genre: %1").arg(name.isEmpty() ? QStringLiteral("All") : name);
    }
    if (!m_cast.isEmpty())
        parts << QStringLiteral("Cast: %1").arg(m_cast);
    if (!m_year.isEmpty())
        parts << QStringLiteral("Year: %1").arg(m_year);
    if (!m_type.isEmpty())
        parts << QStringLiteral("Type: %1").arg(m_type);
    return parts;
}
