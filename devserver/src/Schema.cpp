/*
 * Holds the database's tables as data, and derives from it the lookups by name and the SQLite
 * statements that create the tables. The constructor fills the tables and their relations once, on
 * the first call of instance(), and they are read-only from then on. The REST code looks up column
 * names here before it builds SQL, and a null result is how it recognises an unknown one. The
 * owner column and the access flags of a table steer the checks made on its writes.
 */
#include "Schema.h"

namespace navri::dev {

namespace {
// %f gives seconds with three decimals, and the added zeros make six: 12:30:45.123 becomes
// 12:30:45.123000+00:00. The fixed width in UTC lets the texts sort by time. SQLite requires the
// outer parentheses around an expression used as a default.
const QString kNow = QStringLiteral(
    "(strftime('%Y-%m-%dT%H:%M:%f', 'now') || '000+00:00')");
}

// The match is exact, including case. The pointer leads into this table's own list, so it holds
// only while that list is unchanged.
const Column *Table::column(const QString &n) const
{
    for (const Column &c : columns)
        if (c.name == n)
            return &c;
    return nullptr;
}

int Table::columnIndex(const QString &n) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name == n)
            return i;
    return -1;
}

// Quoting lets a keyword serve as a name, such as the order column of seasons. An inner quote is
// doubled, so a"b becomes "a""b".
QString quoteIdent(const QString &name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Built on first use and kept until the program ends, so pointers to its tables and columns can be
// held. The constructor reads kNow, which must be initialised by then.
const Schema &Schema::instance()
{
    static const Schema schema;
    return schema;
}

Schema::Schema()
{
    using T = ColType;
    // Shared by movies and series, which each take a copy and append their own columns; a change
    // here affects both.
    const QList<Column> titleColumns = {
        {"id", T::Int, {}},
        {"title", T::Text, {}},
        {"description", T::Text, {}},
        {"vj_id", T::Int, {}},
        {"published", T::Bool, "0"},
        {"created_at", T::Timestamp, kNow},
        {"genre_ids", T::TextArray, {}},
    };
    const QList<Column> mediaColumns = {
        {"video_url", T::Text, {}},
        {"trailer_url", T::Text, {}},
        {"videolink_url", T::Text, {}},
        {"tmdb_id", T::Int, {}},
        {"thumbnail_url", T::Text, {}},
        {"cover_image_url", T::Text, {}},
        {"poster_path", T::Text, {}},
        {"backdrop_path", T::Text, {}},
        {"release_date", T::Text, {}},
    };

    Table movies{"movies", titleColumns, {"id"}, true};
    movies.columns.append({"exclusive_from_navri_movies", T::Bool, "0"});
    movies.columns.append(mediaColumns);
    m_tables.append(movies);

    Table series{"series", titleColumns, {"id"}, true};
    series.columns.append({"exclusive_from_navri", T::Bool, "0"});
    series.columns.append(mediaColumns);
    series.columns.append({{"first_air_date", T::Text, {}},
                           {"number_of_seasons", T::Int, {}},
                           {"series_type", T::Text, {}}});
    m_tables.append(series);

    m_tables.append(Table{"seasons",
                          {{"id", T::Int, {}},
                           {"series_id", T::Int, {}},
                           {"title", T::Text, {}},
                           {"season_number", T::Int, {}},
                           {"order", T::Int, {}},
                           {"published", T::Bool, "0"},
                           {"created_at", T::Timestamp, kNow}},
                          {"id"}, true});
    m_tables.append(Table{"episodes",
                          {{"id", T::Int, {}},
                           {"season_id", T::Int, {}},
                           {"title", T::Text, {}},
                           {"description", T::Text, {}},
                           {"episode_number", T::Int, {}},
                           {"season_number", T::Int, {}},
                           {"video_url", T::Text, {}},
                           {"published", T::Bool, "0"},
                           {"created_at", T::Timestamp, kNow}},
                          {"id"}, true});
    m_tables.append(Table{"vjs",
                          {{"id", T::Int, {}}, {"name", T::Text, {}},
                           {"created_at", T::Timestamp, kNow}},
                          {"id"}, true});
    m_tables.append(Table{"genres",
                          {{"id", T::Int, {}}, {"name", T::Text, {}}},
                          {"id"}, true});

    // A profile is keyed by the user's own id, which is therefore its owner column as well.
    // Defaults are SQL text, hence the inner quotes around user.
    Table profiles{"profiles",
                   {{"id", T::Uuid, {}},
                    {"name", T::Text, {}},
                    {"avatar_url", T::Text, {}},
                    {"role", T::Text, "'user'"},
                    {"created_at", T::Timestamp, kNow},
                    {"favorite_vjs", T::TextArray, {}},
                    {"favorite_genres", T::TextArray, {}},
                    {"favorite_actors", T::TextArray, {}}},
                   {"id"}, false};
    // The flags have to be set before append, which stores a copy of the table.
    profiles.ownerColumn = "id";
    profiles.publicRead = false;
    profiles.userWritable = true;
    m_tables.append(profiles);

    // Rows have a generated id of their own, so a user can have several entries for the same
    // movie_id.
    Table history{"history",
                  {{"id", T::Int, {}},
                   {"user_id", T::Uuid, {}},
                   {"movie_id", T::Text, {}},
                   {"movie_data", T::Json, {}},
                   {"watched_at", T::Timestamp, kNow}},
                  {"id"}, true};
    history.ownerColumn = "user_id";
    history.publicRead = false;
    history.userWritable = true;
    m_tables.append(history);

    // The key of user and movie allows one entry per pair, and it is the conflict target when an
    // insert asks to merge or ignore duplicates.
    Table watchlist{"watchlist",
                    {{"user_id", T::Uuid, {}},
                     {"movie_id", T::Text, {}},
                     {"movie_data", T::Json, {}},
                     {"created_at", T::Timestamp, kNow}},
                    {"user_id", "movie_id"}, false};
    watchlist.ownerColumn = "user_id";
    watchlist.publicRead = false;
    watchlist.userWritable = true;
    m_tables.append(watchlist);

    // One position per user and movie, so saving again with merging replaces the old value instead
    // of adding a row.
    Table positions{"playback_positions",
                    {{"user_id", T::Uuid, {}},
                     {"movie_id", T::Text, {}},
                     {"position_seconds", T::Int, {}},
                     {"updated_at", T::Timestamp, kNow}},
                    {"user_id", "movie_id"}, false};
    positions.ownerColumn = "user_id";
    positions.publicRead = false;
    positions.userWritable = true;
    m_tables.append(positions);

    // Each entry names a table, its column and the table referred to. createStatements writes no
    // foreign key constraints from them.
    m_fks = {{"movies", "vj_id", "vjs"},
             {"series", "vj_id", "vjs"},
             {"seasons", "series_id", "series"},
             {"episodes", "season_id", "seasons"}};
}

const Table *Schema::table(const QString &name) const
{
    for (const Table &t : m_tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

// Gives the statements in the order they must run. The tables keep SQLite's implicit rowid, by
// which the writes address rows.
QStringList Schema::createStatements() const
{
    QStringList out;
    for (const Table &t : m_tables) {
        QStringList defs;
        for (const Column &c : t.columns) {
            QString def = quoteIdent(c.name);
            // Booleans are stored as 0 or 1. Uuids, timestamps, JSON and text arrays all become
            // TEXT.
            switch (c.type) {
            case ColType::Int:
            case ColType::Bool:
                def += QLatin1String(" INTEGER");
                break;
            default:
                def += QLatin1String(" TEXT");
                break;
            }
            // SQLite allows AUTOINCREMENT only directly on an INTEGER PRIMARY KEY column, so a
            // generated key is declared here and not in the clause below.
            if (t.autoId && t.primaryKey == QStringList{c.name})
                def += QLatin1String(" PRIMARY KEY AUTOINCREMENT");
            // The default is inserted unquoted, so it must already be valid SQL, such as 0 or
            // 'user'.
            if (!c.sqlDefault.isEmpty())
                def += QLatin1String(" DEFAULT ") + c.sqlDefault;
            defs << def;
        }
        // Tables with a generated id already have their key, and a second PRIMARY KEY would be an
        // error.
        if (!t.autoId) {
            QStringList pk;
            for (const QString &k : t.primaryKey)
                pk << quoteIdent(k);
            defs << QStringLiteral("PRIMARY KEY (%1)").arg(pk.join(QLatin1String(", ")));
        }
        // An existing table is left as it is, so a column added to the schema does not reach a
        // database created earlier.
        out << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                   .arg(quoteIdent(t.name), defs.join(QLatin1String(", ")));
    }
    // The indexes come last because their tables must exist first.
    out << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_movies_created ON movies(created_at)")
        << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_series_created ON series(created_at)")
        << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_seasons_series ON seasons(series_id)")
        << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_episodes_season ON episodes(season_id)")
        << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_history_user ON history(user_id)");
    return out;
}

} // namespace navri::dev
