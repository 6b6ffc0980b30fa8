/*
 * Turns requests for snack bars and dialogs into signals for the user interface and carries the
 * user's reply back. A snack bar's reply runs a stored callback, while a dialog's reply resumes
 * the coroutine that waits for it. Both take their ids from one counter and are kept in histories
 * of at most 100. Nothing here locks, so calls belong on one thread.
 */
#include "Messenger.h"

#include <QCoroSignal>

Messenger *Messenger::instance()
{
    static Messenger *messenger = new Messenger();
    return messenger;
}

Messenger *Messenger::create(QQmlEngine *, QJSEngine *)
{
    Messenger *m = instance();
    // Without this the QML engine would own the singleton and could delete it while C++ still uses
    // it.
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

Messenger::Messenger(QObject *parent) : QObject(parent) {}

namespace {

QString colorText(const QColor &color)
{
    // Empty text stands for "not set". Alpha comes first: opaque red is "#ffff0000".
    return color.isValid() ? color.name(QColor::HexArgb) : QString();
}

QColor colorFrom(const QString &text)
{
    // Keeps "not set" intact, as colorText turns the invalid colour back into empty text.
    return text.isEmpty() ? QColor() : QColor(text);
}

} // namespace

int Messenger::showSnackBar(const QString &text, const QColor &color, int durationMs,
                            const QString &actionLabel, std::function<void()> action)
{
    SnackBar bar;
    bar.text = text;
    bar.color = color;
    bar.durationMs = durationMs;
    bar.actionLabel = actionLabel;
    return showSnackBar(std::move(bar), std::move(action));
}

int Messenger::showSnackBar(SnackBar bar, std::function<void()> action)
{
    bar.id = m_nextId++;
    m_actions.clear(); // the bar on screen is replaced, and its action with it
    // At most one action is held, so the id of a replaced bar no longer triggers anything.
    if (action)
        m_actions.insert(bar.id, std::move(action));
    m_history.append(bar);
    if (m_history.size() > 100)
        m_history.removeFirst();
    const QVariantMap style{{QStringLiteral("icon"), bar.icon},
                            {QStringLiteral("iconColor"), colorText(bar.iconColor)},
                            {QStringLiteral("textColor"), colorText(bar.textColor)},
                            {QStringLiteral("actionColor"), colorText(bar.actionColor)}};
    emit snackBarRequested(bar.id, bar.text, bar.color, bar.durationMs, bar.actionLabel, style);
    return bar.id;
}

int Messenger::showSnackBar(const QString &text, const QString &color, int durationMs)
{
    return showSnackBar(text, QColor(color), durationMs);
}

int Messenger::showSnackBar(const QString &text, const QString &color, int durationMs, const QString &icon,
                            const QString &iconColor, const QString &textColor)
{
    SnackBar bar;
    bar.text = text;
    bar.color = QColor(color);
    bar.durationMs = durationMs;
    bar.icon = icon;
    bar.iconColor = colorFrom(iconColor);
    bar.textColor = colorFrom(textColor);
    return showSnackBar(std::move(bar));
}

void Messenger::hideSnackBar()
{
    m_actions.clear();
    emit snackBarHideRequested();
}

void Messenger::triggerSnackBarAction(int id)
{
    // Taken out before it runs: a second trigger finds nothing, and an action that shows another
    // bar cannot destroy itself when the map is cleared.
    const auto action = m_actions.take(id);
    if (action)
        action();
}

QCoro::Task<int> Messenger::showDialog(const QString &title, const QString &text,
                                       const QStringList &actions, bool dismissible)
{
    Dialog dialog;
    dialog.title = title;
    dialog.text = text;
    dialog.actions = actions;
    dialog.dismissible = dismissible;
    return showDialog(std::move(dialog));
}

QCoro::Task<int> Messenger::showDialog(Dialog dialog)
{
    dialog.id = m_nextId++;
    const int id = dialog.id;
    m_openDialogs.append(id);
    m_dialogHistory.append(dialog);
    if (m_dialogHistory.size() > 100)
        m_dialogHistory.removeFirst();
    QStringList actionColors;
    for (const QColor &c : std::as_const(dialog.actionColors))
        actionColors << colorText(c);
    const QVariantMap style{{QStringLiteral("icon"), dialog.icon},
                            {QStringLiteral("iconColor"), colorText(dialog.iconColor)},
                            {QStringLiteral("infoText"), dialog.infoText},
                            {QStringLiteral("infoIcon"), dialog.infoIcon},
                            {QStringLiteral("infoColor"), colorText(dialog.infoColor)},
                            {QStringLiteral("actionColors"), actionColors},
                            {QStringLiteral("titleColor"), colorText(dialog.titleColor)}};
    // Waiting begins after this returns, so a listener has to answer later and not inside its
    // handler.
    emit dialogRequested(id, dialog.title, dialog.text, dialog.actions, dialog.dismissible, style);
    while (true) {
        // An answer wakes every waiting dialog. With 7 and 8 open, an answer to 8 resumes both; 7
        // sees a foreign id and waits again.
        const auto answer = co_await qCoro(this, &Messenger::dialogAnswered);
        if (std::get<0>(answer) == id)
            co_return std::get<1>(answer);
    }
}

QCoro::Task<bool> Messenger::confirm(const QString &title, const QString &text,
                                     const QString &confirmLabel, const QString &cancelLabel)
{
    QStringList actions;
    // The order fixes the meaning: 0 is cancel and 1 is confirm. Any other index also counts as
    // no.
    actions << cancelLabel << confirmLabel;
    const int index = co_await showDialog(title, text, actions, true);
    co_return index == 1;
}

QCoro::Task<bool> Messenger::confirm(Dialog dialog)
{
    // The caller's actions must have the confirming one in second place.
    const int index = co_await showDialog(std::move(dialog));
    co_return index == 1;
}

void Messenger::answerDialog(int id, int index)
{
    // Only the first answer to an open dialog passes; repeated or unknown ids are ignored.
    if (!m_openDialogs.removeOne(id))
        return;
    emit dialogAnswered(id, index);
}

std::optional<Messenger::Dialog> Messenger::lastDialog() const
{
    if (m_dialogHistory.isEmpty())
        return std::nullopt;
    // The newest dialog requested, whether or not it has been answered.
    return m_dialogHistory.last();
}

std::optional<Messenger::SnackBar> Messenger::lastSnackBar() const
{
    if (m_history.isEmpty())
        return std::nullopt;
    return m_history.last();
}
