// A media host's folder listing (outside HTML) as the details page reads it for the first video.

#include "FuzzSupport.h"

#include "core/services/catalogue/DirectoryResolver.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QUrl listings[] = {
        QUrl(QStringLiteral("http://media.test/films/Some%20Film/")),
        QUrl(QStringLiteral("https://user@media.test:8443/series/s01")),
    };
    if (size < 1)
        return 0;
    const QUrl &listing = listings[data[0] % 2];
    const QByteArray html = fuzz::bytes(data + 1, size - 1);
    const std::optional<QString> link = DirectoryResolver::firstVideoLink(html, listing);
    if (link) {
        // Only a web address ever reaches the player, however the page is written.
        const QUrl url(*link, QUrl::StrictMode);
        FUZZ_CHECK(url.isValid(), *link);
        FUZZ_CHECK(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"), *link);
        FUZZ_CHECK(!url.host().isEmpty(), *link);
    }
    return 0;
}
