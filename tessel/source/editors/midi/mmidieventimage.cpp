/*
 * Paints a single note in passes that build on one another: the state of the note picks a fill,
 * and both the text colour and the frame colour are then derived from that fill. View, viewer,
 * colour controller and context may each be null, and every step has a fallback for that. The
 * second half works out where the grips for resizing a note lie, purely from the rectangle passed
 * in. Nothing is stored between calls.
 */
#include "editors/midi/mmidieventimage.h"

#include "base/strings/fstring.h"
#include "editors/midi/pmidicolorcontroller.h"
#include "editors/midi/pmidiviewer.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "midi/values/pmidinotevalue.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

#include <algorithm>

namespace
{

// The colour with its lightness divided (truncated); hue and saturation kept.
UColor midiImageDarkened(const UColor& color, double divisor)
{
    // The cast drops the fraction: lightness 255 divided by 2.5 gives 102, and 127 gives 50.
    int hue = 0, lightness = 0, saturation = 0;
    color.getHSL(hue, lightness, saturation);
    UColor darker(color);
    darker.setHSL(hue, static_cast<int>(lightness / divisor), saturation);
    darker.setIndex(-1);
    return darker;
}

int midiImageLightness(const UColor& color)
{
    int hue = 0, lightness = 0, saturation = 0;
    color.getHSL(hue, lightness, saturation);
    return lightness;
}

} // namespace

CM_IMPLEMENT_CLASS(MMidiEventImage, MEventImage, 1);

void MMidiEventImage::draw(MEvent* event, MContext* context, UDrawPort& port, const Veltraxon::Rect& eventRect,
                           const Veltraxon::Rect&, const Veltraxon::Rect&)
{
    if (!event) return;
    MTimeView* view = getView();
    // The class is checked before the cast; with any other view both viewer and colors stay null,
    // and an unmuted, unselected note is filled white.
    PMidiViewer* viewer = view && view->isA("PMidiViewer") ? static_cast<PMidiViewer*>(view) : nullptr;
    PMidiColorController* colors = viewer ? viewer->getColorController() : nullptr;

    bool selected = false;
    if (view && view->hasViewerFlag(kViewShowsSelection) && !view->hasViewerFlag(kViewHidesSelection))
        if (GSelection* selection = view->peekSelection()) selected = selection->contains(event);
    const int32 mode = colors ? colors->getMode() : 0;
    const bool colourMode = !colors || (mode != -1 && mode != -2);
    // Outside a part's borders the view lends the muted look for this
    // drawing only.
    const bool muted = event->isMuted() || (view && view->drawsMutedLook(event));

    UColor fill;
    // The order is the precedence: muted wins over selected, and the controller is asked only when
    // neither holds.
    if (muted)
        fill = UColor(selected ? UColor::kGray10 : UColor::kWhite);
    else if (selected)
        fill = UColor(UColor::kBlack);
    else if (colors)
        fill = colors->eventColor(event, context, 127);
    else
        fill = UColor(UColor::kWhite);

    const URect rect(eventRect);
    port.setBrush(UBrush(fill));
    port.fillRect(rect);

    const UFont& schemeFont = UScheme::getDefault()->getFont(2);
    // Strictly taller, so a row exactly as high as the font size shows no name.
    if (rect.getHeight() > schemeFont.getSize())
    {
        // The name follows the displayed pitch, so the transposition at the event's start is added
        // when the viewer shows it.
        int32 pitch = event->getVertical();
        if (viewer && viewer->isDisplayTransposed() && context)
            pitch += view->transposeAt(context->getEventStart(event), context);
        FString name;
        PMidiNoteValue(pitch).toString(name);
        UFont font(schemeFont);
        font.setMode(0);
        font.setColor(UColor(midiImageLightness(fill) <= kWhiteTextLightness ? UColor::kWhite : UColor::kBlack));
        port.setFont(font);
        Veltraxon::Rect savedClip;
        port.getClipRect(savedClip);
        Veltraxon::Rect clip = rect;
        clip.inset(1, 1);
        // Intersecting with the saved clip keeps the text inside the area already being painted;
        // the saved clip must be put back before the frame is drawn.
        clip.bound(savedClip);
        port.setClipRect(clip);
        Veltraxon::Rect textRect = rect;
        textRect.left += 4;
        port.drawString(name.text16(), textRect, 1, 0);
        port.setClipRect(savedClip);
    }

    const bool deepOutline = colourMode && selected && !muted;
    const UColor outline = midiImageDarkened(fill, deepOutline ? 10.0 : 2.5);
    const bool activePart = viewer && context && context == viewer->getFirstContext();
    if (activePart || selected)
    {
        port.setPen(UPen(outline));
        port.drawRect(rect);
    }
}

// The handle takes a share of the width, cut to whole pixels: width 40 gives 10, width 15 gives 2
// over the upper part only, and width 6 gives 0, hence false. The output is written even then, so
// callers must check the result.
bool MMidiEventImage::getSizeHandleRect(const Veltraxon::Rect& eventRect, int32 side, URect& out)
{
    out = URect(eventRect);
    const int32 width = eventRect.right - eventRect.left;
    const int32 height = eventRect.bottom - eventRect.top;
    int32 handle = 0;
    if (width < 16)
    {
        // Narrow notes keep their lower part for moving.
        handle = static_cast<int32>(0.16 * width);
        out.bottom -= static_cast<int32>(0.6 * height);
    }
    else
        handle = static_cast<int32>(0.25 * width);
    if (handle < 1) return false;
    handle = std::min(handle, kMaxHandleWidth);
    if (side == 1)
        out.right = out.left + handle;
    else
        out.left = out.right - handle;
    return true;
}
