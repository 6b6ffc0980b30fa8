#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace navri::dev {

enum class ColType { Int, Text, Bool, Json, TextArray, Timestamp, Uuid };

struct Column
{
    QString name;
    ColType type;
    QString sqlDefault;   // SQL expression used when an insert leaves the column out
};

// A many-to-one link: `table.fkColumn` refers to `target.id`.
struct ForeignKey
{
    QString table;
    QString fkColumn;
    QString target;
};

struct Table
{
    QString name;
    QList<Column> columns;
    QStringList primaryKey;
    bool autoId = false;          // id filled from a sequence when left out
    QString ownerColumn;          // per-user table: the column holding the owner's user id
    bool publicRead = true;       // rows readable by everybody (catalogue, profiles)
    bool userWritable = false;    // signed-in users may write their own rows

    const Column *column(const QString &name) const;
    int columnIndex(const QString &name) const;
};

// The REST schema: the ten tables and their links.
class Schema
{
public:
    static const Schema &instance();

    const Table *table(const QString &name) const;
    const QList<Table> &tables() const { return m_tables; }
    const QList<ForeignKey> &foreignKeys() const { return m_fks; }

    // The SQL that creates the tables in SQLite.
    QStringList createStatements() const;

private:
    Schema();
    QList<Table> m_tables;
    QList<ForeignKey> m_fks;
};

// Quotes an identifier that has been checked against the schema.
QString quoteIdent(const QString &name);

} // namespace navri::dev
