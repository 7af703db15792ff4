// MIDI time code input: outside MIDI bytes, read into events as the input
// thread reads them and handed to a reader that is switched on for sync, and
// to the position that shows time code.
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "midi/pmidievent.h"
#include "midi/timecode/tmtcreader.h"

namespace
{

TMtcReader& reader()
{
    static TMtcReader* made = []
    {
        auto* created = new TMtcReader;
        created->activatePorts();
        return created;
    }();
    return *made;
}

void tell(TMtcReader& to, const char8* name)
{
    FMessage message(name);
    to.notify(message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMtcReader& target = reader();
    TMtcPosition position;
    // Each input from a fresh start.
    tell(target, "SyncDeactivate");
    tell(target, "SyncActivate");
    size_t at = 0;
    double time = 0.0;
    while (at < size)
    {
        int32 consumed = 0;
        PMidiEvent* event = PMidiEvent::read(data + at, static_cast<int32>(size - at), consumed);
        if (!event) break;
        if (consumed <= 0)
        {
            event->releaseRef();
            break;
        }
        at += static_cast<size_t>(consumed);
        event->setTime(time);
        time += 0.01;
        target.onMidiEvent(0, event);
        position.handleMidiEvent(event);
        event->releaseRef();
    }
    // Cursor moves are posted to the GUI thread, which this program does not
    // run: drop them, or they pile up over millions of inputs.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(static_cast<CmObject*>(&target), nullptr);
    return 0;
}
