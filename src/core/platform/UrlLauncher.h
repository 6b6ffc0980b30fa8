#pragma once

#include <QUrl>
#include <functional>

// Opens web addresses in the system browser. Only http and https addresses with a host are ever
// handed over: any other scheme (file:, javascript:, custom handlers) is refused.
class UrlLauncher
{
public:
    static bool canLaunch(const QUrl &url);
    // Opens the address; false when it is refused or the system could not open it.
    static bool launch(const QUrl &url);

    // Tests: replace the system browser (the handler sees only addresses canLaunch accepts).
    using Handler = std::function<bool(const QUrl &)>;
    static void setHandlerForTesting(Handler handler);
};
