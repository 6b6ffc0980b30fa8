/*
 * Fills one list with a random mix of translated movies and series and tracks it as a state of
 * loading, ready, empty or error. The constructor starts load(), and retry() runs the same
 * coroutine with m_retrying set. The data comes through a Sources set of functions, copied at
 * construction, so a test can replace the services. Every path of load() that finds the controller
 * alive ends in changed().
 */
#include "RecommendationsScreenController.h"

#include "core/AppException.h"
#include "core/services/account/AuthService.h"
#include "core/navigation/Messenger.h"
#include "core/services/device/ContrastSettings.h"
#include "core/navigation/Navigator.h"
#include "core/services/catalogue/DataService.h"
#include "core/utils/Coro.h"
#include "screens/LogCategories.h"

#include <QDebug>
#include <QRandomGenerator>
#include <algorithm>

namespace {
// Read only by the constructor: a replacement must be set before the controller is created, and
// std::nullopt brings the defaults back for later ones.
std::optional<RecommendationsScreenController::Sources> g_sources;
}

RecommendationsScreenController::Sources RecommendationsScreenController::Sources::defaults()
{
    Sources s;
    s.signedIn = [] { return AuthService::instance()->signedInUser().has_value(); };
    s.movies = &DataService::fetchTranslatedMovies;
    s.series = &DataService::fetchTranslatedSeries;
    return s;
}

void RecommendationsScreenController::setSourcesForTesting(std::optional<Sources> sources)
{
    g_sources = std::move(sources);
}

RecommendationsScreenController::RecommendationsScreenController(QObject *parent)
    : QObject(parent), m_sources(g_sources ? *g_sources : Sources::defaults()), m_items(new RecordListModel(this))
{
    Coro::detach(load(), "RecommendationsScreen.load");
}

QString RecommendationsScreenController::messageFor(const QString &errorText)
{
    // Lower-cased once, so the tests ignore case. Their order decides mixed texts: "Connection
    // timeout" contains both words and gets the network message.
    const QString t = errorText.toLower();
    if (t.contains(QLatin1String("network")) || t.contains(QLatin1String("connection")))
        return QStringLiteral("No internet connection. Please check your network and try again.");
    if (t.contains(QLatin1String("timeout")))
        return QStringLiteral("Request timed out. Please try again.");
    if (t.contains(QLatin1String("user not authenticated")))
        return QStringLiteral("Please log in to view recommendations.");
    return QStringLiteral("Something went wrong. Please try again later.");
}

QCoro::Task<> RecommendationsScreenController::load()
{
    QPointer<RecommendationsScreenController> self(this);
    // A retry keeps the state it started from, so the screen stays as it is until the outcome is
    // known.
    if (!m_retrying) {
        m_state = QStringLiteral("loading");
        emit changed();
    }
    try {
        // Thrown rather than returned, so a missing session takes the same path as a failed read;
        // messageFor() recognises this text.
        if (!m_sources.signedIn || !m_sources.signedIn())
            throw AppException(QStringLiteral("User not authenticated"));
        const QVariantList movies = co_await m_sources.movies();
        if (!self)
            co_return;
        const QVariantList series = co_await m_sources.series();
        if (!self)
            co_return;
        QVariantList all = movies + series;
        // Shuffling comes before the cut, so both kinds can appear: of 30 movies and 15 series, 20
        // of the mixed 45 are kept. A shorter list is kept whole.
        std::shuffle(all.begin(), all.end(), *QRandomGenerator::global());
        m_items->setRecords(all.mid(0, 20));
        m_errorMessage.clear();
        m_retrying = false;
        m_state = all.isEmpty() ? QStringLiteral("empty") : QStringLiteral("ready");
    } catch (...) {
        const QString text = errorText(std::current_exception());
        qCDebug(lcBrowse).noquote() << "Error loading recommendations:" << text;
        // An exception skips the checks in the try block, so the controller is tested again here.
        // Records already shown are left in m_items.
        if (!self)
            co_return;
        m_errorMessage = messageFor(text);
        m_retrying = false;
        m_state = QStringLiteral("error");
    }
    emit changed();
}

void RecommendationsScreenController::retry()
{
    if (m_retrying)
        return;
    // Set before load() starts, which reads it at once; load() clears it on success and on
    // failure.
    m_retrying = true;
    emit changed();
    Coro::detach(load(), "RecommendationsScreen.retry");
}

void RecommendationsScreenController::open(int index)
{
    if (index < 0 || index >= m_items->count()) {
        // High contrast: yellow with black text.
        const bool highContrast = ContrastSettings::instance()->highContrast();
        Messenger::instance()->showSnackBar(
            Messenger::SnackBar{.text = QStringLiteral("Failed to open movie details"),
                                .color = highContrast ? Messenger::highContrast() : Messenger::failure(),
                                .durationMs = 4000, .actionLabel = QStringLiteral("OK"),
                                .textColor = highContrast ? Messenger::onHighContrast() : QColor()},
            [] { Messenger::instance()->hideSnackBar(); });
        return;
    }
    Navigator::instance()->push(QStringLiteral("UnifiedDetailsScreen"),
                                {{QStringLiteral("content"), m_items->get(index)},
                                 {QStringLiteral("mediaType"), QStringLiteral("movie")}},
                                QStringLiteral("fade"));
}
