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
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

Messenger::Messenger(QObject *parent) : QObject(parent) {}

int Messenger::showSnackBar(const QString &text, const QColor &color, int durationMs,
                            const QString &actionLabel, std::function<void()> action)
{
    const int id = m_nextId++;
    m_actions.clear(); // the bar on screen is replaced, and its action with it
    if (action)
        m_actions.insert(id, std::move(action));
    SnackBar bar{id, text, color, durationMs, actionLabel};
    m_history.append(bar);
    if (m_history.size() > 100)
        m_history.removeFirst();
    emit snackBarRequested(id, text, color, durationMs, actionLabel);
    return id;
}

int Messenger::showSnackBar(const QString &text, const QString &color, int durationMs)
{
    return showSnackBar(text, QColor(color), durationMs);
}

void Messenger::hideSnackBar()
{
    m_actions.clear();
    emit snackBarHideRequested();
}

void Messenger::triggerSnackBarAction(int id)
{
    const auto action = m_actions.take(id);
    if (action)
        action();
}

QCoro::Task<int> Messenger::showDialog(const QString &title, const QString &text,
                                       const QStringList &actions, bool dismissible)
{
    const int id = m_nextId++;
    m_openDialogs.append(id);
    emit dialogRequested(id, title, text, actions, dismissible);
    while (true) {
        const auto answer = co_await qCoro(this, &Messenger::dialogAnswered);
        if (std::get<0>(answer) == id)
            co_return std::get<1>(answer);
    }
}

QCoro::Task<bool> Messenger::confirm(const QString &title, const QString &text,
                                     const QString &confirmLabel, const QString &cancelLabel)
{
    QStringList actions;
    actions << cancelLabel << confirmLabel;
    const int index = co_await showDialog(title, text, actions, true);
    co_return index == 1;
}

void Messenger::answerDialog(int id, int index)
{
    if (!m_openDialogs.removeOne(id))
        return;
    emit dialogAnswered(id, index);
}

std::optional<Messenger::SnackBar> Messenger::lastSnackBar() const
{
    if (m_history.isEmpty())
        return std::nullopt;
    return m_history.last();
}
