#pragma once

#include <QSqlDatabase>
#include <QString>

namespace navri::dev {

class AuthApi;

// Fills an empty database with the demo catalogue or a large generated one, and
// draws the pictures and sample videos the rows point at (kept in the data folder,
// so a second start reuses them).
class Seeder
{
public:
    struct Context
    {
        QSqlDatabase db;
        QString dataDir;
        QString baseUrl;            // "http://127.0.0.1:PORT", used in stored addresses
        AuthApi *auth = nullptr;
        QString demoEmail;
        QString demoPassword;
    };

    static bool seedDemo(const Context &ctx, QString *error);
    static bool seedLarge(const Context &ctx, int count, QString *error);
    // Gives the demo account `count` history rows over the catalogue's films (newest first by
    // "watched_at", each film's record as the app writes it) and a saved position for each.
    static bool seedWatchHistory(const Context &ctx, int count, QString *error);

    // Makes sure posters and sample videos exist for the rows (after a copy of the data folder
    // or a removed media folder); cheap when everything is there.
    static void ensureMedia(const Context &ctx);
};

} // namespace navri::dev
