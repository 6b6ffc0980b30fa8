#pragma once

#include <QLoggingCategory>

// The app's own logging category, navri.app: the start, the settings file, links handed to the app.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
