#pragma once

#include <QObject>
#include <QQmlEngine>

// The two accessibility preferences, high contrast and large text, for every screen to read.
// Both read false until the stored values have loaded.
class ContrastSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool highContrast READ highContrast WRITE setHighContrast NOTIFY changed)
    Q_PROPERTY(bool largeText READ largeText WRITE setLargeText NOTIFY changed)

public:
    static ContrastSettings *instance();
    static ContrastSettings *create(QQmlEngine *, QJSEngine *);
    // No default argument on purpose: a default-constructible singleton type makes QML build its own
    // object instead of calling create(), and screens would then read another copy than C++ does.
    explicit ContrastSettings(QObject *parent);

    bool highContrast() const { return m_highContrast; }
    bool largeText() const { return m_largeText; }
    Q_INVOKABLE void setHighContrast(bool value);
    Q_INVOKABLE void setLargeText(bool value);

    bool isLoaded() const { return m_loaded; }

    // The size a screen uses for text or an icon: the larger of its two values with large text.
    Q_INVOKABLE qreal size(qreal normal, qreal large) const { return m_largeText ? qMax(normal, large) : normal; }

signals:
    void changed();
    void loaded();

private:
    void load();
    bool m_highContrast = false;
    bool m_largeText = false;
    bool m_loaded = false;
};
