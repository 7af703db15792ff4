// Seeds of the arranger track harness: a saved arranger track with ranges and
// chains in both forms, and a chain and an item on their own, each with the
// leading byte that tells the harness which reader follows.
#include "seeds/seeds.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

using Seeds::Bytes;
using Seeds::Seed;

// Builds the one track that the seeds below are taken from. Range A starts at 0 with length 4 and
// range B at 10 with length 3. The active chain refers to A and then B, and a second chain named
// Other refers to B again, so two chains share one range object. The caller owns the returned
// reference and has to release it.
MPlayRangeTrackEvent* sampleArrangerTrack()
{
    auto* track = new MPlayRangeTrackEvent(nullptr, u"Arranger Track");
    MPlayRangeEvent* ranges[2] = {new MPlayRangeEvent, new MPlayRangeEvent};
    const char16* names[2] = {u"A", u"B"};
    // The ranges go in through a write accessor on the child node, and the accessor is released
    // before any chain refers to them.
    MAccessor* accessor = track->getChildNode()->createAccessor(MAccessor::kWrite);
    for (int32 i = 0; i < 2; ++i)
    {
        ranges[i]->setName(names[i]);
        ranges[i]->setStart(i * 10.0);
        ranges[i]->setLength(4.0 - i);
        accessor->insert(ranges[i]);
    }
    accessor->release();
    MPlayOrderList* chain = track->getActiveChain();
    chain->append(new MPlayRangeListItem(ranges[0], 2));
    auto* second = new MPlayRangeListItem(ranges[1], 1);
    second->setItemFlags(MPlayRangeListItem::kItemPauseAfterRepeats);
    chain->append(second);
    auto* other = new MPlayOrderList(u"Other");
    auto* endless = new MPlayRangeListItem(ranges[1], 3);
    endless->setItemFlags(MPlayRangeListItem::kItemRepeatForever);
    other->append(endless);
    track->getChains().append(other);
    return track;
}

// The caller chooses the form byte, because a track, a chain and an item all pass through here and
// the bytes after it do not depend on that choice.
Bytes arrangerBinaryOf(CmObject* object, uint8_t form)
{
    FMemoryStream stream;
    {
        // The inner scope ends the archive's life before the stream is copied, so nothing it does
        // on destruction can come too late for the seed.
        FNewArchive archive(&stream, true);
        archive.writeObject(object);
    }
    Bytes bytes{form};
    const Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

// The leading byte is fixed at 1 here, since the track is the one object written as XML.
Bytes arrangerXmlOf(MPlayRangeTrackEvent* track)
{
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        // The track has to be added as a root before the write call, which emits the whole
        // document in one go.
        archive.addInlineRoot("Track", track);
        archive.write("ArrangerTrack");
    }
    Bytes bytes{1};
    const Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

} // namespace

QUIVRA_SEEDS(arrangertrack)
{
    std::vector<Seed> seeds;
    MPlayRangeTrackEvent* track = sampleArrangerTrack();
    seeds.push_back({"binary-track", arrangerBinaryOf(track, 0)});
    seeds.push_back({"xml-track", arrangerXmlOf(track)});
    // The chain and the item are borrowed from the track, so their bytes must be made before the
    // track is released below.
    seeds.push_back({"binary-chain", arrangerBinaryOf(track->getActiveChain(), 2)});
    seeds.push_back({"binary-item", arrangerBinaryOf(track->getActiveChain()->itemAt(1), 3)});
    track->releaseRef();
    return seeds;
}
