// Anchored placement of child widgets: each keeps its design rectangle and
// follows the edges of its parent it is anchored to when the parent resizes.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

namespace qv {

enum TAnchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

// Where a control designed at `design` inside a parent of `designParent`
// goes when the parent is `parent`. Per axis: anchored to both edges it
// stretches, to the far edge only it moves, to the near edge only it stays,
// to neither its centre keeps its relative position.
QRect AnchoredRect(const QRect& design, TAnchors anchors, const QSize& designParent,
                   const QSize& parent);

class TAnchorLayout {
public:
    explicit TAnchorLayout(const QSize& designParent) : FDesignParent(designParent) {}
    // Places the widget at its design rectangle and remembers it.
    void Add(QWidget* widget, const QRect& design, TAnchors anchors = akLeft | akTop);
    void Apply(const QSize& parent);

private:
    struct TItem {
        QPointer<QWidget> Widget;
        QRect Design;
        TAnchors Anchors;
    };
    QSize FDesignParent;
    std::vector<TItem> FItems;
};

}  // namespace qv
