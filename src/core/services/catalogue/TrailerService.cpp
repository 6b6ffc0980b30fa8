/*
 * Opens a trailer in two stages: playTrailer() tries the address stored in the record and, when
 * there is none or it fails, launches the one that searchUrl() builds from title and release date.
 * The caller is not told which stage worked, or whether one did.
 */
#include "TrailerService.h"
#include "core/utils/LogCategories.h"
#include "core/utils/Records.h"

#include "core/AppException.h"
#include "core/platform/AppConfig.h"
#include "core/utils/Urls.h"
#include "core/platform/UrlLauncher.h"

#include <QDebug>

namespace {
const QString tag = QStringLiteral("TrailerService -");

} // namespace

QUrl TrailerService::searchUrl(const ContentRecord &content)
{
    const QVariant title = content.value(QStringLiteral("title"));
    const QVariant release = content.value(QStringLiteral("release_date"));
    // The year is the first four characters of the date: "Dune" with "2021-10-22" searches for
    // "Dune 2021 trailer". Without a date it is left empty.
    const QString year = Records::isAbsent(release) ? QString() : release.toString().left(4);
    const QString query = (Records::isAbsent(title) ? QStringLiteral("Movie") : title.toString()) + QLatin1Char(' ') + year
                          + QStringLiteral(" trailer");
    return QUrl::fromEncoded(
        Urls::join(AppConfig::instance().youtubeBaseUrl(), QStringLiteral("results?search_query=")).toUtf8()
            + QUrl::toPercentEncoding(query),
        QUrl::StrictMode);
}

QCoro::Task<> TrailerService::playTrailer(ContentRecord content)
{
    QVariant trailer;
    // The first key that holds a value decides. If its address fails, the later keys are not tried
    // and the search follows.
    for (const char *key : {"trailer_url", "trailer", "youtube_trailer"}) {
        const QVariant v = content.value(QString::fromLatin1(key));
        if (!Records::isAbsent(v)) {
            trailer = v;
            break;
        }
    }
    if (trailer.isValid()) {
        try {
            const QUrl url(trailer.toString(), QUrl::StrictMode);
            // Both failures are thrown so that the catch below logs them and control falls through
            // to the search.
            if (!UrlLauncher::canLaunch(url))
                throw AppException(QStringLiteral("Cannot launch trailer URL"));
            if (!UrlLauncher::launch(url))
                throw AppException(QStringLiteral("Cannot launch trailer URL"));
            co_return;
        } catch (...) {
            qCWarning(lcVideo).noquote() << tag << "Error opening trailer:" << errorText(std::current_exception());
        }
    }
    try {
        const QUrl search = searchUrl(content);
        qCDebug(lcVideo).noquote() << tag << "Searching YouTube for the trailer";
        if (UrlLauncher::canLaunch(search))
            UrlLauncher::launch(search);
    } catch (...) {
        // Nothing more to try.
    }
    co_return;
}
