#pragma once

#include <QString>

#include "core/backend/QueryBuilder.h"

class BackendClient;

// The catalogue reads that more than one place sends, each written once, so that every caller
// asks the backend the same question in the same words (and a cache keyed by the question never
// holds two answers to it).
namespace BackendQueries {

// Every column of a title with its VJ's name embedded: the row's "vjs" holds {"name": …}, or null
// for a title without a VJ.
QString titleWithVjName();

// The translated titles of `table` ("movies" or "series"): published, with a VJ, newest first
// (undated last).
QueryBuilder translatedTitles(BackendClient *client, const QString &table);

// The published titles of `table` whose boolean column `flag` is set, newest first (the
// exclusives).
QueryBuilder flaggedTitles(BackendClient *client, const QString &table, const QString &flag);

// The published titles of one VJ in `table`, newest first.
QueryBuilder titlesOfVj(BackendClient *client, const QString &table, const QString &vjId);

} // namespace BackendQueries
