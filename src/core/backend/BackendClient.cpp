#include "BackendClient.h"

#include "core/utils/JsonDecoder.h"
#include "core/platform/ReplyLimit.h"
#include "core/utils/LogCategories.h"
#include "core/utils/Urls.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace {

// Bodies this large (a catalogue list is megabytes) are decoded on a worker thread so the window
// keeps drawing; small ones are cheaper to decode in place than to hand over.
constexpr qsizetype kOffThreadDecodeBytes = 64 * 1024;

struct Decoded
{
    bool ok = false;
    QVariant value;
    QString error;
};

Decoded decodeBody(const QByteArray &body)
{
    Decoded d;
    d.ok = JsonDecoder::decode(body, &d.value, &d.error);
    return d;
}

QVariant valueOrThrow(Decoded d)
{
    if (!d.ok)
        throw BackendException(QStringLiteral("Invalid JSON response from the server: %1").arg(d.error));
    return std::move(d.value);
}

} // namespace

BackendClient *BackendClient::instance()
{
    static BackendClient *client = new BackendClient();
    return client;
}

BackendClient::BackendClient(QObject *parent) : QObject(parent), m_auth(new AuthClient(this)) {}

QCoro::Task<> BackendClient::initialize(const QString &url, const QString &anonKey)
{
    if (m_initialized) {
        qCInfo(lcBackend).noquote() << "BackendClient - already initialized";
        co_return;
    }
    m_url = Urls::normalizedBase(url);
    m_anonKey = anonKey;
    m_initialized = true;
    co_await m_auth->restoreSession();
}

QueryBuilder BackendClient::from(const QString &table)
{
    return QueryBuilder(this, table);
}

void BackendClient::resetForTesting()
{
    m_auth->resetForTesting();
    m_initialized = false;
}

QCoro::Task<QVariant> BackendClient::send(Request request)
{
    if (m_url.isEmpty())
        throw BackendException(QStringLiteral("Backend client is not initialized"));
    const bool useSession = request.authenticated && request.bearer.isEmpty();
    QString bearer = m_anonKey;
    if (!request.bearer.isEmpty())
        bearer = request.bearer;
    else if (request.authenticated)
        bearer = co_await m_auth->bearerToken();
    // GCC 12 destroys the coroutine's locals twice when a `co_return co_await` inside a try
    // block throws, so the result is taken out of the try block first.
    QVariant result;
    std::exception_ptr failure;
    try {
        result = co_await sendOnce(request, bearer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return result;
    bool retry = false;
    try {
        std::rethrow_exception(failure);
    } catch (const BackendException &e) {
        // A 401 with a session: the access token may have run out early. Refresh once, retry once.
        retry = e.status() == 401 && useSession && m_auth->currentSession();
    } catch (...) {
    }
    if (!retry)
        std::rethrow_exception(failure);
    co_await m_auth->refreshSession();
    bearer = co_await m_auth->bearerToken();
    result = co_await sendOnce(request, bearer);
    co_return result;
}

namespace {

QString serverMessage(const QVariant &decoded)
{
    const QVariantMap map = decoded.toMap();
    for (const char *key : {"message", "msg", "error_description", "error"}) {
        const QVariant v = map.value(QLatin1String(key));
        if (v.metaType().id() == QMetaType::QString && !v.toString().isEmpty())
            return v.toString();
    }
    return QString();
}

QString serverCode(const QVariant &decoded)
{
    const QVariantMap map = decoded.toMap();
    for (const char *key : {"error_code", "code", "error"}) {
        const QVariant v = map.value(QLatin1String(key));
        if (v.metaType().id() == QMetaType::QString && !v.toString().isEmpty())
            return v.toString();
    }
    return QString();
}

} // namespace

QCoro::Task<QVariant> BackendClient::sendOnce(const Request &request, const QString &bearer)
{
    QUrl url(m_url + request.path);
    if (!request.query.isEmpty())
        url.setQuery(request.query);
    QNetworkRequest nr(url);
    nr.setTransferTimeout(m_timeoutMs);
    nr.setRawHeader("apikey", m_anonKey.toUtf8());
    nr.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    nr.setRawHeader("Accept", "application/json");
    const bool hasBody = !request.body.isEmpty() || request.method == "POST" || request.method == "PUT"
                      || request.method == "PATCH";
    // Like the official client: every request but a read says JSON, a DELETE included.
    if (hasBody || (request.method != "GET" && request.method != "HEAD"))
        nr.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto &[name, value] : request.headers)
        nr.setRawHeader(name, value);

    QNetworkReply *raw = hasBody ? m_network.sendCustomRequest(nr, request.method, request.body)
                                 : m_network.sendCustomRequest(nr, request.method);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
    ReplyLimit::watch(raw, ReplyLimit::kCatalogueBytes);
    co_await reply.get();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString what = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    if (ReplyLimit::exceeded(raw))
        throw BackendException(ReplyLimit::tooLargeMessage(ReplyLimit::kCatalogueBytes, what), status);

    // No answer at all (refused, no route, unknown host, time limit): the texts say "network" in
    // lower case, which is what the screens' message tables look for, ahead of any word of Qt's
    // own description ("Host … not found").
    if (status == 0) {
        if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
            throw BackendException(QStringLiteral("Network timeout: no answer from the server within %1 s, "
                                                  "check the network connection (%2)")
                                       .arg(m_timeoutMs / 1000.0)
                                       .arg(what));
        throw BackendException(QStringLiteral("Network connection error: the server could not be reached over the "
                                              "network: %1 (%2)")
                                   .arg(reply->errorString(), what));
    }

    // An answer cut short (the connection closed or timed out before the promised length
    // arrived) is a network failure too, never a shorter answer.
    const QNetworkReply::NetworkError transportError = reply->error();
    if (transportError == QNetworkReply::OperationCanceledError || transportError == QNetworkReply::TimeoutError)
        throw BackendException(QStringLiteral("Network timeout: the answer did not arrive in full within %1 s, "
                                              "check the network connection (%2)")
                                   .arg(m_timeoutMs / 1000.0)
                                   .arg(what));
    if (transportError > QNetworkReply::NoError && transportError < QNetworkReply::ContentAccessDenied)
        throw BackendException(QStringLiteral("Network connection error: the answer was cut short: %1 (%2)")
                                   .arg(reply->errorString(), what));

    const QByteArray body = ReplyLimit::body(raw);
    if (status >= 400) {
        QVariant decoded;
        try {
            decoded = decodeJson(body);
        } catch (const BackendException &) {
        }
        QString message = serverMessage(decoded);
        if (status >= 500)
            message = message.isEmpty() ? QStringLiteral("Server error %1 (%2)").arg(status).arg(what)
                                        : QStringLiteral("Server error %1: %2").arg(status).arg(message);
        else if (message.isEmpty())
            message = QStringLiteral("Request failed with status %1 (%2)").arg(status).arg(what);
        throw BackendException(message, status, serverCode(decoded));
    }

    if (body.trimmed().isEmpty())
        co_return QVariant();
    if (body.size() >= kOffThreadDecodeBytes) {
        Decoded d = co_await QtConcurrent::run(decodeBody, body);
        QVariant value = valueOrThrow(std::move(d));
        co_return value;
    }
    // Decoded first: a failure thrown inside a co_return operand is lost by GCC 12.
    QVariant decoded = decodeJson(body);
    co_return decoded;
}

QVariant BackendClient::decodeJson(const QByteArray &body)
{
    return valueOrThrow(decodeBody(body));
}
