#pragma once
// Where dragged objects would land in a viewer: a dotted outline at the drop
// position, optionally a label beside the pointer and the viewer's
// cross-hair. The viewer makes one when a drag enters it and hands it to the
// drag pack, which owns it; a drop builds one on the stack to compute the
// drop position by the same rules.
//
// The feedback draws on the overlay layer of the viewer's window, so the
// viewer itself is never redrawn during the drag; each move clears and
// redraws only the old and new areas joined, limited to what is visible.
// Derived feedbacks replace `draw` (their own outlines) or
// `computePosition` (their own placement).

#include "base/strings/vstring.h"
#include "gui/graphics/urect.h"
#include "gui/views/udragpack.h"
#include "gui/views/utransparentwindow.h"

class GViewer;

class GDragFeedback : public IDragFeedback
{
public:
    // Bits of `flags`.
    static constexpr uint32 kShowCrossHair = 0x1;

    // The offsets and the first position from the viewer's selection (a drag
    // out of this viewer) or from the outline the viewer gives for the data.
    GDragFeedback(GViewer* viewer, UDragPack* pack);
    GDragFeedback(const GDragFeedback&) = delete;
    GDragFeedback& operator=(const GDragFeedback&) = delete;
    ~GDragFeedback() override;

    // ----- Virtual operations, in slot order -----
    void show(UDragPack* pack, UView* view) override;
    void hide(UDragPack* pack, UView* view) override;
    void move(UDragPack* pack, UView* view, const UPoint& global) override;
    // The outline for `position` into `rect`; drawn on the overlay when
    // `paint`.
    virtual void draw(UDragPack* pack, URect& rect, bool paint);
    // The drop position for a global mouse point into `out`; true when it
    // differs from `position` (never when `out` is `position`).
    virtual bool computePosition(UDragPack* pack, const UPoint& global, UPoint& out);

    // The label box for `mouseLocal`; false (and nothing drawn) without a
    // label. Derived feedbacks draw their labels the same way.
    bool getLabelRect(URect& rect);
    void drawLabel();

    GViewer* getViewer() const { return viewer; }
    const UPoint& getGrabOffset() const { return grabOffset; }
    const UPoint& getOriginOffset() const { return originOffset; }
    const UPoint& getPosition() const { return position; }
    const UPoint& getMouseLocal() const { return mouseLocal; }
    const URect& getDrawnRect() const { return drawnRect; }
    const Veltraxon::String& getLabel() const { return label; }
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 bits) { flags = bits; }
    UOverlayDrawing& getOverlay() { return overlay; }

protected:
    // A global point in the viewer's coordinates.
    UPoint toViewer(const UPoint& global) const;
    // Asks the viewer for the label of `position` into `label`.
    bool updateLabel(UDragPack* pack);
    // `area` limited to the viewer's visible rectangle.
    void limitToVisible(URect& area) const;

    GViewer* viewer;
    UPoint grabOffset;
    UPoint originOffset;
    UPoint position;
    UPoint mouseLocal;
    URect drawnRect;
    Veltraxon::String label;
    uint32 flags = 0;
    UOverlayDrawing overlay;
};
