#pragma once
// MMidiEventImage draws one note of a MIDI viewer's note grid: a bar in the
// event's colour (by the editor's colour controller), its name when the row
// is tall enough for the text, and a frame, and answers where its size
// handles are. Notes have none of the other zones of an event image (name
// field, mute button, repeat and take handles).
//
// A selected note is black whatever its colour, so the selection reads at a
// glance over any colour mode; a muted one is white (light grey selected).
// Notes of the other parts an editor shows go unframed unless selected, so
// the active part stands out.

#include "editors/timeview/meventimage.h"

class MMidiEventImage : public MEventImage
{
    CM_DECLARE_CLASS(MMidiEventImage, MEventImage)

    // The fill's lightness (0 to 255) at or below which the name is white.
    static constexpr int kWhiteTextLightness = 109;
    // Handles are limited to this width.
    static constexpr int32 kMaxHandleWidth = 10;

    MMidiEventImage() = default;
    // The view is normally a PMidiViewer; not held.
    explicit MMidiEventImage(MTimeView* view) : MEventImage(view) {}
    MMidiEventImage(const MMidiEventImage& other) : MEventImage(other) {}

    void draw(MEvent* event, MContext* context, UDrawPort& port, const Veltraxon::Rect& eventRect,
              const Veltraxon::Rect& updateRect, const Veltraxon::Rect& visibleRect) override;
    // Side 1 the start (left) handle, any other the end handle; false when
    // the note is too narrow for one.
    bool getSizeHandleRect(const Veltraxon::Rect& eventRect, int32 side, URect& out) override;
    bool hitRepeatHandle(const Veltraxon::Point&, MEvent*, MContext*) override { return false; }
    bool hitMuteButton(const Veltraxon::Point&, MEvent*, MContext*) override { return false; }
    bool hitTakeHandle(const Veltraxon::Point&, MEvent*, MContext*) override { return false; }
    bool getNameRect(const Veltraxon::Rect&, URect&) override { return false; }
};
