/*
 * Works out where anchored child widgets go when their parent changes size, one axis at a time,
 * and applies that to every widget a TAnchorLayout holds. Add puts a widget at its design
 * rectangle. Apply recomputes each widget from that design rectangle and the design parent size,
 * never from its current position, so repeated resizes do not drift.
 */
#include "app/gui/Anchors.h"

#include <algorithm>

#include "platform/Types.h"

namespace qv {

namespace {

// delta is how much the parent has grown along this axis. Anchoring to the near edge only leaves
// pos and len exactly as designed.
void PlaceAxis(int pos, int len, bool nearEdge, bool farEdge, int designParent, int parent,
               int& outPos, int& outLen) {
    const int delta = parent - designParent;
    outPos = pos;
    outLen = len;
    if (nearEdge && farEdge) {
        // Stretching never gives a negative length: a control 100 wide whose parent shrinks by 150
        // ends up 0 wide.
        outLen = std::max(0, len + delta);
    } else if (farEdge) {
        outPos = pos + delta;
    } else if (!nearEdge && designParent > 0) {
        // With neither edge anchored, the centre is scaled by parent/designParent. For example,
        // pos 40 and len 20 in a 200 parent that grows to 400 gives centre 50 -> 100 and pos 90. A
        // design size of zero skips the scaling and keeps the design position.
        const int centre = pos + len / 2;
        outPos = MulDiv(centre, parent, designParent) - len / 2;
    }
}

}  // namespace

QRect AnchoredRect(const QRect& design, TAnchors anchors, const QSize& designParent,
                   const QSize& parent) {
    int x, w, y, h;
    PlaceAxis(design.x(), design.width(), anchors & akLeft, anchors & akRight,
              designParent.width(), parent.width(), x, w);
    PlaceAxis(design.y(), design.height(), anchors & akTop, anchors & akBottom,
              designParent.height(), parent.height(), y, h);
    return QRect(x, y, w, h);
}

void TAnchorLayout::Add(QWidget* widget, const QRect& design, TAnchors anchors) {
    widget->setGeometry(design);
    FItems.push_back({widget, design, anchors});
}

void TAnchorLayout::Apply(const QSize& parent) {
    // QPointer becomes null once a widget is destroyed, so a deleted widget is skipped instead of
    // being touched.
    for (const TItem& item : FItems)
        if (item.Widget)
            item.Widget->setGeometry(AnchoredRect(item.Design, item.Anchors, FDesignParent, parent));
}

}  // namespace qv
