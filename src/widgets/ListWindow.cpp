/*
 * Exposes a growing prefix of a variant list as rows: the source is held whole, and m_count says
 * how many of its leading entries the view sees. A new source resets that prefix to one step,
 * grow() lengthens it by another, and a larger step may stretch it at once. Between resets the
 * count only rises, and it stays within the source's size.
 */
#include "ListWindow.h"

#include <algorithm>

ListWindow::ListWindow(QObject *parent) : QAbstractListModel(parent) {}

void ListWindow::setSource(const QVariantList &source)
{
    beginResetModel();
    m_source = source;
    m_count = int(std::min<qsizetype>(m_step, m_source.size()));
    endResetModel();
    emit sourceChanged();
    emit countChanged();
}

void ListWindow::setStep(int step)
{
    step = std::max(1, step);
    if (step == m_step)
        return;
    m_step = step;
    emit stepChanged();
    // A larger first window shows at once; rows already shown are never taken away.
    if (m_count < std::min(m_step, total())) {
        beginInsertRows({}, m_count, std::min(m_step, total()) - 1);
        m_count = std::min(m_step, total());
        endInsertRows();
        emit countChanged();
    }
}

bool ListWindow::grow()
{
    // With 120 entries and a step of 50 the count goes 50, 100, 120; the next call computes 120
    // again and returns false.
    const int next = int(std::min<qsizetype>(qsizetype(m_count) + m_step, m_source.size()));
    if (next <= m_count)
        return false;
    beginInsertRows({}, m_count, next - 1);
    m_count = next;
    endInsertRows();
    emit countChanged();
    return true;
}

int ListWindow::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant ListWindow::data(const QModelIndex &index, int role) const
{
    if (role != Qt::UserRole || !index.isValid() || index.row() >= m_count)
        return {};
    return m_source.at(index.row());
}

QHash<int, QByteArray> ListWindow::roleNames() const
{
    return {{Qt::UserRole, "modelData"}};
}
