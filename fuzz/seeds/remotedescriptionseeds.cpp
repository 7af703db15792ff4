// Seeds of the remote description harness: the documents the reader tests
// read (comments, both versions, mixer tags, layers, commands) and exports of
// a remote with the preset table and banks and of one with an empty table.
#include "seeds/seeds.h"

#include "base/streams/fmemorystream.h"
#include "remote/puniremote.h"
#include "remote/puniremotebank.h"
#include "remote/puniremotecontrolmap.h"
#include "tessel/tests/remote/remotedescriptionfixtures.h"

namespace
{

Seeds::Bytes exported(PUniRemote& remote)
{
    FMemoryStream stream;
    remote.exportDescription(stream, true);
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(remotedescription)
{
    std::vector<Seeds::Seed> seeds = {
        {"base", Seeds::bytesOf(RemoteDescriptionFixtures::kBase)},
        {"version-1-0-comments", Seeds::bytesOf(RemoteDescriptionFixtures::kVersion10WithComments)},
        {"mixer-tags", Seeds::bytesOf(RemoteDescriptionFixtures::kMixerTags)},
    };
    auto* remote = new PUniRemote("Seed Remote");
    auto* map = new PUniStandardMIDIControlMap;
    remote->setControlMap(map);
    for (int32 first : {0, 16, 32, 48})
        remote->addBank(new PUniStandardMIDIRemoteBank(map, first));
    auto* extra = new PUniRemoteBank(map, "Layers & Commands");
    extra->addDevice("QEB Mixer");
    extra->addLayer("Shift");
    extra->addEntry(0, new PUniRemoteBankValueEntry(6261, 0, 0, 0x2000, -1));
    extra->addEntry(0, new PUniRemoteBankValueEntry("panner:panX", 1, 0, 0, 0));
    extra->addEntry(1, new PUniRemoteBankCommandEntry("Remote", "Bank Increment", 1, -1));
    extra->addEntry(2, new PUniRemoteBankCommandEntry("Cursor", "Up", 1, 0));
    remote->addBank(extra);
    seeds.push_back({"standard-export", exported(*remote)});
    remote->setControlMap(new PUniRemoteControlMap("Empty"));
    FMemoryStream empty;
    remote->exportDescription(empty, false);
    seeds.push_back({"empty-table", Seeds::contentOf(empty)});
    remote->releaseRef();
    return seeds;
}
