/*
 * Loads the list of VJs on construction, and the titles of one VJ when sectionFor() is first asked
 * for them. Both go through DataFetchService under a name, "vjs_list" or one built from the VJ's
 * id, with the functions in m_sources as fetchers. sectionFor() returns at once with an object
 * that starts as "loading"; a detached coroutine fills it through setResult(), whose signal tells
 * the view.
 */
#include "VJsScreenController.h"

#include "core/AppException.h"
#include "core/backend/BackendClient.h"
#include "core/backend/BackendQueries.h"
#include "core/cache/DataFetchService.h"
#include "core/navigation/Navigator.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Coro.h"
#include "screens/LogCategories.h"
#include "widgets/CardHelper.h"

#include <QDebug>

namespace {
// Read only in the constructor, so it must be set before a controller is created; a later change
// does not reach existing ones.
std::optional<VJsScreenController::Sources> g_sources;
}

VJsScreenController::Sources VJsScreenController::Sources::defaults()
{
    Sources s;
    s.vjs = []() -> QCoro::Task<QVariantList> {
        const ContentRecordList rows = co_await SupabaseService::getVJs();
        QVariantList out;
        for (const ContentRecord &r : rows)
            out << QVariantMap(r);
        co_return out;
    };
    s.titles = [](QString vjId, QString table) -> QCoro::Task<QVariantList> {
        co_return co_await BackendQueries::titlesOfVj(BackendClient::instance(), table, vjId).limit(6).list();
    };
    return s;
}

void VJsScreenController::setSourcesForTesting(std::optional<Sources> sources) { g_sources = std::move(sources); }

VJsScreenController::VJsScreenController(QObject *parent)
    : QObject(parent), m_sources(g_sources ? *g_sources : Sources::defaults())
{
    Coro::detach(load(), "VJsScreen.load");
}

QCoro::Task<> VJsScreenController::load()
{
    QPointer<VJsScreenController> self(this);
    try {
        // A copy in the coroutine's own frame, so the fetcher does not depend on m_sources if the
        // screen goes away during the wait.
        auto fetch = m_sources.vjs;
        QVariantList vjs = co_await DataFetchService::fetchMovieData(QStringLiteral("vjs_list"), fetch);
        if (!self)
            co_return;
        m_vjs = vjs;
        m_state = vjs.isEmpty() ? QStringLiteral("empty") : QStringLiteral("ready");
    } catch (...) {
        qCDebug(lcBrowse).noquote() << "Error loading VJs:" << errorText(std::current_exception());
        if (!self)
            co_return;
        m_state = QStringLiteral("error");
    }
    emit changed();
}

VJSectionLoad *VJsScreenController::sectionFor(const QVariantMap &vj)
{
    const QString id = vj.value(QStringLiteral("id")).toString();
    // A section stays in the hash whatever its state, so a failed one is handed back as it is and
    // not loaded again.
    if (VJSectionLoad *existing = m_sections.value(id))
        return existing;
    // The parent owns the section and keeps the QML engine from taking ownership of the returned
    // pointer.
    auto *section = new VJSectionLoad(this);
    m_sections.insert(id, section);
    // Everything is a parameter and nothing is captured: parameters are copied into the coroutine
    // frame, while captures would die with this temporary lambda at the first suspension.
    Coro::detach([](QPointer<VJSectionLoad> section, Sources sources, QString id) -> QCoro::Task<> {
        try {
            // Arguments are built as named values first: no temporaries inside the awaits.
            DataFetchService::Fetcher moviesFetch = [sources, id] { return sources.titles(id, QStringLiteral("movies")); };
            DataFetchService::Fetcher seriesFetch = [sources, id] { return sources.titles(id, QStringLiteral("series")); };
            QString moviesName = QStringLiteral("vj_%1_movies").arg(id);
            QString seriesName = QStringLiteral("vj_%1_series").arg(id);
            auto moviesTask = DataFetchService::fetchMovieData(std::move(moviesName), std::move(moviesFetch));
            const QVariantList movies = co_await moviesTask;
            // The series are asked for only once the movies are there. If either load throws, the
            // section becomes "failed" with both lists empty.
            auto seriesTask = DataFetchService::fetchMovieData(std::move(seriesName), std::move(seriesFetch));
            const QVariantList series = co_await seriesTask;
            if (section)
                section->setResult(QStringLiteral("ready"), movies, series);
        } catch (...) {
            qCDebug(lcBrowse).noquote() << "Error loading VJ content:" << errorText(std::current_exception());
            if (section)
                section->setResult(QStringLiteral("failed"));
        }
    }(section, m_sources, id), "VJsScreen.section");
    return section;
}

void VJsScreenController::openTitle(const QVariantMap &record, const QString &mediaType)
{
    Navigator::instance()->push(QStringLiteral("UnifiedDetailsScreen"),
                                {{QStringLiteral("content"), record}, {QStringLiteral("mediaType"), mediaType}});
}

void VJsScreenController::openMore(const QVariantMap &vj, VJSectionLoad *load)
{
    const QVariant name = vj.value(QStringLiteral("name"));
    // A missing or null name is passed as "VJ". A null load, or one still loading, gives empty
    // lists.
    Navigator::instance()->push(
        QStringLiteral("VJMoreScreen"),
        {{QStringLiteral("vjName"), name.isNull() || !name.isValid() ? QStringLiteral("VJ") : name.toString()},
         {QStringLiteral("movies"), load ? load->movies() : QVariantList()},
         {QStringLiteral("series"), load ? load->series() : QVariantList()}});
}
