/*
 * Turns caught failures into text by rethrowing the pointer and catching by type.
 */
#include "AppException.h"

QString errorText(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
    // Reached for a null pointer, where nothing is rethrown: no failure gives an empty text.
    return QString();
}

QString stripExceptionPrefix(const QString &text)
{
    static const QString prefix = QStringLiteral("Exception: ");
    QString out = text;
    if (out.startsWith(prefix))
        out.remove(0, prefix.size());
    return out;
}
