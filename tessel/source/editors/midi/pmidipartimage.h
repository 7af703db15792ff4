#pragma once
// PMidiPartImage, the image of MIDI parts in the MIDI track rows of the
// event area. Inside a part it draws the part's notes as short bars, the
// part's own pitch range spread over the part's height, so a row shows
// where its notes lie without opening an editor. Presses are the event
// image's, but the handles of a part that refuses editing (it is being
// recorded into) neither size, split, repeat nor mute it.
//
// Options of all MIDI part images: bit 0 (kShowEvents) has parts draw their
// notes; the application's first start-up step sets it. Without it a part
// shows only what every event shows.

#include "editors/timeview/meventimage.h"

class MMidiNote;

class PMidiPartImage : public MEventImage
{
    CM_DECLARE_CLASS_NO_RECORD(PMidiPartImage, MEventImage)

    static constexpr uint32 kShowEvents = 0x1;
    // Bars are never taller than this, however few pitches a part spans.
    static constexpr int32 kMaxBarHeight = 4;

    PMidiPartImage() = default;
    explicit PMidiPartImage(MTimeView* view) : MEventImage(view) {}
    PMidiPartImage(const PMidiPartImage& other) = default;

    static void setOptions(uint32 bits) { options = bits; }
    static uint32 getOptions() { return options; }

    // The part's notes inside `innerRect`, clipped to the update rectangle;
    // nothing for an event that is no MIDI part or without kShowEvents.
    void drawContent(MEvent* event, MContext* context, UDrawPort& port, const Veltraxon::Rect& innerRect,
                     const Veltraxon::Rect& updateRect, const Veltraxon::Rect& visibleRect) override;
    // A press on a part that refuses editing does nothing; every other
    // press as the event image answers it.
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& point) override;

    // Where a note of the part is drawn: its time span through the part's
    // context and its pitch in the part's range [lowest, highest]; false
    // when it lies outside the rectangle's time span.
    bool noteRect(MContext* partContext, MMidiNote* note, int32 lowest, int32 highest,
                  const Veltraxon::Rect& innerRect, URect& out) const;

private:
    static inline uint32 options = 0;
};
