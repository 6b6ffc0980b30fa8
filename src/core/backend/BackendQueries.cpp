/*
 * Builds the shared catalogue queries by layering filters on one base, the published rows with the
 * VJ's name embedded, and then adding the newest-first order. The functions only assemble a
 * QueryBuilder; the caller sends it.
 */
#include "BackendQueries.h"

#include "core/backend/BackendClient.h"

namespace BackendQueries {

QString titleWithVjName()
{
    return QStringLiteral("*, vjs(name)");
}

namespace {

QueryBuilder publishedTitles(BackendClient *client, const QString &table)
{
    return client->from(table).select(titleWithVjName()).eq(QStringLiteral("published"), true);
}

QueryBuilder &newestFirst(QueryBuilder &query)
{
    return query.order(QStringLiteral("created_at"), QueryBuilder::Descending);
}

} // namespace

QueryBuilder translatedTitles(BackendClient *client, const QString &table)
{
    // Kept in a local because the chained calls return references to it; the return then copies
    // the finished builder out.
    QueryBuilder query = publishedTitles(client, table);
    return newestFirst(query.notNull(QStringLiteral("vj_id")));
}

QueryBuilder flaggedTitles(BackendClient *client, const QString &table, const QString &flag)
{
    QueryBuilder query = publishedTitles(client, table);
    return newestFirst(query.eq(flag, true));
}

QueryBuilder titlesOfVj(BackendClient *client, const QString &table, const QString &vjId)
{
    QueryBuilder query = publishedTitles(client, table);
    return newestFirst(query.eq(QStringLiteral("vj_id"), vjId));
}

} // namespace BackendQueries
