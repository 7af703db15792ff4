// Seeds of the track mixer's attribute set: a set as it is saved (version 2,
// path strings), an older one of node identifiers (version 1), and one whose
// records end at an unknown tag; and the track mixer device's binary state
// (its set, -1 further sets, a preset list of one preset).
#include "seeds/seeds.h"

#include "audio/mixer/trackmixer/ptrackmixerattributesset.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "gui/presets/fpresetlist.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "base/trees/fnode.h"

#include <vector>

namespace
{

using MixerAttrSet = PTrackMixerAttributesSet;

void writeMixerAttrList(FArchive& archive, int64 view, int64 size)
{
    MixerAttrSet::AttributeList list;
    list.setInt(MixerAttrSet::kView, view);
    list.setInt(MixerAttrSet::kSize, size);
    list.writeBinary(archive);
}

Seeds::Bytes mixerAttrVersion2(bool unknownTag)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        stream.writeInt32(2);
        for (const char8* path : {"Mixer", "Mixer\\Channels\\Audio 1"})
        {
            stream.writeInt32(MixerAttrSet::kRecordTag);
            FString(path).writeBinary(archive);
            writeMixerAttrList(archive, 2, 0);
        }
        stream.writeInt32(unknownTag ? 0x41424344 : MixerAttrSet::kEndTag);
    }
    return Seeds::contentOf(stream);
}

Seeds::Bytes mixerAttrVersion1()
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        stream.writeInt32(1);
        stream.writeInt32(MixerAttrSet::kRecordTag);
        FNodeID id;
        for (const char8* element : {"Device Root", "Mixer", "Channels", "Audio 1"})
        {
            id.writeInt32(FNodeID::kMarker);
            FString::writeString(id, Veltraxon::ConstString(element));
        }
        id.writeBinary(archive);
        writeMixerAttrList(archive, 1, 1);
        stream.writeInt32(MixerAttrSet::kEndTag);
    }
    return Seeds::contentOf(stream);
}

Seeds::Bytes mixerAttrDeviceState()
{
    auto* device = new PTrackMixerDevice;
    device->getPresetList()->addPreset(new FPresetList, u"Quiet", true);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        device->save(archive);
    }
    device->releaseRef();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(mixerattributes)
{
    std::vector<Seeds::Seed> seeds;
    seeds.push_back({"version-2", mixerAttrVersion2(false)});
    seeds.push_back({"version-1-node-ids", mixerAttrVersion1()});
    seeds.push_back({"unknown-tag", mixerAttrVersion2(true)});
    seeds.push_back({"device-state", mixerAttrDeviceState()});
    return seeds;
}
