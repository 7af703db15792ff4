#pragma once
// The parts of a view's area that no view in front of it covers. What a
// view draws outside the window's update walk (a mark on the window's
// overlay layer, a band drawn at once into the back buffer) keeps to these
// parts: the walk draws the views in front after it, so they would hide
// it, but nothing draws them again over such a mark.
//
// In front are the later children of the view's parent and of each of its
// ancestors, with everything inside them; the view's own children are its
// content and cover nothing. A plain UView, which draws nothing but its
// children (the containers a skin lays out), and a see-through view
// (UView::kSeeThrough) cover only with their children. A view that is
// hidden, or inside a hidden one, has no uncovered part.

#include "gui/graphics/urect.h"

#include <vector>

class UView;

class UUncoveredArea
{
public:
    // `area` in the view's local coordinates, narrowed to its visible part.
    UUncoveredArea(UView& view, const Veltraxon::Rect& area);

    // In the view's local coordinates, not overlapping one another.
    const std::vector<Veltraxon::Rect>& getParts() const { return parts; }
    bool isEmpty() const { return parts.empty(); }
    // The smallest rectangle around the parts; empty without parts.
    Veltraxon::Rect getBounds() const;

private:
    // Takes `cover` (window coordinates) out of the parts.
    void remove(const Veltraxon::Rect& cover);
    // Takes out what `front` and its children cover.
    void removeView(UView& front);

    std::vector<Veltraxon::Rect> parts;
};
