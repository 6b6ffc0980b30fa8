#include "PostgresStore.h"

#include "RestInternal.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>

namespace navri::dev::PostgresStore {

namespace {

QString fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool run(QSqlDatabase db, const QString &sql, QString *error, const QVariantList &binds = {})
{
    QSqlQuery q(db);
    bool ok;
    if (binds.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok && error)
        *error = q.lastError().text();
    return ok;
}

// The tables in an order that puts every referenced row first.
const QStringList kCopyOrder = {"vjs", "genres", "movies", "series", "seasons", "episodes",
                                "profiles", "history", "watchlist", "playback_positions"};

} // namespace

bool open(const QString &connection, const QString &url, QString *error)
{
    const QUrl u(url);
    if (!u.isValid() || (u.scheme() != QLatin1String("postgresql") && u.scheme() != QLatin1String("postgres"))
        || u.host().isEmpty()) {
        *error = QStringLiteral("--database takes postgresql://user[:password]@host[:port]/database");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    if (!db.isValid()) {
        *error = QStringLiteral("Qt's PostgreSQL driver (QPSQL, Debian: libqt6sql6-psql) is not installed");
        return false;
    }
    db.setHostName(u.host());
    db.setPort(u.port(5432));
    db.setUserName(u.userName(QUrl::FullyDecoded));
    db.setPassword(u.password(QUrl::FullyDecoded));
    QString name = u.path(QUrl::FullyDecoded).mid(1);
    db.setDatabaseName(name.isEmpty() ? u.userName(QUrl::FullyDecoded) : name);
    QStringList options;
    bool timeout = false;
    for (const auto &item : QUrlQuery(u).queryItems(QUrl::FullyDecoded)) {
        options << item.first + QLatin1Char('=') + item.second;
        timeout = timeout || item.first == QLatin1String("connect_timeout");
    }
    if (!timeout)
        options << QStringLiteral("connect_timeout=5");
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        *error = QStringLiteral("cannot connect to PostgreSQL at %1:%2: %3")
                     .arg(u.host()).arg(u.port(5432)).arg(db.lastError().text());
        return false;
    }
    return true;
}

bool migrate(QSqlDatabase db, bool *fresh, QString *error)
{
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT to_regclass('public.movies') IS NULL")) || !probe.next()) {
        *error = probe.lastError().text();
        return false;
    }
    *fresh = probe.value(0).toBool();
    if (*fresh) {
        QStringList files = {QStringLiteral(":/backend/local/auth.sql")};
        const QDir migrations(QStringLiteral(":/backend/migrations"));
        for (const QString &name : migrations.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
            files << migrations.filePath(name);
        if (!db.transaction()) {
            *error = db.lastError().text();
            return false;
        }
        for (const QString &file : files) {
            const QString sql = fileText(file);
            QString why;
            // Several statements in one text: PostgreSQL runs them in order.
            if (sql.isEmpty() || !run(db, sql, &why)) {
                db.rollback();
                *error = QStringLiteral("%1: %2").arg(QFileInfo(file).fileName(), sql.isEmpty() ? QStringLiteral("missing") : why);
                return false;
            }
        }
        if (!db.commit()) {
            *error = db.lastError().text();
            return false;
        }
    }
    // The REST layer names only columns it knows; each of them must exist.
    QSqlQuery cols(db);
    if (!cols.exec(QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                                  "WHERE table_schema = 'public'"))) {
        *error = cols.lastError().text();
        return false;
    }
    QSet<QString> present;
    while (cols.next())
        present.insert(cols.value(0).toString() + QLatin1Char('.') + cols.value(1).toString());
    QStringList missing;
    for (const Table &t : Schema::instance().tables())
        for (const Column &c : t.columns)
            if (!present.contains(t.name + QLatin1Char('.') + c.name))
                missing << t.name + QLatin1Char('.') + c.name;
    if (!missing.isEmpty()) {
        *error = QStringLiteral("the database lacks %1").arg(missing.join(QLatin1String(", ")));
        return false;
    }
    // Requests switch to these roles; a superuser may anyway, any other user needs to be a member.
    QString why;
    if (!run(db, QStringLiteral("GRANT anon, authenticated TO CURRENT_USER"), &why))
        qWarning("navri-devserver - cannot make the database user a member of anon and authenticated: %s",
                 qPrintable(why));
    return true;
}

bool addUser(QSqlDatabase db, const QString &id, const QString &email)
{
    return run(db, QStringLiteral("INSERT INTO auth.users (id, email) VALUES (?, ?) ON CONFLICT DO NOTHING"), nullptr,
               {id, email});
}

bool addUsers(QSqlDatabase sqlite, QSqlDatabase db, QString *error)
{
    QSqlQuery q(sqlite);
    if (!q.exec(QStringLiteral("SELECT id, email FROM auth_users"))) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        if (!addUser(db, q.value(0).toString(), q.value(1).toString())) {
            *error = QStringLiteral("cannot add the account %1 to auth.users").arg(q.value(0).toString());
            return false;
        }
    }
    return true;
}

bool copyTables(QSqlDatabase sqlite, QSqlDatabase db, QString *error)
{
    constexpr int kRowsPerInsert = 200;
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    for (const QString &name : kCopyOrder) {
        const Table *t = Schema::instance().table(name);
        QStringList quoted;
        for (const Column &c : t->columns)
            quoted << quoteIdent(c.name);
        QSqlQuery read(sqlite);
        read.setForwardOnly(true);
        if (!read.exec(QStringLiteral("SELECT %1 FROM %2").arg(quoted.join(QLatin1String(", ")), quoteIdent(name)))) {
            *error = read.lastError().text();
            db.rollback();
            return false;
        }
        const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                                 .arg(quoteIdent(name), quoted.join(QLatin1String(", ")));
        const QString oneRow = QLatin1Char('(') + QStringList(quoted.size(), QStringLiteral("?")).join(QLatin1Char(','))
            + QLatin1Char(')');
        QStringList rows;
        QVariantList binds;
        auto flush = [&]() {
            if (rows.isEmpty())
                return true;
            const bool ok = run(db, head + rows.join(QLatin1Char(',')), error, binds);
            rows.clear();
            binds.clear();
            return ok;
        };
        bool ok = true;
        while (ok && read.next()) {
            for (int i = 0; i < t->columns.size(); ++i)
                binds << rest::storeValue(t->columns[i].type, read.value(i), Store::Postgres);
            rows << oneRow;
            if (rows.size() == kRowsPerInsert)
                ok = flush();
        }
        if (!ok || !flush()) {
            *error = QStringLiteral("copying %1: %2").arg(name, *error);
            db.rollback();
            return false;
        }
        if (t->autoId
            && !run(db, QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'id'), "
                                       "greatest((SELECT max(id) FROM %1), 1))").arg(quoteIdent(name)),
                    error, {QStringLiteral("public.") + name})) {
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace navri::dev::PostgresStore
