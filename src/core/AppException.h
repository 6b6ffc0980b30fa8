#pragma once

#include <QString>
#include <exception>

// The one failure type of the app. Its text form is "Exception: " + message, because the
// user-facing texts are chosen by looking for pieces of that text (and strip the prefix when an
// error is shown directly).
class AppException : public std::exception
{
public:
    explicit AppException(QString message) : m_message(std::move(message)), m_utf8(text().toUtf8()) {}

    const QString &message() const { return m_message; }
    QString text() const { return QStringLiteral("Exception: ") + m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Text form of any failure caught by a `catch (...)`: AppException's own form, the what() of
// other standard exceptions, or a generic text.
QString errorText(const std::exception_ptr &error);

// Removes a leading "Exception: " from an error text before it is shown to a user.
QString stripExceptionPrefix(const QString &text);
