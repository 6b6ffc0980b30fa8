#pragma once

#include "core/AppException.h"

// A failure of a backend request. It is an AppException (text "Exception: " + message, the
// server's message for an error answer), plus the HTTP status (0 when no answer arrived) and the
// server's error code when it sent one ("PGRST116", "invalid_credentials" …).
class BackendException : public AppException
{
public:
    BackendException(QString message, int status = 0, QString code = {})
        : AppException(std::move(message)), m_status(status), m_code(std::move(code)) {}

    int status() const { return m_status; }
    const QString &code() const { return m_code; }
    // The server answered and refused (4xx): the request itself was wrong, not the connection.
    bool isClientError() const { return m_status >= 400 && m_status < 500; }

private:
    int m_status;
    QString m_code;
};
