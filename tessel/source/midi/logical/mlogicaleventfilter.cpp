/*
 * Passes an event when the preset's conditions accept the reference built for it; the class test
 * must come first because only a MIDI event may be cast, and null never passes.
 */
#include "midi/logical/mlogicaleventfilter.h"

#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/model/mmidievent.h"

MLogicalEventFilter::MLogicalEventFilter() : preset(new logicalPreset) {}

MLogicalEventFilter::~MLogicalEventFilter()
{
    preset->releaseRef();
}

bool MLogicalEventFilter::accepts(MEvent* event)
{
    if (!event) return false;
    const leEventRef reference = event->isA("MMidiEvent")
                                     ? leEventRef::ofMidiEvent(static_cast<MMidiEvent*>(event))
                                     : leEventRef::ofOther(event);
    return preset->passes(reference);
}
