#pragma once

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <functional>

// Snack bars and modal dialogs. Controllers call it; the root view shows what it asks for.
class Messenger : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    struct SnackBar
    {
        int id = 0;
        QString text;
        QColor color;
        int durationMs = 4000;
        QString actionLabel;
    };

    static Messenger *instance();
    static Messenger *create(QQmlEngine *, QJSEngine *);

    static QColor success() { return QColor(0xFF4CAF50); }
    static QColor failure() { return QColor(0xFFF44336); }
    static QColor hint() { return QColor(0xFFFF9800); }
    static QColor neutral() { return QColor(0xFF323232); }

    // A snack bar with a colour, a duration and at most one action. A new one replaces the one
    // on screen.
    int showSnackBar(const QString &text, const QColor &color, int durationMs = 4000,
                     const QString &actionLabel = QString(), std::function<void()> action = {});
    Q_INVOKABLE int showSnackBar(const QString &text, const QString &color, int durationMs = 4000);
    Q_INVOKABLE void hideSnackBar();

    // A modal dialog. Completes with the index of the chosen action, or -1 when it was dismissed
    // (Escape or a click outside, where it may be dismissed).
    QCoro::Task<int> showDialog(const QString &title, const QString &text, const QStringList &actions,
                                bool dismissible = true);
    // A destructive action asks first: true only for the confirming choice; dismissal is no.
    QCoro::Task<bool> confirm(const QString &title, const QString &text,
                              const QString &confirmLabel, const QString &cancelLabel);

    // Called by the view.
    Q_INVOKABLE void triggerSnackBarAction(int id);
    Q_INVOKABLE void answerDialog(int id, int index);

    // Tests.
    const QList<SnackBar> &history() const { return m_history; }
    std::optional<SnackBar> lastSnackBar() const;
    void clearHistory() { m_history.clear(); }
    QList<int> openDialogs() const { return m_openDialogs; }

signals:
    void snackBarRequested(int id, const QString &text, const QColor &color, int durationMs,
                           const QString &actionLabel);
    void snackBarHideRequested();
    void dialogRequested(int id, const QString &title, const QString &text, const QStringList &actions,
                         bool dismissible);
    void dialogAnswered(int id, int index);

private:
    explicit Messenger(QObject *parent = nullptr);
    int m_nextId = 1;
    QHash<int, std::function<void()>> m_actions;
    QList<SnackBar> m_history;
    QList<int> m_openDialogs;
};
