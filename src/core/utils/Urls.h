#pragma once

#include <QString>

// Base addresses come from the settings file in whatever form people write them ("http://h:1/",
// " https://h/t/p "). They are cleaned once, when the settings are read, and every address is
// then built with `join`, so no caller trims or adds slashes of its own.
namespace Urls {

// The address without surrounding white space and without trailing slashes.
QString normalizedBase(const QString &base);

// base + "/" + path, with exactly one slash between them whatever either side carries. An empty
// path gives the base; an empty base gives the path as it is.
QString join(const QString &base, const QString &path);

} // namespace Urls
