#pragma once

#include <QProxyStyle>

// The application's style with a tree's connecting lines and lines at the root drawn in, from
// each node to its parent and on to its next sibling. Fusion, the style Qt takes where the
// desktop names no other, draws the expand arrows only.
class BranchLinesStyle : public QProxyStyle {
public:
    // Over an instance of its own of the application's style; deleted with `owner`.
    explicit BranchLinesStyle(QObject* owner);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
