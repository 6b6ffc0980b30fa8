#pragma once

#include <QSqlDatabase>
#include <QString>

namespace navri::dev {

// The stand-in's REST tables on a PostgreSQL database of the operator's choosing, laid out by the
// backend's migrations (backend/migrations, built in) with row-level security. Everything else of
// the stand-in (accounts, mailbox, movie database, settings) stays in the data folder's SQLite file.
namespace PostgresStore {

// Opens a QPSQL connection named `connection` for postgresql://user[:password]@host[:port]/database
// (query items are passed on as libpq connection options). The password is never logged.
bool open(const QString &connection, const QString &url, QString *error);

// Applies the minimal auth schema and the migrations, in one transaction, when the database has
// none of the tables yet (`fresh` tells); then checks that every column the REST layer knows is
// there, and lets the connecting user switch to the request roles.
bool migrate(QSqlDatabase db, bool *fresh, QString *error);

// Gives every account of the stand-in's auth service a row in auth.users (which per-user rows
// refer to); existing rows are kept.
bool addUsers(QSqlDatabase sqlite, QSqlDatabase db, QString *error);
bool addUser(QSqlDatabase db, const QString &id, const QString &email);

// Copies the REST tables' rows (the seeded catalogue and demo rows) from SQLite, then moves the
// id sequences past the copied ids. For a freshly migrated database.
bool copyTables(QSqlDatabase sqlite, QSqlDatabase db, QString *error);

} // namespace PostgresStore

} // namespace navri::dev
