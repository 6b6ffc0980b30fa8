#pragma once

// The in-process stand-in backend for tests that link it: started on a free port in a folder of
// the test's own, with the app's settings written to point at it and loaded.
#include <DevServer.h>

#include "core/platform/AppConfig.h"

#include <QTemporaryDir>

namespace TestSupport {

// Demo seed unless the options say otherwise; their data folder is always `dir`.
inline bool startStandIn(navri::dev::DevServer &server, const QTemporaryDir &dir, QString *error,
                         navri::dev::DevServerOptions options = {QString(), 0, QStringLiteral("demo")})
{
    options.dataDir = dir.path();
    if (!server.start(options, error))
        return false;
    const QString ini = dir.filePath(QStringLiteral("navri.ini"));
    if (!server.writeAppConfig(ini)) {
        *error = QStringLiteral("could not write ") + ini;
        return false;
    }
    return AppConfig::instance().loadFile(ini, error);
}

} // namespace TestSupport
