// MIDI parts and part events from outside (projects, undo snapshots, track
// duplicates). The first byte chooses the form: even, an archive of whole
// objects; odd, a part's compact form right after an archive record that names
// the part's class, as a part read inside a project meets it. Every part read
// must write and read back with the same number of events, and the part
// events' own operations must hold on whatever content came in.
#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "midi/effects/base/pmidichasestate.h"
#include "midi/model/mmidipart.h"
#include "midi/model/mmidipartevent.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <cstdlib>

namespace
{

void check(bool holds)
{
    if (!holds) std::abort();
}

// What the seed writer puts before a compact form too.
void writePrefix(FNewArchive& archive)
{
    auto* named = new MMidiPart;
    archive.writeObject(named, true);
    named->releaseRef();
}

void roundTrip(MMidiPart* part)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        check(writer.writeObject(part, true));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* back = reader.readObject("MMidiPart", true);
    check(back != nullptr && back->isTypeOf("MMidiPart"));
    check(static_cast<MMidiPart*>(back)->count() == part->count());
    back->releaseRef();
}

void exercise(MMidiPartEvent* part)
{
    part->updateControllerSnapshot();
    PMidiChaseState state;
    part->chaseControllers(state);
    CmLinkedList resets;
    resets.ownership = 1;
    part->collectResetEvents(resets);
    part->removeRedundantEvents(nullptr, false);
    part->normalize();
    if (MDataNode* node = part->getChildNode(); node && node->isA("MMidiPart"))
        roundTrip(static_cast<MMidiPart*>(node));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size < 1 || size > 1 << 20) return 0;
    FMemoryStream stream;
    if ((data[0] & 1) == 0)
    {
        Fuzzing::fill(stream, data + 1, size - 1);
        FNewArchive archive(&stream, false);
        for (int i = 0; i < 8; ++i)
        {
            CmObject* object = archive.readObject(nullptr, true);
            if (!object) break;
            if (object->isTypeOf("MMidiPart")) roundTrip(static_cast<MMidiPart*>(object));
            if (object->isA("MMidiPartEvent")) exercise(static_cast<MMidiPartEvent*>(object));
            object->releaseRef();
        }
        return 0;
    }

    {
        FNewArchive writer(&stream, true);
        writePrefix(writer);
    }
    if (size > 1) stream.writeRaw(data + 1, static_cast<int64>(size - 1));
    stream.rewind();
    FNewArchive archive(&stream, false);
    CmObject* named = archive.readObject("MMidiPart", true);
    check(named != nullptr);
    named->releaseRef();
    auto* part = new MMidiPart;
    if (part->readBinary(archive)) roundTrip(part);
    part->releaseRef();
    return 0;
}
