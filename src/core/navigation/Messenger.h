#pragma once

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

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
        // Optional look. icon: a Material Icons name drawn before the text, in iconColor (the
        // text colour when not set). textColor: white when not set (a light bar, such as the
        // high-contrast yellow, needs dark text). actionColor: the action label's colour.
        QString icon;
        QColor iconColor;
        QColor textColor;
        QColor actionColor;
    };

    // A modal dialog: a title row with an optional coloured icon, the text, an optional tinted
    // info box (an icon and a line on a faint wash of infoColor, framed in it) and the buttons,
    // each optionally in its own colour (actionColors, by index; an unset colour is the default).
    struct Dialog
    {
        int id = 0;
        QString title;
        QString text;
        QStringList actions;
        bool dismissible = true;
        QString icon;
        QColor iconColor;
        QString infoText;
        QString infoIcon;
        QColor infoColor;
        QList<QColor> actionColors;
        QColor titleColor; // the title's own colour (invalid: the usual white)
    };

    static Messenger *instance();
    static Messenger *create(QQmlEngine *, QJSEngine *);

    static QColor success() { return QColor(0xFF4CAF50); }
    static QColor failure() { return QColor(0xFFF44336); }
    static QColor hint() { return QColor(0xFFFF9800); }
    static QColor neutral() { return QColor(0xFF323232); }
    static QColor accent() { return QColor(0xFFFF6A00); }
    // High contrast: a yellow bar with black text.
    static QColor highContrast() { return QColor(0xFFFFFF00); }
    static QColor onHighContrast() { return QColor(0xFF000000); }

    // A snack bar with a colour, a duration and at most one action. A new one replaces the one
    // on screen.
    int showSnackBar(const QString &text, const QColor &color, int durationMs = 4000,
                     const QString &actionLabel = QString(), std::function<void()> action = {});
    // The same with the optional look of SnackBar (icon and colours).
    int showSnackBar(SnackBar bar, std::function<void()> action = {});
    Q_INVOKABLE int showSnackBar(const QString &text, const QString &color, int durationMs = 4000);
    // From QML, with an icon and, optionally, the icon's and the text's colours.
    Q_INVOKABLE int showSnackBar(const QString &text, const QString &color, int durationMs, const QString &icon,
                                 const QString &iconColor = QString(), const QString &textColor = QString());
    Q_INVOKABLE void hideSnackBar();

    // A modal dialog. Completes with the index of the chosen action, or -1 when it was dismissed
    // (Escape or a click outside, where it may be dismissed).
    QCoro::Task<int> showDialog(const QString &title, const QString &text, const QStringList &actions,
                                bool dismissible = true);
    // The same with the title icon, the info box and the button colours of Dialog.
    QCoro::Task<int> showDialog(Dialog dialog);
    // A destructive action asks first: true only for the confirming choice; dismissal is no.
    QCoro::Task<bool> confirm(const QString &title, const QString &text,
                              const QString &confirmLabel, const QString &cancelLabel);
    // The same with the look of Dialog; its actions are {cancel, confirm}.
    QCoro::Task<bool> confirm(Dialog dialog);

    // Called by the view.
    Q_INVOKABLE void triggerSnackBarAction(int id);
    Q_INVOKABLE void answerDialog(int id, int index);

    // Tests.
    const QList<SnackBar> &history() const { return m_history; }
    std::optional<SnackBar> lastSnackBar() const;
    std::optional<Dialog> lastDialog() const;
    void clearHistory()
    {
        m_history.clear();
        m_dialogHistory.clear();
    }
    QList<int> openDialogs() const { return m_openDialogs; }

signals:
    // style: "icon", "iconColor", "textColor", "actionColor" (colours as texts, "" when unset).
    void snackBarRequested(int id, const QString &text, const QColor &color, int durationMs,
                           const QString &actionLabel, const QVariantMap &style);
    void snackBarHideRequested();
    // style: "icon", "iconColor", "infoText", "infoIcon", "infoColor", "actionColors" (a list of
    // texts, "" for the default).
    void dialogRequested(int id, const QString &title, const QString &text, const QStringList &actions,
                         bool dismissible, const QVariantMap &style);
    void dialogAnswered(int id, int index);

private:
    explicit Messenger(QObject *parent = nullptr);
    int m_nextId = 1;
    QHash<int, std::function<void()>> m_actions;
    QList<SnackBar> m_history;
    QList<Dialog> m_dialogHistory;
    QList<int> m_openDialogs;
};
