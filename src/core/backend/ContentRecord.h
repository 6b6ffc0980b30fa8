#pragma once

#include <QList>
#include <QVariantList>
#include <QVariantMap>

// A backend row (movie, series, season, episode, profile …) as a string-keyed map of JSON values:
// strings, numbers (qlonglong or double), booleans, null (an invalid QVariant is never produced;
// JSON null arrives as a QVariant holding std::nullptr_t), nested maps and lists.
using ContentRecord = QVariantMap;
using ContentRecordList = QList<ContentRecord>;
