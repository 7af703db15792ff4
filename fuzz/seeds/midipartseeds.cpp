// Seeds of the MIDI part harness: a part event whose content holds every kind
// of event (a scale event and a shared note go as archive objects), a part of
// its own, and the compact form of that part after the record that names its
// class, as the harness puts it.
#include "seeds/seeds.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipart.h"
#include "midi/model/mmidipartevent.h"
#include "midi/model/mscaleevent.h"
#include "midi/model/msmfevent.h"
#include "model/access/maccessor.h"

namespace
{

void put(MDataNode* node, MEvent* event, double start)
{
    event->setStart(start);
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    if (!accessor->insert(event)) event->releaseRef();
    accessor->release();
}

MMidiPartEvent* populatedPart()
{
    auto* part = new MMidiPartEvent(u"Riff", TTimeDomain());
    part->setLength(1920.0);
    part->setOffset(120.0);
    part->setTransposeValue(-12);
    part->setVelocityValue(10);
    part->setRootKey(4);
    part->setTempo(96.0);
    MDataNode* node = part->getChildNode();
    auto* note = new MMidiNote(60, 100);
    note->setLength(240.0);
    put(node, note, 0.0);
    put(node, new MMidiController(7, 100), 100.0);
    put(node, new MMidiController(64, 127), 200.0);
    put(node, new MMidiPitchBend(0, 80), 300.0);
    put(node, new MMidiPolyPressure(61, 40), 400.0);
    put(node, new MMidiAfterTouch(50), 500.0);
    put(node, new MMidiProgramChange(5), 600.0);
    const uint8 dump[] = {0xF0, 0x43, 0x10, 0x4C, 0xF7};
    put(node, new MMidiSysex(dump, 0, int32(sizeof dump)), 700.0);
    put(node, new MScaleEvent(2, 21), 800.0);
    put(node, new MChordEvent, 900.0);
    const uint8 text[] = {'V', 'e', 'r', 's', 'e'};
    put(node, new MSmfEvent(6, text, int32(sizeof text), 0), 1000.0);
    return part;
}

Seeds::Bytes objectForm(CmObject* object, CmObject* alsoShared = nullptr)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(object, true);
        if (alsoShared) archive.writeObject(alsoShared, true);
    }
    Seeds::Bytes bytes{0};
    const Seeds::Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

// The harness's prefix (a record naming the part's class), then the part's
// compact form in the same archive; the prefix is left out of the seed.
Seeds::Bytes compactForm(MMidiPart* part)
{
    FMemoryStream stream;
    int64 prefix = 0;
    {
        FNewArchive archive(&stream, true);
        auto* named = new MMidiPart;
        archive.writeObject(named, true);
        named->releaseRef();
        prefix = stream.getSize();
        part->writeBinary(archive);
    }
    const Seeds::Bytes content = Seeds::contentOf(stream);
    Seeds::Bytes bytes{1};
    bytes.insert(bytes.end(), content.begin() + prefix, content.end());
    return bytes;
}

} // namespace

QUIVRA_SEEDS(midiparts)
{
    std::vector<Seeds::Seed> seeds;
    MMidiPartEvent* part = populatedPart();
    auto* content = static_cast<MMidiPart*>(part->getChildNode());
    seeds.push_back({"part-event", objectForm(part)});
    seeds.push_back({"part", objectForm(content)});

    // A note that a second owner holds too goes as a shared object.
    MEvent* shared = content->eventAt(0);
    shared->retain();
    seeds.push_back({"part-shared-note", objectForm(content, shared)});
    shared->releaseRef();

    seeds.push_back({"compact", compactForm(content)});
    auto* empty = new MMidiPart(u"Empty");
    seeds.push_back({"compact-empty", compactForm(empty)});
    empty->releaseRef();
    part->releaseRef();
    return seeds;
}
