// Seeds of the track event harness: track events written by themselves in
// both forms, with a leading byte that tells the harness which form follows
// (0 binary, 1 XML), and records of the older class versions built from
// them.
#include "seeds/seeds.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtrackevent.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>

namespace {

using Seeds::Bytes;
using Seeds::Seed;

// The caller receives the track with one reference and must release it. The node and the track
// data are released here because the track holds its own references to them.
MTrackEvent* sampleTrack(bool automation)
{
    auto* node = new MPartNode(u"Parts");
    auto* data = new MTrack;
    auto* track = new MTrackEvent(node, data);
    node->releaseRef();
    data->releaseRef();
    track->setHeight(72);
    track->setDelay(0.25);
    track->setLaneMode(1);
    track->setInt(MEvent::kColorIndexId, 5);
    if (automation)
    {
        // The plain and the full track differ in nothing but this automation node, so a pair of
        // seeds shows what automation alone adds to a record.
        auto* lanes = new MAutomationNode(u"Automation");
        lanes->setStateWord(3);
        auto* lane = new MAutomationTrackEvent(nullptr, nullptr);
        MAccessor* accessor = lanes->createAccessor(1);
        if (accessor)
        {
            accessor->insert(lane);
            accessor->releaseRef();
        }
        track->setAutomationNode(lanes);
        lanes->releaseRef();
    }
    return track;
}

Bytes binaryOf(MTrackEvent* track)
{
    FMemoryStream stream;
    {
        // The inner scope ends the archive before the stream's content is read back.
        FNewArchive archive(&stream, true);
        archive.writeObject(track);
    }
    // The braces make a vector holding one byte of value 0; parentheses would make an empty vector
    // and the form byte would be lost.
    Bytes bytes{0};
    const Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

Bytes xmlOf(MTrackEvent* track)
{
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.addInlineRoot("Track", track);
        archive.write("TrackEvent");
    }
    Bytes bytes{1};
    const Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

// The same record claiming an older class version of "MTrackEvent".
Bytes withVersion(Bytes bytes, int16 version)
{
    // sizeof counts the terminating null, so the search matches 12 bytes and `at` lands just
    // behind the null, where the 16-bit version stands. Only the first match is patched, and a
    // record without the name comes back unchanged.
    static const char name[] = "MTrackEvent";
    const auto found = std::search(bytes.begin(), bytes.end(), name, name + sizeof name);
    if (found == bytes.end()) return bytes;
    const size_t at = static_cast<size_t>(found - bytes.begin()) + sizeof name;
    if (at + 1 < bytes.size())
    {
        // Low byte first: version 1 becomes 01 00. The check above keeps both writes inside the
        // vector.
        bytes[at] = static_cast<uint8_t>(version);
        bytes[at + 1] = static_cast<uint8_t>(version >> 8);
    }
    return bytes;
}

} // namespace

QUIVRA_SEEDS(mtrackevent)
{
    std::vector<Seed> seeds;
    MTrackEvent* plain = sampleTrack(false);
    MTrackEvent* full = sampleTrack(true);
    // Each call writes into a fresh stream, so one track can serve several seeds; both are
    // released after the last of them.
    seeds.push_back({"binary-plain", binaryOf(plain)});
    seeds.push_back({"binary-automation", binaryOf(full)});
    seeds.push_back({"binary-version-1", withVersion(binaryOf(plain), 1)});
    seeds.push_back({"binary-version-0", withVersion(binaryOf(plain), 0)});
    seeds.push_back({"xml-plain", xmlOf(plain)});
    seeds.push_back({"xml-automation", xmlOf(full)});
    plain->releaseRef();
    full->releaseRef();
    return seeds;
}
