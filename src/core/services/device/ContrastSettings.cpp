/*
 * Holds the two display preferences in one process-wide object that C++ and QML share. The
 * constructor schedules `load` for a later pass of the event loop; it reads both stored values,
 * then emits `changed` and `loaded`. The setters update the member, store the value and notify, in
 * that order.
 */
#include "ContrastSettings.h"

#include "core/platform/PreferencesStore.h"

#include <QTimer>

static ContrastSettings *s_instance = nullptr;

ContrastSettings *ContrastSettings::instance()
{
    if (!s_instance)
        s_instance = new ContrastSettings(nullptr);
    return s_instance;
}

ContrastSettings *ContrastSettings::create(QQmlEngine *, QJSEngine *)
{
    ContrastSettings *c = instance();
    // Without this the QML engine could take ownership of the object and delete it while
    // s_instance still points to it.
    QJSEngine::setObjectOwnership(c, QJSEngine::CppOwnership);
    return c;
}

ContrastSettings::ContrastSettings(QObject *parent) : QObject(parent)
{
    if (!s_instance)
        s_instance = this;
    // Loading is not awaited by the constructor: readers see both settings off until it is done.
    QTimer::singleShot(0, this, &ContrastSettings::load);
}

void ContrastSettings::load()
{
    const auto &prefs = PreferencesStore::instance();
    // A key with no stored value reads as off.
    m_highContrast = prefs.getBool(QStringLiteral("highContrast")).value_or(false);
    m_largeText = prefs.getBool(QStringLiteral("largeText")).value_or(false);
    m_loaded = true;
    emit changed();
    emit loaded();
}

void ContrastSettings::setHighContrast(bool value)
{
    m_highContrast = value;
    PreferencesStore::instance().setBool(QStringLiteral("highContrast"), value);
    emit changed();
}

void ContrastSettings::setLargeText(bool value)
{
    m_largeText = value;
    PreferencesStore::instance().setBool(QStringLiteral("largeText"), value);
    emit changed();
}
