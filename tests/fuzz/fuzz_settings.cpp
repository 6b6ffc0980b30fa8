// The deployment settings file (INI) the app reads at start: any content loads or is refused with
// a message, and the start-up description never shows a secret.

#include "FuzzSupport.h"

#include "core/platform/AppConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLog();
    fuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static quint64 counter = 0;
    // A new name each time: the settings reader caches files by name and modification time.
    const QString path = dir.filePath(QStringLiteral("navri-%1.ini").arg(++counter));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            fuzz::fail("cannot write the settings file", path);
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    AppConfig config;
    QString error;
    const bool loaded = config.loadFile(path, &error);
    QFile::remove(path);
    FUZZ_CHECK(loaded || !error.isEmpty(), QStringLiteral("refused without a message"));

    // One line per key; a secret's line shows *** (or nothing when it is not set). A value with a
    // line break of its own (written "\n" in the file) spreads over lines; those are not checked.
    for (const QString &key : AppConfig::knownKeys()) {
        if (config.value(key).contains(QLatin1Char('\n')) || config.value(key).contains(QLatin1Char('\r')))
            return 0;
    }
    const QStringList lines = config.describe().split(QLatin1Char('\n'));
    config.probeHost();
    FUZZ_CHECK(lines.size() == AppConfig::knownKeys().size(), config.describe());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &key = AppConfig::knownKeys().at(i);
        if (!AppConfig::isSecret(key))
            continue;
        const QString shown = lines.at(i).mid(key.size() + 3);
        FUZZ_CHECK(lines.at(i).startsWith(key + QStringLiteral(" = "))
                       && (shown == QLatin1String("***") || (shown.isEmpty() && config.value(key).isEmpty())),
                   QStringLiteral("secret %1 shown: %2").arg(key, lines.at(i)));
    }
    return 0;
}
