/*
 * Turns the global pointer position of a drag into a snapped anchor point in the viewer's
 * coordinates and paints the outline, label and cross-hair from it. The constructor fixes two
 * distances that later steps depend on: computePosition uses grabOffset to get from the pointer to
 * the anchor, and draw uses originOffset to get from the anchor to the outline. show, move and
 * hide share drawnRect, the visible area painted last, which tells the next step what to wipe.
 * Within a step, position and mouseLocal must be current before the label is asked for and
 * measured.
 */
#include "gui/editing/gdragfeedback.h"

#include "gui/editing/gselection.h"
#include "gui/editing/gviewer.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"

#include <algorithm>

namespace
{

// The dotted pen of the outline.
constexpr int16 kDragFeedbackLineStyle = 10;
// The label's text face in the scheme.
constexpr int32 kDragFeedbackLabelFont = 5;

// Viewers have no scheme of their own: the program's.
UScheme* dragFeedbackScheme(UView*)
{
    return UScheme::getDefault();
}

// Joins `add` into `area`; an empty rectangle adds nothing, and an empty
// area takes `add` as it is (a plain join would stretch it to the origin).
void dragFeedbackJoin(URect& area, const URect& add)
{
    if (add.isEmpty()) return;
    if (area.isEmpty())
        area = add;
    else
        area.join(add);
}

} // namespace

// originOffset has two meanings. For a drag out of this viewer it is the distance from the
// selection's top left corner to the anchor; for data from elsewhere it is the outline's size.
// draw makes the same isSource test to tell them apart, so both places must change together.
GDragFeedback::GDragFeedback(GViewer* viewer, UDragPack* pack) : viewer(viewer)
{
    if (!viewer || !pack) return;
    const UPoint& start = pack->getStartPoint();
    if (pack->isSource(viewer))
    {
        GSelection* selection = viewer->getSelection();
        URect bounds;
        if (!selection || !viewer->getSelectionRect(selection, bounds)) return;
        pack->setDragRect(bounds);
        Veltraxon::Point offset;
        if (viewer->queryDrop(Veltraxon::Point(bounds.left, bounds.top), pack, offset)) originOffset = offset;
        // With bounds.left 100, an offset of 8 and a press at x 130, the anchor is 108 and
        // grabOffset.x is 22. A pointer at 150 then gives 128 before snapping, and draw takes the
        // 8 off again, so the outline starts at 120.
        grabOffset.x = start.x - (bounds.left + originOffset.x);
        position.x = bounds.left + originOffset.x;
        if (viewer->getViewerFlags() & GViewer::kFreeVertical)
        {
            grabOffset.y = start.y - (bounds.top + originOffset.y);
            position.y = bounds.top + originOffset.y;
        }
        else
        {
            // Rows: the outline keeps to the row the press snapped to.
            Veltraxon::Point snapped(start.x, start.y);
            viewer->snapPoint(snapped, pack);
            // With bounds.top 40 and a press at y 47 that snaps to 45, originOffset.y is 5 and
            // grabOffset.y is 2, so the first outline lies exactly over the selection.
            originOffset.y = snapped.y - bounds.top;
            grabOffset.y = start.y - snapped.y;
            position.y = snapped.y;
        }
        return;
    }
    URect outline;
    if (viewer->getObjectRect(pack, outline)) originOffset = UPoint(outline.getWidth(), outline.getHeight());
}

GDragFeedback::~GDragFeedback() = default;

UPoint GDragFeedback::toViewer(const UPoint& global) const
{
    Veltraxon::Point p(global.x, global.y);
    if (viewer) viewer->globalToLocal(p);
    return UPoint(p);
}

void GDragFeedback::limitToVisible(URect& area) const
{
    URect visible;
    if (!viewer || !viewer->getVisibleRect(visible))
    {
        area = URect();
        return;
    }
    // Callers test the result with isEmpty, so an area wholly outside the view becomes a plain
    // empty rectangle.
    if (!Veltraxon::Rect::intersect(area, visible, area) || area.isEmpty()) area = URect();
}

bool GDragFeedback::computePosition(UDragPack* pack, const UPoint& global, UPoint& out)
{
    if (!viewer || !pack) return false;
    const UPoint local = toViewer(global);
    const bool freeVertical = (viewer->getViewerFlags() & GViewer::kFreeVertical) != 0;
    // Without free vertical placement the pointer's own y goes to snapPoint, so the row under the
    // pointer counts, not the row under the outline's edge.
    Veltraxon::Point p(local.x - grabOffset.x, freeVertical ? local.y - grabOffset.y : local.y);
    viewer->snapPoint(p, pack);
    const UPoint& start = pack->getStartPoint();
    // The holds come after snapping, so a held axis returns to its starting anchor whatever
    // snapPoint chose: in a drag out of this viewer, press 130 minus grab 22 is 108 again.
    if (pack->getFlags() & UDragPack::kHoldHorizontal) p.x = start.x - grabOffset.x;
    if (pack->getFlags() & UDragPack::kHoldVertical) p.y = start.y - grabOffset.y;
    // Written first, then compared: with `position` itself as `out` the
    // answer is false, which show relies on.
    out.x = p.x;
    out.y = p.y;
    return out.x != position.x || out.y != position.y;
}

void GDragFeedback::draw(UDragPack* pack, URect& rect, bool paint)
{
    int32 x = position.x, y = position.y;
    int32 width = originOffset.x, height = originOffset.y;
    if (pack && viewer && pack->isSource(viewer))
    {
        x = position.x - originOffset.x;
        // The top never goes above 0, and the height stays whole: position.y 3 with an offset of 5
        // gives 0, not -2.
        y = std::max(0, position.y - originOffset.y);
        width = pack->getDragRect().getWidth();
        height = pack->getDragRect().getHeight();
    }
    rect = URect(x, y, x + width, y + height);
    // rect is filled in before this test, so move can ask for the new outline without painting it.
    if (!paint || !viewer) return;
    UDrawPort* port = overlay.getDrawPort(viewer);
    if (!port) return;
    UPen pen(UColor::kBlack);
    pen.width = 1;
    pen.style = kDragFeedbackLineStyle;
    port->setPen(pen);
    // The four edges, each from its left or top end: the device's dots
    // start on pixel centres only in that direction, so an edge drawn back
    // towards the start (right to left, bottom to top) would show no dots.
    const int32 right = rect.right - 1, bottom = rect.bottom - 1;
    const Veltraxon::Point edges[4][2] = {{{rect.left, rect.top}, {right, rect.top}},
                                          {{right, rect.top}, {right, bottom}},
                                          {{rect.left, bottom}, {right, bottom}},
                                          {{rect.left, rect.top}, {rect.left, bottom}}};
    for (const auto& edge : edges)
    {
        port->moveTo(edge[0]);
        port->lineTo(edge[1]);
    }
    // Shown at once: the platform's drag loop presents nothing by itself.
    overlay.addDirty(*port, rect);
    port->release();
}

bool GDragFeedback::updateLabel(UDragPack* pack)
{
    // The old text goes first, and again after a refusal, so neither a stale nor a half-written
    // label is measured or drawn.
    label = Veltraxon::String();
    if (!viewer) return false;
    if (!viewer->getDropLabel(Veltraxon::Point(position.x, position.y), pack, label))
        label = Veltraxon::String();
    return !label.isEmpty();
}

bool GDragFeedback::getLabelRect(URect& rect)
{
    if (label.isEmpty()) return false;
    UFont font(dragFeedbackScheme(viewer)->getFont(kDragFeedbackLabelFont));
    Veltraxon::Rect measured;
    font.getStringRect(label.text16(), measured);
    const int32 width = measured.getWidth() + 10, height = measured.getHeight();
    const int32 left = mouseLocal.x + 5, bottom = mouseLocal.y - 3;
    // A pointer at (200, 100) and a text of 60 by 14 give a box from (205, 83) to (275, 97), above
    // and to the right of the pointer.
    rect = URect(left, bottom - height, left + width, bottom);
    return true;
}

void GDragFeedback::drawLabel()
{
    URect box;
    if (!viewer || !getLabelRect(box)) return;
    UDrawPort* port = overlay.getDrawPort(viewer);
    if (!port) return;
    UFont font(dragFeedbackScheme(viewer)->getFont(kDragFeedbackLabelFont));
    font.setMode(0);
    font.setColor(UColor(UColor::kBlack));
    port->setFont(font);
    port->setBrush(UBrush(UColor::kWhite));
    port->fillRect(box);
    port->setPen(UPen(UColor::kBlack));
    port->drawRect(box);
    port->drawString(label.text16(), box, 0, 0);
    overlay.addDirty(*port, box);
    port->release();
}

void GDragFeedback::show(UDragPack* pack, UView*)
{
    if (!viewer || !pack) return;
    UPoint global;
    pack->getDragPoint(global);
    computePosition(pack, global, position);
    drawnRect = URect();
    draw(pack, drawnRect, true);
    mouseLocal = toViewer(global);
    if (updateLabel(pack)) drawLabel();
    if (flags & kShowCrossHair) viewer->showCrossHair(Veltraxon::Point(position.x, position.y), pack);
    URect box;
    if (getLabelRect(box)) dragFeedbackJoin(drawnRect, box);
    limitToVisible(drawnRect);
}

void GDragFeedback::move(UDragPack* pack, UView*, const UPoint& global)
{
    if (!viewer || !pack) return;
    computePosition(pack, global, position);
    URect area = drawnRect;
    URect outline;
    // Measured without paint, because the new area must be known and restored before anything is
    // drawn; restoring it afterwards would wipe the new outline.
    draw(pack, outline, false);
    dragFeedbackJoin(area, outline);
    mouseLocal = toViewer(global);
    URect box;
    if (updateLabel(pack) && getLabelRect(box)) dragFeedbackJoin(area, box);
    if (flags & kShowCrossHair) viewer->moveCrossHair(Veltraxon::Point(position.x, position.y), pack);
    limitToVisible(area);
    if (!area.isEmpty()) overlay.restoreRect(area, viewer, true);
    drawnRect = URect();
    draw(pack, drawnRect, true);
    drawLabel();
    if (getLabelRect(box)) dragFeedbackJoin(drawnRect, box);
    limitToVisible(drawnRect);
}

void GDragFeedback::hide(UDragPack*, UView*)
{
    if (!viewer) return;
    if (!drawnRect.isEmpty()) overlay.restoreRect(drawnRect, viewer, true);
    // Emptied so that a second hide restores nothing.
    drawnRect = URect();
    if (flags & kShowCrossHair) viewer->hideCrossHair();
}
