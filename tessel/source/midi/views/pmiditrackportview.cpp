/*
 * Offers a menu of MIDI ports for a channel's track and connects the one chosen. The menu edits a
 * port value whose changes come back to the view, which passes the port to the track's input or
 * output.
 */
#include "midi/views/pmiditrackportview.h"

#include "gui/controls/uoptionmenu.h"
#include "midi/channel/pmidichannel.h"
#include "midi/pmidiport.h"
#include "midi/tracks/mmiditrack.h"
#include "model/devices/ports/pportvalue.h"

namespace
{

constexpr int32 kTrackPortTag = 1;

} // namespace

MMidiTrack* PMidiTrackPortView::trackOf(PMidiChannel* channel)
{
    IMidiChannelTrack* owner = channel ? channel->getOwnerTrack() : nullptr;
    CmObject* object = owner ? owner->getTrackObject() : nullptr;
    return object && object->isA("MMidiTrack") ? static_cast<MMidiTrack*>(object) : nullptr;
}

PMidiTrackPortView* PMidiTrackPortView::create(PMidiChannel* channel, bool input, const Veltraxon::Rect& frame)
{
    MMidiTrack* track = trackOf(channel);
    PPort* observed = !track ? nullptr
                      : input ? static_cast<PPort*>(track->getInputPort())
                              : static_cast<PPort*>(track->getOutputPort());
    // Without a track or port there is nothing to observe, so callers must expect null.
    if (!observed) return nullptr;
    // The input takes what the system's sources and the merged input send;
    // the output plays to the system's destinations and the devices'.
    PPortFilter filter(input ? PPortFilter::kOutputs : PPortFilter::kInputs, "midi");
    if (input)
    {
        filter.addSubType("system");
        filter.addSubType("merged");
    }
    else
    {
        filter.addSubType("system");
        filter.addSubType("extern");
        filter.addSubType("proxy");
    }
    return new PMidiTrackPortView(channel, input, frame, new PPortValue(observed, filter));
}

PMidiTrackPortView::PMidiTrackPortView(PMidiChannel* channel, bool input, const Veltraxon::Rect& frame,
                                       PPortValue* value)
    : UView(frame), channel(channel), input(input), value(value)
{
    // The view keeps the channel alive, since each change looks up the track through it.
    channel->retain();
    value->setController(this, kTrackPortTag, false);
    addView(new UOptionMenu(URect(0, 0, frame.getWidth(), frame.getHeight()), value, UOptionMenu::kFramed));
}

PMidiTrackPortView::~PMidiTrackPortView()
{
    // Detached first, so the value cannot call a view being destroyed; the menu goes before the
    // value it shows.
    value->setController(nullptr, 0, false);
    removeAllViews();
    value->releaseRef();
    channel->releaseRef();
}

void PMidiTrackPortView::update(CmObject* sender, int32 code)
{
    if (sender != value)
    {
        UView::update(sender, code);
        return;
    }
    // Looked up anew for each change rather than stored; with no track the choice is ignored.
    MMidiTrack* track = trackOf(channel);
    if (!track) return;
    PPort* chosen = value->portOfValue();
    if (input)
        track->connectInput(chosen);
    else
        track->setOutput(chosen);
}
