// Headers nearly every part of navri_core includes, compiled once per build instead of once per
// file (target_precompile_headers). Only what many files use belongs here: a header added for one
// file costs every other file.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtConcurrent>
#include <QtQml/qqmlprivate.h>

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QCoroTimer>

#include <functional>
#include <memory>
#include <vector>
