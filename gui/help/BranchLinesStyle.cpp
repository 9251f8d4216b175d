#include "gui/help/BranchLinesStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <QTreeView>

namespace {
// Half the width of the expand arrow that the base style draws in the middle of a node's branch
// cell, and a pixel of room: the lines end short of it.
constexpr int kArrowRoom = 6;

void fillDots(QPainter* painter, const QRect& line, const QBrush& dots)
{
    if (line.isValid())
        painter->fillRect(line, dots);
}

// The first node at the root has nothing above it to connect to.
bool isFirstRootNode(const QWidget* widget, const QRect& cell)
{
    const auto* tree = qobject_cast<const QTreeView*>(widget);
    const QModelIndex node = tree ? tree->indexAt(cell.center()) : QModelIndex();
    return node.isValid() && node.row() == 0 && node.parent() == tree->rootIndex();
}
} // namespace

// The base style comes by name: handing over the application's own style object would make
// the proxy its owner.
BranchLinesStyle::BranchLinesStyle(QObject* owner)
    : QProxyStyle(QApplication::style()->name())
{
    setParent(owner);
}

void BranchLinesStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    if (element == PE_IndicatorBranch) {
        const QRect& cell = option->rect;
        const QPoint middle = cell.center();
        const int room = option->state & State_Children ? kArrowRoom : 0;
        const QBrush dots(option->palette.color(QPalette::Dark), Qt::Dense4Pattern);
        // Across to the node's own text.
        if (option->state & State_Item) {
            if (option->direction == Qt::RightToLeft)
                fillDots(painter, QRect(QPoint(cell.left(), middle.y()), QPoint(middle.x() - room, middle.y())), dots);
            else
                fillDots(painter, QRect(QPoint(middle.x() + room, middle.y()), QPoint(cell.right(), middle.y())), dots);
        }
        // Down to the next sibling, of this node or of an ancestor.
        if (option->state & State_Sibling)
            fillDots(painter, QRect(QPoint(middle.x(), middle.y() + room), QPoint(middle.x(), cell.bottom())), dots);
        // Up to the parent or the previous sibling: from the node's own cell, or passing on the
        // way to a later sibling of an ancestor.
        const bool up = option->state & State_Item ? !isFirstRootNode(widget, cell) : bool(option->state & State_Sibling);
        if (up)
            fillDots(painter, QRect(QPoint(middle.x(), cell.top()), QPoint(middle.x(), middle.y() - room)), dots);
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
