#include "gui/LastEntryFollower.h"

#include <QAbstractItemView>
#include <QScrollBar>

LastEntryFollower::LastEntryFollower(QAbstractItemView* view)
    : QObject(view)
    , m_view(view)
{
    connect(view->model(), &QAbstractItemModel::rowsAboutToBeInserted, this, &LastEntryFollower::rowsComing);
}

// Asked before the rows are in: afterwards the scroll range already counts them, and the view
// would no longer look as if it showed the last row.
void LastEntryFollower::rowsComing()
{
    if (m_scrollPending)
        return;
    const QScrollBar* bar = m_view->verticalScrollBar();
    if (bar->value() < bar->maximum())
        return;
    // Once, on the next turn of the event loop: a burst of entries then costs the view one
    // layout of all its rows, not one per entry.
    m_scrollPending = true;
    QMetaObject::invokeMethod(this, [this] { scrollToEnd(); }, Qt::QueuedConnection);
}

void LastEntryFollower::scrollToEnd()
{
    m_scrollPending = false;
    m_view->scrollToBottom();
}
