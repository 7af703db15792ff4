#pragma once
// PCursor, the project cursor of a time view: a translucent vertical band on
// the transparent overlay of the view's window, so that it moves at playback
// speed without redrawing the view underneath. The cursors of all views in
// one document window share one overlay (each holds a reference); the
// overlay leaves the shared list with its last cursor.
//
// The layer lies over the whole window, so a band keeps to the parts of its
// view that no view in front covers (UUncoveredArea): a panel or a pop-up
// view over the time view stays clear of it.
//
// The band remembered is the parts last drawn, in the overlay's
// coordinates: a draw of the same parts draws nothing, a change restores
// only the old parts' area before it draws the new ones. The old parts are
// cleared where they are, whatever the view covers now: a view that moved,
// shrank or went leaves no band behind; the bands of the window's other
// views that met those parts are painted again. A band whose layer was
// wiped since (the window resized) is drawn again at the same place.

#include "base/object/cmobject.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/urect.h"
#include "gui/views/utransparentwindow.h"

#include <vector>

class UView;

class PCursor : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PCursor, CmObject)

    explicit PCursor(UView* view = nullptr);
    // Attached to nothing, with the same brushes.
    PCursor(const PCursor& other);
    PCursor& operator=(const PCursor& other);
    ~PCursor() override;

    // Null detaches. With `restore` a drawn band is cleared first.
    void attach(UView* newView, bool restore);
    void showAt(const Veltraxon::Rect& rect);
    // `rect` in the view's coordinates.
    void draw(const Veltraxon::Rect& rect);
    // The band goes as a whole, wherever it lies; `rect` is the caller's.
    void hide(const Veltraxon::Rect& rect);

    UView* getView() const { return view; }
    UTransparentWindow* getOverlay() const { return overlay; }
    // Around the parts drawn, in the overlay's coordinates.
    URect getBand() const;
    const std::vector<Veltraxon::Rect>& getBandParts() const { return bandParts; }
    bool isDrawn() const { return drawn; }
    // How many bands were drawn (the band painted) since construction.
    int32 getDrawCount() const { return drawCount; }

    // The overlays in use (one per document window).
    static int32 countSharedOverlays();

private:
    UPoint overlayOffset() const;
    // Clears the parts where they were drawn, and paints again the bands of
    // the other cursors on the overlay that met them.
    void restoreBand();
    // Paints the parts; `again` clears them first.
    void paintBand(bool again);

    UTransparentWindow* overlay = nullptr;
    UView* view = nullptr;
    UBrush inner;
    UBrush outer;
    std::vector<Veltraxon::Rect> bandParts;
    // The parts of the inner band, inside those of the outer one.
    std::vector<Veltraxon::Rect> innerParts;
    // The overlay's count of wiped layers when the band was drawn.
    int32 bandWipes = 0;
    bool drawn = false;
    int32 drawCount = 0;
};
