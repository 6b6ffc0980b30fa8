/*
 * Keeps the stack of open screens and tells the view, by signals, how to follow it. A named route
 * is looked up in a table and its argument turned into screen properties; screens opened by plain
 * name skip that step. Either way the result is an entry with its own id on m_stack. The stack is
 * changed before the signals that report the change go out, so a handler that reads the navigator
 * sees the new state. The id links an entry to its later entryRemoved signal, which is how
 * pushForResult finds its answer.
 */
#include "Navigator.h"

#include "core/utils/LogCategories.h"

#include <QCoroSignal>
#include <QDebug>

// The object is made on the first call and never deleted, so no static destructor takes it away at
// exit while other code still holds the pointer.
Navigator *Navigator::instance()
{
    static Navigator *navigator = new Navigator();
    return navigator;
}

// Factory for the QML singleton: the engine gets the same object that C++ code uses, not a second
// navigator with a stack of its own.
Navigator *Navigator::create(QQmlEngine *, QJSEngine *)
{
    Navigator *n = instance();
    // Without this the engine could take ownership and delete the object along with itself,
    // leaving instance() with a dangling pointer.
    QJSEngine::setObjectOwnership(n, QJSEngine::CppOwnership);
    return n;
}

Navigator::Navigator(QObject *parent) : QObject(parent) {}

namespace {

// Builder for routes that take no argument. Whatever is passed is ignored, so such a route is
// never refused and opens with no properties.
std::optional<QVariantMap> noArgument(const QVariant &)
{
    return QVariantMap{};
}

// Gives a null value for a missing key and for a value that is not a QString. Nothing is
// converted: a number 42 comes back as null, not as the text "42".
QVariant textOrNull(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    return v.metaType().id() == QMetaType::QString ? v : QVariant();
}

Navigator::Route simple(const QString &screen)
{
    return Navigator::Route{screen, &noArgument};
}

} // namespace

// Built once on the first call; the reference stays valid for the rest of the run. To add a route,
// add a row here, and give its screen a row in screenUrl() too, or it opens the placeholder page.
const QHash<QString, Navigator::Route> &Navigator::routes()
{
    static const QHash<QString, Route> table = {
        {QStringLiteral("/home"), simple(QStringLiteral("MainNavigation"))},
        {QStringLiteral("/login"), simple(QStringLiteral("LoginScreen"))},
        {QStringLiteral("/signup"), simple(QStringLiteral("SignUpScreen"))},
        {QStringLiteral("/resetPassword"), simple(QStringLiteral("ResetPasswordScreen"))},
        {QStringLiteral("/updatePassword"),
         Route{QStringLiteral("UpdatePasswordScreen"),
               [](const QVariant &arg) -> std::optional<QVariantMap> {
                   // An argument that cannot be converted to a map gives an empty one here, so
                   // this route does not refuse it: accessToken is then passed on as null.
                   const QVariantMap map = arg.toMap();
                   return QVariantMap{{QStringLiteral("accessToken"),
                                       textOrNull(map, QStringLiteral("accessToken"))}};
               }}},
        {QStringLiteral("/setNewPassword"),
         Route{QStringLiteral("SetNewPasswordScreen"),
               [](const QVariant &arg) -> std::optional<QVariantMap> {
                   const QVariantMap map = arg.toMap();
                   // Both keys are passed on even when one is absent, so the screen can tell a
                   // missing token by its null value.
                   return QVariantMap{
                       {QStringLiteral("accessToken"), textOrNull(map, QStringLiteral("accessToken"))},
                       {QStringLiteral("refreshToken"), textOrNull(map, QStringLiteral("refreshToken"))}};
               }}},
        {QStringLiteral("/onboarding"), simple(QStringLiteral("OnboardingScreen"))},
        {QStringLiteral("/search"), simple(QStringLiteral("SearchScreen"))},
        {QStringLiteral("/movieDetails"),
         Route{QStringLiteral("UnifiedDetailsScreen"),
               [](const QVariant &arg) -> std::optional<QVariantMap> {
                   // The type must be exactly QVariantMap. A missing argument or a plain id yields
                   // no value, and the caller then reports the route as one it cannot open.
                   if (arg.metaType().id() != QMetaType::QVariantMap)
                       return std::nullopt;
                   // A new map, so the screen never changes the caller's record; this route
                   // always shows the record as a movie.
                   QVariantMap copy;
                   const QVariantMap source = arg.toMap();
                   for (auto it = source.cbegin(); it != source.cend(); ++it)
                       copy.insert(it.key(), it.value());
                   // The record is nested under "content" rather than spread out, so its own keys
                   // cannot collide with mediaType.
                   return QVariantMap{{QStringLiteral("content"), copy},
                                      {QStringLiteral("mediaType"), QStringLiteral("movie")}};
               }}},
        {QStringLiteral("/recommendations"), simple(QStringLiteral("RecommendationsScreen"))},
        {QStringLiteral("/profiles"), simple(QStringLiteral("ProfilesScreen"))},
        {QStringLiteral("/accessibility"), simple(QStringLiteral("AccessibilityScreen"))},
        {QStringLiteral("/notifications"), simple(QStringLiteral("NotificationsScreen"))},
        {QStringLiteral("/vjs"), simple(QStringLiteral("VJsScreen"))},
        {QStringLiteral("/continueWatching"), simple(QStringLiteral("ContinueWatchingScreen"))},
        {QStringLiteral("/history"), simple(QStringLiteral("HistoryScreen"))},
        {QStringLiteral("/watchlist"), simple(QStringLiteral("WatchlistScreen"))},
        {QStringLiteral("/accountManagement"), simple(QStringLiteral("AccountManagementScreen"))},
        {QStringLiteral("/updateRequired"), simple(QStringLiteral("UpdateRequiredScreen"))},
    };
    return table;
}

// Turns a screen name into the address of its QML file. HomeScreen, for example, gives
// "qrc:/Navri/screens/home/HomeScreen.qml". The lookup is case-sensitive.
QString Navigator::screenUrl(const QString &screen)
{
    // Screens that exist as QML files of the module. Any other name opens a placeholder page.
    static const QHash<QString, QString> files = {
        {QStringLiteral("SplashScreen"), QStringLiteral("screens/splash/SplashScreen.qml")},
        {QStringLiteral("OnboardingScreen"), QStringLiteral("screens/onboarding/OnboardingScreen.qml")},
        {QStringLiteral("MainNavigation"), QStringLiteral("screens/home/MainNavigation.qml")},
        {QStringLiteral("AccessibilityScreen"), QStringLiteral("screens/AccessibilityScreen.qml")},
        {QStringLiteral("HomeScreen"), QStringLiteral("screens/home/HomeScreen.qml")},
        {QStringLiteral("NotificationsScreen"), QStringLiteral("screens/notifications/NotificationsScreen.qml")},
        {QStringLiteral("VJsScreen"), QStringLiteral("screens/VJsScreen.qml")},
        {QStringLiteral("RecommendationsScreen"), QStringLiteral("screens/RecommendationsScreen.qml")},
        {QStringLiteral("MoreMoviesScreen"), QStringLiteral("screens/MoreMoviesScreen.qml")},
        {QStringLiteral("VJMoreScreen"), QStringLiteral("screens/VJMoreScreen.qml")},
        {QStringLiteral("AvatarSelectionScreen"), QStringLiteral("screens/profile/AvatarSelectionScreen.qml")},
        {QStringLiteral("VideoPlayerPage"), QStringLiteral("player/VideoPlayerPage.qml")},
        {QStringLiteral("LoginScreen"), QStringLiteral("screens/auth/LoginScreen.qml")},
        {QStringLiteral("SignUpScreen"), QStringLiteral("screens/auth/SignUpScreen.qml")},
        {QStringLiteral("ResetPasswordScreen"), QStringLiteral("screens/auth/ResetPasswordScreen.qml")},
        {QStringLiteral("SetNewPasswordScreen"), QStringLiteral("screens/auth/SetNewPasswordScreen.qml")},
        {QStringLiteral("UpdatePasswordScreen"), QStringLiteral("screens/auth/UpdatePasswordScreen.qml")},
        {QStringLiteral("UnifiedDetailsScreen"), QStringLiteral("screens/details/UnifiedDetailsScreen.qml")},
        {QStringLiteral("SearchScreen"), QStringLiteral("screens/SearchScreen.qml")},
        {QStringLiteral("ProfileScreen"), QStringLiteral("screens/profile/ProfileScreen.qml")},
        {QStringLiteral("DownloadsScreen"), QStringLiteral("screens/downloads/DownloadsScreen.qml")},
        {QStringLiteral("ProfileEditorScreen"), QStringLiteral("screens/profile/ProfileEditorScreen.qml")},
        {QStringLiteral("AccountManagementScreen"), QStringLiteral("screens/AccountManagementScreen.qml")},
        {QStringLiteral("ProfilesScreen"), QStringLiteral("screens/ProfilesScreen.qml")},
        {QStringLiteral("UpdateRequiredScreen"), QStringLiteral("screens/UpdateRequiredScreen.qml")},
        {QStringLiteral("ContinueWatchingScreen"), QStringLiteral("screens/ContinueWatchingScreen.qml")},
        {QStringLiteral("ContinueWatchingFullScreen"), QStringLiteral("screens/ContinueWatchingFullScreen.qml")},
        {QStringLiteral("HistoryScreen"), QStringLiteral("screens/HistoryScreen.qml")},
        {QStringLiteral("WatchlistScreen"), QStringLiteral("screens/WatchlistScreen.qml")},
    };
    // makeEntry() recognises the fallback by this file name, so the two must be changed together.
    const QString file = files.value(screen, QStringLiteral("screens/PlaceholderScreen.qml"));
    return QStringLiteral("qrc:/Navri/") + file;
}

// No value means either an unknown route or an argument its builder refused; callers treat both
// alike. An empty map is a success: the screen just has no properties.
std::optional<QVariantMap> Navigator::propsForRoute(const QString &route, const QVariant &argument)
{
    const auto it = routes().constFind(route);
    if (it == routes().cend())
        return std::nullopt;
    return it->buildProps(argument);
}

// Takes the next id but leaves the stack alone; the caller decides where the entry goes. Ids count
// up and are not reused, not even after resetForTesting(), so a late signal cannot be mistaken for
// one about a newer entry.
Navigator::Entry Navigator::makeEntry(const QString &screen, const QString &route, const QVariantMap &props)
{
    QVariantMap p = props;
    // The placeholder page serves many screens, so it is told which name was asked for. The copy
    // above keeps the caller's map unchanged.
    if (screenUrl(screen).endsWith(QLatin1String("PlaceholderScreen.qml")))
        p.insert(QStringLiteral("screenName"), screen);
    return Entry{m_nextId++, screen, route, p};
}

// On failure this returns false with the stack untouched and no signal sent.
bool Navigator::pushNamed(const QString &route, const QVariant &argument)
{
    const auto props = propsForRoute(route, argument);
    if (!props) {
        qCWarning(lcNavigation).noquote() << "Navigator - cannot open route" << route << "with this argument";
        return false;
    }
    // The route is known to exist here, since propsForRoute() has just found it.
    Entry e = makeEntry(routes().value(route).screen, route, *props);
    m_stack.append(e);
    emit pushRequested(e.id, screenUrl(e.screen), e.props, QStringLiteral("default"));
    emit stackChanged();
    return true;
}

// The argument is checked before the top screen is touched, so a refused route leaves the current
// screen in place.
bool Navigator::replaceNamed(const QString &route, const QVariant &argument)
{
    const auto props = propsForRoute(route, argument);
    if (!props) {
        qCWarning(lcNavigation).noquote() << "Navigator - cannot open route" << route << "with this argument";
        return false;
    }
    replace(routes().value(route).screen, *props);
    // replace() leaves the new entry on top with an empty route, as it only knows the screen name;
    // the route name is filled in here.
    m_stack.last().route = route;
    return true;
}

bool Navigator::clearAndPushNamed(const QString &route, const QVariant &argument)
{
    // Checked before anything is cleared: a bad route must not leave the app with an empty stack.
    // pushNamed() builds the properties again at the end.
    const auto props = propsForRoute(route, argument);
    if (!props) {
        qCWarning(lcNavigation).noquote() << "Navigator - cannot open route" << route << "with this argument";
        return false;
    }
    // The stack is emptied before the signals go out, so the loop runs over a copy. With entries
    // 1, 2, 3 the removals are reported as 3, 2, 1, top first, and each carries an invalid result.
    const QList<Entry> old = m_stack;
    m_stack.clear();
    emit clearRequested();
    for (auto it = old.crbegin(); it != old.crend(); ++it)
        emit entryRemoved(it->id, QVariant());
    // This also sends stackChanged, once for the whole change; none is sent while the stack is
    // empty.
    return pushNamed(route, argument);
}

// Opens a screen by name, without the route table. An unknown name is not an error: it opens the
// placeholder page. Returns the id that popUntil() and entryProps() accept.
int Navigator::push(const QString &screen, const QVariantMap &props, const QString &transition)
{
    Entry e = makeEntry(screen, QString(), props);
    m_stack.append(e);
    emit pushRequested(e.id, screenUrl(screen), e.props, transition);
    emit stackChanged();
    return e.id;
}

// On an empty stack this simply adds the entry, though the view still gets replaceRequested.
// Otherwise the depth stays the same and the old entry is reported as removed with an invalid
// result.
int Navigator::replace(const QString &screen, const QVariantMap &props, const QString &transition)
{
    Entry e = makeEntry(screen, QString(), props);
    std::optional<Entry> old;
    if (!m_stack.isEmpty())
        old = m_stack.takeLast();
    m_stack.append(e);
    emit replaceRequested(e.id, screenUrl(screen), e.props, transition);
    if (old)
        emit entryRemoved(old->id, QVariant());
    emit stackChanged();
    return e.id;
}

// The result travels in entryRemoved, where a pushForResult() waiting for this id picks it up.
bool Navigator::pop(const QVariant &result)
{
    if (m_stack.size() <= 1)
        return false; // the root screen stays
    const Entry e = m_stack.takeLast();
    emit popRequested(1);
    emit entryRemoved(e.id, result);
    emit stackChanged();
    return true;
}

// An id that is not on the stack pops everything down to the root. With entries 1, 4, 6,
// popUntil(4) removes 6, while popUntil(9) removes 6 and 4.
void Navigator::popUntil(int entryId)
{
    int count = 0;
    while (m_stack.size() > 1 && m_stack.last().id != entryId) {
        const Entry e = m_stack.takeLast();
        ++count;
        emit entryRemoved(e.id, QVariant());
    }
    if (count > 0) {
        // The view gets one request with the total, so it can go back in a single step instead of
        // once per screen.
        emit popRequested(count);
        emit stackChanged();
    }
}

QCoro::Task<QVariant> Navigator::pushForResult(const QString &screen, const QVariantMap &props,
                                               const QString &transition)
{
    // The entry must still be on the stack when the wait below begins; a removal during push()
    // itself would go unnoticed.
    const int id = push(screen, props, transition);
    while (true) {
        // The signal is shared by all entries, so removals of other screens are skipped and the
        // wait starts again.
        const auto answer = co_await qCoro(this, &Navigator::entryRemoved);
        if (std::get<0>(answer) == id)
            co_return std::get<1>(answer);
    }
}

// Attaching twice sends attachedChanged only once; detach() mirrors this.
void Navigator::attach()
{
    if (!m_attached) {
        m_attached = true;
        emit attachedChanged();
    }
}

void Navigator::detach()
{
    if (m_attached) {
        m_attached = false;
        emit attachedChanged();
    }
}

QString Navigator::currentScreen() const
{
    return m_stack.isEmpty() ? QString() : m_stack.last().screen;
}

QStringList Navigator::screens() const
{
    QStringList out;
    for (const Entry &e : m_stack)
        out << e.screen;
    return out;
}

// Gives an empty map for an id that is no longer on the stack, the same as for an entry without
// properties.
QVariantMap Navigator::entryProps(int entryId) const
{
    for (const Entry &e : m_stack)
        if (e.id == entryId)
            return e.props;
    return {};
}

// Sends no entryRemoved, so a pushForResult() still waiting is not completed by it.
void Navigator::resetForTesting()
{
    m_stack.clear();
    m_attached = false;
    emit clearRequested();
    emit stackChanged();
}
