/*
 * Binds the home screen's data operations to the application's services, so the controller works
 * through plain callables and Qt containers. List fetches are assigned directly, while lambdas
 * adapt the services whose signatures or result types differ from what HomeSources declares.
 */
#include "HomeScreenController.h"

#include "core/services/account/AuthService.h"
#include "core/services/account/AvatarService.h"
#include "core/services/catalogue/DataService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/services/watching/ContinueWatchingService.h"
#include "models/Profile.h"

HomeSources HomeSources::defaults()
{
    HomeSources s;
    s.translatedMovies = &DataService::fetchTranslatedMovies;
    s.translatedSeries = &DataService::fetchTranslatedSeries;
    s.exclusiveMovies = &DataService::fetchExclusiveMovies;
    s.exclusiveSeries = &DataService::fetchExclusiveSeries;
    s.genres = &DataService::fetchGenres;
    s.contentByGenre = &DataService::fetchContentByGenre;
    // The typed profile becomes a map here, and a missing profile stays nullopt rather than
    // turning into an empty map.
    s.currentUserProfile = []() -> QCoro::Task<std::optional<QVariantMap>> {
        const std::optional<Profile> profile = co_await SupabaseService::getCurrentUserProfile();
        if (!profile)
            co_return std::nullopt;
        co_return profile->toJson();
    };
    s.currentEmail = [] {
        const auto user = AuthService::instance()->signedInUser();
        return user ? user->email : QString();
    };
    s.setDefaultAvatarIfNeeded = []() -> QCoro::Task<> {
        AvatarService::instance()->setDefaultAvatarIfNeeded();
        co_return;
    };
    // The fetched items are dropped because the declared task carries no value; awaiting it
    // signals completion.
    s.loadContinueWatching = []() -> QCoro::Task<> {
        co_await ContinueWatchingService::instance()->getContinueWatchingItems();
    };
    // Passing context as the receiver makes Qt drop the connection when that object is destroyed,
    // so the handler cannot outlive it.
    s.listenContinueWatching = [](QObject *context, std::function<void()> handler) {
        QObject::connect(ContinueWatchingService::instance(), &ContinueWatchingService::continueWatchingStream,
                         context, [handler] { handler(); });
    };
    return s;
}
