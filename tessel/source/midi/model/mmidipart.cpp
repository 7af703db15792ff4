#include "midi/model/mmidipart.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"

#include <cstring>

CM_IMPLEMENT_CLASS(MMidiPart, MPartNode, 2);

namespace
{

// Per thread, so that archives written at once on two threads do not take
// each other's table for their own.
thread_local bool classTableWritten = false;

const bool resetHookInstalled = (FArchive::addResetHook(&MMidiPart::resetClassTable), true);

constexpr int32 kTableSize = 7;

// The classes of the table, in their stored order.
FClass* tableClass(int32 index)
{
    switch (index)
    {
    case 0:
        return &MMidiNote::classRecord;
    case 1:
        return &MMidiPolyPressure::classRecord;
    case 2:
        return &MMidiAfterTouch::classRecord;
    case 3:
        return &MMidiProgramChange::classRecord;
    case 4:
        return &MMidiController::classRecord;
    case 5:
        return &MMidiPitchBend::classRecord;
    default:
        return &MMidiSysex::classRecord;
    }
}

// The class the factory makes for a code, or null when it makes none.
const char* classForCode(int32 code)
{
    switch (code)
    {
    case 0x70:
        return "MChordEvent";
    case 0x90:
        return "MMidiNote";
    case 0xA0:
        return "MMidiPolyPressure";
    case 0xB0:
        return "MMidiController";
    case 0xC0:
        return "MMidiProgramChange";
    case 0xD0:
        return "MMidiAfterTouch";
    case 0xE0:
        return "MMidiPitchBend";
    case 0xF0:
        return "MMidiSysex";
    default:
        return nullptr;
    }
}

MEvent* following(MEvent* event)
{
    return static_cast<MEvent*>(event->getNext());
}

} // namespace

bool MMidiPart::isClassTableWritten()
{
    return classTableWritten;
}

void MMidiPart::resetClassTable()
{
    classTableWritten = false;
}

uint8 MMidiPart::compactCode(MEvent* event)
{
    if (!event || !event->isMidiEvent() || !event->isA("MMidiEvent") || event->getRefCount() > 1) return 0;
    const int32 code = static_cast<MMidiEvent*>(event)->getStatus();
    const char* made = classForCode(code);
    return made && std::strcmp(made, event->className()) == 0 ? static_cast<uint8>(code) : 0;
}

bool MMidiPart::writeBinary(FArchive& archive)
{
    (void)resetHookInstalled;
    FStream* stream = archive.getStream();
    if (!stream || !MDataNode::writeBinary(archive)) return false;
    const MEventList& events = getEvents();
    if (!stream->writeInt32(events.count())) return false;
    if (events.count() == 0) return archive.getError() == 0;

    uint8 tableSize = 0;
    if (!classTableWritten)
    {
        classTableWritten = true;
        tableSize = kTableSize;
    }
    if (!stream->writeUInt8(tableSize)) return false;
    for (int32 i = 0; i < tableSize; ++i)
        if (!archive.writeClass(tableClass(i))) return false;

    for (MEvent* event = events.firstEvent(); event; event = following(event))
    {
        const uint8 code = compactCode(event);
        if (!stream->writeUInt8(code)) return false;
        if (code != 0)
            event->writeBinary(archive);
        else if (!archive.writeObject(event, true))
            return false;
    }
    return archive.getError() == 0;
}

bool MMidiPart::readBinary(FArchive& archive)
{
    if (archive.getClassVersion("MMidiPart") == 0) return MListNode::readBinary(archive);

    // No event inside may hold this node as its own content.
    const FArchive::ClosedTo closed(archive, this);
    FStream* stream = archive.getStream();
    if (!stream || !MDataNode::readBinary(archive)) return false;
    setNodeFlags(kNodeIndexStale);
    int32 count = 0;
    if (!stream->readInt32(count) || count < 0) return false;
    if (count == 0) return true;

    uint8 tableSize = 0;
    if (!stream->readUInt8(tableSize)) return false;
    for (int32 i = 0; i < tableSize; ++i)
    {
        archive.readClass();
        if (archive.getError() != 0) return false;
    }

    MEventList& events = getEvents();
    for (int32 i = 0; i < count; ++i)
    {
        uint8 code = 0;
        if (!stream->readUInt8(code)) return false;
        MEvent* event = nullptr;
        if (code != 0)
        {
            event = MMidiEvent::createForStatus(code);
            if (!event) return false;
            // After an entry that cannot be read nothing that follows can be
            // trusted, and a part cut short is no part that reads back.
            if (!event->readBinary(archive))
            {
                event->releaseRef();
                return false;
            }
        }
        else
        {
            const int64 before = stream->tell();
            CmObject* object = archive.readObject("MEvent", true);
            if (!object)
            {
                // An entry of a class this program cannot make (or that failed
                // to read itself) is passed over. One that took no bytes is
                // the end of the data: a damaged count would otherwise keep
                // failing for billions of turns.
                const int32 error = archive.getError();
                if (error != 0 && error != FArchive::kBadData && error != FArchive::kLoadFailed) return false;
                if (stream->tell() == before) return false;
                archive.clearError();
                continue;
            }
            event = static_cast<MEvent*>(object);
            // A record that refers back to an event linked already (here or in
            // another list) would tear that list.
            if (event->getParentNode() || event->getNext() || event->getPrevious() ||
                events.firstEvent() == event)
            {
                event->releaseRef();
                continue;
            }
        }
        if (!events.append(event))
        {
            event->releaseRef();
            return false;
        }
        if (events.ownership != 1) event->releaseRef();
        event->setParentNode(this);
    }
    return true;
}

void MMidiPart::didChange(int32 code)
{
    const CmLinkedList& owners = getOwners();
    for (int32 i = 0; i < owners.count(); ++i)
    {
        auto* owner = static_cast<MEvent*>(owners.at(i));
        if (owner && owner->isA("MMidiPartEvent"))
            static_cast<MMidiPartEvent*>(owner)->updateControllerSnapshot();
    }
    MPartNode::didChange(code);
}
