#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>
#include <functional>

// The root navigator (the app's navigator key). It owns the stack of screens; the QML root
// StackView only follows what it says, so code without a screen of its own (deep links, the update
// dialog) and tests work with the stack directly.
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(QString currentScreen READ currentScreen NOTIFY stackChanged)
    Q_PROPERTY(bool attached READ isAttached NOTIFY attachedChanged)

public:
    struct Entry
    {
        int id = 0;
        QString screen; // screen name, e.g. "OnboardingScreen"
        QString route;  // the named route it was opened by, or empty
        QVariantMap props;
    };

    // A named route: the screen it opens and how its argument becomes the screen's properties.
    // A route whose builder yields no value refuses the argument (a caller's programming error).
    struct Route
    {
        QString screen;
        std::function<std::optional<QVariantMap>(const QVariant &argument)> buildProps;
    };

    static Navigator *instance();
    static Navigator *create(QQmlEngine *, QJSEngine *);

    // The named-route table, in one place.
    static const QHash<QString, Route> &routes();
    // The QML file of a screen name (a placeholder page for screens still to come).
    static QString screenUrl(const QString &screen);
    static std::optional<QVariantMap> propsForRoute(const QString &route, const QVariant &argument);

    Q_INVOKABLE bool pushNamed(const QString &route, const QVariant &argument = QVariant());
    Q_INVOKABLE bool replaceNamed(const QString &route, const QVariant &argument = QVariant());
    // Removes every route, then opens the named one.
    Q_INVOKABLE bool clearAndPushNamed(const QString &route, const QVariant &argument = QVariant());

    Q_INVOKABLE int push(const QString &screen, const QVariantMap &props = {},
                         const QString &transition = QStringLiteral("default"));
    Q_INVOKABLE int replace(const QString &screen, const QVariantMap &props = {},
                            const QString &transition = QStringLiteral("default"));
    Q_INVOKABLE bool pop(const QVariant &result = QVariant());
    // Pops every screen above the one with this id.
    Q_INVOKABLE void popUntil(int entryId);

    // Pushes a screen and completes with what it pops with (an invalid value when it is removed
    // any other way).
    QCoro::Task<QVariant> pushForResult(const QString &screen, const QVariantMap &props = {},
                                        const QString &transition = QStringLiteral("default"));

    // The root view attaches itself when it is ready; until then the navigator "does not exist"
    // for code that has no screen of its own.
    Q_INVOKABLE void attach();
    Q_INVOKABLE void detach();
    bool isAttached() const { return m_attached; }

    int depth() const { return int(m_stack.size()); }
    QString currentScreen() const;
    const QList<Entry> &stack() const { return m_stack; }
    QStringList screens() const;
    Q_INVOKABLE QVariantMap entryProps(int entryId) const;

    // Tests: start over with an empty stack.
    void resetForTesting();

signals:
    // What the view must do to follow the stack.
    void pushRequested(int id, const QString &url, const QVariantMap &props, const QString &transition);
    void replaceRequested(int id, const QString &url, const QVariantMap &props, const QString &transition);
    void popRequested(int count);
    void clearRequested();
    void stackChanged();
    void attachedChanged();
    void entryRemoved(int id, const QVariant &result);

private:
    explicit Navigator(QObject *parent = nullptr);
    Entry makeEntry(const QString &screen, const QString &route, const QVariantMap &props);

    QList<Entry> m_stack;
    int m_nextId = 1;
    bool m_attached = false;
};
