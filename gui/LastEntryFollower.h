#pragma once

#include <QObject>

class QAbstractItemView;

// Keeps an item view on its last row while rows are added, as long as the view showed the last
// row when they came: a user watching the newest entry sees the next one arrive. A view the user
// has scrolled up keeps its place, and the selection is never touched.
class LastEntryFollower : public QObject {
    Q_OBJECT

public:
    // Follows the view's current model; the follower is a child of the view.
    explicit LastEntryFollower(QAbstractItemView* view);

private:
    void rowsComing();
    void scrollToEnd();

    QAbstractItemView* m_view;
    bool m_scrollPending = false;
};
