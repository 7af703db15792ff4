// Document MIDI events to and from the engine's MIDI events.
#include "midi/model/mmidievent.h"
#include "midi/model/mscaleevent.h"
#include "midi/psysexevent.h"

// Builds a new event that is in no list yet and passes it to the caller. Sysex returns early
// because its bytes go into a chunk; the other kinds share the setters at the end.
MMidiEvent* MMidiEvent::createFromEngineEvent(const PMidiEvent& event)
{
    const uint8 status = event.getStatus();
    if (status == 0xF0)
    {
        // A new chunk of the event's bytes, as many as it has.
        auto* sysex = new MMidiSysex;
        const int32 count = event.getSysexLength();
        // With no bytes the event keeps its empty chunk, so createEngineEvent still makes an
        // engine event from it.
        if (const uint8* bytes = event.getSysexData(); bytes && count > 0)
            sysex->appendSysexBytes(bytes, count);
        sysex->setStart(event.getTime());
        return sysex;
    }
    MMidiEvent* made = nullptr;
    switch (status)
    {
    case 0x70:
        made = new MChordEvent;
        break;
    case 0x80:
    case 0x90:
        made = new MMidiNote;
        break;
    case 0xA0:
        made = new MMidiPolyPressure;
        break;
    case 0xB0:
        made = new MMidiController;
        break;
    case 0xC0:
        made = new MMidiProgramChange;
        break;
    case 0xD0:
        made = new MMidiAfterTouch;
        break;
    case 0xE0:
        made = new MMidiPitchBend;
        break;
    default:
        return nullptr;
    }
    made->setData1(event.getData1());
    if (status == 0x80)
    {
        // A note-off is a note of velocity 0; its note-off velocity stays 64.
        made->setData2(0);
    }
    else
    {
        made->setData2(event.getData2());
        if (status == 0x90) made->setData3(event.getFourthByte());
    }
    // Values from 16 on are ignored here, leaving the channel the event was constructed with.
    made->setChannel(event.getChannel());
    made->setStart(event.getTime());
    // For a note, setStart and setLength also zero the initial offsets, so the engine event's
    // place becomes its initial one; a controller or pitch bend ignores the length.
    made->setLength(event.getLength());
    return made;
}

PMidiEvent* MMidiEvent::createEngineEvent() const
{
    // The cast is needed because getStatus is not const.
    const int32 status = const_cast<MMidiEvent*>(this)->getStatus();
    auto* event = new PMidiEvent(static_cast<uint8>(status), data1, data2);
    event->setChannel(channel);
    event->setTime(start);
    // For a controller, getLength would search for the next event of its kind or give kOpenLength.
    if (status == 0x90 || status == 0x70)
    {
        event->setFourthByte(data3);
        event->setLength(getLength());
    }
    return event;
}

PMidiEvent* MMidiSysex::createEngineEvent() const
{
    if (!chunk) return nullptr;
    auto* event = new PSysexEvent(chunk);
    event->setTime(start);
    return event;
}
