/*
 * Reads the command line into one DevServerOptions value, starts a DevServer with it and then runs
 * the event loop. Option values are checked one after another, and the first bad one stops the
 * program with a message on stderr and exit code 2, before a server exists. A start that fails, or
 * a settings file that cannot be written, gives exit code 1. The listening line goes to stdout, so
 * a calling script can keep it apart from errors.
 */
#include <DevServer.h>

#include <QCommandLineParser>
#include <QFile>
#include <QJsonDocument>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Posters are drawn with text, which needs a GUI application; it never opens a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen while this object is constructed, so the variable has to be
    // set before it. A value already in the environment wins.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("navri-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in backend for Navri on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Folder for the database and files."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Catalogue to create in an empty folder: demo | large."),
                                  QStringLiteral("KIND"));
    const QCommandLineOption appConfig(QStringLiteral("write-app-config"),
                                       QStringLiteral("Write the app's settings file pointing at this server."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption lifetime(QStringLiteral("token-lifetime"), QStringLiteral("Access token lifetime in seconds."),
                                      QStringLiteral("SECONDS"), QStringLiteral("3600"));
    const QCommandLineOption updateBuild(QStringLiteral("update-build"),
                                         QStringLiteral("Publish build N in the update document (\"current\": the app's own build)."),
                                         QStringLiteral("N"));
    const QCommandLineOption updateDocument(QStringLiteral("update-document"),
                                            QStringLiteral("Publish the JSON object in FILE as the update document."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption watchHistory(QStringLiteral("watch-history"),
                                          QStringLiteral("Give the demo account N history rows with saved positions."),
                                          QStringLiteral("N"));
    const QCommandLineOption maxRows(QStringLiteral("max-rows"),
                                     QStringLiteral("Answer table reads with at most N rows, as a hosted server's max-rows does (0: no cap)."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("Keep the REST tables in this PostgreSQL database (postgresql://user@host:port/name), "
                                                     "laid out by the backend's migrations, with row-level security; default: "
                                                     "SQLite in the data folder."),
                                      QStringLiteral("URL"));
    parser.addOptions({dataDir, port, seed, appConfig, lifetime, updateBuild, updateDocument, watchHistory, maxRows, database});
    parser.addPositionalArgument(QStringLiteral("count"), QStringLiteral("Number of titles for --seed large."), QStringLiteral("[N]"));
    // Ends the process by itself for --help or an unknown option, so the code below sees only
    // options declared above.
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    navri::dev::DevServerOptions opts;
    opts.dataDir = parser.value(dataDir);
    if (opts.dataDir.isEmpty()) {
        err << "navri-devserver: --data-dir DIR is required\n";
        return 2;
    }
    bool ok = false;
    // A negative or non-numeric port fails in toUInt. The upper limit has to be checked before the
    // narrowing cast below: 65536 would become 0 there, which means any free port.
    const uint p = parser.value(port).toUInt(&ok);
    if (!ok || p > 65535) {
        err << "navri-devserver: invalid --port\n";
        return 2;
    }
    opts.port = static_cast<quint16>(p);
    opts.tokenLifetimeSeconds = parser.value(lifetime).toInt(&ok);
    if (!ok || opts.tokenLifetimeSeconds <= 0) {
        err << "navri-devserver: invalid --token-lifetime\n";
        return 2;
    }
    opts.databaseUrl = parser.value(database);
    opts.seed = parser.value(seed);
    // Only the large seed takes a positional count. With none given, value(0) is an empty string
    // and toInt clears ok; "--seed large 10000 5" fails on the size check instead.
    if (opts.seed == QLatin1String("large")) {
        const QStringList rest = parser.positionalArguments();
        opts.largeCount = rest.value(0).toInt(&ok);
        if (rest.size() != 1 || !ok || opts.largeCount <= 0) {
            err << "navri-devserver: --seed large needs a positive count, e.g. --seed large 10000\n";
            return 2;
        }
    } else if (!opts.seed.isEmpty() && opts.seed != QLatin1String("demo")) {
        err << "navri-devserver: --seed takes demo or large N\n";
        return 2;
    } else if (!parser.positionalArguments().isEmpty()) {
        // Reached with no seed or with demo, neither of which takes a count, so "--seed demo 50"
        // stops here.
        err << "navri-devserver: unexpected argument " << parser.positionalArguments().first() << "\n";
        return 2;
    }

    // This option has no default value, so it is parsed only when given: an empty string would
    // fail toInt.
    if (parser.isSet(watchHistory)) {
        opts.watchHistoryCount = parser.value(watchHistory).toInt(&ok);
        if (!ok || opts.watchHistoryCount <= 0) {
            err << "navri-devserver: --watch-history needs a positive count\n";
            return 2;
        }
    }
    opts.maxRows = parser.value(maxRows).toInt(&ok);
    if (!ok || opts.maxRows < 0) {
        err << "navri-devserver: --max-rows takes a whole number, 0 for no cap\n";
        return 2;
    }
    if (parser.isSet(updateBuild)) {
        const QString value = parser.value(updateBuild);
        // The word "current" takes the number compiled in through NAVRI_APP_BUILD_NUMBER, which
        // has to expand to a string literal. That branch leaves ok untouched, so the test below
        // looks at the word first.
        const qint64 build = value == QLatin1String("current") ? QStringLiteral(NAVRI_APP_BUILD_NUMBER).toLongLong()
                                                               : value.toLongLong(&ok);
        if (value != QLatin1String("current") && !ok) {
            err << "navri-devserver: --update-build takes a whole number or \"current\"\n";
            return 2;
        }
        opts.updateDocument = navri::dev::DevServer::updateDocumentForBuild(build);
    }
    if (parser.isSet(updateDocument)) {
        QFile file(parser.value(updateDocument));
        QJsonParseError pe;
        // A file that cannot be opened gives a null document, and so does malformed text; the one
        // isObject test covers both, and a top-level array too.
        const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &pe)
                                                                 : QJsonDocument();
        if (!doc.isObject()) {
            err << "navri-devserver: --update-document needs a file holding a JSON object\n";
            return 2;
        }
        // Replaces the document made for --update-build when both options are given.
        opts.updateDocument = doc.object();
    }

    navri::dev::DevServer server;
    QString error;
    if (!server.start(opts, &error)) {
        err << "navri-devserver: " << error << "\n";
        return 1;
    }
    // The address is asked for after the start, because with --port 0 the port is not known before
    // then.
    out << "navri-devserver listening on " << server.baseUrl() << "\n";
    if (parser.isSet(appConfig)) {
        if (!server.writeAppConfig(parser.value(appConfig))) {
            err << "navri-devserver: cannot write " << parser.value(appConfig) << "\n";
            return 1;
        }
        out << "App settings written to " << parser.value(appConfig) << "\n";
        out << "Demo account: " << server.demoEmail() << " / " << server.demoPassword() << "\n";
    }
    // exec() blocks while the server runs, so text left in the buffer would not reach a script
    // waiting for the address.
    out.flush();
    return app.exec();
}
