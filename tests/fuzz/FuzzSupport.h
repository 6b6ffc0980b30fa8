#pragma once

// Shared pieces of the libFuzzer targets: a failed check prints what differed and aborts (the
// fuzzer records the input as a crash), Qt's log is silenced so a run spends its time parsing,
// and two decoded JSON values are compared member by member.

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace fuzz {

[[noreturn]] inline void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                                                       \
    do {                                                                                                    \
        if (!(condition))                                                                                   \
            ::fuzz::fail(#condition, detail);                                                               \
    } while (false)

// Qt's messages go to `sink` (when set) instead of the console.
inline std::function<void(const QString &)> &logSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}

inline void quietLog()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        if (logSink())
            logSink()(message);
    });
}

// One application object for the targets that need an event loop's services (SQL drivers, settings).
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "navri-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// How strictly two decoded values must agree.
enum class Numbers {
    SameType,    // qlonglong and double are different values
    SameValue,   // a whole double and a qlonglong of the same value are equal
};

inline bool isNumber(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::LongLong || t == QMetaType::Double || t == QMetaType::Int;
}

// Empty when equal, else the path to the first difference.
inline QString difference(const QVariant &a, const QVariant &b, Numbers numbers, const QString &at = QStringLiteral("$"))
{
    if (numbers == Numbers::SameValue && isNumber(a) && isNumber(b)) {
        if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
            return a.toDouble() == b.toDouble() ? QString() : at + QStringLiteral(": number differs");
        return a.toLongLong() == b.toLongLong() ? QString() : at + QStringLiteral(": number differs");
    }
    if (a.typeId() != b.typeId())
        return at + QStringLiteral(": type %1 vs %2").arg(QString::fromLatin1(a.typeName()), QString::fromLatin1(b.typeName()));
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.keys() != mb.keys())
            return at + QStringLiteral(": keys differ");
        for (auto it = ma.cbegin(); it != ma.cend(); ++it) {
            const QString d = difference(it.value(), mb.value(it.key()), numbers, at + QLatin1Char('.') + it.key());
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    case QMetaType::QVariantList: {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return at + QStringLiteral(": lengths %1 vs %2").arg(la.size()).arg(lb.size());
        for (qsizetype i = 0; i < la.size(); ++i) {
            const QString d = difference(la.at(i), lb.at(i), numbers, at + QStringLiteral("[%1]").arg(i));
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    case QMetaType::Nullptr:
        return QString();
    case QMetaType::Double: {
        // Bit for bit: 0.0 and -0.0 are different texts.
        const double x = a.toDouble(), y = b.toDouble();
        return (x == y && std::signbit(x) == std::signbit(y)) ? QString() : at + QStringLiteral(": %1 vs %2").arg(x, 0, 'g', 17).arg(y, 0, 'g', 17);
    }
    case QMetaType::QString: {
        // As UTF-16 code units: texts that differ only in replaced or lone surrogates print alike.
        const QString x = a.toString(), y = b.toString();
        if (x == y)
            return QString();
        auto units = [](const QString &t) {
            QStringList out;
            for (QChar c : t)
                out << QString::number(c.unicode(), 16);
            return out.join(QLatin1Char(' '));
        };
        return at + QStringLiteral(": text [%1] vs [%2]").arg(units(x), units(y));
    }
    default:
        return a == b ? QString() : at + QStringLiteral(": %1 vs %2").arg(a.toString(), b.toString());
    }
}

} // namespace fuzz
