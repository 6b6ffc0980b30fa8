#include "Log.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <cstdio>

namespace Log {

QString redact(const QString &line)
{
    // scheme://user:password@host → scheme://***@host
    static const QRegularExpression userInfo(
        QStringLiteral(R"re(([A-Za-z][A-Za-z0-9+.\-]*://)[^/\s@'"]+@)re"));
    // query and form parameters that carry secrets
    static const QRegularExpression secretParam(QStringLiteral(
        R"re(((?:api_key|apikey|access_token|refresh_token|password|token|code_verifier)=)[^&\s"'#]+)re"),
        QRegularExpression::CaseInsensitiveOption);
    // JSON fields that carry secrets
    static const QRegularExpression secretJson(QStringLiteral(
        R"re(("(?:access_token|refresh_token|password|apikey|api_key|provider_token)"\s*:\s*")[^"]*")re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral(R"re((Bearer\s+)[A-Za-z0-9\-._~+/=]+)re"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression basic(QStringLiteral(R"re((Basic\s+)[A-Za-z0-9+/=]{6,})re"));

    QString out = line;
    out.replace(userInfo, QStringLiteral("\\1***@"));
    out.replace(secretParam, QStringLiteral("\\1***"));
    out.replace(secretJson, QStringLiteral("\\1***\""));
    out.replace(bearer, QStringLiteral("\\1***"));
    out.replace(basic, QStringLiteral("\\1***"));
    return out;
}

static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    const QByteArray bytes = redact(msg).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

QString baseRules(const QString &userRules)
{
    // Rules are separated by new lines or semicolons; a rule names its category before '='.
    static const QRegularExpression separator(QStringLiteral("[;\\n]"));
    for (const QString &rule : userRules.split(separator, Qt::SkipEmptyParts)) {
        if (rule.trimmed().startsWith(QLatin1String("navri.")))
            return QStringLiteral("navri.*.debug=false");
    }
    return {};
}

void install()
{
    qInstallMessageHandler(handler);
    const QString base = baseRules(qEnvironmentVariable("QT_LOGGING_RULES"));
    if (!base.isEmpty())
        QLoggingCategory::setFilterRules(base);
}

} // namespace Log
