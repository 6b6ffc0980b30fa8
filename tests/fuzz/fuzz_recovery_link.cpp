// Links handed to the app from outside (its command line, a second start): only a well-formed
// recovery link reaches the reset handler, and no token ever reaches the log.

#include "FuzzSupport.h"

#include "core/services/account/DeepLinkService.h"

#include <QStringList>

namespace {
QStringList g_log;
bool g_called = false;
QString g_access;
QString g_refresh;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLog();
    fuzz::logSink() = [](const QString &message) { g_log << message; };
    DeepLinkService::instance()->setPasswordResetHandler([](const QString &access, const QString &refresh) {
        g_called = true;
        g_access = access;
        g_refresh = refresh;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_log.clear();
    g_called = false;
    const QString link = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    DeepLinkService::instance()->handleLink(link);

    const QString log = g_log.join(QLatin1Char('\n'));
    if (link.size() > DeepLinkService::kMaxLinkLength)
        FUZZ_CHECK(!g_called, QStringLiteral("an over-long link reached the handler"));
    if (g_called) {
        // A token long enough to be told apart from the log's own words never appears in it.
        for (const QString &token : {g_access, g_refresh}) {
            if (token.size() >= 12)
                FUZZ_CHECK(!log.contains(token), QStringLiteral("token in the log: ") + log);
        }
    }
    // The link's own text is never logged whole.
    if (link.size() >= 60)
        FUZZ_CHECK(!log.contains(link), QStringLiteral("link in the log: ") + log);
    return 0;
}
